#pragma once
// The frame a window manager will give a window, asked for before the window
// is shown, so that the window can be placed once, frame included.

#include <QMargins>

#include <optional>

class QWidget;

// On X11 with a window manager that answers _NET_REQUEST_FRAME_EXTENTS: the
// frame it will draw around window (whose native window this creates, not
// yet shown). nullopt elsewhere, or when no answer comes within a short wait.
std::optional<QMargins> requestFrameExtents(QWidget& window);
