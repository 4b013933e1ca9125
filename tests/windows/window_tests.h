// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the tests of the secondary windows share: a stand-in for the main
// window, activation, and finding controls by their design names.

#include "globals.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <memory>

// A plain top-level window of the program, in the role of the main window.
std::unique_ptr<QWidget> makeMainStandIn();

// Shows window and waits until it is the active window.
[[nodiscard]] bool showActive(QWidget& window);

// Activates window, already shown, and waits until it is active.
[[nodiscard]] bool activate(QWidget& window);

// Lets the pending events (deferred deletes included) run.
void settle();

// A control by objectName; for a control array, the member with that index.
template <typename T> T* control(QWidget& window, const QString& name, int index = -1)
{
    for (T* candidate : window.findChildren<T*>(name)) {
        if (index < 0 || candidate->property("index").toInt() == index)
            return candidate;
    }
    return nullptr;
}

// A settings record unlike the first-run one in every field.
SettingsRecord sampleSettings();

// Closes and deletes every top-level widget left open by a test.
void closeAllWindows();
