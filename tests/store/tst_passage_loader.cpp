// SPDX-License-Identifier: GPL-3.0-or-later
// Loading tblMain: the order the rows come back in when mycounter is a text
// column, read the way the finds read it, and a failure message for a path that
// holds "%1".

#include "jet_writer.h"
#include "passage_loader.h"
#include "recordset.h"
#include "tests.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

namespace {

// tblMain with a Text mycounter; each row's id is its place in the file.
JetTableData textCounterTable(const QStringList& counters)
{
    JetTableData table;
    table.name = QStringLiteral("tblMain");
    // mycounter is a text column here, so the loader has to read numbers out of it to put the rows
    // in order.
    table.columns = {{QStringLiteral("mycounter"), JetColumnType::Text, 20},
                     {QStringLiteral("id"), JetColumnType::LongInteger},
                     {QStringLiteral("header"), JetColumnType::Text},
                     {QStringLiteral("body"), JetColumnType::Memo}};
    for (qsizetype i = 0; i < counters.size(); ++i) {
        // The string <Null> is this helper's own marker for an empty cell; other strings are
        // stored as they are.
        const JetCell counter = counters[i] == u"<Null>" ? JetCell() : JetCell(counters[i]);
        table.rows.push_back({counter, JetCell(qint64(i)), JetCell(QStringLiteral("h")),
                              JetCell(QStringLiteral("b"))});
    }
    return table;
}

} // namespace

// Each test writes a database file into a temporary folder and loads it back, so the loader works
// on a file as it would for a book.
class TestPassageLoader : public QObject
{
    Q_OBJECT

private slots:
    void textCounterOrder_data();
    void textCounterOrder();
    void tooFewColumnsInAPathWithPercent();
};

void TestPassageLoader::textCounterOrder_data()
{
    QTest::addColumn<QStringList>("counters"); // in the file's order
    QTest::addColumn<QList<int>>("order");     // the ids as loaded
    QTest::addColumn<int>("found");            // the id that mycounter = 73 finds, or -1

    QTest::newRow("in order, kept")
        << QStringList{"1", "2", "2", "3"} << QList<int>{0, 1, 2, 3} << -1;
    // The texts read as 100, 10, 73 and 2, so the ids come out as 3, 1, 2, 0 and the find stops at
    // id 2.
    QTest::newRow("blanks inside the number")
        << QStringList{"100", "10", " 7 3", "2"} << QList<int>{3, 1, 2, 0} << 2;
    // "abc" reads as 0 and comes first, and "1e1" reads as 10. The Null row goes behind the
    // numbers although it is first in the file.
    QTest::newRow("no number reads 0, Null last")
        << QStringList{"<Null>", "5", "abc", "1e1"} << QList<int>{2, 1, 3, 0} << -1;
    // The first text reads as 7, so it sorts before 8, and the find for 73 passes it over and
    // lands on id 1.
    QTest::newRow("carriage return stops the number")
        << QStringList{"7\r3", "73", "8"} << QList<int>{0, 2, 1} << 1;
    // Ids 0, 1 and 3 read as 3 and stay in that order behind the 1, so the sort has to be stable.
    QTest::newRow("equal numbers keep the file's order")
        << QStringList{"3", " 3", "1", "3 "} << QList<int>{2, 0, 1, 3} << -1;
}

void TestPassageLoader::textCounterOrder()
{
    QFETCH(QStringList, counters);
    QFETCH(QList<int>, order);
    QFETCH(int, found);
    // The folder and its file are removed when dir goes out of scope, so dir has to outlive the
    // load.
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
    QString error;
    QVERIFY2(writeJetDatabase(path, {textCounterTable(counters)}, JetVersion::Jet4, &error),
             qPrintable(error));
    std::optional<PassageTable> table = loadPassageTable(path, error);
    QVERIFY2(table, qPrintable(error));
    QList<int> ids;
    for (std::size_t r = 0; r < table->size(); ++r)
        ids.append(int(fieldNumber(table->value(r, FieldId))));
    QCOMPARE(ids, order);

    // The table is moved into the recordset, so the ids had to be collected before this line.
    Recordset rs(std::move(*table));
    rs.findFirst(QStringLiteral("mycounter = 73"));
    QCOMPARE(rs.noMatch() ? -1 : int(fieldNumber(rs.field(FieldId))), found);
}

void TestPassageLoader::tooFewColumnsInAPathWithPercent()
{
    QTemporaryDir dir;
    // If the message were filled by chained arg calls, a later value could land in the %1 of the
    // folder name.
    const QString folder = dir.filePath(QStringLiteral("book %1"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/VELMOR.MDB");
    JetTableData table;
    table.name = QStringLiteral("tblMain");
    // Three columns, one fewer than the loader needs, so the load has to fail with the count in
    // its message.
    table.columns = {{QStringLiteral("mycounter"), JetColumnType::LongInteger},
                     {QStringLiteral("id"), JetColumnType::LongInteger},
                     {QStringLiteral("body"), JetColumnType::Memo}};
    QString error;
    QVERIFY2(writeJetDatabase(path, {table}, JetVersion::Jet4, &error), qPrintable(error));
    QVERIFY(!loadPassageTable(path, error));
    // A single arg call puts the path in, and the %1 that the path brings along stays as it is.
    QCOMPARE(error, QStringLiteral("The table \"tblMain\" in \"%1\" has 3 columns; it needs at "
                                   "least 4.")
                        .arg(path));
}

int runPassageLoaderTests(int argc, char** argv)
{
    TestPassageLoader t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_passage_loader.moc"
