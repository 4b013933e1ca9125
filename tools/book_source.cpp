#include "book_source.h"

#include <QMap>
#include <QStringList>

#include <optional>

namespace {

struct SourceError
{
    QString message;
};

class SourceParser
{
public:
    explicit SourceParser(const QStringList& lines) : m_lines(lines) {}

    std::vector<BookRow> parse()
    {
        for (m_at = 0; m_at < m_lines.size(); ++m_at) {
            const QString line = m_lines[m_at].trimmed();
            if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
                continue;
            int split = 0;
            while (split < line.size() && !line[split].isSpace())
                ++split;
            const QString word = line.left(split);
            const QString rest = line.mid(word.size()).trimmed();
            if (word == QLatin1String("record"))
                startRecord(rest);
            else if (word == QLatin1String("header") || word == QLatin1String("body"))
                field(word, rest);
            else
                error(QStringLiteral("expected \"record\", \"header\" or \"body\", found \"%1\"")
                          .arg(word));
        }
        finishRecord();
        return m_rows;
    }

    // The line of the source where each record begins, by position.
    const std::vector<int>& recordLines() const { return m_recordLines; }

private:
    [[noreturn]] void error(const QString& what) const
    {
        throw SourceError{QStringLiteral("line %1: %2").arg(m_at + 1).arg(what)};
    }

    std::optional<qint32> number(const QString& text, const QString& what) const
    {
        if (text == QLatin1String("null"))
            return std::nullopt;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok)
            error(QStringLiteral("%1 must be a whole number or null, not \"%2\"").arg(what, text));
        return v;
    }

    void startRecord(const QString& rest)
    {
        finishRecord();
        const QStringList parts = rest.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (parts.size() != 2)
            error(QStringLiteral("expected \"record MYCOUNTER ID\""));
        m_current = BookRow{number(parts[0], QStringLiteral("mycounter")),
                            number(parts[1], QStringLiteral("id")), std::nullopt, std::nullopt};
        m_hasHeader = m_hasBody = false;
        m_recordLines.push_back(m_at + 1);
    }

    void finishRecord()
    {
        if (!m_current)
            return;
        if (!m_hasHeader || !m_hasBody)
            throw SourceError{
                QStringLiteral("line %1: the record has no %2 line")
                    .arg(m_recordLines.back())
                    .arg(m_hasHeader ? QStringLiteral("body") : QStringLiteral("header"))};
        m_rows.push_back(*m_current);
        m_current.reset();
    }

    void field(const QString& name, const QString& rest)
    {
        if (!m_current)
            error(QStringLiteral("\"%1\" before the first record").arg(name));
        bool& seen = name == QLatin1String("header") ? m_hasHeader : m_hasBody;
        if (seen)
            error(QStringLiteral("the record has a second %1 line").arg(name));
        seen = true;
        std::optional<QString> value;
        if (rest != QLatin1String("null")) {
            QString text = literals(rest);
            // Further lines that begin with a quote continue the value.
            while (m_at + 1 < m_lines.size() &&
                   m_lines[m_at + 1].trimmed().startsWith(QLatin1Char('"'))) {
                ++m_at;
                text += literals(m_lines[m_at].trimmed());
            }
            value = text;
        }
        if (name == QLatin1String("header"))
            m_current->header = value;
        else
            m_current->body = value;
    }

    // One or more double-quoted literals, separated by blanks, concatenated.
    QString literals(const QString& text) const
    {
        if (!text.startsWith(QLatin1Char('"')))
            error(QStringLiteral("expected null or a text in double quotes"));
        QString out;
        int i = 0;
        while (i < text.size()) {
            if (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')) {
                ++i;
                continue;
            }
            if (text[i] != QLatin1Char('"'))
                error(QStringLiteral("unexpected \"%1\" after a text").arg(text.mid(i)));
            ++i;
            bool closed = false;
            while (i < text.size()) {
                const QChar c = text[i++];
                if (c == QLatin1Char('"')) {
                    closed = true;
                    break;
                }
                if (c != QLatin1Char('\\')) {
                    out += c;
                    continue;
                }
                if (i >= text.size())
                    break;
                const QChar e = text[i++];
                switch (e.unicode()) {
                case 'n':
                    out += QLatin1Char('\n');
                    break;
                case 'r':
                    out += QLatin1Char('\r');
                    break;
                case 't':
                    out += QLatin1Char('\t');
                    break;
                case '\\':
                case '"':
                    out += e;
                    break;
                case 'u': {
                    bool ok = false;
                    const ushort code = text.mid(i, 4).toUShort(&ok, 16);
                    if (!ok || text.mid(i, 4).size() != 4)
                        error(QStringLiteral("\\u needs four hexadecimal digits"));
                    out += QChar(code);
                    i += 4;
                    break;
                }
                default:
                    error(QStringLiteral("unknown escape \\%1").arg(e));
                }
            }
            if (!closed)
                error(QStringLiteral("the text has no closing double quote"));
        }
        return out;
    }

    QStringList m_lines;
    int m_at = 0;
    std::vector<BookRow> m_rows;
    std::vector<int> m_recordLines;
    std::optional<BookRow> m_current;
    bool m_hasHeader = false;
    bool m_hasBody = false;
};

// The book's numbering: the records carry mycounter 1 to N, once each, in order.
} // namespace

QString bookNumberingError(const BookSource& source)
{
    const std::vector<BookRow>& rows = source.rows;
    const std::vector<int>& lines = source.lines;
    QMap<qint32, int> seen; // mycounter -> line of its record
    for (size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].mycounter)
            return QStringLiteral("line %1: the record has no mycounter").arg(lines[i]);
        const qint32 n = *rows[i].mycounter;
        if (seen.contains(n))
            return QStringLiteral("line %1: mycounter %2 is used twice (first at line %3)")
                .arg(lines[i])
                .arg(n)
                .arg(seen.value(n));
        seen.insert(n, lines[i]);
    }
    const int count = int(rows.size());
    for (int n = 1; n <= count; ++n)
        if (!seen.contains(n))
            return QStringLiteral("mycounter %1 is missing: the records must be numbered 1 to %2")
                .arg(n)
                .arg(count);
    for (size_t i = 0; i < rows.size(); ++i)
        if (*rows[i].mycounter != int(i) + 1)
            return QStringLiteral("line %1: mycounter %2 is out of order: the records must "
                                  "stand in reading order, numbered 1 to %3")
                .arg(lines[i])
                .arg(*rows[i].mycounter)
                .arg(count);
    return {};
}

bool parseBookSource(const QString& input, BookSource* source, QString* error)
{
    QString text = input;
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    SourceParser parser(text.split(QLatin1Char('\n')));
    try {
        source->rows = parser.parse();
    } catch (const SourceError& e) {
        if (error)
            *error = e.message;
        return false;
    }
    source->lines = parser.recordLines();
    return true;
}
