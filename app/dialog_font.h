#pragma once
// The font of the windows' controls, which store no font of their own.

#include <QFont>

// The dialog font of the platform the design was made for, or the closest
// sans serif at hand, at 8 points: it keeps every caption inside its fixed frame.
inline QFont dialogFont()
{
    QFont font;
    font.setFamilies({QStringLiteral("MS Shell Dlg 2"), QStringLiteral("Tahoma"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial"),
                      QStringLiteral("Nimbus Sans")});
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(8);
    return font;
}
