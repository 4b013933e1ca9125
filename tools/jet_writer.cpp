// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_writer.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSet>
#include <QTimeZone>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include <unistd.h>

namespace {

// Raised inside the writer for a value or table that cannot be stored; caught
// at the public entry points and turned into the error text.
struct WriteFailure
{
    QString message;
};

[[noreturn]] void fail(const QString& message)
{
    throw WriteFailure{message};
}

// Where a value or a name stands, put into words only when a message needs it:
// a row costs no text formatting unless it fails.
struct Place
{
    const QString* table = nullptr; // null: text is the whole description
    qint64 row = 0;                 // 1-based; 0 for the table as a whole
    const QString* column = nullptr;
    QString text;

    QString describe() const
    {
        if (!table)
            return text;
        QString s = QStringLiteral("table ") + *table;
        if (row > 0)
            s += QStringLiteral(", row ") + QString::number(row);
        if (column)
            s += QStringLiteral(", column ") + *column;
        return s;
    }
};

Place named(const QString& text)
{
    return Place{nullptr, 0, nullptr, text};
}

struct Format
{
    bool jet4 = true;
    int pageSize = 4096;
    int rowCountOffset = 12; // of a data page
    int mapBitmapBytes = 64; // the size Access gives a type-0 usage map's bitmap
    int maxPages = 524288;   // 2 GiB in Jet 4, 1 GiB in Jet 3: the most the format allows

    // The longest row a page can hold: all of it but the header and one offset.
    int maxRowLength() const { return pageSize - rowCountOffset - 4; }
    // The pages a type-0 map covers from its first page.
    int inlineMapPages() const { return 8 * mapBitmapBytes; }
    // The pages one usage-map page (type 0x05) covers: all of it after its 4-byte header.
    int pagesPerMapPage() const { return 8 * (pageSize - 4); }
    // A type-1 map row is as long as a type-0 one: its type byte, then page numbers.
    int mapPagePointers() const { return (4 + mapBitmapBytes) / 4; }
};

Format formatFor(JetVersion version)
{
    if (version == JetVersion::Jet4)
        return Format{true, 4096, 12, 64, 524288};
    return Format{false, 2048, 8, 128, 524288};
}

// Column type codes of the format.
enum : quint8
{
    TypeBoolean = 0x01,
    TypeByte = 0x02,
    TypeInteger = 0x03,
    TypeLong = 0x04,
    TypeCurrency = 0x05,
    TypeSingle = 0x06,
    TypeDouble = 0x07,
    TypeDateTime = 0x08,
    TypeText = 0x0A,
    TypeOle = 0x0B,
    TypeMemo = 0x0C,
};

constexpr quint8 kPageUsageMapPage = 0x05;
constexpr quint32 kMagicTableNumber = 1625; // Access writes it in every Jet 4 definition
constexpr quint16 kSortOrderGeneral = 1033;
constexpr quint16 kCodePageWestern = 1252;
constexpr int kMaxRowsPerPage = 255;

void put8(QByteArray& b, int pos, quint8 v)
{
    b[pos] = char(v);
}
void put16(QByteArray& b, int pos, quint16 v)
{
    b[pos] = char(v & 0xFF);
    b[pos + 1] = char(v >> 8);
}
void put32(QByteArray& b, int pos, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}
void put64(QByteArray& b, int pos, quint64 v)
{
    for (int i = 0; i < 8; ++i)
        b[pos + i] = char((v >> (8 * i)) & 0xFF);
}
void append8(QByteArray& b, quint8 v)
{
    b.append(char(v));
}
void append16(QByteArray& b, quint16 v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

// Windows-1252 bytes 0x80..0x9F; 0 marks the five bytes the code page leaves undefined.
constexpr std::array<char16_t, 32> kCp1252High = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// The Windows-1252 byte for c, or -1 when the code page lacks it.
int cp1252Byte(char16_t c)
{
    if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
        return c;
    for (int i = 0; i < int(kCp1252High.size()); ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == c)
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

struct ColumnLayout
{
    QString name;
    quint8 type = TypeLong;
    bool fixed = true;
    int length = 4;    // bytes in the definition: fixed size, or the most bytes of a text
    int maxChars = 0;  // Text only
    int fixedSize = 0; // bytes it takes in the fixed area (0 for Boolean and variable columns)
    int number = 0;
    int varIndex = 0;
    int fixedOffset = 0;
};

struct TableLayout
{
    QString name;
    bool system = false;
    std::vector<ColumnLayout> columns;
    int varCount = 0;
    int definitionPage = 0;
    std::vector<int> dataPages;
    int rowCount = 0;
    quint32 usageMapRow = 0;
    quint32 freeMapRow = 0;
};

quint8 typeCode(JetColumnType t)
{
    switch (t) {
    case JetColumnType::Boolean:
        return TypeBoolean;
    case JetColumnType::Byte:
        return TypeByte;
    case JetColumnType::Integer:
        return TypeInteger;
    case JetColumnType::LongInteger:
        return TypeLong;
    case JetColumnType::Currency:
        return TypeCurrency;
    case JetColumnType::Single:
        return TypeSingle;
    case JetColumnType::Double:
        return TypeDouble;
    case JetColumnType::DateTime:
        return TypeDateTime;
    case JetColumnType::Text:
        return TypeText;
    case JetColumnType::Memo:
        return TypeMemo;
    }
    return TypeLong;
}

int fixedLength(quint8 type)
{
    switch (type) {
    case TypeBoolean:
    case TypeByte:
        return 1;
    case TypeInteger:
        return 2;
    case TypeLong:
    case TypeSingle:
        return 4;
    case TypeCurrency:
    case TypeDouble:
    case TypeDateTime:
        return 8;
    default:
        return 0;
    }
}

struct ColumnSpec
{
    QString name;
    quint8 type;
    int maxChars;
};

TableLayout layoutTable(const QString& name, bool system, const std::vector<ColumnSpec>& specs,
                        const Format& fmt)
{
    TableLayout t;
    t.name = name;
    t.system = system;
    int fixedOffset = 0;
    for (const ColumnSpec& wanted : specs) {
        ColumnLayout c;
        c.name = wanted.name;
        c.type = wanted.type;
        c.number = int(t.columns.size());
        c.fixed = fixedLength(wanted.type) > 0;
        if (c.fixed) {
            c.length = fixedLength(wanted.type);
            c.fixedSize =
                wanted.type == TypeBoolean ? 0 : c.length; // a truth value lives in the null mask
            c.fixedOffset = fixedOffset;
            fixedOffset += c.fixedSize;
        } else {
            c.varIndex = t.varCount++;
            c.maxChars = wanted.maxChars;
            c.length =
                wanted.type == TypeText ? (fmt.jet4 ? 2 * wanted.maxChars : wanted.maxChars) : 0;
        }
        t.columns.push_back(c);
    }
    return t;
}

// The definition page's bytes, ending with FF FF; at most one page.
QByteArray tableDefinition(const TableLayout& t, const Format& fmt)
{
    const int headerSize = fmt.jet4 ? 63 : 43;
    QByteArray d(headerSize, '\0');
    put8(d, 0, 0x02);
    put8(d, 1, 0x01);
    const int ncols = int(t.columns.size());
    if (fmt.jet4) {
        put32(d, 12, kMagicTableNumber);
        put32(d, 16, quint32(t.rowCount));
        put32(d, 24, 1); // next autonumber, as Access leaves it in a table without one
        put8(d, 40, t.system ? 0x53 : 0x4E);
        put16(d, 41, quint16(ncols));
        put16(d, 43, quint16(t.varCount));
        put16(d, 45, quint16(ncols));
        put32(d, 47, 0);
        put32(d, 51, 0);
        put32(d, 55, t.usageMapRow);
        put32(d, 59, t.freeMapRow);
    } else {
        put8(d, 2, 'V');
        put8(d, 3, 'C');
        put32(d, 12, quint32(t.rowCount));
        put8(d, 20, t.system ? 0x53 : 0x4E);
        put16(d, 21, quint16(ncols));
        put16(d, 23, quint16(t.varCount));
        put16(d, 25, quint16(ncols));
        put32(d, 27, 0);
        put32(d, 31, 0);
        put32(d, 35, t.usageMapRow);
        put32(d, 39, t.freeMapRow);
    }

    for (const ColumnLayout& c : t.columns) {
        const int at = d.size();
        d.append(QByteArray(fmt.jet4 ? 25 : 18, '\0'));
        const quint8 flags = c.fixed ? 0x03 : 0x02;
        put8(d, at, c.type);
        if (fmt.jet4) {
            put32(d, at + 1, kMagicTableNumber);
            put16(d, at + 5, quint16(c.number));
            put16(d, at + 7, quint16(c.varIndex));
            put16(d, at + 9, quint16(c.number));
            put16(d, at + 11, kSortOrderGeneral);
            put8(d, at + 15, flags);
            put8(d, at + 16, c.type == TypeText ? 0x01 : 0x00); // compressed Unicode allowed
            put16(d, at + 21, quint16(c.fixedOffset));
            put16(d, at + 23, quint16(c.length));
        } else {
            put16(d, at + 1, quint16(c.number));
            put16(d, at + 3, quint16(c.varIndex));
            put16(d, at + 5, quint16(c.number));
            put16(d, at + 9, kSortOrderGeneral);
            put16(d, at + 11, kCodePageWestern);
            put8(d, at + 13, flags);
            put16(d, at + 14, quint16(c.fixedOffset));
            put16(d, at + 16, quint16(c.length));
        }
    }
    for (const ColumnLayout& c : t.columns) {
        if (fmt.jet4) {
            QByteArray name;
            for (QChar ch : c.name)
                append16(name, ch.unicode());
            append16(d, quint16(name.size()));
            d.append(name);
        } else {
            const QByteArray name = encodeText(c.name, fmt, named(QStringLiteral("column name")));
            append8(d, quint8(name.size()));
            d.append(name);
        }
    }
    d.append(char(0xFF));
    d.append(char(0xFF));
    if (d.size() > fmt.pageSize)
        fail(QStringLiteral("table %1: its definition does not fit in one page").arg(t.name));
    put32(d, 8, quint32(d.size()));
    if (fmt.jet4)
        put16(d, 2, quint16(fmt.pageSize - 8 - d.size()));
    return d;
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

struct Cell
{
    bool null = true;
    QByteArray bytes;   // fixed: the value; variable: the stored text or memo bytes
    bool truth = false; // Boolean
};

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

QString typeName(quint8 type)
{
    switch (type) {
    case TypeBoolean:
        return QStringLiteral("Boolean");
    case TypeByte:
        return QStringLiteral("Byte");
    case TypeInteger:
        return QStringLiteral("Integer");
    case TypeLong:
        return QStringLiteral("Long Integer");
    case TypeCurrency:
        return QStringLiteral("Currency");
    case TypeSingle:
        return QStringLiteral("Single");
    case TypeDouble:
        return QStringLiteral("Double");
    case TypeDateTime:
        return QStringLiteral("Date/Time");
    case TypeText:
        return QStringLiteral("Text");
    case TypeMemo:
        return QStringLiteral("Memo");
    default:
        return QStringLiteral("OLE");
    }
}

Cell encodeCell(const JetCell& value, const ColumnLayout& col, const Format& fmt,
                const Place& place)
{
    Cell cell;
    if (std::holds_alternative<std::monostate>(value))
        return cell;
    auto wrongKind = [&] {
        fail(QStringLiteral("%1: %2 cannot be stored in a %3 column")
                 .arg(place.describe(), cellKind(value), typeName(col.type)));
    };
    auto wholeNumber = [&](qint64 lo, qint64 hi) {
        if (!std::holds_alternative<qint64>(value))
            wrongKind();
        const qint64 v = std::get<qint64>(value);
        if (v < lo || v > hi)
            fail(QStringLiteral("%1: %2 is out of range for a %3 column (%4 to %5)")
                     .arg(place.describe(), QString::number(v), typeName(col.type),
                          QString::number(lo), QString::number(hi)));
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
    cell.bytes = QByteArray(col.fixedSize, '\0');
    switch (col.type) {
    case TypeBoolean:
        if (!std::holds_alternative<bool>(value))
            wrongKind();
        cell.truth = std::get<bool>(value);
        break;
    case TypeByte:
        put8(cell.bytes, 0, quint8(wholeNumber(0, 255)));
        break;
    case TypeInteger:
        put16(cell.bytes, 0, quint16(wholeNumber(-32768, 32767)));
        break;
    case TypeLong:
        put32(cell.bytes, 0,
              quint32(wholeNumber(std::numeric_limits<qint32>::min(),
                                  std::numeric_limits<qint32>::max())));
        break;
    case TypeCurrency: {
        // Ten-thousandths of the unit in a 64-bit integer.
        const double scaled = std::round(number() * 10000.0);
        if (std::fabs(scaled) >= 9.2e18)
            fail(QStringLiteral("%1: the amount is out of range for a Currency column")
                     .arg(place.describe()));
        put64(cell.bytes, 0, quint64(qint64(scaled)));
        break;
    }
    case TypeSingle: {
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
    case TypeDouble: {
        const double d = number();
        quint64 bits;
        std::memcpy(&bits, &d, sizeof bits);
        put64(cell.bytes, 0, bits);
        break;
    }
    case TypeDateTime: {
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
    case TypeText:
    case TypeMemo: {
        if (!std::holds_alternative<QString>(value))
            wrongKind();
        const QString& s = std::get<QString>(value);
        if (col.type == TypeText && s.size() > col.maxChars)
            fail(QStringLiteral("%1: the text has %2 characters, more than the column's %3")
                     .arg(place.describe(), QString::number(s.size()),
                          QString::number(col.maxChars)));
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

// The variable-column offsets and the end of the data, from the row's start.
QByteArray variableTable(const std::vector<int>& offsets, const Format& fmt, int varCount,
                         int nullMaskSize, const Place& where)
{
    // offsets holds each variable column's start, then the end of the data.
    const int dataEnd = offsets.back();
    QByteArray tail;
    if (fmt.jet4) {
        for (int i = varCount; i >= 0; --i)
            append16(tail, quint16(offsets[i]));
        append16(tail, quint16(varCount));
        return tail;
    }
    // Jet 3 offsets are one byte; for each multiple of 256 that the data reaches,
    // a jump byte names the first offset at or beyond it. Readers count
    // (row length - 1) / 256 jump bytes and ignore the last one when the data
    // does not reach that many multiples, so a dummy is added where the row's
    // length needs it.
    const int jumps = dataEnd / 256;
    const int base = dataEnd + (varCount + 1) + 1 + nullMaskSize;
    int written = jumps;
    if ((base + jumps - 1) / 256 != jumps) {
        written = jumps + 1;
        if ((base + written - 1) / 256 != written)
            fail(QStringLiteral("%1: a Jet 3 row with %2 variable-length columns cannot hold "
                                "its offsets")
                     .arg(where.describe(), QString::number(varCount)));
    }
    for (int i = varCount; i >= 0; --i)
        append8(tail, quint8(offsets[i] & 0xFF));
    if (written > jumps)
        append8(tail, 0xFF);
    for (int k = jumps - 1; k >= 0; --k) {
        int first = 0;
        while (offsets[first] < 256 * (k + 1))
            ++first;
        append8(tail, quint8(first));
    }
    append8(tail, quint8(varCount));
    return tail;
}

constexpr int kMemoHeader = 12;

struct RowInput
{
    std::vector<Cell> cells;
    std::vector<bool> memoOut; // per column: the memo goes to long-value pages
    std::vector<std::pair<quint32, quint32>> memoRef;
};

QByteArray buildRow(const TableLayout& t, const RowInput& in, const Format& fmt, const Place& where)
{
    const int ncols = int(t.columns.size());
    QByteArray row;
    if (fmt.jet4)
        append16(row, quint16(ncols));
    else
        append8(row, quint8(ncols));
    const int fixedStart = row.size();
    int fixedSize = 0;
    for (const ColumnLayout& c : t.columns)
        fixedSize = std::max(fixedSize, c.fixedOffset + c.fixedSize);
    row.append(QByteArray(fixedSize, '\0'));

    QByteArray nullMask((ncols + 7) / 8, '\0');
    std::vector<int> offsets;
    for (const ColumnLayout& c : t.columns) {
        const Cell& cell = in.cells[c.number];
        const bool present = c.type == TypeBoolean ? cell.truth : !cell.null;
        if (present)
            nullMask[c.number / 8] = char(nullMask[c.number / 8] | (1 << (c.number % 8)));
        if (c.fixed) {
            if (!cell.null && c.fixedSize > 0)
                row.replace(fixedStart + c.fixedOffset, c.fixedSize, cell.bytes);
            continue;
        }
    }
    for (const ColumnLayout& c : t.columns) {
        if (c.fixed)
            continue;
        offsets.push_back(row.size());
        const Cell& cell = in.cells[c.number];
        if (cell.null)
            continue;
        if (c.type == TypeMemo) {
            QByteArray header(kMemoHeader, '\0');
            if (in.memoOut[c.number]) {
                put32(header, 0, in.memoRef[c.number].first);
                put32(header, 4, in.memoRef[c.number].second);
                row.append(header);
            } else {
                put32(header, 0, quint32(cell.bytes.size()) | 0x80000000u);
                row.append(header);
                row.append(cell.bytes);
            }
        } else {
            row.append(cell.bytes);
        }
    }
    if (t.varCount > 0) {
        offsets.push_back(row.size());
        row.append(variableTable(offsets, fmt, t.varCount, nullMask.size(), where));
    }
    row.append(nullMask);
    return row;
}

// A page with a row table (data, long-value or map rows) while it is filled.
struct RowPage
{
    quint32 owner = 0;
    bool longValues = false; // a long-value (LVAL) page
    std::vector<QByteArray> rows;
    int used = 0; // bytes of rows and their offsets
};

bool fits(const RowPage& page, int length, const Format& fmt)
{
    return int(page.rows.size()) < kMaxRowsPerPage &&
           fmt.rowCountOffset + 2 + page.used + length + 2 <= fmt.pageSize;
}

// Adds the row to the page (which must have room) and returns its index there.
int addRowTo(RowPage& page, const QByteArray& row)
{
    page.rows.push_back(row);
    page.used += row.size() + 2;
    return int(page.rows.size()) - 1;
}

int freeSpace(const RowPage& page, const Format& fmt)
{
    return fmt.pageSize - fmt.rowCountOffset - 2 - page.used;
}

quint32 rowPointer(int page, int row)
{
    return (quint32(page) << 8) | quint32(row);
}

// The page's bytes: its header and row offsets, the rows packed from its end.
QByteArray pageBytes(const RowPage& r, const Format& fmt)
{
    QByteArray page(fmt.pageSize, '\0');
    put8(page, 0, 0x01);
    put8(page, 1, 0x01);
    put16(page, 2, quint16(freeSpace(r, fmt)));
    if (r.longValues)
        page.replace(4, 4, "LVAL", 4);
    else
        put32(page, 4, r.owner);
    put16(page, fmt.rowCountOffset, quint16(r.rows.size()));
    int end = fmt.pageSize;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        const int start = end - int(r.rows[i].size());
        put16(page, fmt.rowCountOffset + 2 + 2 * int(i), quint16(start));
        page.replace(start, r.rows[i].size(), r.rows[i]);
        end = start;
    }
    return page;
}

// The output file. Pages are numbered as they are allocated and written in
// place when complete, in any order; the file is a temporary one beside the
// target until commit().
class PageFile
{
public:
    PageFile(const QString& path, const Format& fmt) : m_out(path), m_path(path), m_fmt(fmt)
    {
        // QSaveFile says only "not writable" of an existing file it may not
        // replace; the system says why (a read-only file system, no permission).
        const QByteArray name = QFile::encodeName(path);
        if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
            fail(QStringLiteral("cannot write %1: %2")
                     .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
        // Unbuffered, so that a full disk fails the write that meets it, with its reason.
        if (!m_out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            failWrite();
    }

    int allocate()
    {
        if (m_count >= m_fmt.maxPages)
            fail(QStringLiteral("the database would be larger than a %1 file may be (%2)")
                     .arg(m_fmt.jet4 ? QStringLiteral("Jet 4") : QStringLiteral("Jet 3"),
                          m_fmt.jet4 ? QStringLiteral("2 GiB") : QStringLiteral("1 GiB")));
        return m_count++;
    }

    void write(int page, const QByteArray& bytes)
    {
        if (!m_out.seek(qint64(page) * m_fmt.pageSize) || m_out.write(bytes) != bytes.size())
            failWrite();
    }

    void commit()
    {
        if (!m_out.commit())
            failWrite();
    }

private:
    [[noreturn]] void failWrite()
    {
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(QDir::toNativeSeparators(m_path), m_out.errorString()));
    }

    QSaveFile m_out; // discards the temporary file unless committed
    QString m_path;
    Format m_fmt;
    int m_count = 0;
};

// The data pages a table owns: a bit for each page of the file, so at most
// 64 KiB however large the table.
class OwnedPages
{
public:
    void add(int page)
    {
        if (m_bits.size() <= page / 8)
            m_bits.resize(std::max<qsizetype>(page / 8 + 1, 2 * m_bits.size()), '\0');
        m_bits[page / 8] = char(m_bits[page / 8] | (1 << (page % 8)));
        if (m_first < 0)
            m_first = page;
        m_last = page;
    }
    bool contains(int page) const
    {
        return page / 8 < m_bits.size() && (m_bits[page / 8] >> (page % 8)) & 1;
    }
    bool empty() const { return m_first < 0; }
    int first() const { return m_first; } // pages are added in ascending order
    int last() const { return m_last; }

private:
    QByteArray m_bits;
    int m_first = -1;
    int m_last = -1;
};

// A type-0 usage map: its first page, then a bitmap of Access's fixed size
// covering the pages from it.
QByteArray inlineMap(const OwnedPages& pages, const Format& fmt)
{
    const int first = pages.empty() ? 0 : pages.first();
    QByteArray map(5 + fmt.mapBitmapBytes, '\0');
    put32(map, 1, quint32(first));
    if (pages.empty())
        return map;
    for (int p = first; p <= pages.last(); ++p)
        if (pages.contains(p))
            map[5 + (p - first) / 8] = char(map[5 + (p - first) / 8] | (1 << ((p - first) % 8)));
    return map;
}

// A usage-map page (type 0x05): its header, then a bitmap of the pages from
// firstPage on.
QByteArray mapPageBytes(const OwnedPages& pages, int firstPage, const Format& fmt)
{
    QByteArray page(fmt.pageSize, '\0');
    put8(page, 0, kPageUsageMapPage);
    put8(page, 1, 0x01);
    const int end = std::min(pages.last() + 1, firstPage + fmt.pagesPerMapPage());
    for (int p = std::max(firstPage, pages.first()); p < end; ++p)
        if (pages.contains(p))
            page[4 + (p - firstPage) / 8] =
                char(page[4 + (p - firstPage) / 8] | (1 << ((p - firstPage) % 8)));
    return page;
}

// RC4 keystream XORed over data.
void rc4(const QByteArray& key, char* data, int length)
{
    std::array<quint8, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    int j = 0;
    for (int i = 0; i < 256; ++i) {
        j = (j + s[i] + quint8(key[i % key.size()])) & 0xFF;
        std::swap(s[i], s[j]);
    }
    int a = 0;
    j = 0;
    for (int n = 0; n < length; ++n) {
        a = (a + 1) & 0xFF;
        j = (j + s[a]) & 0xFF;
        std::swap(s[a], s[j]);
        data[n] = char(quint8(data[n]) ^ s[(s[a] + s[j]) & 0xFF]);
    }
}

QByteArray headerPage(const Format& fmt, double created)
{
    QByteArray p(fmt.pageSize, '\0');
    put32(p, 0, 0x00000100);
    p.replace(4, 16, "Standard Jet DB\0", 16);
    put32(p, 0x14, fmt.jet4 ? 1 : 0);
    // Constant in every file Access writes, both versions.
    static const quint8 kFixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                    0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                    0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    p.replace(0x18, int(sizeof kFixed), reinterpret_cast<const char*>(kFixed), int(sizeof kFixed));
    put16(p, 0x3C, kCodePageWestern);
    put32(p, 0x3E, 0); // database key: not encrypted
    if (fmt.jet4) {
        // An empty password area, masked with the creation day as Access does.
        const quint32 day = quint32(qint32(std::floor(created)));
        for (int i = 0; i < 40; i += 4)
            put32(p, 0x42 + i, day);
        put32(p, 0x6E, kSortOrderGeneral);
        quint64 bits;
        std::memcpy(&bits, &created, sizeof bits);
        put64(p, 0x72, bits);
    } else {
        put16(p, 0x3A, kSortOrderGeneral);
    }
    rc4(QByteArray("\xC7\xDA\x39\x6B", 4), p.data() + 0x18, fmt.jet4 ? 128 : 126);
    return p;
}

QDateTime creationTime()
{
    // SOURCE_DATE_EPOCH makes builds of the same source byte for byte the same.
    bool ok = false;
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok)
        return QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc());
    return QDateTime::currentDateTimeUtc();
}

constexpr quint32 kTablesContainerId = 0x0F000001;
constexpr quint32 kRootContainerId = 0x0F000000;
constexpr quint32 kSystemObjectFlag = 0x80000000;

void checkTables(const std::vector<JetTableDefinition>& tables, const Format& fmt)
{
    QSet<QString> names;
    names.insert(QStringLiteral("msysobjects"));
    for (const JetTableDefinition& t : tables) {
        if (t.name.isEmpty() || t.name.size() > 64)
            fail(QStringLiteral("a table name must have 1 to 64 characters: \"%1\"").arg(t.name));
        if (names.contains(t.name.toLower()))
            fail(QStringLiteral("table %1: the name is already used").arg(t.name));
        names.insert(t.name.toLower());
        encodeText(t.name, fmt, named(QStringLiteral("table name %1").arg(t.name)));
        if (t.columns.empty() || t.columns.size() > 255)
            fail(QStringLiteral("table %1: a table needs 1 to 255 columns").arg(t.name));
        QSet<QString> columns;
        for (const JetColumn& c : t.columns) {
            if (c.name.isEmpty() || c.name.size() > 64)
                fail(QStringLiteral("table %1: a column name must have 1 to 64 characters: "
                                    "\"%2\"")
                         .arg(t.name, c.name));
            if (columns.contains(c.name.toLower()))
                fail(QStringLiteral("table %1: the column name %2 is used twice")
                         .arg(t.name, c.name));
            columns.insert(c.name.toLower());
            encodeText(c.name, fmt,
                       named(QStringLiteral("table %1, column name %2").arg(t.name, c.name)));
            if (c.type == JetColumnType::Text && (c.maxLength < 1 || c.maxLength > 255))
                fail(QStringLiteral("table %1, column %2: a text column holds 1 to 255 characters")
                         .arg(t.name, c.name));
        }
    }
}

} // namespace

// Places rows on pages and writes each page as soon as it is complete.
class JetFileBuilder
{
public:
    JetFileBuilder(const QString& path, const std::vector<JetTableDefinition>& tables,
                   const Format& fmt)
        : m_fmt(fmt),
          m_file((checkTables(tables, fmt), path), fmt) // checked before the file is made
    {
        const QDateTime created = creationTime();
        m_createdValue = accessDate(created);
        m_headerPage = m_file.allocate();
        RowPage globalMap;
        globalMap.owner = 1;
        for (int i = 0; i < 2; ++i)
            addRowTo(globalMap, QByteArray(5 + fmt.mapBitmapBytes, '\0'));
        m_file.write(m_file.allocate(), pageBytes(globalMap, fmt));

        m_catalog.layout = layoutTable(QStringLiteral("MSysObjects"), true,
                                       {{QStringLiteral("Id"), TypeLong, 0},
                                        {QStringLiteral("ParentId"), TypeLong, 0},
                                        {QStringLiteral("Name"), TypeText, 255},
                                        {QStringLiteral("Type"), TypeInteger, 0},
                                        {QStringLiteral("DateCreate"), TypeDateTime, 0},
                                        {QStringLiteral("DateUpdate"), TypeDateTime, 0},
                                        {QStringLiteral("Flags"), TypeLong, 0},
                                        {QStringLiteral("LvProp"), TypeOle, 0}},
                                       fmt);
        m_catalog.layout.definitionPage = m_file.allocate();
        m_tables.resize(tables.size());
        for (size_t i = 0; i < tables.size(); ++i) {
            std::vector<ColumnSpec> specs;
            for (const JetColumn& c : tables[i].columns)
                specs.push_back({c.name, typeCode(c.type), c.maxLength});
            m_tables[i].layout = layoutTable(tables[i].name, false, specs, fmt);
            m_tables[i].layout.definitionPage = m_file.allocate();
            tableDefinition(m_tables[i].layout, fmt); // fails now on one too long for its page
        }

        // The catalog: the container of tables, the catalog itself, each user table.
        auto catalogRow = [&](quint32 id, quint32 parent, const QString& name, qint64 type,
                              quint32 flags) {
            return std::vector<JetCell>{
                qint64(qint32(id)),    qint64(qint32(parent)), name, type, created, created,
                qint64(qint32(flags)), std::monostate{}};
        };
        addRow(m_catalog, catalogRow(kTablesContainerId, kRootContainerId, QStringLiteral("Tables"),
                                     3, kSystemObjectFlag));
        addRow(m_catalog, catalogRow(quint32(m_catalog.layout.definitionPage), kTablesContainerId,
                                     m_catalog.layout.name, 1, kSystemObjectFlag));
        for (const TableState& t : m_tables)
            addRow(m_catalog, catalogRow(quint32(t.layout.definitionPage), kTablesContainerId,
                                         t.layout.name, 1, 0));
    }

    void addRow(size_t table, const std::vector<JetCell>& values)
    {
        if (table >= m_tables.size())
            fail(QStringLiteral("there is no table number %1").arg(table));
        addRow(m_tables[table], values);
    }

    void finish()
    {
        // Usage maps of every table: the pages it owns, and the page it would fill next.
        std::vector<TableState*> all{&m_catalog};
        for (TableState& t : m_tables)
            all.push_back(&t);
        int mapPage = -1;
        RowPage maps;
        for (TableState* t : all) {
            const QByteArray owned = ownedMap(t->owned);
            OwnedPages roomy;
            if (t->page >= 0 && freeSpace(t->open, m_fmt) > 0)
                roomy.add(t->page);
            const QByteArray free = inlineMap(roomy, m_fmt);
            if (mapPage < 0 || !fits(maps, owned.size() + free.size() + 2, m_fmt)) {
                if (mapPage >= 0)
                    m_file.write(mapPage, pageBytes(maps, m_fmt));
                mapPage = m_file.allocate();
                maps = RowPage{};
            }
            t->layout.usageMapRow = rowPointer(mapPage, addRowTo(maps, owned));
            t->layout.freeMapRow = rowPointer(mapPage, addRowTo(maps, free));
        }
        m_file.write(mapPage, pageBytes(maps, m_fmt));
        for (TableState* t : all) {
            if (t->page >= 0)
                m_file.write(t->page, pageBytes(t->open, m_fmt));
            t->layout.rowCount = int(t->rows);
            m_file.write(t->layout.definitionPage, wholePage(tableDefinition(t->layout, m_fmt)));
        }
        if (m_longValuePage >= 0)
            m_file.write(m_longValuePage, pageBytes(m_longValues, m_fmt));
        m_file.write(m_headerPage, headerPage(m_fmt, m_createdValue));
        m_file.commit();
    }

private:
    struct TableState
    {
        TableLayout layout;
        int page = -1; // the data page being filled
        RowPage open;
        OwnedPages owned;
        qint64 rows = 0;
    };

    QByteArray wholePage(const QByteArray& bytes) const
    {
        QByteArray page = bytes;
        page.append(QByteArray(m_fmt.pageSize - bytes.size(), '\0'));
        return page;
    }

    // The owned-pages map: inline while the pages fit Access's fixed bitmap,
    // otherwise (type 1) a list of usage-map pages, written here, each covering
    // its own stretch of the file.
    QByteArray ownedMap(const OwnedPages& pages)
    {
        if (pages.empty() || pages.last() - pages.first() < m_fmt.inlineMapPages())
            return inlineMap(pages, m_fmt);
        QByteArray map(1 + 4 * m_fmt.mapPagePointers(), '\0');
        put8(map, 0, 0x01);
        const int per = m_fmt.pagesPerMapPage();
        for (int i = pages.first() / per; i <= pages.last() / per; ++i) {
            const int page = m_file.allocate();
            m_file.write(page, mapPageBytes(pages, i * per, m_fmt));
            put32(map, 1 + 4 * i, quint32(page));
        }
        return map;
    }

    // Encodes the row and places it on the table's data page (and its long
    // memos on long-value pages).
    void addRow(TableState& t, const std::vector<JetCell>& values)
    {
        const TableLayout& layout = t.layout;
        const Place rowPlace{&layout.name, t.rows + 1, nullptr, {}};
        if (values.size() != layout.columns.size())
            fail(QStringLiteral("%1: %2 cells for %3 columns")
                     .arg(rowPlace.describe(), QString::number(values.size()),
                          QString::number(layout.columns.size())));
        RowInput in;
        in.memoOut.assign(layout.columns.size(), false);
        in.memoRef.assign(layout.columns.size(), {0, 0});
        in.cells.reserve(layout.columns.size());
        for (const ColumnLayout& c : layout.columns)
            in.cells.push_back(encodeCell(values[c.number], c, m_fmt,
                                          Place{&layout.name, t.rows + 1, &c.name, {}}));

        // Memos stay inline while the row fits a page; the largest go out first.
        QByteArray row = buildRow(layout, in, m_fmt, rowPlace);
        bool movedOut = false;
        while (row.size() > m_fmt.maxRowLength()) {
            int largest = -1;
            for (const ColumnLayout& c : layout.columns) {
                if (c.type != TypeMemo || in.cells[c.number].null || in.memoOut[c.number] ||
                    in.cells[c.number].bytes.isEmpty())
                    continue;
                if (largest < 0 || in.cells[c.number].bytes.size() > in.cells[largest].bytes.size())
                    largest = c.number;
            }
            if (largest < 0)
                fail(QStringLiteral("%1: the row is too long for a page (%2 bytes, at most %3)")
                         .arg(rowPlace.describe(), QString::number(row.size()),
                              QString::number(m_fmt.maxRowLength())));
            in.memoOut[largest] = true;
            movedOut = true;
            row = buildRow(layout, in, m_fmt, rowPlace);
        }
        if (movedOut) {
            for (const ColumnLayout& c : layout.columns)
                if (in.memoOut[c.number])
                    in.memoRef[c.number] = addLongValue(in.cells[c.number].bytes);
            row = buildRow(layout, in, m_fmt, rowPlace);
        }

        if (t.page < 0 || !fits(t.open, row.size(), m_fmt)) {
            if (t.page >= 0)
                m_file.write(t.page, pageBytes(t.open, m_fmt));
            t.page = m_file.allocate();
            t.open = RowPage{quint32(layout.definitionPage), false, {}, 0};
            t.owned.add(t.page);
        }
        addRowTo(t.open, row);
        ++t.rows;
    }

    // A long value's bytes placed on LVAL pages: one row when it fits, otherwise
    // a chain of rows that each begin with the pointer to the next. Returns the
    // memo header's length-and-flags word and the first row's pointer.
    std::pair<quint32, quint32> addLongValue(const QByteArray& data)
    {
        const int maxRow = m_fmt.maxRowLength();
        if (data.size() <= maxRow) {
            const quint32 pointer = addLongValueRow(data);
            flushHeldPages();
            return {quint32(data.size()) | 0x40000000u, pointer};
        }
        // The pages of the chain stay in memory until each row knows the next.
        std::vector<quint32> pointers;
        const int chunk = maxRow - 4;
        for (int at = 0; at < data.size(); at += chunk) {
            QByteArray piece(4, '\0');
            piece.append(data.mid(at, chunk));
            pointers.push_back(addLongValueRow(piece));
        }
        for (size_t i = 0; i + 1 < pointers.size(); ++i)
            put32(longValueRow(pointers[i]), 0, pointers[i + 1]);
        flushHeldPages();
        return {quint32(data.size()), pointers.front()};
    }

    quint32 addLongValueRow(const QByteArray& row)
    {
        if (m_longValuePage < 0 || !fits(m_longValues, row.size(), m_fmt)) {
            if (m_longValuePage >= 0)
                m_heldPages.emplace_back(m_longValuePage, std::move(m_longValues));
            m_longValuePage = m_file.allocate();
            m_longValues = RowPage{0, true, {}, 0};
        }
        return rowPointer(m_longValuePage, addRowTo(m_longValues, row));
    }

    QByteArray& longValueRow(quint32 pointer)
    {
        const int page = int(pointer >> 8);
        RowPage* p = &m_longValues;
        for (auto& [number, held] : m_heldPages)
            if (number == page)
                p = &held;
        return p->rows[pointer & 0xFF];
    }

    void flushHeldPages()
    {
        for (const auto& [number, held] : m_heldPages)
            m_file.write(number, pageBytes(held, m_fmt));
        m_heldPages.clear();
    }

    Format m_fmt;
    PageFile m_file;
    double m_createdValue = 0;
    int m_headerPage = 0;
    TableState m_catalog;
    std::vector<TableState> m_tables;
    int m_longValuePage = -1; // the long-value page being filled
    RowPage m_longValues;
    std::vector<std::pair<int, RowPage>> m_heldPages; // full long-value pages of a chain
};

JetDatabaseWriter::JetDatabaseWriter(const QString& path,
                                     const std::vector<JetTableDefinition>& tables,
                                     JetVersion version)
{
    try {
        m_builder = std::make_unique<JetFileBuilder>(path, tables, formatFor(version));
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
    }
}

JetDatabaseWriter::~JetDatabaseWriter() = default;

bool JetDatabaseWriter::addRow(size_t table, const std::vector<JetCell>& row)
{
    if (!usable())
        return false;
    try {
        m_builder->addRow(table, row);
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
        m_builder.reset(); // removes the temporary file
        return false;
    }
    return true;
}

bool JetDatabaseWriter::finish()
{
    if (!usable())
        return false;
    try {
        m_builder->finish();
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
        m_builder.reset();
        return false;
    }
    m_builder.reset();
    return true;
}

bool JetDatabaseWriter::usable()
{
    if (!m_builder && m_error.isEmpty())
        m_error = QStringLiteral("the database is already written");
    return bool(m_builder);
}

QString JetDatabaseWriter::error() const
{
    return m_error;
}

bool writeJetDatabase(const QString& path, const std::vector<JetTableData>& tables,
                      JetVersion version, QString* error)
{
    JetDatabaseWriter writer(path, {tables.begin(), tables.end()}, version);
    bool ok = writer.error().isEmpty();
    for (size_t t = 0; ok && t < tables.size(); ++t)
        for (size_t r = 0; ok && r < tables[t].rows.size(); ++r)
            ok = writer.addRow(t, tables[t].rows[r]);
    if (ok && writer.finish())
        return true;
    if (error)
        *error = writer.error();
    return false;
}

JetTableDefinition bookTableDefinition()
{
    return {QStringLiteral("tblMain"),
            {{QStringLiteral("mycounter"), JetColumnType::LongInteger, 0},
             {QStringLiteral("id"), JetColumnType::LongInteger, 0},
             {QStringLiteral("header"), JetColumnType::Text, 255},
             {QStringLiteral("body"), JetColumnType::Memo, 0}}};
}

std::vector<JetCell> bookCells(const BookRow& r)
{
    std::vector<JetCell> cells(4);
    if (r.mycounter)
        cells[0] = qint64(*r.mycounter);
    if (r.id)
        cells[1] = qint64(*r.id);
    if (r.header)
        cells[2] = *r.header;
    if (r.body)
        cells[3] = *r.body;
    return cells;
}

JetTableData bookTable(const std::vector<BookRow>& rows)
{
    JetTableData t;
    static_cast<JetTableDefinition&>(t) = bookTableDefinition();
    t.rows.reserve(rows.size());
    for (const BookRow& r : rows)
        t.rows.push_back(bookCells(r));
    return t;
}

bool writeBookDatabase(const QString& path, const std::vector<BookRow>& rows, JetVersion version,
                       QString* error)
{
    return writeJetDatabase(path, {bookTable(rows)}, version, error);
}
