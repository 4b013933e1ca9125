// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_breaks.h"
#include "tests.h"

#include <QTest>

// Checks that withLineFeeds turns CR LF, a lone CR and a lone LF into one line feed each, and that
// lineFeedPosition maps a position in the original text to the matching one in the converted text.
// Both must agree: a range mapped at its two ends has to cut the same words out of the converted
// text.
class TestLineBreaks : public QObject
{
    Q_OBJECT

private slots:
    // Each row: a text, what a text box holds for it, and a word in it that
    // must sit at the mapped position.
    void everyFormIsOneBreak_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("word");
        QTest::newRow("CR LF") << QStringLiteral("aa\r\nbb word") << QStringLiteral("aa\nbb word")
                               << QStringLiteral("word");
        QTest::newRow("lone CR") << QStringLiteral("aa\rbb word") << QStringLiteral("aa\nbb word")
                                 << QStringLiteral("word");
        QTest::newRow("lone LF") << QStringLiteral("aa\nbb word") << QStringLiteral("aa\nbb word")
                                 << QStringLiteral("word");
        QTest::newRow("CR CR LF") << QStringLiteral("aa\r\r\nbb word")
                                  << QStringLiteral("aa\n\nbb word") << QStringLiteral("word");
        // Only a CR followed by an LF is a pair; in the opposite order each counts by itself.
        QTest::newRow("LF CR: two breaks")
            << QStringLiteral("aa\n\rbb word") << QStringLiteral("aa\n\nbb word")
            << QStringLiteral("word");
        // Read from the left: CR LF, CR, CR LF, LF, CR, CR LF make six breaks before the word, and
        // the last CR one after it.
        QTest::newRow("a run of every form")
            << QStringLiteral("\r\n\r\r\n\n\r\r\nword\r") << QStringLiteral("\n\n\n\n\n\nword\n")
            << QStringLiteral("word");
        QTest::newRow("no break") << QStringLiteral("just a word") << QStringLiteral("just a word")
                                  << QStringLiteral("word");
    }
    void everyFormIsOneBreak()
    {
        QFETCH(QString, text);
        QFETCH(QString, box);
        QFETCH(QString, word);
        QCOMPARE(withLineFeeds(text), box);
        const qsizetype at = text.indexOf(word);
        // In the CR LF row the word starts at 7 in the text and at 6 in the box, since the pair
        // before it has shrunk by one character.
        const qsizetype start = lineFeedPosition(text, at);
        const qsizetype end = lineFeedPosition(text, at + word.size());
        QCOMPARE(box.mid(start, end - start), word);
        // The end of the text is a valid position too and must map to the end of the box.
        QCOMPARE(lineFeedPosition(text, text.size()), box.size());
    }

    // A selection holds a CR LF's break when it holds its CR.
    void breakGoesWithItsCr_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        QTest::addColumn<QString>("selected");
        // "ab\r\ncd": the break's CR is at 2, its LF at 3.
        QTest::newRow("through the break") << 1 << 5 << QStringLiteral("b\nc");
        // Position 3 lies between CR and LF and maps to 3 in "ab\ncd", just past the break, so a
        // range ending there includes it.
        QTest::newRow("up to the LF") << 0 << 3 << QStringLiteral("ab\n");
        // The same position as a start gives "cd": the break has gone with its CR, which is
        // outside the range.
        QTest::newRow("from the LF") << 3 << 6 << QStringLiteral("cd");
        QTest::newRow("up to the CR") << 0 << 2 << QStringLiteral("ab");
    }
    void breakGoesWithItsCr()
    {
        QFETCH(int, start);
        QFETCH(int, end);
        QFETCH(QString, selected);
        const QString text = QStringLiteral("ab\r\ncd");
        const QString box = withLineFeeds(text);
        const qsizetype from = lineFeedPosition(text, start);
        QCOMPARE(box.mid(from, lineFeedPosition(text, end) - from), selected);
    }
};

// Returns 0 when all rows pass.
int runLineBreaksTests(int argc, char** argv)
{
    TestLineBreaks t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_line_breaks.moc"
