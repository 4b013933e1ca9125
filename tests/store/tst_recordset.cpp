// SPDX-License-Identifier: GPL-3.0-or-later
// The passage cursor over a book of the standard layout, held in memory and read
// back from Jet 3 and Jet 4 files written by the project's writer: every test runs
// once for each source.

#include "book_table.h"
#include "passage_loader.h"
#include "recordset.h"
#include "tests.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Exercises a Recordset from outside: moves, finds, bookmarks, failures and the record-changed
// notice. Before a test, init() builds the standard book and passes it to open(), which makes the
// cursor from the current source and attaches a handler that counts changes in m_changes. Tests
// usually call goTo() to pick a starting record and zero that count, act on the cursor, then
// compare the counter field, noMatch() and the number of changes. The enumerators let a data table
// choose which of the four finds runFind() calls.
enum class Find
{
    First,
    Last,
    Next,
    Previous
};

// 158 records: the Arabic opening, 71 Arabic passages, the Persian opening at 73,
// 82 Persian passages and three closing paragraphs. A few bodies carry what the
// tests look for; one header and one body are Null.
std::vector<BookRow> standardBook()
{
    std::vector<BookRow> rows;
    rows.push_back({1, 200, QStringLiteral("From the Arabic"), QStringLiteral("The opening.")});
    // Passage n of this section sits at counter n + 1, because the opening takes counter 1: Arabic
    // 71 is record 72.
    for (int n = 1; n <= 71; ++n) {
        rows.push_back({n + 1, n, QStringLiteral("Arabic %1").arg(n),
                        QStringLiteral("Arabic passage %1.").arg(n)});
    }
    rows.push_back(
        {73, 201, QStringLiteral("From the Persian"), QStringLiteral("The Persian opening.")});
    // The ids start again at 1 here, so id 5 belongs to both record 6 and record 78. The section
    // tests depend on that ambiguity.
    for (int k = 1; k <= 82; ++k) {
        rows.push_back({73 + k, k, QStringLiteral("Persian %1").arg(k),
                        QStringLiteral("Persian passage %1.").arg(k)});
    }
    rows.push_back({156, 202, QStringLiteral("Closing"), QStringLiteral("The end.")});
    rows.push_back({157, 203, std::nullopt, QStringLiteral("Colophon.")});
    rows.push_back({158, 204, QStringLiteral("Last"), QStringLiteral("Last words.")});

    // Counters run from 1 without a gap in the order of the pushes, so the record with counter 6
    // is rows[5]. Inserting a row above shifts the numbers used below and in the data tables.
    auto at = [&rows](int counter) -> BookRow& { return rows[std::size_t(counter - 1)]; };
    at(6).body = QStringLiteral("It's the way of the wise."); // Arabic 5
    at(8).header = std::nullopt;                              // Arabic 7
    at(10).body = QStringLiteral("Room 7 is open.");          // Arabic 9
    // Upper case here and lower case in record 76, so a single pattern can test case folding
    // outside ASCII and stepping from one match to the next.
    at(21).body = QStringLiteral("The ÉCOLE of the cat.");    // Arabic 20
    at(76).body = QStringLiteral("The école of the bat.");    // Persian 3
    at(83).body = std::nullopt;                               // Persian 10
    at(113).body = QStringLiteral("Now it's late.");          // Persian 40
    return rows;
}

// A missing value becomes a default FieldValue, which stands for Null; numbers are stored as
// double, the type the tests compare against.
FieldValue cell(const std::optional<qint32>& v)
{
    return v ? FieldValue(double(*v)) : FieldValue();
}

FieldValue cell(const std::optional<QString>& v)
{
    return v ? FieldValue(*v) : FieldValue();
}

// Doubles the apostrophes so that they do not end the quoted text: *it's* becomes body LIKE
// '*it''s*'.
QString likeCriterion(const QString& pattern)
{
    return QStringLiteral("body LIKE '%1'")
        .arg(QString(pattern).replace(u'\'', QStringLiteral("''")));
}

void runFind(Recordset& rs, Find op, const QString& criterion)
{
    switch (op) {
    case Find::First:
        rs.findFirst(criterion);
        break;
    case Find::Last:
        rs.findLast(criterion);
        break;
    case Find::Next:
        rs.findNext(criterion);
        break;
    case Find::Previous:
        rs.findPrevious(criterion);
        break;
    }
}

// Reads the current record's counter, which the tests use as its identity. It throws StoreError at
// the end indicator or when the counter is Null.
double counter(const Recordset& rs)
{
    return fieldNumber(rs.field(FieldCounter));
}

} // namespace

// Lets Find travel through addColumn and QFETCH. The macro has to stand at global scope, hence its
// place after the unnamed namespace.
Q_DECLARE_METATYPE(Find)

class TestRecordset : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase_data();
    void init();
    void cleanup();

    void opensAtFirstRecord();
    void counterJump_data();
    void counterJump();
    void sectionJump_data();
    void sectionJump();
    void search_data();
    void search();
    void invalidPatternFailsAtFind_data();
    void invalidPatternFailsAtFind();
    void endIndicator();
    void movesAtTheEdges();
    void bookmarks();
    void findsPastTheEnd();
    void callbackThrows();
    void pageDrawingInsideCallback();
    void nullFields();
    void emptyTable();
    void nullCounter();

private:
    // Opens rows through the current source; nullptr and m_openError on failure.
    std::unique_ptr<Recordset> open(const std::vector<BookRow>& rows);
    void goTo(int counterValue);

    std::unique_ptr<Recordset> m_rs;
    // Record-changed notices since the last reset; open() and goTo() set it back to 0.
    int m_changes = 0;
    QString m_openError;
};

// Rows added here are global data, which open() reads with QFETCH_GLOBAL. They multiply with a
// test's own rows: the 14 rows of search_data() give 42 runs.
void TestRecordset::initTestCase_data()
{
    QTest::addColumn<QString>("source");
    QTest::newRow("memory") << QStringLiteral("memory");
    QTest::newRow("jet3") << QStringLiteral("jet3");
    QTest::newRow("jet4") << QStringLiteral("jet4");
}

std::unique_ptr<Recordset> TestRecordset::open(const std::vector<BookRow>& rows)
{
    QFETCH_GLOBAL(QString, source);
    std::unique_ptr<Recordset> rs;
    if (source == u"memory") {
        PassageTable table;
        // The cells go in as counter, id, header and body; the tests read them back by
        // FieldCounter, FieldId, FieldHeader and FieldBody.
        for (const BookRow& r : rows)
            table.push_back({{cell(r.mycounter), cell(r.id), cell(r.header), cell(r.body)}});
        rs = std::make_unique<Recordset>(std::move(table));
    } else {
        // The directory and the file in it are removed when this block ends, so the table is
        // loaded and moved into the recordset before that.
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
        QString error;
        if (!writeBookDatabase(path, rows, source == u"jet3" ? JetVersion::Jet3 : JetVersion::Jet4,
                               &error)) {
            m_openError = QStringLiteral("writing %1: %2").arg(path, error);
            return nullptr;
        }
        std::optional<PassageTable> table = loadPassageTable(path, error);
        if (!table) {
            m_openError = QStringLiteral("loading %1: %2").arg(path, error);
            return nullptr;
        }
        rs = std::make_unique<Recordset>(std::move(*table));
    }
    // The count is cleared and the handler attached after construction, so a test starts from 0
    // even when it opens a second recordset beside m_rs.
    m_changes = 0;
    rs->setRecordChanged([this] { ++m_changes; });
    return rs;
}

void TestRecordset::init()
{
    m_rs = open(standardBook());
    QVERIFY2(m_rs, qPrintable(m_openError));
}

void TestRecordset::cleanup()
{
    m_rs.reset();
}

// Puts the cursor on a known record and checks that it arrived. The count is cleared last, so the
// jump itself does not show up in what the test measures.
void TestRecordset::goTo(int counterValue)
{
    m_rs->findFirst(QStringLiteral("mycounter = %1").arg(counterValue));
    QCOMPARE(counter(*m_rs), double(counterValue));
    m_changes = 0;
}

void TestRecordset::opensAtFirstRecord()
{
    QCOMPARE(m_rs->recordCount(), 158);
    QCOMPARE(m_rs->position(), 0);
    QVERIFY(!m_rs->isEof());
    QVERIFY(!m_rs->noMatch());
    QCOMPARE(counter(*m_rs), 1.0);
    QCOMPARE(fieldText(m_rs->field(FieldHeader)), QStringLiteral("From the Arabic"));
    // The handler is attached after the recordset is built, so this shows that attaching it and
    // reading the state raise no notice.
    QCOMPARE(m_changes, 0);
}

void TestRecordset::counterJump_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("expected"); // mycounter found, or 0 when nothing matches

    QTest::newRow("1: Arabic opening") << 1 << 1;
    QTest::newRow("2: Arabic passage 1") << 2 << 2;
    QTest::newRow("72: Arabic passage 71") << 72 << 72;
    QTest::newRow("73: Persian opening") << 73 << 73;
    QTest::newRow("158: last record") << 158 << 158;
    QTest::newRow("159: past the end") << 159 << 0;
    QTest::newRow("0: before the start") << 0 << 0;
}

void TestRecordset::counterJump()
{
    QFETCH(int, value);
    QFETCH(int, expected);
    // Record 40 is not among the expected results, so a find that fails must visibly leave the
    // cursor there instead of at either end.
    goTo(40);
    m_rs->findFirst(QStringLiteral("mycounter =") + QStringLiteral(" %1").arg(value));
    QCOMPARE(m_rs->noMatch(), expected == 0);
    QCOMPARE(counter(*m_rs), double(expected == 0 ? 40 : expected));
    QCOMPARE(m_changes, expected == 0 ? 0 : 1);
}

void TestRecordset::sectionJump_data()
{
    QTest::addColumn<bool>("persian");
    QTest::addColumn<QString>("idCriterion");
    QTest::addColumn<int>("expected"); // mycounter, 0 when the passage is not found
    QTest::addColumn<int>("changes");

    QTest::newRow("Arabic 1") << false << "mycounter = 2" << 2 << 1;
    QTest::newRow("Arabic 71") << false << "mycounter = 72" << 72 << 1;
    QTest::newRow("Persian 1, not Arabic 1") << true << "id = 1" << 74 << 2;
    QTest::newRow("Persian 82") << true << "id = 82" << 155 << 2;
    // The section has 82 passages, so the second find fails and the cursor keeps the place the
    // first one gave it: record 73, after one change.
    QTest::newRow("Persian 83 stays at the opening") << true << "id = 83" << 73 << 1;
    // The column is written in capitals here and in lower case above; both spellings must find the
    // same field.
    QTest::newRow("header list, Arabic 5") << false << "ID = 5" << 6 << 1;
    QTest::newRow("header list, Persian 5") << true << "ID = 5" << 78 << 2;
    QTest::newRow("header list, heading row") << false << "ID = 0" << 0 << 0;
}

void TestRecordset::sectionJump()
{
    QFETCH(bool, persian);
    QFETCH(QString, idCriterion);
    QFETCH(int, expected);
    QFETCH(int, changes);
    goTo(30);
    // An id alone is ambiguous, so a Persian passage takes two finds: go to its opening at 73,
    // then search forward. For id 1 this skips record 2 and reaches 74, with one change for each
    // find.
    if (persian) {
        m_rs->findFirst(QStringLiteral("mycounter = 73"));
        m_rs->findNext(idCriterion);
    } else {
        m_rs->findFirst(idCriterion);
    }
    QCOMPARE(counter(*m_rs), double(expected == 0 ? 30 : expected));
    // noMatch() reports on the latest find alone, so a result of 73 means that the opening was
    // found and the passage after it was not.
    QCOMPARE(m_rs->noMatch(), expected == 0 || expected == 73);
    QCOMPARE(m_changes, changes);
}

void TestRecordset::search_data()
{
    QTest::addColumn<int>("start");
    QTest::addColumn<Find>("op");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<int>("expected"); // mycounter, 0 when nothing matches

    QTest::newRow("apostrophe, first") << 40 << Find::First << "*it's*" << 6;
    QTest::newRow("apostrophe, next") << 6 << Find::Next << "*it's*" << 113;
    QTest::newRow("apostrophe, last") << 40 << Find::Last << "*it's*" << 113;
    QTest::newRow("apostrophe, previous") << 113 << Find::Previous << "*it's*" << 6;
    QTest::newRow("next finds nothing after the last") << 113 << Find::Next << "*it's*" << 0;
    QTest::newRow("previous finds nothing before the first")
        << 6 << Find::Previous << "*it's*" << 0;
    // Record 21 matches the pattern itself, yet the search begins at the record after it and
    // reaches 76.
    QTest::newRow("next skips the current record") << 21 << Find::Next << "*école*" << 76;
    QTest::newRow("letter case, non-ASCII") << 1 << Find::First << "*école*" << 21;
    // The question mark stands for exactly one character, so r?om fits Room in record 10.
    QTest::newRow("question mark") << 1 << Find::First << "*r?om*" << 10;
    // The hash stands for one digit, here the 7 of Room 7.
    QTest::newRow("hash") << 1 << Find::First << "*room #*" << 10;
    // Both cat. in record 21 and bat. in record 76 fit the range, and the first one wins. The
    // negated class in the next row rules out cat. and so reaches 76.
    QTest::newRow("range") << 1 << Find::First << "*[b-c]at.*" << 21;
    QTest::newRow("negated class") << 1 << Find::First << "*[!c]at.*" << 76;
    // The pattern accepts any text, even an empty one, but record 83 has a Null body and Null
    // matches no pattern, so the find goes on to 84.
    QTest::newRow("star skips a Null body") << 82 << Find::Next << "**" << 84;
    QTest::newRow("nothing anywhere") << 50 << Find::First << "*velmor*" << 0;
}

void TestRecordset::search()
{
    QFETCH(int, start);
    QFETCH(Find, op);
    QFETCH(QString, pattern);
    QFETCH(int, expected);
    goTo(start);
    runFind(*m_rs, op, likeCriterion(pattern));
    QCOMPARE(m_rs->noMatch(), expected == 0);
    QCOMPARE(counter(*m_rs), double(expected == 0 ? start : expected));
    // A successful find raises one notice; a find without a match leaves the cursor alone and
    // raises none.
    QCOMPARE(m_changes, expected == 0 ? 0 : 1);
}

void TestRecordset::invalidPatternFailsAtFind_data()
{
    QTest::addColumn<Find>("op");
    QTest::newRow("first") << Find::First;
    QTest::newRow("last") << Find::Last;
    QTest::newRow("next") << Find::Next;
    QTest::newRow("previous") << Find::Previous;
}

void TestRecordset::invalidPatternFailsAtFind()
{
    QFETCH(Find, op);
    goTo(20);
    m_rs->findFirst(QStringLiteral("mycounter = 21")); // a match: noMatch is false
    m_changes = 0;
    // The bracket is opened and not closed, which makes the pattern invalid.
    const QString criterion = likeCriterion(QStringLiteral("*[wise*"));
    for (int attempt = 0; attempt < 2; ++attempt) { // the second one uses the kept criterion
        // The error must come out of the find call itself, leave the cursor on record 21 and set
        // noMatch(), which was false before the first attempt.
        QVERIFY_THROWS_EXCEPTION(StoreError, runFind(*m_rs, op, criterion));
        QCOMPARE(counter(*m_rs), 21.0);
        QVERIFY(m_rs->noMatch());
        QCOMPARE(m_changes, 0);
    }
}

void TestRecordset::endIndicator()
{
    m_rs->moveLast();
    QCOMPARE(counter(*m_rs), 158.0);
    m_rs->moveNext();
    QVERIFY(m_rs->isEof());
    QCOMPARE(m_rs->position(), -1);
    // Stepping off the last record counts as a change too: one for moveLast() and one for
    // moveNext().
    QCOMPARE(m_changes, 2);
    try {
        m_rs->field(FieldBody);
        QFAIL("a field was read past the end");
    } catch (const StoreError& e) {
        QCOMPARE(e.description(), QStringLiteral("No current record."));
    }
    // With no current record there is nothing to mark and nowhere further to go. Both calls throw,
    // and neither raises a notice.
    QVERIFY_THROWS_EXCEPTION(StoreError, m_rs->bookmark());
    QVERIFY_THROWS_EXCEPTION(StoreError, m_rs->moveNext());
    QCOMPARE(m_changes, 2);

    // From the end indicator, one step back lands on the last record, not on the one before it.
    m_rs->movePrevious();
    QVERIFY(!m_rs->isEof());
    QCOMPARE(counter(*m_rs), 158.0);
    QCOMPARE(m_changes, 3);
}

void TestRecordset::movesAtTheEdges()
{
    m_rs->moveFirst(); // already there: still a change
    QCOMPARE(m_rs->position(), 0);
    m_rs->movePrevious(); // stays at the first record
    QCOMPARE(m_rs->position(), 0);
    m_rs->findFirst(QStringLiteral("mycounter = 1")); // a find that lands on the current record
    QCOMPARE(m_rs->position(), 0);
    m_rs->moveNext();
    QCOMPARE(counter(*m_rs), 2.0);
    m_rs->moveLast();
    m_rs->moveLast();
    QCOMPARE(counter(*m_rs), 158.0);
    // Six moves and finds have run since the start, so those that stayed on the same record are
    // counted as well.
    QCOMPARE(m_changes, 6);
    // A row has four fields, numbered 0 to 3; these are the nearest numbers outside that range on
    // either side.
    QVERIFY_THROWS_EXCEPTION(StoreError, m_rs->field(4));
    QVERIFY_THROWS_EXCEPTION(StoreError, m_rs->field(-1));
}

void TestRecordset::bookmarks()
{
    goTo(100);
    const Recordset::Bookmark mark = m_rs->bookmark();
    m_rs->moveFirst();
    m_rs->setBookmark(mark);
    QCOMPARE(counter(*m_rs), 100.0);
    QVERIFY(m_rs->bookmark() == mark);
    m_rs->setBookmark(mark); // the record already current: still a change
    QCOMPARE(m_changes, 3);

    // The 158 rows are numbered 0 to 157, so -1 and 158 lie just outside. Either must be refused
    // without moving the cursor or raising a notice.
    for (qsizetype row : {qsizetype(-1), qsizetype(158)}) {
        try {
            m_rs->setBookmark(Recordset::Bookmark{row});
            QFAIL("a bookmark of no row was accepted");
        } catch (const StoreError& e) {
            QCOMPARE(e.description(), QStringLiteral("Not a valid bookmark."));
        }
    }
    QCOMPARE(counter(*m_rs), 100.0);
    QCOMPARE(m_changes, 3);
}

void TestRecordset::findsPastTheEnd()
{
    m_rs->moveLast();
    m_rs->moveNext();
    m_changes = 0;
    // Record 1 would match, but a forward search does not wrap round to the start.
    m_rs->findNext(QStringLiteral("mycounter = 1")); // nothing follows the end
    QVERIFY(m_rs->noMatch());
    QVERIFY(m_rs->isEof());
    QCOMPARE(m_changes, 0);
    // From a record, a backward search starts at its neighbour; from the end indicator, the last
    // record is the first one tested.
    m_rs->findPrevious(QStringLiteral("mycounter = 158")); // from the last record itself
    QCOMPARE(counter(*m_rs), 158.0);
    m_rs->moveNext();
    m_rs->findFirst(QStringLiteral("mycounter = 3"));
    QCOMPARE(counter(*m_rs), 3.0);
    // The three changes are the backward find, the step past the end and the find from there. The
    // failed findNext() adds nothing.
    QCOMPARE(m_changes, 3);
}

void TestRecordset::callbackThrows()
{
    // A type of its own, so that the checks cannot mistake a StoreError from the recordset for the
    // callback's exception.
    struct Ended
    {
    };
    m_rs->setRecordChanged([] { throw Ended{}; });
    QVERIFY_THROWS_EXCEPTION(Ended, m_rs->findFirst(QStringLiteral("mycounter = 10")));
    QCOMPARE(counter(*m_rs), 10.0); // the position was set before the callback ran
    QVERIFY(!m_rs->noMatch());
    // The move is not undone when the callback throws: the cursor goes from 10 to 11 although
    // moveNext() did not return normally.
    QVERIFY_THROWS_EXCEPTION(Ended, m_rs->moveNext());
    QCOMPARE(counter(*m_rs), 11.0);
    // An empty function removes the handler, so the next move completes without an exception.
    m_rs->setRecordChanged({});
    m_rs->moveNext();
    QCOMPARE(counter(*m_rs), 12.0);
}

// The record-changed handler draws the page: it moves the cursor itself while a busy
// flag is set and returns by bookmark, as the page renderer does.
void TestRecordset::pageDrawingInsideCallback()
{
    bool busy = false;
    QList<double> page;
    int drawings = 0;
    m_rs->setRecordChanged([&] {
        // The moves made below raise the same notice again; without this test the handler would
        // call itself without end.
        if (busy)
            return;
        busy = true;
        ++drawings;
        page.clear();
        const Recordset::Bookmark start = m_rs->bookmark();
        for (int i = 0; i < 3; ++i) {
            page.append(counter(*m_rs));
            m_rs->moveNext();
            // Near the end the page is cut short. From 157 it collects 157 and 158, then the next
            // step reaches the end indicator, where another moveNext() would throw.
            if (m_rs->isEof()) {
                m_rs->movePrevious();
                break;
            }
        }
        // The cursor goes back while busy is still set. Setting a bookmark counts as a change, so
        // clearing the flag first would start another drawing.
        m_rs->setBookmark(start);
        busy = false;
    });
    m_rs->findFirst(QStringLiteral("mycounter = 157"));
    QCOMPARE(page, (QList<double>{157, 158}));
    QCOMPARE(counter(*m_rs), 157.0);
    m_rs->findFirst(QStringLiteral("mycounter = 72"));
    QCOMPARE(page, (QList<double>{72, 73, 74}));
    QCOMPARE(counter(*m_rs), 72.0);
    QCOMPARE(drawings, 2);
}

void TestRecordset::nullFields()
{
    goTo(8); // Arabic 7: Null header
    QVERIFY(isNull(m_rs->field(FieldHeader)));
    QCOMPARE(fieldNumber(m_rs->field(FieldId)), 7.0);
    goTo(83); // Persian 10: Null body
    QVERIFY(isNull(m_rs->field(FieldBody)));
    // Without wildcards the pattern must fit the whole text, so Arabic 70 and Arabic 71 do not
    // match, and the header of passage 7 itself is Null.
    m_rs->findFirst(QStringLiteral("header LIKE 'arabic 7'"));
    QVERIFY(m_rs->noMatch());
    m_rs->findFirst(QStringLiteral("header LIKE 'arabic 8'"));
    QCOMPARE(counter(*m_rs), 9.0);
}

void TestRecordset::emptyTable()
{
    std::unique_ptr<Recordset> rs = open({});
    QVERIFY2(rs, qPrintable(m_openError));
    QVERIFY(rs->isEof());
    QCOMPARE(rs->position(), -1);
    // On an empty table these three moves do nothing and do not throw, whereas moveNext() below
    // does.
    rs->moveFirst();
    rs->moveLast();
    rs->movePrevious();
    rs->findFirst(QStringLiteral("mycounter = 1"));
    QVERIFY(rs->noMatch());
    // The pattern is checked even though there is no record to test it on.
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->findLast(QStringLiteral("body LIKE '[x'")));
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->moveNext());
    QVERIFY_THROWS_EXCEPTION(StoreError, rs->field(FieldCounter));
    QVERIFY(rs->isEof());
    QCOMPARE(m_changes, 0);
}

void TestRecordset::nullCounter()
{
    // The row of Nulls stands between two ordinary ones, so a find for counter 3 has to pass over
    // it without failing.
    std::vector<BookRow> rows = {
        {1, 200, QStringLiteral("a"), QStringLiteral("one")},
        {std::nullopt, std::nullopt, QStringLiteral("b"), QStringLiteral("lost")},
        {3, 2, QStringLiteral("c"), QStringLiteral("three")},
    };
    std::unique_ptr<Recordset> rs = open(rows);
    QVERIFY2(rs, qPrintable(m_openError));
    rs->findFirst(QStringLiteral("mycounter = 3"));
    QCOMPARE(fieldText(rs->field(FieldBody)), QStringLiteral("three"));
    rs->findFirst(QStringLiteral("mycounter = 0")); // Null is not 0
    QVERIFY(rs->noMatch());
    rs->findFirst(QStringLiteral("id = 0"));
    QVERIFY(rs->noMatch());
    // The record can still be reached through its body; reading its Null counter as a number is
    // what throws.
    rs->findFirst(QStringLiteral("body LIKE 'lost'"));
    QVERIFY_THROWS_EXCEPTION(StoreError, fieldNumber(rs->field(FieldCounter)));
}

// Returns the result of qExec, which is 0 when all tests pass and nonzero otherwise.
int runRecordsetTests(int argc, char** argv)
{
    TestRecordset t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_recordset.moc"
