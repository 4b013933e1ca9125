// SPDX-License-Identifier: GPL-3.0-or-later
#include "focus_marked_scroll_bar.h"

#include <QStyleOptionFocusRect>
#include <QStylePainter>

FocusMarkedScrollBar::FocusMarkedScrollBar(Qt::Orientation orientation, QWidget* parent)
    : QScrollBar(orientation, parent)
{}

void FocusMarkedScrollBar::paintEvent(QPaintEvent* event)
{
    QScrollBar::paintEvent(event);
    if (!hasFocus())
        return;
    // The style's own focus frame, around the whole bar. A style that keeps
    // its focus frames back until the keys move the focus is told they did:
    // a click gives the bar the keys as well.
    QStyleOptionFocusRect option;
    option.initFrom(this);
    option.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
    option.backgroundColor = palette().color(QPalette::Window);
    QStylePainter painter(this);
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
}
