// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The finds of a recordset over its passage table: the one place that knows
// the table's columns (how each row's field is kept) and so how a criterion is
// evaluated across them fastest.

#include "criterion.h"
#include "passage_table.h"
#include "passages.h"

#include <QString>

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

// What a recordset keeps between finds: compiled criteria by text (a few, most recent
// first) and each number column read once. The rows
// passed in must be the same, unchanged, for as long as the cache lives.
class RowFinder
{
public:
    // The compiled criterion for a text, parsed on first use; throws StoreError.
    std::shared_ptr<const Criterion> criterion(const QString& text);

    // The first row from `from` stepping by `step` (+1 or -1) that satisfies c, while
    // the row stays in [0, rowCount); -1 when none does.
    qsizetype find(const PassageTable& rows, const Criterion& c, qsizetype from, int step);

private:
    const std::vector<double>& numbers(const PassageTable& rows, int field);

    static constexpr std::size_t kCriteriaKept = 8;

    std::vector<std::pair<QString, std::shared_ptr<const Criterion>>> m_criteria;
    std::vector<double> m_numbers[kPassageFieldCount]; // NaN for Null; filled whole on first use
    bool m_numbersReady[kPassageFieldCount] = {};
};
