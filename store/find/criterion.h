// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The criterion texts the finds take, compiled once and evaluated row by row.
// Internal to the store (the fuzzer and the benchmark use it too). The
// patterns are like_pattern.h's; the search over a table's rows is row_finder.h's.
//
// Two shapes are accepted, with blanks (space, tab, CR, LF) allowed around every
// part and field names in any letter case:
//   <field> = <number>       mycounter or id; the field is read with readNumber() and
//                            compared as a number; a Null field matches no number
//   <field> LIKE '<pattern>' body or header; the pattern is a single-quoted literal
//                            in which '' stands for one quote
// Anything else fails with a StoreError naming the criterion and what is wrong.
//

#include "like_pattern.h"
#include "passages.h"

#include <QString>

#include <optional>

class Criterion
{
public:
    enum class Kind
    {
        Equals,
        Like
    };

    // Parses a criterion text; throws StoreError with the description a reader sees.
    static Criterion parse(const QString& text);

    Kind kind() const { return m_kind; }
    int field() const { return m_field; }
    double number() const { return m_number; }
    const LikePattern& pattern() const { return *m_pattern; }

    // Evaluates the criterion on one field value (mainly for tests and the fuzzer; the
    // recordset evaluates through RowFinder with its kept folds and numbers).
    bool matches(const FieldValue& value) const;

private:
    Kind m_kind = Kind::Equals;
    int m_field = FieldCounter;
    double m_number = 0.0;
    std::optional<LikePattern> m_pattern;
};
