// SPDX-License-Identifier: GPL-3.0-or-later
#include "recordset.h"

#include "row_finder.h"

namespace {

[[noreturn]] void noCurrentRecord()
{
    throw StoreError(QStringLiteral("No current record."));
}

} // namespace

// The cursor starts on the first row; in an empty table position 0 is already the end.
Recordset::Recordset(PassageTable rows)
    : m_rows(std::move(rows)), m_position(0), m_cache(std::make_unique<RowFinder>())
{}

// The copy keeps the cursor and the callback but gets a RowFinder of its own, so the two never
// share one.
Recordset::Recordset(const Recordset& other)
    : m_rows(other.m_rows), m_position(other.m_position), m_noMatch(other.m_noMatch),
      m_recordChanged(other.m_recordChanged), m_cache(std::make_unique<RowFinder>())
{}

Recordset& Recordset::operator=(const Recordset& other)
{
    // Copying first means that a copy that throws leaves this recordset unchanged. The callback is
    // replaced along with the rows.
    if (this != &other) {
        Recordset copy(other);
        *this = std::move(copy);
    }
    return *this;
}

Recordset::Recordset(Recordset&&) noexcept = default;
Recordset& Recordset::operator=(Recordset&&) noexcept = default;
Recordset::~Recordset() = default;

void Recordset::setRecordChanged(std::function<void()> callback)
{
    m_recordChanged = std::move(callback);
}

qsizetype Recordset::recordCount() const
{
    return qsizetype(m_rows.size());
}

const PassageTable& Recordset::rows() const
{
    return m_rows;
}

// The cursor is tested before the position, so at the end even a bad position reports "No current
// record."
FieldValue Recordset::field(int position) const
{
    if (isEof())
        noCurrentRecord();
    if (position < 0 || position >= kPassageFieldCount)
        throw StoreError(QStringLiteral("Item not found in this collection: there is no field at "
                                        "position %1.")
                             .arg(position));
    return m_rows.value(std::size_t(m_position), position);
}

qsizetype Recordset::position() const
{
    return isEof() ? -1 : m_position;
}

// The end is the position one past the last row, which an empty table has from the start.
bool Recordset::isEof() const
{
    return m_position >= recordCount();
}

// The position is set before the callback runs, so a callback that throws, or that
// moves the cursor itself, finds the recordset in a consistent state. The callback is
// called through a copy: it may replace itself, or destroy this recordset.
void Recordset::land(qsizetype row)
{
    m_position = row;
    if (auto callback = m_recordChanged)
        callback();
}

// On an empty table nothing moves and the callback does not run.
void Recordset::moveFirst()
{
    if (!m_rows.empty())
        land(0);
}

void Recordset::moveLast()
{
    if (!m_rows.empty())
        land(recordCount() - 1);
}

// Stepping off the last row is allowed and runs the callback: with 3 rows, position 2 goes to 3,
// the end, and only the next call throws.
void Recordset::moveNext()
{
    if (isEof())
        noCurrentRecord();
    land(m_position + 1);
}

void Recordset::movePrevious()
{
    if (m_rows.empty())
        return;
    // From the end this goes back to the last row. On the first row the cursor stays at 0, yet the
    // callback still runs.
    if (isEof())
        land(recordCount() - 1);
    else
        land(m_position > 0 ? m_position - 1 : 0);
}

// The four finds differ only in the start row and direction they pass here. Without a match, or
// when the criterion or the search throws, the cursor stays where it was and noMatch() turns true.
void Recordset::find(const QString& criterion, qsizetype from, int step)
{
    qsizetype found = -1;
    if (!m_cache) // moved from, then assigned rows again
        m_cache = std::make_unique<RowFinder>();
    try {
        const std::shared_ptr<const Criterion> compiled = m_cache->criterion(criterion);
        found = m_cache->find(m_rows, *compiled, from, step);
    } catch (...) {
        m_noMatch = true;
        throw;
    }
    // The flag is set before land(), whose callback may read it or destroy this recordset; nothing
    // here may touch a member after that call.
    m_noMatch = found < 0;
    if (!m_noMatch)
        land(found);
}

void Recordset::findFirst(const QString& criterion)
{
    find(criterion, 0, +1);
}

void Recordset::findLast(const QString& criterion)
{
    find(criterion, recordCount() - 1, -1);
}

void Recordset::findNext(const QString& criterion)
{
    // Past the end nothing follows; -1 makes the scan find nothing once the criterion
    // is known to be valid.
    find(criterion, isEof() ? -1 : m_position + 1, +1);
}

// The current row is left out, but from the end the search includes the last row. On row 0 the
// start is -1, before the first row.
void Recordset::findPrevious(const QString& criterion)
{
    find(criterion, isEof() ? recordCount() - 1 : m_position - 1, -1);
}

bool Recordset::noMatch() const
{
    return m_noMatch;
}

Recordset::Bookmark Recordset::bookmark() const
{
    if (isEof())
        noCurrentRecord();
    return Bookmark{m_position};
}

// A bookmark is a row index, so it must name an existing row; the end position is refused.
void Recordset::setBookmark(Bookmark b)
{
    if (b.row < 0 || b.row >= recordCount())
        throw StoreError(QStringLiteral("Not a valid bookmark."));
    land(b.row);
}
