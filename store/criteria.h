// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The criterion texts the finds take, compiled once and evaluated row by row.
// Internal to the store (the fuzzer and the benchmark use it too).
//
// Two shapes are accepted, with blanks (space, tab, CR, LF) allowed around every
// part and field names in any letter case:
//   <field> = <number>       mycounter or id; the field is read with readNumber() and
//                            compared as a number; a Null field matches no number
//   <field> LIKE '<pattern>' body or header; the pattern is a single-quoted literal
//                            in which '' stands for one quote
// Anything else fails with a StoreError naming the criterion and what is wrong.
//
// LIKE patterns match the whole field, letter case ignored:
//   *        any run of characters, also none
//   ?        any one character
//   #        any one digit 0 to 9
//   [abc]    one of the characters listed; [a-c] a range by code point; a "-" first or
//            last in the list stands for itself; "[", "*", "?", "#" and "!" (but the
//            first "!") stand for themselves inside the brackets; the first "]" closes
//   [!abc]   any one character not listed
//   []       nothing (the empty text); [!] any one character
//   ]        outside brackets, and every other character, stands for itself
// A "[" with no closing "]" and a range that runs backwards ("[z-a]") make the
// pattern invalid. A Null field matches no pattern, not even "*".
//
// Letter case: both sides are compared after Unicode simple case folding
// (QChar::toCaseFolded), one character for one, so É matches é, ẞ matches ß and
// Σ, σ and ς match each other; foldings that would change the length are not made
// (ß does not match "ss"). A range matches a character when the character, its upper
// case, its lower case or its title case falls inside it. A character is a Unicode
// code point: a surrogate pair counts as one.

#include "passages.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// A text as its units: UTF-16 (char16_t) or Latin-1 bytes (unsigned char).
template <typename Unit> struct TextUnits
{
    const Unit* data = nullptr;
    qsizetype size = 0;
};

class LikePattern
{
public:
    // Compiles a pattern (without its quotes). On failure returns nullopt and sets
    // error to what is wrong with it (without the criterion around it).
    static std::optional<LikePattern> compile(QStringView pattern, QString& error);

    // The text as it is; each character is folded as it is compared. Both forms of
    // the same text give the same answer.
    bool matches(QStringView text) const;
    bool matches(QLatin1String text) const;

    // Whether every text the pattern matches holds one literal run of it (letter
    // case ignored): then a search may skip the texts that do not.
    bool hasRequiredText() const { return m_requiredSegment >= 0; }
    // The first place at or after `from` where that run stands in `texts` (which
    // may be many texts one after another), or -1; only with hasRequiredText().
    qsizetype findRequiredText(QStringView texts, qsizetype from) const;
    qsizetype findRequiredText(QLatin1String texts, qsizetype from) const;

    // Up to four UTF-16 units; count 0 when there are more (or none).
    struct UnitSet
    {
        std::array<char16_t, 4> units{};
        int count = 0;
    };

private:
    struct CharClass
    {
        bool negated = false;
        std::vector<char32_t> singles;                     // folded
        std::vector<std::pair<char32_t, char32_t>> ranges; // as written
        std::uint64_t ascii[2] = {};                       // the answer for each ASCII character
        bool contains(char32_t foldedChar) const;
        void tabulateAscii();
        bool containsSlowly(char32_t foldedChar) const;
    };
    struct Token
    {
        enum Kind : std::uint8_t
        {
            Literal,
            AnyChar,
            Digit,
            Class
        };
        Kind kind = Literal;
        char32_t ch = 0;     // Literal: the folded character
        int classIndex = -1; // Class: index into m_classes
    };
    // A folded text searched for, and the units that fold to its first and last
    // characters, in UTF-16 and in Latin-1 (where a character may have none: then
    // no Latin-1 text holds the needle).
    struct Needle
    {
        QString text;
        UnitSet firstUnits;
        UnitSet lastUnits;
        bool inLatin1 = false; // every character is the fold of some Latin-1 character
        UnitSet latin1FirstUnits;
        UnitSet latin1LastUnits;
    };
    // The tokens between two stars.
    struct Segment
    {
        std::vector<Token> tokens;
        Needle literal;           // the folded text when every token is a Literal
        bool plainLiteral = true; // every token a Literal, none of them a surrogate pair
        // Otherwise the longest run of such Literal tokens, which starts anchorOffset
        // tokens in (-1 when there is none): a match is looked for around it.
        Needle anchor;
        int anchorOffset = -1;
    };

    template <typename Unit>
    qsizetype findLiteral(const Needle& n, TextUnits<Unit> text, qsizetype from) const;
    bool tokenMatches(const Token& t, char32_t folded) const;
    template <typename Unit>
    qsizetype matchAt(const Segment& s, TextUnits<Unit> text, qsizetype at) const;
    template <typename Unit>
    qsizetype findFrom(const Segment& s, TextUnits<Unit> text, qsizetype from,
                       qsizetype& matchEnd) const;
    template <typename Unit> bool matchesUnits(TextUnits<Unit> text) const;
    const Needle& requiredNeedle() const;

    std::vector<Segment> m_segments; // at least one; more than one when there is a star
    std::vector<CharClass> m_classes;
    const char16_t* m_folds = nullptr; // the fold of every BMP character, built once
    // The segment whose literal (or anchor) is the longest a match must hold, or -1.
    int m_requiredSegment = -1;
};

// The decimal number in plain ASCII ("-12.5e3", no blanks, no "+") as a double; a
// value beyond the range of a double gives an infinity, one too small for it 0.
double asciiDecimalToDouble(const std::string& number);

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
    // recordset evaluates through RecordsetCache with its kept folds and numbers).
    bool matches(const FieldValue& value) const;

private:
    Kind m_kind = Kind::Equals;
    int m_field = FieldCounter;
    double m_number = 0.0;
    std::optional<LikePattern> m_pattern;
};

// What a recordset keeps between finds: compiled criteria by text (a few, most recent
// first) and each number column read once. The rows
// passed in must be the same, unchanged, for as long as the cache lives.
class RecordsetCache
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
