// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog layer of the Jet reader: table definitions (a table's columns and
// the pointer to its usage map) and the catalog MSysObjects that lists the tables.

#include "jet_values.h"

#include <functional>
#include <initializer_list>

namespace jet {

class Rows;

struct ColumnDef
{
    JetField field;
    int number = 0;
    int varIndex = 0;
    int fixedOffset = 0;
    bool fixed = false;
    bool calculated = false; // ACE: the value is kept inside a wrapper
    // The type of the column's values: field.type is how the row keeps them,
    // which for a calculated column is not the type of its result.
    JetFieldType result = JetFieldType::Other;
    // The bytes a fixed column takes in a row's fixed area.
    int fixedBytes() const { return fixedSize(field.type) ? fixedSize(field.type) : field.length; }
};

struct TableDef
{
    quint32 page = 0;
    QString name;
    std::vector<ColumnDef> columns; // in column-number order
    int numVarCols = 0;
    int columnNumbers = 0; // the highest column number + 1
    int fixedArea = 0;     // bytes of the fixed area of a row that has every column
    qint64 rowCount = 0;   // the live rows the definition counts
    quint32 usedPages = 0; // row pointer of the owned-pages usage map
};

struct CatalogEntry
{
    JetTableEntry table;
    quint32 definitionPage = 0; // 0 for a link, which has no definition here
    bool link = false;
};

class Catalog
{
public:
    Catalog(Pages& pages, Values& values) : m_pages(pages), m_values(values) {}

    // The definition of table `name` that starts on page `first`.
    TableDef definition(quint32 first, const QString& name);

    // The tables MSysObjects lists, in its order; only the columns that find a
    // table are read, so damage elsewhere in the catalog fails no table. Damage
    // met here is thrown as CatalogDamage.
    std::vector<CatalogEntry> tables(Rows& rows);

    // Where the link `table` points, "a link to table ..." for a sentence; a
    // link is never followed. Empty when the catalog names no such link.
    QString linkTarget(Rows& rows, const QString& table);

    // Gives each calculated column of def the type of its result, the column's
    // ResultType in the table's property block (MSysObjects.LvProp).
    void resolveCalculated(TableDef& def, Rows& rows);

private:
    // Scans the rows of MSysObjects reading only the columns named; visit gets
    // each row and where each named column is in it, in the order named, and
    // returns false to stop. A catalog without one of them is damaged.
    using ObjectVisitor =
        std::function<bool(const JetRow& row, const std::vector<std::size_t>& at)>;
    void scanObjects(Rows& rows, std::initializer_list<const char*> columns,
                     const ObjectVisitor& visit);

    Pages& m_pages;
    Values& m_values;
};

} // namespace jet
