// SPDX-License-Identifier: GPL-3.0-or-later
// The folded search 32 bytes of places at a time, for processors with AVX2
// (folded_search.cpp asks the processor before choosing it).
#include "folded_search_bodies.h"

#if VELMOR_FIND_AVX2

#include <immintrin.h>

namespace find {

namespace {

// Searches a text for a folded literal, testing 32 bytes of starting places per step. Two loads,
// one at the places and one k - 1 units further on, are compared with the units that fold to the
// literal's first and last characters; places where both agree are then checked in full. The
// helpers pick byte or 16-bit lanes by the size of Unit. For bytes the sets must hold only units
// below 0x100, since splat256 narrows them: U+0141 would become 0x41.
template <typename Unit>
__attribute__((target("avx2"), always_inline)) inline __m256i splat256(char16_t u)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm256_set1_epi8(char(u));
    else
        return _mm256_set1_epi16(short(u));
}

// Equal lanes become all ones and the others zero, which the byte mask below relies on.
template <typename Unit>
__attribute__((target("avx2"), always_inline)) inline __m256i equal256(__m256i a, __m256i b)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm256_cmpeq_epi8(a, b);
    else
        return _mm256_cmpeq_epi16(a, b);
}

} // namespace

template <typename Unit>
__attribute__((target("avx2"))) std::ptrdiff_t
findInAvx2Vectors(const Unit* h, std::ptrdiff_t& i, std::ptrdiff_t lastStart,
                  const char16_t* literal, std::ptrdiff_t k, const UnitSet& firsts,
                  const UnitSet& lasts, const char16_t* folds)
{
    constexpr std::ptrdiff_t places = 32 / std::ptrdiff_t(sizeof(Unit));
    // The mask bits one place takes up: 1 for bytes, binary 11 for UTF-16 units.
    constexpr unsigned placeBits = (1u << sizeof(Unit)) - 1;
    const auto unit = [](const UnitSet& set, int j) {
        // Slots past the count repeat the first unit, so four compares serve any set. The count
        // must be at least 1, which findFolded() checks.
        return set.units[std::size_t(j < set.count ? j : 0)];
    };
    const __m256i f0 = splat256<Unit>(unit(firsts, 0)), f1 = splat256<Unit>(unit(firsts, 1)),
                  f2 = splat256<Unit>(unit(firsts, 2)), f3 = splat256<Unit>(unit(firsts, 3));
    const __m256i l0 = splat256<Unit>(unit(lasts, 0)), l1 = splat256<Unit>(unit(lasts, 1)),
                  l2 = splat256<Unit>(unit(lasts, 2)), l3 = splat256<Unit>(unit(lasts, 3));
    std::ptrdiff_t at = i;
    // This bound also keeps the second load inside the text. With 40 bytes and k = 3, lastStart is
    // 37: the step at 0 reads up to byte 33, and places 32 to 37 are left over.
    for (; at + places - 1 <= lastStart; at += places) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + at + k - 1));
        const __m256i ea =
            _mm256_or_si256(_mm256_or_si256(equal256<Unit>(a, f0), equal256<Unit>(a, f1)),
                            _mm256_or_si256(equal256<Unit>(a, f2), equal256<Unit>(a, f3)));
        const __m256i eb =
            _mm256_or_si256(_mm256_or_si256(equal256<Unit>(b, l0), equal256<Unit>(b, l1)),
                            _mm256_or_si256(equal256<Unit>(b, l2), equal256<Unit>(b, l3)));
        unsigned mask = unsigned(_mm256_movemask_epi8(_mm256_and_si256(ea, eb)));
        while (mask != 0) {
            const int bit = __builtin_ctz(mask);
            // The mask has one bit per byte, so with UTF-16 units bit 6 is place 3. Taking the
            // lowest bit first gives the leftmost match.
            const std::ptrdiff_t place = at + bit / std::ptrdiff_t(sizeof(Unit));
            if (restEqualsFolded(folds, h + place, literal, k)) {
                i = at;
                return place;
            }
            // Clears all bits of the place; otherwise the same place would come up again.
            mask &= ~(placeBits << bit);
        }
    }
    // Tells the caller which places are done, so the next body starts here.
    i = at;
    return -1;
}

// The template's body is only in this file, so callers elsewhere link to these two instances;
// another unit type needs its own line.
template std::ptrdiff_t findInAvx2Vectors<char16_t>(const char16_t*, std::ptrdiff_t&,
                                                    std::ptrdiff_t, const char16_t*, std::ptrdiff_t,
                                                    const UnitSet&, const UnitSet&,
                                                    const char16_t*);
template std::ptrdiff_t findInAvx2Vectors<unsigned char>(const unsigned char*, std::ptrdiff_t&,
                                                         std::ptrdiff_t, const char16_t*,
                                                         std::ptrdiff_t, const UnitSet&,
                                                         const UnitSet&, const char16_t*);

} // namespace find

#endif
