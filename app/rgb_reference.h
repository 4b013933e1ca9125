// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Colours are kept as RGB references: red in the lowest byte, then green, then
// blue, the top byte 0.

#include <QColor>
#include <QtGlobal>

inline QColor colorFromReference(qint32 reference)
{
    const auto rgb = static_cast<quint32>(reference);
    return QColor(int(rgb & 0xFF), int((rgb >> 8) & 0xFF), int((rgb >> 16) & 0xFF));
}

inline qint32 referenceFromColor(const QColor& color)
{
    return static_cast<qint32>(static_cast<quint32>(color.red()) |
                               static_cast<quint32>(color.green()) << 8 |
                               static_cast<quint32>(color.blue()) << 16);
}
