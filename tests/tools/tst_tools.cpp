// SPDX-License-Identifier: GPL-3.0-or-later
// The Jet writer and velmor-db build, checked against two readers that share
// no code with the writer or with each other: Debian's mdbtools (mdb-export,
// mdb-tables, mdb-schema) and npm's mdb-reader (run by mdb_read.mjs).

#include "book_source.h"
#include "book_table.h"
#include "fixtures.h"
#include "readers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include <dirent.h>

// The tests here write Jet 3 and Jet 4 databases and check them from outside: other programs read
// them back, some tests inspect page bytes, and many run velmor-db as a process and examine its
// exit code, messages and output file. Most tests take their cases from a _data function whose
// column names must match the names fetched with QFETCH, which is why the types carried that way
// are registered as metatypes first. Expected results are built from the same rows that were given
// to the writer, once in the form mdb-export prints and once as the JSON of mdb-reader. A reader
// that is not installed leads to a skip or a warning, so a passing run may have compared less than
// the whole.
Q_DECLARE_METATYPE(JetVersion)
Q_DECLARE_METATYPE(std::vector<BookRow>)
Q_DECLARE_METATYPE(std::vector<JetTableData>)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// The result serves as part of file names and, with two dashes in front, as the option sampleBook
// passes to velmor-db, so a change here must agree with the program's options.
QString versionName(JetVersion v)
{
    return v == JetVersion::Jet3 ? "jet3" : "jet4";
}

// Appends whole copies of the pattern until the text is long enough, then cuts it: "river " to
// length 23 takes four copies, 24 characters, and loses the last one. The pattern must not be
// empty, or a positive length would never be reached.
QString repeatTo(const QString& pattern, int length)
{
    QString s;
    // The last copy can run past the length by up to one pattern less a character, so the space
    // reserved includes one extra pattern.
    s.reserve(length + pattern.size());
    while (s.size() < length)
        s += pattern;
    return s.left(length);
}

// Both numbers are plain ints, so a row with a Null number has to be built as a BookRow directly.
// For the texts, std::nullopt means Null while "" means an empty text, and the two must not be
// swapped.
BookRow row(int mycounter, int id, std::optional<QString> header, std::optional<QString> body)
{
    return BookRow{mycounter, id, std::move(header), std::move(body)};
}

// Null becomes an empty text, while the number 0 stays "0", so the two remain distinct in the
// comparison.
QString numberText(const std::optional<qint32>& v)
{
    return v ? QString::number(*v) : QString();
}

// A default QJsonValue is JSON null, which compares unequal to 0; a Null number read back as zero
// therefore fails the test.
QJsonValue numberJson(const std::optional<qint32>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// Null and an empty text stay apart here, as null and "". The export form cannot tell them apart,
// so this path is the one that checks the difference.
QJsonValue textJson(const std::optional<QString>& v)
{
    return v ? QJsonValue(*v) : QJsonValue();
}

// What mdb-export prints for the rows.
QList<QStringList> exportedBook(const std::vector<BookRow>& rows)
{
    QList<QStringList> out;
    // value_or turns a Null text into an empty one, because the exported form has no mark for
    // Null.
    for (const BookRow& r : rows)
        out << QStringList{numberText(r.mycounter), numberText(r.id), r.header.value_or(QString()),
                           r.body.value_or(QString())};
    return out;
}

// What mdb-reader gives for the rows.
QJsonArray readBook(const std::vector<BookRow>& rows)
{
    QJsonArray out;
    for (const BookRow& r : rows)
        out.append(QJsonArray{numberJson(r.mycounter), numberJson(r.id), textJson(r.header),
                              textJson(r.body)});
    return out;
}

// An empty result goes with a failure text: an unreadable file sets it here, and the parser is
// handed the same pointer for its own message. Callers must look at the failure before they use
// the rows.
std::vector<BookRow> readSampleSource(QString* failure)
{
    QFile f(kSourceDir + QStringLiteral("/data/sample-book.txt"));
    if (!f.open(QIODevice::ReadOnly)) {
        *failure = QStringLiteral("cannot read data/sample-book.txt");
        return {};
    }
    BookSource source;
    if (!parseBookSource(QString::fromUtf8(f.readAll()), &source, failure))
        return {};
    return source.rows;
}

// The header page with its masked area (from 0x18) XORed back with the RC4
// keystream of C7 DA 39 6B.
QByteArray unmaskedHeader(const QByteArray& file, bool jet4)
{
    // The page is a copy, so the caller's bytes stay masked. A file shorter than one page gives a
    // shorter copy, which the later loop allows for by testing the size.
    QByteArray page = file.left(jet4 ? 4096 : 2048);
    const quint8 key[4] = {0xC7, 0xDA, 0x39, 0x6B};
    quint8 s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = quint8(i);
    // This is the RC4 key schedule, which shuffles the table 0 to 255 by the four key bytes, used
    // in turn. In the first step j is 0 + 0 + 0xC7 = 199, so entries 0 and 199 change places; in
    // the second it is 199 + 1 + 218 = 418, which the mask brings to 162.
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + s[i] + key[i % 4]) & 0xFF;
        std::swap(s[i], s[j]);
    }
    // Each turn makes one keystream byte and applies it to one byte of the page. XOR undoes
    // itself, so the same steps would mask the area again. The masked area is 128 bytes in Jet 4,
    // up to 0x97, and 126 in Jet 3, up to 0x95; bytes outside it must be left as they are.
    for (int n = 0, i = 0, j = 0; n < (jet4 ? 128 : 126) && 0x18 + n < page.size(); ++n) {
        // The index moves before it is used, as RC4 demands, so the first swap starts from entry 1
        // and not 0.
        i = (i + 1) & 0xFF;
        j = (j + s[i]) & 0xFF;
        std::swap(s[i], s[j]);
        page[0x18 + n] = char(quint8(page[0x18 + n]) ^ s[(s[i] + s[j]) & 0xFF]);
    }
    return page;
}

} // namespace

// Qt Test runs the private slots as tests, and before a test it calls the slot of the same name
// with _data for its rows. A test then runs once per row, on this one object, so the members below
// are shared by all rows and tests.
class TestTools : public QObject
{
    Q_OBJECT

private slots:
    // Both round trips use the same cases, so every file layout tried on one reader is also tried
    // on the other.
    void mdbExportRoundTrip_data() { bookCases(); }
    void mdbExportRoundTrip();
    void mdbReaderRoundTrip_data() { bookCases(); }
    void mdbReaderRoundTrip();
    void columnTypes_data() { versions(); }
    void columnTypes();
    void decimalAndLargeNumber();
    void catalog_data() { versions(); }
    void catalog();
    void pageStructure_data() { versions(); }
    void pageStructure();
    void standardFixture();
    void headerAsAccess_data();
    void headerAsAccess();
    void sampleBook_data();
    void sampleBook();
    void writerErrors_data();
    void writerErrors();
    void failedWriteKeepsOldFile();
    void bookSource_data();
    void bookSource();
    void buildCommand_data();
    void buildCommand();
    void buildCommandRefusesBrokenUtf8_data();
    void buildCommandRefusesBrokenUtf8();
    void buildCommandReportsFailedRead();
    void buildCommandNamesThatAreNotUtf8();
    void buildCommandOptionsEnd();
    void buildCommandFromPipe_data();
    void buildCommandFromPipe();
    void buildOntoFailingDisk_data();
    void buildOntoFailingDisk();

private:
    // These helpers stand outside the slots section, because Qt Test would otherwise run them as
    // tests of their own.
    void versions();
    void bookCases();
    QString writeRows(const std::vector<BookRow>& rows, JetVersion version);

    // The folder lives as long as the test object and is removed with it, so files written by one
    // row are still there while later rows run.
    QTemporaryDir m_dir;
    // Counts the files writeRows has named, so that no row reads a book left by an earlier one.
    int m_files = 0;
};

// The shared rows for tests that differ only by file version. A test using them must fetch the
// column "version".
void TestTools::versions()
{
    QTest::addColumn<JetVersion>("version");
    QTest::newRow("jet3") << JetVersion::Jet3;
    QTest::newRow("jet4") << JetVersion::Jet4;
}

// Gives the path of a newly numbered file, starting with book1.mdb, or an empty string after
// printing the writer's error as a warning. Callers must check for the empty string before they
// hand the path to a reader.
QString TestTools::writeRows(const std::vector<BookRow>& rows, JetVersion version)
{
    const QString path = m_dir.filePath(QStringLiteral("book%1.mdb").arg(++m_files));
    QString error;
    if (!writeBookDatabase(path, rows, version, &error)) {
        qWarning().noquote() << error;
        return {};
    }
    return path;
}

// Cases of tblMain for both readers. A Jet 3 row of tblMain is 1 byte of column
// count, 8 of numbers, the header, the memo (12 bytes and the inline text), 3
// offsets, the jump bytes, the variable-column count and 1 byte of null mask:
// 14 + header + jumps with a Null body, 26 + header + body + jumps with a body.
void TestTools::bookCases()
{
    // The values streamed into a row must come in the order in which the columns are added here:
    // first the version, then the rows.
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<std::vector<BookRow>>("rows");

    const QString ascii =
        QStringLiteral("The river keeps its patience; the lamp keeps its friend. ");
    // Both versions are on unless a case says otherwise. A case ending in a single false leaves
    // out Jet 3, mostly because its texts have characters Windows-1252 lacks; one ending in true,
    // false leaves out Jet 4.
    struct Case
    {
        const char* name;
        std::vector<BookRow> rows;
        bool jet3 = true;
        bool jet4 = true;
    };
    // The letters are plain ASCII, one byte each in Jet 3, so the argument can be put straight
    // into the row-size formula above.
    auto header = [](int n) { return repeatTo(QStringLiteral("abcdefghij"), n); };
    auto memo = [&](int n) { return repeatTo(ascii, n); };
    // The sizes stand on both sides of each 256-byte step. A header of 241 gives 14 + 241 = 255
    // bytes; 243 gives 257, plus one jump byte, 258. With a header of 255 and a body of 230 the
    // sum is 26 + 255 + 230 = 511, plus one jump byte, 512. For the page limits, a Jet 3 page of
    // 2048 less 10 of header and 2 of row offset leaves 2036: the row with memo 2002 is 26 + 1 +
    // 2002 + 7 jumps = 2036, and the one with 2003 is a byte too long.
    const std::vector<Case> cases = {
        {"numbers",
         {row(1, 200, "a", "b"), row(0, -1, "c", "d"),
          BookRow{std::numeric_limits<qint32>::min(), std::numeric_limits<qint32>::max(), "e", "f"},
          BookRow{std::nullopt, std::nullopt, "Null numbers", "g"}}},
        {"null header", {row(1, 1, std::nullopt, "Body")}},
        {"null body", {row(1, 1, "Header", std::nullopt)}},
        {"null header and body", {row(1, 1, std::nullopt, std::nullopt)}},
        {"empty texts",
         {row(1, 1, "", ""), row(2, 2, "", std::nullopt), row(3, 3, std::nullopt, "")}},
        {"short texts", {row(1, 1, "a", "b"), row(2, 2, "ab", "cd"), row(3, 3, "abc", "def")}},
        {"header of 255", {row(1, 1, header(255), "Body"), row(2, 2, header(255), std::nullopt)}},
        {"non-ASCII letters",
         {row(1, 1, QStringLiteral("Café über año"),
              QStringLiteral("Ærø, Straße, Œuvre, naïve — “quoted” €5")),
          row(2, 2, QStringLiteral("ñ"), QStringLiteral("é"))}},
        {"apostrophes",
         {row(1, 1, QStringLiteral("The friend’s lamp"),
              QStringLiteral("It's the river's way, it’s said.")),
          row(2, 2, QStringLiteral("'"), QStringLiteral("’"))}},
        {"blanks and line breaks",
         {row(1, 1, QStringLiteral("  leading"), QStringLiteral("trailing  ")),
          row(2, 2, QStringLiteral(" "), QStringLiteral("line one\r\nline two\r\n")),
          row(3, 3, QStringLiteral("tab\there"), QStringLiteral("\r\n"))}},
        {"letters beyond Latin-1",
         {row(1, 1, QStringLiteral("Mīrzā ābād"),
              QStringLiteral("river Ποταμός and Река, then river")),
          row(2, 2, QStringLiteral("Āb"), QStringLiteral("Ā")),
          row(3, 3, QStringLiteral("lamp 一 lamp"),
              QStringLiteral("plain then Ā at the end of a long text"))},
         false},
        {"memo of 2000", {row(1, 1, "h", memo(2000))}},
        {"memo of 2040", {row(1, 1, "h", memo(2040))}},
        {"memo of 4060", {row(1, 1, "h", memo(4060))}},
        {"memo of 8000", {row(1, 1, "h", memo(8000)), row(2, 2, "i", memo(8000))}},
        {"memo of 65536", {row(1, 1, "h", memo(65536)), row(2, 2, "short", "after it")}},
        {"memo of 65536 that cannot be compressed",
         {row(1, 1, "h", memo(65535) + QStringLiteral("Ā"))},
         false},
        {"memos inline and on long-value pages",
         {row(1, 1, "a", memo(1200)), row(2, 2, "b", memo(1300)), row(3, 3, "c", memo(3000)),
          row(4, 4, "d", memo(1500)), row(5, 5, "e", memo(100))}},
        {"jet3 row of 255 bytes", {row(1, 1, header(241), std::nullopt)}},
        {"jet3 row of 256 bytes", {row(1, 1, header(242), std::nullopt)}},
        {"jet3 row of 258 bytes, 257 before its dummy jump",
         {row(1, 1, header(243), std::nullopt)}},
        {"jet3 data ending at 255", {row(1, 1, header(246), std::nullopt)}},
        {"jet3 data ending at 256", {row(1, 1, header(247), std::nullopt)}},
        {"jet3 body starting at 256", {row(1, 1, header(247), "after the jump")}},
        {"jet3 row of 511 bytes", {row(1, 1, header(255), memo(229))}},
        {"jet3 row of 512 bytes", {row(1, 1, header(255), memo(230))}},
        {"jet3 row of 514 bytes, 513 before its dummy jump", {row(1, 1, header(255), memo(231))}},
        {"jet3 data ending at 512", {row(1, 1, header(255), memo(236))}},
        {"jet3 null header, long body", {row(1, 1, std::nullopt, memo(1000))}},
        {"jet3 memo at the inline and long-value row limits",
         {row(1, 1, "h", memo(2002)), row(2, 2, "h", memo(2003)), row(3, 3, "h", memo(2036)),
          row(4, 4, "h", memo(2037))},
         true,
         false},
        {"jet4 memo at the inline and long-value row limits",
         {row(1, 1, "h", memo(4045)), row(2, 2, "h", memo(4046)), row(3, 3, "h", memo(4078)),
          row(4, 4, "h", memo(4079))},
         false},
    };
    // Enough rows to need many pages, with mixed bodies. Every seventh body is Null; the others
    // have i % 13 * 40 characters, so row 13 has an empty body, row 14 a Null one and row 25 one
    // of 480 characters.
    std::vector<BookRow> many;
    for (int i = 1; i <= 600; ++i)
        many.push_back(row(i, i, QStringLiteral("Passage %1").arg(i),
                           i % 7 == 0 ? std::optional<QString>() : memo(i % 13 * 40)));
    // The version goes into the row's name, so a failure shows at once which of the two formats it
    // concerns.
    for (const Case& c : cases) {
        if (c.jet3)
            QTest::newRow(qPrintable(QStringLiteral("%1 jet3").arg(c.name)))
                << JetVersion::Jet3 << c.rows;
        if (c.jet4)
            QTest::newRow(qPrintable(QStringLiteral("%1 jet4").arg(c.name)))
                << JetVersion::Jet4 << c.rows;
    }
    QTest::newRow("600 rows jet3") << JetVersion::Jet3 << many;
    QTest::newRow("600 rows jet4") << JetVersion::Jet4 << many;
}

// Writes the case's rows, lets mdb-export read tblMain and compares field by field. The
// requirement comes first because QSKIP returns from the function it stands in, which is also why
// it is a macro and not a helper function.
void TestTools::mdbExportRoundTrip()
{
    REQUIRE_MDBTOOLS();
    QFETCH(JetVersion, version);
    QFETCH(std::vector<BookRow>, rows);
    const QString path = writeRows(rows, version);
    QVERIFY(!path.isEmpty());
    QString failure;
    const QList<QStringList> exported = mdbExport(path, QStringLiteral("tblMain"), &failure);
    // The failure is checked before the rows, so that a program that did not run is reported as
    // such and not as a difference in the data.
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    compareExported(exported, exportedBook(rows));
}

// The counterpart of mdbExportRoundTrip that compares JSON values instead of printed texts, and so
// also checks that Null, 0 and the empty text come back as different things.
void TestTools::mdbReaderRoundTrip()
{
    REQUIRE_MDB_READER();
    QFETCH(JetVersion, version);
    QFETCH(std::vector<BookRow>, rows);
    const QString path = writeRows(rows, version);
    QVERIFY(!path.isEmpty());
    QString failure;
    const QJsonObject read = mdbReader(path, QStringLiteral("tblMain"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The count is compared on its own first, so a wrong number of rows is reported as that before
    // the contents are looked at.
    QCOMPARE(read.value("rowCount").toInt(), int(rows.size()));
    compareRead(read.value("rows").toArray(), readBook(rows));
}

// One column of each type, a row of values and a row of Nulls.
void TestTools::columnTypes()
{
    QFETCH(JetVersion, version);
    JetTableData t;
    t.name = QStringLiteral("tblTypes");
    // A Boolean column stands at each end, so the flags are checked both before and after the
    // columns of other types.
    t.columns = {{"flag", JetColumnType::Boolean, 0},   {"small", JetColumnType::Byte, 0},
                 {"count", JetColumnType::Integer, 0},  {"big", JetColumnType::LongInteger, 0},
                 {"price", JetColumnType::Currency, 0}, {"ratio", JetColumnType::Single, 0},
                 {"exact", JetColumnType::Double, 0},   {"when", JetColumnType::DateTime, 0},
                 {"name", JetColumnType::Text, 20},     {"note", JetColumnType::Memo, 0},
                 {"flag2", JetColumnType::Boolean, 0}};
    // A leap day with an odd number of seconds shows errors in the day count and in the fraction
    // of a day. Both readers are expected to give back the same clock time, with no shift for a
    // time zone.
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30));
    // The first two rows take values at or near the ends of the ranges, such as 255 and 0 for Byte
    // and -32768 and 32767 for Integer. Whole numbers also stand in the Currency and Single
    // columns, where they are expected back as "-3.0000" and 2. The last row has default cells,
    // which are Null.
    t.rows = {{true, qint64(255), qint64(-32768), qint64(-2147483647), 1234.5678, 0.5, -1.25e-3,
               when, QStringLiteral("Velmor"), QStringLiteral("A note"), false},
              {false, qint64(0), qint64(32767), qint64(7), qint64(-3), qint64(2), 3.0,
               QDateTime(QDate(1900, 1, 1), QTime(0, 0)), QStringLiteral(""), QStringLiteral(""),
               true},
              std::vector<JetCell>(t.columns.size())};
    // The version in the name keeps the files of the two data rows apart in the shared folder.
    const QString path = m_dir.filePath(QStringLiteral("types-%1.mdb").arg(versionName(version)));
    QString error;
    QVERIFY2(writeJetDatabase(path, {t}, version, &error), qPrintable(error));

    // A warning is used here and not QSKIP, which would leave the function and drop the comparison
    // with mdb-reader below as well.
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        qWarning("mdbtools is not installed: mdb-export not compared");
    } else {
        QString failure;
        const QList<QStringList> exported = mdbExport(path, t.name, &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // In the row of Nulls the two Boolean columns are expected as "0": an empty Boolean cell
        // reads back as false, not as Null. Currency comes with four digits after the point.
        const QList<QStringList> expected = {
            {"1", "255", "-32768", "-2147483647", "1234.5678", "0.5", "-0.00125",
             "2024-02-29 13:45:30", "Velmor", "A note", "0"},
            {"0", "0", "32767", "7", "-3.0000", "2", "3", "1900-01-01 00:00:00", "", "", "1"},
            {"0", "", "", "", "", "", "", "", "", "", "0"}};
        compareExported(exported, expected);
    }

    // The second reader is optional too. Returning here lets the test pass on what was compared so
    // far, where a skip would hide that result.
    if (!mdbReaderMissing().isEmpty()) {
        qWarning("%s: mdb-reader not compared", qPrintable(mdbReaderMissing()));
        return;
    }
    QString failure;
    const QJsonObject read = mdbReader(path, t.name, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Currency values are expected as texts, which keeps their four decimals exact, while Single
    // and Double come as JSON numbers.
    const QJsonArray expected = {
        QJsonArray{true, 255, -32768, -2147483647, "1234.5678", 0.5, -1.25e-3,
                   "2024-02-29T13:45:30.000Z", "Velmor", "A note", false},
        QJsonArray{false, 0, 32767, 7, "-3.0000", 2, 3, "1900-01-01T00:00:00.000Z", "", "", true},
        QJsonArray{false, QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(),
                   QJsonValue(), QJsonValue(), QJsonValue(), QJsonValue(), false}};
    compareRead(read.value("rows").toArray(), expected);
}

// Decimal and Large Number columns (Jet 4 only) as the other readers read them.
void TestTools::decimalAndLargeNumber()
{
    JetTableData t;
    t.name = QStringLiteral("tblNumbers");
    JetColumn amount{"amount", JetColumnType::Numeric, 0};
    // The scale is the number of digits after the point. It does not shift the value: the cell
    // 12345 is expected back as 12345.00, not as 123.45.
    amount.scale = 2;
    t.columns = {amount, {"big", JetColumnType::LargeNumber, 0}};
    // 9007199254740993 is 2^53 + 1, the first whole number a double cannot hold, so a reader or
    // writer that passes through a double would give back ...992. The second row has the smallest
    // 64-bit number, and the third is all Null.
    t.rows = {{qint64(12345), qint64(9007199254740993)},
              {qint64(-7), std::numeric_limits<qint64>::min()},
              {std::monostate{}, std::monostate{}}};
    const QString path = m_dir.filePath(QStringLiteral("numbers.mdb"));
    QString error;
    QVERIFY2(writeJetDatabase(path, {t}, JetVersion::Jet4, &error), qPrintable(error));

    // The project's own reader is checked first because it needs nothing installed; the
    // requirement further down may end the test.
    const ToolRun dump = runTool(velmorDb(), {"dump", path, t.name});
    QCOMPARE(dump.exitCode, 0);
    // The dump separates fields by tabs and writes Null as \N, so the whole output can be compared
    // as bytes.
    QCOMPARE(dump.out, QByteArray("amount\tbig\n12345.00\t9007199254740993\n"
                                  "-7.00\t-9223372036854775808\n\\N\t\\N\n"));

    REQUIRE_MDB_READER();
    QString failure;
    const QJsonObject read = mdbReader(path, t.name, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // Both columns are expected as texts, because a JSON number could not carry the large values
    // exactly.
    const QJsonArray expected = {QJsonArray{"12345.00", "9007199254740993"},
                                 QJsonArray{"-7.00", "-9223372036854775808"},
                                 QJsonArray{QJsonValue(), QJsonValue()}};
    compareRead(read.value("rows").toArray(), expected);
}

// The catalog lists the user tables (an empty one too) and itself as a system table.
void TestTools::catalog()
{
    QFETCH(JetVersion, version);
    JetTableData empty;
    empty.name = QStringLiteral("tblEmpty");
    empty.columns = {{"x", JetColumnType::LongInteger, 0}, {"y", JetColumnType::Text, 10}};
    // The copy has the same columns as the empty table but gets a name with a non-ASCII letter and
    // one row, so the names in the catalog are tested beyond ASCII.
    JetTableData umlaut = empty;
    umlaut.name = QStringLiteral("Umsätze");
    umlaut.rows = {{qint64(1), QStringLiteral("eins")}};
    const QString path = m_dir.filePath(QStringLiteral("catalog-%1.mdb").arg(versionName(version)));
    QString error;
    // The three tables are expected back in this order, so changing the order here means changing
    // each of the lists below.
    QVERIFY2(writeJetDatabase(path, {bookTable({row(1, 200, "h", "b")}), empty, umlaut}, version,
                              &error),
             qPrintable(error));

    if (!QStandardPaths::findExecutable(QStringLiteral("mdb-tables")).isEmpty()) {
        const ToolRun user = runTool(QStringLiteral("mdb-tables"), {QStringLiteral("-1"), path});
        QCOMPARE(user.exitCode, 0);
        QCOMPARE(QString::fromUtf8(user.out).split('\n', Qt::SkipEmptyParts),
                 QStringList({"tblMain", "tblEmpty", "Umsätze"}));
        // With -S the listing includes system tables, so MSysObjects is expected at the front;
        // without it, above, only the user tables may appear.
        const ToolRun all = runTool(QStringLiteral("mdb-tables"),
                                    {QStringLiteral("-1"), QStringLiteral("-S"), path});
        QCOMPARE(QString::fromUtf8(all.out).split('\n', Qt::SkipEmptyParts),
                 QStringList({"MSysObjects", "tblMain", "tblEmpty", "Umsätze"}));
        const ToolRun schema = runTool(QStringLiteral("mdb-schema"), {path});
        QCOMPARE(schema.exitCode, 0);
        // The error output must be empty as well as the exit code 0, since a program can complain
        // about a file and still finish.
        QVERIFY2(schema.err.isEmpty(), schema.err.constData());
        const QString text = QString::fromUtf8(schema.out);
        QVERIFY(text.contains("[header]\t\t\tText (255)"));
        QVERIFY(text.contains("[body]\t\t\tMemo/Hyperlink"));
        QVERIFY(text.contains("CREATE TABLE [tblEmpty]"));
        QString failure;
        // An empty list is the right answer for this table but could also come from a run that
        // failed, so the failure text is checked straight after.
        QVERIFY(mdbExport(path, QStringLiteral("tblEmpty"), &failure).isEmpty());
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        compareExported(mdbExport(path, QStringLiteral("Umsätze"), &failure), {{"1", "eins"}});
    } else {
        qWarning("mdbtools is not installed: mdb-tables not compared");
    }

    REQUIRE_MDB_READER();
    QString failure;
    // An empty table name asks for the lists of tables instead of rows: "user" without the system
    // table and "tables" with it.
    const QJsonObject tables = mdbReader(path, {}, &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(tables.value("user").toArray(), QJsonArray({"tblMain", "tblEmpty", "Umsätze"}));
    QCOMPARE(tables.value("tables").toArray(),
             QJsonArray({"MSysObjects", "tblMain", "tblEmpty", "Umsätze"}));
    const QJsonObject emptyRead = mdbReader(path, QStringLiteral("tblEmpty"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QCOMPARE(emptyRead.value("rows").toArray(), QJsonArray());
}

// What no reader checks but the format demands: whole pages, the header's
// masked fields, and each data page's free-space count and row offsets.
void TestTools::pageStructure()
{
    QFETCH(JetVersion, version);
    // The bodies grow by 23 characters per row, from 23 up to 6900, so that some fit in their row
    // and others are longer than a whole page of either version.
    std::vector<BookRow> rows;
    for (int i = 1; i <= 300; ++i)
        rows.push_back(row(i, i, QStringLiteral("Header %1").arg(i), repeatTo("river ", i * 23)));
    const QString path = writeRows(rows, version);
    QVERIFY(!path.isEmpty());
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    const bool jet4 = version == JetVersion::Jet4;
    const int pageSize = jet4 ? 4096 : 2048;
    QCOMPARE(bytes.size() % pageSize, 0);
    // Both helpers read through a reference to bytes, so they see the masked header now and the
    // unmasked one once it has been put in place below.
    auto u16 = [&](int at) { return qFromLittleEndian<quint16>(bytes.constData() + at); };
    auto u32 = [&](int at) { return qFromLittleEndian<quint32>(bytes.constData() + at); };
    // The length is given because the text contains zero bytes, at which a plain string literal
    // would end: 4 bytes, the 15 letters of the name and one zero make 20.
    QCOMPARE(bytes.left(20), QByteArray("\x00\x01\x00\x00Standard Jet DB\x00", 20));
    // This field lies before 0x18, outside the masked area, and can be read before unmasking. It
    // is 1 in a Jet 4 file and 0 in a Jet 3 file.
    QCOMPARE(u32(0x14), jet4 ? 1u : 0u);

    // The unmasked page has the same size as the one it replaces, so the offsets of all later
    // pages stay valid.
    bytes.replace(0, pageSize, unmaskedHeader(bytes, jet4));
    // The code page is Windows-1252, the set that also limits which characters a Jet 3 file can
    // hold. The key in the field after it must be 0, which means the pages are not encrypted.
    QCOMPARE(u16(0x3C), quint16(1252));
    QCOMPARE(u32(0x3E), 0u);
    if (jet4) {
        QCOMPARE(u32(0x6E), 1033u);
        double created;
        // Copied byte by byte, because the address inside the array need not be aligned for a
        // double.
        std::memcpy(&created, bytes.constData() + 0x72, 8);
        QVERIFY(created > 40000 && created < 80000);
        // The ten 32-bit words from 0x42 to 0x69 must each repeat the whole part of that double:
        // with 45292.5 at 0x72, each word is 45292.
        for (int i = 0; i < 40; i += 4)
            QCOMPARE(u32(0x42 + i), quint32(std::floor(created)));
    } else {
        QCOMPARE(u16(0x3A), quint16(1033));
        // In Jet 3 the 20 bytes at 0x42 do not depend on a creation time and must all be zero once
        // unmasked.
        QCOMPARE(bytes.mid(0x42, 20), QByteArray(20, '\0'));
    }

    // Where a data page keeps its number of rows; the table of row offsets, two bytes each, begins
    // right after that two-byte count.
    const int rowCountAt = jet4 ? 12 : 8;
    int dataPages = 0;
    int longValuePages = 0;
    // Page 0 is the header, checked above, so the walk starts at page 1.
    for (int page = 1; page < bytes.size() / pageSize; ++page) {
        const int base = page * pageSize;
        const quint8 type = quint8(bytes[base]);
        // The file may hold data pages (1) and table definitions (2) and nothing else; a writer
        // that learns to add another kind of page must have it allowed here.
        QVERIFY2(type == 0x01 || type == 0x02,
                 qPrintable(QString("page %1 type %2").arg(page).arg(type)));
        if (type != 0x01)
            continue;
        const int count = u16(base + rowCountAt);
        QVERIFY(count >= 1 && count <= 255);
        // Rows fill a page from its end towards the front: the first ends at the page's end, and
        // each later one ends where the row before it starts. The variable end carries that border
        // from row to row.
        int end = pageSize;
        int lengths = 0;
        for (int r = 0; r < count; ++r) {
            const int start = u16(base + rowCountAt + 2 + 2 * r);
            // A row must have at least one byte, must not overlap the row before it and must not
            // reach into the offset table, whose size depends on the number of rows.
            QVERIFY2(start < end && start >= rowCountAt + 2 + 2 * count,
                     qPrintable(QString("page %1 row %2").arg(page).arg(r)));
            lengths += end - start;
            end = start;
        }
        // Free space is what the fixed part, the offset table and the rows leave over. On a Jet 4
        // page with two rows of 100 and 60 bytes that is 4096 - (14 + 4) - 160 = 3918.
        QCOMPARE(int(u16(base + 2)), pageSize - (rowCountAt + 2 + 2 * count) - lengths);
        // Pages of long values are data pages too and pass the same checks; the four letters at
        // offset 4 tell them apart.
        if (bytes.mid(base + 4, 4) == "LVAL")
            ++longValuePages;
        else
            ++dataPages;
    }
    // Without these two limits the loop could pass on a file that has hardly any pages of one
    // kind, and the checks above would prove little.
    QVERIFY(dataPages > 3);
    QVERIFY(longValuePages > 1);
}

// The fixture other rooms' tests build on: the texts its header documents, in
// the book's layout, and an empty path (with a warning) when the writer refuses.
void TestTools::standardFixture()
{
    REQUIRE_MDBTOOLS();
    const QString path = writeBookFile(m_dir.path(), standardBookRows(), JetVersion::Jet3,
                                       QStringLiteral("standard.mdb"));
    QCOMPARE(path, m_dir.filePath(QStringLiteral("standard.mdb")));
    QString failure;
    const QList<QStringList> rows = mdbExport(path, QStringLiteral("tblMain"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    // The sampled rows below sit at the borders of the book's parts. List positions count from 0,
    // so rows[72] is the record with mycounter 73, where the second part opens.
    QCOMPARE(rows.size(), kStandardBookRows);
    QCOMPARE(rows[0],
             QStringList({"1", "200", "From the Arabic", "Opening of the Arabic section."}));
    QCOMPARE(rows[5], QStringList({"6", "5", "Arabic 5", "Body of Arabic passage 5."}));
    QCOMPARE(rows[72],
             QStringList({"73", "201", "From the Persian", "Opening of the Persian section."}));
    QCOMPARE(rows[73], QStringList({"74", "1", "Persian 1", "Body of Persian passage 1."}));
    QCOMPARE(rows[154], QStringList({"155", "82", "Persian 82", "Body of Persian passage 82."}));
    QCOMPARE(rows[157], QStringList({"158", "204", "Closing 3", "Body of closing paragraph 3."}));

    std::vector<BookRow> bad = standardBookRows();
    // Windows-1252 has no such letter, so a Jet 3 file must refuse it. The row at index 3 is
    // called row 4 in the message, which counts from 1.
    bad[3].header = QStringLiteral("Ā");
    // The expected warning has to be announced before the call that prints it; if it never comes,
    // Qt Test fails the test.
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression("^writeBookFile: table tblMain, row 4, column header"));
    QCOMPARE(writeBookFile(m_dir.path(), bad, JetVersion::Jet3, QStringLiteral("bad.mdb")),
             QString());
    QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("bad.mdb"))));
}

void TestTools::headerAsAccess_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<QString>("file");
    // The version must be that of the real file, because headerAsAccess unmasks both headers with
    // the one value.
    QTest::newRow("jet3 as nwind.mdb") << JetVersion::Jet3 << "nwind.mdb";
    QTest::newRow("jet4 as DateTestDatabase.mdb") << JetVersion::Jet4 << "DateTestDatabase.mdb";
}

// The header holds what Access writes in a file of the same version: the same
// fixed fields, code page, sort order and (unencrypted) database key.
void TestTools::headerAsAccess()
{
    QFETCH(JetVersion, version);
    QFETCH(QString, file);
    QFile real(QStringLiteral(VELMOR_TESTDATA_DIR "/") + file);
    // Without the real file there is nothing to compare with, so the row is skipped and not
    // failed.
    if (!real.open(QIODevice::ReadOnly))
        QSKIP(qPrintable(
            QStringLiteral("%1 is not there (the real Access files of ../shared/testdata)")
                .arg(real.fileName())));
    const QString path = writeRows({row(1, 200, "h", "b")}, version);
    QVERIFY(!path.isEmpty());
    QFile mine(path);
    QVERIFY(mine.open(QIODevice::ReadOnly));
    const bool jet4 = version == JetVersion::Jet4;
    const QByteArray theirs = unmaskedHeader(real.readAll(), jet4);
    const QByteArray ours = unmaskedHeader(mine.readAll(), jet4);
    // The comparison stops at 0x42 because, in Jet 4, the fields that follow contain the time of
    // creation, which differs from file to file. Of the later part only the four bytes at 0x6E are
    // compared there, while in Jet 3 the 20 bytes at 0x42 have no date in them and are compared in
    // full. Hexadecimal makes a difference readable in the report.
    QCOMPARE(ours.left(0x42).toHex(' '), theirs.left(0x42).toHex(' '));
    if (jet4)
        QCOMPARE(ours.mid(0x6E, 4).toHex(' '), theirs.mid(0x6E, 4).toHex(' '));
    else
        QCOMPARE(ours.mid(0x42, 20).toHex(' '), theirs.mid(0x42, 20).toHex(' '));
}

void TestTools::sampleBook_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<bool>("built"); // the VELMOR.MDB of the build, not one made here
    // On this row the path is fixed, so the version given has no effect on what is read.
    QTest::newRow("built VELMOR.MDB") << JetVersion::Jet4 << true;
    QTest::newRow("jet3") << JetVersion::Jet3 << false;
    QTest::newRow("jet4") << JetVersion::Jet4 << false;
}

// The sample book reads back exactly as its source has it, in the book's layout.
void TestTools::sampleBook()
{
    QFETCH(JetVersion, version);
    QFETCH(bool, built);
    QString failure;
    const std::vector<BookRow> source = readSampleSource(&failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));

    // The layout is checked in the source first, so a mistake in the book's text is not taken for
    // one of the writer. Records 1 and 73 open the two parts, 2 to 72 have the ids 1 to 71, 74 to
    // 155 the ids 1 to 82, and 156 to 158 close the book.
    QCOMPARE(int(source.size()), 158);
    for (int i = 0; i < 158; ++i) {
        const BookRow& r = source[i];
        const int m = i + 1;
        QCOMPARE(r.mycounter, std::optional<qint32>(m));
        QVERIFY(r.id.has_value());
        // The opening and closing records take ids from 200 up, clear of the passage numbers,
        // which reach 82 at most.
        if (m == 1 || m == 73 || m > 155)
            QVERIFY2(*r.id >= 200, qPrintable(QString("mycounter %1").arg(m)));
        else if (m < 73)
            QCOMPARE(*r.id, m - 1);
        else
            QCOMPARE(*r.id, m - 73);
        QVERIFY(r.body.has_value() && !r.body->isEmpty());
    }

    QString path = kBinaryDir + QStringLiteral("/VELMOR.MDB");
    if (built) {
        if (!QFile::exists(path))
            QSKIP("VELMOR.MDB has not been built (target velmor_sample_book)");
    } else {
        path = m_dir.filePath(QStringLiteral("sample-%1.mdb").arg(versionName(version)));
        // The file is made by the program and not by calling the writer, so its reading of the
        // source and of its options is covered as well.
        const ToolRun r = runTool(velmorDb(), {QStringLiteral("build"),
                                               kSourceDir + QStringLiteral("/data/sample-book.txt"),
                                               path, "--" + versionName(version)});
        QVERIFY2(r.exitCode == 0, r.err.constData());
    }

    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        qWarning("mdbtools is not installed: mdb-export not compared");
    } else {
        const QList<QStringList> exported = mdbExport(path, QStringLiteral("tblMain"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        // The source rows, parsed in this process, are the reference for both readers, whether the
        // file was built beforehand or just now.
        compareExported(exported, exportedBook(source));
    }
    REQUIRE_MDB_READER();
    const QJsonObject read = mdbReader(path, QStringLiteral("tblMain"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    compareRead(read.value("rows").toArray(), readBook(source));
}

void TestTools::writerErrors_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<std::vector<JetTableData>>("tables");
    // The message is only the start of the expected error, since writerErrors tests it with
    // startsWith; rows may leave out an ending that is awkward to write down.
    QTest::addColumn<QString>("message");

    // Wraps rows in the one-table list the writer takes. The cases that need a faulty cell or
    // column start from bookTable instead and spoil one thing, so that only one error can be
    // reported.
    auto book = [](std::vector<BookRow> rows) {
        return std::vector<JetTableData>{bookTable(rows)};
    };
    const QString ok = QStringLiteral("fine");
    QTest::newRow("header over 255")
        << JetVersion::Jet4 << book({row(1, 1, ok, ok), row(2, 2, repeatTo("x", 256), ok)})
        << "table tblMain, row 2, column header: the text has 256 characters, more than the "
           "column's 255";
    QTest::newRow("jet3 lacks the character")
        << JetVersion::Jet3 << book({row(1, 1, ok, QStringLiteral("Ābād"))})
        << "table tblMain, row 1, column body: the character 'Ā' (U+0100) cannot be stored in a "
           "Jet 3 file (Windows-1252 has no such character)";
    // Byte 0x81 has no character in Windows-1252, so U+0081 must be refused and not written as
    // that byte. The message is cut off before the unprintable character.
    QTest::newRow("jet3 lacks an undefined byte")
        << JetVersion::Jet3 << book({row(1, 1, QString(QChar(0x81)), ok)})
        << "table tblMain, row 1, column header: the character";

    // Jet 4 marks a compressed text by the leading bytes FF FE, which are also how U+FEFF looks in
    // little-endian UTF-16. The second letter rules out compression, so the text stored plainly
    // would be taken for a compressed one and has to be refused.
    QTest::newRow("jet4 byte-order mark with an uncompressible character")
        << JetVersion::Jet4 << book({row(1, 1, QStringLiteral("\uFEFFĀ"), ok)})
        << "table tblMain, row 1, column header: a text that begins with U+FEFF";

    JetTableData wrong = bookTable({row(1, 1, ok, ok)});
    // Cells are addressed as row, then column, in the order mycounter, id, header, body.
    wrong.rows[0][0] = QStringLiteral("one");
    QTest::newRow("text in a number column") << JetVersion::Jet4 << std::vector<JetTableData>{wrong}
                                             << "table tblMain, row 1, column mycounter: a text "
                                                "cannot be stored in a Long Integer column";
    JetTableData number = bookTable({row(1, 1, ok, ok)});
    number.rows[0][3] = qint64(5);
    QTest::newRow("number in a memo column")
        << JetVersion::Jet3 << std::vector<JetTableData>{number}
        << "table tblMain, row 1, column body: a whole number cannot be stored in a Memo column";
    JetTableData range = bookTable({row(1, 1, ok, ok)});
    // The cell is a 64-bit number, so the table can carry 2^40 = 1099511627776 even though a
    // BookRow, with its 32-bit numbers, could not.
    range.rows[0][1] = qint64(1) << 40;
    QTest::newRow("number out of range") << JetVersion::Jet4 << std::vector<JetTableData>{range}
                                         << "table tblMain, row 1, column id: 1099511627776 is out "
                                            "of range for a Long Integer column";
    JetTableData decimals;
    decimals.name = QStringLiteral("tblDecimals");
    decimals.columns = {{"amount", JetColumnType::Numeric, 0}};
    // The table has no rows, which shows that the column itself is refused; accordingly, the
    // message names no row.
    QTest::newRow("decimal in jet3") << JetVersion::Jet3 << std::vector<JetTableData>{decimals}
                                     << "table tblDecimals, column amount: a Decimal column "
                                        "cannot be written in a Jet 3 file";
    // The rows added before hold copies of the table, so the same object can be changed for the
    // next case.
    decimals.columns[0].scale = 29;
    QTest::newRow("decimal scale over 28")
        << JetVersion::Jet4 << std::vector<JetTableData>{decimals}
        << "table tblDecimals, column amount: a decimal column has 0 to 28 digits after the point";
    // The scale is now allowed, but 1 written with 28 digits after the point needs 29 digits in
    // all, one more than the 28 that fit.
    decimals.columns[0].scale = 28;
    decimals.rows = {{qint64(1)}};
    QTest::newRow("decimal over 28 digits")
        << JetVersion::Jet4 << std::vector<JetTableData>{decimals}
        << "table tblDecimals, row 1, column amount: 1 with 28 digits after the point is out of "
           "range for a Decimal column";
    JetTableData cells = bookTable({row(1, 1, ok, ok)});
    cells.rows[0].pop_back();
    QTest::newRow("missing cell") << JetVersion::Jet4 << std::vector<JetTableData>{cells}
                                  << "table tblMain, row 1: 3 cells for 4 columns";
    JetTableData flags;
    flags.name = QStringLiteral("tblFlags");
    flags.columns = {{"flag", JetColumnType::Boolean, 0}, {"small", JetColumnType::Byte, 0}};
    // 256 is one more than a Byte can hold. The Boolean cell before it is valid, so the error must
    // name the second column.
    flags.rows = {{true, qint64(256)}};
    QTest::newRow("byte out of range")
        << JetVersion::Jet3 << std::vector<JetTableData>{flags}
        << "table tblFlags, row 1, column small: 256 is out of range for a Byte column (0 to 255)";
    // A Boolean column takes only a true or false cell; the number 1 is not converted.
    flags.rows = {{qint64(1), qint64(2)}};
    QTest::newRow("number in a Boolean column")
        << JetVersion::Jet4 << std::vector<JetTableData>{flags}
        << "table tblFlags, row 1, column flag: a whole number cannot be stored in a Boolean "
           "column";
    QTest::newRow("two tables of one name")
        << JetVersion::Jet4 << std::vector<JetTableData>{bookTable({}), bookTable({})}
        << "table tblMain: the name is already used";
    JetTableData wide = bookTable({});
    wide.name = QStringLiteral("tblWide");
    // Column 2 is header, whose usual limit is 255, so this is wrong by one. With no rows the
    // refusal must come from the definition.
    wide.columns[2].maxLength = 256;
    QTest::newRow("text column too wide") << JetVersion::Jet4 << std::vector<JetTableData>{wide}
                                          << "table tblWide, column header: a text column holds 1 "
                                             "to 255 characters";
    // 250 columns of one character make a short row but a long definition, so it is the definition
    // that breaks the Jet 3 page limit.
    JetTableData narrow;
    narrow.name = QStringLiteral("tblNarrow");
    for (int i = 0; i < 250; ++i)
        narrow.columns.push_back({QStringLiteral("c%1").arg(i), JetColumnType::Text, 1});
    narrow.rows = {std::vector<JetCell>(250, QStringLiteral("x"))};
    // Refused before any row is written: the definition would need a second page.
    QTest::newRow("jet3 definition longer than a page")
        << JetVersion::Jet3 << std::vector<JetTableData>{narrow}
        << "table tblNarrow: its definition does not fit in one page";
    // Ten texts of 255 characters make 2550 bytes, more than a Jet 3 page of 2048, while ten
    // columns keep the definition small. The columns are Text and not Memo, so no value can move
    // to a page of its own.
    JetTableData many;
    many.name = QStringLiteral("tblMany");
    for (int i = 0; i < 10; ++i)
        many.columns.push_back({QStringLiteral("t%1").arg(i), JetColumnType::Text, 255});
    many.rows = {std::vector<JetCell>(10, repeatTo("x", 255))};
    QTest::newRow("row too long") << JetVersion::Jet3 << std::vector<JetTableData>{many}
                                  << "table tblMany, row 1: the row is too long for a page";
}

// Each refusal says which table, row and column, and leaves no file behind.
void TestTools::writerErrors()
{
    QFETCH(JetVersion, version);
    QFETCH(std::vector<JetTableData>, tables);
    QFETCH(QString, message);
    // Each case gets an empty folder of its own, so the listing at the end shows exactly what the
    // refused write left there.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
    QString error;
    QVERIFY(!writeJetDatabase(path, tables, version, &error));
    QVERIFY2(error.startsWith(message), qPrintable(error));
    // Hidden and system files are listed too, so that a temporary file under another name would
    // also be noticed.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden | QDir::System), QStringList());
}

// Writes a valid book, then tries to replace it with one that Jet 3 cannot encode, and expects the
// old bytes untouched and no second file beside them.
void TestTools::failedWriteKeepsOldFile()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
    QString error;
    QVERIFY2(writeBookDatabase(path, {row(1, 1, "old", "old")}, JetVersion::Jet4, &error),
             qPrintable(error));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray before = f.readAll();
    // Closed before the next write and opened anew afterwards, so that the second reading sees
    // whatever file has the name by then.
    f.close();
    QVERIFY(!writeBookDatabase(path, {row(1, 1, QStringLiteral("Ā"), "new")}, JetVersion::Jet3,
                               &error));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList({"VELMOR.MDB"}));

    // An error of the file system, here a folder that does not exist, must be reported as well,
    // with its own wording and not that of a faulty row.
    QVERIFY(!writeBookDatabase(dir.filePath("missing/VELMOR.MDB"), {}, JetVersion::Jet4, &error));
    QVERIFY2(error.startsWith("cannot write "), qPrintable(error));
}

void TestTools::bookSource_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<std::vector<BookRow>>("rows");
    QTest::addColumn<std::vector<int>>("lines");

    // The second record gives its body before its header and indents the line, so neither order
    // nor leading blanks may matter.
    QTest::newRow("nulls and empty texts")
        << "record 1 200\nheader null\nbody \"\"\n\nrecord 2 null\n  body null\n  header \"\"\n"
        << std::vector<BookRow>{row(1, 200, std::nullopt, ""),
                                BookRow{2, std::nullopt, "", std::nullopt}}
        << std::vector<int>{1, 5};
    QTest::newRow("blanks kept") << "record 1 1\nheader \"  two before, two after  \"\nbody \" \"\n"
                                 << std::vector<BookRow>{row(1, 1, "  two before, two after  ",
                                                             " ")}
                                 << std::vector<int>{1};
    QTest::newRow("continued lines and escapes")
        << "# a comment\r\nrecord 1 1\r\nheader \"It's \\\"quoted\\\"\"\r\n"
           "body \"Line one\\r\\n\"\r\n     \"Line two\\tand \\\\ \\u0100\" \"!\"\r\n"
        << std::vector<BookRow>{row(1, 1, "It's \"quoted\"",
                                    QStringLiteral("Line one\r\nLine two\tand \\ Ā!"))}
        << std::vector<int>{2};
    QTest::newRow("letters as written")
        << QStringLiteral("record 1 1\nheader \"Café – it’s\"\nbody \"ā ü ñ\"\n")
        << std::vector<BookRow>{row(1, 1, QStringLiteral("Café – it’s"), QStringLiteral("ā ü ñ"))}
        << std::vector<int>{1};
}

// The source format: Null, empty texts, blanks, escapes and continued lines.
void TestTools::bookSource()
{
    QFETCH(QString, source);
    QFETCH(std::vector<BookRow>, rows);
    QFETCH(std::vector<int>, lines);
    BookSource parsed;
    QString error;
    QVERIFY2(parseBookSource(source, &parsed, &error), qPrintable(error));
    QCOMPARE(parsed.lines, lines);
    // The sizes are compared before the loop, which indexes the parsed rows by the number of
    // expected ones.
    QCOMPARE(parsed.rows.size(), rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(parsed.rows[i].mycounter, rows[i].mycounter);
        QCOMPARE(parsed.rows[i].id, rows[i].id);
        QCOMPARE(parsed.rows[i].header, rows[i].header);
        QCOMPARE(parsed.rows[i].body, rows[i].body);
    }
}

void TestTools::buildCommand_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");

    const QString two = "record 1 200\nheader \"Opening\"\nbody \"Text\"\n"
                        "record 2 1\nheader null\nbody \"One\"\n";
    QTest::newRow("good") << two << QStringList() << 0 << "";
    QTest::newRow("good jet3") << two << QStringList{"--jet3"} << 0 << "";
    // The upper number in the message is the count of records found, 2, and not the highest
    // mycounter, 3.
    QTest::newRow("missing mycounter")
        << "record 1 200\nheader \"a\"\nbody \"b\"\nrecord 3 1\nheader \"c\"\nbody \"d\"\n"
        << QStringList() << 1 << "mycounter 2 is missing: the records must be numbered 1 to 2";
    QTest::newRow("mycounter used twice")
        << two + "record 2 2\nheader null\nbody null\n"
        << QStringList() << 1 << "line 7: mycounter 2 is used twice (first at line 4)";
    QTest::newRow("mycounter out of order")
        << "record 2 1\nheader \"a\"\nbody \"b\"\nrecord 1 200\nheader \"c\"\nbody \"d\"\n"
        << QStringList() << 1 << "line 1: mycounter 2 is out of order";
    QTest::newRow("null mycounter") << two + "record null 5\nheader null\nbody null\n"
                                    << QStringList() << 1 << "line 7: the record has no mycounter";
    QTest::newRow("mycounter from 0") << "record 0 200\nheader \"a\"\nbody \"b\"\n"
                                      << QStringList() << 1 << "mycounter 1 is missing";
    QTest::newRow("record without body")
        << "record 1 200\nheader \"a\"\n"
        << QStringList() << 1 << "line 1: the record has no body line";
    QTest::newRow("unclosed text")
        << "record 1 200\nheader \"a\nbody \"b\"\n"
        << QStringList() << 1 << "line 2: the text has no closing double quote";
    QTest::newRow("unknown line") << "record 1 200\ntitle \"a\"\n"
                                  << QStringList() << 1
                                  << "line 2: expected \"record\", \"header\" or \"body\"";
    // The letter is written as an escape, so the source itself is plain ASCII and the refusal
    // comes from storing the decoded text.
    QTest::newRow("not encodable in jet3")
        << "record 1 200\nheader \"\\u0100\"\nbody \"b\"\n"
        << QStringList{"--jet3"} << 1 << "table tblMain, row 1, column header: the character";
    // The book is written as it is read; a fault further on still outranks a value.
    QTest::newRow("not encodable, then misnumbered")
        << "record 1 200\nheader \"\\u0100\"\nbody \"b\"\nrecord 3 1\nheader null\nbody null\n"
        << QStringList{"--jet3"} << 1
        << "mycounter 2 is missing: the records must be numbered 1 to 2";
    QTest::newRow("misnumbered, then malformed")
        << "record 2 200\nheader null\nbody null\nrecord 1 1\nheader null\nbody null\nbody x\n"
        << QStringList() << 1 << "line 7: the record has a second body line";
    // A wrong command line ends with exit code 2, which keeps it apart from a refused book with 1.
    QTest::newRow("unknown option") << two << QStringList{"--jet5"} << 2
                                    << "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]";
}

// velmor-db build reads the source as written (Null, blanks, escapes, continued
// lines) and refuses, with exit code 1 and no file, a book not numbered 1 to N.
void TestTools::buildCommand()
{
    QFETCH(QString, source);
    QFETCH(QStringList, options);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    if (!QFile::exists(velmorDb()))
        QSKIP("velmor-db has not been built");
    QTemporaryDir dir;
    const QString sourcePath = dir.filePath(QStringLiteral("book.txt"));
    QFile f(sourcePath);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(source.toUtf8());
    f.close();
    const QString out = dir.filePath(QStringLiteral("OUT.MDB"));
    const ToolRun r = runTool(velmorDb(), QStringList{"build", sourcePath, out} + options);
    QCOMPARE(r.exitCode, exitCode);
    // The output must exist exactly when the build succeeded, so both a missing result and a file
    // left behind by a refusal fail here.
    QCOMPARE(QFile::exists(out), exitCode == 0);
    QVERIFY2(QString::fromUtf8(r.err).contains(message), r.err.constData());
    // The successful rows all use the same source, so one expected table serves below. A further
    // successful case with another source would need its own expectation.
    if (exitCode != 0 || mdbReaderMissing() != QString())
        return;
    QString failure;
    const QJsonObject read = mdbReader(out, QStringLiteral("tblMain"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    compareRead(read.value("rows").toArray(),
                readBook({row(1, 200, "Opening", "Text"), row(2, 1, std::nullopt, "One")}));
}

void TestTools::buildCommandRefusesBrokenUtf8_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<QString>("message");
    // In Latin-1 the byte E9 is a letter of its own, but in UTF-8 it opens a sequence of three
    // bytes, and the quote after it cannot continue one.
    QTest::newRow("Latin-1 letter") << QByteArray("record 1 200\nheader \"caf\xe9\"\nbody null\n")
                                    << "line 2: the source is not UTF-8";
    // Not UTF-8 outranks a malformed record before it: the text is not the book's.
    QTest::newRow("after a malformed record")
        << QByteArray("record 1 200\nbody null\nrecord 2 1\nheader null\nbody \"\xff\"\n")
        << "line 5: the source is not UTF-8";
}

void TestTools::buildCommandRefusesBrokenUtf8()
{
    QFETCH(QByteArray, source);
    QFETCH(QString, message);
    if (!QFile::exists(velmorDb()))
        QSKIP("velmor-db has not been built");
    QTemporaryDir dir;
    QFile f(dir.filePath(QStringLiteral("book.txt")));
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(source);
    f.close();
    const QString out = dir.filePath(QStringLiteral("OUT.MDB"));
    const ToolRun r = runTool(velmorDb(), {"build", f.fileName(), out});
    QCOMPARE(r.exitCode, 1);
    // The whole error output is compared, so the program must print this one line and nothing
    // about the malformed record.
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("velmor-db: %1: %2\n").arg(QDir::toNativeSeparators(f.fileName()), message));
    QVERIFY(!QFile::exists(out));
}

// A source whose reading fails part way is not taken for a shorter book: the
// start of the process's own memory is unmapped, so reading it fails with EIO.
void TestTools::buildCommandReportsFailedRead()
{
    // The name refers to the process that opens it, so here it is velmor-db's own memory that is
    // read, not that of the test.
    const QString source = QStringLiteral("/proc/self/mem");
    if (!QFile::exists(source))
        QSKIP("no /proc/self/mem here");
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("OUT.MDB"));
    const ToolRun r = runTool(velmorDb(), {"build", source, out});
    QCOMPARE(r.exitCode, 1);
    QCOMPARE(
        QString::fromUtf8(r.err),
        QStringLiteral("velmor-db: /proc/self/mem: line 1: cannot be read: Input/output error\n"));
    QVERIFY(!QFile::exists(out));
}

// Source and output names that are not UTF-8 are used as given: the file
// written has the name asked for, and no other is left.
void TestTools::buildCommandNamesThatAreNotUtf8()
{
    // The folder is declared before the guard below, and locals are destroyed in reverse order, so
    // the two files are gone before the folder itself is removed. The guard also runs when a
    // failed check leaves the function early.
    QTemporaryDir dir;
    const QByteArray folder = QFile::encodeName(dir.path());
    // QTemporaryDir cannot name them to remove them.
    const auto remove = qScopeGuard([&] {
        std::remove((folder + "/src\xfe.txt").constData());
        std::remove((folder + "/out\xff.mdb").constData());
    });
    // Arguments passed as QString cannot carry these bytes, so the shell makes the names with
    // printf: octal 376 is FE and 377 is FF. The program comes in as $0 and the folder as $1, and
    // exec puts the program in the shell's place, so the exit code and error output are its own.
    const ToolRun r =
        runTool(QStringLiteral("/bin/sh"),
                {"-c",
                 "cd \"$1\" && printf 'record 1 200\\nheader \"H\"\\nbody \"B\"\\n' > \"$(printf "
                 "'src\\376.txt')\" && exec \"$0\" build \"$(printf 'src\\376.txt')\" \"$(printf "
                 "'out\\377.mdb')\"",
                 velmorDb(), dir.path()});
    // The error output is compared before the exit code, so that a failure shows the program's
    // message and not just a number.
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    QList<QByteArray> names; // by readdir: QDir leaves out names that are not UTF-8
    DIR* d = ::opendir(folder.constData());
    QVERIFY(d);
    while (const dirent* e = ::readdir(d))
        if (e->d_name[0] != '.')
            names << QByteArray(e->d_name);
    ::closedir(d);
    // The order in which readdir gives names is not defined, so they are sorted before being
    // compared.
    std::sort(names.begin(), names.end());
    QCOMPARE(names, (QList<QByteArray>{"out\xff.mdb", "src\xfe.txt"}));
    // Reading the book back under the same name shows that dump takes such names too and that the
    // content is whole.
    const ToolRun dump =
        runTool(QStringLiteral("/bin/sh"),
                {"-c", "cd \"$1\" && exec \"$0\" dump \"$(printf 'out\\377.mdb')\" tblMain",
                 velmorDb(), dir.path()});
    QCOMPARE(dump.out, QByteArray("mycounter\tid\theader\tbody\n1\t200\tH\tB\n"));
}

// After -- an argument that looks like an option is a file name.
void TestTools::buildCommandOptionsEnd()
{
    QTemporaryDir dir;
    QFile source(dir.filePath(QStringLiteral("--jet3")));
    QVERIFY(source.open(QIODevice::WriteOnly));
    source.write("record 1 200\nheader \"H\"\nbody \"B\"\n");
    source.close();
    const QString out = dir.filePath(QStringLiteral("--out.mdb"));
    // The test moves into the folder because only bare names begin with two dashes; with the full
    // path in front they would not look like options.
    QVERIFY(QDir::setCurrent(dir.path()));
    const ToolRun r = runTool(velmorDb(), {"build", "--", "--jet3", "--out.mdb"});
    // Changed back before any check, since a failed check returns at once and would leave later
    // tests in a folder that is about to be removed.
    QVERIFY(QDir::setCurrent(kBinaryDir));
    QCOMPARE(r.err, QByteArray());
    QCOMPARE(r.exitCode, 0);
    JetDatabase db;
    QVERIFY2(db.open(out), qPrintable(db.errorString()));
    // The format tells how the argument was understood: taken as an option, --jet3 would have
    // given a Jet 3 file, while as a file name it leaves the default, Jet 4.
    QCOMPARE(db.format(), JetFormat::Jet4);
}

void TestTools::buildCommandFromPipe_data()
{
    QTest::addColumn<QByteArray>("source");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("good") << QByteArray("record 1 200\nheader null\nbody \"One\"\n") << 0 << "";
    // A pipe cannot be read twice for the whole story of a broken numbering.
    QTest::newRow("misnumbered")
        << QByteArray("record 1 1\nheader null\nbody null\nrecord 3 2\nheader null\nbody null\n")
        << 1
        << "velmor-db: /dev/stdin: line 4: mycounter 3 is out of place: the records must stand "
           "in reading order, numbered 1 to 2\n";
    QTest::newRow("without mycounter")
        << QByteArray("record null 1\nheader null\nbody null\n") << 1
        << "velmor-db: /dev/stdin: line 1: the record has no mycounter\n";
}

// A source read from a pipe, such as a generated book, is read once.
void TestTools::buildCommandFromPipe()
{
    QFETCH(QByteArray, source);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QTemporaryDir dir;
    const QString out = dir.filePath(QStringLiteral("OUT.MDB"));
    // The source goes to the program's standard input, which it opens by name as /dev/stdin like
    // any other source file.
    const ToolRun r = runTool(velmorDb(), {"build", "/dev/stdin", out}, source);
    QCOMPARE(r.exitCode, exitCode);
    // The error output must match in full, unlike in buildCommand, where the message need only
    // occur in it.
    QCOMPARE(QString::fromUtf8(r.err), message);
    QCOMPARE(QFile::exists(out), exitCode == 0);
    if (exitCode != 0)
        return;
    const ToolRun dump = runTool(velmorDb(), {"dump", out, "tblMain"});
    QCOMPARE(dump.out, QByteArray("mycounter\tid\theader\tbody\n1\t200\t\\N\tOne\n"));
}

void TestTools::buildOntoFailingDisk_data()
{
    QTest::addColumn<QString>("size"); // of the tmpfs the book is written to
    QTest::addColumn<bool>("readOnly");
    QTest::addColumn<bool>("olderBook"); // an OUT.MDB is there before
    QTest::addColumn<QString>("reason");
    // The sample book takes 48 KiB; an older book of one passage 28 KiB.
    QTest::newRow("full disk") << "16k" << false << false << "No space left on device";
    // 64 KiB would hold the new book alone, but not 48 and 28 together, 76 KiB. The disk fills up
    // because the old book stays in place while the new one is written.
    QTest::newRow("full disk with an older book")
        << "64k" << false << true << "No space left on device";
    QTest::newRow("read-only file system") << "64k" << true << true << "Read-only file system";
}

// A build that cannot be written names the reason and leaves what was there:
// the book goes to a small tmpfs mounted in a private mount namespace.
void TestTools::buildOntoFailingDisk()
{
    QFETCH(QString, size);
    QFETCH(bool, readOnly);
    QFETCH(bool, olderBook);
    QFETCH(QString, reason);
    if (QStandardPaths::findExecutable(QStringLiteral("unshare")).isEmpty())
        QSKIP("unshare (util-linux) is not installed");
    QTemporaryDir mountPoint;
    // The older book is made outside the mount and copied in by the script, so the original
    // remains as the reference for the comparison at the end.
    const QString older = olderBook ? writeRows({row(1, 1, "old", "old")}, JetVersion::Jet4) : "";
    // Everything is checked inside the namespace: the mount ends with it.
    const QString script =
        QStringLiteral("mount -t tmpfs -o size=\"$2\" velmor-test \"$1\" || exit 99\n"
                       "if [ -n \"$4\" ]; then cp \"$4\" \"$1/OUT.MDB\" || exit 99; fi\n"
                       "if [ \"$3\" = ro ]; then mount -o remount,ro \"$1\" || exit 99; fi\n"
                       "\"$5\" build \"$6\" \"$1/OUT.MDB\"\n"
                       "echo \"exit $?\"\n"
                       "ls -A \"$1\"\n"
                       "if [ -n \"$4\" ] && cmp -s \"$4\" \"$1/OUT.MDB\"; then echo kept; fi\n");
    // The second "sh" becomes $0, so the values after it are $1 to $6: the mount point, the size,
    // ro or rw, the older book, the program and the source. Their order must match the script.
    const QStringList args{QStringLiteral("sh"),
                           QStringLiteral("-c"),
                           script,
                           QStringLiteral("sh"),
                           mountPoint.path(),
                           size,
                           readOnly ? QStringLiteral("ro") : QStringLiteral("rw"),
                           older,
                           velmorDb(),
                           kSourceDir + QStringLiteral("/data/sample-book.txt")};
    // -m gives the private mount namespace, and -r makes the caller root inside a new user
    // namespace, which allows mounting without real root rights. Where that is forbidden, the
    // second attempt works only if the test already runs as root.
    ToolRun r = runTool(QStringLiteral("unshare"), QStringList{"-r", "-m"} + args);
    if (!r.out.startsWith("exit ")) // no user namespaces: as root, a mount namespace alone
        r = runTool(QStringLiteral("unshare"), QStringList{"-m"} + args);
    if (!r.out.startsWith("exit "))
        QSKIP(qPrintable(QStringLiteral("cannot mount a tmpfs here: %1")
                             .arg(QString::fromUtf8(r.err).trimmed())));
    // The file cannot be seen from here, because the mount ended with the namespace; the path is
    // needed only for the message it must appear in.
    const QString out = mountPoint.filePath(QStringLiteral("OUT.MDB"));
    QCOMPARE(QString::fromUtf8(r.err), QStringLiteral("velmor-db: cannot write %1: %2\n")
                                           .arg(QDir::toNativeSeparators(out), reason));
    // Without an older book the listing must be empty, so not even a partial file may remain. With
    // one, it must be the only file and equal to the original byte by byte.
    const QStringList expected =
        olderBook ? QStringList{"exit 1", "OUT.MDB", "kept"} : QStringList{"exit 1"};
    QCOMPARE(QString::fromUtf8(r.out).split('\n', Qt::SkipEmptyParts), expected);
}

// Creates a main without a graphical interface, so the tests run without a display. The moc file
// has to be included after it because the class with Q_OBJECT is defined in a source file and not
// in a header.
QTEST_GUILESS_MAIN(TestTools)
#include "tst_tools.moc"
