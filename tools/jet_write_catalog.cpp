// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_write_catalog.h"

#include "jet_write_values.h"

#include <QSet>

namespace jetwrite {

namespace {

// Turns a list of wanted columns into the bytes that describe a table. checkTables has to pass the
// caller's tables first, since the later steps rely on its limits. layoutTable then gives every
// column its place, and tableDefinition writes that layout out, once the caller has filled in the
// row count and the usage-map rows. The catalog's own table skips the checks: catalogLayout calls
// layoutTable directly, and catalogRow supplies its rows.
constexpr quint32 kMagicTableNumber = 1625; // Access writes it in every Jet 4 definition

// The types the writer stores; the others the reader knows are read only.
bool writable(JetFieldType type, bool jet3)
{
    switch (type) {
    case JetFieldType::Boolean:
    case JetFieldType::Byte:
    case JetFieldType::Integer:
    case JetFieldType::LongInteger:
    case JetFieldType::Currency:
    case JetFieldType::Single:
    case JetFieldType::Double:
    case JetFieldType::DateTime:
    case JetFieldType::Text:
    case JetFieldType::Memo:
        return true;
    case JetFieldType::Numeric:
    case JetFieldType::LargeNumber:
        return !jet3; // Access 97 has neither
    // Ole ends up here although the catalog has such a column, LvProp: its layout does not go
    // through this test, and catalogRow leaves the cell Null.
    default:
        return false;
    }
}

// The most digits of a Decimal, which its column entry gives as its precision.
constexpr int kDecimalPrecision = 28;

} // namespace

TableLayout layoutTable(const QString& name, bool system, const std::vector<JetColumn>& columns,
                        const Format& fmt)
{
    TableLayout t;
    t.name = name;
    t.system = system;
    // Grows just by the bytes of fixed columns: a LongInteger, a Boolean and a Double get the
    // offsets 0, 4 and 4, and the next fixed column 12.
    int fixedOffset = 0;
    for (const JetColumn& wanted : columns) {
        ColumnLayout c;
        c.name = wanted.name;
        c.type = wanted.type;
        c.number = int(t.columns.size());
        c.scale = wanted.scale;
        // A truth value lives in the null mask: fixed, but taking no bytes of the row.
        c.fixedSize = jet::fixedSize(wanted.type);
        c.fixed = c.fixedSize > 0 || wanted.type == JetFieldType::Boolean;
        if (c.fixed) {
            c.length = std::max(c.fixedSize, 1);
            c.fixedOffset = fixedOffset;
            fixedOffset += c.fixedSize;
        } else {
            // Counts variable columns alone, whereas number counts all: in LongInteger, Text, Memo
            // the Memo has number 2 and varIndex 1.
            c.varIndex = t.varCount++;
            c.maxChars = wanted.maxLength;
            // Bytes, not characters: 255 characters make 510 in Jet 4, with two bytes each, and
            // 255 in Jet 3. A variable column other than Text gets 0.
            c.length = wanted.type == JetFieldType::Text
                           ? (fmt.jet4 ? 2 * wanted.maxLength : wanted.maxLength)
                           : 0;
        }
        t.columns.push_back(c);
    }
    return t;
}

// Builds the header in zeroed bytes at the offsets of fmt.layout, then appends the column entries,
// the names and the end mark. The result is as long as its content, not padded to a page.
QByteArray tableDefinition(const TableLayout& t, const Format& fmt)
{
    const jet::Layout& l = fmt.layout;
    QByteArray d(l.tdefColumns, '\0'); // no indexes: the column entries follow the header
    put8(d, 0, jet::kPageTableDef);
    put8(d, 1, 0x01);
    const int ncols = int(t.columns.size());
    if (fmt.jet4) {
        put32(d, 12, kMagicTableNumber);
        put32(d, 24, 1); // next autonumber, as Access leaves it in a table without one
    } else {
        put8(d, 2, 'V');
        put8(d, 3, 'C');
    }
    put32(d, l.tdefRowCount, quint32(t.rowCount));
    put8(d, l.tdefTableType, t.system ? 0x53 : 0x4E);
    put16(d, l.tdefMaxColumn, quint16(ncols));
    put16(d, l.tdefNumVarCols, quint16(t.varCount));
    put16(d, l.tdefNumCols, quint16(ncols));
    put32(d, l.tdefNumIdx, 0);
    put32(d, l.tdefNumRealIdx, 0);
    // Taken from the layout as they stand; layoutTable leaves both at 0, so they must be set
    // before this call.
    put32(d, l.tdefUsedPages, t.usageMapRow);
    put32(d, l.tdefFreePages, t.freeMapRow);

    for (const ColumnLayout& c : t.columns) {
        const int at = d.size();
        d.append(QByteArray(l.colEntrySize, '\0'));
        put8(d, at, jet::typeCode(c.type));
        put16(d, at + l.colNumber, quint16(c.number));
        put16(d, at + l.colVarIndex, quint16(c.varIndex));
        put16(d, at + l.colIndex, quint16(c.number));
        if (c.type == JetFieldType::Numeric) {
            // A Decimal keeps its precision and scale where a text keeps its sort order.
            put8(d, at + l.colSortOrder, kDecimalPrecision);
            put8(d, at + l.colSortOrder + 1, quint8(c.scale));
        } else {
            put16(d, at + l.colSortOrder, kSortOrderGeneral);
        }
        put8(d, at + l.colFlags, (c.fixed ? jet::kColumnFixed : 0) | jet::kColumnNullable);
        put16(d, at + l.colFixedOffset, quint16(c.fixedOffset));
        put16(d, at + l.colLength, quint16(c.length));
        if (fmt.jet4) {
            put32(d, at + 1, kMagicTableNumber);
            // Compressed Unicode allowed.
            put8(d, at + l.colExtraFlags, c.type == JetFieldType::Text ? 0x01 : 0x00);
        } else {
            put16(d, at + l.colCodePage, jet::kCodePageWestern);
        }
    }
    // A second pass, because the names follow all the entries, in the same order. In Jet 4 a name
    // is led by its length in bytes, not characters: Id is written 04 00 49 00 64 00.
    for (const ColumnLayout& c : t.columns) {
        if (fmt.jet4) {
            QByteArray name;
            for (QChar ch : c.name)
                append16(name, ch.unicode());
            append16(d, quint16(name.size()));
            d.append(name);
        } else {
            const QByteArray name = encodeText(c.name, fmt, named(QStringLiteral("column name")));
            append8(d, quint8(name.size()));
            d.append(name);
        }
    }
    d.append(char(0xFF));
    d.append(char(0xFF));
    if (d.size() > fmt.pageSize)
        fail(QStringLiteral("table %1: its definition does not fit in one page").arg(t.name));
    // Set last, since the length takes in the entries, the names and the two FF bytes.
    put32(d, 8, quint32(d.size()));
    if (fmt.jet4)
        put16(d, 2, quint16(fmt.pageSize - 8 - d.size()));
    return d;
}

// The order here fixes the order of the cells in catalogRow; a column added or moved needs the
// same change there.
TableLayout catalogLayout(const Format& fmt)
{
    return layoutTable(QStringLiteral("MSysObjects"), true,
                       {{QStringLiteral("Id"), JetFieldType::LongInteger, 0},
                        {QStringLiteral("ParentId"), JetFieldType::LongInteger, 0},
                        {QStringLiteral("Name"), JetFieldType::Text, 255},
                        {QStringLiteral("Type"), JetFieldType::Integer, 0},
                        {QStringLiteral("DateCreate"), JetFieldType::DateTime, 0},
                        {QStringLiteral("DateUpdate"), JetFieldType::DateTime, 0},
                        {QStringLiteral("Flags"), JetFieldType::LongInteger, 0},
                        {QStringLiteral("LvProp"), JetFieldType::Ole, 0}},
                       fmt);
}

// The ids and flags go through qint32 to fit a signed 32-bit column: 0x80000000 becomes
// -2147483648, where a direct widening would give 2147483648, beyond its range. created fills both
// dates, and the last cell is Null for LvProp.
std::vector<JetCell> catalogRow(quint32 id, quint32 parent, const QString& name, qint64 type,
                                quint32 flags, const QDateTime& created)
{
    return std::vector<JetCell>{
        qint64(qint32(id)),    qint64(qint32(parent)), name, type, created, created,
        qint64(qint32(flags)), std::monostate{}};
}

void checkTables(const std::vector<JetTableDefinition>& tables, const Format& fmt)
{
    QSet<QString> names;
    // The catalog's own table takes this name in the file, so a caller's table cannot have it, in
    // whatever case.
    names.insert(QStringLiteral("msysobjects"));
    for (const JetTableDefinition& t : tables) {
        if (t.name.isEmpty() || t.name.size() > 64)
            fail(QStringLiteral("a table name must have 1 to 64 characters: \"%1\"").arg(t.name));
        if (names.contains(t.name.toLower()))
            fail(QStringLiteral("table %1: the name is already used").arg(t.name));
        names.insert(t.name.toLower());
        // The bytes are thrown away; the call is here to fail on a name the format cannot encode
        // before anything is written.
        encodeText(t.name, fmt, named(QStringLiteral("table name %1").arg(t.name)));
        if (t.columns.empty() || t.columns.size() > 255)
            fail(QStringLiteral("table %1: a table needs 1 to 255 columns").arg(t.name));
        QSet<QString> columns;
        for (const JetColumn& c : t.columns) {
            if (c.name.isEmpty() || c.name.size() > 64)
                fail(QStringLiteral("table %1: a column name must have 1 to 64 characters: "
                                    "\"%2\"")
                         .arg(t.name, c.name));
            if (columns.contains(c.name.toLower()))
                fail(QStringLiteral("table %1: the column name %2 is used twice")
                         .arg(t.name, c.name));
            columns.insert(c.name.toLower());
            encodeText(c.name, fmt,
                       named(QStringLiteral("table %1, column name %2").arg(t.name, c.name)));
            // The second call asks whether Jet 4 would take the type: a Numeric column in a Jet 3
            // file gets the addition, an Ole column does not.
            if (!writable(c.type, !fmt.jet4))
                fail(QStringLiteral("table %1, column %2: a %3 column cannot be written%4")
                         .arg(t.name, c.name, typeName(c.type),
                              writable(c.type, false) ? QStringLiteral(" in a Jet 3 file")
                                                      : QString()));
            if (c.type == JetColumnType::Numeric && (c.scale < 0 || c.scale > kDecimalPrecision))
                fail(QStringLiteral("table %1, column %2: a decimal column has 0 to %3 digits "
                                    "after the point")
                         .arg(t.name, c.name, QString::number(kDecimalPrecision)));
            if (c.type == JetColumnType::Text && (c.maxLength < 1 || c.maxLength > 255))
                fail(QStringLiteral("table %1, column %2: a text column holds 1 to 255 characters")
                         .arg(t.name, c.name));
        }
    }
}

} // namespace jetwrite
