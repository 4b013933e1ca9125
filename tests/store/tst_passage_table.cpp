// SPDX-License-Identifier: GPL-3.0-or-later
// The passage table's compact storage read back as it was given, and LIKE finds
// that scan its runs of texts across rows, checked from every start against the
// rows that match; each also on the table joined from parts of a few rows, as a
// book read by several threads is.

#include "criterion.h"
#include "recordset.h"
#include "tests.h"

#include <QTest>

// Builds small passage tables from lists of bodies and checks that values read back unchanged and
// that finds land on the right rows. tableOf makes a table in one piece, while joinedTableOf cuts
// such a table into parts and appends them again; the tests expect the same answers from both.
// findsOverRows first checks the criterion on single values, then hands each table to
// findsFromEveryRow, which places a Recordset by bookmark and tries the finds in both directions.
// The metatype registration lets a test column carry a field value.
Q_DECLARE_METATYPE(FieldValue)

namespace {

using Bodies = QList<FieldValue>;

FieldValue text(const QString& s)
{
    return FieldValue(s);
}

// A table whose bodies are given; the other fields are plain.
PassageTable tableOf(const Bodies& bodies)
{
    PassageTable table;
    for (qsizetype i = 0; i < bodies.size(); ++i) {
        // Counter and id are both i + 1, so row 0 has id 1 and "Header 1". The body comes last, in
        // the order of the fields.
        table.push_back({{FieldValue(double(i + 1)), FieldValue(double(i + 1)),
                          text(QStringLiteral("Header %1").arg(i + 1)), bodies[i]}});
    }
    return table;
}

// The same table joined from parts of `partRows` rows each.
PassageTable joinedTableOf(const Bodies& bodies, qsizetype partRows)
{
    const PassageTable whole = tableOf(bodies);
    PassageTable joined;
    // partRows has to be above 0, or from would not advance. Seven bodies in parts of three give
    // parts of 3, 3 and 1 rows.
    for (qsizetype from = 0; from < bodies.size(); from += partRows) {
        PassageTable part;
        for (qsizetype i = from; i < std::min(from + partRows, bodies.size()); ++i)
            part.push_back(whole[std::size_t(i)]);
        joined.append(std::move(part));
    }
    return joined;
}

// Five hundred rows, of which the given ones hold the marker; its letter case
// differs from the pattern's, and every tenth row is not Latin-1.
Bodies manyRows(const QList<int>& marked)
{
    Bodies bodies;
    for (int i = 0; i < 500; ++i) {
        QString body = QStringLiteral("Row %1 of the book").arg(i);
        // Rows 3, 13, 23 and so on get Greek letters, which Latin-1 cannot hold. A marked row such
        // as 53 then has both the Greek word and the marker.
        if (i % 10 == 3)
            body += QStringLiteral(" of Σοφία");
        if (marked.contains(i))
            body += QStringLiteral(", with the ZephyrQuill");
        bodies.append(text(body));
    }
    return bodies;
}

} // namespace

class TestPassageTable : public QObject
{
    Q_OBJECT

private slots:
    void readsBack_data();
    void readsBack();
    void findsOverRows_data();
    void findsOverRows();

private:
    // Takes the recordset by value, since the finds move its current row. The list of matching
    // rows has to be in ascending order.
    static void findsFromEveryRow(Recordset rs, const QString& criterion,
                                  const QList<int>& matching);
};

void TestPassageTable::readsBack_data()
{
    QTest::addColumn<FieldValue>("value");

    QTest::newRow("Null") << FieldValue();
    // A null QString is still text and must not come back as a Null field.
    QTest::newRow("empty text") << text(QString());
    QTest::newRow("ASCII") << text(QStringLiteral("It's the way."));
    // ÿ is U+00FF, the last Latin-1 character; the row with U+0100 below goes one step past it.
    QTest::newRow("Latin-1 at its top") << text(QStringLiteral("ÿ\u00a0é\u0080"));
    QTest::newRow("a NUL inside") << text(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
    QTest::newRow("Greek") << text(QStringLiteral("Σοφία"));
    QTest::newRow("one unit above Latin-1") << text(QStringLiteral("abc\u0100"));
    QTest::newRow("surrogate pair") << text(QStringLiteral("a\U0001F600b"));
    QTest::newRow("lone surrogate") << text(QStringLiteral("x") + QChar(0xDC00));
    QTest::newRow("number") << FieldValue(7.5);
    QTest::newRow("long Latin-1") << text(QString(5000, u'b'));
    // The one character that rules out Latin-1 stands last, after 4999 that fit, so looking at the
    // start of the text is not enough to choose how to store it.
    QTest::newRow("long, last unit not Latin-1") << text(QString(4999, u'b') + u'\u0394');
}

// The value between neighbours of every other kind, so each run's bounds matter.
void TestPassageTable::readsBack()
{
    QFETCH(FieldValue, value);
    // The value stands at rows 2 and 5, once after Greek text and once after a number, so it is
    // read back from two different surroundings.
    const Bodies bodies = {text(QStringLiteral("before")),
                           text(QStringLiteral("Ωmega")),
                           value,
                           FieldValue(),
                           FieldValue(3.0),
                           value,
                           text(QStringLiteral("after"))};
    const PassageTable table = tableOf(bodies);
    // Parts of one row join each value on its own. Parts of three cut the seven rows after rows 2
    // and 5, directly behind both copies of the value.
    for (const PassageTable& t : {table, joinedTableOf(bodies, 1), joinedTableOf(bodies, 3)}) {
        QCOMPARE(t.size(), std::size_t(bodies.size()));
        for (qsizetype i = 0; i < bodies.size(); ++i) {
            QCOMPARE(t.value(std::size_t(i), FieldBody), bodies[i]);
            QCOMPARE(t[std::size_t(i)].fields[FieldHeader],
                     text(QStringLiteral("Header %1").arg(i + 1)));
        }
    }
    const PassageTable copy = table;
    QCOMPARE(copy.value(2, FieldBody), value);
    // Row r of the new table is old row 6 - r, so the value from row 2 is expected at row 4 and
    // the last body at row 0.
    const PassageTable reversed = table.reordered({6, 5, 4, 3, 2, 1, 0});
    QCOMPARE(reversed.value(4, FieldBody), value);
    QCOMPARE(reversed.value(0, FieldBody), bodies[6]);
}

void TestPassageTable::findsOverRows_data()
{
    QTest::addColumn<Bodies>("bodies");
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QList<int>>("matching"); // the rows that match

    const FieldValue null;
    // The first two rows would spell the needle if their texts were run together; a match has to
    // lie within a single row.
    QTest::newRow("needle cut over two rows")
        << Bodies{text("zeph"), text("yrquill"), text("zephyrquill")} << "*zephyrquill*"
        << QList<int>{2};
    // Rows 0 and 2 would join up into the needle if a scan simply passed over the Greek row
    // between them.
    QTest::newRow("needle cut over a Greek row")
        << Bodies{text("zeph"), text("Σ"), text("yrquill"), text("ΣzephYRquill")} << "*zephyrquill*"
        << QList<int>{3};
    QTest::newRow("Null and empty texts between")
        << Bodies{null, text(""), text("abc"), null, text(""), text("ABC")} << "*b*"
        << QList<int>{2, 5};
    // The micro sign U+00B5 is Latin-1 but matches Greek mu, U+03BC, when case is ignored. A
    // pattern letter beyond Latin-1 therefore does not rule out Latin-1 texts.
    QTest::newRow("micro sign and Greek mu")
        << Bodies{text("5 µm"), text("Σ µM"), text("um")} << "*μm*" << QList<int>{0, 1};
    QTest::newRow("Kelvin sign in the pattern")
        << Bodies{text("KELVIN"), text("kelvin Σ"), text("celvin")} << "*\u212Aelvin*"
        << QList<int>{0, 1};
    // ÿ is Latin-1 while its capital Ÿ, U+0178, is not, so the pattern has to find both kinds of
    // text.
    QTest::newRow("Y with diaeresis in both cases")
        << Bodies{text("ÿes"), text("Ÿes"), text("yes")} << "*\u0178es*" << QList<int>{0, 1};
    QTest::newRow("needle no Latin-1 text can hold")
        << Bodies{text("sofia"), text("ΣΟΦΙΑ"), text("σοφία")} << "*σοφ*" << QList<int>{1, 2};
    QTest::newRow("no star: the whole text")
        << Bodies{text("ZEAL"), text("zeal!"), text("zeal"), text("Σzeal")} << "zeal"
        << QList<int>{0, 2};
    // Row 0 fits as q, u for the question mark, "ill", a blank and 7 for the hash. "quill x" has
    // the same fixed letters and fails at the digit.
    QTest::newRow("anchor between wildcards")
        << Bodies{text("the quill 7"), text("a qu ill 7"), text("QUALL 9 Σ"), text("quill x")}
        << "*q?ill #*" << QList<int>{0};
    QTest::newRow("star-free head and tail")
        << Bodies{text("the end"), text("then the end"), text("the endless"), text("Σ the end")}
        << "the*end" << QList<int>{0, 1};
    // A number is matched through its text: 7.0 gives "7" and 17.0 gives "17", and both contain
    // the 7.
    QTest::newRow("number in the field")
        << Bodies{text("seven"), FieldValue(7.0), text("no 7 here Σ"), FieldValue(17.0)} << "*7*"
        << QList<int>{1, 2, 3};
    // The pattern asks for at least one character, so the empty text and Null both drop out.
    QTest::newRow("no literal in the pattern")
        << Bodies{text(""), text("a"), null, text("Σ")} << "?*" << QList<int>{1, 3};
    QTest::newRow("surrogate pair around the needle")
        << Bodies{text("\U0001F600ab"), text("a\U0001F600b"), text("ab\U0001F600")} << "*ab*"
        << QList<int>{0, 2};
    // 64, 192 and 448 are the running sums of 64, 128 and 256, and each has a marked row on both
    // sides of the step. Rows 0 and 499 are the ends of the table.
    const QList<int> edges = {0, 63, 64, 65, 191, 192, 447, 448, 499};
    QTest::newRow("marks at the edges of the scan's windows")
        << manyRows(edges) << "*zephyrquill*" << edges;
    QTest::newRow("one mark at the end") << manyRows({499}) << "*zephyrquill*" << QList<int>{499};
    QTest::newRow("one mark in a text beyond Latin-1")
        << manyRows({53}) << "*zephyrquill*" << QList<int>{53};
}

// Every find from every place lands on the nearest matching row in its direction,
// the same as the criterion evaluated row by row.
void TestPassageTable::findsOverRows()
{
    QFETCH(Bodies, bodies);
    QFETCH(QString, pattern);
    QFETCH(QList<int>, matching);
    // The pattern goes in without doubling quotes, so the patterns of this table must not hold an
    // apostrophe.
    const QString criterion = QStringLiteral("body LIKE '%1'").arg(pattern);
    const Criterion compiled = Criterion::parse(criterion);
    // Holds the expected list against matching on single values first, so a failure further down
    // points to the search over rows.
    for (qsizetype r = 0; r < bodies.size(); ++r)
        QCOMPARE(compiled.matches(bodies[r]), matching.contains(int(r)));

    // 0 stands for the table built in one piece and is not passed on as a part size. With 500
    // rows, parts of 7 leave a last part of 3.
    for (const qsizetype partRows : {qsizetype(0), qsizetype(1), qsizetype(2), qsizetype(7)}) {
        const PassageTable table =
            partRows == 0 ? tableOf(bodies) : joinedTableOf(bodies, partRows);
        QCOMPARE(table.size(), std::size_t(bodies.size()));
        findsFromEveryRow(Recordset(table), criterion, matching);
        // A QCOMPARE that fails in the helper returns from the helper alone, so the loop has to
        // stop itself.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPassageTable::findsFromEveryRow(Recordset rs, const QString& criterion,
                                         const QList<int>& matching)
{
    const int count = int(rs.recordCount());
    for (int start = 0; start < count; ++start) {
        // The nearest matches are worked out from the list, leaving out the start row itself. With
        // matches at 2 and 5 and start 2, next is 5 and previous stays -1, which stands for no
        // match.
        int next = -1;
        for (int r = start + 1; r < count && next < 0; ++r)
            next = matching.contains(r) ? r : -1;
        int previous = -1;
        for (int r = start - 1; r >= 0 && previous < 0; --r)
            previous = matching.contains(r) ? r : -1;

        rs.setBookmark(Recordset::Bookmark{start});
        rs.findNext(criterion);
        QCOMPARE(rs.noMatch() ? -1 : int(rs.position()), next);
        // findNext may have moved the current row, so the start is set again before searching
        // backwards.
        rs.setBookmark(Recordset::Bookmark{start});
        rs.findPrevious(criterion);
        QCOMPARE(rs.noMatch() ? -1 : int(rs.position()), previous);
    }
    // No bookmark is set here: findFirst and findLast have to reach the ends of the list wherever
    // the loop left the current row.
    rs.findFirst(criterion);
    QCOMPARE(rs.noMatch() ? -1 : int(rs.position()), matching.isEmpty() ? -1 : matching.first());
    rs.findLast(criterion);
    QCOMPARE(rs.noMatch() ? -1 : int(rs.position()), matching.isEmpty() ? -1 : matching.last());
}

// Hands the result of qExec on unchanged, so that a failure in this group reaches the exit code of
// the program.
int runPassageTableTests(int argc, char** argv)
{
    TestPassageTable t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_passage_table.moc"
