// SPDX-License-Identifier: GPL-3.0-or-later
#include "globals.h"

#include <QByteArrayView>

#include <array>

namespace {
// The colours come first in the file, as the older version wrote them.
constexpr std::array<SettingKey, 7> kSettingKeys{{
    {"FontName", "FontName", "Times New Roman", &SettingsRecord::FontName, 2},
    {"FontSize", "FontSize", "12", &SettingsRecord::FontSize, 3},
    {"FontBold", "FontBold", "0", &SettingsRecord::FontBold, 4},
    {"FontItalic", "FontItalic", "0", &SettingsRecord::FontItalic, 5},
    {"ParagraphsPerPage", "ParagraphsPerPage", "1", &SettingsRecord::ParagraphsPerPage, 6},
    {"ForeColor", "Forecolor", "16777215", &SettingsRecord::ForeColor, 0}, // white
    {"BackColor", "BackColor", "16711680", &SettingsRecord::BackColor, 1}, // pure blue
}};
} // namespace

// The span views a constant table that lives as long as the program, so callers may keep it.
std::span<const SettingKey> settingKeys()
{
    return kSettingKeys;
}

SettingsRecord defaultSettings()
{
    SettingsRecord s;
    for (const SettingKey& key : kSettingKeys) {
        const QByteArrayView text(key.defaultText);
        // The type of the member pointer held in the row picks the conversion, so a new row of an
        // existing type needs no change here. Numbers are cut to the field's width: 16711680 fits
        // the 32-bit BackColor, but a 16-bit field would keep 0.
        std::visit(
            [&](auto member) {
                using Field = std::remove_reference_t<decltype(s.*member)>;
                if constexpr (std::is_same_v<Field, QString>)
                    s.*member = QString::fromLatin1(text);
                else
                    s.*member = Field(text.toInt());
            },
            key.field);
    }
    return s;
}

// Filled at start-up from the constant table, which needs no run-time initialisation and is
// therefore ready.
SettingsRecord gSettings = defaultSettings();
bool gBusy = false;
bool gStartingUp = false;
