// SPDX-License-Identifier: GPL-3.0-or-later
#include "folded_search.h"

namespace find {

namespace {

#if VELMOR_FIND_AVX2
// Records whether the processor has AVX2 and holds the process-wide choice of vector body that the
// folded searches read.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#else
constexpr bool kHasAvx2 = false;
#endif

} // namespace

// Has to stay below kHasAvx2, since variables in one file are initialised in order of definition.
SearchBody g_searchBody = kHasAvx2 ? SearchBody::Avx2 : SearchBody::Portable;

std::vector<SearchBody> availableSearchBodies()
{
    std::vector<SearchBody> bodies{SearchBody::Portable};
    if (kHasAvx2)
        bodies.push_back(SearchBody::Avx2);
    return bodies;
}

SearchBody searchBody()
{
    return g_searchBody;
}

bool useSearchBody(SearchBody body)
{
    if (body == SearchBody::Avx2 && !kHasAvx2)
        return false;
    g_searchBody = body;
    return true;
}

} // namespace find
