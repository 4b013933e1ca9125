// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide state: the display settings record and the two flags.

#include <QString>
#include <QtGlobal>

// The reader's display settings. Truth values are 16-bit: -1 true, 0 false,
// any non-zero value counts as true. Colours are RGB references: red in the
// lowest byte, then green, then blue, the top byte 0.
struct SettingsRecord
{
    QString FontName;
    qint16 FontSize = 0;
    qint16 FontBold = 0;
    qint16 FontItalic = 0;
    qint16 ParagraphsPerPage = 0;
    qint32 ForeColor = 0;
    qint32 BackColor = 0;

    friend bool operator==(const SettingsRecord&, const SettingsRecord&) = default;
};

// The first-run values: Times New Roman 12, regular, one passage per page,
// white on pure blue.
SettingsRecord defaultSettings();

extern SettingsRecord gSettings;  // holds the first-run values until LoadSettings runs
extern bool gBusy;                // set while the renderer or the headers fill moves the cursor
extern bool gStartingUp;          // set while StartUp runs
