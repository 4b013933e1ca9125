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
// none), using the whole screen's geometry, not the part left free by panels.
// The window's outer size counts: its frame once it has been shown, before
// that only its client area, because no frame is known yet. Width and height
// are not changed.
void CenterForm(QWidget& window);
