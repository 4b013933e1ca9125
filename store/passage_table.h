// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rows of tblMain held in memory: a row, a column of one field of every
// row, and the table of the four columns.

#include "passages.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

// One row of tblMain, fields by position 0 to 3, as it is added to a table or
// read back from one.
struct PassageRow
{
    std::array<FieldValue, kPassageFieldCount> fields;
};

// A growing run of characters of one width, kept in one block that grows in
// place where it can (realloc), so a book's texts never stand in memory twice
// while they load.
template <typename Unit> class UnitBuffer
{
public:
    UnitBuffer() = default;
    UnitBuffer(const UnitBuffer& other);
    UnitBuffer& operator=(const UnitBuffer& other);
    UnitBuffer(UnitBuffer&& other) noexcept;
    UnitBuffer& operator=(UnitBuffer&& other) noexcept;
    ~UnitBuffer();

    void append(const Unit* units, std::size_t count);
    // Room for count more units at the end, to be written there; then either kept
    // or given back with truncate().
    Unit* extend(std::size_t count);
    void truncate(std::size_t size) { m_size = size; }
    void shrinkToFit();
    const Unit* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    Unit* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// One field of every row of a table, kept compactly: a kind per row, numbers in
// place, and texts in two runs in row order, one of Latin-1 bytes for the texts
// whose every character fits in one, and one of UTF-16 for the others. The end
// of each row's text in each run is kept, so a search can scan a run across
// many rows at once and tell afterwards which row a place belongs to.
class PassageColumn
{
public:
    enum class Kind : std::uint8_t
    {
        Null,
        Number,
        Latin1,
        Utf16
    };

    void append(const FieldValue& value);
    // Adds the rows of other after these, and leaves other empty.
    void append(PassageColumn&& other);
    void reserve(std::size_t rows);
    void shrinkToFit();

    std::size_t size() const { return m_kinds.size(); }
    Kind kind(std::size_t row) const { return m_kinds[row]; }
    bool holdsNumbers() const { return !m_numbers.empty(); }
    QLatin1String latin1(std::size_t row) const;
    QStringView utf16(std::size_t row) const;
    FieldValue value(std::size_t row) const;

    // The whole run of Latin-1 (or UTF-16) texts, and where the text of a row
    // starts in it; a row of another kind takes no room in the run.
    QLatin1String latin1Run() const;
    QStringView utf16Run() const;
    std::size_t latin1Start(std::size_t row) const;
    std::size_t utf16Start(std::size_t row) const;
    // The first row at or after `from` whose text in that run ends after `place`.
    std::size_t latin1RowAt(std::size_t place, std::size_t from) const;
    std::size_t utf16RowAt(std::size_t place, std::size_t from) const;

private:
    template <typename Unit> struct Run
    {
        UnitBuffer<Unit> units;
        std::vector<std::size_t> ends; // empty until the run's first text, then one per row
        void add(std::size_t rowsBefore, const Unit* text, std::size_t count);
        // The Latin-1 run only: adds the text when every character fits in a byte.
        bool addNarrowed(std::size_t rowsBefore, QStringView text);
        void skip();
        void append(Run&& other, std::size_t rowsBefore, std::size_t otherRows);
        std::size_t start(std::size_t row) const;
        std::size_t rowAt(std::size_t place, std::size_t from, std::size_t rows) const;
    };

    std::vector<Kind> m_kinds;
    std::vector<double> m_numbers; // empty until the first number, then one per row
    Run<char> m_latin1;
    Run<char16_t> m_utf16;
};

// The rows of tblMain, held field by field in PassageColumns: about the size of
// the texts themselves in Latin-1 or UTF-16, plus 17 bytes a text field and 9 a
// number field. A row is read back as a PassageRow, or one field at a time.
class PassageTable
{
public:
    void push_back(const PassageRow& row);
    // Adds the rows of other after these, and leaves other empty.
    void append(PassageTable&& other);
    void reserve(std::size_t rows);
    // Returns memory kept for rows not yet added.
    void shrinkToFit();

    std::size_t size() const { return m_columns[0].size(); }
    bool empty() const { return size() == 0; }
    PassageRow operator[](std::size_t row) const;
    FieldValue value(std::size_t row, int field) const;
    const PassageColumn& column(int field) const { return m_columns[std::size_t(field)]; }

    // The same rows in the order given (a permutation of 0 to size() - 1).
    PassageTable reordered(const std::vector<std::size_t>& order) const;

private:
    std::array<PassageColumn, kPassageFieldCount> m_columns;
};
