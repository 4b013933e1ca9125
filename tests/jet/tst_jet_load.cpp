// SPDX-License-Identifier: GPL-3.0-or-later
// Opening the book: loadPassageTable on written books, on books broken in
// chosen places, and on files that are no book at all. Every failure has its
// exact text, and the file is left as it was.

#include "jet_fixtures.h"
#include "jet_tests.h"

#include "passage_loader.h"
#include "recordset.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>

#include <unistd.h>

using namespace fixtures;

// The tests write a Jet database into a temporary folder through the fixtures, load it with
// loadPassageTable, and compare the returned rows or the error text with what was written or
// broken. Qt Test runs each slot once for every row of its data function, where it has one, and
// the metatype declarations let the two enums travel through those data columns. Where a test must
// show that loading changes nothing, it takes a snapshot of the file just before the load and
// compares a second one after it. The failure cases edit the bytes in memory and write them back
// before that first snapshot.
Q_DECLARE_METATYPE(JetVersion)
Q_DECLARE_METATYPE(JetFieldType)

namespace {

// What must stay equal across a load. The modification time is kept beside the bytes because a
// rewrite with the same content would leave the bytes equal.
struct FileState
{
    QByteArray bytes;
    QDateTime modified;
    bool operator==(const FileState&) const = default;
};

// Builds a new QFileInfo on each call, so the time comes from the file system and not from an
// object filled before the load.
FileState stateOf(const QString& path)
{
    return {readAll(path), QFileInfo(path).fileTime(QFileDevice::FileModificationTime)};
}

// Wraps a detail in the sentence shared by the damage errors and adds the full stop, so the detail
// is passed without one. The two-argument arg() fills both places in one pass, so a percent sign
// in the path is not taken for a placeholder.
QString damagedText(const QString& path, const QString& what)
{
    return QStringLiteral("The file \"%1\" is damaged: %2.").arg(path, what);
}

} // namespace

// The class is declared in a source file, so its moc output has to be included at the end of this
// same file.
class TestJetLoad : public QObject
{
    Q_OBJECT

private slots:
    // Also called by the data functions of the big and the empty book, so a version added here
    // runs in all three tests.
    void bookLoads_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::newRow("jet3") << JetVersion::Jet3;
        QTest::newRow("jet4") << JetVersion::Jet4;
    }
    // Rows come back sorted by mycounter, Null counters last, Null apart from "".
    void bookLoads()
    {
        QFETCH(JetVersion, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        // The dashes, curly quotes and euro sign lie outside Latin-1 but inside Windows-1252, so
        // both versions can store this text.
        const QString accented = QStringLiteral("Ünïcödé – “quoted” € and it's");
        // Written out of counter order, so that only a sort gives 1, 2, 3, 4, Null. QString() is a
        // present but empty text, while std::nullopt is a Null. The body of 5000 characters is
        // longer than a page, so it has to be stored in pieces.
        const std::vector<BookRow> written{
            {3, 2, QString(), QStringLiteral("third")},
            {std::nullopt, 201, QStringLiteral("no counter"), QStringLiteral("last")},
            {1, 200, QStringLiteral("From the Arabic"), std::nullopt},
            {2, 1, std::nullopt, accented},
            {4, 3, QString(255, QLatin1Char('h')), QString(5000, QLatin1Char('b'))},
        };
        QString error;
        QVERIFY2(writeBookDatabase(path, written, version, &error), qPrintable(error));
        const FileState before = stateOf(path);

        const std::optional<PassageTable> rows = loadPassageTable(path, error);
        QVERIFY2(rows, qPrintable(error));
        QCOMPARE(rows->size(), std::size_t(5));
        // Returns a copy of the value, so nothing refers to the row object once the call ends.
        const auto field = [&](int row, int f) { return (*rows)[row].fields[f]; };
        // Numbers come back as doubles whatever the column's integer type, hence the conversion
        // before comparing.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(field(i, FieldCounter), FieldValue(double(i + 1)));
        QVERIFY(isNull(field(4, FieldCounter)));
        QCOMPARE(field(4, FieldId), FieldValue(201.0));
        QCOMPARE(field(0, FieldHeader), FieldValue(QStringLiteral("From the Arabic")));
        QVERIFY(isNull(field(0, FieldBody)));
        QVERIFY(isNull(field(1, FieldHeader)));
        QCOMPARE(field(1, FieldBody), FieldValue(accented));
        // Counter 3 was written with an empty header. It must equal an empty text and, by the next
        // check, not be Null, as the header of counter 2 is.
        QCOMPARE(field(2, FieldHeader), FieldValue(QString()));
        QVERIFY(!isNull(field(2, FieldHeader)));
        QCOMPARE(field(3, FieldHeader), FieldValue(QString(255, QLatin1Char('h'))));
        QCOMPARE(field(3, FieldBody), FieldValue(QString(5000, QLatin1Char('b'))));
        QCOMPARE(stateOf(path), before);
    }

    void otherNumberTypesLoad_data()
    {
        QTest::addColumn<JetFieldType>("type");
        QTest::addColumn<int>("scale");
        QTest::newRow("decimal") << JetFieldType::Numeric << 0;
        QTest::newRow("decimal with places") << JetFieldType::Numeric << 2;
        QTest::newRow("large number") << JetFieldType::LargeNumber << 0;
        QTest::newRow("currency") << JetFieldType::Currency << 0;
    }
    // A book whose mycounter and id are of another number type reads them as
    // the numbers their text forms give, and opens at its first passage.
    void otherNumberTypesLoad()
    {
        QFETCH(JetFieldType, type);
        QFETCH(int, scale);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        JetTableData book = bookTable(sampleBook());
        // Columns 0 and 1 are mycounter and id. Only their declared type and scale change; the row
        // values stay as bookTable made them, and the writer stores them in the new form.
        for (int c : {0, 1}) {
            book.columns[c].type = type;
            book.columns[c].scale = scale;
        }
        QString error;
        QVERIFY2(writeJetDatabase(path, {book}, JetVersion::Jet4, &error), qPrintable(error));

        std::optional<PassageTable> rows = loadPassageTable(path, error);
        QVERIFY2(rows, qPrintable(error));
        // The table is moved into the recordset, so rows must not be used after this line.
        Recordset records(std::move(*rows));
        QCOMPARE(records.position(), qsizetype(0));
        QCOMPARE(records.field(FieldCounter), FieldValue(1.0));
        QCOMPARE(records.field(FieldId), FieldValue(200.0));
        QCOMPARE(records.field(FieldHeader), FieldValue(QStringLiteral("From the Arabic")));
        // The row with id 3 has counter 4, so a search that looked at the wrong column would stop
        // on another row and fail the check below.
        records.findFirst(QStringLiteral("id = 3"));
        QVERIFY(!records.noMatch());
        QCOMPARE(records.field(FieldCounter), FieldValue(4.0));
    }

    void bigBookLoads_data() { bookLoads_data(); }
    // A book of many pages, read by several threads and joined: every row as
    // written, in counter order, Null counters last, the kinds of text mixed
    // from part to part.
    void bigBookLoads()
    {
        QFETCH(JetVersion, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        // Jet 3 holds Windows-1252 only: its text beyond Latin-1 is the euro sign.
        const QString wide =
            version == JetVersion::Jet3 ? QStringLiteral("€ %1") : QStringLiteral("Σοφία %1");
        std::vector<BookRow> written;
        constexpr int count = 6000;
        for (int i = 0; i < count; ++i) {
            // Counters are i + 1 up to i = 5699, which gets 5700. From i = 5700 they fall from
            // 6300 to 6001, so the last rows must come back reversed. Every 997th row from i = 5
            // has a Null counter, the last being i = 5987, inside the falling run.
            BookRow r;
            // Counters rise but for a run near the end and a few Nulls early on.
            if (i % 997 != 5)
                r.mycounter = i < count - 300 ? i + 1 : 2 * count - i;
            // The Nulls of id, header and body follow different divisors (7, 11 and 3), so they
            // fall in many combinations. For example, row 77 lacks both id and header, while row 7
            // lacks only the id.
            r.id = i % 7 ? std::optional<qint32>(i) : std::nullopt;
            if (i % 11)
                r.header = QString(150 + i % 100, QChar(u'a' + i % 26));
            // No text beyond Latin-1 for a stretch longer than a part.
            if (i % 13 == 0 && (i < 2000 || i >= 4500))
                r.body = wide.arg(i);
            else if (i % 3)
                r.body = QStringLiteral("body %1 école").arg(i);
            // The body takes the wide text first: row 39 is a multiple of both 13 and 3 and still
            // gets one. Row 2002 is also a multiple of 13 but lies in the stretch from 2000 to
            // 4499, so it gets the Latin-1 text.
            written.push_back(r);
        }
        QString error;
        QVERIFY2(writeBookDatabase(path, written, version, &error), qPrintable(error));
        // Far more pages than a thread reads at a time.
        QVERIFY(QFileInfo(path).size() > 256 * pageSize(version));

        std::vector<BookRow> expected = written;
        // Two Null counters compare as equal in both directions, so the stable sort leaves them in
        // written order. The loader is therefore held to that order as well.
        std::stable_sort(expected.begin(), expected.end(), [](const BookRow& a, const BookRow& b) {
            return a.mycounter && (!b.mycounter || *a.mycounter < *b.mycounter);
        });
        // Turns an optional of the written row into the value the loader should give: a number as
        // a double, a text as it is, an absent one as Null. The choice is made at compile time
        // because the conversion to double would not compile for text.
        const auto value = [](const auto& v) {
            if constexpr (std::is_same_v<std::decay_t<decltype(v)>, std::optional<qint32>>)
                return v ? FieldValue(double(*v)) : FieldValue();
            else
                return v ? FieldValue(*v) : FieldValue();
        };
        const std::optional<PassageTable> rows = loadPassageTable(path, error);
        QVERIFY2(rows, qPrintable(error));
        // Compared before the loop, which indexes both tables by the same number; a failed
        // QCOMPARE leaves the function here.
        QCOMPARE(rows->size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            const PassageRow row = (*rows)[i];
            const BookRow& e = expected[i];
            QCOMPARE(row.fields[FieldCounter], value(e.mycounter));
            QCOMPARE(row.fields[FieldId], value(e.id));
            QCOMPARE(row.fields[FieldHeader], value(e.header));
            QCOMPARE(row.fields[FieldBody], value(e.body));
        }
    }

    void emptyBookOpens_data() { bookLoads_data(); }
    void emptyBookOpens()
    {
        QFETCH(JetVersion, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        QString error;
        QVERIFY2(writeBookDatabase(path, {}, version, &error), qPrintable(error));
        // A table without rows is a success: the optional holds an empty table, whereas a failure
        // gives no table at all.
        const std::optional<PassageTable> rows = loadPassageTable(path, error);
        QVERIFY2(rows, qPrintable(error));
        QVERIFY(rows->empty());
    }

    // Reading needs no write access to the file or its folder, and changes neither.
    void readOnlyFileInReadOnlyFolder()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("ro"));
        QVERIFY(QDir().mkdir(folder));
        const QString path = folder + QStringLiteral("/VELMOR.MDB");
        QString error;
        QVERIFY2(writeBookDatabase(path, sampleBook(), JetVersion::Jet4, &error),
                 qPrintable(error));
        QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup));
        // The folder keeps its execute bit, without which the file could not be reached by its
        // path. It comes after the change to the file so that both are in force for the load.
        QVERIFY(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        const FileState before = stateOf(path);
        const std::optional<PassageTable> rows = loadPassageTable(path, error);
        // Write access returns before any check that could leave the function, because
        // QTemporaryDir must be able to delete the file from this folder when it goes out of
        // scope.
        QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                          QFileDevice::ExeOwner);
        QVERIFY2(rows, qPrintable(error));
        QCOMPARE(rows->size(), sampleBook().size());
        QCOMPARE(stateOf(path), before);
    }

    // The damage text is both part of the row's name and the key by which failures() picks its
    // branch, so the two must be spelled alike. A text with no branch would leave the book whole,
    // and the test would fail because it loads.
    void failures_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<QString>("damage");
        const char* damages[] = {"cut to one page",
                                 "cut to three pages",
                                 "cut before the last page",
                                 "cut inside a page",
                                 "usage map of length zero",
                                 "long-value chain that points to itself",
                                 "row offset beyond its page",
                                 "definition page of another kind",
                                 "database key set",
                                 "password",
                                 "no tblMain",
                                 "tblMain of three columns"};
        for (JetVersion v : {JetVersion::Jet3, JetVersion::Jet4})
            for (const char* d : damages)
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 %2").arg(QLatin1String(versionName(v)), QLatin1String(d))))
                    << v << QString::fromLatin1(d);
        // These four replace the whole file or its content, so the version it was first written in
        // does not matter and one run of each is enough.
        QTest::newRow("random bytes") << JetVersion::Jet4 << "random bytes";
        QTest::newRow("zero length") << JetVersion::Jet4 << "zero length";
        QTest::newRow("missing") << JetVersion::Jet4 << "missing";
        QTest::newRow("directory") << JetVersion::Jet4 << "directory";
    }
    // Works in four steps: write a sound book, change its bytes in memory and set the expected
    // error, put the bytes back on disk, then load. The branches only touch the copy in memory,
    // except those that need the path itself to be missing or a folder.
    void failures()
    {
        QFETCH(JetVersion, version);
        QFETCH(QString, damage);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        QString error;
        // The two cases about the shape of the table are made by the writer rather than by
        // patching, so the file is a well-formed database and only its content is unsuitable.
        if (damage == QLatin1String("no tblMain")) {
            JetTableData other = bookTable(sampleBook());
            other.name = QStringLiteral("tblOther");
            QVERIFY2(writeJetDatabase(path, {other}, version, &error), qPrintable(error));
        } else if (damage == QLatin1String("tblMain of three columns")) {
            JetTableData three = bookTable(sampleBook());
            // The value of the dropped column must leave every row too, so that rows and columns
            // keep the same width.
            three.columns.pop_back();
            for (auto& row : three.rows)
                row.pop_back();
            QVERIFY2(writeJetDatabase(path, {three}, version, &error), qPrintable(error));
        } else {
            QVERIFY2(writeBookDatabase(path, sampleBook(), version, &error), qPrintable(error));
        }
        QByteArray file = readAll(path);
        const int ps = pageSize(version);
        const qsizetype pages = file.size() / ps;
        // With at least five pages, the cuts to one page, to three and to all but the last are
        // three different lengths, and each really removes something.
        QVERIFY(pages >= 5);
        const std::optional<quint32> tdef = userTableDefinition(file, version);
        QVERIFY(tdef);
        // Pages are numbered from 0 and lie end to end, so number times page size is the byte
        // offset. The number is widened before the multiplication.
        const qsizetype tdefAt = qsizetype(*tdef) * ps;
        // Where a page keeps its row count. The two-byte row offsets follow it, so the offset of
        // row n is at rco + 2 + 2 * n.
        const int rco = rowCountOffset(version);

        QString expected;
        int cutPages = 0;
        if (damage.startsWith(QLatin1String("cut to")) ||
            damage == QLatin1String("cut before the last page")) {
            // A cutPages above 0 also tells the check after the load to match the error by its
            // beginning and end, so expected stays empty for these cases.
            cutPages = damage.endsWith(QLatin1String("one page"))      ? 1
                       : damage.endsWith(QLatin1String("three pages")) ? 3
                                                                       : int(pages - 1);
            file.truncate(qsizetype(cutPages) * ps);
        } else if (damage == QLatin1String("cut inside a page")) {
            // The cut is shorter than a page, so the length stops being a multiple of the page
            // size. The message takes file.size() after the cut, since that is the length the
            // loader sees.
            file.chop(100);
            expected = damagedText(path, QStringLiteral("it is cut off: its length of %1 bytes is "
                                                        "not a whole number of %2-byte pages")
                                             .arg(file.size())
                                             .arg(ps));
        } else if (damage == QLatin1String("usage map of length zero")) {
            // The pointer holds a page number in its upper 24 bits and a row number in the low
            // byte: 0x0501 means row 1 of page 5.
            const quint32 map = le32(file, tdefAt + (version == JetVersion::Jet3 ? 35 : 55));
            const qsizetype mapPage = qsizetype(map >> 8) * ps;
            const int row = int(map & 0xFF);
            // Rows fill a page from its end downwards, so row 0 ends at the page end and a later
            // row ends where the one before it starts. For row 1 that start is read at rco + 2,
            // while its own offset, at rco + 4, is overwritten below. A start equal to the end
            // makes the row zero bytes long. The mask keeps the 13 bits that are the offset.
            const quint16 end =
                row == 0 ? quint16(ps) : quint16(le16(file, mapPage + rco + 2 * row) & 0x1FFF);
            put16(file, mapPage + rco + 2 + 2 * row, end);
            expected = damagedText(
                path, QStringLiteral("the page usage map of table \"tblMain\" is empty"));
        } else if (damage == QLatin1String("long-value chain that points to itself")) {
            const std::optional<quint32> lval = longValuePage(file, version);
            QVERIFY(lval);
            const qsizetype at = qsizetype(*lval) * ps;
            bool patched = false;
            // Looks for the first piece whose leading four bytes, the pointer to the next piece,
            // are not zero, and points it at itself. On page 9, row 2 would get 0x0902. One
            // patched piece is enough, so the loop stops there.
            for (int row = 0; row < le16(file, at + rco) && !patched; ++row) {
                const int start = le16(file, at + rco + 2 + 2 * row) & 0x1FFF;
                if (le32(file, at + start) != 0) {
                    put32(file, at + start, (*lval << 8) | quint32(row));
                    patched = true;
                }
            }
            QVERIFY2(patched, "the long body was not written as a chain");
            expected = damagedText(
                path, QStringLiteral("the long value of column \"body\" is a chain that loops"));
        } else if (damage == QLatin1String("row offset beyond its page")) {
            // Finds a data page that belongs to this table, so the load is bound to read it. The
            // offset written for row 0 is 8191, the largest that 13 bits can hold and past the end
            // of a page in either version.
            const std::optional<quint32> data = findPage(file, version, 0x01, *tdef);
            QVERIFY(data);
            put16(file, qsizetype(*data) * ps + rco + 2, 0x1FFF);
            expected = damagedText(
                path, QStringLiteral("row 0 of page %1 lies outside its page").arg(*data));
        } else if (damage == QLatin1String("definition page of another kind")) {
            // The first byte of a page tells its kind. This one turns the table definition into a
            // data page, the kind searched for in the case above, and leaves the rest of the page
            // alone.
            file[tdefAt] = 0x01;
            expected = damagedText(path, QStringLiteral("the definition of table \"tblMain\" "
                                                        "should be on page %1, which holds no "
                                                        "table definition")
                                             .arg(*tdef));
        } else if (damage == QLatin1String("database key set")) {
            // The database key, under the header mask; the pages are not encrypted with it.
            file[0x3E] = char(file[0x3E] ^ 0x01);
            expected = damagedText(path, QStringLiteral("its header is damaged (it names an "
                                                        "encryption key, but the file is not "
                                                        "encrypted with it)"));
        } else if (damage == QLatin1String("password")) {
            // As with the key above, flipping a bit under an exclusive-or mask flips the same bit
            // of the value beneath, so the mask need not be worked out here. A password is
            // reported as protection, not as damage, so the text does not come from damagedText.
            file[0x42] = char(file[0x42] ^ 0x01);
            expected = QStringLiteral("The file \"%1\" is protected by a password; Velmor "
                                      "cannot open it.")
                           .arg(path);
        } else if (damage == QLatin1String("no tblMain")) {
            expected = QStringLiteral("The file \"%1\" has no table \"tblMain\".").arg(path);
        } else if (damage == QLatin1String("tblMain of three columns")) {
            expected = QStringLiteral("The table \"tblMain\" in \"%1\" has 3 columns; it needs "
                                      "at least 4.")
                           .arg(path);
        } else if (damage == QLatin1String("random bytes")) {
            // The fixed seed gives the same bytes on every run, so a failure can be repeated.
            QRandomGenerator random(20261222);
            for (qsizetype i = 0; i < file.size(); ++i)
                file[i] = char(random.bounded(256));
            expected = QStringLiteral("The file \"%1\" is not an Access database.").arg(path);
        } else if (damage == QLatin1String("zero length")) {
            file.clear();
            expected = QStringLiteral("The file \"%1\" is empty, so it is not an Access database.")
                           .arg(path);
        } else if (damage == QLatin1String("missing")) {
            QVERIFY(QFile::remove(path));
            expected = QStringLiteral("The file \"%1\" does not exist.").arg(path);
        } else if (damage == QLatin1String("directory")) {
            // The file has to go first, since a folder cannot be made at a path already taken.
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
            expected = QStringLiteral("\"%1\" is a folder, not a database file.").arg(path);
        }
        // Skipped for the missing file and the folder: writing the bytes back would create the
        // very file whose absence is being tested.
        if (QFileInfo(path).isFile())
            QVERIFY(writeAll(path, file));
        const bool isFile = QFileInfo(path).isFile();
        // Taken after the write above, which itself changes the modification time.
        const FileState before = isFile ? stateOf(path) : FileState{};

        const std::optional<PassageTable> rows = loadPassageTable(path, error);
        QVERIFY2(!rows, "a broken book was loaded");
        if (cutPages > 0) {
            // The first page the reader misses depends on the writer's layout.
            const QString prefix =
                QStringLiteral("The file \"%1\" is damaged: it is cut off: page ").arg(path);
            // Pages count from 0, so a file cut to three pages must report 2 as its last page.
            const QString suffix =
                QStringLiteral(" is beyond its end (its last page is %1).").arg(cutPages - 1);
            QVERIFY2(error.startsWith(prefix) && error.endsWith(suffix), qPrintable(error));
            bool ok = false;
            // Takes what stands between the two fixed parts, which must be a plain number. It may
            // be any page from cutPages on: after a cut to three pages, page 3 is the first that
            // is gone.
            const int missing =
                error.mid(prefix.size(), error.size() - prefix.size() - suffix.size()).toInt(&ok);
            QVERIFY2(ok && missing >= cutPages, qPrintable(error));
        } else {
            QCOMPARE(error, expected);
        }
        if (isFile)
            QCOMPARE(stateOf(path), before);
    }

    void unreadableFile()
    {
        // Without this, the load would succeed for root and the test would fail for a reason
        // unrelated to the loader.
        if (geteuid() == 0)
            QSKIP("Running as root, which reads a file whatever its permissions; the "
                  "no-permission case cannot be made here.");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        QString error;
        QVERIFY2(writeBookDatabase(path, sampleBook(), JetVersion::Jet4, &error),
                 qPrintable(error));
        // Takes away every permission, the owner's included. The temporary folder can still be
        // cleaned up, because deleting a file depends on the rights of its folder.
        QVERIFY(QFile::setPermissions(path, QFileDevice::Permissions()));
        QVERIFY(!loadPassageTable(path, error));
        QCOMPARE(error,
                 QStringLiteral("The file \"%1\" cannot be read (Permission denied).").arg(path));
    }
};

// Returns the result of qExec, which is 0 when no test failed, so a caller can combine it with the
// results of other test classes.
int runLoadTests(int argc, char** argv)
{
    TestJetLoad t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_jet_load.moc"
