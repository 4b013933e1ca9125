// SPDX-License-Identifier: GPL-3.0-or-later
#include "row_finder.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

std::shared_ptr<const Criterion> RowFinder::criterion(const QString& text)
{
    const auto hit = std::find_if(m_criteria.begin(), m_criteria.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
    if (hit != m_criteria.end()) {
        std::rotate(m_criteria.begin(), hit, hit + 1);
        return m_criteria.front().second;
    }
    auto compiled = std::make_shared<const Criterion>(Criterion::parse(text));
    m_criteria.insert(m_criteria.begin(), {text, compiled});
    if (m_criteria.size() > kCriteriaKept)
        m_criteria.pop_back();
    return compiled;
}

const std::vector<double>& RowFinder::numbers(const PassageTable& rows, int field)
{
    std::vector<double>& column = m_numbers[field];
    if (!m_numbersReady[field]) {
        const PassageColumn& values = rows.column(field);
        column.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // NaN equals no number, which is what a Null field must do.
            column[r] = values.kind(r) == PassageColumn::Kind::Null
                            ? std::numeric_limits<double>::quiet_NaN()
                            : fieldNumber(values.value(r));
        }
        m_numbersReady[field] = true;
    }
    return column;
}

namespace {

bool rowMatches(const PassageColumn& column, const LikePattern& pattern, std::size_t row)
{
    switch (column.kind(row)) {
    case PassageColumn::Kind::Null:
        return false;
    case PassageColumn::Kind::Number:
        return pattern.matches(fieldText(column.value(row)));
    case PassageColumn::Kind::Latin1:
        return pattern.matches(column.latin1(row));
    case PassageColumn::Kind::Utf16:
        return pattern.matches(column.utf16(row));
    }
    return false;
}

// The first row of [first, end) in which the pattern's required text stands in one
// run of texts (Latin-1 or UTF-16) and which matches, or `limit` when none before
// it does. The run is scanned across rows; a place where the text runs over into
// the next row's text only costs that row's check.
template <typename Run>
std::size_t firstInRun(const PassageColumn& column, const LikePattern& pattern, std::size_t first,
                       std::size_t end, std::size_t limit)
{
    constexpr bool latin1 = std::is_same_v<Run, QLatin1String>;
    auto start = [&column](std::size_t row) {
        if constexpr (latin1)
            return column.latin1Start(row);
        else
            return column.utf16Start(row);
    };
    Run run;
    if constexpr (latin1)
        run = column.latin1Run();
    else
        run = column.utf16Run();
    const std::size_t stop = start(end);
    std::size_t place = start(first);
    if (place == stop)
        return limit;
    // A match in the rows before `end` lies wholly before `stop`.
    const Run texts = run.first(qsizetype(stop));
    while (place < stop) {
        const qsizetype at = pattern.findRequiredText(texts, qsizetype(place));
        if (at < 0)
            return limit;
        std::size_t row = 0;
        if constexpr (latin1)
            row = column.latin1RowAt(std::size_t(at), first);
        else
            row = column.utf16RowAt(std::size_t(at), first);
        if (row >= limit)
            return limit;
        if (rowMatches(column, pattern, row))
            return row;
        place = start(row + 1);
        first = row + 1;
    }
    return limit;
}

// The last row of [first, end) in which the required text stands in one run and
// which matches, or -1.
template <typename Run>
qsizetype lastInRun(const PassageColumn& column, const LikePattern& pattern, std::size_t first,
                    std::size_t end)
{
    qsizetype last = -1;
    for (std::size_t row = first; row < end;) {
        row = firstInRun<Run>(column, pattern, row, end, end);
        if (row < end)
            last = qsizetype(row++);
    }
    return last;
}

// The last matching row from `from` back, the same way in windows that grow
// backwards; each window is scanned forwards for its last match.
qsizetype findBackwardInRuns(const PassageColumn& column, const LikePattern& pattern,
                             std::size_t from)
{
    std::size_t window = 64;
    for (std::size_t end = from + 1; end > 0;) {
        const std::size_t first = end > window ? end - window : 0;
        const qsizetype found = std::max(lastInRun<QLatin1String>(column, pattern, first, end),
                                         lastInRun<QStringView>(column, pattern, first, end));
        if (found >= 0)
            return found;
        end = first;
        window = std::min<std::size_t>(window * 2, 1 << 16);
    }
    return -1;
}

// The first matching row from `from` on, by scanning the runs of texts in windows
// of rows that grow, so a match close by is found without scanning far.
qsizetype findForwardInRuns(const PassageColumn& column, const LikePattern& pattern,
                            std::size_t from)
{
    const std::size_t count = column.size();
    std::size_t window = 64;
    for (std::size_t first = from; first < count;) {
        const std::size_t end = std::min(count, first + window);
        std::size_t found = firstInRun<QLatin1String>(column, pattern, first, end, end);
        found = firstInRun<QStringView>(column, pattern, first, end, found);
        if (found < end)
            return qsizetype(found);
        first = end;
        window = std::min<std::size_t>(window * 2, 1 << 16);
    }
    return -1;
}

} // namespace

qsizetype RowFinder::find(const PassageTable& rows, const Criterion& c, qsizetype from, int step)
{
    const auto count = qsizetype(rows.size());
    if (c.kind() == Criterion::Kind::Equals) {
        const std::vector<double>& column = numbers(rows, c.field());
        const double wanted = c.number();
        for (qsizetype r = from; r >= 0 && r < count; r += step) {
            if (column[std::size_t(r)] == wanted)
                return r;
        }
        return -1;
    }
    const LikePattern& pattern = c.pattern();
    const PassageColumn& column = rows.column(c.field());
    if (pattern.hasRequiredText() && !column.holdsNumbers()) {
        if (from < 0 || from >= count)
            return -1;
        return step > 0 ? findForwardInRuns(column, pattern, std::size_t(from))
                        : findBackwardInRuns(column, pattern, std::size_t(from));
    }
    for (qsizetype r = from; r >= 0 && r < count; r += step) {
        if (rowMatches(column, pattern, std::size_t(r)))
            return r;
    }
    return -1;
}
