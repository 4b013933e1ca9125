// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search for a folded literal in a text, letter case ignored: several
// places are tested at once against the units that fold to the literal's first
// and last characters, and only where both agree is the rest compared. Each
// instruction set has a body of its own (folded_search_portable.cpp,
// folded_search_avx2.cpp); this file chooses one for the processor, and a
// scalar loop takes what is left at the text's end. Works on a pointer to
// units and a size: UTF-16 units or Latin-1 bytes.

#include "case_fold.h"

#include <cstddef>
#include <vector>

namespace find {

// A folded literal and the units that fold to its first and last characters.
struct FoldedLiteral
{
    const char16_t* text = nullptr;
    std::ptrdiff_t size = 0; // at least 1
    UnitSet firsts;          // count 0: too many to compare at once, unit by unit instead
    UnitSet lasts;
};

// The first place at or after `from` where the literal stands in the units, or -1.
std::ptrdiff_t findFolded(const char16_t* units, std::ptrdiff_t size, std::ptrdiff_t from,
                          const FoldedLiteral& literal);
std::ptrdiff_t findFolded(const unsigned char* units, std::ptrdiff_t size, std::ptrdiff_t from,
                          const FoldedLiteral& literal);

// The vector bodies. The one chosen takes what it can of the text; the portable
// body (which serves every processor) and then the scalar loop take the rest.
enum class SearchBody
{
    Portable,
    Avx2
};
// The bodies this processor can run, the portable one first.
std::vector<SearchBody> availableSearchBodies();
SearchBody searchBody();
// Chooses the body for every later search (the tests run each in turn); false,
// and nothing changed, when the processor cannot run it.
bool useSearchBody(SearchBody body);

} // namespace find
