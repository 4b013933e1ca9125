// SPDX-License-Identifier: GPL-3.0-or-later
#include "criterion.h"

#include <string>

namespace {

// Parses a criterion text into a field, a kind and either a number or a compiled pattern, then
// tests field values against it. The Parser moves one position, m_i, from left to right and leaves
// its results in public members, which Criterion::parse() copies once run() has returned. Errors
// leave by exception through fail(), so a caller never gets a half-read criterion. The two
// constants limit how much of the user's text a message quotes.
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

// ASCII digits only, so readNumberLiteral() can narrow the unit to char without loss.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

QString elided(QStringView text, qsizetype max)
{
    if (text.size() <= max)
        return text.toString();
    // The dots count towards max: with 20, a longer text keeps 17 units. max must be at least 3.
    return text.first(max - 3).toString() + QStringLiteral("...");
}

struct FieldName
{
    const char16_t* name;
    int field;
    bool numeric;
};
// The numeric flag decides which operator a field takes. The "unknown field" message in run()
// spells these names out by hand, so the two must change together.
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

    // Results of run(), meaningful only once it has returned. number is read for Equals and
    // pattern for Like; the other keeps its initial value.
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
        // The name as the user typed it, so messages show the same letter case.
        const QString shownName = name.toString();

        skipBlanks();
        // word() moves m_i even when the word is not LIKE. Going back to this place lets found()
        // quote the wrong operator: "id lik 5" reports "lik".
        const qsizetype operatorAt = m_i;
        // An "=" followed by another operator sign is not taken as equality, so "id == 5" is
        // reported with "==" rather than as a bad number.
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

        // The types are checked before the value is read, so body = 'x' is reported as a type
        // mismatch and not as a missing number.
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
        // One literal must end the text: "id = 5 6" fails with unexpected "6".
        if (!atEnd()) {
            syntaxError(QStringLiteral("unexpected \"%1\" after the end of the criterion")
                            .arg(elided(QStringView(m_text).sliced(m_i).trimmed(), kSnippetMax)));
        }
    }

    // Public because parse() also reports pattern errors through it. The three values go into one
    // arg() call, which substitutes them in a single pass, so a "%3" typed in the criterion is not
    // taken for a placeholder.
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

    // Returns an empty view, with m_i unmoved, when no ASCII letter or underscore stands here. The
    // view points into m_text.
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

    // Copies the literal into ascii in a plain form and converts that: "-1.5E+3" becomes "-1.5e3".
    // A plus sign is dropped, and blanks may follow the leading sign but not the exponent's.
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
            // digits() must be called first: with the operands swapped, "1.5" would skip the call
            // and leave the 5 unread. Digits on either side of the point are enough, so "5." and
            // ".5" pass and "." does not.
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
            // Overwrites the earlier result on purpose of the check below: an exponent needs
            // digits of its own, so "1e" is refused.
            any = digits();
        }
        // A letter, digit or underscore right after the number spoils it. m_i returns to the start
        // so that the message quotes all of "5x". In "1.5.2" the number ends at 1.5, and run()
        // then rejects ".2".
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
                // A quote ends the pattern unless another follows; a pair adds one quote. 'it''s'
                // gives it's, and '' alone gives an empty pattern.
                if (atEnd() || m_text[m_i] != u'\'')
                    return;
                ++m_i;
            }
            pattern.append(c);
        }
    }

    // A reference, not a copy: the text must outlive the parser.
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
    // Only a LIKE criterion gets a pattern, so pattern() may be called only when kind() is Like.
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
    // Tested before the kind, so a Null field fails a LIKE as well, even LIKE '*'.
    if (isNull(value))
        return false;
    if (m_kind == Kind::Equals)
        return fieldNumber(value) == m_number;
    // Dereferenced without a check: parse() never returns a Like criterion whose pattern is empty.
    return m_pattern->matches(fieldText(value));
}
