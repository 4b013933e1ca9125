#include "criteria.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

namespace {

// One code point at i (a surrogate pair read as one; a lone surrogate as itself).
char32_t codePointAt(QStringView s, qsizetype i, qsizetype& next)
{
    const char16_t u = s[i].unicode();
    if (QChar::isHighSurrogate(u) && i + 1 < s.size() &&
        QChar::isLowSurrogate(s[i + 1].unicode())) {
        next = i + 2;
        return QChar::surrogateToUcs4(u, s[i + 1].unicode());
    }
    next = i + 1;
    return u;
}

qsizetype stepBack(QStringView s, qsizetype i)
{
    if (i >= 2 && QChar::isLowSurrogate(s[i - 1].unicode()) &&
        QChar::isHighSurrogate(s[i - 2].unicode()))
        return i - 2;
    return i - 1;
}

void appendCodePoint(QString& s, char32_t c)
{
    if (QChar::requiresSurrogates(c)) {
        s.append(QChar(QChar::highSurrogate(c)));
        s.append(QChar(QChar::lowSurrogate(c)));
    } else {
        s.append(QChar(char16_t(c)));
    }
}

QString codePointText(char32_t c)
{
    QString s;
    appendCodePoint(s, c);
    return s;
}

bool restEquals(const char16_t* at, const char16_t* needle, qsizetype k)
{
    return std::memcmp(at + 1, needle + 1, std::size_t(k - 1) * sizeof(char16_t)) == 0;
}

// Tests the places whose bits are set in mask (two bits per place, from i on).
qsizetype firstOfMask(unsigned mask, const char16_t* h, qsizetype i, const char16_t* needle,
                      qsizetype k)
{
    while (mask != 0) {
        const int bit = __builtin_ctz(mask);
        const qsizetype at = i + bit / 2;
        if (restEquals(h + at, needle, k))
            return at;
        mask &= ~(3u << bit);
    }
    return -1;
}

#if defined(__x86_64__) || defined(__i386__)
// Sixteen places at a time, where the processor has AVX2.
__attribute__((target("avx2"))) qsizetype findLiteralAvx2(const char16_t* h, qsizetype& i,
                                                          qsizetype lastStart,
                                                          const char16_t* needle, qsizetype k)
{
    const __m256i first = _mm256_set1_epi16(short(needle[0]));
    const __m256i last = _mm256_set1_epi16(short(needle[k - 1]));
    for (; i + 15 <= lastStart; i += 16) {
        const __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i));
        const __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(h + i + k - 1));
        const unsigned mask = unsigned(_mm256_movemask_epi8(
            _mm256_and_si256(_mm256_cmpeq_epi16(a, first), _mm256_cmpeq_epi16(b, last))));
        const qsizetype at = firstOfMask(mask, h, i, needle, k);
        if (at >= 0)
            return at;
    }
    return -1;
}

const bool kHasAvx2 = __builtin_cpu_supports("avx2");
#endif

// The first place at or after `from` where needle (not empty) stands in text. Several
// places are tested at once on the needle's first and last characters, and only
// where both agree is the rest compared.
qsizetype findLiteral(QStringView text, QStringView needle, qsizetype from)
{
    const qsizetype k = needle.size();
    const qsizetype lastStart = text.size() - k;
    const char16_t* h = text.utf16();
    const char16_t* nd = needle.utf16();
    qsizetype i = from;
#if defined(__x86_64__) || defined(__i386__)
    if (kHasAvx2) {
        const qsizetype at = findLiteralAvx2(h, i, lastStart, nd, k);
        if (at >= 0)
            return at;
    }
#endif
#if defined(__SSE2__)
    const __m128i first = _mm_set1_epi16(short(nd[0]));
    const __m128i last = _mm_set1_epi16(short(nd[k - 1]));
    for (; i + 7 <= lastStart; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(h + i + k - 1));
        const unsigned mask = unsigned(
            _mm_movemask_epi8(_mm_and_si128(_mm_cmpeq_epi16(a, first), _mm_cmpeq_epi16(b, last))));
        const qsizetype at = firstOfMask(mask, h, i, nd, k);
        if (at >= 0)
            return at;
    }
#endif
    for (; i <= lastStart; ++i) {
        if (h[i] == nd[0] && restEquals(h + i, nd, k))
            return i;
    }
    return -1;
}

} // namespace

bool LikePattern::CharClass::contains(char32_t c) const
{
    bool found = std::find(singles.begin(), singles.end(), c) != singles.end();
    if (!found && !ranges.empty()) {
        // The text is folded, the range is as written: a letter is in [A-C] when any of
        // its cases is.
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
            s.literal.append(QChar(char16_t(t.ch)));
        else
            s.plainLiteral = false;
    };

    qsizetype i = 0;
    int character = 0; // 1-based number of the character at i, for messages
    while (i < pattern.size()) {
        qsizetype next = 0;
        const char32_t c = codePointAt(pattern, i, next);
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
                const char32_t d = codePointAt(pattern, j, after);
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
                p.m_classes.push_back(std::move(cls));
                addToken({Token::Class, 0, int(p.m_classes.size() - 1)});
            }
        } else {
            addToken({Token::Literal, QChar::toCaseFolded(c), -1});
        }
        i = next;
    }
    return p;
}

bool LikePattern::tokenMatches(const Token& t, char32_t c) const
{
    switch (t.kind) {
    case Token::Literal:
        return c == t.ch;
    case Token::AnyChar:
        return true;
    case Token::Digit:
        return c >= U'0' && c <= U'9';
    case Token::Class:
        return m_classes[std::size_t(t.classIndex)].contains(c);
    }
    return false;
}

// The end of the segment's match starting at `at`, or -1.
qsizetype LikePattern::matchAt(const Segment& s, QStringView text, qsizetype at) const
{
    if (s.plainLiteral) {
        if (text.size() - at < s.literal.size() ||
            text.sliced(at, s.literal.size()) != QStringView(s.literal))
            return -1;
        return at + s.literal.size();
    }
    qsizetype q = at;
    for (const Token& t : s.tokens) {
        if (q >= text.size())
            return -1;
        qsizetype next = 0;
        if (!tokenMatches(t, codePointAt(text, q, next)))
            return -1;
        q = next;
    }
    return q;
}

// The leftmost match of a non-empty segment at or after `from` (a character
// boundary); its start, or -1.
qsizetype LikePattern::findFrom(const Segment& s, QStringView text, qsizetype from,
                                qsizetype& matchEnd) const
{
    if (s.plainLiteral) {
        const qsizetype at = findLiteral(text, s.literal, from);
        if (at >= 0)
            matchEnd = at + s.literal.size();
        return at;
    }
    const Token& lead = s.tokens.front();
    const bool leadIsUnit = lead.kind == Token::Literal && !QChar::requiresSurrogates(lead.ch) &&
                            !QChar::isSurrogate(lead.ch);
    qsizetype p = from;
    while (p < text.size()) {
        if (leadIsUnit) {
            // Jump to the next place where the first character can match.
            p = text.indexOf(QChar(char16_t(lead.ch)), p);
            if (p < 0)
                return -1;
        }
        const qsizetype end = matchAt(s, text, p);
        if (end >= 0) {
            matchEnd = end;
            return p;
        }
        codePointAt(text, p, p);
    }
    return -1;
}

// The pattern is S0 * S1 * ... * Sk, where every token of a segment takes exactly one
// character. S0 must match at the start and Sk at the end; the middle segments are
// taken at their leftmost places in turn, which is never worse than any later place,
// so one pass decides the match without backtracking.
bool LikePattern::matchesFolded(QStringView text) const
{
    const Segment& head = m_segments.front();
    if (m_segments.size() == 1)
        return matchAt(head, text, 0) == text.size();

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
    qsizetype start = text.size();
    if (tail.plainLiteral) {
        start -= tail.literal.size();
    } else {
        for (std::size_t k = 0; k < tail.tokens.size() && start >= pos; ++k)
            start = start > 0 ? stepBack(text, start) : -1;
    }
    return start >= pos && matchAt(tail, text, start) == text.size();
}

QString foldForMatch(const QString& text)
{
    const qsizetype n = text.size();
    const char16_t* s = QStringView(text).utf16();
    QString folded; // made at the first character that changes
    bool changed = false;
    for (qsizetype i = 0; i < n;) {
        const qsizetype at = i;
        char32_t c = s[i];
        char32_t f;
        if (c < 0x80) {
            f = (c >= U'A' && c <= U'Z') ? c + 32 : c;
            ++i;
        } else {
            c = codePointAt(text, at, i);
            f = QChar::toCaseFolded(c);
        }
        if (!changed && f != c) {
            folded.reserve(n);
            folded.append(QStringView(text).first(at));
            changed = true;
        }
        if (changed)
            appendCodePoint(folded, f);
    }
    return changed ? folded : text;
}

bool LikePattern::matches(QStringView text) const
{
    return matchesFolded(foldForMatch(text.toString()));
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
    if (text.size() <= max)
        return text.toString();
    return text.first(max - 3).toString() + QStringLiteral("...");
}

struct FieldName
{
    const char16_t* name;
    int field;
    bool numeric;
};
constexpr FieldName kFields[] = {
    {u"mycounter", FieldCounter, true},
    {u"id", FieldId, true},
    {u"header", FieldHeader, false},
    {u"body", FieldBody, false},
};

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
        const qsizetype operatorAt = m_i;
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
        qsizetype end = m_i;
        while (end < m_text.size() && !isBlank(m_text[end]))
            ++end;
        return QStringLiteral("\"%1\"").arg(
            elided(QStringView(m_text).sliced(m_i, end - m_i), kSnippetMax));
    }

    void readNumberLiteral()
    {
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
            any = digits();
        }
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
            if (c == u'\'') {
                if (atEnd() || m_text[m_i] != u'\'')
                    return;
                ++m_i;
            }
            pattern.append(c);
        }
    }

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
    if (isNull(value))
        return false;
    if (m_kind == Kind::Equals)
        return fieldNumber(value) == m_number;
    return m_pattern->matches(fieldText(value));
}

std::shared_ptr<const Criterion> RecordsetCache::criterion(const QString& text)
{
    const auto hit = std::find_if(m_criteria.begin(), m_criteria.end(),
                                  [&text](const auto& entry) { return entry.first == text; });
    if (hit != m_criteria.end()) {
        std::rotate(m_criteria.begin(), hit, hit + 1);
        return m_criteria.front().second;
    }
    auto compiled = std::make_shared<const Criterion>(Criterion::parse(text));
    m_criteria.insert(m_criteria.begin(), {text, compiled});
    if (m_criteria.size() > kCriteriaKept)
        m_criteria.pop_back();
    return compiled;
}

const std::vector<double>& RecordsetCache::numbers(const PassageTable& rows, int field)
{
    std::vector<double>& column = m_numbers[field];
    if (!m_numbersReady[field]) {
        column.resize(rows.size());
        for (std::size_t r = 0; r < rows.size(); ++r) {
            const FieldValue& v = rows[r].fields[std::size_t(field)];
            // NaN equals no number, which is what a Null field must do.
            column[r] = isNull(v) ? std::numeric_limits<double>::quiet_NaN() : fieldNumber(v);
        }
        m_numbersReady[field] = true;
    }
    return column;
}

const QString* RecordsetCache::folded(const PassageTable& rows, int field, qsizetype row)
{
    auto& state = m_foldState[field];
    auto& texts = m_folded[field];
    if (state.empty()) {
        state.assign(rows.size(), 0);
        texts.resize(rows.size());
    }
    const auto r = std::size_t(row);
    if (state[r] == 0) {
        const FieldValue& v = rows[r].fields[std::size_t(field)];
        if (isNull(v)) {
            state[r] = 1;
        } else {
            texts[r] = foldForMatch(fieldText(v));
            state[r] = 2;
        }
    }
    return state[r] == 2 ? &texts[r] : nullptr;
}

qsizetype RecordsetCache::find(const PassageTable& rows, const Criterion& c, qsizetype from,
                               int step)
{
    const auto count = qsizetype(rows.size());
    if (c.kind() == Criterion::Kind::Equals) {
        const std::vector<double>& column = numbers(rows, c.field());
        const double wanted = c.number();
        for (qsizetype r = from; r >= 0 && r < count; r += step) {
            if (column[std::size_t(r)] == wanted)
                return r;
        }
        return -1;
    }
    const LikePattern& pattern = c.pattern();
    for (qsizetype r = from; r >= 0 && r < count; r += step) {
        const QString* text = folded(rows, c.field(), r);
        if (text && pattern.matchesFolded(*text))
            return r;
    }
    return -1;
}
