// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Controls that show when they have the keyboard focus. The styles draw no
// focus mark on a scroll bar or on a plain strip, yet both take the focus by
// Tab, and the scroll bar's arrow, Page and End keys act on it.

#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QWidget>

template <typename Control> class FocusMarked final : public Control
{
public:
    using Control::Control;

protected:
    void paintEvent(QPaintEvent* event) override
    {
        Control::paintEvent(event);
        if (!this->hasFocus())
            return;
        // The style's own focus frame, around the whole control. A style
        // that keeps its focus frames back until the keys move the focus is
        // told they did: a click gives the control the keys as well.
        QStyleOptionFocusRect option;
        option.initFrom(this);
        option.state |= QStyle::State_KeyboardFocusChange | QStyle::State_HasFocus;
        option.backgroundColor = this->palette().color(QPalette::Window);
        QStylePainter painter(this);
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, option);
    }
};
