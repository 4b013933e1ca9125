// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Small Jet files written by the project's writer, and the few raw-byte facts
// the damage tests need to break them in a chosen place.

#include "book_table.h"
#include "jet_reader.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace fixtures {

inline int pageSize(JetVersion v)
{
    return v == JetVersion::Jet3 ? 2048 : 4096;
}
inline int rowCountOffset(JetVersion v)
{
    return v == JetVersion::Jet3 ? 8 : 12;
}
inline const char* versionName(JetVersion v)
{
    return v == JetVersion::Jet3 ? "jet3" : "jet4";
}

inline quint32 le32(const QByteArray& b, qsizetype at)
{
    quint32 v;
    std::memcpy(&v, b.constData() + at, 4);
    return qFromLittleEndian(v);
}
inline quint16 le16(const QByteArray& b, qsizetype at)
{
    quint16 v;
    std::memcpy(&v, b.constData() + at, 2);
    return qFromLittleEndian(v);
}
inline void put16(QByteArray& b, qsizetype at, quint16 v)
{
    v = qToLittleEndian(v);
    std::memcpy(b.data() + at, &v, 2);
}
inline void put32(QByteArray& b, qsizetype at, quint32 v)
{
    v = qToLittleEndian(v);
    std::memcpy(b.data() + at, &v, 4);
}

inline QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
inline bool writeAll(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A short book: a few passages, one body long enough for a chain of long-value rows.
inline std::vector<BookRow> sampleBook()
{
    return {
        {1, 200, QStringLiteral("From the Arabic"), QStringLiteral("The opening paragraph.")},
        {2, 1, QStringLiteral("1"), QString(5000, QLatin1Char('a'))},
        {3, 2, std::nullopt, QStringLiteral("It's the second.")},
        {4, 3, QStringLiteral("3"), std::nullopt},
    };
}

// The sample book written at path and read back by the reader; error is empty
// when both went well.
struct SampleBook
{
    QByteArray file;
    JetTable table;
    QString error;
};
inline SampleBook writeSampleBook(const QString& path, JetVersion v)
{
    SampleBook book;
    if (!writeBookDatabase(path, sampleBook(), v, &book.error))
        return book;
    book.file = readAll(path);
    JetDatabase db;
    if (!db.openData(book.file) || !db.readTable(QStringLiteral("tblMain"), book.table))
        book.error = db.errorString();
    return book;
}

// The first page whose first byte is `type` and, for data pages, whose owner is `owner`.
inline std::optional<quint32> findPage(const QByteArray& file, JetVersion v, uchar type,
                                       std::optional<quint32> owner = std::nullopt,
                                       quint32 skip = 0xFFFFFFFF)
{
    const int ps = pageSize(v);
    for (quint32 n = 1; qsizetype(n + 1) * ps <= file.size(); ++n) {
        const qsizetype at = qsizetype(n) * ps;
        if (n == skip || uchar(file[at]) != type)
            continue;
        if (owner && le32(file, at + 4) != *owner)
            continue;
        return n;
    }
    return std::nullopt;
}

// The table definition page of the one user table (the catalog's is page 2).
inline std::optional<quint32> userTableDefinition(const QByteArray& file, JetVersion v)
{
    return findPage(file, v, 0x02, std::nullopt, 2);
}

// The definition pages of the user tables, in the order the tables were written.
inline std::vector<quint32> definitionPages(const QByteArray& file, JetVersion v)
{
    std::vector<quint32> pages;
    const int ps = pageSize(v);
    for (quint32 n = 3; qsizetype(n + 1) * ps <= file.size(); ++n)
        if (file[qsizetype(n) * ps] == 0x02)
            pages.push_back(n);
    return pages;
}

// Where entry `column` (in the order written) of the definition on page tdef
// lies; the writer writes no indexes.
inline qsizetype columnEntry(JetVersion v, quint32 tdef, int column)
{
    return qsizetype(tdef) * pageSize(v) +
           (v == JetVersion::Jet3 ? 43 + 18 * column : 63 + 25 * column);
}
inline int columnNumberOffset(JetVersion v)
{
    return v == JetVersion::Jet3 ? 1 : 5;
}
inline int varIndexOffset(JetVersion v)
{
    return v == JetVersion::Jet3 ? 3 : 7;
}
inline int fixedOffsetOffset(JetVersion v)
{
    return v == JetVersion::Jet3 ? 14 : 21;
}

// Row `row` of page n: where it starts, and where it ends.
inline std::pair<qsizetype, qsizetype> rowExtent(const QByteArray& file, JetVersion v, quint32 n,
                                                 int row)
{
    const qsizetype at = qsizetype(n) * pageSize(v);
    const int rco = rowCountOffset(v);
    const qsizetype start = at + (le16(file, at + rco + 2 + 2 * row) & 0x1FFF);
    const qsizetype end =
        row == 0 ? at + pageSize(v) : at + (le16(file, at + rco + 2 * row) & 0x1FFF);
    return {start, end};
}

// Jet's page encryption and header mask: the RC4 keystream of key XORed over data.
inline void rc4(const QByteArray& key, char* data, qsizetype length)
{
    uchar s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + uchar(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (qsizetype n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] = char(data[n] ^ s[(s[i] + s[j]) & 0xFF]);
    }
}

// The header of a Jet 4 file rewritten as an ACE one of the given version bytes.
inline void makeAce(QByteArray& file, uchar version, uchar second = 0)
{
    file.replace(4, 16, QByteArray("Standard ACE DB\0", 16));
    put32(file, 0x14, quint32(version) | (quint32(second) << 8));
}

inline std::optional<quint32> longValuePage(const QByteArray& file, JetVersion v)
{
    const int ps = pageSize(v);
    for (quint32 n = 1; qsizetype(n + 1) * ps <= file.size(); ++n)
        if (file[qsizetype(n) * ps] == 0x01 && file.mid(qsizetype(n) * ps + 4, 4) == "LVAL")
            return n;
    return std::nullopt;
}

} // namespace fixtures
