// SPDX-License-Identifier: GPL-3.0-or-later
// Damages a book written by the project's writer and checks that the reader
// never reads damage as data. The input is a list of patches to one of two
// books (Jet 3 or Jet 4, each with tblMain and a second table):
//   byte 0: bit 0 picks the book;
//   then records of a 3-byte offset (modulo the file's length) and a length
//   byte: 0 zeroes the page that holds the offset, n overwrites n bytes there
//   with the next n bytes of the input.
// Which pages each table depends on is found once per book by zeroing and by
// filling each page in turn. Besides not crashing, the target aborts when
//   - the catalog's pages are untouched, yet the file does not open with the
//     same tables;
//   - a table's pages are untouched, yet it does not read the same rows;
//   - a table whose definition is untouched reads successfully but with fewer
//     rows than the whole book holds (the definition counts them, so damage
//     that loses a row on any page is damage, not a smaller table);
//   - a table read in parts on several threads gives other rows, or another
//     error, than read page after page.

#include "book_table.h"
#include "jet_reader.h"
#include "same_in_parts.h"

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <set>

namespace {

struct TableFacts
{
    QString name;
    quint32 definition = 0;
    std::vector<JetRow> rows;
    std::set<quint32> pages; // pages whose damage changes what the table reads
};

struct BookFacts
{
    JetVersion version;
    int pageSize = 0;
    QByteArray file;
    QStringList tables;
    std::set<quint32> catalogPages; // pages whose damage changes the list of tables
    std::vector<TableFacts> user;
};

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
    // The user tables' definitions follow the catalog's (page 2) in the order written.
    quint32 next = 3;
    for (const QString& name : db.tableNames()) {
        TableFacts t;
        t.name = name;
        while (next < pages && b.file[qsizetype(next) * b.pageSize] != 0x02)
            ++next;
        t.definition = next++;
        t.rows = readRows(db, name).value();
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

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const BookFacts books[2] = {makeBook(JetVersion::Jet4), makeBook(JetVersion::Jet3)};
    if (size == 0)
        return 0;
    const BookFacts& book = books[data[0] & 1];
    QByteArray file = book.file;
    std::set<quint32> touched;
    for (size_t i = 1; i + 4 <= size;) {
        const qsizetype at =
            qsizetype(data[i] | data[i + 1] << 8 | data[i + 2] << 16) % file.size();
        const int length = data[i + 3];
        i += 4;
        const quint32 page = quint32(at / book.pageSize);
        if (length == 0) {
            file.replace(qsizetype(page) * book.pageSize, book.pageSize,
                         QByteArray(book.pageSize, '\0'));
            touched.insert(page);
            continue;
        }
        for (int k = 0; k < length && i < size && at + k < file.size(); ++k, ++i) {
            if (file[at + k] != char(data[i]))
                touched.insert(quint32((at + k) / book.pageSize));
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
        if (!fuzzing::sameInParts(db, t.name, rows.has_value(), rows.value_or(std::vector<JetRow>{})))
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
        // The definition counts the rows, so no damage to the pages may lose one.
        if (catalogWhole && !touched.count(t.definition) && rows->size() < t.rows.size())
            fault("rows are missing though the table reads", t.name, db);
    }
    return 0;
}
