// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer's row layer: a row's bytes from its encoded cells (the column
// count, the fixed area, the variable columns and their offsets, the null mask).

#include "jet_write_catalog.h"
#include "jet_write_values.h"

#include <QByteArray>

#include <utility>
#include <vector>

namespace jetwrite {

struct RowInput
{
    std::vector<Cell> cells;
    std::vector<bool> memoOut; // per column: the memo goes to long-value pages
    std::vector<std::pair<quint32, quint32>> memoRef;
};

QByteArray buildRow(const TableLayout& t, const RowInput& in, const Format& fmt,
                    const Place& where);

} // namespace jetwrite
