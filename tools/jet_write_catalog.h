// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer's catalog layer: where each column of a table lies, a table's
// definition page, the catalog's own table, and the checks of the tables'
// names and columns before anything is written.

#include "jet_write_format.h"

#include <QString>

#include <vector>

namespace jetwrite {

struct ColumnLayout
{
    QString name;
    JetFieldType type = JetFieldType::LongInteger;
    bool fixed = true;
    int length = 4;    // bytes in the definition: fixed size, or the most bytes of a text
    int maxChars = 0;  // Text only
    int scale = 0;     // Decimal only
    int fixedSize = 0; // bytes it takes in the fixed area (0 for Boolean and variable columns)
    int number = 0;
    int varIndex = 0;
    int fixedOffset = 0;
};

struct TableLayout
{
    QString name;
    bool system = false;
    std::vector<ColumnLayout> columns;
    int varCount = 0;
    int definitionPage = 0;
    std::vector<int> dataPages;
    int rowCount = 0;
    quint32 usageMapRow = 0;
    quint32 freeMapRow = 0;
};

// The columns' places: numbers, fixed offsets and variable indexes.
TableLayout layoutTable(const QString& name, bool system, const std::vector<JetColumn>& columns,
                        const Format& fmt);
// The definition page's bytes, ending with FF FF; throws on one over a page.
QByteArray tableDefinition(const TableLayout& t, const Format& fmt);
// Throws on a name or column that cannot be stored.
void checkTables(const std::vector<JetTableDefinition>& tables, const Format& fmt);

// The catalog, MSysObjects: its columns, and its row for an object.
TableLayout catalogLayout(const Format& fmt);
inline constexpr quint32 kTablesContainerId = 0x0F000001;
inline constexpr quint32 kRootContainerId = 0x0F000000;
inline constexpr quint32 kSystemObjectFlag = 0x80000000;
inline constexpr qint64 kObjectTypeTable = 1;
inline constexpr qint64 kObjectTypeContainer = 3;
std::vector<JetCell> catalogRow(quint32 id, quint32 parent, const QString& name, qint64 type,
                                quint32 flags, const QDateTime& created);

} // namespace jetwrite
