// SPDX-License-Identifier: GPL-3.0-or-later
#include "book_source.h"

#include <QBuffer>
#include <QFileDevice>
#include <QMap>
#include <QStringList>

namespace {

// Turns a line-based text into book records and checks their numbering. A record has no end mark:
// it is complete when the next "record" line or the end of the input arrives, so the finished one
// waits in m_ready while m_current takes the new one. A fault at any depth is thrown as
// SourceError and caught in next(), which keeps its message for error(). parseBookSource() runs
// the reader over a whole text, and bookNumberingError() judges rows already read.
struct SourceError
{
    QString message;
    bool encoding = false; // the text is not UTF-8, or cannot be read
};

} // namespace

BookSourceReader::BookSourceReader(QIODevice* source) : m_source(source) {}

bool BookSourceReader::next(BookRow* row)
{
    // A fault is final: once one is stored, further calls return false without reading on.
    if (!m_error.isEmpty())
        return false;
    try {
        while (!m_ready) {
            // Tested only while nothing is ready, so the last record, completed at the end of the
            // input, is still handed out; the call after it returns false.
            if (m_done)
                return false;
            if (const std::optional<QString> line = readLine()) {
                parseLine(*line);
            } else {
                m_done = true;
                finishRecord();
            }
        }
    } catch (const SourceError& e) {
        // Stored first, so that checkRestIsText() can replace it with an encoding fault found
        // further on.
        m_error = e.message;
        if (!e.encoding)
            checkRestIsText();
        return false;
    }
    *row = std::move(*m_ready);
    m_recordLine = m_readyLine;
    // Moving out of an optional leaves it engaged; without the reset the next call would hand out
    // a moved-from row.
    m_ready.reset();
    return true;
}

// The next line without its line break, decoded; nullopt at the end.
std::optional<QString> BookSourceReader::readLine()
{
    std::optional<QString> line = peekLine();
    if (line)
        ++m_line;
    // The line counts as read only here, so peeking never changes m_line.
    m_peeked.reset();
    return line;
}

std::optional<QString> BookSourceReader::peekLine()
{
    if (m_peeked)
        return m_peeked;
    // A blank line still carries its '\n', so an empty result means the end or a failed read.
    QByteArray raw = m_source->readLine();
    if (raw.isEmpty()) {
        // A read that fails is not the end of the book.
        const auto* file = qobject_cast<const QFileDevice*>(m_source);
        if (file ? file->error() != QFileDevice::NoError : !m_source->atEnd())
            throw SourceError{QStringLiteral("line %1: cannot be read: %2")
                                  .arg(QString::number(m_line + 1), m_source->errorString()),
                              true};
        return std::nullopt;
    }
    // Takes off "\n" or "\r\n"; other trailing blanks stay for the callers to trim.
    if (raw.endsWith('\n'))
        raw.chop(1);
    if (raw.endsWith('\r'))
        raw.chop(1);
    QString text = m_utf8(raw);
    if (m_utf8.hasError())
        throw SourceError{QStringLiteral("line %1: the source is not UTF-8").arg(m_line + 1), true};
    // m_line is still 0 only for the first line. A byte order mark left there would stick to the
    // first word, and "record" would not be recognised.
    if (m_line == 0 && text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    m_peeked = text;
    return m_peeked;
}

// After a fault in the records, the rest is still read: a source that is not
// UTF-8 is reported as such wherever that shows.
void BookSourceReader::checkRestIsText()
{
    try {
        // The lines are not parsed, so no later record fault can displace the first one;
        // readLine() throws only for text that cannot be decoded or read.
        while (readLine()) {
        }
    } catch (const SourceError& e) {
        m_error = e.message;
    }
}

void BookSourceReader::parseLine(const QString& text)
{
    const QString line = text.trimmed();
    // A comment takes a whole line. After a value, as in header "a" # x, the '#' is a fault.
    if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
        return;
    int split = 0;
    // "record 3 7" gives the word "record" and the rest "3 7"; a line of one word gives an empty
    // rest.
    while (split < line.size() && !line[split].isSpace())
        ++split;
    const QString word = line.left(split);
    const QString rest = line.mid(word.size()).trimmed();
    if (word == QLatin1String("record"))
        startRecord(rest);
    else if (word == QLatin1String("header") || word == QLatin1String("body"))
        field(word, rest);
    else
        fail(QStringLiteral("expected \"record\", \"header\" or \"body\", found \"%1\"").arg(word));
}

void BookSourceReader::fail(const QString& what) const
{
    // m_line is the last line consumed, so a fault in a continuation line is reported at that
    // line, not at the one where the value began.
    throw SourceError{QStringLiteral("line %1: %2").arg(QString::number(m_line), what)};
}

std::optional<qint32> BookSourceReader::number(const QString& text, const QString& what) const
{
    // Zero and negative numbers pass here; whether mycounter fits the sequence is left to
    // bookNumberingError().
    if (text == QLatin1String("null"))
        return std::nullopt;
    bool ok = false;
    const int v = text.toInt(&ok);
    if (!ok)
        fail(QStringLiteral("%1 must be a whole number or null, not \"%2\"").arg(what, text));
    return v;
}

void BookSourceReader::startRecord(const QString& rest)
{
    // Must come before m_current and the flags are overwritten. An incomplete previous record is
    // therefore reported ahead of any fault in this line.
    finishRecord();
    const QStringList parts = rest.simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        fail(QStringLiteral("expected \"record MYCOUNTER ID\""));
    m_current = BookRow{number(parts[0], QStringLiteral("mycounter")),
                        number(parts[1], QStringLiteral("id")), std::nullopt, std::nullopt};
    m_currentLine = m_line;
    m_hasHeader = m_hasBody = false;
}

void BookSourceReader::finishRecord()
{
    if (!m_current)
        return;
    // Reported at the record's own first line, since m_line has already moved on. If both lines
    // are missing, the header is named.
    if (!m_hasHeader || !m_hasBody)
        throw SourceError{QStringLiteral("line %1: the record has no %2 line")
                              .arg(QString::number(m_currentLine), m_hasHeader
                                                                       ? QStringLiteral("body")
                                                                       : QStringLiteral("header"))};
    m_ready = std::move(m_current);
    m_readyLine = m_currentLine;
    m_current.reset();
}

void BookSourceReader::field(const QString& name, const QString& rest)
{
    if (!m_current)
        fail(QStringLiteral("\"%1\" before the first record").arg(name));
    // A reference, so the assignment below marks whichever of the two flags was chosen.
    bool& seen = name == QLatin1String("header") ? m_hasHeader : m_hasBody;
    if (seen)
        fail(QStringLiteral("the record has a second %1 line").arg(name));
    seen = true;
    std::optional<QString> value;
    // Only the bare word null means no value; "" is an empty text and "null" in quotes is a text
    // of four letters.
    if (rest != QLatin1String("null")) {
        // Lines are joined without a break: "ab" followed by "cd" gives abcd, and a line break
        // must be written as \n. Peeking leaves the first line that does not continue the value to
        // parseLine(); a blank or '#' line ends it too.
        QString text = literals(rest);
        // Further lines that begin with a quote continue the value.
        for (std::optional<QString> more = peekLine();
             more && more->trimmed().startsWith(QLatin1Char('"')); more = peekLine())
            text += literals(readLine()->trimmed());
        value = text;
    }
    if (name == QLatin1String("header"))
        m_current->header = value;
    else
        m_current->body = value;
}

// One or more double-quoted literals, separated by blanks, concatenated.
QString BookSourceReader::literals(const QString& text) const
{
    if (!text.startsWith(QLatin1Char('"')))
        fail(QStringLiteral("expected null or a text in double quotes"));
    QString out;
    // No escape yields more characters than it takes up, so the input's length is enough.
    out.reserve(text.size());
    int i = 0;
    // Each round skips a blank or reads one literal. Blanks between literals are optional: "a" "b"
    // and "a""b" both give ab.
    while (i < text.size()) {
        if (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')) {
            ++i;
            continue;
        }
        if (text[i] != QLatin1Char('"'))
            fail(QStringLiteral("unexpected \"%1\" after a text").arg(text.mid(i)));
        ++i;
        bool closed = false;
        while (i < text.size()) {
            // Copies the run up to the next quote or backslash in one piece.
            int plain = i;
            while (plain < text.size() && text[plain] != QLatin1Char('"') &&
                   text[plain] != QLatin1Char('\\'))
                ++plain;
            out += QStringView(text).mid(i, plain - i);
            i = plain;
            if (i >= text.size())
                break;
            const QChar c = text[i++];
            if (c == QLatin1Char('"')) {
                closed = true;
                break;
            }
            // A backslash as the last character leaves closed false and is reported as a missing
            // closing quote.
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
                    fail(QStringLiteral("\\u needs four hexadecimal digits"));
                out += QChar(code);
                i += 4;
                break;
            }
            default:
                fail(QStringLiteral("unknown escape \\%1").arg(e));
            }
        }
        if (!closed)
            fail(QStringLiteral("the text has no closing double quote"));
    }
    return out;
}

// The book's numbering: the records carry mycounter 1 to N, once each, in order.
QString bookNumberingError(const BookSource& source)
{
    const std::vector<BookRow>& rows = source.rows;
    const std::vector<int>& lines = source.lines;
    // The checks run in a fixed order: null or repeated numbers, then gaps, then order. lines must
    // run parallel to rows.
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
    // N distinct numbers that include 1 to N are exactly 1 to N, so past this loop only the order
    // can be wrong: 1, 2, 4 stops here with 3 missing, while 1, 3, 2 goes on and fails at its
    // second record.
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

bool parseBookSource(const QString& text, BookSource* source, QString* error)
{
    QByteArray bytes = text.toUtf8();
    // QBuffer works on bytes itself, not on a copy, so bytes must outlive the reader.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    BookSourceReader reader(&buffer);
    // Collected apart, so that *source stays untouched when a later record is faulty.
    BookSource parsed;
    BookRow row;
    while (reader.next(&row)) {
        parsed.rows.push_back(std::move(row));
        parsed.lines.push_back(reader.recordLine());
    }
    if (!reader.error().isEmpty()) {
        if (error)
            *error = reader.error();
        return false;
    }
    *source = std::move(parsed);
    return true;
}
