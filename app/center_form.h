// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Centring a window on the screen.

class QWidget;

struct TwipsPosition
{
    double left = 0;
    double top = 0;
};

// The top-left corner, in twips, that centres a window of the given outer size
// on a screen of the given size. The halves are exact; a window larger than
// the screen gets a negative left or top.
TwipsPosition centeredPosition(double screenWidth, double screenHeight, double windowWidth,
                               double windowHeight);

// Places window in the middle of its screen (the primary screen when it has
// none), using the whole screen's geometry, not the part left free by panels;
// then, where it would reach beyond the part the panels leave free, it is
// moved inside that part, and a window larger than that part starts at its
// top-left corner. The window's outer size counts, frame included. Before the window is
// shown, an X11 window manager is asked for the frame it will draw; the window
// is placed with its answer when it is shown (waiting for it a short while),
// so that it is mapped where it stays. Without an answer the window is placed
// with the frame the program's last framed window had (none for a frameless
// window or the first window), and placed again when it gets its own frame.
// Width and height are not changed.
void CenterForm(QWidget& window);

// Asks the window manager now for the frame it will draw around window, as
// CenterForm(window) does when it is first called: a window that takes long
// to make asks before it is made, and has the answer by the time it is shown.
void askFrameAhead(QWidget& window);
