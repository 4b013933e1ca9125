// SPDX-License-Identifier: GPL-3.0-or-later
// The reader against Debian's mdbtools on the real Access files: every table,
// system tables included, the same rows and values; and every table of every
// real file read without a word of damage, its rows' structure on its own, then whole.

#include "jet_tests.h"

#include "jet_catalog.h"
#include "jet_reader.h"
#include "jet_rows.h"
#include "oracle.h"

#include <QDir>
#include <QStandardPaths>
#include <QTest>

namespace {

// The real files beside the repository, or where VELMOR_TESTDATA_DIR says.
QString testdata(const QString& file)
{
    // The environment variable is asked first, at run time; the path built in under the same name
    // serves only where it is not set. An empty file name gives the folder itself with a closing
    // slash, which is how realFilesMissing and realFiles use it.
    return qEnvironmentVariable("VELMOR_TESTDATA_DIR", QStringLiteral(VELMOR_TESTDATA_DIR)) +
           QLatin1Char('/') + file;
}

// Why the real files cannot be compared here, or an empty text.
QString realFilesMissing()
{
    if (!QFile::exists(testdata(QStringLiteral("nwind.mdb"))))
        return QStringLiteral("the real Access files (%1) are not here").arg(testdata(QString()));
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())
        return QStringLiteral("mdbtools (mdb-export, mdb-tables) is not installed");
    return QString();
}

// Every real file beside the repository, by name.
QStringList realFiles()
{
    return QDir(testdata(QString()))
        .entryList({QStringLiteral("*.mdb"), QStringLiteral("*.accdb")}, QDir::Files, QDir::Name);
}

// One row for each table (system tables included) of each real file.
void addEveryTable()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("table");
    for (const QString& file : realFiles()) {
        JetDatabase db;
        // A file that does not open still gets a row, with an empty table name.
        // everyRealTableReads fails on that name, so such a file cannot drop out of the run
        // unnoticed.
        if (!db.open(testdata(file))) {
            QTest::newRow(qPrintable(file)) << file << QString();
            continue;
        }
        for (const QString& t : db.tableNames(true))
            QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(file, t))) << file << t;
    }
}

} // namespace

// Every test opens the files anew through readers of its own, so the tests share no state and can
// run alone or in any order. The comparisons need mdbtools, which runRealFileTests looks for
// before the first of them starts.
class TestJetReal : public QObject
{
    Q_OBJECT

private slots:
    void tableListMatchesMdbTables_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("system");
        for (const char* file : {"nwind.mdb", "DateTestDatabase.mdb"}) {
            QTest::newRow(QByteArray(file).append(" user").constData()) << file << false;
            QTest::newRow(QByteArray(file).append(" all").constData()) << file << true;
        }
    }
    void tableListMatchesMdbTables()
    {
        QFETCH(QString, file);
        QFETCH(bool, system);
        QStringList theirs = oracle::tables(testdata(file), system);
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        QStringList mine = db.tableNames(system);
        // Both lists are sorted because the order in which each side lists its tables is no part
        // of the comparison. A name missing, extra or listed twice on one side still fails it.
        theirs.sort();
        mine.sort();
        QCOMPARE(mine, theirs);
    }

    void everyTableMatchesMdbExport_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        for (const char* file : {"nwind.mdb", "DateTestDatabase.mdb"}) {
            // The names come from the oracle and not from the reader. A table that the reader
            // failed to list would otherwise get no row here and go untested.
            const QStringList tables = oracle::tables(testdata(QLatin1String(file)), true);
            for (const QString& t : tables)
                QTest::newRow(qPrintable(QStringLiteral("%1 %2").arg(QLatin1String(file), t)))
                    << QString::fromLatin1(file) << t;
        }
    }
    void everyTableMatchesMdbExport()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        JetTable mine;
        QVERIFY2(db.readTable(table, mine), qPrintable(db.errorString()));
        const QString difference = oracle::compareTable(testdata(file), mine);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Most moved and deleted rows are in the system tables and long values.
    void rowFlags_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<qint64>("moved");
        QTest::addColumn<qint64>("movedInCatalog");
        QTest::addColumn<qint64>("deleted");
        // The two 27s together say that all moved rows of nwind.mdb lie in MSysObjects, so a moved
        // row reported in another table breaks the total. Deleted rows are summed over all tables:
        // 5 here, 20 in the other file.
        QTest::newRow("nwind") << "nwind.mdb" << qint64(27) << qint64(27) << qint64(5);
        QTest::newRow("DateTest") << "DateTestDatabase.mdb" << qint64(0) << qint64(0) << qint64(20);
    }
    void rowFlags()
    {
        QFETCH(QString, file);
        QFETCH(qint64, moved);
        QFETCH(qint64, movedInCatalog);
        QFETCH(qint64, deleted);
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        JetScanCounts sum;
        for (const QString& t : db.tableNames(true)) {
            JetTable table;
            QVERIFY2(db.readTable(t, table), qPrintable(db.errorString()));
            const JetScanCounts c = db.lastScanCounts();
            // Each row handed out was found either in its place or through a move, so the two
            // counts must add up to the rows. Deleted rows are counted apart and must not appear
            // among them.
            QCOMPARE(qint64(table.rows.size()), c.plainRows + c.movedRows);
            if (t == QLatin1String("MSysObjects"))
                QCOMPARE(c.movedRows, movedInCatalog);
            sum.movedRows += c.movedRows;
            sum.deletedRows += c.deletedRows;
        }
        QCOMPARE(sum.movedRows, moved);
        QCOMPARE(sum.deletedRows, deleted);
    }

    // Damage to one table's page fails that table alone, with its place named; the
    // catalog reads only what finds the tables, so its own long values do not matter.
    void damageFailsOnlyItsTable_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("what");
        // Here the zeroed page belongs to the catalog's own table. Opening the file and listing
        // its tables must still succeed; only reading MSysObjects as a table, long values
        // included, may fail.
        QTest::newRow("nwind catalog long value")
            << "nwind.mdb" << 597 << "MSysObjects"
            << "the long value of column \"LvExtra\" points to page 597, which is not a "
               "long-value page";
        QTest::newRow("nwind Employees photo")
            << "nwind.mdb" << 96 << "Employees"
            << "the long value of column \"Photo\" points to page 96, which is not a long-value "
               "page";
        QTest::newRow("DateTest data page")
            << "DateTestDatabase.mdb" << 20 << "DateTest"
            << "page 20, which the page usage map of table \"DateTest\" lists, is not one of its "
               "data pages";
    }
    void damageFailsOnlyItsTable()
    {
        QFETCH(QString, file);
        QFETCH(int, page);
        QFETCH(QString, table);
        QFETCH(QString, what);
        JetDatabase whole;
        QVERIFY2(whole.open(testdata(file)), qPrintable(whole.errorString()));
        QFile f(testdata(file));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        // Pages take 2048 bytes in Jet 3 and 4096 in the later formats, so page 96 of nwind.mdb
        // starts at 96 * 2048 = 196608 and page 20 of DateTestDatabase.mdb at 20 * 4096 = 81920.
        const int pageSize = whole.format() == JetFormat::Jet3 ? 2048 : 4096;
        // The zeros are as long as the page they replace, so every other page keeps its offset and
        // only this one loses its kind and content.
        bytes.replace(qsizetype(page) * pageSize, pageSize, QByteArray(pageSize, '\0'));

        JetDatabase db;
        // The name passed along with the bytes is the one that the error message quotes below.
        QVERIFY2(db.openData(bytes, file), qPrintable(db.errorString()));
        QCOMPARE(db.tableNames(true), whole.tableNames(true));
        for (const QString& t : whole.tableNames(true)) {
            JetTable after;
            const bool read = db.readTable(t, after);
            if (t == table) {
                QVERIFY(!read);
                QCOMPARE(db.errorString(),
                         QStringLiteral("The file \"%1\" is damaged: %2.").arg(file, what));
                continue;
            }
            JetTable before;
            QVERIFY2(whole.readTable(t, before), qPrintable(whole.errorString()));
            QVERIFY2(read, qPrintable(db.errorString()));
            QVERIFY2(after.rows == before.rows, qPrintable(t));
        }
    }

    // The checks of a table's pages and rows (row counts, column counts,
    // variable-offset tables, null masks, free space) hold on every file Access
    // wrote, seen first on the rows' structure alone (no value read), then with
    // every value read.
    void everyRealTableReads_data() { addEveryTable(); }
    void everyRealTableReads()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QVERIFY2(!table.isEmpty(), qPrintable(file));
        using namespace jet;
        // Values, Catalog and Rows are built on this one Pages object, which is declared first and
        // so destroyed last. No file is open while they are built: openFile comes next, then
        // values.start, and only then the catalog is read.
        Pages pages;
        Values values(pages);
        Catalog catalog(pages, values);
        Rows rows(pages, values);
        try {
            pages.openFile(testdata(file));
            values.start();
            for (const CatalogEntry& e : catalog.tables(rows)) {
                if (e.link || e.table.name != table)
                    continue;
                const TableDef def = catalog.definition(e.definitionPage, e.table.name);
                // A vector of bool made from a size alone holds false throughout: one flag for
                // each column, and no column asked for.
                const std::vector<bool> none(def.columns.size());
                qint64 read = 0;
                rows.scan(
                    def,
                    [&](const JetRow&) {
                        ++read;
                        return true;
                    },
                    &none);
                // The count in a definition can be lower than the number of rows stored, as
                // staleRowCounts shows, so it serves only as a lower bound. The exact check is the
                // one below, against the rows of a full read.
                QVERIFY(read >= def.rowCount);
                JetDatabase db;
                QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
                JetTable whole;
                QVERIFY2(db.readTable(table, whole), qPrintable(db.errorString()));
                QCOMPARE(qint64(whole.rows.size()), read);
                return;
            }
        } catch (const Failure& f) {
            QFAIL(qPrintable(f.text));
        }
        QFAIL("the table is not in the catalog");
    }

    void staleRowCounts_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("rows");
        QTest::newRow("MSysAccessStorage") << "test_data_V2016_withdeletedcol.accdb"
                                           << "MSysAccessStorage" << 23;
        QTest::newRow("calculated Table1") << "calcFieldTestV2010.accdb"
                                           << "Table1" << 4;
    }
    // Their definitions count 2 and 3.
    void staleRowCounts()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, rows);
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        qint64 read = 0;
        std::vector<JetField> fields;
        const bool ok = db.scanRows(table, fields, [&](const JetRow&) {
            ++read;
            return true;
        });
        // This comes before the count is compared, so a scan that stops early reports its reason
        // and not just a short count.
        QVERIFY2(ok, qPrintable(db.errorString()));
        QCOMPARE(read, qint64(rows));
    }

    // Values mdb-export cannot show: dates it prints wrongly, CR LF kept in a memo,
    // table names with non-ASCII letters, found without regard to case.
    void knownValues()
    {
        JetDatabase db;
        QVERIFY2(db.open(testdata(QStringLiteral("DateTestDatabase.mdb"))),
                 qPrintable(db.errorString()));
        QCOMPARE(db.format(), JetFormat::Jet4);
        JetTable t;
        QVERIFY2(db.readTable(QStringLiteral("datetest"), t), qPrintable(db.errorString()));
        QCOMPARE(t.rows.size(), std::size_t(6));
        // std::get throws when the cell holds anything but a date, Null included, so a wrong kind
        // of value cannot pass as a text. Rows and columns count from 0.
        const auto date = [&](int row, int col) {
            return jetDateText(std::get<JetDate>(t.rows[row][col]));
        };
        QCOMPARE(date(1, 1), QStringLiteral("9999-01-01 00:00:00"));
        // This date and the next lie before 1899-12-30, day 0 of the format, so their day counts
        // are negative.
        QCOMPARE(date(2, 1), QStringLiteral("1898-01-01 00:00:00"));
        QCOMPARE(date(3, 1), QStringLiteral("0632-01-01 00:00:00"));
        QCOMPARE(std::get<QString>(t.rows[5][4]), QStringLiteral("New line\r\nin field"));

        JetDatabase nwind;
        QVERIFY2(nwind.open(testdata(QStringLiteral("nwind.mdb"))),
                 qPrintable(nwind.errorString()));
        QCOMPARE(nwind.format(), JetFormat::Jet3);
        QCOMPARE(nwind.codePage(), 1252);
        QVERIFY(nwind.tableNames().contains(QStringLiteral("Umsätze")));
        std::vector<JetField> fields;
        // Only the fields are asked for here, not the rows. The capital Ä must fold to ä for the
        // name to match, which a comparison that folds ASCII letters alone would miss.
        QVERIFY2(nwind.readFields(QStringLiteral("UMSÄTZE"), fields),
                 qPrintable(nwind.errorString()));
        QVERIFY(!fields.empty());
    }
};

int runRealFileTests(int argc, char** argv)
{
    // Not a QSKIP in initTestCase: that would leave Qt Test skipping every later test class.
    if (const QString why = realFilesMissing(); !why.isEmpty()) {
        qWarning("TestJetReal skipped: %s.", qPrintable(why));
        // 0 counts as success, so a machine without the files or mdbtools does not fail the whole
        // run; the warning above is the only trace.
        return 0;
    }
    TestJetReal t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_jet_real.moc"
