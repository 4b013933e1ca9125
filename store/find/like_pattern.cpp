// SPDX-License-Identifier: GPL-3.0-or-later
#include "like_pattern.h"

#include <algorithm>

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
    return {reinterpret_cast<const unsigned char*>(s.data()), s.size()};
}

// One code point at i (a surrogate pair read as one; a lone surrogate as itself).
template <typename Unit> char32_t codePointAt(TextUnits<Unit> s, qsizetype i, qsizetype& next)
{
    const char16_t u = s.data[i];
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

} // namespace

bool LikePattern::CharClass::contains(char32_t c) const
{
    if (c < 128)
        return (ascii[c / 64] >> (c % 64)) & 1;
    return containsSlowly(c);
}

void LikePattern::CharClass::tabulateAscii()
{
    for (char32_t c = 0; c < 128; ++c) {
        if (containsSlowly(c))
            ascii[c / 64] |= std::uint64_t(1) << (c % 64);
    }
}

bool LikePattern::CharClass::containsSlowly(char32_t c) const
{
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
    return found != negated;
}

std::optional<LikePattern> LikePattern::compile(QStringView pattern, QString& error)
{
    LikePattern p;
    p.m_segments.emplace_back();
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
                if (d == U']') {
                    closed = true;
                    break;
                }
                if (first && d == U'!')
                    negated = true;
                else
                    list.push_back(d);
                first = false;
            }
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
                if (k + 2 < list.size() && list[k + 1] == U'-') {
                    if (list[k] > list[k + 2]) {
                        error =
                            QStringLiteral("the range \"%1-%2\" in the brackets at character %3 "
                                           "of the pattern runs backwards")
                                .arg(codePointText(list[k]), codePointText(list[k + 2]))
                                .arg(openedAt);
                        return std::nullopt;
                    }
                    cls.ranges.emplace_back(list[k], list[k + 2]);
                    k += 2;
                } else {
                    cls.singles.push_back(QChar::toCaseFolded(list[k]));
                }
            }
            if (!negated && list.empty()) {
                // "[]" stands for the empty text: nothing to match.
            } else if (negated && list.empty()) {
                addToken({Token::AnyChar, 0, -1});
            } else if (!negated && cls.ranges.empty() && cls.singles.size() == 1) {
                // "[*]" and the like: one character that stands for itself.
                addToken({Token::Literal, cls.singles.front(), -1});
            } else {
                cls.tabulateAscii();
                p.m_classes.push_back(std::move(cls));
                addToken({Token::Class, 0, int(p.m_classes.size() - 1)});
            }
        } else {
            addToken({Token::Literal, QChar::toCaseFolded(c), -1});
        }
        i = next;
    }

    p.m_folds = find::bmpFolds();
    auto prepare = [](Needle& n) {
        n.firstUnits = find::unitsFoldingTo(n.text.front().unicode());
        n.lastUnits = find::unitsFoldingTo(n.text.back().unicode());
        n.inLatin1 = std::all_of(n.text.begin(), n.text.end(),
                                 [](QChar c) { return find::foldOfLatin1(c.unicode()); });
        n.latin1FirstUnits = find::unitsFoldingTo(n.text.front().unicode(), 0x100);
        n.latin1LastUnits = find::unitsFoldingTo(n.text.back().unicode(), 0x100);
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
        if (s.anchorOffset >= 0)
            prepare(s.anchor);
    }
    // Every segment is matched somewhere in a matching text, so each of their
    // literals is in it; the longest lets a search skip the most.
    qsizetype longest = 0;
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
    const Segment& s = m_segments[std::size_t(m_requiredSegment)];
    return s.plainLiteral ? s.literal : s.anchor;
}

qsizetype LikePattern::findRequiredText(QStringView texts, qsizetype from) const
{
    return findLiteral(requiredNeedle(), unitsOf(texts), from);
}

qsizetype LikePattern::findRequiredText(QLatin1String texts, qsizetype from) const
{
    return findLiteral(requiredNeedle(), unitsOf(texts), from);
}

// The first place at or after `from` where the needle stands in text, letter case
// ignored. A Latin-1 text is searched byte by byte against the Latin-1 units among
// those that fold to the needle's first and last characters.
template <typename Unit>
qsizetype LikePattern::findLiteral(const Needle& n, TextUnits<Unit> text, qsizetype from) const
{
    constexpr bool latin1 = sizeof(Unit) == 1;
    if (latin1 && !n.inLatin1)
        return -1;
    return find::findFolded(m_folds, text.data, text.size, from, QStringView(n.text).utf16(),
                            n.text.size(), latin1 ? n.latin1FirstUnits : n.firstUnits,
                            latin1 ? n.latin1LastUnits : n.lastUnits);
}

bool LikePattern::tokenMatches(const Token& t, char32_t folded) const
{
    switch (t.kind) {
    case Token::Literal:
        return folded == t.ch;
    case Token::AnyChar:
        return true;
    case Token::Digit:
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
    qsizetype q = at;
    for (const Token& t : s.tokens) {
        if (q >= text.size)
            return -1;
        qsizetype next = 0;
        if (!tokenMatches(t, find::foldCodePoint(bmpFolds, codePointAt(text, q, next))))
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
    if (m_segments.size() == 1)
        return matchAt(head, text, 0) == text.size;

    qsizetype pos = matchAt(head, text, 0);
    if (pos < 0)
        return false;
    for (std::size_t k = 1; k + 1 < m_segments.size(); ++k) {
        const Segment& s = m_segments[k];
        if (s.tokens.empty())
            continue;
        if (findFrom(s, text, pos, pos) < 0)
            return false;
    }

    const Segment& tail = m_segments.back();
    qsizetype start = text.size;
    if (tail.plainLiteral) {
        start -= tail.literal.text.size();
    } else {
        for (std::size_t k = 0; k < tail.tokens.size() && start >= pos; ++k)
            start = start > 0 ? stepBack(text, start) : -1;
    }
    return start >= pos && matchAt(tail, text, start) == text.size;
}
