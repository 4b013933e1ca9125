// SPDX-License-Identifier: GPL-3.0-or-later
// The text search: the four find buttons and Enter in the search box.

#include "main_window.h"

#include "platform.h"
#include "recordset.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace {

// Leading and trailing blanks go; tabs and other characters stay.
QString trimBlanks(const QString& text)
{
    // The kept part is the half-open range [first, last). For "  a " the loops stop at 2 and 3 and
    // mid(2, 1) gives "a". A text of blanks alone brings first up to last, so the second loop does
    // not run and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

// Only the quotes are doubled: the pattern characters * ? # [ keep their
// meaning for the reader.
QString bodySearchCriterion(const QString& text)
{
    QString literal = trimBlanks(text);
    // The criterion's parser reads two quotes as one and takes a single quote as the end of the
    // pattern, so O'Neil has to go in as O''Neil.
    literal.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QStringLiteral("body LIKE '*") + literal + QStringLiteral("*'");
}

} // namespace

void frmMain::connectSearch()
{
    for (int i = 0; i < 4; ++i) {
        connect(cmdFind[i], &QPushButton::clicked, this,
                [this, i] { handleEvent([&] { cmdFind_Click(i); }); });
    }
    // Enter presses "&Next".
    connect(txtFind, &QLineEdit::returnPressed, cmdFind[0], [this] { cmdFind[0]->click(); });
}

void frmMain::cmdFind_Click(int index)
{
    try {
        const QString text = txtFind->text();
        if (text.isEmpty()) {
            platform().message(this, QStringLiteral("Please enter some text to first look for."),
                               MessageIcon::Information);
            return;
        }
        Recordset* records = recordset();
        if (!records)
            throw StoreError(tr("The passage database is not open."));
        // Taken before any find moves the recordset, so that a search without a match can put the
        // reader back on the same record.
        const Recordset::Bookmark saved = records->bookmark();
        txtVelmor->setFocus();
        const QString criterion = bodySearchCriterion(text);
        // The index is the button's place in cmdFind; case 0 is also what Enter in the search box
        // reaches.
        switch (index) {
        case 0:
            records->findNext(criterion);
            break;
        case 1:
            records->findPrevious(criterion);
            break;
        case 2:
            records->findFirst(criterion);
            break;
        default:
            records->findLast(criterion);
            break;
        }
        if (records->noMatch()) {
            records->setBookmark(saved);
            platform().message(
                this, QStringLiteral("No more Velmor Words found containing your search text."),
                MessageIcon::Information);
            return;
        }
        // The navigator reports the move synchronously, so the page is already drawn from the
        // matching record here. The criterion ignores letter case and knows pattern characters, so
        // a matching page need not hold the typed text as it stands; found is -1 then and nothing
        // is selected.
        const qsizetype found = pageText().indexOf(text, 0, Qt::CaseSensitive);
        if (found >= 0)
            selectInPage(found, text.size());
    } catch (const StoreError& failure) {
        platform().message(this, failure.description(), MessageIcon::None);
    }
}
