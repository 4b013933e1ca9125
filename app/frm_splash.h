// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The splash window shown while the program starts: no border, caption or
// system menu, centred, with the splash picture over a button that is never seen.
class frmSplash final : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);

    // Shows the window and returns once it is drawn on the screen: the window
    // can be drawn only once the display has mapped it (on Wayland, once the
    // compositor has), so this waits for that, at most a short while, without
    // taking input.
    void showPainted();

    QLabel* Picture1 = nullptr;
    QPushButton* Command1 = nullptr;
};
