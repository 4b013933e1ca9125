// SPDX-License-Identifier: GPL-3.0-or-later
#include "ini_file.h"

#include <QStringDecoder>

#include <algorithm>
#include <cstring>

namespace {

bool isBlank(char c)
{
    return c == ' ' || c == '\t';
}

QByteArrayView trimmedBlanks(QByteArrayView v)
{
    qsizetype b = 0;
    qsizetype e = v.size();
    while (b < e && isBlank(v[b]))
        ++b;
    while (e > b && isBlank(v[e - 1]))
        --e;
    return v.sliced(b, e - b);
}

char asciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

// Names compare by ASCII letter case only, so no other script's folding can
// make two different names one.
bool sameName(QByteArrayView a, QByteArrayView b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (asciiLower(a[i]) != asciiLower(b[i]))
            return false;
    }
    return true;
}

struct Line
{
    qsizetype begin = 0;
    qsizetype end = 0;     // before the line ending
    qsizetype lineEnd = 0; // after it
};

// The lines of [pos, limit) one by one. The next LF and the next CR are each
// searched for once and remembered, so a file that uses only one of them is
// still read in one pass.
class LineReader
{
public:
    LineReader(const QByteArray& content, qsizetype pos, qsizetype limit)
        : m_data(content.constData()), m_pos(pos), m_limit(limit)
    {}

    bool next(Line& line)
    {
        if (m_pos >= m_limit)
            return false;
        const qsizetype lf = nextOf('\n', m_nextLf);
        const qsizetype cr = nextOf('\r', m_nextCr);
        line.begin = m_pos;
        if (cr < lf) {
            line.end = cr;
            line.lineEnd = cr + 1 == lf && lf < m_limit ? lf + 1 : cr + 1;
        } else {
            line.end = lf;
            line.lineEnd = lf < m_limit ? lf + 1 : lf;
        }
        m_pos = line.lineEnd;
        return true;
    }

private:
    qsizetype nextOf(char c, qsizetype& cached) const
    {
        if (cached < m_pos) {
            const void* hit = std::memchr(m_data + m_pos, c, size_t(m_limit - m_pos));
            cached = hit ? static_cast<const char*>(hit) - m_data : m_limit;
        }
        return cached;
    }

    const char* m_data;
    qsizetype m_pos;
    qsizetype m_limit;
    qsizetype m_nextLf = -1;
    qsizetype m_nextCr = -1;
};

// The first non-blank character of the line, or its end.
qsizetype firstNonBlank(const QByteArray& content, const Line& line)
{
    qsizetype p = line.begin;
    while (p < line.end && isBlank(content[p]))
        ++p;
    return p;
}

bool isCommentOrBlank(const QByteArray& content, const Line& line)
{
    const qsizetype p = firstNonBlank(content, line);
    return p == line.end || content[p] == ';' || content[p] == '#';
}

// UTF-8 to text; a byte order mark at the start is a character of the value
// (QString::fromUtf8 would drop it).
QString fromUtf8(QByteArrayView bytes)
{
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isHexDigit(QChar c)
{
    return c.unicode() < 0x80 && hexDigit(char(c.unicode())) >= 0;
}

// The escapes the older version's QSettings wrote: \\ \" \0 \a \b \f \n \r \t \v
// and \x with hexadecimal digits. Anything else stays as it is.
QString unescaped(QByteArrayView v)
{
    QString out;
    qsizetype run = 0; // start of the bytes not yet copied
    qsizetype i = 0;
    auto flush = [&](qsizetype upTo) { out += fromUtf8(v.sliced(run, upTo - run)); };
    while (i < v.size()) {
        if (v[i] != '\\' || i + 1 == v.size()) {
            ++i;
            continue;
        }
        const char c = v[i + 1];
        std::optional<char16_t> named;
        switch (c) {
        case '"':
        case '\\':
            named = char16_t(c);
            break;
        case '0':
            named = u'\0';
            break;
        case 'a':
            named = u'\a';
            break;
        case 'b':
            named = u'\b';
            break;
        case 'f':
            named = u'\f';
            break;
        case 'n':
            named = u'\n';
            break;
        case 'r':
            named = u'\r';
            break;
        case 't':
            named = u'\t';
            break;
        case 'v':
            named = u'\v';
            break;
        default:
            break;
        }
        if (named) {
            flush(i);
            out += QChar(*named);
            i += 2;
            run = i;
            continue;
        }
        if (c == 'x') {
            qsizetype j = i + 2;
            char16_t unit = 0;
            while (j < v.size() && j < i + 6 && hexDigit(v[j]) >= 0)
                unit = char16_t(unit * 16 + hexDigit(v[j++]));
            if (j > i + 2) {
                flush(i);
                out += QChar(unit);
                i = j;
                run = i;
                continue;
            }
        }
        ++i; // an unknown escape stays as it is
    }
    flush(v.size());
    return out;
}

// text with the escapes QSettings wrote, exactly as it wrote them: control
// characters as \x and a hexadecimal number, and a hexadecimal digit after
// one of those as \x too, so that no escape runs into the next character.
QByteArray escaped(QStringView text)
{
    QByteArray out;
    qsizetype run = 0;
    bool hexMayFollow = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        const char* named = nullptr;
        // A digit written as \x keeps the next one from running into it too.
        bool asHex = hexMayFollow && isHexDigit(text[i]);
        hexMayFollow = asHex;
        if (!asHex) {
            switch (c) {
            case u'\0':
                named = "\\0";
                hexMayFollow = true;
                break;
            case u'\a':
                named = "\\a";
                break;
            case u'\b':
                named = "\\b";
                break;
            case u'\f':
                named = "\\f";
                break;
            case u'\n':
                named = "\\n";
                break;
            case u'\r':
                named = "\\r";
                break;
            case u'\t':
                named = "\\t";
                break;
            case u'\v':
                named = "\\v";
                break;
            case u'"':
                named = "\\\"";
                break;
            case u'\\':
                named = "\\\\";
                break;
            default:
                if (c < 0x20) {
                    asHex = true;
                    hexMayFollow = true;
                }
                break;
            }
        }
        if (!named && !asHex)
            continue;
        out += text.sliced(run, i - run).toUtf8();
        if (named)
            out += named;
        else
            out += "\\x" + QByteArray::number(c, 16);
        run = i + 1;
    }
    out += text.sliced(run).toUtf8();
    return out;
}

// QSettings wrote a text that begins with '@' with one '@' more.
constexpr QLatin1String kDoubledAt("@@");

} // namespace

IniFile::IniFile(QByteArray content)
    : m_content(std::move(content)), m_start(m_content.startsWith("\xef\xbb\xbf") ? 3 : 0)
{}

const QList<IniFile::Body>& IniFile::bodies(QByteArrayView section) const
{
    if (m_haveBodies && m_bodiesOf == section)
        return m_bodies;
    m_bodies.clear();
    bool inSection = false;
    LineReader lines(m_content, m_start, m_content.size());
    Line line;
    while (lines.next(line)) {
        const qsizetype p = firstNonBlank(m_content, line);
        if (p == line.end || m_content[p] != '[')
            continue;
        const void* close =
            std::memchr(m_content.constData() + p + 1, ']', size_t(line.end - p - 1));
        if (!close)
            continue;
        const qsizetype closeAt = static_cast<const char*>(close) - m_content.constData();
        if (inSection)
            m_bodies.last().end = line.begin;
        const QByteArrayView name =
            trimmedBlanks(QByteArrayView(m_content).sliced(p + 1, closeAt - p - 1));
        inSection = sameName(name, section);
        if (inSection)
            m_bodies.append(Body{line.lineEnd, m_content.size(), name == section});
    }
    m_bodiesOf = section.toByteArray();
    m_haveBodies = true;
    return m_bodies;
}

QList<IniFile::Entry> IniFile::entries(QByteArrayView section, QByteArrayView key) const
{
    QList<Entry> found;
    const QByteArrayView all(m_content);
    for (const Body& body : bodies(section)) {
        LineReader lines(m_content, body.begin, body.end);
        Line line;
        while (lines.next(line)) {
            if (isCommentOrBlank(m_content, line))
                continue;
            const QByteArrayView text = all.sliced(line.begin, line.end - line.begin);
            const qsizetype eq = text.indexOf('=');
            if (eq < 0)
                continue;
            const QByteArrayView name = trimmedBlanks(text.first(eq));
            if (name.isEmpty() || (!key.isNull() && !sameName(name, key)))
                continue;
            found.append(
                Entry{line.begin, line.end, line.lineEnd, name, text.sliced(eq + 1), body.spelt});
        }
    }
    return found;
}

qsizetype IniFile::counted(const QList<Entry>& found)
{
    for (qsizetype i = found.size() - 1; i >= 0; --i) {
        if (found[i].spelt)
            return i;
    }
    return found.size() - 1;
}

std::optional<QString> IniFile::value(QByteArrayView section, QByteArrayView key) const
{
    const QList<Entry> found = entries(section, key);
    if (found.isEmpty())
        return std::nullopt;
    return decodeValue(found[counted(found)].rawValue);
}

QList<QByteArray> IniFile::keys(QByteArrayView section) const
{
    QList<QByteArray> found;
    for (const Entry& e : entries(section, {})) {
        if (!found.contains(e.key))
            found.append(e.key.toByteArray());
    }
    return found;
}

QByteArray IniFile::lineEnding(qsizetype lineEnd) const
{
    // The ending of the line that ends at lineEnd, else the file's first one.
    if (lineEnd > m_start && m_content[lineEnd - 1] == '\n')
        return lineEnd - 1 > m_start && m_content[lineEnd - 2] == '\r' ? "\r\n" : "\n";
    if (lineEnd > m_start && m_content[lineEnd - 1] == '\r')
        return "\r";
    LineReader lines(m_content, m_start, m_content.size());
    Line line;
    if (lines.next(line) && line.lineEnd > line.end)
        return m_content.mid(line.end, line.lineEnd - line.end);
    return "\n";
}

qsizetype IniFile::additionPoint(const Body& body) const
{
    // After the section's last line that is neither blank nor a comment (a
    // comment before the next header belongs to that one).
    qsizetype at = body.begin;
    LineReader lines(m_content, body.begin, body.end);
    Line line;
    while (lines.next(line)) {
        if (!isCommentOrBlank(m_content, line))
            at = line.lineEnd;
    }
    return at;
}

QByteArray IniFile::linesAddedAt(qsizetype at, const QList<QByteArray>& lines) const
{
    const QByteArray eol = lineEnding(at);
    QByteArray text;
    for (const QByteArray& l : lines)
        text += l + eol;
    // A file whose last line had no line break still has none.
    const bool endsWithoutBreak = at == m_content.size() && at > m_start &&
                                  m_content[at - 1] != '\n' && m_content[at - 1] != '\r';
    if (endsWithoutBreak) {
        text.chop(eol.size());
        text.prepend(eol);
    }
    return text;
}

QByteArray IniFile::newSection(QByteArrayView name, const QList<QByteArray>& lines) const
{
    const QByteArray eol = lineEnding(m_content.size());
    QByteArray text;
    if (m_content.size() > m_start) {
        const char last = m_content.back();
        if (last != '\n' && last != '\r')
            text += eol;
        // A blank line before the section unless the file ends in one.
        qsizetype e = m_content.size();
        if (e > m_start && m_content[e - 1] == '\n')
            --e;
        if (e > m_start && m_content[e - 1] == '\r')
            --e;
        qsizetype b = e;
        while (b > m_start && m_content[b - 1] != '\n' && m_content[b - 1] != '\r')
            --b;
        if (!text.isEmpty() || !trimmedBlanks(QByteArrayView(m_content).sliced(b, e - b)).isEmpty())
            text += eol;
    }
    text += '[' + name.toByteArray() + ']' + eol;
    for (const QByteArray& l : lines)
        text += l + eol;
    return text;
}

bool IniFile::setValues(QByteArrayView section,
                        const QList<std::pair<QByteArray, QString>>& entriesToSet)
{
    struct Edit
    {
        qsizetype begin;
        qsizetype end;
        QByteArray text;
    };
    QList<Edit> edits;
    QList<QByteArray> missing;
    for (const auto& [key, text] : entriesToSet) {
        const QList<Entry> found = entries(section, key);
        if (found.isEmpty()) {
            missing.append(key + '=' + encodeValue(text));
            continue;
        }
        const qsizetype keptAt = counted(found);
        for (qsizetype i = 0; i < found.size(); ++i) {
            if (i != keptAt)
                edits.append(Edit{found[i].begin, found[i].lineEnd, {}});
        }
        const Entry& kept = found[keptAt];
        if (decodeValue(kept.rawValue) != text)
            edits.append(Edit{kept.begin, kept.end, key + '=' + encodeValue(text)});
        else if (kept.key != QByteArrayView(key))
            edits.append(
                Edit{kept.begin, kept.end, key + '=' + trimmedBlanks(kept.rawValue).toByteArray()});
    }

    QByteArray tail; // a new section at the end of the file
    if (!missing.isEmpty()) {
        const QList<Body>& found = bodies(section);
        if (!found.isEmpty()) {
            // Into the last section whose entries count first.
            const auto spelt =
                std::find_if(found.rbegin(), found.rend(), [](const Body& b) { return b.spelt; });
            const qsizetype at = additionPoint(spelt != found.rend() ? *spelt : found.last());
            edits.append(Edit{at, at, linesAddedAt(at, missing)});
        } else {
            tail = newSection(section, missing);
        }
    }

    if (edits.isEmpty() && tail.isEmpty())
        return false;
    std::stable_sort(edits.begin(), edits.end(),
                     [](const Edit& a, const Edit& b) { return a.begin < b.begin; });
    QByteArray out;
    qsizetype grown = tail.size();
    for (const Edit& e : std::as_const(edits))
        grown += e.text.size() - (e.end - e.begin);
    out.reserve(m_content.size() + std::max<qsizetype>(grown, 0));
    qsizetype copied = 0;
    for (const Edit& e : std::as_const(edits)) {
        out.append(QByteArrayView(m_content).sliced(copied, e.begin - copied));
        out.append(e.text);
        copied = e.end;
    }
    out.append(QByteArrayView(m_content).sliced(copied));
    out.append(tail);
    m_content = std::move(out);
    m_haveBodies = false;
    m_bodies.clear();
    return true;
}

QString IniFile::decodeValue(QByteArrayView raw)
{
    QByteArrayView v = trimmedBlanks(raw);
    if (v.size() >= 2 && v.front() == '"' && v.back() == '"')
        v = v.sliced(1, v.size() - 2);
    // Only a value exactly as QSettings wrote it for some text is that text;
    // any other backslash is the reader's own.
    std::optional<QString> unescapedText;
    if (v.contains('\\'))
        unescapedText = unescaped(v);
    QString text =
        unescapedText && escaped(*unescapedText) == v ? *std::move(unescapedText) : fromUtf8(v);
    if (text.startsWith(kDoubledAt))
        text.remove(0, 1);
    return text;
}

QByteArray IniFile::encodeValue(const QString& text)
{
    QByteArray out = escaped(text);
    if (text.startsWith(kDoubledAt))
        out.prepend('@');
    // Blanks at either end would be trimmed away when read.
    if (out.startsWith(' ') || out.endsWith(' '))
        return '"' + out + '"';
    return out;
}
