// SPDX-License-Identifier: GPL-3.0-or-later
// Moving between pages with the scroll bar, and the page size menu.

#include "main_window.h"

#include "globals.h"
#include "platform.h"
#include "recordset.h"

#include <QAction>
#include <QKeyEvent>
#include <QScrollBar>

void frmMain::connectPaging()
{
    // The scroll bar does not track: sliderMoved reports the thumb while it
    // is dragged, valueChanged every change of the value, including the one
    // a release makes.
    connect(hsbVelmor, &QScrollBar::valueChanged, this,
            [this] { handleEvent([&] { hsbVelmor_Change(); }); });
    connect(hsbVelmor, &QScrollBar::sliderMoved, this,
            [this](int position) { handleEvent([&] { hsbVelmor_Scroll(position); }); });
    // Qt's scroll bar inverts its keys so that the wheel turns the natural
    // way, which sends Left and Right of a horizontal bar backwards.
    hsbVelmor->installEventFilter(this);
}

bool frmMain::hsbVelmor_KeyDown(const QKeyEvent& key)
{
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    bool towardsMaximum = false;
    if (key.key() == Qt::Key_Right)
        towardsMaximum = true;
    else if (key.key() != Qt::Key_Left)
        return false;
    if (hsbVelmor->isRightToLeft())
        towardsMaximum = !towardsMaximum;
    hsbVelmor->triggerAction(towardsMaximum ? QAbstractSlider::SliderSingleStepAdd
                                            : QAbstractSlider::SliderSingleStepSub);
    return true;
}

void frmMain::hsbVelmor_Change()
{
    counterJump(hsbVelmor->value());
}

void frmMain::hsbVelmor_Scroll(int position)
{
    // Live tracking only with one passage per page; larger pages change on release.
    if (gSettings.ParagraphsPerPage == 1)
        counterJump(position);
}

void frmMain::counterJump(int value)
{
    // A value without a record leaves the page as it is.
    if (Recordset* records = recordset())
        records->findFirst(QStringLiteral("mycounter = ") + QString::number(value));
}

void frmMain::setParaCheck(int k)
{
    if (k < 1 || k > 10)
        return;
    for (int i = 1; i <= 10; ++i)
        mnuPara[i]->setChecked(false);
    mnuPara[k]->setChecked(true);
}

void frmMain::mnuPara_Click(int index)
{
    for (int i = 1; i <= 10; ++i)
        mnuPara[i]->setChecked(false);
    gSettings.ParagraphsPerPage = qint16(index);
    mnuPara[index]->setChecked(true);
    ApplySettings();
}
