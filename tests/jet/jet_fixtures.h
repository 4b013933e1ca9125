#pragma once
// Small Jet files written by the project's writer, and the few raw-byte facts
// the damage tests need to break them in a chosen place.

#include "jet_writer.h"

#include <QFile>
#include <QTest>
#include <QtEndian>

#include <cstring>
#include <optional>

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

inline std::optional<quint32> longValuePage(const QByteArray& file, JetVersion v)
{
    const int ps = pageSize(v);
    for (quint32 n = 1; qsizetype(n + 1) * ps <= file.size(); ++n)
        if (file[qsizetype(n) * ps] == 0x01 && file.mid(qsizetype(n) * ps + 4, 4) == "LVAL")
            return n;
    return std::nullopt;
}

} // namespace fixtures
