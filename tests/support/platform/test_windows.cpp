// SPDX-License-Identifier: GPL-3.0-or-later
#include "test_windows.h"

#include <QApplication>
#include <QList>
#include <QPointer>
#include <QWidget>

void deleteAllWindows()
{
    // Deleting one window may delete others it owns, so they are held by QPointer.
    QList<QPointer<QWidget>> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!w->parentWidget())
            windows.append(w);
    }
    for (const QPointer<QWidget>& w : windows)
        delete w.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}
