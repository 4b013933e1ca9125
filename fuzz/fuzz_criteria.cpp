// SPDX-License-Identifier: GPL-3.0-or-later
// The criterion parser and the LIKE matcher against arbitrary texts. The input is
// one mode byte, then a criterion, a zero byte and a field text; mode bit 0 reads
// both texts as raw UTF-16 (which can hold lone surrogates), otherwise as UTF-8.
//
// Besides not crashing, the target checks:
// - a criterion either parses or fails with a StoreError that has a description;
// - the criterion text compiled as a bare pattern matches exactly as a plain
//   dynamic-programming matcher written here from the documented rules;
// - the same pattern quoted into "body LIKE '...'" parses and agrees;
// - the same text as Latin-1 bytes (its other characters left out) matches as
//   its UTF-16 form and as the reference;
// - the recordset's finds (kept numbers, texts scanned across Latin-1 and UTF-16
//   rows) agree from every row with evaluating the criterion row by row;
// - a number read from the text reads back the same from its field text.

#include "criterion.h"
#include "like_pattern.h"
#include "recordset.h"

#include <QString>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

std::vector<char32_t> codePoints(const QString& s)
{
    std::vector<char32_t> out;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t u = s[i].unicode();
        if (QChar::isHighSurrogate(u) && i + 1 < s.size() &&
            QChar::isLowSurrogate(s[i + 1].unicode())) {
            out.push_back(QChar::surrogateToUcs4(u, s[i + 1].unicode()));
            ++i;
        } else {
            out.push_back(u);
        }
    }
    return out;
}

// The LIKE rules, element by element, matched by dynamic programming.
struct RefElement
{
    enum Kind
    {
        Star,
        Any,
        Digit,
        Set,
        Literal
    } kind;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
    std::vector<char32_t> singles;

    static RefElement of(Kind k, char32_t c = 0)
    {
        RefElement e{k, c, false, {}, {}};
        return e;
    }
};

bool refCompile(const std::vector<char32_t>& p, std::vector<RefElement>& out)
{
    for (std::size_t i = 0; i < p.size(); ++i) {
        const char32_t c = p[i];
        if (c == U'*') {
            out.push_back(RefElement::of(RefElement::Star));
        } else if (c == U'?') {
            out.push_back(RefElement::of(RefElement::Any));
        } else if (c == U'#') {
            out.push_back(RefElement::of(RefElement::Digit));
        } else if (c == U'[') {
            std::size_t j = i + 1;
            while (j < p.size() && p[j] != U']')
                ++j;
            if (j >= p.size())
                return false;
            std::vector<char32_t> list(p.begin() + std::ptrdiff_t(i) + 1,
                                       p.begin() + std::ptrdiff_t(j));
            i = j;
            RefElement e = RefElement::of(RefElement::Set);
            if (!list.empty() && list.front() == U'!') {
                e.negated = true;
                list.erase(list.begin());
            }
            if (list.empty()) {
                if (e.negated)
                    out.push_back(RefElement::of(RefElement::Any));
                continue;
            }
            for (std::size_t k = 0; k < list.size(); ++k) {
                if (k + 2 < list.size() && list[k + 1] == U'-') {
                    if (list[k] > list[k + 2])
                        return false;
                    e.ranges.emplace_back(list[k], list[k + 2]);
                    k += 2;
                } else {
                    e.singles.push_back(list[k]);
                }
            }
            out.push_back(e);
        } else {
            out.push_back(RefElement::of(RefElement::Literal, c));
        }
    }
    return true;
}

bool refElementMatches(const RefElement& e, char32_t folded)
{
    switch (e.kind) {
    case RefElement::Any:
        return true;
    case RefElement::Digit:
        return folded >= U'0' && folded <= U'9';
    case RefElement::Literal:
        return QChar::toCaseFolded(e.ch) == folded;
    case RefElement::Set: {
        bool in = false;
        for (char32_t s : e.singles)
            in = in || QChar::toCaseFolded(s) == folded;
        for (const auto& [lo, hi] : e.ranges) {
            for (char32_t f : {folded, QChar::toUpper(folded), QChar::toLower(folded),
                               QChar::toTitleCase(folded)})
                in = in || (f >= lo && f <= hi);
        }
        return in != e.negated;
    }
    case RefElement::Star:
        break;
    }
    return false;
}

bool refMatch(const std::vector<RefElement>& pattern, const std::vector<char32_t>& text)
{
    std::vector<char32_t> folded;
    for (char32_t c : text)
        folded.push_back(QChar::toCaseFolded(c));
    const std::size_t n = folded.size();
    std::vector<char> cur(n + 1, 0), next(n + 1, 0);
    cur[0] = 1;
    for (const RefElement& e : pattern) {
        if (e.kind == RefElement::Star) {
            char any = 0;
            for (std::size_t j = 0; j <= n; ++j) {
                any = any || cur[j];
                next[j] = any;
            }
        } else {
            next[0] = 0;
            for (std::size_t j = 0; j < n; ++j)
                next[j + 1] = cur[j] && refElementMatches(e, folded[j]);
        }
        std::swap(cur, next);
    }
    return cur[n] != 0;
}

QString decode(const uint8_t* data, size_t size, bool utf16)
{
    if (utf16) {
        // Copied, as the units need not be aligned in the input.
        QString s(qsizetype(size / 2), Qt::Uninitialized);
        std::memcpy(s.data(), data, size / 2 * 2);
        return s;
    }
    return QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));
}

std::optional<Criterion> parseOrFail(const QString& text)
{
    try {
        return Criterion::parse(text);
    } catch (const StoreError& e) {
        check(!e.description().isEmpty());
        return std::nullopt;
    }
}

void checkPattern(const QString& patternText, const QString& body)
{
    QString error;
    const std::optional<LikePattern> pattern = LikePattern::compile(patternText, error);

    const std::vector<char32_t> p = codePoints(patternText);
    const std::vector<char32_t> t = codePoints(body);
    std::vector<RefElement> ref;
    const bool refValid = refCompile(p, ref);
    check(pattern.has_value() == refValid);
    check(pattern.has_value() == error.isEmpty());
    if (!pattern)
        return;

    const bool matched = pattern->matches(body);
    // The reference costs pattern length times text length.
    if ((p.size() + 1) * (t.size() + 1) <= 4'000'000)
        check(matched == refMatch(ref, t));

    // The same text without its characters beyond Latin-1, matched as Latin-1 bytes.
    QString narrow;
    for (QChar c : body) {
        if (c.unicode() < 0x100)
            narrow.append(c);
    }
    const QByteArray latin1 = narrow.toLatin1();
    const bool narrowMatched = pattern->matches(QLatin1String(latin1));
    check(narrowMatched == pattern->matches(narrow));
    if ((p.size() + 1) * (std::size_t(narrow.size()) + 1) <= 4'000'000)
        check(narrowMatched == refMatch(ref, codePoints(narrow)));

    const QString quoted = QStringLiteral("body LIKE '") +
                           QString(patternText).replace(u'\'', QStringLiteral("''")) + u'\'';
    const std::optional<Criterion> c = parseOrFail(quoted);
    check(c.has_value());
    check(c->matches(FieldValue(body)) == matched);
    check(!c->matches(FieldValue()));
}

// Latin-1 and UTF-16 rows, Null and empty ones, and the text cut over two rows, so
// a find that scans the texts across rows meets places that span rows.
void checkRecordset(const QString& criterion, const QString& body)
{
    const double number = readNumber(body);
    const qsizetype half = body.size() / 2;
    const QString narrow = QString::fromLatin1(body.toLatin1());
    const std::vector<std::array<FieldValue, 2>> texts = {
        {FieldValue(body), FieldValue()},
        {FieldValue(), FieldValue(body)},
        {FieldValue(body.toLower()), FieldValue(body.toUpper())},
        {FieldValue(body.left(half)), FieldValue(QString())},
        {FieldValue(body.mid(half)), FieldValue(u'\u0394' + body)},
        {FieldValue(QStringLiteral("\u03a3") + body), FieldValue(narrow)},
        {FieldValue(narrow), FieldValue(body.left(half))},
        {FieldValue(QString()), FieldValue(body.mid(half))},
    };
    PassageTable rows;
    for (std::size_t r = 0; r < texts.size(); ++r) {
        const FieldValue counter = r == 1 ? FieldValue() : FieldValue(r == 2 ? number : double(r));
        rows.push_back({{counter, r == 2 ? FieldValue(number) : FieldValue(double(r)), texts[r][0],
                         texts[r][1]}});
    }

    const std::optional<Criterion> c = parseOrFail(criterion);
    Recordset rs(rows);
    int changes = 0;
    rs.setRecordChanged([&changes] { ++changes; });
    for (int round = 0; round < 2; ++round) { // the second round uses what was kept
        try {
            rs.moveLast();
            rs.findPrevious(criterion);
            rs.findFirst(criterion);
            check(c.has_value());
        } catch (const StoreError&) {
            check(!c.has_value());
            check(rs.noMatch());
            return;
        }
        const auto count = qsizetype(rows.size());
        std::vector<bool> matching(rows.size());
        for (qsizetype r = 0; r < count; ++r)
            matching[std::size_t(r)] = c->matches(rows.value(std::size_t(r), c->field()));
        // From every row, each way: the nearest matching row, or no match.
        for (qsizetype from = 0; from < count; ++from) {
            for (int step : {+1, -1}) {
                qsizetype expected = -1;
                for (qsizetype r = from + step; r >= 0 && r < count && expected < 0; r += step)
                    expected = matching[std::size_t(r)] ? r : -1;
                rs.setBookmark(Recordset::Bookmark{from});
                if (step > 0)
                    rs.findNext(criterion);
                else
                    rs.findPrevious(criterion);
                check(rs.noMatch() == (expected < 0));
                check(rs.position() == (expected < 0 ? from : expected));
            }
        }
        rs.findFirst(criterion);
        const auto first = std::find(matching.begin(), matching.end(), true);
        check(rs.noMatch() == (first == matching.end()));
        if (first != matching.end())
            check(rs.position() == first - matching.begin());
    }
    check(changes > 0);
}

void checkNumber(const QString& text)
{
    const double value = readNumber(text);
    check(!std::isnan(value));
    if (std::isfinite(value))
        check(readNumber(fieldText(FieldValue(value))) == value);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool utf16 = data[0] & 1;
    ++data;
    --size;
    // The separator is a zero byte, or a zero UTF-16 unit in the UTF-16 mode.
    const size_t unit = utf16 ? 2 : 1;
    size_t split = 0;
    while (split + unit <= size && (data[split] != 0 || (utf16 && data[split + 1] != 0)))
        split += unit;
    const QString criterion = decode(data, split, utf16);
    const size_t rest = split + unit <= size ? split + unit : size;
    const QString body = decode(data + rest, size - rest, utf16);

    checkPattern(criterion, body);
    checkRecordset(criterion, body);
    checkNumber(body);
    checkNumber(criterion);
    return 0;
}
