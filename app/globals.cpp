// SPDX-License-Identifier: GPL-3.0-or-later
#include "globals.h"

SettingsRecord defaultSettings()
{
    SettingsRecord s;
    s.FontName = QStringLiteral("Times New Roman");
    s.FontSize = 12;
    s.FontBold = 0;
    s.FontItalic = 0;
    s.ParagraphsPerPage = 1;
    s.ForeColor = 16777215; // white
    s.BackColor = 16711680; // pure blue
    return s;
}

SettingsRecord gSettings = defaultSettings();
bool gBusy = false;
bool gStartingUp = false;
