// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_catalog.h"

#include "jet_rows.h"

#include <QHash>
#include <QSet>

#include <algorithm>

namespace jet {

namespace {

constexpr quint32 kSystemObjectFlags = 0x80000002;
constexpr quint32 kCatalogPage = 2;
constexpr int kObjectTypeTable = 1;
constexpr uchar kCalculated = 0xC0;      // in a column's extra flags
constexpr int kObjectTypeLinked = 6;     // a table in another Access file
constexpr int kObjectTypeLinkedOdbc = 4; // a table reached through ODBC

// Each column's number (its bit in a row's null mask) and, for a variable-length
// column, its index among the row's variable columns, must lie within the
// definition's own counts and belong to that column alone; a fixed column's
// bytes must be its own too.
void checkColumns(const TableDef& def, int columnNumbers)
{
    // Both hashes point into def.columns, which must not be resized or sorted while this runs.
    // Looking up an absent key gives null, so a non-null answer is an earlier column with the same
    // number or index.
    QHash<int, const ColumnDef*> numbers;
    QHash<int, const ColumnDef*> varIndexes;
    const auto fault = [&](const ColumnDef& col, const QString& what) {
        damaged(QStringLiteral("the definition of table \"%1\" gives column \"%2\" %3")
                    .arg(def.name, col.field.name, what));
    };
    for (const ColumnDef& col : def.columns) {
        // Gaps in the numbering pass: with a bound of 4, the numbers 0, 1 and 3 are accepted and a
        // 4 is not.
        if (col.number >= columnNumbers)
            fault(col, QStringLiteral("the number %1, but it numbers its columns below %2")
                           .arg(QString::number(col.number), QString::number(columnNumbers)));
        if (const ColumnDef* other = numbers.value(col.number))
            fault(col, QStringLiteral("the number %1, which column \"%2\" has too")
                           .arg(QString::number(col.number), other->field.name));
        numbers.insert(col.number, &col);
        // A truth value lives in the null mask and a fixed column in the fixed area.
        if (col.fixed || col.field.type == JetFieldType::Boolean)
            continue;
        if (col.varIndex >= def.numVarCols)
            fault(col, QStringLiteral("the variable-column index %1, but it has %2 variable "
                                      "columns")
                           .arg(QString::number(col.varIndex), QString::number(def.numVarCols)));
        if (const ColumnDef* other = varIndexes.value(col.varIndex))
            fault(col, QStringLiteral("the variable-column index %1, which column \"%2\" has too")
                           .arg(QString::number(col.varIndex), other->field.name));
        varIndexes.insert(col.varIndex, &col);
    }
    std::vector<const ColumnDef*> fixed;
    for (const ColumnDef& col : def.columns)
        if (col.fixed && col.field.type != JetFieldType::Boolean)
            fixed.push_back(&col);
    // Once sorted by offset, comparing neighbours is enough: if each column starts at or after the
    // end of the one before it, no two can overlap. After a column of 4 bytes at offset 0, one at
    // offset 2 is faulted (2 < 0 + 4), while one at offset 4 or later passes.
    std::sort(fixed.begin(), fixed.end(), [](const ColumnDef* x, const ColumnDef* y) {
        return x->fixedOffset < y->fixedOffset;
    });
    for (std::size_t i = 1; i < fixed.size(); ++i) {
        const ColumnDef& before = *fixed[i - 1];
        const ColumnDef& col = *fixed[i];
        if (col.fixedOffset < before.fixedOffset + before.fixedBytes())
            fault(col, QStringLiteral("the fixed bytes %1 to %2, which overlap those of column "
                                      "\"%3\"")
                           .arg(QString::number(col.fixedOffset),
                                QString::number(col.fixedOffset + col.fixedBytes() - 1),
                                before.field.name));
    }
}

// A column's type byte must agree with its length and its flags: a number, date
// or GUID takes its own size (Access keeps some in the variable area, at that
// size; a decimal there is shorter), and a long value is never kept in the
// fixed area. A calculated column keeps its value in a wrapper of its own, so
// its type byte is not checked here.
void checkColumnTypes(const TableDef& def)
{
    for (const ColumnDef& col : def.columns) {
        if (col.calculated)
            continue;
        const JetFieldType type = col.field.type;
        const int size = fixedSize(type);
        const auto fault = [&](const QString& what) {
            damaged(QStringLiteral("the definition of table \"%1\" gives column \"%2\" the type "
                                   "0x%3, %4")
                        .arg(def.name, col.field.name,
                             QStringLiteral("%1").arg(col.field.typeCode, 2, 16, QLatin1Char('0')),
                             what));
        };
        const bool sized = col.fixed || type != JetFieldType::Numeric;
        if (size != 0 && sized && col.field.length != size)
            fault(QStringLiteral("which takes %1 bytes, but the length %2")
                      .arg(QString::number(size), QString::number(col.field.length)));
        if (isLongValue(type) && col.fixed)
            fault(QStringLiteral("a long value, but keeps it in the fixed area"));
    }
}

// Each table of the catalog has a definition of its own and a name of its own
// (names are matched without regard to case); anything else leaves a table
// name reading another table's rows, or one of two tables unreadable.
void checkCatalogEntries(const std::vector<CatalogEntry>& entries)
{
    QHash<quint32, const CatalogEntry*> pages;
    QHash<QString, const CatalogEntry*> names;
    for (const CatalogEntry& e : entries) {
        // Page 0 is the file's header: an entry there has no definition to share.
        if (const CatalogEntry* other = e.definitionPage ? pages.value(e.definitionPage) : nullptr)
            damaged(QStringLiteral("it gives tables \"%1\" and \"%2\" the same definition, on "
                                   "page %3")
                        .arg(other->table.name, e.table.name, QString::number(e.definitionPage)));
        pages.insert(e.definitionPage, &e);
        const QString key = e.table.name.toCaseFolded();
        if (const CatalogEntry* other = names.value(key))
            damaged(QStringLiteral("it lists two tables named \"%1\"%2")
                        .arg(e.table.name,
                             other->table.name == e.table.name
                                 ? QString()
                                 : QStringLiteral(" (and \"%1\")").arg(other->table.name)));
        names.insert(key, &e);
    }
}

} // namespace

TableDef Catalog::definition(quint32 first, const QString& name)
{
    const Layout& layout = m_pages.layout();
    const int ps = layout.pageSize;
    const uchar* p = m_pages.page(first, Slot::Definition);
    if (p[0] != kPageTableDef)
        damaged(QStringLiteral("the definition of table \"%1\" should be on page %2, which "
                               "holds no table definition")
                    .arg(name, QString::number(first)));
    QByteArray buf(reinterpret_cast<const char*>(p), ps);
    quint32 next = le32(p + 4);
    QSet<quint32> seen{first};
    while (next != 0) {
        if (seen.contains(next))
            damaged(QStringLiteral("the definition of table \"%1\" loops").arg(name));
        seen.insert(next);
        p = m_pages.page(next, Slot::Definition);
        if (p[0] != kPageTableDef)
            damaged(QStringLiteral("the definition of table \"%1\" continues on page %2, "
                                   "which holds no table definition")
                        .arg(name, QString::number(next)));
        buf.append(reinterpret_cast<const char*>(p) + 8, ps - 8);
        next = le32(p + 4);
    }
    const auto* b = reinterpret_cast<const uchar*>(buf.constData());
    const qint64 size = buf.size();
    const auto cutShort = [&]() {
        damaged(QStringLiteral("the definition of table \"%1\" is cut short").arg(name));
    };

    TableDef def;
    def.page = first;
    def.name = name;
    def.numVarCols = le16(b + layout.tdefNumVarCols);
    def.rowCount = le32(b + layout.tdefRowCount);
    const int numCols = le16(b + layout.tdefNumCols);
    const qint64 realIdx = le32(b + layout.tdefNumRealIdx);
    def.usedPages = le32(b + layout.tdefUsedPages);
    qint64 at = layout.tdefColumns + realIdx * layout.realIdxSize;
    if (realIdx > size || at + qint64(numCols) * layout.colEntrySize > size)
        cutShort();
    def.columns.resize(numCols);
    for (ColumnDef& col : def.columns) {
        const uchar* e = b + at;
        col.field.typeCode = e[0];
        col.field.type = fieldType(e[0]);
        col.number = le16(e + layout.colNumber);
        col.varIndex = le16(e + layout.colVarIndex);
        col.fixed = e[layout.colFlags] & 0x01;
        col.fixedOffset = le16(e + layout.colFixedOffset);
        col.field.length = le16(e + layout.colLength);
        if (col.field.type == JetFieldType::Numeric)
            // A Decimal column keeps its precision and scale where a text column
            // keeps its sort order.
            col.field.scale = e[layout.colSortOrder + 1];
        col.calculated = m_pages.format() == JetFormat::Ace &&
                         (e[layout.colExtraFlags] & kCalculated) == kCalculated;
        col.field.calculated = col.calculated;
        col.result = col.field.type;
        at += layout.colEntrySize;
    }
    for (ColumnDef& col : def.columns) {
        const int lengthSize = layout.jet3 ? 1 : 2;
        if (at + lengthSize > size)
            cutShort();
        const int len = layout.jet3 ? b[at] : le16(b + at);
        at += lengthSize;
        if (at + len > size)
            cutShort();
        col.field.name = m_values.text(b + at, len);
        at += len;
    }
    def.columnNumbers = le16(b + layout.tdefMaxColumn);
    if (numCols < 1)
        damaged(QStringLiteral("the definition of table \"%1\" counts no columns").arg(name));
    checkColumnTypes(def);
    checkColumns(def, def.columnNumbers);
    for (const ColumnDef& col : def.columns)
        if (col.fixed && col.field.type != JetFieldType::Boolean)
            def.fixedArea = std::max(def.fixedArea, col.fixedOffset + col.fixedBytes());
    std::stable_sort(def.columns.begin(), def.columns.end(),
                     [](const ColumnDef& x, const ColumnDef& y) { return x.number < y.number; });
    return def;
}

namespace {

// The column of MSysObjects called name (without regard to case), marked in
// wanted; a catalog without it is damaged.
std::size_t catalogColumn(const TableDef& def, std::vector<bool>& wanted, const char* name)
{
    for (std::size_t i = 0; i < def.columns.size(); ++i) {
        if (def.columns[i].field.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) {
            wanted[i] = true;
            return i;
        }
    }
    damaged(QStringLiteral("it has no column %1").arg(QLatin1String(name)));
}

qint64 number(const JetValue& v)
{
    const qint64* n = std::get_if<qint64>(&v);
    return n ? *n : 0;
}

constexpr int kNotATable = -1;

// A table's kind from its Type in MSysObjects: a table (the top bit masked), a
// link, or kNotATable. Access's own objects (forms, reports) set the top bit
// on types of their own, so a link's type is taken only as it is.
int objectType(const JetValue& type)
{
    const qint64 t = number(type);
    if ((t & 0x7FFF) == kObjectTypeTable)
        return kObjectTypeTable;
    if (t == kObjectTypeLinked || t == kObjectTypeLinkedOdbc)
        return int(t);
    return kNotATable;
}

QString text(const JetValue& v)
{
    const QString* t = std::get_if<QString>(&v);
    return t ? *t : QString();
}

} // namespace

void Catalog::scanObjects(Rows& rows, std::initializer_list<const char*> columns,
                          const ObjectVisitor& visit)
{
    const TableDef def = definition(kCatalogPage, QStringLiteral("MSysObjects"));
    std::vector<bool> wanted(def.columns.size());
    std::vector<std::size_t> at;
    for (const char* name : columns)
        at.push_back(catalogColumn(def, wanted, name));
    rows.scan(
        def, [&](const JetRow& row) { return visit(row, at); }, &wanted);
}

std::vector<CatalogEntry> Catalog::tables(Rows& rows)
{
    std::vector<CatalogEntry> out;
    try {
        enum
        {
            Id,
            Name,
            Type,
            Flags
        };
        scanObjects(rows, {"Id", "Name", "Type", "Flags"}, [&](const JetRow& row, const auto& at) {
            const QString* text = std::get_if<QString>(&row[at[Name]]);
            const int kind = objectType(row[at[Type]]);
            if (!text || kind == kNotATable)
                return true;
            CatalogEntry entry;
            entry.table.name = *text;
            entry.table.system = (quint32(number(row[at[Flags]])) & kSystemObjectFlags) != 0;
            entry.link = kind != kObjectTypeTable;
            // A link's Id names no definition of this file.
            if (!entry.link)
                entry.definitionPage = quint32(number(row[at[Id]])) & 0xFFFFFF;
            out.push_back(entry);
            return true;
        });
        checkCatalogEntries(out);
    } catch (Failure& f) {
        if (f.kind == Failure::Kind::Damage)
            f.kind = Failure::Kind::CatalogDamage;
        throw;
    }
    return out;
}

namespace {

// An ODBC connection string without its password.
QString withoutPassword(const QString& connect)
{
    QStringList kept;
    for (const QString& part : connect.split(QLatin1Char(';'), Qt::SkipEmptyParts)) {
        const QString key = part.section(QLatin1Char('='), 0, 0).trimmed();
        if (key.compare(QLatin1String("PWD"), Qt::CaseInsensitive) != 0 &&
            key.compare(QLatin1String("PASSWORD"), Qt::CaseInsensitive) != 0)
            kept << part;
    }
    return kept.join(QLatin1Char(';'));
}

} // namespace

QString Catalog::linkTarget(Rows& rows, const QString& table)
{
    enum
    {
        Name,
        Type,
        Database,
        Connect,
        Foreign
    };
    QString target;
    scanObjects(rows, {"Name", "Type", "Database", "Connect", "ForeignName"},
                [&](const JetRow& row, const auto& at) {
                    const int kind = objectType(row[at[Type]]);
                    if ((kind != kObjectTypeLinked && kind != kObjectTypeLinkedOdbc) ||
                        text(row[at[Name]]) != table)
                        return true;
                    const QString there = text(row[at[Foreign]]);
                    if (kind == kObjectTypeLinked)
                        target = QStringLiteral("a link to table \"%1\" in the file \"%2\"")
                                     .arg(there, text(row[at[Database]]));
                    else
                        target = QStringLiteral("a link through ODBC to table \"%1\" (%2)")
                                     .arg(there, withoutPassword(text(row[at[Connect]])));
                    return false;
                });
    return target;
}

namespace {

constexpr int kPropertyNames = 0x80;
constexpr int kPropertyTable = 0x00;
constexpr int kPropertyColumn = 0x01;
constexpr int kPropertyTypeByte = 0x02;

QString utf16(const uchar* s, int bytes)
{
    QString out;
    out.reserve(bytes / 2);
    for (int i = 0; i + 1 < bytes; i += 2)
        out.append(QChar(le16(s + i)));
    return out;
}

// The ResultType of each calculated column a table's property block names:
// "MR2\0", then chunks of an int32 length (the chunk's own 6 bytes included)
// and an int16 kind. Kind 0x80 lists the property names, each an int16 byte
// count and UTF-16; kinds 0x00 and 0x01 are the properties of the table or of a
// column: an int32 length and the column's name (an int16 byte count and
// UTF-16), then properties of an int16 length, a DDL byte, a data-type byte, an
// int16 index in the name list, an int16 size and the data.
QHash<QString, int> resultTypes(const QByteArray& block, const QString& table)
{
    const auto* b = reinterpret_cast<const uchar*>(block.constData());
    const qsizetype size = block.size();
    const auto cutShort = [&] {
        damaged(QStringLiteral("the properties of table \"%1\" are cut short").arg(table));
    };
    QHash<QString, int> out;
    if (size < 4 || std::memcmp(b, "MR2\0", 4) != 0)
        return out;
    int resultTypeName = -1; // its index in the name list
    qsizetype at = 4;
    while (at < size) {
        if (size - at < 6)
            cutShort();
        const qint64 length = le32(b + at);
        const int kind = le16(b + at + 4);
        if (length < 6 || length > size - at)
            cutShort();
        const uchar* c = b + at + 6;
        const qsizetype n = qsizetype(length) - 6;
        at += qsizetype(length);
        if (kind == kPropertyNames) {
            int index = 0;
            for (qsizetype i = 0; i + 2 <= n; ++index) {
                const int len = le16(c + i);
                if (len > n - i - 2)
                    cutShort();
                if (utf16(c + i + 2, len) == QLatin1String("ResultType"))
                    resultTypeName = index;
                i += 2 + len;
            }
            continue;
        }
        if (kind != kPropertyTable && kind != kPropertyColumn)
            continue;
        if (n < 6)
            cutShort();
        const qint64 head = le32(c);
        const int nameLength = le16(c + 4);
        if (head < 6 + nameLength || head > n)
            cutShort();
        const QString column = utf16(c + 6, nameLength);
        for (qsizetype i = qsizetype(head); i < n;) {
            if (n - i < 8)
                cutShort();
            const int entry = le16(c + i);
            if (entry < 8 || entry > n - i)
                cutShort();
            const int dataType = c[i + 3];
            const int nameIndex = le16(c + i + 4);
            const int dataSize = le16(c + i + 6);
            if (dataSize > entry - 8)
                cutShort();
            if (nameIndex == resultTypeName && dataSize >= 1 && dataType == kPropertyTypeByte)
                out.insert(column.toCaseFolded(), c[i + 8]);
            i += entry;
        }
    }
    return out;
}

} // namespace

void Catalog::resolveCalculated(TableDef& def, Rows& rows)
{
    if (std::none_of(def.columns.begin(), def.columns.end(),
                     [](const ColumnDef& c) { return c.calculated; }))
        return;
    enum
    {
        Id,
        Type,
        Properties
    };
    QByteArray block;
    scanObjects(rows, {"Id", "Type", "LvProp"}, [&](const JetRow& row, const auto& at) {
        if (objectType(row[at[Type]]) != kObjectTypeTable ||
            (quint32(number(row[at[Id]])) & 0xFFFFFF) != def.page)
            return true;
        if (const QByteArray* bytes = std::get_if<QByteArray>(&row[at[Properties]]))
            block = *bytes;
        return false;
    });
    const QHash<QString, int> types = resultTypes(block, def.name);
    for (ColumnDef& col : def.columns) {
        if (!col.calculated)
            continue;
        const auto found = types.constFind(col.field.name.toCaseFolded());
        if (found == types.constEnd())
            continue; // no ResultType: the stored type stands
        col.result = fieldType(*found);
    }
}

} // namespace jet
