// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The main window's resize rule, in twips and floating point, apart from any
// widget so that it can be checked on its own.

#include <QRectF>
#include <QSizeF>

// The design measures the rule reads.
inline constexpr double kStatBarHeight = 300;
inline constexpr double kBottomFrameHeight = 1095; // famTextToLookFor, famMove, famJump
inline constexpr double kCmdExitBelowJumpTop = 150;

// What the rule moves or sizes; everything else keeps its design place.
struct MainLayout
{
    double bottomFramesTop = 0; // famTextToLookFor, famMove and famJump
    double cmdExitTop = 0;
    QRectF famVelmor; // in the client area
    QRectF txtVelmor; // in famVelmor
};

// The rule for a client area of the given size. Heights and widths that the
// rule would make negative (a client area under 1720 twips high or 100 wide)
// are clamped at zero.
MainLayout mainLayout(QSizeF client, double statBarHeight = kStatBarHeight,
                      double frameHeight = kBottomFrameHeight);
