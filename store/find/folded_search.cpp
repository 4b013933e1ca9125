// SPDX-License-Identifier: GPL-3.0-or-later
#include "folded_search.h"

#include "folded_search_bodies.h"

namespace find {

namespace {

#if VELMOR_FIND_AVX2
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHasAvx2 = false;
#endif

SearchBody g_body = kHasAvx2 ? SearchBody::Avx2 : SearchBody::Portable;

template <typename Unit>
std::ptrdiff_t findFoldedUnits(const Unit* h, std::ptrdiff_t size, std::ptrdiff_t from,
                               const FoldedLiteral& n)
{
    const char16_t* folds = bmpFolds();
    const std::ptrdiff_t k = n.size;
    const std::ptrdiff_t lastStart = size - k;
    const char16_t* literal = n.text;
    std::ptrdiff_t i = from;
    if (n.firsts.count > 0 && n.lasts.count > 0) {
        std::ptrdiff_t at = -1;
#if VELMOR_FIND_AVX2
        if (g_body == SearchBody::Avx2)
            at = findInAvx2Vectors(h, i, lastStart, literal, k, n.firsts, n.lasts, folds);
#endif
        // Without AVX2 the whole text, with it what is left of its end.
        if (at < 0)
            at = findInPortableVectors(h, i, lastStart, literal, k, n.firsts, n.lasts, folds);
        if (at >= 0)
            return at;
    }
    for (; i <= lastStart; ++i) {
        if (folds[h[i]] == literal[0] && restEqualsFolded(folds, h + i, literal, k))
            return i;
    }
    return -1;
}

} // namespace

std::ptrdiff_t findFolded(const char16_t* units, std::ptrdiff_t size, std::ptrdiff_t from,
                          const FoldedLiteral& literal)
{
    return findFoldedUnits(units, size, from, literal);
}

std::ptrdiff_t findFolded(const unsigned char* units, std::ptrdiff_t size, std::ptrdiff_t from,
                          const FoldedLiteral& literal)
{
    return findFoldedUnits(units, size, from, literal);
}

std::vector<SearchBody> availableSearchBodies()
{
    std::vector<SearchBody> bodies{SearchBody::Portable};
    if (kHasAvx2)
        bodies.push_back(SearchBody::Avx2);
    return bodies;
}

SearchBody searchBody()
{
    return g_body;
}

bool useSearchBody(SearchBody body)
{
    if (body == SearchBody::Avx2 && !kHasAvx2)
        return false;
    g_body = body;
    return true;
}

} // namespace find
