// SPDX-License-Identifier: GPL-3.0-or-later
#include "walk_model.h"

#include <algorithm>

namespace {

// Predicts, from a plain vector of rows, the text the book shows and the rows its searches reach.
// ModelPattern::compile turns a pattern into a list of items, and matches runs a whole text
// through them; the BookModel body searches take such a compiled pattern and walk the rows by
// index. The constructor sorts the rows once and no other method changes them, so an index that
// one search returns can be given to recordText or to the next search. A failed search gives -1,
// which must be tested before it is passed to row.
const QString kBlankLine = QStringLiteral("\r\n\r\n");

} // namespace

bool ModelPattern::Item::accepts(char32_t c) const
{
    switch (kind) {
    case AnyChar:
        return true;
    case Digit:
        return c >= U'0' && c <= U'9';
    case Literal:
        return QChar::toCaseFolded(c) == ch;
    case Class: {
        // Single characters are stored folded, so one folded lookup is enough. Ranges keep the
        // bounds as written, so the character is tried in each of its case forms: for [a-c] and
        // "B", the lower-case "b" lies in the range and the item accepts; [!a-c] turns that into a
        // refusal.
        bool in = singles.find(QChar::toCaseFolded(c)) != std::u32string::npos;
        for (const auto& [low, high] : ranges) {
            for (char32_t v : {c, QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c)})
                in = in || (v >= low && v <= high);
        }
        return in != negated;
    }
    case Star:
    case Nothing:
        break;
    }
    return false;
}

std::optional<ModelPattern> ModelPattern::compile(const QString& text)
{
    const QList<uint> pattern = text.toUcs4();
    ModelPattern p;
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const char32_t c = pattern.at(i);
        Item item;
        if (c == U'*') {
            item.kind = Item::Star;
        } else if (c == U'?') {
            item.kind = Item::AnyChar;
        } else if (c == U'#') {
            item.kind = Item::Digit;
        } else if (c == U'[') {
            qsizetype j = i + 1;
            if (j < pattern.size() && pattern.at(j) == U'!') {
                item.negated = true;
                ++j;
            }
            // The search starts after any "!", so "[]" and "[!]" both close at once with empty
            // content. The first becomes Nothing; the second stays a negated Class with no
            // members, which accepts every character.
            const qsizetype close = pattern.indexOf(U']', j);
            if (close < 0)
                return std::nullopt;
            const QList<uint> content = pattern.mid(j, close - j);
            item.kind = content.isEmpty() && !item.negated ? Item::Nothing : Item::Class;
            for (qsizetype k = 0; k < content.size(); ++k) {
                // A hyphen makes a range only with a character on both sides. "a-c" gives one
                // range and skips to its last character, while in "a-" or "-a" the hyphen is a
                // single like any other.
                if (k + 2 < content.size() && content.at(k + 1) == U'-') {
                    if (content.at(k + 2) < content.at(k))
                        return std::nullopt;
                    item.ranges.emplace_back(content.at(k), content.at(k + 2));
                    k += 2;
                } else {
                    item.singles += QChar::toCaseFolded(content.at(k));
                }
            }
            i = close;
        } else {
            item.kind = Item::Literal;
            item.ch = QChar::toCaseFolded(c);
        }
        p.m_items.push_back(item);
    }
    return p;
}

bool ModelPattern::matches(const QString& string) const
{
    const QList<uint> text = string.toUcs4();
    // can[j]: the items so far match the first j characters.
    std::vector<char> can(std::size_t(text.size()) + 1, 0);
    // Before any item, only the empty prefix is matched. For "a*" over "abc" the row goes 1000,
    // then 0100 after the literal, then 0111 after the star; the last cell is 1, so the whole text
    // matches.
    can[0] = 1;
    for (const Item& item : m_items) {
        std::vector<char> next(can.size(), 0);
        if (item.kind == Item::Star) {
            char any = 0;
            for (std::size_t j = 0; j < can.size(); ++j) {
                any = any || can[j];
                next[j] = any;
            }
        } else if (item.kind == Item::Nothing) {
            next = can;
        } else {
            // These items use up exactly one character, so a match moves one cell to the right and
            // cell 0 stays 0.
            for (std::size_t j = 0; j + 1 < can.size(); ++j)
                next[j + 1] = can[j] && item.accepts(text.at(qsizetype(j)));
        }
        can.swap(next);
    }
    return can.back() != 0;
}

int leadingNumber(const QString& text)
{
    qsizetype i = 0;
    while (i < text.size() && text.at(i) == QLatin1Char(' '))
        ++i;
    int sign = 1;
    if (i < text.size() && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        sign = text.at(i) == QLatin1Char('-') ? -1 : 1;
        ++i;
    }
    int value = 0;
    // isDigit is also true for digits of other scripts; the limit of 128 keeps the subtraction of
    // '0' valid. " -12ab" gives -12.
    while (i < text.size() && text.at(i).isDigit() && text.at(i).unicode() < 128) {
        value = value * 10 + (text.at(i).unicode() - '0');
        ++i;
    }
    return sign * value;
}

BookModel::BookModel(std::vector<BookRow> rows) : m_rows(std::move(rows))
{
    // The stable sort keeps rows with equal counters in the order they were given. A row without a
    // counter sorts as 0.
    std::stable_sort(m_rows.begin(), m_rows.end(), [](const BookRow& a, const BookRow& b) {
        return a.mycounter.value_or(0) < b.mycounter.value_or(0);
    });
}

QString BookModel::recordText(int i) const
{
    const BookRow& r = row(i);
    const int id = r.id.value_or(0);
    const QString header = r.header.value_or(QString());
    const QString body = r.body.value_or(QString());
    if (id < 200)
        return QString::number(id) + QStringLiteral(". ") + header + kBlankLine + body;
    // From id 200 on the number is left out, and the header shows only when it is present and not
    // five characters long. An empty header still puts a blank line before the body.
    if (r.header && r.header->size() != 5)
        return header + kBlankLine + body;
    return body;
}

QString BookModel::pageText(int first, int perPage) const
{
    QStringList texts;
    // The last page may be short: with 10 rows, first 8 and perPage 5 give rows 8 and 9.
    for (int i = first; i < size() && i < first + perPage; ++i)
        texts << recordText(i);
    return texts.join(kBlankLine);
}

QString BookModel::caption(int first) const
{
    return row(first).mycounter.value_or(0) < 73 ? QStringLiteral("Velmor Words: From the Arabic")
                                                 : QStringLiteral("Velmor Words: From the Persian");
}

int BookModel::findCounter(int value) const
{
    for (int i = 0; i < size(); ++i) {
        // An absent counter equals no value, so searching for 0 does not find such a row, although
        // the sort treats it as 0.
        if (row(i).mycounter == value)
            return i;
    }
    return -1;
}

int BookModel::findId(int id) const
{
    return findIdAfter(-1, id);
}

int BookModel::findIdAfter(int index, int id) const
{
    for (int i = index + 1; i < size(); ++i) {
        if (row(i).id == id)
            return i;
    }
    return -1;
}

bool BookModel::bodyMatches(int i, const ModelPattern& pattern) const
{
    return row(i).body && pattern.matches(*row(i).body);
}

int BookModel::findBody(const ModelPattern& pattern, int index, int step) const
{
    // The starting row itself is left out. That lets firstBody start at -1 and lastBody at size()
    // and still cover the whole book.
    for (int i = index + step; i >= 0 && i < size(); i += step) {
        if (bodyMatches(i, pattern))
            return i;
    }
    return -1;
}

int BookModel::firstBody(const ModelPattern& pattern) const
{
    return findBody(pattern, -1, 1);
}

int BookModel::lastBody(const ModelPattern& pattern) const
{
    return findBody(pattern, size(), -1);
}

QStringList BookModel::headerRows() const
{
    QStringList rows;
    for (int i = 0; i < size() && i < 158; ++i) {
        const BookRow& r = row(i);
        const int id = r.id.value_or(0);
        // The separators depend on how many lines the list has so far, not on the row index. A row
        // with id 200 or more adds the Arabic line while there are fewer than 3 lines, the Persian
        // one up to 72, and after that nothing, so list positions can fall behind row indexes.
        if (id < 200)
            rows << QString::number(id) + QStringLiteral(": ") +
                        r.header.value_or(QStringLiteral(" "));
        else if (rows.size() < 3)
            rows << QStringLiteral("-------ARABIC--------");
        else if (rows.size() < 73)
            rows << QStringLiteral("-------PERSIAN--------");
    }
    return rows;
}
