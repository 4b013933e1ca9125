// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_values.h"

#include <QSet>
#include <QSysInfo>

#include <algorithm>

namespace jet {

namespace {

// Whether a byte of s lies in 0x80 to 0x9F, where Windows-1252 differs from
// Latin-1; eight bytes at a time, since most texts have none.
bool hasC1Byte(const uchar* s, qsizetype n)
{
    constexpr quint64 ones = 0x0101010101010101ULL;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        quint64 w;
        std::memcpy(&w, s + i, 8);
        // A byte of x is zero where the byte's top three bits are 100.
        const quint64 x = (w & (0xE0 * ones)) ^ (0x80 * ones);
        // Nonzero when some byte of x is zero: 0x93 gives (0x93 & 0xE0) ^ 0x80 = 0, while 0x41
        // gives 0xC0 and 0xE9 gives 0x60.
        if ((x - ones) & ~x & (0x80 * ones))
            return true;
    }
    for (; i < n; ++i)
        if (s[i] >= 0x80 && s[i] < 0xA0)
            return true;
    return false;
}

// Appends `units` UTF-16LE code units from s, which need not be aligned.
void appendUtf16(QString& out, const uchar* s, qsizetype units)
{
    const qsizetype at = out.size();
    out.resize(at + units);
    char16_t* o = reinterpret_cast<char16_t*>(out.data()) + at;
    if constexpr (QSysInfo::ByteOrder == QSysInfo::LittleEndian) {
        std::memcpy(o, s, std::size_t(units) * 2);
    } else {
        for (qsizetype i = 0; i < units; ++i)
            o[i] = le16(s + 2 * i);
    }
}

} // namespace

int fixedSize(JetFieldType type)
{
    switch (type) {
    case JetFieldType::Byte:
        return 1;
    case JetFieldType::Integer:
        return 2;
    case JetFieldType::LongInteger:
    case JetFieldType::Single:
    case JetFieldType::Complex:
        return 4;
    case JetFieldType::Currency:
    case JetFieldType::Double:
    case JetFieldType::DateTime:
    case JetFieldType::LargeNumber:
        return 8;
    case JetFieldType::Guid:
        return 16;
    case JetFieldType::Numeric:
        return 17;
    case JetFieldType::DateTimeExtended:
        return 42;
    default:
        return 0;
    }
}

void Values::reset()
{
    m_decoder.reset();
    m_textNote.clear();
}

void Values::start()
{
    reset();
    m_jet3 = m_pages.layout().jet3;
    const int codePage = m_pages.codePage();
    // A file that names no code page is read as Western text (Windows-1252).
    m_cp1252 = codePage == 1252 || codePage == 0;
    if (!m_jet3 || m_cp1252)
        return;
    const QByteArray names[] = {"windows-" + QByteArray::number(codePage),
                                "cp" + QByteArray::number(codePage)};
    for (const QByteArray& name : names) {
        QStringDecoder d(name.constData(), QStringDecoder::Flag::Stateless);
        if (d.isValid()) {
            // Stateless, since each text stands alone: a multi-byte character cut off at the end
            // of one must not affect the next.
            m_decoder.emplace(name.constData(), QStringDecoder::Flag::Stateless);
            return;
        }
    }
    // Not a failure: with no decoder and m_cp1252 false, text falls back to plain Latin-1.
    m_textNote = QStringLiteral("Code page %1 cannot be decoded here; its text is read as "
                                "Latin-1.")
                     .arg(codePage);
}

QString Values::text(const uchar* s, qsizetype n) const
{
    if (m_jet3) {
        if (m_decoder)
            return (*m_decoder)(QByteArrayView(s, n));
        QString out = QString::fromLatin1(reinterpret_cast<const char*>(s), n);
        if (m_cp1252 && hasC1Byte(s, n)) {
            char16_t* o = reinterpret_cast<char16_t*>(out.data());
            for (qsizetype i = 0; i < n; ++i)
                if (s[i] >= 0x80 && s[i] < 0xA0)
                    o[i] = kCp1252High[s[i] - 0x80];
        }
        return out;
    }
    // For example, FF FE 41 42 00 22 04 gives A and B, then the 0x00 switches over and 22 04 is
    // read as U+0422.
    if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
        // Compressed: one byte a character until a 0x00 switches to UTF-16LE,
        // whose next unit starting with 0x00 switches back.
        QString out;
        out.reserve(n);
        qsizetype i = 2;
        bool compressed = true;
        while (i < n) {
            if (compressed) {
                const auto* zero = static_cast<const uchar*>(std::memchr(s + i, 0, n - i));
                const qsizetype end = zero ? zero - s : n;
                out.append(QLatin1String(reinterpret_cast<const char*>(s + i), end - i));
                i = end + 1;
            } else {
                qsizetype end = i;
                while (end + 1 < n && s[end] != 0)
                    end += 2;
                appendUtf16(out, s + i, (end - i) / 2);
                // Stops at the end or at a lone last byte, which is half a unit. Otherwise s[end]
                // is the 0x00 that switches back, and that one byte is skipped.
                if (end >= n || s[end] != 0)
                    break;
                i = end + 1;
            }
            compressed = !compressed;
        }
        return out;
    }
    QString out;
    appendUtf16(out, s, n / 2);
    return out;
}

void Values::checkText(const uchar* s, qsizetype n, const QString& column) const
{
    if (m_jet3)
        return;
    const auto fault = [&] {
        damaged(
            QStringLiteral("the text of column \"%1\" ends inside a UTF-16 character").arg(column));
    };
    if (n < 2 || s[0] != 0xFF || s[1] != 0xFE) {
        if (n % 2 != 0)
            fault();
        return;
    }
    // Compressed: runs of one byte a character and of UTF-16LE, each ended by a
    // 0x00; a UTF-16 run holds whole characters.
    bool compressed = true;
    for (qsizetype i = 2; i < n;) {
        if (compressed) {
            const auto* zero = static_cast<const uchar*>(std::memchr(s + i, 0, n - i));
            if (!zero)
                return;
            i = zero - s + 1;
        } else {
            qsizetype end = i;
            while (end + 1 < n && s[end] != 0)
                end += 2;
            if (end >= n)
                return;
            if (s[end] != 0)
                fault();
            i = end + 1;
        }
        compressed = !compressed;
    }
}

namespace {

JetDecimal decimal(const uchar* s, int scale)
{
    // A sign byte, then four 32-bit little-endian words, the most significant first.
    JetDecimal d;
    d.negative = s[0] & 0x80;
    d.scale = scale;
    for (int i = 0; i < 4; ++i)
        d.magnitude[i] = le32(s + 1 + 4 * i);
    return d;
}

// Digits of the ASCII decimal s[0, n) as a number; nullopt unless all are digits.
std::optional<qint64> asciiDigits(const uchar* s, int n)
{
    qint64 v = 0;
    for (int i = 0; i < n; ++i) {
        if (s[i] < '0' || s[i] > '9')
            return std::nullopt;
        v = v * 10 + (s[i] - '0');
    }
    return v;
}

// A Date/Time Extended value as Access stores it, 42 ASCII bytes: 19 digits of
// days since 0001-01-01, ':', 12 digits of seconds since midnight and 7 of the
// 100 ns, then ":7" and a 0 byte.
std::optional<JetExtendedDate> extendedDate(const uchar* s)
{
    if (s[19] != ':' || s[39] != ':' || s[40] != '7' || s[41] != 0)
        return std::nullopt;
    const std::optional<qint64> days = asciiDigits(s, 19);
    const std::optional<qint64> seconds = asciiDigits(s + 20, 12);
    const std::optional<qint64> fraction = asciiDigits(s + 32, 7);
    constexpr qint64 kLastDay = 3652058; // 9999-12-31
    if (!days || !seconds || !fraction || *days > kLastDay || *seconds >= 86400)
        return std::nullopt;
    return JetExtendedDate{*days, *seconds * 10000000 + *fraction};
}

} // namespace

JetValue Values::decode(JetFieldType type, const uchar* s, qsizetype n, int scale) const
{
    const int size = fixedSize(type);
    if (size != 0 && n < size)
        return QByteArray(reinterpret_cast<const char*>(s), n);
    switch (type) {
    case JetFieldType::Byte:
        return qint64(s[0]);
    case JetFieldType::Integer:
        return qint64(qint16(le16(s)));
    case JetFieldType::LongInteger:
    case JetFieldType::Complex:
        return qint64(qint32(le32(s)));
    case JetFieldType::LargeNumber:
        return qint64(le64(s));
    case JetFieldType::Currency:
        return JetCurrency{qint64(le64(s))};
    case JetFieldType::Single:
        return toFloat(s);
    case JetFieldType::Double:
        return toDouble(s);
    case JetFieldType::DateTime:
        return JetDate{toDouble(s)};
    case JetFieldType::Numeric:
        return decimal(s, scale);
    case JetFieldType::Guid: {
        JetGuid g;
        std::memcpy(g.bytes.data(), s, g.bytes.size());
        return g;
    }
    case JetFieldType::DateTimeExtended:
        if (const std::optional<JetExtendedDate> d = extendedDate(s))
            return *d;
        return QByteArray(reinterpret_cast<const char*>(s), n);
    case JetFieldType::Text:
    case JetFieldType::Memo:
        return text(s, n);
    default:
        return QByteArray(reinterpret_cast<const char*>(s), n);
    }
}

JetValue Values::calculated(JetFieldType result, const uchar* s, qsizetype n, const QString& column)
{
    // A memo or OLE result is a long value whose content is wrapped.
    QByteArray gathered;
    if (isLongValue(result)) {
        gathered = longValue(s, n, column);
        s = reinterpret_cast<const uchar*>(gathered.constData());
        n = gathered.size();
    }
    // The wrapper: 16 bytes the reader does not need, the value's length, the
    // value, and 3 bytes more. A length past the end takes what is there.
    constexpr int kLengthAt = 16;
    constexpr int kValueAt = 20;
    if (n == 0)
        return decode(result, s, 0);
    if (n < kValueAt)
        damaged(QStringLiteral("the calculated value of column \"%1\" is cut short").arg(column));
    const qsizetype length = std::min<qint64>(le32(s + kLengthAt), n - kValueAt);
    s += kValueAt;
    switch (result) {
    case JetFieldType::Text:
    case JetFieldType::Memo:
        return text(s, length);
    case JetFieldType::Ole:
    case JetFieldType::Binary:
        return QByteArray(reinterpret_cast<const char*>(s), length);
    default:
        break;
    }
    if (length == 0)
        return std::monostate{}; // a result that could not be worked out
    if (result == JetFieldType::Boolean)
        return s[0] != 0;
    if (result == JetFieldType::Numeric)
        return calculatedDecimal(s, length, column);
    return decode(result, s, length);
}

JetValue Values::calculatedDecimal(const uchar* s, qsizetype n, const QString& column) const
{
    // Two bytes of length, the scale, the sign (0x80 negative), then the
    // magnitude: a 32-bit word above a 64-bit word, both little-endian.
    constexpr int kSize = 16;
    constexpr int kMostDigits = 28;
    if (n < kSize)
        damaged(QStringLiteral("the calculated value of column \"%1\" is cut short").arg(column));
    if (s[2] > kMostDigits)
        damaged(QStringLiteral("the calculated value of column \"%1\" has %2 decimal places; a "
                               "decimal has at most %3")
                    .arg(column, QString::number(s[2]), QString::number(kMostDigits)));
    JetDecimal d;
    d.scale = s[2];
    d.negative = s[3] & 0x80;
    d.magnitude = {0, le32(s + 4), le32(s + 12), le32(s + 8)};
    return d;
}

QByteArray Values::longValue(const uchar* ref, qsizetype n, const QString& column)
{
    const auto what = [&] { return QStringLiteral("the long value of column \"%1\"").arg(column); };
    if (n < 12)
        damaged(QStringLiteral("%1 is too short").arg(what()));
    const quint32 head = le32(ref);
    const quint32 pointer = le32(ref + 4);
    const qint64 length = head & kMemoLengthMask;
    checkReference(head, n, what);
    if (head & kMemoInline)
        return QByteArray(reinterpret_cast<const char*>(ref) + 12, length);
    if (length == 0)
        return QByteArray();
    if (length > qint64(m_pages.pageCount()) * m_pages.layout().pageSize)
        damaged(QStringLiteral("%1 is longer than the file").arg(what()));
    if (head & kMemoSingleRow) {
        QByteArray row = m_pages.pointedRow(pointer, Slot::LongValue, true, what);
        checkGathered(row.size(), length, 0, what);
        return row;
    }
    // A chain of rows, each starting with a pointer to the next.
    QByteArray out;
    out.reserve(length);
    QSet<quint32> seen;
    quint32 next = pointer;
    while (out.size() < length) {
        if (next == 0)
            damaged(QStringLiteral("%1 ends before its length").arg(what()));
        if (seen.contains(next))
            damaged(QStringLiteral("%1 is a chain that loops").arg(what()));
        seen.insert(next);
        const QByteArray row = m_pages.pointedRow(next, Slot::LongValue, true, what);
        if (row.size() < 4)
            damaged(QStringLiteral("%1 has a link too short to hold a pointer").arg(what()));
        next = le32(reinterpret_cast<const uchar*>(row.constData()));
        out.append(row.constData() + 4, row.size() - 4);
    }
    checkGathered(out.size(), length, next, what);
    return out;
}

void Values::checkReference(quint32 head, qsizetype n, const std::function<QString()>& what)
{
    // A reference is 12 bytes; an inline value follows it and fills the column.
    const qint64 length = head & kMemoLengthMask;
    if (head & kMemoInline) {
        if (length > n - 12)
            damaged(QStringLiteral("%1 is longer than its row").arg(what()));
        if (length < n - 12)
            damaged(QStringLiteral("%1 is %2 bytes long, but its row holds %3 bytes of it")
                        .arg(what(), QString::number(length), QString::number(n - 12)));
    } else if (n != 12) {
        damaged(QStringLiteral("%1 is a reference of %2 bytes, not 12")
                    .arg(what(), QString::number(n)));
    }
}

void Values::checkGathered(qint64 gathered, qint64 length, quint32 next,
                           const std::function<QString()>& what)
{
    // The rows of a long value hold exactly its length, and the last points nowhere.
    if (gathered < length)
        damaged(QStringLiteral("%1 is shorter than it claims").arg(what()));
    if (gathered > length)
        damaged(QStringLiteral("%1 is %2 bytes long, but its rows hold %3")
                    .arg(what(), QString::number(length), QString::number(gathered)));
    if (next != 0)
        damaged(QStringLiteral("%1 goes on past its length").arg(what()));
}

} // namespace jet
