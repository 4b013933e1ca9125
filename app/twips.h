// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Window and control measures are kept in twips; 15 twips make one logical
// pixel. Every conversion between the two goes through these functions.

inline constexpr double kTwipsPerPixel = 15.0;

// Rounds to the nearest pixel, halves away from zero, so that a layout and its
// mirror image round alike.
constexpr int twipsToPixels(double twips)
{
    const double pixels = twips / kTwipsPerPixel;
    return pixels >= 0 ? static_cast<int>(pixels + 0.5) : -static_cast<int>(-pixels + 0.5);
}

constexpr double pixelsToTwips(int pixels)
{
    return pixels * kTwipsPerPixel;
}
