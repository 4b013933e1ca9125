// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The catalog layer of the Jet reader: table definitions (a table's columns and
// the pointer to its usage map) and the catalog MSysObjects that lists the tables.

#include "jet_values.h"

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
    quint32 definitionPage = 0;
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

private:
    Pages& m_pages;
    Values& m_values;
};

} // namespace jet
