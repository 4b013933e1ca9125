#include "jet_reader.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>

namespace {

// Where the two layouts keep their fields. The first value of each pair in the
// comments is Jet 3, the second Jet 4 (which the ACE formats share).
struct Layout
{
    bool jet3;
    int pageSize;
    int colCountSize;   // bytes of a row's column count and of each variable offset: 1 / 2
    int dataRowCount;   // row count on a data page: 8 / 12
    int tdefNumVarCols; // 23 / 43
    int tdefNumCols;    // 25 / 45
    int tdefNumRealIdx; // 31 / 51
    int tdefUsedPages;  // 35 / 55
    int tdefColumns;    // 43 / 63, plus one entry per real index
    int realIdxSize;    // 8 / 12
    int colEntrySize;   // 18 / 25
    int colNumber;      // 1 / 5
    int colVarIndex;    // 3 / 7
    int colFlags;       // 13 / 15
    int colFixedOffset; // 14 / 21
    int colLength;      // 16 / 23
    int maskedLength;   // 126 / 128 header bytes masked from 0x18
    int passwordLength; // 20 / 40
};

constexpr Layout kJet3{true, 2048, 1, 8, 23, 25, 31, 35, 43, 8, 18, 1, 3, 13, 14, 16, 126, 20};
constexpr Layout kJet4{false, 4096, 2, 12, 43, 45, 51, 55, 63, 12, 25, 5, 7, 15, 21, 23, 128, 40};

constexpr int kHeaderMaskStart = 0x18;
constexpr int kHeaderCodePage = 0x3C;
constexpr int kHeaderDatabaseKey = 0x3E;
constexpr int kHeaderPassword = 0x42;
constexpr int kHeaderCreationDate = 0x72;
constexpr int kHeaderBytes = kHeaderMaskStart + 128;

constexpr uchar kPageData = 0x01;
constexpr uchar kPageTableDef = 0x02;
constexpr uchar kPageUsageMap = 0x05;

constexpr quint16 kRowOffsetMask = 0x1FFF;
constexpr quint16 kRowFlagMask = 0xC000;
constexpr quint16 kRowPointer = 0x4000; // the row now lives where its first 4 bytes point
constexpr quint16 kRowMoved = 0x8000;   // the row a pointer row points to
constexpr quint16 kRowDeleted = 0xC000;

constexpr quint32 kMemoInline = 0x80000000;
constexpr quint32 kMemoSingleRow = 0x40000000;
constexpr quint32 kMemoLengthMask = 0x3FFFFFFF;

constexpr quint32 kSystemObjectFlags = 0x80000002;
constexpr int kCatalogPage = 2;
constexpr int kObjectTypeTable = 1;

quint16 le16(const uchar* p)
{
    return quint16(p[0] | (p[1] << 8));
}
quint32 le32(const uchar* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}
quint64 le64(const uchar* p)
{
    return quint64(le32(p)) | (quint64(le32(p + 4)) << 32);
}

double toDouble(const uchar* p)
{
    const quint64 bits = le64(p);
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

float toFloat(const uchar* p)
{
    const quint32 bits = le32(p);
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
}

// The header mask: the RC4 keystream of a fixed key.
void rc4Unmask(uchar* data, int length)
{
    static const uchar key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    std::array<uchar, 256> s;
    for (int i = 0; i < 256; ++i)
        s[i] = uchar(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    for (int n = 0, i = 0, j = 0; n < length; ++n) {
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        data[n] ^= s[(s[i] + s[j]) & 0xFF];
    }
}

// Windows-1252's characters for 0x80 to 0x9F; the rest of it is Latin-1.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

JetFieldType fieldType(int code)
{
    switch (code) {
    case 0x01:
        return JetFieldType::Boolean;
    case 0x02:
        return JetFieldType::Byte;
    case 0x03:
        return JetFieldType::Integer;
    case 0x04:
        return JetFieldType::LongInteger;
    case 0x05:
        return JetFieldType::Currency;
    case 0x06:
        return JetFieldType::Single;
    case 0x07:
        return JetFieldType::Double;
    case 0x08:
        return JetFieldType::DateTime;
    case 0x09:
        return JetFieldType::Binary;
    case 0x0A:
        return JetFieldType::Text;
    case 0x0B:
        return JetFieldType::Ole;
    case 0x0C:
        return JetFieldType::Memo;
    case 0x0F:
        return JetFieldType::Guid;
    case 0x10:
        return JetFieldType::Numeric;
    default:
        return JetFieldType::Other;
    }
}

// Bytes a fixed-length value of the type takes; 0 where the column's own length decides.
int fixedSize(JetFieldType type)
{
    switch (type) {
    case JetFieldType::Byte:
        return 1;
    case JetFieldType::Integer:
        return 2;
    case JetFieldType::LongInteger:
    case JetFieldType::Single:
        return 4;
    case JetFieldType::Currency:
    case JetFieldType::Double:
    case JetFieldType::DateTime:
        return 8;
    case JetFieldType::Guid:
        return 16;
    case JetFieldType::Numeric:
        return 17;
    default:
        return 0;
    }
}

bool isLongValue(JetFieldType type)
{
    return type == JetFieldType::Memo || type == JetFieldType::Ole;
}

// Thrown inside the reader and turned into errorString() at the public entry points.
struct Failure
{
    QString message;
};

struct ColumnDef
{
    JetField field;
    int number = 0;
    int varIndex = 0;
    int fixedOffset = 0;
    bool fixed = false;
};

struct TableDef
{
    quint32 page = 0;
    QString name;
    std::vector<ColumnDef> columns; // in column-number order
    int numVarCols = 0;
    quint32 usedPages = 0; // row pointer of the owned-pages usage map
};

// The pages a reader holds at one time, each in its own buffer.
enum Slot
{
    SlotDefinition,
    SlotMap,
    SlotData,
    SlotMovedRow,
    SlotLongValue,
    SlotCount
};

struct RowBounds
{
    int start = 0;
    int end = 0;
    quint16 flags = 0;
};

} // namespace

struct JetDatabase::Private
{
    QString displayName;
    QString error;
    bool open = false;
    Layout layout = kJet4;
    JetFormat format = JetFormat::Jet4;
    int codePage = 0;
    QString textNote;
    mutable std::optional<QStringDecoder> decoder; // Jet 3 code pages other than 1252

    bool inMemory = false;
    QByteArray data;
    QFile file;
    quint32 pageCount = 0;
    struct Buffer
    {
        quint32 page = 0xFFFFFFFF;
        QByteArray bytes;
    };
    std::array<Buffer, SlotCount> buffers;

    std::vector<JetTableEntry> tables;
    std::vector<quint32> tablePages;
    JetScanCounts counts;

    [[noreturn]] void fail(const QString& message) const { throw Failure{message}; }
    [[noreturn]] void damaged(const QString& what) const
    {
        fail(QStringLiteral("The file \"%1\" is damaged: %2.").arg(displayName, what));
    }

    void reset()
    {
        open = false;
        data.clear();
        if (file.isOpen())
            file.close();
        for (Buffer& b : buffers)
            b = Buffer{};
        tables.clear();
        tablePages.clear();
        counts = {};
        textNote.clear();
        decoder.reset();
    }

    QString beyondEnd(qint64 n) const
    {
        return QStringLiteral("it is cut off: page %1 is beyond its end (its last page is %2)")
            .arg(n)
            .arg(qint64(pageCount) - 1);
    }

    const uchar* page(quint32 n, Slot slot)
    {
        if (n >= pageCount)
            damaged(beyondEnd(n));
        const qint64 at = qint64(n) * layout.pageSize;
        if (inMemory)
            return reinterpret_cast<const uchar*>(data.constData()) + at;
        Buffer& b = buffers[slot];
        if (b.page != n) {
            b.page = 0xFFFFFFFF;
            b.bytes.resize(layout.pageSize);
            if (!file.seek(at) || file.read(b.bytes.data(), layout.pageSize) != layout.pageSize)
                damaged(QStringLiteral("page %1 cannot be read").arg(n));
            b.page = n;
        }
        return reinterpret_cast<const uchar*>(b.bytes.constData());
    }

    // Where row `row` of page `n` lies; the row table is checked against the page.
    RowBounds rowBounds(const uchar* p, quint32 n, int row) const
    {
        const int rowCount = le16(p + layout.dataRowCount);
        const int tableEnd = layout.dataRowCount + 2 + 2 * rowCount;
        if (tableEnd > layout.pageSize)
            damaged(QStringLiteral("page %1 claims more rows than fit on it").arg(n));
        if (row >= rowCount)
            damaged(QStringLiteral("row %1 of page %2 does not exist").arg(row).arg(n));
        const quint16 raw = le16(p + layout.dataRowCount + 2 + 2 * row);
        RowBounds b;
        b.flags = raw & kRowFlagMask;
        b.start = raw & kRowOffsetMask;
        b.end =
            row == 0 ? layout.pageSize : (le16(p + layout.dataRowCount + 2 * row) & kRowOffsetMask);
        if (b.start < tableEnd || b.end > layout.pageSize || b.start > b.end)
            damaged(QStringLiteral("row %1 of page %2 lies outside its page").arg(row).arg(n));
        return b;
    }

    // The bytes of the row a pointer addresses, on a page that must be of the given kind.
    // describe() names what holds the pointer; it is called only for a message.
    template <typename Describe>
    QByteArray pointedRow(quint32 pointer, Slot slot, bool longValue, const Describe& describe)
    {
        const quint32 n = pointer >> 8;
        const uchar* p = page(n, slot);
        const bool ok = p[0] == kPageData && (!longValue || std::memcmp(p + 4, "LVAL", 4) == 0);
        if (!ok)
            damaged(QStringLiteral("%1 points to page %2, which is not a %3 page")
                        .arg(describe())
                        .arg(n)
                        .arg(longValue ? QStringLiteral("long-value") : QStringLiteral("data")));
        const RowBounds b = rowBounds(p, n, int(pointer & 0xFF));
        return QByteArray(reinterpret_cast<const char*>(p) + b.start, b.end - b.start);
    }

    QString decodeText(const uchar* s, qsizetype n) const
    {
        if (layout.jet3) {
            if (decoder)
                return (*decoder)(QByteArrayView(s, n));
            QString out(n, Qt::Uninitialized);
            char16_t* o = reinterpret_cast<char16_t*>(out.data());
            // A file that names no code page is read as Western text (Windows-1252).
            const bool cp1252 = codePage == 1252 || codePage == 0;
            for (qsizetype i = 0; i < n; ++i)
                o[i] = (cp1252 && s[i] >= 0x80 && s[i] < 0xA0) ? kCp1252High[s[i] - 0x80]
                                                               : char16_t(s[i]);
            return out;
        }
        if (n >= 2 && s[0] == 0xFF && s[1] == 0xFE) {
            // Compressed: one byte a character until a 0x00 switches to UTF-16LE and back.
            QString out(n, Qt::Uninitialized);
            char16_t* o = reinterpret_cast<char16_t*>(out.data());
            qsizetype k = 0;
            bool compressed = true;
            qsizetype i = 2;
            while (i < n) {
                if (s[i] == 0) {
                    compressed = !compressed;
                    ++i;
                } else if (compressed) {
                    o[k++] = s[i++];
                } else if (i + 1 < n) {
                    o[k++] = le16(s + i);
                    i += 2;
                } else {
                    break;
                }
            }
            out.truncate(k);
            return out;
        }
        QString out(n / 2, Qt::Uninitialized);
        char16_t* o = reinterpret_cast<char16_t*>(out.data());
        for (qsizetype i = 0; i < n / 2; ++i)
            o[i] = le16(s + 2 * i);
        return out;
    }

    JetValue decodeBytes(JetFieldType type, const uchar* s, qsizetype n) const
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
            return qint64(qint32(le32(s)));
        case JetFieldType::Currency:
            return JetCurrency{qint64(le64(s))};
        case JetFieldType::Single:
            return toFloat(s);
        case JetFieldType::Double:
            return toDouble(s);
        case JetFieldType::DateTime:
            return JetDate{toDouble(s)};
        case JetFieldType::Text:
        case JetFieldType::Memo:
            return decodeText(s, n);
        default:
            return QByteArray(reinterpret_cast<const char*>(s), n);
        }
    }

    // A memo or OLE value from its 12-byte reference in the row.
    QByteArray longValue(const uchar* ref, qsizetype n, const ColumnDef& col)
    {
        const auto what = [&] {
            return QStringLiteral("the long value of column \"%1\"").arg(col.field.name);
        };
        if (n < 12)
            damaged(QStringLiteral("%1 is too short").arg(what()));
        const quint32 head = le32(ref);
        const quint32 pointer = le32(ref + 4);
        const qint64 length = head & kMemoLengthMask;
        if (head & kMemoInline) {
            if (length > n - 12)
                damaged(QStringLiteral("%1 is longer than its row").arg(what()));
            return QByteArray(reinterpret_cast<const char*>(ref) + 12, length);
        }
        if (length == 0)
            return QByteArray();
        if (length > qint64(pageCount) * layout.pageSize)
            damaged(QStringLiteral("%1 is longer than the file").arg(what()));
        if (head & kMemoSingleRow) {
            QByteArray row = pointedRow(pointer, SlotLongValue, true, what);
            if (row.size() < length)
                damaged(QStringLiteral("%1 is shorter than it claims").arg(what()));
            row.truncate(length);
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
            const QByteArray row = pointedRow(next, SlotLongValue, true, what);
            if (row.size() < 4)
                damaged(QStringLiteral("%1 has a link too short to hold a pointer").arg(what()));
            next = le32(reinterpret_cast<const uchar*>(row.constData()));
            out.append(row.constData() + 4, row.size() - 4);
        }
        if (out.size() > length)
            out.truncate(length);
        return out;
    }

    // Splits a row into its values, in column-number order.
    void crackRow(const TableDef& def, const uchar* r, int rowLen, quint32 n, int rowIndex,
                  JetRow& out)
    {
        const auto bad = [&](const char* what) {
            damaged(QStringLiteral("row %1 of page %2 %3")
                        .arg(rowIndex)
                        .arg(n)
                        .arg(QLatin1String(what)));
        };
        const int cc = layout.colCountSize;
        if (rowLen < cc)
            bad("is empty");
        const int numCols = layout.jet3 ? r[0] : le16(r);
        const int maskLen = (numCols + 7) / 8;
        if (rowLen < cc + maskLen)
            bad("is shorter than its null mask");
        const uchar* mask = r + rowLen - maskLen;
        const auto present = [&](int col) {
            return col < numCols && ((mask[col / 8] >> (col % 8)) & 1);
        };

        int varCount = 0;
        int dataEnd = rowLen - maskLen;
        std::array<int, 257> offsets{}; // variable columns' starts, then the end of the data
        if (def.numVarCols > 0) {
            const int countAt = rowLen - maskLen - cc;
            if (countAt < cc)
                bad("is too short for its variable columns");
            if (layout.jet3) {
                varCount = r[countAt];
                int jumps = (rowLen - 1) / 256;
                const int tableStart = countAt - jumps - (varCount + 1);
                if (tableStart < cc)
                    bad("is too short for its variable columns");
                // A jump past every offset cannot be real: the last one may be a filler.
                jumps = std::min(jumps, tableStart / 256);
                for (int i = 0; i <= varCount; ++i) {
                    int offset = r[countAt - (rowLen - 1) / 256 - (i + 1)];
                    for (int j = 0; j < jumps; ++j)
                        if (r[countAt - (j + 1)] <= i)
                            offset += 256;
                    offsets[i] = offset;
                }
                dataEnd = tableStart;
            } else {
                varCount = le16(r + countAt);
                if (varCount > 256)
                    bad("has too many variable columns");
                const int tableStart = countAt - 2 * (varCount + 1);
                if (tableStart < cc)
                    bad("is too short for its variable columns");
                for (int i = 0; i <= varCount; ++i)
                    offsets[i] = le16(r + countAt - 2 * (i + 1));
                dataEnd = tableStart;
            }
        }

        out.clear();
        out.reserve(def.columns.size());
        for (const ColumnDef& col : def.columns) {
            const JetFieldType type = col.field.type;
            if (type == JetFieldType::Boolean) {
                if (col.number < numCols)
                    out.emplace_back(present(col.number));
                else
                    out.emplace_back(std::monostate{});
                continue;
            }
            if (!present(col.number)) {
                out.emplace_back(std::monostate{});
                continue;
            }
            if (col.fixed) {
                const int size = fixedSize(type) ? fixedSize(type) : col.field.length;
                const int at = cc + col.fixedOffset;
                if (size < 0 || at + size > dataEnd)
                    bad("is shorter than its fixed columns");
                out.push_back(decodeBytes(type, r + at, size));
                continue;
            }
            if (col.varIndex >= varCount) {
                out.emplace_back(std::monostate{});
                continue;
            }
            const int s = offsets[col.varIndex];
            const int e = offsets[col.varIndex + 1];
            if (s < cc || s > e || e > dataEnd)
                bad("has a variable column outside the row");
            if (isLongValue(type)) {
                const QByteArray bytes = longValue(r + s, e - s, col);
                const auto* b = reinterpret_cast<const uchar*>(bytes.constData());
                if (type == JetFieldType::Memo)
                    out.emplace_back(decodeText(b, bytes.size()));
                else
                    out.emplace_back(bytes);
            } else {
                out.push_back(decodeBytes(type, r + s, e - s));
            }
        }
    }

    TableDef readDefinition(quint32 first, const QString& name)
    {
        const int ps = layout.pageSize;
        const uchar* p = page(first, SlotDefinition);
        if (p[0] != kPageTableDef)
            damaged(QStringLiteral("the definition of table \"%1\" should be on page %2, which "
                                   "holds no table definition")
                        .arg(name)
                        .arg(first));
        QByteArray buf(reinterpret_cast<const char*>(p), ps);
        quint32 next = le32(p + 4);
        QSet<quint32> seen{first};
        while (next != 0) {
            if (seen.contains(next))
                damaged(QStringLiteral("the definition of table \"%1\" loops").arg(name));
            seen.insert(next);
            p = page(next, SlotDefinition);
            if (p[0] != kPageTableDef)
                damaged(QStringLiteral("the definition of table \"%1\" continues on page %2, "
                                       "which holds no table definition")
                            .arg(name)
                            .arg(next));
            buf.append(reinterpret_cast<const char*>(p) + 8, ps - 8);
            next = le32(p + 4);
        }
        const auto* b = reinterpret_cast<const uchar*>(buf.constData());
        const qint64 size = buf.size();
        const auto short_ = [&]() {
            damaged(QStringLiteral("the definition of table \"%1\" is cut short").arg(name));
        };

        TableDef def;
        def.page = first;
        def.name = name;
        def.numVarCols = le16(b + layout.tdefNumVarCols);
        const int numCols = le16(b + layout.tdefNumCols);
        const qint64 realIdx = le32(b + layout.tdefNumRealIdx);
        def.usedPages = le32(b + layout.tdefUsedPages);
        qint64 at = layout.tdefColumns + realIdx * layout.realIdxSize;
        if (realIdx > size || at + qint64(numCols) * layout.colEntrySize > size)
            short_();
        def.columns.resize(numCols);
        for (ColumnDef& col : def.columns) {
            const uchar* e = b + at;
            col.field.typeCode = e[0];
            col.field.type = fieldType(e[0]);
            col.number = le16(e + layout.colNumber);
            col.varIndex = le16(e + layout.colVarIndex);
            col.fixed = e[layout.colFlags] & 0x01;
            col.fixedOffset = le16(e + layout.colFixedOffset);
            col.field.length = le16(e + layout.colLength);
            at += layout.colEntrySize;
        }
        for (ColumnDef& col : def.columns) {
            const int lengthSize = layout.jet3 ? 1 : 2;
            if (at + lengthSize > size)
                short_();
            const int len = layout.jet3 ? b[at] : le16(b + at);
            at += lengthSize;
            if (at + len > size)
                short_();
            col.field.name = decodeText(b + at, len);
            at += len;
        }
        std::stable_sort(
            def.columns.begin(), def.columns.end(),
            [](const ColumnDef& x, const ColumnDef& y) { return x.number < y.number; });
        return def;
    }

    // The pages the table's owned-pages map lists, ascending.
    std::vector<quint32> ownedPages(const TableDef& def)
    {
        const auto what = [&] {
            return QStringLiteral("the page usage map of table \"%1\"").arg(def.name);
        };
        const QByteArray map = pointedRow(def.usedPages, SlotMap, false, what);
        const auto* m = reinterpret_cast<const uchar*>(map.constData());
        if (map.isEmpty())
            damaged(QStringLiteral("%1 is empty").arg(what()));
        std::vector<quint32> pages;
        const auto addBits = [&](const uchar* bits, qsizetype n, qint64 firstPage) {
            for (qsizetype i = 0; i < n; ++i) {
                if (bits[i] == 0)
                    continue;
                for (int bit = 0; bit < 8; ++bit) {
                    if (!((bits[i] >> bit) & 1))
                        continue;
                    const qint64 pg = firstPage + i * 8 + bit;
                    if (pg >= pageCount)
                        damaged(beyondEnd(pg));
                    pages.push_back(quint32(pg));
                }
            }
        };
        if (m[0] == 0) {
            if (map.size() < 5)
                damaged(QStringLiteral("%1 is cut short").arg(what()));
            addBits(m + 5, map.size() - 5, le32(m + 1));
        } else if (m[0] == 1) {
            const qint64 perPage = qint64(layout.pageSize - 4) * 8;
            for (qsizetype i = 0; 1 + 4 * (i + 1) <= map.size(); ++i) {
                const quint32 mapPage = le32(m + 1 + 4 * i);
                if (mapPage == 0)
                    continue;
                const uchar* p = page(mapPage, SlotMap);
                if (p[0] != kPageUsageMap)
                    damaged(QStringLiteral("%1 points to page %2, which is not a usage map page")
                                .arg(what())
                                .arg(mapPage));
                addBits(p + 4, layout.pageSize - 4, i * perPage);
            }
        } else {
            damaged(QStringLiteral("%1 is of an unknown kind").arg(what()));
        }
        std::sort(pages.begin(), pages.end());
        pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
        return pages;
    }

    void scan(const TableDef& def, const RowVisitor& visit)
    {
        counts = {};
        const std::vector<quint32> pages = ownedPages(def);
        JetRow row;
        for (const quint32 n : pages) {
            const uchar* p = page(n, SlotData);
            // The map may list pages the table no longer uses; only its data pages hold rows.
            if (p[0] != kPageData || le32(p + 4) != def.page)
                continue;
            const int rowCount = le16(p + layout.dataRowCount);
            for (int i = 0; i < rowCount; ++i) {
                p = page(n, SlotData);
                const RowBounds b = rowBounds(p, n, i);
                if (b.flags == kRowDeleted) {
                    ++counts.deletedRows;
                    continue;
                }
                if (b.flags == kRowMoved)
                    continue; // read through the pointer row that points here
                if (b.flags == kRowPointer) {
                    if (b.end - b.start < 4)
                        damaged(QStringLiteral("row %1 of page %2 is too short to point to its "
                                               "new place")
                                    .arg(i)
                                    .arg(n));
                    const quint32 target = le32(p + b.start);
                    const quint32 tn = target >> 8;
                    const int ti = int(target & 0xFF);
                    const uchar* tp = page(tn, SlotMovedRow);
                    const QString from = QStringLiteral("row %1 of page %2").arg(i).arg(n);
                    if (tp[0] != kPageData || le32(tp + 4) != def.page)
                        damaged(QStringLiteral("%1 points to page %2, which is not a data page "
                                               "of its table")
                                    .arg(from)
                                    .arg(tn));
                    const RowBounds tb = rowBounds(tp, tn, ti);
                    if (tb.flags != kRowMoved)
                        damaged(
                            QStringLiteral("%1 points to a row that is not a moved row").arg(from));
                    crackRow(def, tp + tb.start, tb.end - tb.start, tn, ti, row);
                    ++counts.movedRows;
                } else {
                    crackRow(def, p + b.start, b.end - b.start, n, i, row);
                    ++counts.plainRows;
                }
                if (!visit(row))
                    return;
            }
        }
    }

    void readHeader()
    {
        const QString notAccess =
            QStringLiteral("The file \"%1\" is not an Access database.").arg(displayName);
        const qint64 size = inMemory ? data.size() : file.size();
        if (size == 0)
            fail(QStringLiteral("The file \"%1\" is empty, so it is not an Access database.")
                     .arg(displayName));
        std::array<uchar, kHeaderBytes> h{};
        if (size < kHeaderBytes)
            fail(notAccess);
        if (inMemory) {
            std::memcpy(h.data(), data.constData(), kHeaderBytes);
        } else if (file.read(reinterpret_cast<char*>(h.data()), kHeaderBytes) != kHeaderBytes) {
            fail(QStringLiteral("The file \"%1\" cannot be read (%2).")
                     .arg(displayName, file.errorString()));
        }
        static const uchar magic[4] = {0x00, 0x01, 0x00, 0x00};
        if (std::memcmp(h.data(), magic, 4) != 0 ||
            (std::memcmp(h.data() + 4, "Standard Jet DB", 16) != 0 &&
             std::memcmp(h.data() + 4, "Standard ACE DB", 16) != 0))
            fail(notAccess);
        const quint32 version = le32(h.data() + 0x14);
        if (version == 0) {
            layout = kJet3;
            format = JetFormat::Jet3;
        } else if (version == 1) {
            layout = kJet4;
            format = JetFormat::Jet4;
        } else if (version < 0x100) {
            layout = kJet4;
            format = JetFormat::Ace;
        } else {
            fail(QStringLiteral("The file \"%1\" is an Access database of an unknown version.")
                     .arg(displayName));
        }
        if (size % layout.pageSize != 0)
            damaged(QStringLiteral("it is cut off: its length of %1 bytes is not a whole number "
                                   "of %2-byte pages")
                        .arg(size)
                        .arg(layout.pageSize));
        if (size / layout.pageSize > 0xFFFFFF)
            damaged(QStringLiteral("it is larger than an Access database can be"));
        pageCount = quint32(size / layout.pageSize);

        rc4Unmask(h.data() + kHeaderMaskStart, layout.maskedLength);
        codePage = le16(h.data() + kHeaderCodePage);
        if (le32(h.data() + kHeaderDatabaseKey) != 0)
            fail(QStringLiteral("The file \"%1\" is encrypted; Velmor reads only unencrypted "
                                "Access databases.")
                     .arg(displayName));
        // Jet 4 masks its password area with the day of the file's creation.
        std::array<uchar, 4> dayMask{};
        if (!layout.jet3) {
            const double created = toDouble(h.data() + kHeaderCreationDate);
            if (std::isfinite(created) && std::abs(created) < 1e9) {
                const quint32 day = quint32(qint32(std::floor(created)));
                for (int i = 0; i < 4; ++i)
                    dayMask[i] = uchar(day >> (8 * i));
            }
        }
        for (int i = 0; i < layout.passwordLength; ++i) {
            if ((h[kHeaderPassword + i] ^ dayMask[i % 4]) != 0)
                fail(QStringLiteral("The file \"%1\" is protected by a password; Velmor cannot "
                                    "open it.")
                         .arg(displayName));
        }

        if (layout.jet3 && codePage != 1252 && codePage != 0) {
            const QByteArray names[] = {"windows-" + QByteArray::number(codePage),
                                        "cp" + QByteArray::number(codePage)};
            for (const QByteArray& name : names) {
                QStringDecoder d(name.constData(), QStringDecoder::Flag::Stateless);
                if (d.isValid()) {
                    decoder.emplace(name.constData(), QStringDecoder::Flag::Stateless);
                    break;
                }
            }
            if (!decoder)
                textNote = QStringLiteral("Code page %1 cannot be decoded here; its text is "
                                          "read as Latin-1.")
                               .arg(codePage);
        }
    }

    void readCatalog()
    {
        const TableDef def = readDefinition(kCatalogPage, QStringLiteral("MSysObjects"));
        const auto find = [&](const char* name) {
            for (std::size_t i = 0; i < def.columns.size(); ++i)
                if (def.columns[i].field.name.compare(QLatin1String(name), Qt::CaseInsensitive) ==
                    0)
                    return i;
            damaged(QStringLiteral("its catalog has no column %1").arg(QLatin1String(name)));
        };
        const std::size_t id = find("Id"), name = find("Name"), type = find("Type"),
                          flags = find("Flags");
        const auto number = [](const JetValue& v) -> qint64 {
            const qint64* n = std::get_if<qint64>(&v);
            return n ? *n : 0;
        };
        scan(def, [&](const JetRow& row) {
            const QString* text = std::get_if<QString>(&row[name]);
            if (!text || (number(row[type]) & 0x7FFF) != kObjectTypeTable)
                return true;
            JetTableEntry entry;
            entry.name = *text;
            entry.system = (quint32(number(row[flags])) & kSystemObjectFlags) != 0;
            tables.push_back(entry);
            tablePages.push_back(quint32(number(row[id])) & 0xFFFFFF);
            return true;
        });
    }

    bool start()
    {
        try {
            readHeader();
            readCatalog();
        } catch (const Failure& f) {
            error = f.message;
            reset();
            return false;
        }
        open = true;
        error.clear();
        return true;
    }

    TableDef definition(const QString& table)
    {
        if (!open)
            fail(QStringLiteral("No database is open."));
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (tables[i].name.compare(table, Qt::CaseInsensitive) == 0)
                return readDefinition(tablePages[i], tables[i].name);
        fail(QStringLiteral("The file \"%1\" has no table \"%2\".").arg(displayName, table));
    }

    template <typename F> bool guard(F&& f)
    {
        try {
            f();
        } catch (const Failure& failure) {
            error = failure.message;
            return false;
        }
        error.clear();
        return true;
    }
};

JetDatabase::JetDatabase() : d(std::make_unique<Private>()) {}
JetDatabase::~JetDatabase() = default;

bool JetDatabase::open(const QString& path)
{
    d->reset();
    d->displayName = path;
    d->inMemory = false;
    const QFileInfo info(path);
    if (!info.exists()) {
        d->error = QStringLiteral("The file \"%1\" does not exist.").arg(path);
        return false;
    }
    if (info.isDir()) {
        d->error = QStringLiteral("\"%1\" is a folder, not a database file.").arg(path);
        return false;
    }
    if (!info.isFile()) {
        // A named pipe or a device: opening it could wait for ever.
        d->error = QStringLiteral("\"%1\" is not a plain file, so it is not a database file.")
                       .arg(path);
        return false;
    }
    d->file.setFileName(path);
    if (!d->file.open(QIODevice::ReadOnly)) {
        d->error =
            QStringLiteral("The file \"%1\" cannot be read (%2).").arg(path, d->file.errorString());
        return false;
    }
    return d->start();
}

bool JetDatabase::openData(const QByteArray& bytes, const QString& displayName)
{
    d->reset();
    d->displayName = displayName;
    d->inMemory = true;
    d->data = bytes;
    return d->start();
}

void JetDatabase::close()
{
    d->reset();
}
bool JetDatabase::isOpen() const
{
    return d->open;
}
QString JetDatabase::errorString() const
{
    return d->error;
}
JetFormat JetDatabase::format() const
{
    return d->format;
}
int JetDatabase::codePage() const
{
    return d->codePage;
}
QString JetDatabase::textNote() const
{
    return d->textNote;
}
const std::vector<JetTableEntry>& JetDatabase::tables() const
{
    return d->tables;
}

QStringList JetDatabase::tableNames(bool includeSystem) const
{
    QStringList names;
    for (const JetTableEntry& t : d->tables)
        if (includeSystem || !t.system)
            names.append(t.name);
    return names;
}

bool JetDatabase::readFields(const QString& table, std::vector<JetField>& fields)
{
    return d->guard([&] {
        const TableDef def = d->definition(table);
        fields.clear();
        for (const ColumnDef& c : def.columns)
            fields.push_back(c.field);
    });
}

bool JetDatabase::scanRows(const QString& table, std::vector<JetField>& fields,
                           const RowVisitor& visit)
{
    return d->guard([&] {
        const TableDef def = d->definition(table);
        fields.clear();
        for (const ColumnDef& c : def.columns)
            fields.push_back(c.field);
        d->scan(def, visit);
    });
}

bool JetDatabase::readTable(const QString& table, JetTable& out)
{
    out = JetTable{};
    out.name = table;
    return scanRows(table, out.fields, [&](const JetRow& row) {
        out.rows.push_back(row);
        return true;
    });
}

JetScanCounts JetDatabase::lastScanCounts() const
{
    return d->counts;
}

QString jetDateText(JetDate date)
{
    // Beyond a few thousand years either way the value is no date Access writes.
    if (!std::isfinite(date.days) || std::abs(date.days) > 1e7)
        return QString::number(date.days);
    double whole = std::trunc(date.days);
    qint64 seconds = std::llround(std::abs(date.days - whole) * 86400.0);
    qint64 day = qint64(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}
