// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What every layer of the writer shares: the layout of the file being written
// (taken from the reader's format facts, store/jet_format.h), the failure the
// layers throw, where a value stands, and little-endian writing.

#include "jet_format.h"
#include "jet_writer.h"

#include <QByteArray>
#include <QString>

namespace jetwrite {

// Raised inside the writer for a value or table that cannot be stored; caught
// at the public entry points and turned into the error text.
struct WriteFailure
{
    QString message;
};

[[noreturn]] inline void fail(const QString& message)
{
    throw WriteFailure{message};
}

// Where a value or a name stands, put into words only when a message needs it:
// a row costs no text formatting unless it fails.
struct Place
{
    const QString* table = nullptr; // null: text is the whole description
    qint64 row = 0;                 // 1-based; 0 for the table as a whole
    const QString* column = nullptr;
    QString text;

    QString describe() const
    {
        if (!table)
            return text;
        QString s = QStringLiteral("table ") + *table;
        if (row > 0)
            s += QStringLiteral(", row ") + QString::number(row);
        if (column)
            s += QStringLiteral(", column ") + *column;
        return s;
    }
};

inline Place named(const QString& text)
{
    return Place{nullptr, 0, nullptr, text};
}

struct Format
{
    jet::Layout layout = jet::kJet4;
    bool jet4 = true;
    int pageSize = 4096;
    int rowCountOffset = 12; // of a data page
    int mapBitmapBytes = 64; // the size Access gives a type-0 usage map's bitmap
    int maxPages = 524288;   // 2 GiB in Jet 4, 1 GiB in Jet 3: the most the format allows

    // The longest row a page can hold: all of it but the header and one offset.
    int maxRowLength() const { return pageSize - rowCountOffset - 4; }
    // The pages a type-0 map covers from its first page.
    int inlineMapPages() const { return 8 * mapBitmapBytes; }
    // The pages one usage-map page (type 0x05) covers: all of it after its 4-byte header.
    int pagesPerMapPage() const { return 8 * (pageSize - 4); }
    // A type-1 map row is as long as a type-0 one: its type byte, then page numbers.
    int mapPagePointers() const { return (4 + mapBitmapBytes) / 4; }
};

inline Format formatFor(JetVersion version)
{
    const jet::Layout& l = version == JetVersion::Jet4 ? jet::kJet4 : jet::kJet3;
    return Format{l, !l.jet3, l.pageSize, l.dataRowCount, l.jet3 ? 128 : 64, 524288};
}

inline constexpr quint16 kSortOrderGeneral = 1033;

inline void put8(QByteArray& b, int pos, quint8 v)
{
    b[pos] = char(v);
}
inline void put16(QByteArray& b, int pos, quint16 v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
}
inline void put32(QByteArray& b, int pos, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}
inline void put64(QByteArray& b, int pos, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}
inline void append8(QByteArray& b, quint8 v)
{
    b.append(char(v));
}
inline void append16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

} // namespace jetwrite
