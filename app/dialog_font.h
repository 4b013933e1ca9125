// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fonts of the windows: the controls' dialog font, and the reader's
// display font from the settings record.

#include "globals.h"

#include <QFont>
#include <QFontDatabase>
#include <QStringList>

// The dialog font of the platform the design was made for, or the closest
// sans serif at hand, at 8 points: it keeps every caption inside its fixed frame.
// The family is chosen once from the installed ones: a font whose first family
// is missing sends every lookup through the font system's substitution.
inline QFont dialogFont()
{
    static const QStringList families = [] {
        const QStringList wanted = {QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma"),
                                    QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                                    QStringLiteral("Nimbus Sans")};
        const QStringList installed = QFontDatabase::families();
        for (const QString& family : wanted) {
            if (installed.contains(family, Qt::CaseInsensitive))
                return QStringList{family};
        }
        return wanted;
    }();
    QFont font;
    font.setFamilies(families);
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}

// font with the record's bold, size, face and italic applied, in that order.
// A size below one point is left as it is.
inline QFont withDisplayFont(QFont font, const SettingsRecord& settings)
{
    font.setBold(settings.FontBold != 0);
    if (settings.FontSize > 0)
        font.setPointSize(settings.FontSize);
    font.setFamily(settings.FontName);
    font.setItalic(settings.FontItalic != 0);
    return font;
}
