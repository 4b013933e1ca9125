// SPDX-License-Identifier: GPL-3.0-or-later
// Damage is never read as data: a book of two tables written by the project's
// writer, broken in one chosen place. The table that owns the place fails with
// its exact message, every other table (the catalog's own included) reads as
// before, and the file is left as it was. Then the headers: ACE versions,
// passwords, encryption, and a header that only looks encrypted. Last, a table
// of many pages broken in one or two places and read in parts on several
// threads: the rows, or the first damage a read page after page meets, as that
// read gives them.

#include "jet_fixtures.h"
#include "jet_tests.h"

#include "jet_reader.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <tuple>

using namespace fixtures;

// Patches single bytes of a freshly written database and checks that the reader reports just that
// damage. Each case is a function that changes the bytes in a Book and returns the message text
// they must lead to, so a fault and its wording stand together. The slots write a database, find
// its pages, let the case change the bytes in memory, write them back and only then open the file.
// The helpers work out offsets from the JetVersion, because the two formats place the same facts
// differently. For a table read in parts, the plain read of the same file is the measure.
Q_DECLARE_METATYPE(JetVersion)

namespace {

// The second table's name holds what QString::arg would take for a placeholder.
const QString kOther = QStringLiteral("Notes %1 %2");

// A small neighbour for tblMain, with a Null and both yes/no values, which must read unchanged
// while tblMain is broken and is itself broken in a few cases.
JetTableData otherTable()
{
    JetTableData t;
    t.name = kOther;
    t.columns = {{QStringLiteral("n"), JetColumnType::LongInteger},
                 {QStringLiteral("note"), JetColumnType::Text, 40},
                 {QStringLiteral("done"), JetColumnType::Boolean}};
    // std::monostate stands for Null.
    t.rows = {{qint64(1), QStringLiteral("first"), true},
              {qint64(2), std::monostate{}, false},
              {qint64(3), QStringLiteral("third"), true}};
    return t;
}

// The facts about a written book that a damage needs.
struct Book
{
    JetVersion version;
    // The whole file in memory. Damages change only this; the test writes it back to disk
    // afterwards.
    QByteArray file;
    // The fields from here on are page numbers, with 0 for a page not found. damage() fills them
    // all, damageAcrossParts() only this one.
    quint32 mainDefinition = 0;
    quint32 otherDefinition = 0;
    quint32 mainData = 0;
    quint32 otherData = 0;
    // The data page owned by the definition on page 2, which is the catalog's own.
    quint32 catalogData = 0;
    quint32 longValues = 0;
};

// Breaks book.file; returns what the message says is damaged, or an empty text
// when the damaged file reads the same rows as the whole one. table is the table
// that must fail ("" for none, "catalog" when the file must not open).
using Damage = std::function<QString(Book& book, QString& table)>;

// Reads the first four bytes of a row as a row pointer: the page in the upper 24 bits, the row in
// the low 8, so 0x503 is row 3 of page 5. Used on an ordinary row, it tells which page the reader
// will name once that row is flagged as a pointer.
QString rowPointerTarget(const Book& b, quint32 page, int row)
{
    const auto [start, end] = rowExtent(b.file, b.version, page, row);
    return QString::number(le32(b.file, start) >> 8);
}

void flagRow(Book& b, quint32 page, int row, quint16 flag)
{
    // The row table follows the two-byte row count, two bytes to a row: the entry of row 3 lies 2
    // + 6 = 8 bytes after the start of the count.
    const qsizetype at =
        qsizetype(page) * pageSize(b.version) + rowCountOffset(b.version) + 2 + 2 * row;
    // The entry holds the row's offset and its flags together, so the flag is added with OR and
    // the offset stays. In these tests 0x4000 marks a pointer, 0x8000 a moved row, and both
    // together a deleted row.
    put16(b.file, at, quint16(le16(b.file, at) | flag));
}

// Row `row` of page n becomes a pointer to row `targetRow` of page target,
// which becomes a moved row.
void pointRow(Book& b, quint32 n, int row, quint32 target, int targetRow)
{
    // Only the first four bytes of the row are overwritten; the rest stays as it was. targetRow
    // must be below 256, or it would run into the page number.
    put32(b.file, rowExtent(b.file, b.version, n, row).first, (target << 8) | quint32(targetRow));
    flagRow(b, n, row, 0x4000);
    // Setting the flag again changes nothing, so two calls may name the same target row.
    flagRow(b, target, targetRow, 0x8000);
}

// The variable-offset table and null mask of a row of tblMain (four columns,
// none of its rows long enough for a Jet 3 jump table).
struct BookRowBytes
{
    // A reference, so the Book must outlive this object. The offsets below are read from it afresh
    // at each call and follow changes made in between.
    const Book& b;
    qsizetype start = 0;
    // One past the row's last byte; start and end are both positions in the file, not in the row.
    qsizetype end = 0;
    int cc = 0; // bytes of the column count and of each offset

    // Finds the row through its page's row table, so it has to be built before a damage changes
    // that row's entry.
    BookRowBytes(const Book& book, quint32 page, int row) : b(book)
    {
        std::tie(start, end) = rowExtent(b.file, b.version, page, row);
        // Jet 3 keeps the counts and offsets of a row in one byte each, Jet 4 in two.
        cc = b.version == JetVersion::Jet3 ? 1 : 2;
    }
    // Four columns need a single mask byte, the last of the row.
    qsizetype mask() const { return end - 1; }
    // The number of variable columns stands just before the mask.
    qsizetype varCount() const { return end - 1 - cc; }
    // Where the offset of variable column i (i = 2: the end of the data) lies.
    qsizetype offsetAt(int i) const { return varCount() - cc * (i + 1); }
    // Takes a position in the file, such as varCount() gives. The cast to uchar keeps a byte above
    // 127 from turning negative.
    int get(qsizetype at) const { return cc == 1 ? uchar(b.file[at]) : le16(b.file, at); }
    // The book is passed again because the member b is const; it must be the same book, since the
    // position was worked out from it.
    void set(Book& book, qsizetype at, int v) const
    {
        if (cc == 1)
            book.file[at] = char(v);
        else
            put16(book.file, at, quint16(v));
    }
    // Counted from the start of the row, not of the file.
    int offset(int i) const { return get(offsetAt(i)); }
    // Where column `varIndex`'s bytes begin in the file.
    qsizetype column(int varIndex) const { return start + offset(varIndex); }
};

// The memo reference of row `row`'s body: its first 4 bytes, length and flags.
qsizetype bodyReference(const Book& b, int row)
{
    // header is variable column 0 and body is 1. The row must hold a body, or the position means
    // nothing.
    return BookRowBytes(b, b.mainData, row).column(1);
}

// The long-value row the body of tblMain's second row (a chain) starts with.
std::pair<qsizetype, qsizetype> firstChainRow(const Book& b)
{
    // The pointer stands after the four bytes of length and flags, in the same form as a row
    // pointer: page above, row in the low 8 bits.
    const quint32 pointer = le32(b.file, bodyReference(b, 1) + 4);
    return rowExtent(b.file, b.version, pointer >> 8, int(pointer & 0xFF));
}

// claimed is the count in the page's header, left what its rows really leave over.
QString freeSpaceFault(quint32 n, int claimed, int left)
{
    return QStringLiteral("page %1 gives %2 bytes as free, but its rows leave %3")
        .arg(QString::number(n), QString::number(claimed), QString::number(left));
}

// Where the row count stands in the definition page, in bytes from the page's start; not the count
// itself.
int tdefRowCount(JetVersion v)
{
    return v == JetVersion::Jet3 ? 12 : 16;
}

// The data pages of the table defined on page `definition`, in file order.
std::vector<quint32> dataPages(const QByteArray& file, JetVersion v, quint32 definition)
{
    std::vector<quint32> pages;
    const int ps = pageSize(v);
    // Begins after page 0, the file's header, and stops before a page that would run past the end
    // of the file.
    for (quint32 n = 1; qsizetype(n + 1) * ps <= file.size(); ++n)
        if (file[qsizetype(n) * ps] == 0x01 && le32(file, qsizetype(n) * ps + 4) == definition)
            pages.push_back(n);
    return pages;
}

// Breaks a book of many pages, given its data pages in order; returns what the
// message says is damaged, or an empty text when it reads whole.
using PartsDamage = std::function<QString(Book& book, const std::vector<quint32>& data)>;

// Filled with the arg overload that takes both texts at once. It replaces them in one pass, so a
// "%1" inside a table name stays as it is.
const QString kNotDataPage =
    QStringLiteral("page %1, which the page usage map of table \"%2\" lists, is not one of its "
                   "data pages");

} // namespace

// Makes the case functions storable in a QVariant, which is how a data row carries them. The macro
// must stand outside any namespace.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(PartsDamage)

class TestJetDamage : public QObject
{
    Q_OBJECT

private slots:
    void damage_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<Damage>("damage");
        // Widens the page number before multiplying, so the product is not worked out in 32 bits.
        const auto page = [](quint32 n, JetVersion v) { return qsizetype(n) * pageSize(v); };
        // Each case names in table the one table that must fail, and every one of them is run for
        // both versions, so each offset has to be chosen by b.version.
        const std::vector<std::pair<const char*, Damage>> cases{
            {"zeroed data page",
             [=](Book& b, QString& table) {
                 // The page usage map is left alone and still lists the page, whose type byte is
                 // now 0.
                 b.file.replace(page(b.mainData, b.version), pageSize(b.version),
                                QByteArray(pageSize(b.version), '\0'));
                 table = QStringLiteral("tblMain");
                 return kNotDataPage.arg(QString::number(b.mainData), table);
             }},
            {"data page of another owner",
             [=](Book& b, QString& table) {
                 // The type byte still says data page, so only the check of the owner can catch
                 // this one.
                 put32(b.file, page(b.mainData, b.version) + 4, b.otherDefinition);
                 table = QStringLiteral("tblMain");
                 return kNotDataPage.arg(QString::number(b.mainData), table);
             }},
            {"data page of another type",
             [=](Book& b, QString& table) {
                 // The reverse of the case before: the owner is still right, and only the type
                 // byte is wrong.
                 b.file[page(b.mainData, b.version)] = 0x04;
                 table = QStringLiteral("tblMain");
                 return kNotDataPage.arg(QString::number(b.mainData), table);
             }},
            {"zeroed data page of a table named with %1",
             [=](Book& b, QString& table) {
                 b.file.replace(page(b.otherData, b.version), pageSize(b.version),
                                QByteArray(pageSize(b.version), '\0'));
                 // This time the second table must fail and tblMain must read, and the message
                 // must carry the "%1 %2" of the name unchanged.
                 table = kOther;
                 return kNotDataPage.arg(QString::number(b.otherData), table);
             }},
            // A row at its new place that no pointer names holds the whole row.
            {"moved flag on a plain row",
             [](Book& b, QString& table) {
                 flagRow(b, b.mainData, 1, 0x8000);
                 // An empty name means that no table may fail; the returned text is then not
                 // compared with anything.
                 table.clear();
                 return QString();
             }},
            {"pointer flag on a plain row",
             [](Book& b, QString& table) {
                 // The row's own first bytes, which are ordinary data, will be read as a pointer,
                 // so the page in the expected message is taken from them.
                 const QString target = rowPointerTarget(b, b.mainData, 2);
                 flagRow(b, b.mainData, 2, 0x4000);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 2 of page %1 points to page %2, which is not a data "
                                       "page of its table")
                     .arg(QString::number(b.mainData), target);
             }},
            {"two pointers to one moved row",
             [](Book& b, QString& table) {
                 // Rows 1 and 2 become pointers to row 3, which becomes a moved row.
                 const quint32 target = (b.mainData << 8) | 3;
                 // Row 1 comes first and takes the moved row, so row 2 is the one named in the
                 // message.
                 for (int row : {1, 2}) {
                     put32(b.file, rowExtent(b.file, b.version, b.mainData, row).first, target);
                     flagRow(b, b.mainData, row, 0x4000);
                 }
                 // The target has to be a moved row in its own right, or the pointers would fail
                 // for another reason.
                 flagRow(b, b.mainData, 3, 0x8000);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 2 of page %1 points to a moved row that another row "
                                       "points to")
                     .arg(b.mainData);
             }},
            {"deleted flag on a plain row",
             [](Book& b, QString& table) {
                 // Both flags together mark a deleted row, which is a normal thing on a page. What
                 // gives the damage away is the row count: 3 rows live, 4 counted.
                 flagRow(b, b.mainData, 1, 0xC000);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("table \"tblMain\" holds 3 rows, but its definition counts "
                                       "4");
             }},
            {"data page missing from the usage map",
             [=](Book& b, QString& table) {
                 // The definition holds a pointer to its usage map, at byte 35 in Jet 3 and 55 in
                 // Jet 4, again as page and row.
                 const quint32 map = le32(b.file, page(b.mainDefinition, b.version) +
                                                      (b.version == JetVersion::Jet3 ? 35 : 55));
                 const qsizetype at = rowExtent(b.file, b.version, map >> 8, int(map & 0xFF)).first;
                 // Bytes 1 to 4 of the map give the page that its first bit stands for, so a
                 // page's bit is counted from there.
                 const quint32 bit = b.mainData - le32(b.file, at + 1);
                 // The bits begin at byte 5, lowest bit first. Bit 11 is bit 3 of the second byte,
                 // since 11 / 8 = 1 and 11 % 8 = 3.
                 b.file[at + 5 + bit / 8] = char(b.file[at + 5 + bit / 8] & ~(1 << (bit % 8)));
                 table = QStringLiteral("tblMain");
                 // All four rows stood on that one page, so nothing is left to read and only the
                 // count shows the loss.
                 return QStringLiteral("table \"tblMain\" holds 0 rows, but its definition counts "
                                       "4");
             }},
            {"column number beyond the columns",
             [](Book& b, QString& table) {
                 // tblMain numbers its four columns 0 to 3.
                 put16(b.file,
                       columnEntry(b.version, b.mainDefinition, 0) + columnNumberOffset(b.version),
                       9);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column "
                                       "\"mycounter\" the number 9, but it numbers its columns "
                                       "below 4");
             }},
            {"two columns of one number",
             [](Book& b, QString& table) {
                 // done is the third column, hence entry 2; the number 1 belongs to note.
                 put16(b.file,
                       columnEntry(b.version, b.otherDefinition, 2) + columnNumberOffset(b.version),
                       1);
                 table = kOther;
                 return QStringLiteral("the definition of table \"%1\" gives column \"done\" the "
                                       "number 1, which column \"note\" has too")
                     .arg(kOther);
             }},
            {"variable index beyond the variable columns",
             [](Book& b, QString& table) {
                 // header and body are the only variable columns, so 0 and 1 are the only indexes
                 // allowed.
                 put16(b.file,
                       columnEntry(b.version, b.mainDefinition, 2) + varIndexOffset(b.version), 7);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column "
                                       "\"header\" the variable-column index 7, but it has 2 "
                                       "variable columns");
             }},
            {"two columns of one variable index",
             [](Book& b, QString& table) {
                 const qsizetype header =
                     columnEntry(b.version, b.mainDefinition, 2) + varIndexOffset(b.version);
                 const qsizetype body =
                     columnEntry(b.version, b.mainDefinition, 3) + varIndexOffset(b.version);
                 // Copies the index from header instead of writing a constant, and the message
                 // reads it back from the file in the same way.
                 put16(b.file, body, le16(b.file, header));
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column "
                                       "\"body\" the variable-column index %1, which column "
                                       "\"header\" has too")
                     .arg(le16(b.file, header));
             }},
            // id (column 1) follows mycounter's four bytes in the fixed area.
            {"fixed column over another",
             [](Book& b, QString& table) {
                 // mycounter takes bytes 0 to 3. With id moved to 2 it would take 2 to 5, so the
                 // two share bytes 2 and 3.
                 put16(b.file,
                       columnEntry(b.version, b.mainDefinition, 1) + fixedOffsetOffset(b.version),
                       2);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column \"id\" "
                                       "the fixed bytes 2 to 5, which overlap those of column "
                                       "\"mycounter\"");
             }},
            {"fixed column beyond the fixed area",
             [](Book& b, QString& table) {
                 // The two fixed columns fill bytes 0 to 7. At 8 to 11 id overlaps nothing, so the
                 // definition passes and the first row read is the one that turns out too short.
                 put16(b.file,
                       columnEntry(b.version, b.mainDefinition, 1) + fixedOffsetOffset(b.version),
                       8);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 0 of page %1 is shorter than its fixed columns")
                     .arg(b.mainData);
             }},
            // Access does not keep the count in step; more live rows than it counts
            // are its own files' way.
            {"row count below the live rows",
             [=](Book& b, QString& table) {
                 put32(b.file, page(b.mainDefinition, b.version) + tdefRowCount(b.version), 2);
                 table.clear();
                 return QString();
             }},
            {"row count above the live rows",
             [=](Book& b, QString& table) {
                 // One more than the four live rows. Unlike a count that is too low, this means
                 // rows are missing.
                 put32(b.file, page(b.mainDefinition, b.version) + tdefRowCount(b.version), 5);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("table \"tblMain\" holds 4 rows, but its definition counts "
                                       "5");
             }},
            {"row counting no columns",
             [](Book& b, QString& table) {
                 const BookRowBytes row(b, b.mainData, 1);
                 // A row begins with its column count, in one byte or two by version; set() writes
                 // the right width.
                 row.set(b, row.start, 0);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 1 of page %1 counts 0 columns, but its table numbers "
                                       "its columns below 4")
                     .arg(b.mainData);
             }},
            {"row counting more columns than its table",
             [](Book& b, QString& table) {
                 const BookRowBytes row(b, b.mainData, 1);
                 // Five is the first count too high for a table of four columns that is not also
                 // wrong by being the next free number's equal.
                 row.set(b, row.start, 5);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 1 of page %1 counts 5 columns, but its table numbers "
                                       "its columns below 4")
                     .arg(b.mainData);
             }},
            // Rows pack down from the page's end: the last row starts lowest.
            {"row start moved onto zero bytes",
             [=](Book& b, QString& table) {
                 const qsizetype at =
                     page(b.mainData, b.version) + rowCountOffset(b.version) + 2 + 2 * 3;
                 // Moves the start of the last row four bytes down into the free space, where the
                 // zeros are read as a column count of 0.
                 put16(b.file, at, quint16(le16(b.file, at) - 4));
                 const qsizetype free = page(b.mainData, b.version) + 2;
                 // The free-space count at byte 2 is lowered by the same four bytes. Otherwise the
                 // page would fail on its free space before the row is looked at.
                 put16(b.file, free, quint16(le16(b.file, free) - 4));
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 3 of page %1 counts 0 columns, but its table numbers "
                                       "its columns below 4")
                     .arg(b.mainData);
             }},
            {"column present beyond the row's variable columns",
             [](Book& b, QString& table) {
                 const BookRowBytes row(b, b.mainData, 0);
                 // The null mask still marks header as present, so mask and count contradict each
                 // other.
                 row.set(b, row.varCount(), 0);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 0 of page %1 marks column \"header\" present, but "
                                       "holds 0 variable columns")
                     .arg(b.mainData);
             }},
            {"Null variable column holding bytes",
             [](Book& b, QString& table) {
                 const BookRowBytes row(b, b.mainData, 0);
                 // A set bit means present, and 0x04 is the bit of column 2, header. Its bytes
                 // stay in the row, now without an owner.
                 b.file[row.mask()] = char(b.file[row.mask()] & ~0x04);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 0 of page %1 holds bytes for column \"header\", which "
                                       "it marks Null")
                     .arg(b.mainData);
             }},
            {"variable columns apart from the fixed area",
             [](Book& b, QString& table) {
                 const BookRowBytes row(b, b.mainData, 0);
                 // Variable column 0 begins where the fixed columns end, so its offset is also the
                 // end of the fixed area.
                 const int fixedEnd = row.offset(0);
                 // Four bytes further on leaves a gap that belongs to no column.
                 row.set(b, row.offsetAt(0), fixedEnd + 4);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("row 0 of page %1 starts its variable columns at byte %2, "
                                       "but its fixed columns end at byte %3")
                     .arg(QString::number(b.mainData), QString::number(fixedEnd + 4),
                          QString::number(fixedEnd));
             }},
            {"memo reference longer than 12 bytes",
             [](Book& b, QString& table) {
                 // The body of the first row lies in the row itself, which the top bit of the
                 // length field says.
                 const qsizetype ref = bodyReference(b, 0);
                 // The distance between the body's offset and the end of the data is the whole
                 // stored value, its reference included.
                 const int n = BookRowBytes(b, b.mainData, 0).offset(2) -
                               BookRowBytes(b, b.mainData, 0).offset(1);
                 // With the top bit cleared the same bytes claim to point to a chain of rows, and
                 // such a reference must be exactly 12 bytes long.
                 put32(b.file, ref, le32(b.file, ref) & ~0x80000000u);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" is a reference of %1 "
                                       "bytes, not 12")
                     .arg(n);
             }},
            {"inline memo shorter than its bytes",
             [](Book& b, QString& table) {
                 const qsizetype ref = bodyReference(b, 0);
                 // The two top bits are flags; the mask leaves the length alone.
                 const quint32 length = le32(b.file, ref) & 0x3FFFFFFF;
                 // Puts the inline flag back with a length four bytes short, while the row goes on
                 // holding all the bytes.
                 put32(b.file, ref, (length - 4) | 0x80000000u);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" is %1 bytes long, but "
                                       "its row holds %2 bytes of it")
                     .arg(QString::number(length - 4), QString::number(length));
             }},
            {"long-value chain with surplus bytes",
             [](Book& b, QString& table) {
                 const qsizetype ref = bodyReference(b, 1);
                 // The second row's body is a chain, which has neither flag set, so the four bytes
                 // are the plain length.
                 const quint32 length = le32(b.file, ref);
                 // The chain itself is not touched and gives one byte more than is now announced.
                 put32(b.file, ref, length - 1);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" is %1 bytes long, but "
                                       "its rows hold %2")
                     .arg(QString::number(length - 1), QString::number(length));
             }},
            {"long-value chain going on past its length",
             [](Book& b, QString& table) {
                 const auto [start, end] = firstChainRow(b);
                 // Each chain row begins with a four-byte pointer to the next. A first row of 2000
                 // bytes holds 1996 of the value, so that length is reached while its pointer
                 // still leads on.
                 put32(b.file, bodyReference(b, 1), quint32(end - start - 4));
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" goes on past its "
                                       "length");
             }},
            {"long value in one row with surplus bytes",
             [](Book& b, QString& table) {
                 const auto [start, end] = firstChainRow(b);
                 // The flag 0x40000000 says that the whole value lies in one row. There is then no
                 // pointer to a next row and all its bytes count, one more than the length given.
                 put32(b.file, bodyReference(b, 1), quint32(end - start - 1) | 0x40000000u);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" is %1 bytes long, but "
                                       "its rows hold %2")
                     .arg(QString::number(end - start - 1), QString::number(end - start));
             }},
            {"long-value row grown into the free space",
             [=](Book& b, QString& table) {
                 const qsizetype lv = page(b.longValues, b.version);
                 const int rows = le16(b.file, lv + rowCountOffset(b.version));
                 // The entry of the last row: with 3 rows it is 2 + 2 * 2 = 6 bytes after the
                 // start of the count, which is 2 * 3.
                 const qsizetype at = lv + rowCountOffset(b.version) + 2 * rows;
                 // The last row starts lowest on the page, so two bytes less make it reach into
                 // the free space.
                 put16(b.file, at, quint16(le16(b.file, at) - 2));
                 table = QStringLiteral("tblMain");
                 // The page's own count is left as it was; the rows now leave two bytes less than
                 // it claims.
                 const int free = le16(b.file, lv + 2);
                 return freeSpaceFault(b.longValues, free, free - 2);
             }},
            // The free space lies after the row table, which must fit first.
            {"long-value page claiming more rows than fit",
             [=](Book& b, QString& table) {
                 // 65535 entries of two bytes would need 131070 bytes, many times a page. This
                 // must be noticed before an entry is read.
                 put16(b.file, page(b.longValues, b.version) + rowCountOffset(b.version), 0xFFFF);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("page %1 claims more rows than fit on it").arg(b.longValues);
             }},
            {"free space miscounted on a data page",
             [=](Book& b, QString& table) {
                 const qsizetype at = page(b.mainData, b.version) + 2;
                 const int free = le16(b.file, at);
                 // No row is changed here, so the message gives the old count as what the rows
                 // really leave.
                 put16(b.file, at, quint16(free + 8));
                 table = QStringLiteral("tblMain");
                 return freeSpaceFault(b.mainData, free + 8, free);
             }},
            {"column type of another length",
             [](Book& b, QString& table) {
                 const qsizetype entry = columnEntry(b.version, b.mainDefinition, 2);
                 // Turns the text column into a type of four bytes but leaves its length field,
                 // which the message then quotes from the file.
                 b.file[entry] = 0x04;
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column "
                                       "\"header\" the type 0x04, which takes 4 bytes, but the "
                                       "length %1")
                     .arg(le16(b.file, entry + (b.version == JetVersion::Jet3 ? 16 : 23)));
             }},
            {"memo column flagged fixed",
             [](Book& b, QString& table) {
                 const qsizetype flags = columnEntry(b.version, b.mainDefinition, 3) +
                                         (b.version == JetVersion::Jet3 ? 13 : 15);
                 // Bit 0x01 of the column's flags puts it in the fixed area, where a memo cannot
                 // be.
                 b.file[flags] = char(b.file[flags] | 0x01);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" gives column \"body\" "
                                       "the type 0x0c, a long value, but keeps it in the fixed "
                                       "area");
             }},
            {"definition counting no columns",
             [=](Book& b, QString& table) {
                 // The column count stands at byte 25 of the definition page in Jet 3 and 45 in
                 // Jet 4.
                 put16(b.file,
                       page(b.mainDefinition, b.version) +
                           (b.version == JetVersion::Jet3 ? 25 : 45),
                       0);
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the definition of table \"tblMain\" counts no columns");
             }},
            {"catalog entry pointing to another table's definition",
             [](Book& b, QString& table) {
                 // tblMain's entry, the third row: its Id is its definition's page.
                 const auto [start, end] = rowExtent(b.file, b.version, b.catalogData, 2);
                 QByteArray page(4, '\0');
                 put32(page, 0, b.mainDefinition);
                 // The Id is found by its value, the four little-endian bytes of the definition's
                 // page number, from the start of the row on.
                 const qsizetype id = b.file.indexOf(page, start);
                 if (id < start || id + 4 > end)
                     return QStringLiteral("no Id in the catalog row");
                 // Page 2 already holds the definition of MSysObjects, so two entries now share
                 // it.
                 put32(b.file, id, 2);
                 // With the catalog itself in doubt the file must not open at all, not just fail
                 // for one table.
                 table = QStringLiteral("catalog");
                 return QStringLiteral("it gives tables \"MSysObjects\" and \"tblMain\" the same "
                                       "definition, on page 2");
             }},
            {"catalog listing two tables of one name",
             [](Book& b, QString& table) {
                 // The second table's name has as many letters as the catalog's own.
                 const QByteArray lead = b.version == JetVersion::Jet3 ? QByteArray() : "\xFF\xFE";
                 // In Jet 4 the name is stored with the two lead bytes and one byte to a letter,
                 // in Jet 3 without them.
                 const qsizetype at = b.file.indexOf(
                     lead + kOther.toLatin1(), qsizetype(b.catalogData) * pageSize(b.version));
                 // "msysobjects" and the old name both have 11 letters, so no offset in the row
                 // changes. The two names differ only in case, and that counts as the same name.
                 b.file.replace(at, lead.size() + kOther.size(), lead + "msysobjects");
                 table = QStringLiteral("catalog");
                 return QStringLiteral("it lists two tables named \"msysobjects\" (and "
                                       "\"MSysObjects\")");
             }},
            {"zeroed long-value page",
             [=](Book& b, QString& table) {
                 // The definition and data pages of tblMain are whole; only following a body's
                 // reference leads to the empty page.
                 b.file.replace(page(b.longValues, b.version), pageSize(b.version),
                                QByteArray(pageSize(b.version), '\0'));
                 table = QStringLiteral("tblMain");
                 return QStringLiteral("the long value of column \"body\" points to page %1, "
                                       "which is not a long-value page")
                     .arg(b.longValues);
             }},
            // Opening reads only the catalog's columns that find the tables.
            {"long value in the catalog entry of a table",
             [](Book& b, QString& table) {
                 // tblMain's entry, the third row: LvProp (column 7) Null -> present but
                 // empty.
                 const qsizetype mask = rowExtent(b.file, b.version, b.catalogData, 2).second - 1;
                 // Bit 7 of the mask byte belongs to column 7. No offset is changed, so the column
                 // is present with no bytes at all.
                 b.file[mask] = char(b.file[mask] | 0x80);
                 // The file still opens and the other tables still read; only reading MSysObjects
                 // as a table meets the value.
                 table = QStringLiteral("MSysObjects");
                 return QStringLiteral("the long value of column \"LvProp\" is too short");
             }},
            {"zeroed catalog data page",
             [=](Book& b, QString& table) {
                 // Opening needs this page to find any table, so the failure comes at open().
                 b.file.replace(page(b.catalogData, b.version), pageSize(b.version),
                                QByteArray(pageSize(b.version), '\0'));
                 table = QStringLiteral("catalog");
                 return kNotDataPage.arg(QString::number(b.catalogData),
                                         QStringLiteral("MSysObjects"));
             }},
        };
        // Two versions times all the cases, with the version in the row's name so that a failure
        // tells which format broke.
        for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4})
            for (const auto& [name, damage] : cases)
                QTest::addRow("%s %s", versionName(v), name) << v << damage;
        // "From the Arabic", compressed: FF FE and 15 letters.
        QTest::newRow("jet4 broken compression marker")
            << JetVersion::Jet4 << Damage([](Book& b, QString& table) {
                   // Without the right marker the text counts as plain UTF-16. The 2 + 15 = 17
                   // bytes are an odd number, so the last character is half there.
                   b.file[BookRowBytes(b, b.mainData, 0).column(0)] = char(0xFE);
                   table = QStringLiteral("tblMain");
                   return QStringLiteral("the text of column \"header\" ends inside a UTF-16 "
                                         "character");
               });
    }
    // Writes a whole book, records how it reads, breaks it, and reads every table again. Only the
    // table the case names may change its result.
    void damage()
    {
        QFETCH(JetVersion, version);
        QFETCH(Damage, damage);
        QTemporaryDir dir;
        // The file's name also holds placeholders.
        const QString path = dir.filePath(QStringLiteral("VELMOR %1%2.MDB"));
        QString error;
        QVERIFY2(writeJetDatabase(path, {bookTable(sampleBook()), otherTable()}, version, &error),
                 qPrintable(error));
        Book book{version, readAll(path)};
        // The order matters: the first definition is taken for tblMain and the second for the
        // other table, as they were handed to the writer.
        const std::vector<quint32> definitions = definitionPages(book.file, version);
        QCOMPARE(definitions.size(), std::size_t(2));
        book.mainDefinition = definitions[0];
        book.otherDefinition = definitions[1];
        const auto dataPage = [&](quint32 owner) {
            const std::optional<quint32> n = findPage(book.file, version, 0x01, owner);
            // 0 can stand for "not found" because page 0 is the file's header and never a data
            // page.
            return n.value_or(0);
        };
        book.mainData = dataPage(book.mainDefinition);
        book.otherData = dataPage(book.otherDefinition);
        book.catalogData = dataPage(2);
        book.longValues = longValuePage(book.file, version).value_or(0);
        // A page not found would send the damage into the header, so the test stops here.
        QVERIFY(book.mainData && book.otherData && book.catalogData && book.longValues);

        JetDatabase whole;
        // The reading before the damage is the measure for the one after it, so it has to come
        // before the file is overwritten.
        QVERIFY2(whole.open(path), qPrintable(whole.errorString()));
        std::vector<JetTable> tablesBefore;
        for (const QString& name : whole.tableNames(true)) {
            tablesBefore.emplace_back();
            QVERIFY2(whole.readTable(name, tablesBefore.back()), qPrintable(whole.errorString()));
        }
        QCOMPARE(whole.tableNames(true),
                 (QStringList{QStringLiteral("MSysObjects"), QStringLiteral("tblMain"), kOther}));

        QString failing;
        // Changes book.file in memory and sets failing; nothing is on disk until the next line.
        const QString what = damage(book, failing);
        QVERIFY(writeAll(path, book.file));
        // Taken after the test's own write and before the reader opens the file, so that a later
        // time can only come from the reading.
        const QDateTime modified = QFileInfo(path).lastModified();
        // All three texts go into one arg call. Path and message may both hold "%1" or "%2", which
        // chained calls would replace.
        const QString expected =
            QStringLiteral("%1 \"%2\" is damaged: %3.")
                .arg(failing == QLatin1String("catalog") ? QStringLiteral("The catalog of the file")
                                                         : QStringLiteral("The file"),
                     path, what);

        JetDatabase db;
        const bool opened = db.open(path);
        if (failing == QLatin1String("catalog")) {
            QVERIFY(!opened);
            QCOMPARE(db.errorString(), expected);
        } else {
            QVERIFY2(opened, qPrintable(db.errorString()));
            // The damage of a table does not show at opening: the list of tables is still the full
            // one.
            QCOMPARE(db.tableNames(true), whole.tableNames(true));
            // All tables are read through the same JetDatabase, so a failed read must not spoil
            // the ones that follow it.
            for (const JetTable& before : tablesBefore) {
                JetTable after;
                const bool read = db.readTable(before.name, after);
                if (before.name == failing) {
                    QVERIFY2(!read, qPrintable(before.name));
                    QCOMPARE(db.errorString(), expected);
                } else {
                    QVERIFY2(read, qPrintable(db.errorString()));
                    // Also covers the cases that name no table: there every table must give the
                    // same rows as before.
                    QCOMPARE(after.rows, before.rows);
                }
            }
        }
        // Reading must leave the file alone, byte for byte and in its time of change, after a
        // failure as well.
        QCOMPARE(readAll(path), book.file);
        QCOMPARE(QFileInfo(path).lastModified(), modified);
    }

    void damageAcrossParts_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<PartsDamage>("damage");
        const auto page = [](quint32 n, JetVersion v) { return qsizetype(n) * pageSize(v); };
        // Empties a page but leaves the usage map listing it, so the reader still comes to it.
        const auto zero = [=](Book& b, quint32 n) {
            b.file.replace(page(n, b.version), pageSize(b.version),
                           QByteArray(pageSize(b.version), '\0'));
        };
        // n is the page of the second pointer, the one that finds the moved row already taken. The
        // row is always 1, as in the cases that use this.
        const auto shared = [](quint32 n) {
            return QStringLiteral("row 1 of page %1 points to a moved row that another row "
                                  "points to")
                .arg(n);
        };
        const QString main = QStringLiteral("tblMain");
        const std::vector<std::pair<const char*, PartsDamage>> cases{
            {"whole", [](Book&, const std::vector<quint32>&) { return QString(); }},
            {"third and sixth data pages zeroed",
             [=](Book& b, const std::vector<quint32>& d) {
                 // The order of the two changes here does not matter. The message must name d[2],
                 // the earlier page in the file, even if the part with d[5] is done first.
                 zero(b, d[5]);
                 zero(b, d[2]);
                 return kNotDataPage.arg(QString::number(d[2]), main);
             }},
            {"two pointers far apart to one moved row",
             [=](Book& b, const std::vector<quint32>& d) {
                 // The pointers lie on data pages 1 and 6, counted from 0. At three pages to a
                 // part that is part 0 and part 2, so neither part alone can see that the row is
                 // taken twice.
                 pointRow(b, d[1], 1, d[3], 3);
                 pointRow(b, d[6], 1, d[3], 3);
                 return shared(d[6]);
             }},
            {"a shared moved row, then a zeroed page",
             [=](Book& b, const std::vector<quint32>& d) {
                 pointRow(b, d[1], 1, d[3], 3);
                 pointRow(b, d[6], 1, d[3], 3);
                 // The empty page comes after the second pointer, so it must not hide the earlier
                 // damage, although a part can find it without knowing the others.
                 zero(b, d[7]);
                 return shared(d[6]);
             }},
            {"a zeroed page, then a shared moved row",
             [=](Book& b, const std::vector<quint32>& d) {
                 // The other way round: the empty page comes before the second pointer and is the
                 // one to be named.
                 zero(b, d[2]);
                 pointRow(b, d[4], 1, d[5], 2);
                 pointRow(b, d[6], 1, d[5], 2);
                 return kNotDataPage.arg(QString::number(d[2]), main);
             }},
            {"a row moved to a later page in place of a row",
             [=](Book& b, const std::vector<quint32>& d) {
                 // Row 1 of the second page now gives a row of the eighth, which is not given a
                 // second time in its own place: 600 - 1 = 599.
                 pointRow(b, d[1], 1, d[7], 2);
                 return QStringLiteral("table \"tblMain\" holds 599 rows, but its definition "
                                       "counts 600");
             }},
            {"a deleted row on the last page",
             [=](Book& b, const std::vector<quint32>& d) {
                 // A deleted row is no damage by itself, so the total can be judged only after the
                 // last part has been counted.
                 flagRow(b, d.back(), 0, 0xC000);
                 return QStringLiteral("table \"tblMain\" holds 599 rows, but its definition "
                                       "counts 600");
             }},
        };
        for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4})
            for (const auto& [name, damage] : cases)
                QTest::addRow("%s %s", versionName(v), name) << v << damage;
    }
    // Reads the broken table once page after page and then in parts of several sizes, and wants
    // the same rows or the same message each time.
    void damageAcrossParts()
    {
        QFETCH(JetVersion, version);
        QFETCH(PartsDamage, damage);
        std::vector<BookRow> rows;
        // Headers of 100 to 149 characters spread the rows over many pages and give them different
        // lengths. Each fifth row has a Null body.
        for (int i = 1; i <= 600; ++i)
            rows.push_back(
                {i, i, QString(100 + i % 50, QChar(u'a' + i % 26)),
                 i % 5 ? std::optional<QString>(QStringLiteral("body %1").arg(i)) : std::nullopt});
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.mdb"));
        QString error;
        QVERIFY2(writeJetDatabase(path, {bookTable(rows)}, version, &error), qPrintable(error));
        Book book{version, readAll(path)};
        book.mainDefinition = definitionPages(book.file, version).at(0);
        const std::vector<quint32> data = dataPages(book.file, version, book.mainDefinition);
        // The cases index up to d[7] and also use the last page, so ten pages keep these places
        // apart.
        QVERIFY2(data.size() >= 10, qPrintable(QString::number(data.size())));
        const QString what = damage(book, data);
        QVERIFY(writeAll(path, book.file));

        JetDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorString()));
        JetTable serial;
        const bool read = db.readTable(QStringLiteral("tblMain"), serial);
        // Kept aside because each later scan sets the error text of the same JetDatabase anew.
        const QString serialError = db.errorString();
        if (what.isEmpty()) {
            QVERIFY2(read, qPrintable(serialError));
            QCOMPARE(serial.rows.size(), rows.size());
        } else {
            QVERIFY(!read);
            QCOMPARE(serialError,
                     QStringLiteral("The file \"%1\" is damaged: %2.").arg(path, what));
        }
        // From one page to a part up to 1000, which puts the whole table in a single part, since
        // 600 rows cannot fill more pages than that.
        for (const int pagesPerPart : {1, 2, 3, 1000}) {
            // One list of rows for each part. The first callback sizes it before any row arrives,
            // and each row goes only to the list of its own part, so threads working on different
            // parts never add to the same one.
            std::vector<std::vector<JetRow>> parts;
            std::vector<JetRow> joined;
            std::vector<JetField> fields;
            const bool readInParts = db.scanRowsInParts(
                QStringLiteral("tblMain"), fields, pagesPerPart,
                [&](std::size_t n) { parts.resize(n); },
                [&](std::size_t k, const JetRow& row) { parts[k].push_back(row); },
                [&](std::size_t k) {
                    // Appends a finished part. The rows come out in file order only if the parts
                    // are handed over in order, which the comparison with the serial rows checks.
                    joined.insert(joined.end(), parts[k].begin(), parts[k].end());
                });
            QCOMPARE(readInParts, read);
            // The text must match after a success as well as after a failure.
            QCOMPARE(db.errorString(), serialError);
            // After a failure the rows joined so far are not looked at; only the result and the
            // message count.
            if (read) {
                QCOMPARE(fields.size(), serial.fields.size());
                QCOMPARE(joined, serial.rows);
            }
        }
    }

    void headers_data()
    {
        QTest::addColumn<JetVersion>("version");
        // A small language of words: "ace" with two hex bytes, and "key", "encrypt" or "password",
        // which headers() turns into changes of the file.
        QTest::addColumn<QByteArray>("patch");
        QTest::addColumn<QString>("message"); // %1 is the file; empty: the book reads
        const QString password =
            QStringLiteral("The file \"%1\" is protected by a password; Velmor cannot open it.");
        const QString encrypted = QStringLiteral(
            "The file \"%1\" is encrypted; Velmor reads only unencrypted Access databases.");
        // For a file whose header names a key although its pages are plain: it is called damaged,
        // not encrypted.
        const QString looksEncrypted =
            QStringLiteral("The file \"%1\" is damaged: its header is damaged (it names an "
                           "encryption key, but the file is not encrypted with it).");
        QTest::newRow("ace 2007") << JetVersion::Jet4 << QByteArray("ace 02 00") << QString();
        QTest::newRow("ace 2010") << JetVersion::Jet4 << QByteArray("ace 03 01") << QString();
        QTest::newRow("ace 2016") << JetVersion::Jet4 << QByteArray("ace 05 00") << QString();
        QTest::newRow("ace 2019") << JetVersion::Jet4 << QByteArray("ace 06 00") << QString();
        // The first byte above the ones accepted in the rows before.
        QTest::newRow("unknown version")
            << JetVersion::Jet4 << QByteArray("ace 07 00")
            << QStringLiteral("The file \"%1\" is an Access database of an unknown version.");
        QTest::newRow("ace 2010 password")
            << JetVersion::Jet4 << QByteArray("ace 03 01 password") << password;
        // In an ACE file a key leads to the password message, not to the one for encrypted files
        // that Jet 3 and Jet 4 give.
        QTest::newRow("ace 2010 encrypted")
            << JetVersion::Jet4 << QByteArray("ace 03 01 key") << password;
        // Both rows set the same key. Only "encrypt" also encodes the pages, and the reader must
        // tell the two apart by what the pages hold.
        for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4}) {
            QTest::addRow("%s encrypted", versionName(v))
                << v << QByteArray("encrypt") << encrypted;
            QTest::addRow("%s key but not encrypted", versionName(v))
                << v << QByteArray("key") << looksEncrypted;
        }
    }
    // Changes the header of a good book as the patch says, then expects either the same rows as
    // before or the exact message, with the file left as it was.
    void headers()
    {
        QFETCH(JetVersion, version);
        QFETCH(QByteArray, patch);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.mdb"));
        const SampleBook written = writeSampleBook(path, version);
        QVERIFY2(written.error.isEmpty(), qPrintable(written.error));
        QByteArray file = written.file;
        const JetTable& before = written.table;
        JetDatabase db;

        const QList<QByteArray> words = patch.split(' ');
        // Comes first, before the key and the password are changed, so those changes are made on
        // the finished ACE header.
        if (words[0] == "ace")
            makeAce(file, uchar(words[1].toUInt(nullptr, 16)), uchar(words[2].toUInt(nullptr, 16)));
        // The database key and password lie under the header mask: a bit flipped
        // in the file is a bit flipped in the key.
        const quint32 key = 0x5A3C9617;
        if (words.contains("key") || words.contains("encrypt"))
            put32(file, 0x3E, le32(file, 0x3E) ^ key);
        // One changed bit is enough for the file to count as having a password.
        if (words.contains("password"))
            file[0x42] = char(file[0x42] ^ 0x01);
        if (words.contains("encrypt")) {
            const int ps = pageSize(version);
            // Begins at page 1: page 0 holds the key and has to stay readable.
            for (quint32 n = 1; qsizetype(n) * ps < file.size(); ++n) {
                // Each page has its own key, the database key XOR the page number: page 1 gets
                // 0x5A3C9616.
                const quint32 pageKey = key ^ n;
                QByteArray k(4, '\0');
                // The cipher takes the key as four bytes, lowest first.
                put32(k, 0, pageKey);
                // Encodes the page in place, starting the cipher afresh, so a page can be decoded
                // without the ones before it.
                rc4(k, file.data() + qsizetype(n) * ps, ps);
            }
        }
        QVERIFY(writeAll(path, file));

        if (message.isEmpty()) {
            QVERIFY2(db.open(path), qPrintable(db.errorString()));
            // Apart from its header the file is the Jet 4 book, so the format shows that the
            // version was taken from the header.
            QCOMPARE(db.format(), JetFormat::Ace);
            JetTable after;
            QVERIFY2(db.readTable(QStringLiteral("tblMain"), after), qPrintable(db.errorString()));
            QCOMPARE(after.rows, before.rows);
        } else {
            // All of these must be refused at opening, before any table is read.
            QVERIFY(!db.open(path));
            QCOMPARE(db.errorString(), message.arg(path));
        }
        QCOMPARE(readAll(path), file);
    }
};

// Needs no files from outside, as each test writes its own into a temporary directory. Returns the
// number of failed tests.
int runDamageTests(int argc, char** argv)
{
    TestJetDamage t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_jet_damage.moc"
