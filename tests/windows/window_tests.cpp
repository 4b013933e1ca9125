// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_tests.h"
#include "test_windows.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QTest>

// Puts up the windows a test works on and clears them away: a window is shown and waited for until
// active, and at the end the event queue is drained.
std::unique_ptr<QWidget> makeMainStandIn()
{
    auto main = std::make_unique<QWidget>();
    main->setObjectName(QStringLiteral("frmMain"));
    main->setWindowTitle(QStringLiteral("Velmor Words"));
    main->resize(400, 300);
    return main;
}

bool showActive(QWidget& window)
{
    window.show();
    return activate(window);
}

bool activate(QWidget& window)
{
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

void settle()
{
    // Handling one event can post others, hence several rounds. Deferred deletes are sent
    // explicitly because processEvents() can leave them queued when no event loop is running.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

SettingsRecord sampleSettings()
{
    SettingsRecord s;
    s.FontName = QStringLiteral("Courier New");
    s.FontSize = 17;
    s.FontBold = -1;
    s.FontItalic = 0;
    s.ParagraphsPerPage = 3;
    s.ForeColor = 0x00336699; // red 0x99, green 0x66, blue 0x33
    s.BackColor = 0x00CCEEFF;
    return s;
}

void closeAllWindows()
{
    deleteAllWindows();
    settle();
}
