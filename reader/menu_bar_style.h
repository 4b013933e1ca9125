// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The menu bar by keyboard: Alt gives it the keys and makes its first title
// current, Left and Right move along the titles. Some styles (Fusion among
// them) highlight a title only while its menu is open or the mouse is over
// it, so the reader would not see which title the keys are on.

class QMenuBar;

// Draws the title the keys are on as the style draws an open one.
void showKeyboardTitle(QMenuBar& bar);
