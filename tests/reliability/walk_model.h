// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An independent model of the book for the random walk: the rows in reading
// order, the page text and caption that a current record and a page size give,
// the finds the reader's actions make, and Jet's LIKE patterns. Written from
// the book's rules, not from the program's code, so that the walk checks
// behaviour and not only self-consistency.

#include "book_table.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <string>
#include <utility>
#include <vector>

// A LIKE pattern over a whole text, letter case ignored: * any run, ? any one
// character, # one digit, [abc] [a-c] [!abc] one character of a class, []
// nothing, [!] any one character. Characters are code points.
class ModelPattern
{
public:
    // nullopt for a pattern the engine rejects: an unclosed "[" or a range that
    // runs backwards.
    static std::optional<ModelPattern> compile(const QString& pattern);
    bool matches(const QString& text) const;

private:
    struct Item
    {
        enum Kind
        {
            Literal,
            AnyChar,
            Digit,
            Class,
            Star,
            Nothing
        };
        Kind kind = Literal;
        char32_t ch = 0; // folded
        bool negated = false;
        std::u32string singles; // folded
        std::vector<std::pair<char32_t, char32_t>> ranges;
        bool accepts(char32_t c) const;
    };
    std::vector<Item> m_items;
};

// The number at the start of a text: blanks skipped, an optional sign, then
// digits; 0 when there are none.
int leadingNumber(const QString& text);

class BookModel
{
public:
    // rows in any order; kept sorted by mycounter. Every row has both numbers.
    explicit BookModel(std::vector<BookRow> rows);

    int size() const { return int(m_rows.size()); }
    const BookRow& row(int i) const { return m_rows[std::size_t(i)]; }

    QString recordText(int i) const;
    QString pageText(int first, int perPage) const;
    QString caption(int first) const;

    // Row indexes; -1 when none.
    int findCounter(int value) const;
    int findId(int id) const;
    int findIdAfter(int index, int id) const;
    // step +1 searches upwards from index + 1, -1 downwards from index - 1.
    int findBody(const ModelPattern& pattern, int index, int step) const;
    int firstBody(const ModelPattern& pattern) const;
    int lastBody(const ModelPattern& pattern) const;

    // The rows of the all-headers list.
    QStringList headerRows() const;

private:
    bool bodyMatches(int i, const ModelPattern& pattern) const;
    std::vector<BookRow> m_rows;
};
