// SPDX-License-Identifier: GPL-3.0-or-later
// The section jump: the two option buttons fill the list of passage numbers,
// an entry of the list jumps to its passage.

#include "main_window.h"

#include "globals.h"
#include "platform.h"
#include "recordset.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QTimer>

namespace {

constexpr std::array<int, 2> kSectionSizes = {71, 82};

} // namespace

void frmMain::connectJump()
{
    for (int k = 0; k < 2; ++k) {
        QRadioButton* option = optSection[k];
        // A click runs the handler once: through the toggle when it selects
        // the option, through the click when the option was selected already.
        // Selecting the option by code runs it through the toggle alone.
        connect(option, &QRadioButton::pressed, this, [this] { m_optionToggled = -1; });
        connect(option, &QRadioButton::toggled, this, [this, k](bool on) {
            if (!on)
                return;
            m_optionToggled = k;
            handleEvent([&] { optSection_Click(k); });
        });
        connect(option, &QRadioButton::clicked, this, [this, k] {
            if (m_optionToggled == k) {
                m_optionToggled = -1;
                return;
            }
            handleEvent([&] { optSection_Click(k); });
        });
    }

    // One jump per selection: a change of the entry jumps; the activation that
    // Qt sends within the same event, after a change made by the reader, is the
    // same selection, and only an activation of the entry already selected
    // jumps by itself.
    connect(cboSection, &QComboBox::currentIndexChanged, this, [this](int index) {
        if (index < 0)
            return;
        m_entryJumped = index;
        QTimer::singleShot(0, this, [this] { m_entryJumped = -1; });
        handleEvent([&] { cboSection_Click(); });
    });
    connect(cboSection, &QComboBox::activated, this, [this](int index) {
        if (m_entryJumped == index) {
            m_entryJumped = -1;
            return;
        }
        handleEvent([&] { cboSection_Click(); });
    });
    m_listView = cboSection->view();
    m_listView->installEventFilter(this);
}

void frmMain::optSection_Click(int index)
{
    {
        const QSignalBlocker quiet(cboSection);
        cboSection->clear();
        for (int n = 1; n <= kSectionSizes[std::size_t(index)]; ++n)
            cboSection->addItem(QString::number(n));
        cboSection->setCurrentIndex(-1);
    }
    cboSection->setCurrentIndex(0);
}

void frmMain::cboSection_Click()
{
    Recordset* records = recordset();
    try {
        if (gStartingUp)
            return;
        if (!records)
            throw StoreError(tr("The passage database is not open."));
        const int i = cboSection->currentIndex();
        if (optSection[0]->isChecked()) {
            records->findFirst(QStringLiteral("mycounter = ") + QString::number(i + 2));
        } else {
            records->findFirst(QStringLiteral("mycounter = 73"));
            records->findNext(QStringLiteral("id = ") + QString::number(i + 1));
        }
    } catch (const StoreError&) {
        if (records)
            records->moveFirst();
    }
}
