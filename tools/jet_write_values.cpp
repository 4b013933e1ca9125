// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_write_values.h"

#include <QDate>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <variant>

namespace jetwrite {

namespace {

// The Windows-1252 byte for c, or -1 when the code page lacks it. The C1
// controls stand only for the bytes the code page leaves undefined, which are
// never written.
int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(std::size(jet::kCp1252High)); ++i)
        if (jet::kCp1252High[i] == c && c != 0x80 + i)
            return 0x80 + i;
    return -1;
}

QString describeChar(QChar c)
{
    const QString code = QStringLiteral("%1").arg(c.unicode(), 4, 16, QLatin1Char('0')).toUpper();
    return QStringLiteral("'%1' (U+%2)").arg(c, code);
}

// Text as Jet 4 stores it: UTF-16LE, or the compressed form (FF FE, then one byte
// per character, a 0x00 byte switching to UTF-16LE and back) when that is shorter.
// A value holding a character whose low byte is 0x00 is never compressed: inside
// the compressed form that byte would read as a switch. A value that begins with
// U+FEFF is always compressed, since in UTF-16LE it would begin with FF FE.
// Returns an empty array for a value that can be stored in neither form.
QByteArray encodeJet4Text(const QString& s)
{
    const int n = s.size();
    const bool byteOrderMark = n > 0 && s[0].unicode() == 0xFEFF;
    bool compressible = true;
    bool oneByte = true;
    for (QChar c : s) {
        if ((c.unicode() & 0xFF) == 0)
            compressible = false;
        if (c.unicode() > 0xFF)
            oneByte = false;
    }

    auto plain = [&] {
        QByteArray out(2 * n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            put16(out, 2 * i, s[i].unicode());
        return out;
    };
    if (!compressible)
        return byteOrderMark ? QByteArray() : plain();
    if (n == 0)
        return {};
    if (oneByte) {
        // All in the one-byte mode: shorter than UTF-16LE from three characters on.
        if (n <= 2)
            return plain();
        QByteArray out(2 + n, Qt::Uninitialized);
        out[0] = char(0xFF);
        out[1] = char(0xFE);
        for (int i = 0; i < n; ++i)
            out[2 + i] = char(s[i].unicode());
        return out;
    }

    // Cheapest split into one-byte and two-byte runs: state 0 is the one-byte
    // mode (the mode at the start), state 1 the two-byte mode; a switch costs 1.
    constexpr int kInf = std::numeric_limits<int>::max() / 4;
    std::vector<std::array<quint8, 2>> from(n);
    std::array<int, 2> cost = {2, kInf};
    for (int i = 0; i < n; ++i) {
        const bool oneByte = s[i].unicode() <= 0xFF;
        std::array<int, 2> next = {kInf, kInf};
        for (int state = 0; state < 2; ++state) {
            const int charCost = state == 0 ? (oneByte ? 1 : kInf) : 2;
            if (charCost == kInf)
                continue;
            for (int prev = 0; prev < 2; ++prev) {
                if (cost[prev] >= kInf)
                    continue;
                const int c = cost[prev] + (prev == state ? 0 : 1) + charCost;
                if (c < next[state]) {
                    next[state] = c;
                    from[i][state] = quint8(prev);
                }
            }
        }
        cost = next;
    }
    const int best = std::min(cost[0], cost[1]);
    if (best >= 2 * n && !byteOrderMark)
        return plain();

    int state = cost[0] <= cost[1] ? 0 : 1;
    std::vector<quint8> modes(n);
    for (int i = n - 1; i >= 0; --i) {
        modes[i] = quint8(state);
        state = from[i][state];
    }
    QByteArray out;
    out.reserve(best);
    out.append(char(0xFF));
    out.append(char(0xFE));
    int mode = 0;
    for (int i = 0; i < n; ++i) {
        if (modes[i] != mode) {
            out.append('\0');
            mode = modes[i];
        }
        const char16_t c = s[i].unicode();
        if (mode == 0)
            append8(out, quint8(c));
        else
            append16(out, c);
    }
    return out;
}

QString cellKind(const JetCell& cell)
{
    switch (cell.index()) {
    case 0:
        return QStringLiteral("Null");
    case 1:
        return QStringLiteral("a whole number");
    case 2:
        return QStringLiteral("a floating-point number");
    case 3:
        return QStringLiteral("a truth value");
    case 4:
        return QStringLiteral("a text");
    default:
        return QStringLiteral("a date");
    }
}

} // namespace

// Text as the file stores it; throws, naming where, on a character it cannot hold.
QByteArray encodeText(const QString& s, const Format& fmt, const Place& where)
{
    if (fmt.jet4) {
        const QByteArray encoded = encodeJet4Text(s);
        if (encoded.isEmpty() && !s.isEmpty())
            fail(QStringLiteral("%1: a text that begins with U+FEFF and holds a character "
                                "whose low byte is 0 cannot be stored")
                     .arg(where.describe()));
        return encoded;
    }
    QByteArray out;
    out.reserve(s.size());
    for (QChar c : s) {
        const int b = cp1252Byte(c.unicode());
        if (b < 0)
            fail(QStringLiteral("%1: the character %2 cannot be stored in a Jet 3 file "
                                "(Windows-1252 has no such character)")
                     .arg(where.describe(), describeChar(c)));
        out.append(char(b));
    }
    return out;
}

// A date as Access stores it: days since 30 December 1899, the time of day as
// the fraction (added away from zero before that day). The wall-clock time is
// stored; the time zone is not.
double accessDate(const QDateTime& dt)
{
    static const QDate epoch(1899, 12, 30);
    const qint64 days = epoch.daysTo(dt.date());
    const double fraction = dt.time().msecsSinceStartOfDay() / 86400000.0;
    return days >= 0 ? double(days) + fraction : double(days) - fraction;
}

namespace {

// A whole number as a Decimal of the scale keeps it, v * 10^scale: the sign
// byte (0x80 negative), then four 32-bit little-endian words, the most
// significant first. False when it would have more than 28 digits.
bool putDecimal(QByteArray& bytes, qint64 v, int scale)
{
    const quint64 magnitude = v < 0 ? quint64(0) - quint64(v) : quint64(v);
    std::array<quint32, 4> words{0, 0, quint32(magnitude >> 32), quint32(magnitude)};
    for (int i = 0; i < scale; ++i) {
        quint64 carry = 0;
        for (int w = 3; w >= 0; --w) {
            const quint64 product = quint64(words[w]) * 10 + carry;
            words[w] = quint32(product);
            carry = product >> 32;
        }
        if (carry != 0)
            return false;
    }
    // 10^28 is 0x204FCE5E 3E250261 10000000 in its three lower words.
    constexpr std::array<quint32, 4> kLimit{0, 0x204FCE5E, 0x3E250261, 0x10000000};
    if (words >= kLimit)
        return false;
    put8(bytes, 0, v < 0 ? 0x80 : 0x00);
    for (int w = 0; w < 4; ++w)
        put32(bytes, 1 + 4 * w, words[w]);
    return true;
}

} // namespace

QString typeName(JetFieldType type)
{
    switch (type) {
    case JetFieldType::Boolean:
        return QStringLiteral("Boolean");
    case JetFieldType::Byte:
        return QStringLiteral("Byte");
    case JetFieldType::Integer:
        return QStringLiteral("Integer");
    case JetFieldType::LongInteger:
        return QStringLiteral("Long Integer");
    case JetFieldType::Currency:
        return QStringLiteral("Currency");
    case JetFieldType::Single:
        return QStringLiteral("Single");
    case JetFieldType::Double:
        return QStringLiteral("Double");
    case JetFieldType::DateTime:
        return QStringLiteral("Date/Time");
    case JetFieldType::Text:
        return QStringLiteral("Text");
    case JetFieldType::Memo:
        return QStringLiteral("Memo");
    case JetFieldType::Binary:
        return QStringLiteral("Binary");
    case JetFieldType::Ole:
        return QStringLiteral("OLE");
    case JetFieldType::Guid:
        return QStringLiteral("Replication ID");
    case JetFieldType::Numeric:
        return QStringLiteral("Decimal");
    case JetFieldType::LargeNumber:
        return QStringLiteral("Large Number");
    case JetFieldType::DateTimeExtended:
        return QStringLiteral("Date/Time Extended");
    case JetFieldType::Complex:
        return QStringLiteral("Attachment");
    case JetFieldType::Other:
        break;
    }
    return QStringLiteral("unknown");
}

Cell encodeCell(const JetCell& value, JetFieldType type, int maxChars, int scale, const Format& fmt,
                const Place& place)
{
    Cell cell;
    if (std::holds_alternative<std::monostate>(value))
        return cell;
    auto wrongKind = [&] {
        fail(QStringLiteral("%1: %2 cannot be stored in a %3 column")
                 .arg(place.describe(), cellKind(value), typeName(type)));
    };
    auto wholeNumber = [&](qint64 lo, qint64 hi) {
        if (!std::holds_alternative<qint64>(value))
            wrongKind();
        const qint64 v = std::get<qint64>(value);
        if (v < lo || v > hi)
            fail(QStringLiteral("%1: %2 is out of range for a %3 column (%4 to %5)")
                     .arg(place.describe(), QString::number(v), typeName(type), QString::number(lo),
                          QString::number(hi)));
        return v;
    };
    auto number = [&]() -> double {
        if (std::holds_alternative<qint64>(value))
            return double(std::get<qint64>(value));
        if (!std::holds_alternative<double>(value))
            wrongKind();
        const double d = std::get<double>(value);
        if (!std::isfinite(d))
            fail(QStringLiteral("%1: %2 cannot be stored")
                     .arg(place.describe(), QString::number(d)));
        return d;
    };
    cell.null = false;
    cell.bytes = QByteArray(jet::fixedSize(type), '\0');
    switch (type) {
    case JetFieldType::Boolean:
        if (!std::holds_alternative<bool>(value))
            wrongKind();
        cell.truth = std::get<bool>(value);
        break;
    case JetFieldType::Byte:
        put8(cell.bytes, 0, quint8(wholeNumber(0, 255)));
        break;
    case JetFieldType::Integer:
        put16(cell.bytes, 0, quint16(wholeNumber(-32768, 32767)));
        break;
    case JetFieldType::LongInteger:
        put32(cell.bytes, 0,
              quint32(wholeNumber(std::numeric_limits<qint32>::min(),
                                  std::numeric_limits<qint32>::max())));
        break;
    case JetFieldType::Currency: {
        // Ten-thousandths of the unit in a 64-bit integer.
        const double scaled = std::round(number() * 10000.0);
        if (std::fabs(scaled) >= 9.2e18)
            fail(QStringLiteral("%1: the amount is out of range for a Currency column")
                     .arg(place.describe()));
        put64(cell.bytes, 0, quint64(qint64(scaled)));
        break;
    }
    case JetFieldType::Single: {
        const double d = number();
        if (std::fabs(d) > std::numeric_limits<float>::max())
            fail(QStringLiteral("%1: %2 is out of range for a Single column")
                     .arg(place.describe(), QString::number(d)));
        const float f = float(d);
        quint32 bits;
        std::memcpy(&bits, &f, sizeof bits);
        put32(cell.bytes, 0, bits);
        break;
    }
    case JetFieldType::Double: {
        const double d = number();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put64(cell.bytes, 0, bits);
        break;
    }
    case JetFieldType::DateTime: {
        if (!std::holds_alternative<QDateTime>(value))
            wrongKind();
        const QDateTime& dt = std::get<QDateTime>(value);
        if (!dt.isValid())
            fail(QStringLiteral("%1: an invalid date cannot be stored").arg(place.describe()));
        const double d = accessDate(dt);
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put64(cell.bytes, 0, bits);
        break;
    }
    case JetFieldType::LargeNumber:
        put64(cell.bytes, 0,
              quint64(wholeNumber(std::numeric_limits<qint64>::min(),
                                  std::numeric_limits<qint64>::max())));
        break;
    case JetFieldType::Numeric:
        if (!putDecimal(
                cell.bytes,
                wholeNumber(std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()),
                scale))
            fail(QStringLiteral("%1: %2 with %3 digits after the point is out of range for a "
                                "Decimal column")
                     .arg(place.describe(), QString::number(std::get<qint64>(value)),
                          QString::number(scale)));
        break;
    case JetFieldType::Text:
    case JetFieldType::Memo: {
        if (!std::holds_alternative<QString>(value))
            wrongKind();
        const QString& s = std::get<QString>(value);
        if (type == JetFieldType::Text && s.size() > maxChars)
            fail(QStringLiteral("%1: the text has %2 characters, more than the column's %3")
                     .arg(place.describe(), QString::number(s.size()), QString::number(maxChars)));
        cell.bytes = encodeText(s, fmt, place);
        if (cell.bytes.size() >= (1 << 24))
            fail(QStringLiteral("%1: the text is too long to be stored").arg(place.describe()));
        break;
    }
    default:
        wrongKind();
    }
    return cell;
}

std::pair<quint32, quint32> LongValueWriter::add(const QByteArray& data)
{
    const int maxRow = m_fmt.maxRowLength();
    if (data.size() <= maxRow) {
        const quint32 pointer = addRow(data);
        flushHeldPages();
        return {quint32(data.size()) | jet::kMemoSingleRow, pointer};
    }
    // The pages of the chain stay in memory until each row knows the next.
    std::vector<quint32> pointers;
    const int chunk = maxRow - 4;
    for (int at = 0; at < data.size(); at += chunk) {
        QByteArray piece(4, '\0');
        piece.append(data.mid(at, chunk));
        pointers.push_back(addRow(piece));
    }
    for (size_t i = 0; i + 1 < pointers.size(); ++i)
        put32(row(pointers[i]), 0, pointers[i + 1]);
    flushHeldPages();
    return {quint32(data.size()), pointers.front()};
}

quint32 LongValueWriter::addRow(const QByteArray& bytes)
{
    if (m_page < 0 || !fits(m_open, bytes.size(), m_fmt)) {
        if (m_page >= 0)
            m_heldPages.emplace_back(m_page, std::move(m_open));
        m_page = m_file.allocate();
        m_open = RowPage{0, true, {}, 0};
    }
    return rowPointer(m_page, addRowTo(m_open, bytes));
}

QByteArray& LongValueWriter::row(quint32 pointer)
{
    const int page = int(pointer >> 8);
    RowPage* p = &m_open;
    for (auto& [number, held] : m_heldPages)
        if (number == page)
            p = &held;
    return p->rows[pointer & 0xFF];
}

void LongValueWriter::flushHeldPages()
{
    for (const auto& [number, held] : m_heldPages)
        m_file.write(number, pageBytes(held, m_fmt));
    m_heldPages.clear();
}

void LongValueWriter::finish()
{
    if (m_page >= 0)
        m_file.write(m_page, pageBytes(m_open, m_fmt));
}

} // namespace jetwrite
