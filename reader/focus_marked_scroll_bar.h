// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A scroll bar that shows when it has the keyboard focus. The styles draw no
// focus mark on a scroll bar, yet its arrow, Page and End keys act on it.

#include <QScrollBar>

class FocusMarkedScrollBar final : public QScrollBar
{
public:
    explicit FocusMarkedScrollBar(Qt::Orientation orientation, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent* event) override;
};
