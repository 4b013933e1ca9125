// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether reading a table in parts on several threads gives what reading it
// page after page gave: the same rows to the bit, or the same error.

#include "jet_reader.h"

#include <cstring>

namespace fuzzing {

// Values the same to the bit: a NaN read twice is the same value.
inline bool sameValue(const JetValue& a, const JetValue& b)
{
    if (a.index() != b.index())
        return false;
    if (const float* x = std::get_if<float>(&a))
        return std::memcmp(x, &std::get<float>(b), sizeof(float)) == 0;
    if (const double* x = std::get_if<double>(&a))
        return std::memcmp(x, &std::get<double>(b), sizeof(double)) == 0;
    if (const JetDate* x = std::get_if<JetDate>(&a))
        return std::memcmp(&x->days, &std::get<JetDate>(b).days, sizeof(double)) == 0;
    return a == b;
}

inline bool sameRows(const std::vector<JetRow>& a, const std::vector<JetRow>& b)
{
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].size() != b[i].size())
            return false;
        for (std::size_t c = 0; c < a[i].size(); ++c)
            if (!sameValue(a[i][c], b[i][c]))
                return false;
    }
    return true;
}

// rows (when ok) or db's error are what scanRows gave for table just now.
inline bool sameInParts(JetDatabase& db, const QString& table, bool ok,
                        const std::vector<JetRow>& rows)
{
    const QString error = db.errorString();
    for (const int pagesPerPart : {1, 2}) {
        std::vector<JetField> fields;
        std::vector<std::vector<JetRow>> parts;
        std::vector<JetRow> joined;
        const bool partsOk = db.scanRowsInParts(
            table, fields, pagesPerPart, [&](std::size_t n) { parts.resize(n); },
            [&](std::size_t k, const JetRow& row) { parts[k].push_back(row); },
            [&](std::size_t k) { joined.insert(joined.end(), parts[k].begin(), parts[k].end()); });
        if (partsOk != ok || db.errorString() != error || (ok && !sameRows(joined, rows)))
            return false;
    }
    return true;
}

} // namespace fuzzing
