// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Facts of the Jet format that every layer of the reader shares, and that the
// project's writer (tools/jet_write_*) takes from here too, so that the two
// cannot disagree: where the two layouts keep their fields, the header and its
// mask, the page and column type codes, the Windows-1252 table, the memo flags,
// little-endian reading, and the failure the reader's layers throw.
// JetDatabase (jet_reader.h) is the reader's public face.

#include "jet_reader.h"

#include <QString>
#include <QtGlobal>

#include <array>
#include <cstring>
#include <utility>

namespace jet {

// The first value of each pair in the comments is Jet 3, the second Jet 4 (which
// the ACE formats share).
struct Layout
{
    bool jet3;
    int pageSize;
    int colCountSize;    // bytes of a row's column count and of each variable offset: 1 / 2
    int dataRowCount;    // row count on a data page: 8 / 12
    int tdefRowCount;    // the table's live rows: 12 / 16
    int tdefMaxColumn;   // the highest column number + 1: 21 / 41
    int tdefNumVarCols;  // 23 / 43
    int tdefNumCols;     // 25 / 45
    int tdefNumRealIdx;  // 31 / 51
    int tdefUsedPages;   // 35 / 55
    int tdefColumns;     // 43 / 63, plus one entry per real index
    int realIdxSize;     // 8 / 12
    int colEntrySize;    // 18 / 25
    int colNumber;       // 1 / 5
    int colVarIndex;     // 3 / 7
    int colFlags;        // 13 / 15
    int colExtraFlags;   // none / 16 (ACE: calculated columns)
    int colFixedOffset;  // 14 / 21
    int colLength;       // 16 / 23
    int maskedLength;    // 126 / 128 header bytes masked from 0x18
    int passwordLength;  // 20 / 40
    int tdefTableType;   // 20 / 40: 'S' for a system table, 'N' for a user table
    int tdefNumIdx;      // 27 / 47
    int tdefFreePages;   // 39 / 59: the row of the map of pages with room
    int colIndex;        // 5 / 9: the column's place in the definition
    int colSortOrder;    // 9 / 11
    int colCodePage;     // 11 / none
    int headerSortOrder; // 0x3A / 0x6E
};

inline constexpr Layout kJet3{true, 2048, 1,  8,  12, 21,  23, 25, 31, 35, 43, 8, 18, 1,
                              3,    13,   -1, 14, 16, 126, 20, 20, 27, 39, 5,  9, 11, 0x3A};
inline constexpr Layout kJet4{false, 4096, 2,  12, 16, 41,  43, 45, 51, 55, 63, 12, 25, 5,
                              7,     15,   16, 21, 23, 128, 40, 40, 47, 59, 9,  11, -1, 0x6E};

// The header page (page 0). From kHeaderMaskStart on, maskedLength bytes are
// XORed with the RC4 keystream of kHeaderMaskKey.
inline constexpr int kHeaderVersion = 0x14; // 0 Jet 3, 1 Jet 4, 2 and up ACE
inline constexpr int kHeaderMaskStart = 0x18;
inline constexpr int kHeaderCodePage = 0x3C;
inline constexpr int kHeaderDatabaseKey = 0x3E;
inline constexpr int kHeaderPassword = 0x42;
inline constexpr int kHeaderCreationDate = 0x72; // Jet 4
inline constexpr uchar kHeaderMaskKey[4] = {0xC7, 0xDA, 0x39, 0x6B};

// The RC4 keystream of key, XORed over data: the header mask, and the page
// encryption of Jet 3 and Jet 4.
inline void rc4(const uchar* key, int keyLength, uchar* data, int length)
{
    std::array<uchar, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % keyLength]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// Page types, the first byte of a page.
inline constexpr uchar kPageData = 0x01;
inline constexpr uchar kPageTableDef = 0x02;
inline constexpr uchar kPageUsageMap = 0x05;

// A column entry's flags.
inline constexpr uchar kColumnFixed = 0x01;
inline constexpr uchar kColumnNullable = 0x02;

// The first word of a memo's 12-byte header: its length and where it lives.
inline constexpr quint32 kMemoInline = 0x80000000;
inline constexpr quint32 kMemoSingleRow = 0x40000000;
inline constexpr quint32 kMemoLengthMask = 0x3FFFFFFF;

// Windows-1252's characters for 0x80 to 0x9F; the rest of it is Latin-1. The
// five bytes the code page leaves undefined (0x81, 0x8D, 0x8F, 0x90, 0x9D)
// stand for the C1 controls of the same number, as Windows itself reads them,
// so that no byte of a text is lost; a file written here never holds them.
inline constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
inline constexpr quint16 kCodePageWestern = 1252;

// The column type codes of the format, each with the type it is read as.
inline constexpr std::pair<uchar, JetFieldType> kTypeCodes[] = {
    {0x01, JetFieldType::Boolean},
    {0x02, JetFieldType::Byte},
    {0x03, JetFieldType::Integer},
    {0x04, JetFieldType::LongInteger},
    {0x05, JetFieldType::Currency},
    {0x06, JetFieldType::Single},
    {0x07, JetFieldType::Double},
    {0x08, JetFieldType::DateTime},
    {0x09, JetFieldType::Binary},
    {0x0A, JetFieldType::Text},
    {0x0B, JetFieldType::Ole},
    {0x0C, JetFieldType::Memo},
    {0x0F, JetFieldType::Guid},
    {0x10, JetFieldType::Numeric},
    {0x12, JetFieldType::Complex},
    {0x13, JetFieldType::LargeNumber},
    {0x14, JetFieldType::DateTimeExtended}};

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

inline JetFieldType fieldType(int code)
{
    for (const auto& [c, type] : kTypeCodes)
        if (c == code)
            return type;
    return JetFieldType::Other;
}
// The code of a type; 0 for Other, which has none.
inline uchar typeCode(JetFieldType type)
{
    for (const auto& [c, t] : kTypeCodes)
        if (t == type)
            return c;
    return 0;
}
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
