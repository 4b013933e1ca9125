// SPDX-License-Identifier: GPL-3.0-or-later
#include "criteria.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <type_traits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define VELMOR_X86 1
#endif

namespace {

template <typename Unit> TextUnits<Unit> unitsOf(const Unit* data, qsizetype size)
{
    return TextUnits<Unit>{data, size};
}

TextUnits<char16_t> unitsOf(QStringView s)
{
    return {s.utf16(), s.size()};
}

TextUnits<unsigned char> unitsOf(QLatin1String s)
{
    // Units have to be unsigned because they index the fold table: a signed char above 0x7F would
    // become a negative index.
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// One code point at i (a surrogate pair read as one; a lone surrogate as itself).
template <typename Unit> char32_t codePointAt(TextUnits<Unit> s, qsizetype i, qsizetype& next)
{
    const char16_t u = s.data[i];
    // Latin-1 text has no surrogates, so for one-byte units this test is left out at compile time
    // and each unit is a character.
    if constexpr (sizeof(Unit) == 2) {
        if (QChar::isHighSurrogate(u) && i + 1 < s.size && QChar::isLowSurrogate(s.data[i + 1])) {
            next = i + 2;
            return QChar::surrogateToUcs4(u, s.data[i + 1]);
        }
    }
    next = i + 1;
    return u;
}

template <typename Unit> qsizetype stepBack(TextUnits<Unit> s, qsizetype i)
{
    // Undoes one step of codePointAt: two units back over a whole surrogate pair, otherwise one.
    // The caller makes sure that i is above zero.
    if constexpr (sizeof(Unit) == 2) {
        if (i >= 2 && QChar::isLowSurrogate(s.data[i - 1]) && QChar::isHighSurrogate(s.data[i - 2]))
            return i - 2;
    }
    return i - 1;
}

QString codePointText(char32_t c)
{
    QString s;
    if (QChar::requiresSurrogates(c)) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
    return s;
}

// The simple case folding of every character of the Basic Multilingual Plane, looked
// up rather than asked of Qt for every character of every row, and the other way
// round: which characters fold to a given one. Texts are matched as they are, each
// character folded when it is compared, so a search needs no folded copy of the rows.
// (Folding keeps a character in its plane and a surrogate as it is.)
struct FoldTable
{
    char16_t fold[0x10000];
    // 'A' is kept here as ('a', 'A'). Sorting by the fold puts all units of one fold side by side,
    // which is what the equal_range in unitsFoldingTo needs.
    std::vector<std::pair<char16_t, char16_t>> unfolds; // (fold, unit) where they differ, sorted

    FoldTable()
    {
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
    // Built on first use and kept until the program ends, so compiled patterns can hold a bare
    // pointer into it. The language makes the initialisation of a local static safe when several
    // threads arrive together.
    static const FoldTable table;
    return table;
}

char32_t foldCodePoint(const char16_t* bmpFolds, char32_t c)
{
    return c < 0x10000 ? bmpFolds[c] : QChar::toCaseFolded(c);
}

// Every unit of the literal from the second on folds to the literal's.
template <typename Unit>
bool restEqualsFolded(const char16_t* bmpFolds, const Unit* at, const char16_t* literal,
                      qsizetype k)
{
    // Starts at 1 because callers have already compared the first unit. They also guarantee that k
    // units can be read from `at`.
    for (qsizetype t = 1; t < k; ++t) {
        if (bmpFolds[at[t]] != literal[t])
            return false;
    }
    return true;
}

// The units whose fold is c (c is folded), when there are no more than a vector
// search compares; otherwise none, and the search goes unit by unit.
LikePattern::UnitSet unitsFoldingTo(const FoldTable& table, char16_t c, char16_t below = 0xFFFF)
{
    // While units are added, a count of -1 means that the set has overflowed, and later units
    // leave it so. It becomes 0 before returning, which findLiteral takes as the sign to skip the
    // vector searches. For 'k' the set is k, K and the Kelvin sign U+212A; with `below` at 0x100
    // just k and K remain.
    LikePattern::UnitSet set;
    auto add = [&set](char16_t u) {
        if (set.count >= int(set.units.size()))
            set.count = -1;
        else if (set.count >= 0)
            set.units[std::size_t(set.count++)] = u;
    };
    // The table lists only units that differ from their fold, so c itself has to be added apart.
    if (table.fold[c] == c && c < below)
        add(c);
    // The comparison looks at the fold alone, so the 0 in the key plays no part.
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

// Whether some Latin-1 character folds to c.
bool foldOfLatin1(const FoldTable& table, char16_t c)
{
    // Looking at the folds of all 256 units, not at whether c < 0x100, matters for characters such
    // as the micro sign U+00B5, which folds to the Greek mu U+03BC: a needle with that mu can
    // still stand in a Latin-1 text.
    for (char16_t u = 0; u < 0x100; ++u) {
        if (table.fold[u] == c)
            return true;
    }
    return false;
}

} // namespace

bool LikePattern::CharClass::contains(char32_t c) const
{
    // One bit for each ASCII character in two 64-bit words: 'A' is 65, so bit 1 of word 1. The bit
    // is the final answer, negation included.
    if (c < 128)
        return (ascii[c / 64] >> (c % 64)) & 1;
    return containsSlowly(c);
}

void LikePattern::CharClass::tabulateAscii()
{
    // Has to run after singles, ranges and negated are filled in, since the bits record what
    // containsSlowly answers at this moment.
    for (char32_t c = 0; c < 128; ++c) {
        if (containsSlowly(c))
            ascii[c / 64] |= std::uint64_t(1) << (c % 64);
    }
}

bool LikePattern::CharClass::containsSlowly(char32_t c) const
{
    // The singles were folded by compile and c arrives folded, so plain equality ignores letter
    // case here.
    bool found = std::find(singles.begin(), singles.end(), c) != singles.end();
    if (!found && !ranges.empty()) {
        // The character is folded, the range is as written: a letter is in [A-C] when
        // any of its cases is.
        const char32_t forms[] = {c, QChar::toUpper(c), QChar::toLower(c), QChar::toTitleCase(c)};
        for (const auto& [low, high] : ranges) {
            for (char32_t f : forms) {
                if (f >= low && f <= high) {
                    found = true;
                    break;
                }
            }
            if (found)
                break;
        }
    }
    // Turns the answer round for a [!...] class and leaves it as it is for others.
    return found != negated;
}

std::optional<LikePattern> LikePattern::compile(QStringView pattern, QString& error)
{
    LikePattern p;
    // There is at least one segment from the start, so front() and back() are valid even for an
    // empty pattern. Each '*' opens another: "a*b" gives two, and "a**b" gives three with an empty
    // one between, which matchesUnits skips.
    p.m_segments.emplace_back();
    // Adds a token to the open segment. The literal text stands for the whole segment just as long
    // as every token is a literal of one UTF-16 unit; anything else clears plainLiteral, and the
    // segment is then matched token by token with an anchor chosen further down.
    auto addToken = [&p](Token t) {
        Segment& s = p.m_segments.back();
        s.tokens.push_back(t);
        if (t.kind == Token::Literal && !QChar::requiresSurrogates(t.ch) &&
            !QChar::isSurrogate(t.ch))
            s.literal.text.append(QChar(char16_t(t.ch)));
        else
            s.plainLiteral = false;
    };

    const TextUnits<char16_t> units = unitsOf(pattern);
    qsizetype i = 0;
    int character = 0; // 1-based number of the character at i, for messages
    while (i < pattern.size()) {
        qsizetype next = 0;
        const char32_t c = codePointAt(units, i, next);
        ++character;
        if (c == U'*') {
            p.m_segments.emplace_back();
        } else if (c == U'?') {
            addToken({Token::AnyChar, 0, -1});
        } else if (c == U'#') {
            addToken({Token::Digit, 0, -1});
        } else if (c == U'[') {
            // Kept for the messages, because character moves on while the list is read.
            const int openedAt = character;
            std::vector<char32_t> list;
            bool negated = false;
            bool closed = false;
            qsizetype j = next;
            bool first = true;
            while (j < pattern.size()) {
                qsizetype after = 0;
                const char32_t d = codePointAt(units, j, after);
                j = after;
                ++character;
                // The first ']' closes the list, so a list cannot hold that character. The special
                // characters * ? # [ are plain members inside it.
                if (d == U']') {
                    closed = true;
                    break;
                }
                // '!' negates in first place only: "[!a!]" excludes both 'a' and '!'.
                if (first && d == U'!')
                    negated = true;
                else
                    list.push_back(d);
                first = false;
            }
            // Reaching the end of the pattern without a ']' is an error, not a literal '['.
            if (!closed) {
                error =
                    QStringLiteral("the \"[\" at character %1 of the pattern has no closing \"]\"")
                        .arg(openedAt);
                return std::nullopt;
            }
            next = j;
            CharClass cls;
            cls.negated = negated;
            for (std::size_t k = 0; k < list.size(); ++k) {
                // A '-' makes a range only with a character on both sides, so in "[a-]" and "[-a]"
                // it stands for itself. "[A-C-E]" gives the range A-C, and then '-' and 'E' as
                // singles.
                if (k + 2 < list.size() && list[k + 1] == U'-') {
                    if (list[k] > list[k + 2]) {
                        error =
                            QStringLiteral("the range \"%1-%2\" in the brackets at character %3 "
                                           "of the pattern runs backwards")
                                .arg(codePointText(list[k]), codePointText(list[k + 2]))
                                .arg(openedAt);
                        return std::nullopt;
                    }
                    // Ranges keep their letter case, unlike the singles below, because folding the
                    // two ends could change which characters lie between them; containsSlowly
                    // tries the cases of the text's character instead.
                    cls.ranges.emplace_back(list[k], list[k + 2]);
                    k += 2;
                } else {
                    cls.singles.push_back(QChar::toCaseFolded(list[k]));
                }
            }
            if (!negated && list.empty()) {
                // "[]" stands for the empty text: nothing to match.
            } else if (negated && list.empty()) {
                // "[!]" excludes nothing, so it takes any one character, as '?' does.
                addToken({Token::AnyChar, 0, -1});
            } else if (!negated && cls.ranges.empty() && cls.singles.size() == 1) {
                // "[*]" and the like: one character that stands for itself.
                addToken({Token::Literal, cls.singles.front(), -1});
            } else {
                // The class is complete here, and it must be tabulated before it is moved into the
                // list that the token's index refers to.
                cls.tabulateAscii();
                p.m_classes.push_back(std::move(cls));
                addToken({Token::Class, 0, int(p.m_classes.size() - 1)});
            }
        } else {
            addToken({Token::Literal, QChar::toCaseFolded(c), -1});
        }
        i = next;
    }

    const FoldTable& table = foldTable();
    // Points into the static table, so a copied or moved pattern stays valid.
    p.m_folds = table.fold;
    // Works out what findLiteral needs to know about a needle: the units its first and last
    // characters may appear as, once for UTF-16 and once limited to Latin-1. The text must not be
    // empty, because front() and back() are read; both callers see to that.
    auto prepare = [&table](Needle& n) {
        n.firstUnits = unitsFoldingTo(table, n.text.front().unicode());
        n.lastUnits = unitsFoldingTo(table, n.text.back().unicode());
        n.inLatin1 = std::all_of(n.text.begin(), n.text.end(),
                                 [&table](QChar c) { return foldOfLatin1(table, c.unicode()); });
        n.latin1FirstUnits = unitsFoldingTo(table, n.text.front().unicode(), 0x100);
        n.latin1LastUnits = unitsFoldingTo(table, n.text.back().unicode(), 0x100);
    };
    for (Segment& s : p.m_segments) {
        if (s.plainLiteral) {
            if (!s.literal.text.isEmpty())
                prepare(s.literal);
            continue;
        }
        // The longest run of one-unit Literal tokens.
        int runStart = 0;
        QString run;
        // Goes one step past the last token so that a run reaching the end is closed by the same
        // branch. For "?ab#c" the runs are "ab" at token 1 and "c" at token 4; the anchor is "ab"
        // with offset 1. Of equally long runs the first is kept.
        for (std::size_t t = 0; t <= s.tokens.size(); ++t) {
            const bool unit = t < s.tokens.size() && s.tokens[t].kind == Token::Literal &&
                              !QChar::requiresSurrogates(s.tokens[t].ch) &&
                              !QChar::isSurrogate(s.tokens[t].ch);
            if (unit) {
                if (run.isEmpty())
                    runStart = int(t);
                run.append(QChar(char16_t(s.tokens[t].ch)));
            } else if (!run.isEmpty()) {
                if (run.size() > s.anchor.text.size()) {
                    s.anchor.text = run;
                    s.anchorOffset = runStart;
                }
                run.clear();
            }
        }
        // Without a literal token, as in "?#", there is no anchor and findFrom tries every
        // character instead.
        if (s.anchorOffset >= 0)
            prepare(s.anchor);
    }
    // Every segment is matched somewhere in a matching text, so each of their
    // literals is in it; the longest lets a search skip the most.
    qsizetype longest = 0;
    // For "*ab*cdef?" the segments are empty, "ab" and "cdef?", with literal lengths 0, 2 and 4,
    // so "cdef" becomes the required text. When all lengths are 0 no segment is chosen.
    for (std::size_t k = 0; k < p.m_segments.size(); ++k) {
        const Segment& s = p.m_segments[k];
        const qsizetype length = s.plainLiteral ? s.literal.text.size()
                                                : (s.anchorOffset >= 0 ? s.anchor.text.size() : 0);
        if (length > longest) {
            longest = length;
            p.m_requiredSegment = int(k);
        }
    }
    return p;
}

const LikePattern::Needle& LikePattern::requiredNeedle() const
{
    // Valid only when compile chose a segment; RecordsetCache::find asks hasRequiredText() before
    // it takes the path that leads here.
    const Segment& s = m_segments[std::size_t(m_requiredSegment)];
    return s.plainLiteral ? s.literal : s.anchor;
}

qsizetype LikePattern::findRequiredText(QStringView texts, qsizetype from) const
{
    // The result is a unit index into the run of texts, not a row. It says merely that the
    // required text stands there; the caller still has to match the whole row.
    return findLiteral(requiredNeedle(), unitsOf(texts), from);
}

qsizetype LikePattern::findRequiredText(QLatin1String texts, qsizetype from) const
{
    return findLiteral(requiredNeedle(), unitsOf(texts), from);
}

namespace {

// Sixteen bytes of places at a time: each place is tested against the units that
// fold to the needle's first and last characters, and only where both agree is the
// rest compared. Written with the compiler's vector types, so it serves every
// processor; i is left where it stopped.
template <typename Unit>
qsizetype findLiteralInVectors(const Unit* h, qsizetype& i, qsizetype lastStart,
                               const char16_t* literal, qsizetype k,
                               const LikePattern::UnitSet& firsts,
                               const LikePattern::UnitSet& lasts, const char16_t* bmpFolds)
{
    using Lane = std::conditional_t<sizeof(Unit) == 1, unsigned char, unsigned short>;
    typedef Lane Vector __attribute__((vector_size(16)));
    // 16 places at a time for Latin-1 and 8 for UTF-16.
    constexpr qsizetype places = 16 / qsizetype(sizeof(Unit));
    // A set of fewer than four units is padded with its first, so four compares do.
    const auto unit = [](const LikePattern::UnitSet& set, int j) {
        return Lane(set.units[std::size_t(j < set.count ? j : 0)]);
    };
    // Adding a scalar to a zero vector puts that unit in every lane.
    const Vector f0 = Vector{} + unit(firsts, 0), f1 = Vector{} + unit(firsts, 1),
                 f2 = Vector{} + unit(firsts, 2), f3 = Vector{} + unit(firsts, 3);
    const Vector l0 = Vector{} + unit(lasts, 0), l1 = Vector{} + unit(lasts, 1),
                 l2 = Vector{} + unit(lasts, 2), l3 = Vector{} + unit(lasts, 3);
    qsizetype at = i;
    // Keeps both loads inside the text: the second ends at unit at + k - 1 + places - 1, which is
    // at most lastStart + k - 1, the last unit. With 100 Latin-1 units and k = 5, lastStart is 95
    // and the last block starts at 80, reading units 84 to 99 for the needle's end.
    for (; at + places - 1 <= lastStart; at += places) {
        Vector a;
        Vector b;
        // Copied with memcpy because the places have no alignment to rely on. Lane j of a is the
        // first unit and lane j of b the last unit of a needle that starts at at + j.
        std::memcpy(&a, h + at, sizeof a);
        std::memcpy(&b, h + at + k - 1, sizeof b);
        const auto hits = ((a == f0) | (a == f1) | (a == f2) | (a == f3)) &
                          ((b == l0) | (b == l1) | (b == l2) | (b == l3));
        // A lane of hits is all ones or all zeros, so two 64-bit words tell whether the block has
        // a candidate at all.
        std::uint64_t words[2];
        std::memcpy(words, &hits, sizeof words);
        if ((words[0] | words[1]) == 0)
            continue;
        // Lanes are tried in rising order, so the place returned is the leftmost.
        for (qsizetype j = 0; j < places; ++j) {
            if (hits[j] != 0 && restEqualsFolded(bmpFolds, h + at + j, literal, k)) {
                i = at;
                return at + j;
            }
        }
    }
    // Fewer than a block of places are left from here; the caller tries them one by one.
    i = at;
    return -1;
}

#if VELMOR_X86
// The target attribute lets this helper and the two functions after it use AVX2 instructions
// although the rest of the program is built without them. They may therefore run only where
// kHasAvx2 is true.
template <typename Unit>
__attribute__((target("avx2"), always_inline)) inline __m256i splat256(char16_t u)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm256_set1_epi8(char(u));
    else
        return _mm256_set1_epi16(short(u));
}

template <typename Unit>
__attribute__((target("avx2"), always_inline)) inline __m256i equal256(__m256i a, __m256i b)
{
    if constexpr (sizeof(Unit) == 1)
        return _mm256_cmpeq_epi8(a, b);
    else
        return _mm256_cmpeq_epi16(a, b);
}

// The same 32 bytes at a time, where the processor has AVX2.
template <typename Unit>
__attribute__((target("avx2"))) qsizetype
findLiteralAvx2(const Unit* h, qsizetype& i, qsizetype lastStart, const char16_t* literal,
                qsizetype k, const LikePattern::UnitSet& firsts, const LikePattern::UnitSet& lasts,
                const char16_t* bmpFolds)
{
    constexpr qsizetype places = 32 / qsizetype(sizeof(Unit));
    // The mask below has one bit for each byte, so a place takes one bit in Latin-1 and two bits
    // (value 3) in UTF-16.
    constexpr unsigned placeBits = (1u << sizeof(Unit)) - 1;
    const auto unit = [](const LikePattern::UnitSet& set, int j) {
        return set.units[std::size_t(j < set.count ? j : 0)];
    };
    const __m256i f0 = splat256<Unit>(unit(firsts, 0)), f1 = splat256<Unit>(unit(firsts, 1)),
                  f2 = splat256<Unit>(unit(firsts, 2)), f3 = splat256<Unit>(unit(firsts, 3));
    const __m256i l0 = splat256<Unit>(unit(lasts, 0)), l1 = splat256<Unit>(unit(lasts, 1)),
                  l2 = splat256<Unit>(unit(lasts, 2)), l3 = splat256<Unit>(unit(lasts, 3));
    qsizetype at = i;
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
            // The lowest set bit is the leftmost candidate. In UTF-16, bit 6 means place at + 3,
            // and a failed comparison clears bits 6 and 7 together, so that the same place is not
            // tried twice.
            const int bit = __builtin_ctz(mask);
            const qsizetype place = at + bit / qsizetype(sizeof(Unit));
            if (restEqualsFolded(bmpFolds, h + place, literal, k)) {
                i = at;
                return place;
            }
            mask &= ~(placeBits << bit);
        }
    }
    i = at;
    return -1;
}

// Asked once when the program starts; the searches then pay for a plain test.
const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

} // namespace

// The first place at or after `from` where the needle stands in text, letter case
// ignored. Several places are tested at once against the units that fold to the
// needle's first and last characters; only where both agree is the rest compared.
// A Latin-1 text is searched byte by byte against the Latin-1 units among them.
template <typename Unit>
qsizetype LikePattern::findLiteral(const Needle& n, TextUnits<Unit> text, qsizetype from) const
{
    constexpr bool latin1 = sizeof(Unit) == 1;
    // Some character of the needle is not the fold of any Latin-1 character, so a Latin-1 text
    // cannot hold it.
    if (latin1 && !n.inLatin1)
        return -1;
    const char16_t* bmpFolds = m_folds;
    const qsizetype k = n.text.size();
    // Negative when the text is shorter than the needle; none of the loops then runs and the
    // answer is -1.
    const qsizetype lastStart = text.size - k;
    const Unit* h = text.data;
    const char16_t* literal = QStringView(n.text).utf16();
    const UnitSet& firsts = latin1 ? n.latin1FirstUnits : n.firstUnits;
    const UnitSet& lasts = latin1 ? n.latin1LastUnits : n.lastUnits;
    qsizetype i = from;
    // An empty set means more units fold to that character than a vector search compares; the loop
    // at the end then does the whole search from i.
    if (firsts.count > 0 && lasts.count > 0) {
        qsizetype at = -1;
#if VELMOR_X86
        if (kHasAvx2)
            at = findLiteralAvx2(h, i, lastStart, literal, k, firsts, lasts, bmpFolds);
#endif
        // Without AVX2 the whole text, with it what is left of its end.
        if (at < 0)
            at = findLiteralInVectors(h, i, lastStart, literal, k, firsts, lasts, bmpFolds);
        if (at >= 0)
            return at;
    }
    // Takes the places that the vector searches left in i, or all of them when they were skipped.
    for (; i <= lastStart; ++i) {
        if (bmpFolds[h[i]] == literal[0] && restEqualsFolded(bmpFolds, h + i, literal, k))
            return i;
    }
    return -1;
}

bool LikePattern::tokenMatches(const Token& t, char32_t folded) const
{
    switch (t.kind) {
    case Token::Literal:
        return folded == t.ch;
    case Token::AnyChar:
        return true;
    case Token::Digit:
        // Only the ASCII digits count; digits of other scripts do not match '#'.
        return folded >= U'0' && folded <= U'9';
    case Token::Class:
        return m_classes[std::size_t(t.classIndex)].contains(folded);
    }
    return false;
}

// The end of the segment's match starting at `at` (a character boundary), or -1.
template <typename Unit>
qsizetype LikePattern::matchAt(const Segment& s, TextUnits<Unit> text, qsizetype at) const
{
    const char16_t* bmpFolds = m_folds;
    if (s.plainLiteral) {
        const qsizetype k = s.literal.text.size();
        // A negative start can come from counting a tail back past the beginning of the text. The
        // length is checked here so that the loop needs no bounds test.
        if (at < 0 || text.size - at < k)
            return -1;
        const Unit* h = text.data + at;
        const char16_t* literal = QStringView(s.literal.text).utf16();
        for (qsizetype t = 0; t < k; ++t) {
            if (bmpFolds[h[t]] != literal[t])
                return -1;
        }
        return at + k;
    }
    // Each token takes one whole character, so a surrogate pair counts once for '?'. Running out
    // of text fails the match, while an empty segment returns `at` unchanged.
    qsizetype q = at;
    for (const Token& t : s.tokens) {
        if (q >= text.size)
            return -1;
        qsizetype next = 0;
        if (!tokenMatches(t, foldCodePoint(bmpFolds, codePointAt(text, q, next))))
            return -1;
        q = next;
    }
    return q;
}

// The leftmost match of a non-empty segment at or after `from` (a character
// boundary); its start, or -1.
template <typename Unit>
qsizetype LikePattern::findFrom(const Segment& s, TextUnits<Unit> text, qsizetype from,
                                qsizetype& matchEnd) const
{
    if (s.plainLiteral) {
        const qsizetype at = findLiteral(s.literal, text, from);
        if (at >= 0)
            matchEnd = at + s.literal.text.size();
        return at;
    }
    if (s.anchorOffset >= 0) {
        // Each place of the anchor fixes where the segment would start; the first
        // such start that matches is the leftmost match.
        for (qsizetype x = findLiteral(s.anchor, text, from); x >= 0;
             x = findLiteral(s.anchor, text, x + 1)) {
            // For the segment "?ab" in "xxab" the anchor "ab" is found at 2; one character back
            // gives p = 1, and the match runs from 1 to 4. A start before `from` would reach into
            // text an earlier segment has taken, so it is passed over.
            qsizetype p = x;
            for (int t = 0; t < s.anchorOffset && p >= from; ++t)
                p = p > 0 ? stepBack(text, p) : -1;
            if (p < from)
                continue;
            const qsizetype end = matchAt(s, text, p);
            if (end >= 0) {
                matchEnd = end;
                return p;
            }
        }
        return -1;
    }
    // codePointAt is called in the loop step just to move p on by one character; i is passed by
    // value, so p can serve as both arguments.
    for (qsizetype p = from; p < text.size; codePointAt(text, p, p)) {
        const qsizetype end = matchAt(s, text, p);
        if (end >= 0) {
            matchEnd = end;
            return p;
        }
    }
    return -1;
}

// The pattern is S0 * S1 * ... * Sk, where every token of a segment takes exactly one
// character. S0 must match at the start and Sk at the end; the middle segments are
// taken at their leftmost places in turn, which is never worse than any later place,
// so one pass decides the match without backtracking.
bool LikePattern::matches(QStringView text) const
{
    return matchesUnits(unitsOf(text));
}

bool LikePattern::matches(QLatin1String text) const
{
    return matchesUnits(unitsOf(text));
}

template <typename Unit> bool LikePattern::matchesUnits(TextUnits<Unit> text) const
{
    const Segment& head = m_segments.front();
    // Without a '*' the segment has to cover the whole text. A failed match gives -1, which equals
    // no size, and an empty pattern matches just the empty text.
    if (m_segments.size() == 1)
        return matchAt(head, text, 0) == text.size;

    qsizetype pos = matchAt(head, text, 0);
    if (pos < 0)
        return false;
    for (std::size_t k = 1; k + 1 < m_segments.size(); ++k) {
        const Segment& s = m_segments[k];
        if (s.tokens.empty())
            continue;
        // pos goes in by value as the start and comes back as the end of the match, so segments
        // cannot overlap. For "a*b*c" in "aXbYc" pos goes from 1 to 3, and the tail then starts at
        // 4.
        if (findFrom(s, text, pos, pos) < 0)
            return false;
    }

    const Segment& tail = m_segments.back();
    // Each token takes one character, so the place of the tail is found by counting back from the
    // end. It must not begin before pos: "ab*ba" does not match "aba", because the head ends at 2
    // and the tail would start at 1.
    qsizetype start = text.size;
    if (tail.plainLiteral) {
        start -= tail.literal.text.size();
    } else {
        for (std::size_t k = 0; k < tail.tokens.size() && start >= pos; ++k)
            start = start > 0 ? stepBack(text, start) : -1;
    }
    return start >= pos && matchAt(tail, text, start) == text.size;
}

namespace {

constexpr qsizetype kQuotedCriterionMax = 120;
constexpr qsizetype kSnippetMax = 20;

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
}

bool isWordStart(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_';
}

bool isWordPart(QChar c)
{
    return isWordStart(c) || (c >= u'0' && c <= u'9');
}

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString elided(QStringView text, qsizetype max)
{
    // The dots count towards max: with 20, a text of 25 characters becomes its first 17 and "...".
    if (text.size() <= max)
        return text.toString();
    return text.first(max - 3).toString() + QStringLiteral("...");
}

struct FieldName
{
    const char16_t* name;
    int field;
    // Decides which operator the field takes: "=" for numbers, LIKE for texts.
    bool numeric;
};
constexpr FieldName kFields[] = {
    {u"mycounter", FieldCounter, true},
    {u"id", FieldId, true},
    {u"header", FieldHeader, false},
    {u"body", FieldBody, false},
};

// Reads one criterion from left to right: a field name, "=" or LIKE, then a number or a quoted
// pattern. m_i is the place reached, and the public fields hold the result once run() returns.
// Every error leaves by a StoreError from fail(), so after a normal return the result is complete.
class Parser
{
public:
    explicit Parser(const QString& text) : m_text(text) {}

    Criterion::Kind kind = Criterion::Kind::Equals;
    int field = FieldCounter;
    double number = 0.0;
    QString pattern;

    void run()
    {
        skipBlanks();
        const QStringView name = word();
        if (name.isEmpty()) {
            if (atEnd())
                syntaxError(QStringLiteral("the criterion is empty"));
            syntaxError(QStringLiteral("expected a field name, found %1").arg(found()));
        }
        const FieldName* f = nullptr;
        for (const FieldName& candidate : kFields) {
            if (name.compare(QStringView(candidate.name), Qt::CaseInsensitive) == 0)
                f = &candidate;
        }
        if (!f) {
            syntaxError(QStringLiteral("unknown field \"%1\"; the fields are mycounter, id, "
                                       "header and body")
                            .arg(elided(name, kSnippetMax)));
        }
        field = f->field;
        const QString shownName = name.toString();

        skipBlanks();
        // word() moves m_i even when the word is not LIKE; going back to this place lets the
        // message quote what stands where the operator should be.
        const qsizetype operatorAt = m_i;
        // An '=' followed by another operator character is not taken as "=", so "id == 5" is
        // reported with "==" as found, not as a bad number.
        if (!atEnd() && m_text[m_i] == u'=' &&
            (m_i + 1 >= m_text.size() || !QStringView(u"<>=!").contains(m_text[m_i + 1]))) {
            ++m_i;
            kind = Criterion::Kind::Equals;
        } else if (word().compare(u"like", Qt::CaseInsensitive) == 0) {
            kind = Criterion::Kind::Like;
        } else {
            m_i = operatorAt;
            syntaxError(QStringLiteral("expected \"=\" or LIKE after the field \"%1\", found %2")
                            .arg(shownName, found()));
        }

        // Checked before the value is read, so that "body = 5" is reported as a mismatch of types
        // and not as trouble with the value.
        if (kind == Criterion::Kind::Equals && !f->numeric) {
            fail(QStringLiteral("Data type mismatch in criterion"),
                 QStringLiteral("the field \"%1\" holds text; match it with LIKE").arg(shownName));
        }
        if (kind == Criterion::Kind::Like && f->numeric) {
            fail(QStringLiteral("Data type mismatch in criterion"),
                 QStringLiteral("the field \"%1\" holds a number; compare it with \"=\"")
                     .arg(shownName));
        }

        skipBlanks();
        if (kind == Criterion::Kind::Equals)
            readNumberLiteral();
        else
            readQuoted();

        skipBlanks();
        if (!atEnd()) {
            syntaxError(QStringLiteral("unexpected \"%1\" after the end of the criterion")
                            .arg(elided(QStringView(m_text).sliced(m_i).trimmed(), kSnippetMax)));
        }
    }

    // Public because Criterion::parse also reports pattern errors through it, which gives them the
    // same form with the criterion quoted.
    [[noreturn]] void fail(const QString& what, const QString& detail) const
    {
        throw StoreError(QStringLiteral("%1 \"%2\": %3.")
                             .arg(what, elided(m_text, kQuotedCriterionMax), detail));
    }

private:
    [[noreturn]] void syntaxError(const QString& detail) const
    {
        fail(QStringLiteral("Syntax error in criterion"), detail);
    }

    bool atEnd() const { return m_i >= m_text.size(); }

    void skipBlanks()
    {
        while (!atEnd() && isBlank(m_text[m_i]))
            ++m_i;
    }

    QStringView word()
    {
        // Returns an empty view and leaves m_i alone when no letter or underscore stands here. The
        // view points into m_text and is not a copy.
        const qsizetype start = m_i;
        if (!atEnd() && isWordStart(m_text[m_i])) {
            while (!atEnd() && isWordPart(m_text[m_i]))
                ++m_i;
        }
        return QStringView(m_text).sliced(start, m_i - start);
    }

    // What stands at the current place, for a message.
    QString found() const
    {
        if (atEnd())
            return QStringLiteral("the end of the text");
        // Quotes up to the next blank, so the message shows one piece of the text and not all that
        // is left.
        qsizetype end = m_i;
        while (end < m_text.size() && !isBlank(m_text[end]))
            ++end;
        return QStringLiteral("\"%1\"").arg(
            elided(QStringView(m_text).sliced(m_i, end - m_i), kSnippetMax));
    }

    void readNumberLiteral()
    {
        // Collects the number in the plain form that asciiDecimalToDouble is given: a '+' and
        // blanks after the sign are dropped and the exponent letter becomes 'e'. "- 12.5E+3" is
        // passed on as "-12.5e3".
        std::string ascii;
        const qsizetype start = m_i;
        if (!atEnd() && (m_text[m_i] == u'-' || m_text[m_i] == u'+')) {
            if (m_text[m_i] == u'-')
                ascii.push_back('-');
            ++m_i;
            skipBlanks();
        }
        auto digits = [&] {
            bool any = false;
            while (!atEnd() && isDigit(m_text[m_i])) {
                ascii.push_back(char(m_text[m_i].unicode()));
                ++m_i;
                any = true;
            }
            return any;
        };
        bool any = digits();
        if (!atEnd() && m_text[m_i] == u'.') {
            ascii.push_back('.');
            ++m_i;
            // Digits on one side of the point are enough: "5." and ".5" are numbers, "." is not.
            any = digits() || any;
        }
        if (any && !atEnd() && (m_text[m_i] == u'e' || m_text[m_i] == u'E')) {
            ascii.push_back('e');
            ++m_i;
            if (!atEnd() && (m_text[m_i] == u'-' || m_text[m_i] == u'+')) {
                if (m_text[m_i] == u'-')
                    ascii.push_back('-');
                ++m_i;
            }
            // Replaces the earlier result, because an exponent needs digits of its own: "1e" is
            // refused.
            any = digits();
        }
        // Letters, digits or an underscore straight after the number make it no number. m_i goes
        // back to the start so that the message shows all of "12abc", not just "abc".
        if (!any || (!atEnd() && isWordPart(m_text[m_i]))) {
            m_i = start;
            syntaxError(QStringLiteral("expected a number after \"=\", found %1").arg(found()));
        }
        number = asciiDecimalToDouble(ascii);
    }

    void readQuoted()
    {
        if (atEnd() || m_text[m_i] != u'\'') {
            syntaxError(
                QStringLiteral("expected a quoted pattern after LIKE, found %1").arg(found()));
        }
        ++m_i;
        for (;;) {
            if (atEnd())
                syntaxError(QStringLiteral("the quoted pattern has no closing quote"));
            const QChar c = m_text[m_i++];
            // A quote followed by a second one is a quote in the pattern, and one is kept:
            // 'O''Neil' gives O'Neil. A quote alone ends the pattern and is not part of it.
            if (c == u'\'') {
                if (atEnd() || m_text[m_i] != u'\'')
                    return;
                ++m_i;
            }
            pattern.append(c);
        }
    }

    // A reference, so the criterion's text has to outlive the parser.
    const QString& m_text;
    qsizetype m_i = 0;
};

} // namespace

Criterion Criterion::parse(const QString& text)
{
    Parser parser(text);
    parser.run();
    Criterion c;
    c.m_kind = parser.kind;
    c.m_field = parser.field;
    c.m_number = parser.number;
    // A pattern exists only for LIKE, so m_kind has to be looked at before m_pattern is used.
    if (c.m_kind == Kind::Like) {
        QString error;
        c.m_pattern = LikePattern::compile(parser.pattern, error);
        if (!c.m_pattern)
            parser.fail(QStringLiteral("Invalid pattern string in criterion"), error);
    }
    return c;
}

bool Criterion::matches(const FieldValue& value) const
{
    // A Null field matches no criterion, not even LIKE '*'.
    if (isNull(value))
        return false;
    if (m_kind == Kind::Equals)
        return fieldNumber(value) == m_number;
    return m_pattern->matches(fieldText(value));
}

std::shared_ptr<const Criterion> RecordsetCache::criterion(const QString& text)
{
    // Entries are found by their exact text; the same criterion written with other blanks or
    // letter case is compiled again.
    const auto hit = std::find_if(m_criteria.begin(), m_criteria.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
    if (hit != m_criteria.end()) {
        // Brings the entry to the front and moves those before it one place down: with A, B, C and
        // a hit on C the order becomes C, A, B. The last entry is therefore the one unused for
        // longest.
        std::rotate(m_criteria.begin(), hit, hit + 1);
        return m_criteria.front().second;
    }
    // Parsing comes before the insertion, so a criterion that throws leaves the list as it was.
    auto compiled = std::make_shared<const Criterion>(Criterion::parse(text));
    m_criteria.insert(m_criteria.begin(), {text, compiled});
    // Callers that still hold the dropped criterion keep it alive through their shared_ptr.
    if (m_criteria.size() > kCriteriaKept)
        m_criteria.pop_back();
    return compiled;
}

const std::vector<double>& RecordsetCache::numbers(const PassageTable& rows, int field)
{
    std::vector<double>& column = m_numbers[field];
    // Filled once for each field, from the rows of the first call. Later calls return the same
    // numbers without looking at rows, so a cache belongs to one unchanging table.
    if (!m_numbersReady[field]) {
        const PassageColumn& values = rows.column(field);
        column.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            // NaN equals no number, which is what a Null field must do.
            column[r] = values.kind(r) == PassageColumn::Kind::Null
                            ? std::numeric_limits<double>::quiet_NaN()
                            : fieldNumber(values.value(r));
        }
        // Set after the loop, so that a column left half filled by an exception is filled anew
        // next time.
        m_numbersReady[field] = true;
    }
    return column;
}

namespace {

bool rowMatches(const PassageColumn& column, const LikePattern& pattern, std::size_t row)
{
    // Texts are matched where they are stored, in their own encoding; only a number has to be
    // turned into a text first.
    switch (column.kind(row)) {
    case PassageColumn::Kind::Null:
        return false;
    case PassageColumn::Kind::Number:
        return pattern.matches(fieldText(column.value(row)));
    case PassageColumn::Kind::Latin1:
        return pattern.matches(column.latin1(row));
    case PassageColumn::Kind::Utf16:
        return pattern.matches(column.utf16(row));
    }
    return false;
}

// The first row of [first, end) in which the pattern's required text stands in one
// run of texts (Latin-1 or UTF-16) and which matches, or `limit` when none before
// it does. The run is scanned across rows; a place where the text runs over into
// the next row's text only costs that row's check.
template <typename Run>
std::size_t firstInRun(const PassageColumn& column, const LikePattern& pattern, std::size_t first,
                       std::size_t end, std::size_t limit)
{
    constexpr bool latin1 = std::is_same_v<Run, QLatin1String>;
    auto start = [&column](std::size_t row) {
        if constexpr (latin1)
            return column.latin1Start(row);
        else
            return column.utf16Start(row);
    };
    Run run;
    if constexpr (latin1)
        run = column.latin1Run();
    else
        run = column.utf16Run();
    // The place where row `end` would begin, which is also the end of the text before it; `end`
    // may be one past the last row.
    const std::size_t stop = start(end);
    std::size_t place = start(first);
    // These rows hold no text in this encoding.
    if (place == stop)
        return limit;
    // A match in the rows before `end` lies wholly before `stop`.
    const Run texts = run.first(qsizetype(stop));
    while (place < stop) {
        // Finds the next place of the required text without regard to rows. The row that holds the
        // place is then looked up and matched in full.
        const qsizetype at = pattern.findRequiredText(texts, qsizetype(place));
        if (at < 0)
            return limit;
        std::size_t row = 0;
        if constexpr (latin1)
            row = column.latin1RowAt(std::size_t(at), first);
        else
            row = column.utf16RowAt(std::size_t(at), first);
        // Places come in rising order, so no later one can be in a row before limit either.
        if (row >= limit)
            return limit;
        if (rowMatches(column, pattern, row))
            return row;
        // Goes on after the whole row, so a row that holds the required text several times is
        // checked once.
        place = start(row + 1);
        first = row + 1;
    }
    return limit;
}

// The last row of [first, end) in which the required text stands in one run and
// which matches, or -1.
template <typename Run>
qsizetype lastInRun(const PassageColumn& column, const LikePattern& pattern, std::size_t first,
                    std::size_t end)
{
    qsizetype last = -1;
    for (std::size_t row = first; row < end;) {
        // Repeats the forward search from the row after each match. When nothing more is found it
        // returns `end`, which also ends the loop, and last keeps the latest match.
        row = firstInRun<Run>(column, pattern, row, end, end);
        if (row < end)
            last = qsizetype(row++);
    }
    return last;
}

// The last matching row from `from` back, the same way in windows that grow
// backwards; each window is scanned forwards for its last match.
qsizetype findBackwardInRuns(const PassageColumn& column, const LikePattern& pattern,
                             std::size_t from)
{
    std::size_t window = 64;
    for (std::size_t end = from + 1; end > 0;) {
        // From row 999 the windows are rows 936 to 999, then 808 to 935, then 552 to 807, doubling
        // up to 65536 rows.
        const std::size_t first = end > window ? end - window : 0;
        // A row without a match counts as -1, so the larger of the two is the later match,
        // whichever encoding it is in.
        const qsizetype found = std::max(lastInRun<QLatin1String>(column, pattern, first, end),
                                         lastInRun<QStringView>(column, pattern, first, end));
        if (found >= 0)
            return found;
        end = first;
        window = std::min<std::size_t>(window * 2, 1 << 16);
    }
    return -1;
}

// The first matching row from `from` on, by scanning the runs of texts in windows
// of rows that grow, so a match close by is found without scanning far.
qsizetype findForwardInRuns(const PassageColumn& column, const LikePattern& pattern,
                            std::size_t from)
{
    const std::size_t count = column.size();
    std::size_t window = 64;
    for (std::size_t first = from; first < count;) {
        const std::size_t end = std::min(count, first + window);
        std::size_t found = firstInRun<QLatin1String>(column, pattern, first, end, end);
        // The Latin-1 match becomes the limit, so the UTF-16 scan can only bring an earlier row:
        // with matches at 12 and 9 the result is 9, and without a UTF-16 match it stays 12. When
        // both find nothing it is `end`.
        found = firstInRun<QStringView>(column, pattern, first, end, found);
        if (found < end)
            return qsizetype(found);
        first = end;
        window = std::min<std::size_t>(window * 2, 1 << 16);
    }
    return -1;
}

} // namespace

qsizetype RecordsetCache::find(const PassageTable& rows, const Criterion& c, qsizetype from,
                               int step)
{
    const auto count = qsizetype(rows.size());
    if (c.kind() == Criterion::Kind::Equals) {
        // A Null field is NaN in this column, so it equals no wanted number.
        const std::vector<double>& column = numbers(rows, c.field());
        const double wanted = c.number();
        for (qsizetype r = from; r >= 0 && r < count; r += step) {
            if (column[std::size_t(r)] == wanted)
                return r;
        }
        return -1;
    }
    const LikePattern& pattern = c.pattern();
    const PassageColumn& column = rows.column(c.field());
    // The runs hold texts only, so a column with numbers in it is matched row by row below, as is
    // a pattern without literal text such as "*?#*".
    if (pattern.hasRequiredText() && !column.holdsNumbers()) {
        // Tested while from is still signed: -1 would become a huge row number in the conversion
        // below.
        if (from < 0 || from >= count)
            return -1;
        // The scans go by the sign of step alone and begin with the row `from` itself.
        return step > 0 ? findForwardInRuns(column, pattern, std::size_t(from))
                        : findBackwardInRuns(column, pattern, std::size_t(from));
    }
    for (qsizetype r = from; r >= 0 && r < count; r += step) {
        if (rowMatches(column, pattern, std::size_t(r)))
            return r;
    }
    return -1;
}
