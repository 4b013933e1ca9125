// SPDX-License-Identifier: GPL-3.0-or-later
// Damages a book written by the project's writer and checks that the reader
// never reads damage as data. The input is a list of patches to one of two
// books (Jet 3 or Jet 4, each with tblMain and a second table):
//   byte 0: bit 0 picks the book;
//   then records of a 3-byte offset (modulo the file's length) and a length
//   byte: 0 zeroes the page that holds the offset, n overwrites n bytes there
//   with the next n bytes of the input.
// Which pages each table depends on is found once per book by zeroing and by
// filling each page in turn; where each row's values and its null mask lie,
// and the fields of each definition, are read from the whole book's bytes.
// Besides not crashing, the target aborts when
//   - the catalog's pages are untouched, yet the file does not open with the
//     same tables;
//   - a table's pages are untouched, yet it does not read the same rows;
//   - a table whose row count (in its definition) is untouched reads
//     successfully but with fewer rows than the whole book holds (damage that
//     loses a row on any page, the definition's other fields included, is
//     damage, not a smaller table);
//   - a table reads successfully with as many rows as the whole book holds, but
//     a value differs that nothing touched explains: neither the bytes of its
//     row's values, nor its row's null mask, nor (for a long value) a
//     long-value page, nor its column's type in the definition, nor the
//     definition's head, nor the file's header (damage to the row's
//     structure, such as its offsets or counts, that reads as other values);
//   - a table read in parts on several threads gives other rows, or another
//     error, than read page after page.

#include "book_table.h"
#include "jet_reader.h"
#include "same_in_parts.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>

namespace {

// A span of file offsets, [begin, end).
struct Span
{
    qsizetype begin = 0;
    qsizetype end = 0;
    bool holds(qsizetype at) const { return at >= begin && at < end; }
};

// Where a row of the whole book lies: the bytes of its values (its fixed area
// and variable data, memo references included) and its null mask; the rest of
// the row (column count, variable-offset table and count, Jet 3 jumps) is its
// structure.
struct RowFacts
{
    Span values;
    Span mask;
};

struct TableFacts
{
    QString name;
    quint32 definition = 0;
    std::vector<JetRow> rows;
    std::vector<RowFacts> places; // one for each row
    std::vector<bool> longValue;  // per column: a memo or OLE column
    std::set<quint32> pages;      // pages whose damage changes what the table reads
    Span rowCount;                // the definition's row count
    std::vector<Span> entries;    // per column, in column-number order: its entry
    std::vector<Span> types;      // and its type byte
};

struct BookFacts
{
    JetVersion version;
    int pageSize = 0;
    QByteArray file;
    QStringList tables;
    std::set<quint32> catalogPages; // pages whose damage changes the list of tables
    std::set<quint32> longValuePages;
    std::vector<TableFacts> user;
};

quint16 le16(const QByteArray& b, qsizetype at)
{
    return quint16(uchar(b[at]) | uchar(b[at + 1]) << 8);
}

// Reads the definition's row count and column entries, and each row's places,
// from the whole book (one definition page, no indexes: as the writer writes).
void placeRows(const BookFacts& b, TableFacts& t)
{
    const bool jet3 = b.version == JetVersion::Jet3;
    const qsizetype def = qsizetype(t.definition) * b.pageSize;
    t.rowCount = {def + (jet3 ? 12 : 16), def + (jet3 ? 16 : 20)};
    const int numCols = le16(b.file, def + (jet3 ? 25 : 45));
    const int entrySize = jet3 ? 18 : 25;
    std::vector<std::pair<int, Span>> entries;
    for (int c = 0; c < numCols; ++c) {
        const qsizetype at = def + (jet3 ? 43 : 63) + qsizetype(c) * entrySize;
        entries.push_back({le16(b.file, at + (jet3 ? 1 : 5)), Span{at, at + entrySize}});
    }
    std::sort(entries.begin(), entries.end(),
              [](const auto& x, const auto& y) { return x.first < y.first; });
    for (const auto& e : entries) {
        t.entries.push_back(e.second);
        t.types.push_back(Span{e.second.begin, e.second.begin + 1});
    }

    const int cc = jet3 ? 1 : 2;
    const int rco = jet3 ? 8 : 12;
    const int maskLen = (numCols + 7) / 8;
    for (quint32 n = 0; qsizetype(n + 1) * b.pageSize <= b.file.size(); ++n) {
        const qsizetype page = qsizetype(n) * b.pageSize;
        if (b.file[page] != 0x01 ||
            quint32(le16(b.file, page + 4) | le16(b.file, page + 6) << 16) != t.definition)
            continue;
        const int rows = le16(b.file, page + rco);
        for (int i = 0; i < rows; ++i) {
            const qsizetype start = page + (le16(b.file, page + rco + 2 + 2 * i) & 0x1FFF);
            const qsizetype end =
                i == 0 ? page + b.pageSize : page + (le16(b.file, page + rco + 2 * i) & 0x1FFF);
            const qsizetype countAt = end - maskLen - cc;
            const int varCount = jet3 ? uchar(b.file[countAt]) : le16(b.file, countAt);
            const qsizetype jumps = jet3 ? (end - start - 1) / 256 : 0;
            const qsizetype tableStart = countAt - jumps - qsizetype(varCount + 1) * cc;
            t.places.push_back({Span{start + cc, tableStart}, Span{end - maskLen, end}});
        }
    }
}

std::vector<JetTableData> bookTables()
{
    std::vector<BookRow> rows;
    for (int i = 0; i < 90; ++i) {
        BookRow r;
        r.mycounter = i + 1;
        if (i % 7 != 0)
            r.id = i;
        if (i % 5 != 1)
            r.header = QString(i * 37 % 256, QChar(u'a' + i % 26));
        if (i % 4 != 2)
            r.body = QString(i % 9 == 0 ? 3000 + i * 11 : i * 13 % 400, QChar(u'A' + i % 26));
        rows.push_back(r);
    }
    JetTableData other;
    other.name = QStringLiteral("tblOther");
    other.columns = {{QStringLiteral("n"), JetColumnType::LongInteger},
                     {QStringLiteral("note"), JetColumnType::Text, 60},
                     {QStringLiteral("done"), JetColumnType::Boolean},
                     {QStringLiteral("amount"), JetColumnType::Double},
                     {QStringLiteral("memo"), JetColumnType::Memo}};
    for (int i = 0; i < 40; ++i)
        other.rows.push_back({qint64(i), QString(i % 50, QChar(u'n')), i % 2 == 0, i * 0.5,
                              i % 3 ? JetCell(QString(i * 97, QChar(u'm'))) : JetCell()});
    return {bookTable(rows), other};
}

// What a table reads: its rows, or nothing when it fails.
std::optional<std::vector<JetRow>> readRows(JetDatabase& db, const QString& table)
{
    JetTable t;
    if (!db.readTable(table, t))
        return std::nullopt;
    return t.rows;
}

BookFacts makeBook(JetVersion version)
{
    BookFacts b;
    b.version = version;
    b.pageSize = version == JetVersion::Jet3 ? 2048 : 4096;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("book.mdb"));
    if (!writeJetDatabase(path, bookTables(), version))
        __builtin_trap();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        __builtin_trap();
    b.file = f.readAll();
    JetDatabase db;
    if (!db.openData(b.file))
        __builtin_trap();
    b.tables = db.tableNames(true);
    const quint32 pages = quint32(b.file.size() / b.pageSize);
    for (quint32 n = 0; n < pages; ++n)
        if (b.file[qsizetype(n) * b.pageSize] == 0x01 &&
            b.file.mid(qsizetype(n) * b.pageSize + 4, 4) == "LVAL")
            b.longValuePages.insert(n);
    // The user tables' definitions follow the catalog's (page 2) in the order written.
    quint32 next = 3;
    for (const QString& name : db.tableNames()) {
        TableFacts t;
        t.name = name;
        while (next < pages && b.file[qsizetype(next) * b.pageSize] != 0x02)
            ++next;
        t.definition = next++;
        t.rows = readRows(db, name).value();
        std::vector<JetField> fields;
        if (!db.readFields(name, fields))
            __builtin_trap();
        for (const JetField& f : fields)
            t.longValue.push_back(f.type == JetFieldType::Memo || f.type == JetFieldType::Ole);
        placeRows(b, t);
        if (t.places.size() != t.rows.size() || t.entries.size() != fields.size())
            __builtin_trap();
        b.user.push_back(t);
    }
    for (quint32 n = 0; n < pages; ++n) {
        for (const char fill : {'\0', '\xFF'}) {
            QByteArray damaged = b.file;
            damaged.replace(qsizetype(n) * b.pageSize, b.pageSize, QByteArray(b.pageSize, fill));
            JetDatabase d;
            if (!d.openData(damaged) || d.tableNames(true) != b.tables) {
                b.catalogPages.insert(n);
                continue;
            }
            for (TableFacts& t : b.user)
                if (readRows(d, t.name) != t.rows)
                    t.pages.insert(n);
        }
    }
    return b;
}

[[noreturn]] void fault(const char* what, const QString& table, const JetDatabase& db)
{
    std::fprintf(stderr, "fuzz_jet_damage: %s (%s): %s\n", what, qPrintable(table),
                 qPrintable(db.errorString()));
    __builtin_trap();
}

bool touches(const std::set<quint32>& touched, const std::set<quint32>& pages)
{
    for (quint32 n : touched)
        if (pages.count(n))
            return true;
    return false;
}

bool touches(const std::set<qsizetype>& bytes, const Span& span)
{
    const auto at = bytes.lower_bound(span.begin);
    return at != bytes.end() && *at < span.end;
}

// Whether what was touched can explain that a value of column c in row r reads
// otherwise than in the whole book.
bool explains(const BookFacts& book, const TableFacts& t, const std::set<qsizetype>& bytes,
              const std::set<quint32>& touched, std::size_t r, std::size_t c)
{
    const RowFacts& row = t.places[r];
    // Of a column's entry only the type changes what its bytes read as: a
    // moved number, offset, index or flag reads other bytes, which the
    // definition's checks must catch.
    if (touches(bytes, row.values) || touches(bytes, row.mask) || touches(bytes, t.types[c]))
        return true;
    if (t.longValue[c] && touches(touched, book.longValuePages))
        return true;
    // Page 0 holds the code page; the definition's head (its counts, pointers
    // and names: all but its row count and column entries) reshapes every row.
    if (touched.count(0))
        return true;
    const qsizetype def = qsizetype(t.definition) * book.pageSize;
    for (auto at = bytes.lower_bound(def); at != bytes.end() && *at < def + book.pageSize; ++at) {
        const bool entry = std::any_of(t.entries.begin(), t.entries.end(),
                                       [&](const Span& e) { return e.holds(*at); });
        if (!entry && !t.rowCount.holds(*at))
            return true;
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const BookFacts books[2] = {makeBook(JetVersion::Jet4), makeBook(JetVersion::Jet3)};
    if (size == 0)
        return 0;
    const BookFacts& book = books[data[0] & 1];
    QByteArray file = book.file;
    std::set<quint32> touched;
    std::set<qsizetype> bytes; // the offsets whose bytes changed
    for (size_t i = 1; i + 4 <= size;) {
        const qsizetype at =
            qsizetype(data[i] | data[i + 1] << 8 | data[i + 2] << 16) % file.size();
        const int length = data[i + 3];
        i += 4;
        const quint32 page = quint32(at / book.pageSize);
        if (length == 0) {
            for (qsizetype k = qsizetype(page) * book.pageSize;
                 k < qsizetype(page + 1) * book.pageSize; ++k) {
                if (file[k] != '\0')
                    bytes.insert(k);
                file[k] = '\0';
            }
            touched.insert(page);
            continue;
        }
        for (int k = 0; k < length && i < size && at + k < file.size(); ++k, ++i) {
            if (file[at + k] != char(data[i])) {
                touched.insert(quint32((at + k) / book.pageSize));
                bytes.insert(at + k);
            }
            file[at + k] = char(data[i]);
        }
    }

    JetDatabase db;
    const bool catalogWhole = !touches(touched, book.catalogPages);
    if (!db.openData(file, QStringLiteral("input"))) {
        if (db.errorString().isEmpty())
            fault("a failure without a message", QString(), db);
        if (catalogWhole)
            fault("the file does not open though its catalog is whole", QString(), db);
        return 0;
    }
    if (catalogWhole && db.tableNames(true) != book.tables)
        fault("the tables differ though the catalog is whole", QString(), db);
    for (const TableFacts& t : book.user) {
        const std::optional<std::vector<JetRow>> rows = readRows(db, t.name);
        if (!fuzzing::sameInParts(db, t.name, rows.has_value(),
                                  rows.value_or(std::vector<JetRow>{})))
            fault("the table reads otherwise in parts", t.name, db);
        if (!rows) {
            if (db.errorString().isEmpty())
                fault("a failure without a message", t.name, db);
            if (catalogWhole && !touches(touched, t.pages))
                fault("the table fails though its pages are whole", t.name, db);
            continue;
        }
        if (catalogWhole && !touches(touched, t.pages) && *rows != t.rows)
            fault("the table reads other rows though its pages are whole", t.name, db);
        if (!catalogWhole)
            continue;
        // The definition counts the rows, so no damage to the pages may lose one.
        if (!touches(bytes, t.rowCount) && rows->size() < t.rows.size())
            fault("rows are missing though the table reads", t.name, db);
        if (rows->size() != t.rows.size())
            continue;
        for (std::size_t r = 0; r < rows->size(); ++r) {
            if ((*rows)[r].size() != t.rows[r].size()) {
                if (!explains(book, t, bytes, touched, r, 0))
                    fault("a row reads with other columns, and nothing touched explains it", t.name,
                          db);
                continue;
            }
            for (std::size_t c = 0; c < (*rows)[r].size(); ++c)
                if (!fuzzing::sameValue((*rows)[r][c], t.rows[r][c]) &&
                    !explains(book, t, bytes, touched, r, c)) {
                    std::fprintf(stderr, "fuzz_jet_damage: row %zu, column %zu\n", r, c);
                    fault("a value reads otherwise, and nothing touched explains it", t.name, db);
                }
        }
    }
    return 0;
}
