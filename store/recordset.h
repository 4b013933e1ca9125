// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one cursor over the passage rows that every part of the program moves.

#include "passage_table.h"
#include "passages.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class RowFinder;

// The single read-only cursor over the passage rows.
//
// Every operation that changes the current record (a successful find, every
// move, every setBookmark, even one that lands on the record already current)
// calls the record-changed callback synchronously before it returns. A find
// that matches nothing sets noMatch(), leaves the position alone and calls
// nothing. Operations throw StoreError as documented; the callback may throw
// too, and whatever it throws passes through unchanged.
class Recordset
{
public:
    // Opaque token for one row.
    struct Bookmark
    {
        qsizetype row = -1;
        friend bool operator==(const Bookmark&, const Bookmark&) = default;
    };

    // Takes the rows; the first row (if any) becomes current without a callback.
    explicit Recordset(PassageTable rows);
    // A copy has the same rows, position, indicator and callback.
    Recordset(const Recordset& other);
    Recordset& operator=(const Recordset& other);
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    void setRecordChanged(std::function<void()> callback);

    qsizetype recordCount() const;
    const PassageTable& rows() const;

    // Field of the current record by position 0 to 3. Throws StoreError when
    // there is no current record (past the end, or an empty table).
    FieldValue field(int position) const;

    // Position of the current record (0-based), or -1 past the end / empty.
    qsizetype position() const;

    // Moves call the callback even when they land on the current record again, and
    // when moveNext steps past the end.
    void moveFirst();    // empty table: stays past the end, no callback
    void moveLast();     // empty table: stays past the end, no callback
    void moveNext();     // from the last record: past the end; past the end: throws
    void movePrevious(); // from past the end: the last record; at the first: stays there
    bool isEof() const;  // true while the cursor stands past the last record

    // Finds by a criterion text: "<field> = <number>" for mycounter and id, compared
    // as numbers read with readNumber (a Null field matches no number), or
    // "<field> LIKE '<pattern>'" for body and header ('' inside the quotes stands for
    // one quote; * ? # [...] [!...] over the whole field, letter case ignored, a Null
    // field matching nothing; find/criterion.h has the details). Field names in any case. They
    // throw StoreError for a criterion that cannot be parsed or evaluated, before looking at any
    // row, even in an empty table; such a find leaves the position alone, sets noMatch() and calls
    // nothing. A compiled criterion is kept, so repeating a text costs no parsing.
    void findFirst(const QString& criterion);
    void findLast(const QString& criterion);
    // From the record after the current one; past the end there is none: no match.
    void findNext(const QString& criterion);
    // From the record before the current one; past the end, from the last record.
    void findPrevious(const QString& criterion);
    bool noMatch() const; // true when the most recent find found nothing; moves keep it

    Bookmark bookmark() const;    // throws StoreError when there is no current record
    void setBookmark(Bookmark b); // throws StoreError for a token of no row

private:
    void land(qsizetype row);
    void find(const QString& criterion, qsizetype from, int step);

    PassageTable m_rows;
    qsizetype m_position = 0; // m_rows.size() while past the end
    bool m_noMatch = false;
    std::function<void()> m_recordChanged;
    std::unique_ptr<RowFinder> m_cache; // compiled criteria, numbers read from m_rows
};
