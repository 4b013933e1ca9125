// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The vector bodies of the folded search (folded_search.h), one a file. Each
// starts at i and takes places while a whole vector of them fits before
// lastStart, leaving i where it stopped; returns the place found, or -1. Only
// the AVX2 body itself is built for AVX2 (a target attribute, not a flag for
// its file), so nothing it shares with other files, such as an inline function
// of a header, is.

#include "case_fold.h"

#include <cstddef>

namespace find {

// Every unit of the literal from the second on folds to the literal's.
template <typename Unit>
inline bool restEqualsFolded(const char16_t* folds, const Unit* at, const char16_t* literal,
                             std::ptrdiff_t k)
{
    for (std::ptrdiff_t t = 1; t < k; ++t) {
        if (folds[at[t]] != literal[t])
            return false;
    }
    return true;
}

template <typename Unit>
std::ptrdiff_t findInPortableVectors(const Unit* h, std::ptrdiff_t& i, std::ptrdiff_t lastStart,
                                     const char16_t* literal, std::ptrdiff_t k,
                                     const UnitSet& firsts, const UnitSet& lasts,
                                     const char16_t* folds);

#if defined(__x86_64__) || defined(__i386__)
#define VELMOR_FIND_AVX2 1
template <typename Unit>
__attribute__((target("avx2"))) std::ptrdiff_t
findInAvx2Vectors(const Unit* h, std::ptrdiff_t& i, std::ptrdiff_t lastStart,
                  const char16_t* literal, std::ptrdiff_t k, const UnitSet& firsts,
                  const UnitSet& lasts, const char16_t* folds);
#endif

} // namespace find
