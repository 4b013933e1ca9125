// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program-wide state: the display settings record and the two flags.

#include <QString>
#include <QtGlobal>

#include <span>
#include <variant>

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

// One field of the record as the settings file keeps it. The field's type is
// its stored form: a text, or a whole number of 16 or 32 bits.
struct SettingKey
{
    const char* writtenKey;
    const char* readKey;     // the same entry: keys match regardless of letter case
    const char* defaultText; // stored when the key is missing; numbers in plain decimal
    std::variant<QString SettingsRecord::*, qint16 SettingsRecord::*, qint32 SettingsRecord::*>
        field;
    int savePosition; // a save writes the keys in this order, a load reads them in table order
};

// Every stored field, in the record's order.
std::span<const SettingKey> settingKeys();

// The first-run values, from settingKeys(): Times New Roman 12, regular, one
// passage per page, white on pure blue.
SettingsRecord defaultSettings();

extern SettingsRecord gSettings; // holds the first-run values until LoadSettings runs
extern bool gBusy;               // set while the renderer or the headers fill moves the cursor
extern bool gStartingUp;         // set while StartUp runs
