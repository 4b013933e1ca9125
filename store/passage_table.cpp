// SPDX-License-Identifier: GPL-3.0-or-later
#include "passage_table.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>

#include <sys/mman.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Maps the fresh pages a large copy is about to fill in one call, rather than
// one fault at a time as the copy first touches each.
void prefault(void* data, std::size_t bytes)
{
#if defined(MADV_POPULATE_WRITE)
    constexpr std::uintptr_t kPage = 4096;
    // Under 64 KiB (16 * 4096 bytes) the copy is left to fault its pages in itself.
    if (bytes < 16 * kPage)
        return;
    const auto start = reinterpret_cast<std::uintptr_t>(data);
    // The start is rounded up and the end down, so only whole pages inside the block are asked
    // for: 0x12000 bytes at 0x1010 give 0x2000 to 0x13000. The result of madvise is not looked at,
    // because a page it did not map is still mapped when the copy touches it.
    const std::uintptr_t first = (start + kPage - 1) & ~(kPage - 1);
    const std::uintptr_t end = (start + bytes) & ~(kPage - 1);
    if (end > first)
        madvise(reinterpret_cast<void*>(first), end - first, MADV_POPULATE_WRITE);
#else
    (void)data;
    (void)bytes;
#endif
}

} // namespace

template <typename Unit> UnitBuffer<Unit>::UnitBuffer(const UnitBuffer& other)
{
    append(other.m_data, other.m_size);
}

// The copy is built before anything here is given up, so a failed allocation leaves this buffer as
// it was.
template <typename Unit> UnitBuffer<Unit>& UnitBuffer<Unit>::operator=(const UnitBuffer& other)
{
    if (this != &other) {
        UnitBuffer copy(other);
        *this = std::move(copy);
    }
    return *this;
}

// The other buffer is left null and empty; otherwise both destructors would free the same block.
template <typename Unit>
UnitBuffer<Unit>::UnitBuffer(UnitBuffer&& other) noexcept
    : m_data(std::exchange(other.m_data, nullptr)), m_size(std::exchange(other.m_size, 0)),
      m_capacity(std::exchange(other.m_capacity, 0))
{}

template <typename Unit> UnitBuffer<Unit>& UnitBuffer<Unit>::operator=(UnitBuffer&& other) noexcept
{
    // Without this test a self-move would free the block and then keep the pointer to it.
    if (this != &other) {
        std::free(m_data);
        m_data = std::exchange(other.m_data, nullptr);
        m_size = std::exchange(other.m_size, 0);
        m_capacity = std::exchange(other.m_capacity, 0);
    }
    return *this;
}

template <typename Unit> UnitBuffer<Unit>::~UnitBuffer()
{
    std::free(m_data);
}

// The units must not lie in this buffer, since extend() may move the block before they are copied.
template <typename Unit> void UnitBuffer<Unit>::append(const Unit* units, std::size_t count)
{
    if (count == 0)
        return;
    Unit* at = extend(count);
    prefault(at, count * sizeof(Unit));
    std::memcpy(at, units, count * sizeof(Unit));
}

// Returns the place of the first new unit, already counted in size() though not yet written. The
// pointer holds only until the block is next resized.
template <typename Unit> Unit* UnitBuffer<Unit>::extend(std::size_t count)
{
    if (m_capacity - m_size < count) {
        // Large blocks are moved by remapping their pages, not by copying them.
        const std::size_t wanted = std::max(m_size + count, m_capacity + m_capacity / 2 + 4096);
        // The limit is tested by division, because the product in bytes could wrap round to a
        // small allocation.
        if (wanted > std::numeric_limits<std::size_t>::max() / sizeof(Unit))
            throw std::bad_alloc();
        // A failed realloc leaves the old block in place, and the members change only after the
        // null test, so the buffer stays usable when this throws.
        auto* grown = static_cast<Unit*>(std::realloc(m_data, wanted * sizeof(Unit)));
        if (!grown)
            throw std::bad_alloc();
        m_data = grown;
        m_capacity = wanted;
    }
    Unit* at = m_data + m_size;
    m_size += count;
    return at;
}

template <typename Unit> void UnitBuffer<Unit>::shrinkToFit()
{
    if (m_size == m_capacity)
        return;
    // An empty buffer is freed here because realloc with a size of zero has no dependable meaning.
    if (m_size == 0) {
        std::free(m_data);
        m_data = nullptr;
        m_capacity = 0;
        return;
    }
    // If realloc fails, the larger block is still valid and is simply kept.
    if (auto* shrunk = static_cast<Unit*>(std::realloc(m_data, m_size * sizeof(Unit)))) {
        m_data = shrunk;
        m_capacity = m_size;
    }
}

// The member bodies stand only in this file, so the two widths in use are instantiated here for
// other files to link against.
template class UnitBuffer<char>;
template class UnitBuffer<char16_t>;

// The run's first text fills in an end of 0 for every row before it: a first text of 4 units in
// row 3 makes ends 0, 0, 0, 4. From then on each row must go through add(), addNarrowed() or
// skip(), or ends no longer lines up with the rows.
template <typename Unit>
void PassageColumn::Run<Unit>::add(std::size_t rowsBefore, const Unit* text, std::size_t count)
{
    if (ends.empty())
        ends.assign(rowsBefore, 0);
    units.append(text, count);
    ends.push_back(units.size());
}

// Repeating the last end gives the row a text of no length. Before the first text nothing is
// stored, as add() fills those rows in later.
template <typename Unit> void PassageColumn::Run<Unit>::skip()
{
    if (!ends.empty())
        ends.push_back(ends.back());
}

// Joins two runs by shifting the other's ends by the units already here: ends 2, 5 followed by 3,
// 3, 4 become 2, 5, 8, 8, 9. The row counts are passed in because a run without texts has no ends
// to count.
template <typename Unit>
void PassageColumn::Run<Unit>::append(Run&& other, std::size_t rowsBefore, std::size_t otherRows)
{
    // The other rows hold no text of this width; they repeat the last end here, or stay unrecorded
    // if this run has none either.
    if (other.ends.empty()) {
        if (!ends.empty())
            ends.insert(ends.end(), otherRows, ends.back());
        return;
    }
    if (ends.empty())
        ends.assign(rowsBefore, 0);
    const std::size_t base = units.size();
    units.append(other.units.data(), other.units.size());
    for (const std::size_t end : other.ends)
        ends.push_back(base + end);
    other = Run{};
}

template <typename Unit> std::size_t PassageColumn::Run<Unit>::start(std::size_t row) const
{
    if (ends.empty() || row == 0)
        return 0;
    return ends[row - 1];
}

template <typename Unit>
std::size_t PassageColumn::Run<Unit>::rowAt(std::size_t place, std::size_t from,
                                            std::size_t rows) const
{
    if (ends.empty())
        return rows;
    // The ends never decrease, so a binary search works. It looks for an end strictly greater than
    // place, which passes over rows without text: with ends 3, 3, 7, place 2 is in row 0 and place
    // 3 in row 2. A place at or past the last end gives the row count, meaning no row.
    return std::size_t(std::upper_bound(ends.begin() + qsizetype(from), ends.end(), place) -
                       ends.begin());
}

namespace {

// The units as Latin-1 bytes into out, when every one of them fits in one.
bool narrowToLatin1(const char16_t* units, std::size_t count, char* out)
{
    std::size_t i = 0;
#if defined(__SSE2__)
    // All units are ORed together and tested once after the loop, which keeps the loop free of
    // branches. The pack clips units above 0xFF, so out holds wrong bytes when the answer is false
    // and the caller must drop them.
    __m128i all = _mm_setzero_si128();
    for (; i + 16 <= count; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(units + i + 8));
        all = _mm_or_si128(all, _mm_or_si128(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(a, b));
    }
    // Only the high bytes are kept: 0x00E9 leaves zero and passes, 0x0627 leaves 0x06 and fails
    // the whole text.
    const __m128i high = _mm_and_si128(all, _mm_set1_epi16(short(0xFF00)));
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(high, _mm_setzero_si128())) != 0xFFFF)
        return false;
#endif
    // Takes the last 0 to 15 units, or all of them where SSE2 is not available.
    for (; i < count; ++i) {
        if (units[i] >= 0x100)
            return false;
        out[i] = char(units[i]);
    }
    return true;
}

} // namespace

// Narrows straight into the end of the run, so the text is tested and copied in one pass. On
// failure the size is put back and ends is untouched, so the caller can still record the row with
// skip(). An empty text succeeds, and so is kept as Latin-1 and not as Null.
template <typename Unit>
bool PassageColumn::Run<Unit>::addNarrowed(std::size_t rowsBefore, QStringView text)
{
    const std::size_t size = units.size();
    const auto count = std::size_t(text.size());
    char* out = count > 0 ? units.extend(count) : nullptr;
    if (!narrowToLatin1(reinterpret_cast<const char16_t*>(text.utf16()), count, out)) {
        units.truncate(size);
        return false;
    }
    if (ends.empty())
        ends.assign(rowsBefore, 0);
    ends.push_back(units.size());
    return true;
}

// Every row adds one kind, and one entry to each of the numbers and the two runs that is already
// in use, so one row index serves them all.
void PassageColumn::append(const FieldValue& value)
{
    const std::size_t row = m_kinds.size();
    Kind kind = Kind::Null;
    if (const auto* number = std::get_if<double>(&value)) {
        if (m_numbers.empty())
            m_numbers.assign(row, 0.0);
        m_numbers.push_back(*number);
        kind = Kind::Number;
    } else if (!m_numbers.empty()) {
        // A filler that keeps the numbers in step with the rows; the row's kind tells it from a
        // real 0.
        m_numbers.push_back(0.0);
    }
    if (const auto* text = std::get_if<QString>(&value)) {
        // One character above 0xFF sends the whole text to the UTF-16 run; a text is never split
        // between the runs.
        if (m_latin1.addNarrowed(row, *text)) {
            m_utf16.skip();
            kind = Kind::Latin1;
        } else {
            m_utf16.add(row, reinterpret_cast<const char16_t*>(text->utf16()),
                        std::size_t(text->size()));
            m_latin1.skip();
            kind = Kind::Utf16;
        }
    } else {
        m_latin1.skip();
        m_utf16.skip();
    }
    m_kinds.push_back(kind);
}

void PassageColumn::append(PassageColumn&& other)
{
    // Both counts are taken first, because size() reads m_kinds, which grows below.
    const std::size_t rows = size();
    const std::size_t otherRows = other.size();
    if (!other.m_numbers.empty()) {
        if (m_numbers.empty())
            m_numbers.assign(rows, 0.0);
        m_numbers.insert(m_numbers.end(), other.m_numbers.begin(), other.m_numbers.end());
    } else if (!m_numbers.empty()) {
        m_numbers.insert(m_numbers.end(), otherRows, 0.0);
    }
    m_latin1.append(std::move(other.m_latin1), rows, otherRows);
    m_utf16.append(std::move(other.m_utf16), rows, otherRows);
    m_kinds.insert(m_kinds.end(), other.m_kinds.begin(), other.m_kinds.end());
    // Clears the kinds and numbers too, which were copied and not moved.
    other = PassageColumn{};
}

void PassageColumn::reserve(std::size_t rows)
{
    m_kinds.reserve(rows);
}

void PassageColumn::shrinkToFit()
{
    m_kinds.shrink_to_fit();
    m_numbers.shrink_to_fit();
    m_latin1.units.shrinkToFit();
    m_latin1.ends.shrink_to_fit();
    m_utf16.units.shrinkToFit();
    m_utf16.ends.shrink_to_fit();
}

// Call only for a row whose kind is Latin1: a run without texts has no ends to index. The result
// points into the run and lasts only while the column is neither changed nor destroyed.
QLatin1String PassageColumn::latin1(std::size_t row) const
{
    const std::size_t start = m_latin1.start(row);
    return QLatin1String(m_latin1.units.data() + start, qsizetype(m_latin1.ends[row] - start));
}

QStringView PassageColumn::utf16(std::size_t row) const
{
    const std::size_t start = m_utf16.start(row);
    return QStringView(m_utf16.units.data() + start, qsizetype(m_utf16.ends[row] - start));
}

// Texts are copied into a QString of their own, so the value may outlive the column.
FieldValue PassageColumn::value(std::size_t row) const
{
    switch (m_kinds[row]) {
    case Kind::Null:
        break;
    case Kind::Number:
        return m_numbers[row];
    case Kind::Latin1:
        return QString(latin1(row));
    case Kind::Utf16:
        return utf16(row).toString();
    }
    return std::monostate{};
}

// The texts stand end to end with no separator: rows "ab" and "cd" read "abcd", where "bc" is
// found though neither row holds it. A search must check a hit against the bounds of its row.
QLatin1String PassageColumn::latin1Run() const
{
    return QLatin1String(m_latin1.units.data(), qsizetype(m_latin1.units.size()));
}

QStringView PassageColumn::utf16Run() const
{
    return QStringView(m_utf16.units.data(), qsizetype(m_utf16.units.size()));
}

std::size_t PassageColumn::latin1Start(std::size_t row) const
{
    return m_latin1.start(row);
}

std::size_t PassageColumn::utf16Start(std::size_t row) const
{
    return m_utf16.start(row);
}

std::size_t PassageColumn::latin1RowAt(std::size_t place, std::size_t from) const
{
    return m_latin1.rowAt(place, from, size());
}

std::size_t PassageColumn::utf16RowAt(std::size_t place, std::size_t from) const
{
    return m_utf16.rowAt(place, from, size());
}

// Every column takes a field of each row, Null included, because size() asks the first column
// alone.
void PassageTable::push_back(const PassageRow& row)
{
    for (int f = 0; f < kPassageFieldCount; ++f)
        m_columns[std::size_t(f)].append(row.fields[std::size_t(f)]);
}

void PassageTable::append(PassageTable&& other)
{
    // An empty table takes over the other's storage whole, without copying any text.
    if (empty()) {
        *this = std::move(other);
        other = PassageTable{};
        return;
    }
    for (std::size_t f = 0; f < m_columns.size(); ++f)
        m_columns[f].append(std::move(other.m_columns[f]));
}

void PassageTable::reserve(std::size_t rows)
{
    for (PassageColumn& column : m_columns)
        column.reserve(rows);
}

void PassageTable::shrinkToFit()
{
    for (PassageColumn& column : m_columns)
        column.shrinkToFit();
}

PassageRow PassageTable::operator[](std::size_t row) const
{
    PassageRow out;
    for (int f = 0; f < kPassageFieldCount; ++f)
        out.fields[std::size_t(f)] = value(row, f);
    return out;
}

FieldValue PassageTable::value(std::size_t row, int field) const
{
    return m_columns[std::size_t(field)].value(row);
}

// order[i] is the present index of the row that becomes row i: 2, 0, 1 puts the third row first.
// The rows are copied, so this table and the new one are both in memory until the caller drops
// one.
PassageTable PassageTable::reordered(const std::vector<std::size_t>& order) const
{
    PassageTable out;
    out.reserve(order.size());
    for (std::size_t row : order)
        out.push_back((*this)[row]);
    out.shrinkToFit();
    return out;
}
