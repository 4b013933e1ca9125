// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing the page: the texts of the records that begin at the current record,
// the caption of their section, and the settings that dress the text area.

#include "main_window.h"
#include "record_navigator.h"

#include "dialog_font.h"
#include "globals.h"
#include "line_breaks.h"
#include "maker.h"
#include "platform.h"
#include "recordset.h"
#include "rgb_reference.h"

#include <QLocale>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QTextDocument>

#include <exception>

namespace {

const QString kCrLf = QStringLiteral("\r\n");
const QString kBlankLine = QStringLiteral("\r\n\r\n");

// A number read from a field, in decimal without blanks.
QString numberText(double n)
{
    return QString::number(n, 'f', QLocale::FloatingPointShortest);
}

// The text one record adds to the page.
QString recordText(const Recordset& records)
{
    const double id = fieldNumber(records.field(FieldId));
    const FieldValue& header = records.field(FieldHeader);
    const QString body = fieldText(records.field(FieldBody));
    const QString headerText = fieldText(header);
    if (isNumberedPassage(id))
        return numberText(id) + QStringLiteral(". ") + headerText + kBlankLine + body;
    if (!isNull(header) && headerText.length() != 5)
        return headerText + kBlankLine + body;
    return body;
}

QString drawingFailureMessage(const QString& description)
{
    return QStringLiteral("Error: ") + description +
           QStringLiteral("\r\n\r\nMake sure VELMOR.MDB is in the same directory as the main "
                          "program, VELMOR.EXE\r\n\r\nThis program will now exit. Info? write ") +
           QString::fromUtf8(kMakerEmail);
}

} // namespace

void frmMain::datVelmor_Reposition()
{
    if (!gBusy)
        WriteTextToScreen();
}

void frmMain::WriteTextToScreen()
{
    QString description;
    try {
        gBusy = true;
        Recordset* records = recordset();
        if (!records) {
            throw StoreError(datVelmor->openError().isEmpty()
                                 ? tr("The passage database is not open.")
                                 : datVelmor->openError());
        }
        const Recordset::Bookmark saved = records->bookmark();
        const int perPage = gSettings.ParagraphsPerPage;
        QString page;
        for (int i = 1; i <= perPage; ++i) {
            page += recordText(*records);
            records->moveNext();
            if (records->isEof()) {
                records->movePrevious();
                break;
            }
            if (i != perPage)
                page += kBlankLine;
        }
        records->setBookmark(saved);
        const double counter = fieldNumber(records->field(FieldCounter));
        m_pageText = page;
        showPage(page);
        setWindowTitle(isArabicCounter(counter) ? QStringLiteral("Velmor Words: From the Arabic")
                                                : QStringLiteral("Velmor Words: From the Persian"));
        gBusy = false;
        emit pageDrawn();
        return;
    } catch (const std::exception& failure) {
        description = QString::fromUtf8(failure.what());
    }
    gBusy = false;
    unloadForFailure();
    platform().message(nullptr, drawingFailureMessage(description), MessageIcon::Critical);
    platform().endAtOnce();
}

void frmMain::unloadForFailure()
{
    // This method is still on the stack while the fatal message runs its own
    // event loop, which would carry out a deletion that closing schedules:
    // the window is unloaded (closeEvent saves the settings) and hidden, and
    // goes when the program ends.
    setAttribute(Qt::WA_DeleteOnClose, false);
    close();
}

void frmMain::showPage(const QString& text)
{
    txtVelmor->setPlainText(withLineFeeds(text));
    txtVelmor->document()->setModified(false);
    txtVelmor->moveCursor(QTextCursor::Start);
}

void frmMain::selectInPage(qsizetype start, qsizetype length)
{
    const QString page = pageText();
    QTextCursor cursor(txtVelmor->document());
    cursor.setPosition(int(lineFeedPosition(page, start)));
    cursor.setPosition(int(lineFeedPosition(page, start + length)), QTextCursor::KeepAnchor);
    txtVelmor->setTextCursor(cursor);
}

QString frmMain::pageText() const
{
    if (!txtVelmor->document()->isModified())
        return m_pageText;
    QString text = txtVelmor->toPlainText();
    text.replace(QLatin1Char('\n'), kCrLf);
    return text;
}

QString frmMain::selectedText() const
{
    // Line breaks of a selection come out as paragraph separators.
    QString text = txtVelmor->textCursor().selectedText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    text.replace(QChar::LineSeparator, QLatin1Char('\n'));
    return text;
}

void frmMain::ApplySettings()
{
    txtVelmor->setFont(withDisplayFont(txtVelmor->font(), gSettings));
    QPalette colours = txtVelmor->palette();
    colours.setColor(QPalette::Text, colorFromReference(gSettings.ForeColor));
    colours.setColor(QPalette::Base, colorFromReference(gSettings.BackColor));
    txtVelmor->setPalette(colours);
    WriteTextToScreen();
}
