// SPDX-License-Identifier: GPL-3.0-or-later
// velmor-db tables and dump: list and print the tables of any Access file with
// the store's own reader. The output format is described in docs/velmor-db.md.

#include "commands.h"

#include "file_names.h"
#include "jet_reader.h"

#include <QStringEncoder>
#include <QTextStream>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>

namespace {

// Parses the arguments of two commands, opens the database and prints its table names, or one
// table's rows as tab-separated lines or JSON. In a dump, the row callback hands each value to
// appendValue, which formats it by type into Output's buffer; text goes through appendText to be
// encoded and escaped. Output also keeps a scratch string that each utf8 call overwrites, so
// encoded text must be copied out before the next call. It remembers a failed write, and its ok()
// is final just after a flush.
void printError(const QString& message)
{
    QTextStream(stderr) << "velmor-db: " << message << '\n';
}

int usageError(const QString& message)
{
    printError(message);
    QTextStream(stderr)
        << "usage: velmor-db tables FILE [--system]\n"
           "       velmor-db dump FILE TABLE [--json]\n"
           "dump prints a line of column names, then one line per row, values separated by\n"
           "tabs; in a value \\t \\n \\r \\\\ \\0 stand for tab, line feed, carriage return,\n"
           "backslash and character 0, \\uXXXX a lone surrogate, and \\N Null. --json\n"
           "prints an array of objects with null for Null. See docs/velmor-db.md.\n";
    return kUsageExit;
}

// Collects output and hands it to stdout in large blocks.
class Output
{
public:
    Output() { m_buffer.reserve(kBlock * 2); }
    ~Output() { flush(); }

    std::string& buffer() { return m_buffer; }
    bool ok() const { return m_ok; }

    void maybeFlush()
    {
        if (m_buffer.size() >= kBlock)
            flush();
    }
    // After one failed write m_ok stays false: later calls only empty the buffer, so a broken
    // output is not written to again and memory does not grow.
    void flush()
    {
        if (m_ok && !m_buffer.empty() &&
            std::fwrite(m_buffer.data(), 1, m_buffer.size(), stdout) != m_buffer.size())
            m_ok = false;
        m_buffer.clear();
        // stdio may still hold the bytes fwrite took, so an error such as a full disk can come to
        // light only here.
        if (m_ok && std::fflush(stdout) != 0)
            m_ok = false;
    }

    void appendUtf8(QStringView text)
    {
        const qsizetype at = qsizetype(m_scratch.size());
        // requiredSpace is an upper bound, so the string is grown to it and then cut back to where
        // the encoder stopped.
        m_scratch.resize(at + m_encoder.requiredSpace(text.size()));
        char* end = m_encoder.appendToBuffer(m_scratch.data() + at, text);
        m_scratch.resize(end - m_scratch.data());
    }

    // The UTF-8 of text, valid until the next call.
    const std::string& utf8(QStringView text)
    {
        m_scratch.clear();
        appendUtf8(text);
        return m_scratch;
    }

private:
    static constexpr std::size_t kBlock = 1 << 16;
    std::string m_buffer;
    std::string m_scratch;
    QStringEncoder m_encoder{QStringEncoder::Utf8};
    bool m_ok = true;
};

// to_chars without a precision gives the shortest digits that read back as the same value,
// whatever the locale. 64 bytes hold the longest 64-bit integer or double.
template <typename T> void appendNumber(std::string& out, T value)
{
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

void appendFloating(std::string& out, double value, bool isFloat, bool json)
{
    if (!std::isfinite(value)) {
        const char* text = std::isnan(value) ? "NaN" : (value > 0 ? "Infinity" : "-Infinity");
        if (json)
            out.append("\"").append(text).append("\"");
        else
            out.append(text);
        return;
    }
    // Narrowing back to float gives the digits of the float: 0.1 stored as a Single prints 0.1,
    // where its double value would print 0.10000000149011612.
    if (isFloat)
        appendNumber(out, float(value));
    else
        appendNumber(out, value);
}

// Ten-thousandths as an exact decimal without trailing zeros.
void appendCurrency(std::string& out, qint64 v)
{
    const bool negative = v < 0;
    // Negating in unsigned arithmetic also covers the lowest qint64, whose positive counterpart
    // does not exist: it prints -922337203685477.5808.
    const quint64 a = negative ? quint64(0) - quint64(v) : quint64(v);
    if (negative)
        out.push_back('-');
    appendNumber(out, a / 10000);
    quint64 fraction = a % 10000;
    if (fraction == 0)
        return;
    // All four places are filled before zeros are cut, so leading zeros survive: 12500 gives 1 and
    // 2500, printed 1.25, and -5 gives 0 and 0005, printed -0.0005. The loop stops because a
    // fraction of 0 has already returned.
    char digits[5] = {char('0' + fraction / 1000), char('0' + fraction / 100 % 10),
                      char('0' + fraction / 10 % 10), char('0' + fraction % 10), 0};
    int n = 4;
    while (digits[n - 1] == '0')
        --n;
    out.push_back('.');
    out.append(digits, n);
}

void appendHex(std::string& out, const QByteArray& bytes)
{
    static const char hex[] = "0123456789abcdef";
    out.append("0x");
    for (const char c : bytes) {
        // Through uchar, since a byte of 0x80 or more in a signed char would give a negative
        // index. The bytes 0A FF print as 0x0aff, and no bytes as 0x alone.
        out.push_back(hex[uchar(c) >> 4]);
        out.push_back(hex[uchar(c) & 0xF]);
    }
}

// Copies runs of ordinary bytes in one piece. Working on bytes is enough, as those of a multi-byte
// UTF-8 character are 0x80 or above. Doubling the backslash keeps a text \N, printed \\N, apart
// from Null.
void appendTsvText(std::string& out, const std::string& utf8)
{
    static constexpr std::array<bool, 256> special = [] {
        std::array<bool, 256> t{};
        for (const uchar c : {'\t', '\n', '\r', '\\', '\0'})
            t[c] = true;
        return t;
    }();
    const char* p = utf8.data();
    const char* const end = p + utf8.size();
    while (p < end) {
        const char* q = p;
        while (q < end && !special[uchar(*q)])
            ++q;
        out.append(p, q);
        if (q == end)
            break;
        switch (*q) {
        case '\t':
            out.append("\\t");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\\':
            out.append("\\\\");
            break;
        default:
            out.append("\\0");
            break;
        }
        p = q + 1;
    }
}

void appendJsonEscaped(std::string& out, const std::string& utf8)
{
    static const char hex[] = "0123456789abcdef";
    for (const char c : utf8) {
        switch (c) {
        case '"':
            out.append("\\\"");
            break;
        case '\\':
            out.append("\\\\");
            break;
        case '\n':
            out.append("\\n");
            break;
        case '\r':
            out.append("\\r");
            break;
        case '\t':
            out.append("\\t");
            break;
        default:
            if (uchar(c) < 0x20) {
                out.append("\\u00");
                out.push_back(hex[uchar(c) >> 4]);
                out.push_back(hex[uchar(c) & 0xF]);
            } else {
                out.push_back(c);
            }
        }
    }
}

// Text as UTF-8, escaped for the format (a JSON string in quotes). UTF-8 cannot
// hold a lone surrogate, half of a UTF-16 pair without its other half, which
// the encoder would turn into U+FFFD; it is printed as \u and its four
// hexadecimal digits instead, so that it stays apart from a real U+FFFD.
void appendText(Output& o, std::string& out, QStringView text, bool json)
{
    static const char hex[] = "0123456789abcdef";
    const auto escaped = [&](QStringView part) {
        const std::string& u = o.utf8(part);
        json ? appendJsonEscaped(out, u) : appendTsvText(out, u);
    };
    if (json)
        out.push_back('"');
    qsizetype from = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text[i].unicode();
        if (!QChar::isSurrogate(c))
            continue;
        // A whole pair is stepped over and stays in the pending part, so the encoder gets both
        // halves together. A low surrogate met here has no high one before it.
        if (QChar::isHighSurrogate(c) && i + 1 < n && text[i + 1].isLowSurrogate()) {
            ++i;
            continue;
        }
        escaped(text.sliced(from, i - from));
        out.append("\\u");
        for (const int shift : {12, 8, 4, 0})
            out.push_back(hex[(c >> shift) & 0xF]);
        from = i + 1;
    }
    escaped(text.sliced(from));
    if (json)
        out.push_back('"');
}

// The chain has no final else, so a type added to JetValue needs a branch here or its values print
// as nothing. A Decimal goes out without quotes in JSON too; dates and GUIDs pass through
// appendText and get them.
void appendValue(Output& o, const JetValue& v, bool json)
{
    std::string& out = o.buffer();
    const auto text = [&](QStringView s) { appendText(o, out, s, json); };
    std::visit(
        [&](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                out.append(json ? "null" : "\\N");
            else if constexpr (std::is_same_v<T, bool>)
                out.append(json ? (x ? "true" : "false") : (x ? "1" : "0"));
            else if constexpr (std::is_same_v<T, qint64>)
                appendNumber(out, x);
            else if constexpr (std::is_same_v<T, float>)
                appendFloating(out, x, true, json);
            else if constexpr (std::is_same_v<T, double>)
                appendFloating(out, x, false, json);
            else if constexpr (std::is_same_v<T, JetCurrency>)
                appendCurrency(out, x.tenThousandths);
            else if constexpr (std::is_same_v<T, JetDate>)
                text(jetDateText(x));
            else if constexpr (std::is_same_v<T, JetDecimal>)
                out.append(o.utf8(jetDecimalText(x)));
            else if constexpr (std::is_same_v<T, JetGuid>)
                text(jetGuidText(x));
            else if constexpr (std::is_same_v<T, JetExtendedDate>)
                text(jetExtendedDateText(x));
            else if constexpr (std::is_same_v<T, QString>)
                text(x);
            else if constexpr (std::is_same_v<T, QByteArray>) {
                if (json)
                    out.push_back('"');
                appendHex(out, x);
                if (json)
                    out.push_back('"');
            }
        },
        v);
}

bool openDatabase(JetDatabase& db, const QString& path)
{
    if (db.open(path)) {
        if (!db.textNote().isEmpty())
            printError(db.textNote());
        return true;
    }
    printError(db.errorString());
    return false;
}

// A command's arguments: the one option it knows, and the rest in order.
// nullopt (after saying why) for an option it does not know.
struct CommandLine
{
    bool option = false;
    QStringList positional;
};

// The option may stand anywhere before a --. With --json as the option, a.mdb -- --json gives two
// positional arguments and option stays false. A second -- is positional, and so is an argument
// with a single dash.
std::optional<CommandLine> parseCommandLine(const QStringList& args, QLatin1String option)
{
    CommandLine line;
    bool options = true;
    for (const QString& a : args) {
        if (options && a == QLatin1String("--"))
            options = false;
        else if (!options)
            line.positional.append(a);
        else if (a == option)
            line.option = true;
        else if (a.startsWith(QLatin1String("--"))) {
            usageError(QStringLiteral("unknown option %1").arg(fileNameForDisplay(a)));
            return std::nullopt;
        } else
            line.positional.append(a);
    }
    return line;
}

} // namespace

int runTables(const QStringList& args)
{
    const std::optional<CommandLine> line = parseCommandLine(args, QLatin1String("--system"));
    if (!line)
        return kUsageExit;
    if (line->positional.size() != 1)
        return usageError(QStringLiteral("tables needs one FILE"));
    JetDatabase db;
    if (!openDatabase(db, line->positional.first()))
        return 1;
    Output o;
    for (const QString& name : db.tableNames(line->option)) {
        o.buffer().append(o.utf8(name));
        o.buffer().push_back('\n');
    }
    o.flush();
    return o.ok() ? 0 : 1;
}

int runDump(const QStringList& args)
{
    const std::optional<CommandLine> line = parseCommandLine(args, QLatin1String("--json"));
    if (!line)
        return kUsageExit;
    const QStringList& positional = line->positional;
    const bool json = line->option;
    if (positional.size() != 2)
        return usageError(QStringLiteral("dump needs a FILE and a TABLE"));
    JetDatabase db;
    if (!openDatabase(db, positional[0]))
        return 1;

    Output o;
    std::string& out = o.buffer();
    std::vector<JetField> fields;
    std::vector<std::string> keys; // JSON: each field's name as a key, ready to append
    bool first = true;
    bool started = false;
    // Runs once, at the first row or after a scan without rows, because scanRows fills fields. The
    // JSON keys are prepared here with quotes and colon, so a row copies them instead of encoding
    // the names again.
    const auto header = [&] {
        started = true;
        if (json) {
            for (const JetField& f : fields) {
                std::string key;
                appendText(o, key, f.name, true);
                key.push_back(':');
                keys.push_back(std::move(key));
            }
            out.append("[");
            return;
        }
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (i)
                out.push_back('\t');
            appendText(o, out, fields[i].name, false);
        }
        out.push_back('\n');
    };
    const bool ok = db.scanRows(positional[1], fields, [&](const JetRow& row) {
        if (!started)
            header();
        if (json) {
            // The separator comes before a row, so no comma follows the last one: two rows give [,
            // {...}, {...} and ] on lines of their own, and no rows give [].
            out.append(first ? "\n{" : ",\n{");
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i)
                    out.push_back(',');
                out.append(keys[i]);
                appendValue(o, row[i], true);
            }
            out.push_back('}');
        } else {
            for (std::size_t i = 0; i < row.size(); ++i) {
                if (i)
                    out.push_back('\t');
                appendValue(o, row[i], false);
            }
            out.push_back('\n');
        }
        first = false;
        o.maybeFlush();
        return o.ok();
    });
    if (!ok) {
        // Output's destructor flushes, so the rows still buffered are dropped before returning.
        // Blocks already written stay on stdout, and the exit code tells that they are incomplete.
        o.buffer().clear();
        printError(db.errorString());
        return 1;
    }
    if (!started)
        header();
    if (json)
        out.append(first ? "]\n" : "\n]\n");
    o.flush();
    if (!o.ok()) {
        printError(QStringLiteral("the output could not be written"));
        return 1;
    }
    return 0;
}
