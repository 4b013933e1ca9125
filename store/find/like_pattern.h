// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The LIKE patterns of the criteria (criterion.h), compiled once and matched
// without backtracking, and the literal run a matching text must hold, which
// lets a search skip the texts that lack it.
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

#include "folded_search.h"

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <cstdint>
#include <optional>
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

private:
    using UnitSet = find::UnitSet;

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
    const char16_t* m_folds = nullptr; // the fold of every BMP character (case_fold.h)
    // The segment whose literal (or anchor) is the longest a match must hold, or -1.
    int m_requiredSegment = -1;
};
