// SPDX-License-Identifier: GPL-3.0-or-later
#include "case_fold.h"

#include <QChar>

#include <algorithm>
#include <utility>
#include <vector>

namespace find {

namespace {

// Answers case folding questions from one table that is built on first use and then only read. The
// constructor folds every BMP unit and also gathers the units that change, sorted by their fold,
// so the reverse question is a binary search.
struct FoldTable
{
    char16_t fold[0x10000];
    std::vector<std::pair<char16_t, char16_t>> unfolds; // (fold, unit) where they differ, sorted

    FoldTable()
    {
        // The counter is wider than a unit because a char16_t would wrap at 0xFFFF and the loop
        // would never end.
        for (char32_t c = 0; c < 0x10000; ++c) {
            fold[c] = char16_t(QChar::toCaseFolded(c));
            if (fold[c] != c)
                unfolds.emplace_back(fold[c], char16_t(c));
        }
        std::sort(unfolds.begin(), unfolds.end());
    }
};

const FoldTable& foldTable()
{
    static const FoldTable table;
    return table;
}

} // namespace

const char16_t* bmpFolds()
{
    return foldTable().fold;
}

char32_t foldBeyondBmp(char32_t c)
{
    return QChar::toCaseFolded(c);
}

UnitSet unitsFoldingTo(char16_t c, char16_t below)
{
    const FoldTable& table = foldTable();
    UnitSet set;
    auto add = [&set](char16_t u) {
        // A unit too many sets the count to -1, which both tests then leave alone, so later units
        // cannot refill the set.
        if (set.count >= int(set.units.size()))
            set.count = -1;
        else if (set.count >= 0)
            set.units[std::size_t(set.count++)] = u;
    };
    // unfolds leaves out units that are their own fold, so c itself is added here.
    if (table.fold[c] == c && c < below)
        add(c);
    // Only the fold is compared, so the 0 in the key has no effect. For "k" the range holds "K"
    // and the Kelvin sign U+212A.
    const auto range = std::equal_range(
        table.unfolds.begin(), table.unfolds.end(), std::pair<char16_t, char16_t>(c, 0),
        [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = range.first; it != range.second; ++it) {
        if (it->second < below)
            add(it->second);
    }
    if (set.count < 0)
        set.count = 0;
    return set;
}

bool foldOfLatin1(char16_t c)
{
    const FoldTable& table = foldTable();
    // c need not be Latin-1 itself: U+00B5 folds to U+03BC, so U+03BC gives true.
    for (char16_t u = 0; u < 0x100; ++u) {
        if (table.fold[u] == c)
            return true;
    }
    return false;
}

} // namespace find
