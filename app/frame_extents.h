// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The frame a window manager will give a window, asked for before the window
// is shown, so that the window can be placed once, frame included.

#include <QMargins>

#include <chrono>
#include <optional>

class QWidget;

// On X11, when the window manager supports _NET_REQUEST_FRAME_EXTENTS: asks
// it for the frame it will draw around window (creating the window's native
// window, not yet shown), and returns true. The answer comes later;
// frameExtents() reads it. Does nothing, and returns false, elsewhere.
bool requestFrameExtents(QWidget& window);

// The frame the window manager has announced for window, in device-independent
// pixels, waiting for its answer at most wait; nullopt when none has come,
// without a native window, or off X11.
std::optional<QMargins> frameExtents(const QWidget& window,
                                     std::chrono::milliseconds wait = std::chrono::milliseconds(0));
