// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Closes a window when another window of this program becomes the active one,
// as the options dialog and the About box do. Modal windows (the choosers and
// message boxes), popups and the window's own child windows do not count, and
// neither does a switch to another application: the window is still there
// when the reader comes back.

#include <QObject>

class QWidget;

class CloseOnAppWindowActivation final : public QObject
{
public:
    // Watches window and is owned by it.
    explicit CloseOnAppWindowActivation(QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void scheduleCheck();
    void checkActiveWindow();
    bool isOwnWindow(const QWidget& active) const;

    QWidget& m_window;
    // Set once the window has been active, so that activation still on its way
    // to the window when it opens does not close it.
    bool m_hasBeenActive = false;
    bool m_checkPending = false;
};
