// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Unicode simple case folding, one character for one, looked up in a table of
// the Basic Multilingual Plane rather than asked of Qt for every character of
// every row, and the other way round: which units fold to a given one. Texts
// are matched as they are, each character folded as it is compared, so a
// search needs no folded copy of the rows. Folding keeps a character in its
// plane and a surrogate as it is.

#include <array>

namespace find {

// The fold of every BMP character, indexed by the character; built on first use.
const char16_t* bmpFolds();

// The fold of a character beyond the BMP.
char32_t foldBeyondBmp(char32_t c);

inline char32_t foldCodePoint(const char16_t* folds, char32_t c)
{
    return c < 0x10000 ? folds[c] : foldBeyondBmp(c);
}

// Up to four UTF-16 units; count 0 when there are more (or none).
struct UnitSet
{
    std::array<char16_t, 4> units{};
    int count = 0;
};

// The units below `below` whose fold is c (c is folded), when there are no more
// than a vector search compares; otherwise none.
UnitSet unitsFoldingTo(char16_t c, char16_t below = 0xFFFF);

// Whether some Latin-1 character folds to c.
bool foldOfLatin1(char16_t c);

} // namespace find
