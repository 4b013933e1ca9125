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
constexpr uchar kCalculated = 0xC0; // in a column's extra flags

} // namespace

JetFieldType fieldType(int code)
{
    switch (code) {
    case 0x01:
        return JetFieldType::Boolean;
    case 0x02:
        return JetFieldType::Byte;
    case 0x03:
        return JetFieldType::Integer;
    case 0x04:
        return JetFieldType::LongInteger;
    case 0x05:
        return JetFieldType::Currency;
    case 0x06:
        return JetFieldType::Single;
    case 0x07:
        return JetFieldType::Double;
    case 0x08:
        return JetFieldType::DateTime;
    case 0x09:
        return JetFieldType::Binary;
    case 0x0A:
        return JetFieldType::Text;
    case 0x0B:
        return JetFieldType::Ole;
    case 0x0C:
        return JetFieldType::Memo;
    case 0x0F:
        return JetFieldType::Guid;
    case 0x10:
        return JetFieldType::Numeric;
    default:
        return JetFieldType::Other;
    }
}

namespace {

// Each column's number (its bit in a row's null mask) and, for a variable-length
// column, its index among the row's variable columns, must lie within the
// definition's own counts and belong to that column alone; a fixed column's
// bytes must be its own too.
void checkColumns(const TableDef& def, int columnNumbers)
{
    QHash<int, const ColumnDef*> numbers;
    QHash<int, const ColumnDef*> varIndexes;
    const auto fault = [&](const ColumnDef& col, const QString& what) {
        damaged(QStringLiteral("the definition of table \"%1\" gives column \"%2\" %3")
                    .arg(def.name, col.field.name, what));
    };
    for (const ColumnDef& col : def.columns) {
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
        col.calculated = m_pages.format() == JetFormat::Ace &&
                         (e[layout.colExtraFlags] & kCalculated) == kCalculated;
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

std::vector<CatalogEntry> Catalog::tables(Rows& rows)
{
    std::vector<CatalogEntry> out;
    try {
        const TableDef def = definition(kCatalogPage, QStringLiteral("MSysObjects"));
        std::vector<bool> wanted(def.columns.size());
        const auto find = [&](const char* name) {
            for (std::size_t i = 0; i < def.columns.size(); ++i) {
                if (def.columns[i].field.name.compare(QLatin1String(name), Qt::CaseInsensitive) ==
                    0) {
                    wanted[i] = true;
                    return i;
                }
            }
            damaged(QStringLiteral("it has no column %1").arg(QLatin1String(name)));
        };
        const std::size_t id = find("Id"), name = find("Name"), type = find("Type"),
                          flags = find("Flags");
        const auto number = [](const JetValue& v) -> qint64 {
            const qint64* n = std::get_if<qint64>(&v);
            return n ? *n : 0;
        };
        rows.scan(
            def,
            [&](const JetRow& row) {
                const QString* text = std::get_if<QString>(&row[name]);
                if (!text || (number(row[type]) & 0x7FFF) != kObjectTypeTable)
                    return true;
                CatalogEntry entry;
                entry.table.name = *text;
                entry.table.system = (quint32(number(row[flags])) & kSystemObjectFlags) != 0;
                entry.definitionPage = quint32(number(row[id])) & 0xFFFFFF;
                out.push_back(entry);
                return true;
            },
            &wanted);
        checkCatalogEntries(out);
    } catch (Failure& f) {
        if (f.kind == Failure::Kind::Damage)
            f.kind = Failure::Kind::CatalogDamage;
        throw;
    }
    return out;
}

} // namespace jet
