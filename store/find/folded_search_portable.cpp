// SPDX-License-Identifier: GPL-3.0-or-later
// The folded search sixteen bytes of places at a time, written with the
// compiler's vector types, so it serves every processor.
#include "folded_search_bodies.h"

#include <cstdint>
#include <cstring>
#include <type_traits>

namespace find {

// Finds a folded literal by testing 16 bytes of starting places per step. Each step compares the
// units at the places, and those k - 1 further on, with the units that fold to the literal's first
// and last characters, and passes places where both agree to restEqualsFolded(). Steps stop when a
// full vector of places no longer fits; i then tells the caller where to go on.
template <typename Unit>
std::ptrdiff_t findInPortableVectors(const Unit* h, std::ptrdiff_t& i, std::ptrdiff_t lastStart,
                                     const char16_t* literal, std::ptrdiff_t k,
                                     const UnitSet& firsts, const UnitSet& lasts,
                                     const char16_t* folds)
{
    using Lane = std::conditional_t<sizeof(Unit) == 1, unsigned char, unsigned short>;
    // With this GCC and Clang extension the operators below work on each lane separately.
    typedef Lane Vector __attribute__((vector_size(16)));
    constexpr std::ptrdiff_t places = 16 / std::ptrdiff_t(sizeof(Unit));
    // A set of fewer than four units is padded with its first, so four compares do.
    const auto unit = [](const UnitSet& set, int j) {
        return Lane(set.units[std::size_t(j < set.count ? j : 0)]);
    };
    // Adding a scalar to a zero vector copies it into every lane.
    const Vector f0 = Vector{} + unit(firsts, 0), f1 = Vector{} + unit(firsts, 1),
                 f2 = Vector{} + unit(firsts, 2), f3 = Vector{} + unit(firsts, 3);
    const Vector l0 = Vector{} + unit(lasts, 0), l1 = Vector{} + unit(lasts, 1),
                 l2 = Vector{} + unit(lasts, 2), l3 = Vector{} + unit(lasts, 3);
    std::ptrdiff_t at = i;
    // With 20 UTF-16 units and k = 4, lastStart is 16: steps run at 0 and 8, the second reading up
    // to unit 18, and place 16 is left over. The bound thus keeps both loads inside the text.
    for (; at + places - 1 <= lastStart; at += places) {
        Vector a;
        Vector b;
        // Copied rather than read through a Vector pointer, because h + at need not be aligned to
        // 16 bytes.
        std::memcpy(&a, h + at, sizeof a);
        std::memcpy(&b, h + at + k - 1, sizeof b);
        // A lane that compares equal has all bits set, so the bitwise operators combine whole
        // lanes.
        const auto hits = ((a == f0) | (a == f1) | (a == f2) | (a == f3)) &
                          ((b == l0) | (b == l1) | (b == l2) | (b == l3));
        std::uint64_t words[2];
        std::memcpy(words, &hits, sizeof words);
        // Two words cover all 16 bytes, so a step without candidates skips the loop over lanes.
        if ((words[0] | words[1]) == 0)
            continue;
        // Lanes are tried in ascending order, so the place returned is the leftmost.
        for (std::ptrdiff_t j = 0; j < places; ++j) {
            if (hits[j] != 0 && restEqualsFolded(folds, h + at + j, literal, k)) {
                i = at;
                return at + j;
            }
        }
    }
    // Places before at are ruled out; the scalar loop in findFolded() takes the rest.
    i = at;
    return -1;
}

// Callers see only the declaration, so each unit type they use must be instantiated here.
template std::ptrdiff_t findInPortableVectors<char16_t>(const char16_t*, std::ptrdiff_t&,
                                                        std::ptrdiff_t, const char16_t*,
                                                        std::ptrdiff_t, const UnitSet&,
                                                        const UnitSet&, const char16_t*);
template std::ptrdiff_t findInPortableVectors<unsigned char>(const unsigned char*, std::ptrdiff_t&,
                                                             std::ptrdiff_t, const char16_t*,
                                                             std::ptrdiff_t, const UnitSet&,
                                                             const UnitSet&, const char16_t*);

} // namespace find
