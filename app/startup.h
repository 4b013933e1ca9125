// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
#include <QString>

class frmMain;

// The program's entry: shows the splash, loads the settings, creates and
// prepares the main window, draws the first page and removes the splash.
// Any failure on the way shows the start-up failure message and ends the
// program at once, without saving the settings. Returns the main window, or
// nullptr when the program ended during start-up.
frmMain* StartUp();

// The start-up failure message.
QString startUpFailureMessage();
