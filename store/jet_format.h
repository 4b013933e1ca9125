// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Facts every layer of the Jet reader shares: where the two layouts keep their
// fields, little-endian reading, the column types, and the failure the layers
// throw. Internal to the reader; JetDatabase (jet_reader.h) is its public face.

#include "jet_reader.h"

#include <QString>
#include <QtGlobal>

#include <cstring>

namespace jet {

// The first value of each pair in the comments is Jet 3, the second Jet 4 (which
// the ACE formats share).
struct Layout
{
    bool jet3;
    int pageSize;
    int colCountSize;   // bytes of a row's column count and of each variable offset: 1 / 2
    int dataRowCount;   // row count on a data page: 8 / 12
    int tdefRowCount;   // the table's live rows: 12 / 16
    int tdefMaxColumn;  // the highest column number + 1: 21 / 41
    int tdefNumVarCols; // 23 / 43
    int tdefNumCols;    // 25 / 45
    int tdefNumRealIdx; // 31 / 51
    int tdefUsedPages;  // 35 / 55
    int tdefColumns;    // 43 / 63, plus one entry per real index
    int realIdxSize;    // 8 / 12
    int colEntrySize;   // 18 / 25
    int colNumber;      // 1 / 5
    int colVarIndex;    // 3 / 7
    int colFlags;       // 13 / 15
    int colExtraFlags;  // none / 16 (ACE: calculated columns)
    int colFixedOffset; // 14 / 21
    int colLength;      // 16 / 23
    int maskedLength;   // 126 / 128 header bytes masked from 0x18
    int passwordLength; // 20 / 40
};

inline constexpr Layout kJet3{true, 2048, 1, 8, 12, 21, 23, 25, 31,  35, 43,
                              8,    18,   1, 3, 13, -1, 14, 16, 126, 20};
inline constexpr Layout kJet4{false, 4096, 2, 12, 16, 41, 43, 45, 51,  55, 63,
                              12,    25,   5, 7,  15, 16, 21, 23, 128, 40};

inline quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}
inline quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
inline quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}
inline double toDouble(const uchar* p)
{
    const quint64 bits = le64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}
inline float toFloat(const uchar* p)
{
    const quint32 bits = le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

JetFieldType fieldType(int code);
// Bytes a fixed-length value of the type takes; 0 where the column's own length decides.
int fixedSize(JetFieldType type);
inline bool isLongValue(JetFieldType type)
{
    return type == JetFieldType::Memo || type == JetFieldType::Ole;
}

// Thrown inside the reader's layers and turned into errorString() by JetDatabase,
// which names the file. A Sentence is the whole message; Damage says what is
// damaged; CutOff is damage to the file as a whole (a missing page), which no
// single table or the catalog owns; CatalogDamage is damage met in the catalog.
struct Failure
{
    enum class Kind
    {
        Sentence,
        Damage,
        CutOff,
        CatalogDamage
    };
    Kind kind;
    QString text;
};

[[noreturn]] inline void damaged(const QString& what)
{
    throw Failure{Failure::Kind::Damage, what};
}
[[noreturn]] inline void failWith(const QString& sentence)
{
    throw Failure{Failure::Kind::Sentence, sentence};
}

} // namespace jet
