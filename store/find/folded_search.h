// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The search for a folded literal in a text, letter case ignored: several
// places are tested at once against the units that fold to the literal's first
// and last characters, and only where both agree is the rest compared. Each
// instruction set has a body of its own (folded_search_portable.cpp,
// folded_search_avx2.cpp); the one for the processor is chosen here, and a
// scalar loop takes what is left at the text's end. Works on a pointer to
// units and a size: UTF-16 units or Latin-1 bytes. Inline, since a pattern
// with many stars searches many times in one short text.

#include "case_fold.h"
#include "folded_search_bodies.h"

#include <cstddef>
#include <vector>

namespace find {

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

// The body in use: the widest the processor has unless useSearchBody chose another.
extern SearchBody g_searchBody;

// The first place at or after `from` where the folded literal (k units, at
// least one) stands in the units, or -1. firsts and lasts are the units that
// fold to its first and last characters (count 0: too many to compare at
// once, unit by unit instead); folds is bmpFolds().
template <typename Unit>
inline std::ptrdiff_t findFolded(const char16_t* folds, const Unit* h, std::ptrdiff_t size,
                                 std::ptrdiff_t from, const char16_t* literal, std::ptrdiff_t k,
                                 const UnitSet& firsts, const UnitSet& lasts)
{
    const std::ptrdiff_t lastStart = size - k;
    std::ptrdiff_t i = from;
    if (firsts.count > 0 && lasts.count > 0) {
        std::ptrdiff_t at = -1;
#if VELMOR_FIND_AVX2
        if (g_searchBody == SearchBody::Avx2)
            at = findInAvx2Vectors(h, i, lastStart, literal, k, firsts, lasts, folds);
#endif
        // Without AVX2 the whole text, with it what is left of its end.
        if (at < 0)
            at = findInPortableVectors(h, i, lastStart, literal, k, firsts, lasts, folds);
        if (at >= 0)
            return at;
    }
    for (; i <= lastStart; ++i) {
        if (folds[h[i]] == literal[0] && restEqualsFolded(folds, h + i, literal, k))
            return i;
    }
    return -1;
}

} // namespace find
