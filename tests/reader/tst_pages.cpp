// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing pages, the fatal drawing failure, and moving between pages.

#include "reader_fixture.h"
#include "record_navigator.h"

#include "globals.h"
#include "maker.h"
#include "passages.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionSlider>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

namespace {

const QString kArabicCaption = QStringLiteral("Velmor Words: From the Arabic");
const QString kPersianCaption = QStringLiteral("Velmor Words: From the Persian");

// Builds the page text of Arabic passage n in the form pageText() returns, with CR LF line ends.
// The single arg() fills the three %1 marks. Passage n is the record with mycounter n + 1, so
// arabic(3) is found at 4.
QString arabic(int n)
{
    return QStringLiteral("%1. Arabic %1\r\n\r\nBody of Arabic passage %1.").arg(n);
}

// Persian passage n is the record with mycounter 73 + n, so persian(1) is found at 74.
QString persian(int n)
{
    return QStringLiteral("%1. Persian %1\r\n\r\nBody of Persian passage %1.").arg(n);
}

// Records on one page are parted by one blank line, with nothing after the last of them.
QString joined(const QStringList& records)
{
    return records.join(QStringLiteral("\r\n\r\n"));
}

// Clicks an arrow with the mouse, so the press takes the same way as a reader's. The style alone
// knows where the arrow is, and it works that out from an option that must describe the bar as it
// stands. The option is filled by hand because QScrollBar keeps its own initStyleOption()
// protected.
void clickArrow(QScrollBar* bar, QStyle::SubControl arrow)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.orientation = bar->orientation();
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.subControls = QStyle::SC_All;
    const QRect r = bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, arrow, bar);
    QTest::mouseClick(bar, Qt::LeftButton, {}, r.center());
}

} // namespace

// The tests move by mycounter, which runs from 1 to 158 in the standard book: 1 opens the Arabic
// section, 2 to 72 are its passages, 73 opens the Persian section, 74 to 155 are its passages, and
// the closing paragraphs end the book. Pages start at the current record and take up to
// ParagraphsPerPage records.
class TestPages : public QObject
{
    Q_OBJECT

private slots:
    // A row gives the book, the records per page, the mycounter to start from, and the page text
    // and window title expected there.
    void pageText_data()
    {
        QTest::addColumn<std::vector<BookRow>>("rows");
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("caption");
        const std::vector<BookRow> book = standardBookRows();
        QTest::newRow("first record alone")
            << book << 1 << 1
            << QStringLiteral("From the Arabic\r\n\r\nOpening of the Arabic section.")
            << kArabicCaption;
        QTest::newRow("two passages")
            << book << 2 << 4 << joined({arabic(3), arabic(4)}) << kArabicCaption;
        // Records 72, 73 and 74 fall on one page. The caption names the section of the first of
        // them, so it stays Arabic although two of the three records are Persian.
        QTest::newRow("three across the sections")
            << book << 3 << 72
            << joined({arabic(71),
                       QStringLiteral("From the Persian\r\n\r\nOpening of the Persian section."),
                       persian(1)})
            << kArabicCaption;
        QTest::newRow("Persian opening") << book << 1 << 73
                                         << QStringLiteral("From the Persian\r\n\r\nOpening "
                                                           "of the Persian section.")
                                         << kPersianCaption;
        QTest::newRow("five passages")
            << book << 5 << 10
            << joined({arabic(9), arabic(10), arabic(11), arabic(12), arabic(13)})
            << kArabicCaption;
        // Five records are asked for but one is left, so the page ends with the book and is not
        // filled from elsewhere.
        QTest::newRow("last record")
            << book << 5 << 158 << QStringLiteral("Closing 3\r\n\r\nBody of closing paragraph 3.")
            << kPersianCaption;
        QTest::newRow("two before the end")
            << book << 5 << 157
            << joined({QStringLiteral("Closing 2\r\n\r\nBody of closing paragraph 2."),
                       QStringLiteral("Closing 3\r\n\r\nBody of closing paragraph 3.")})
            << kPersianCaption;
        // A null header vanishes together with the blank line that would follow it. The id 202 is
        // not written either, unlike the id of a numbered passage.
        QTest::newRow("null header")
            << bookWith(156, {156, 202, std::nullopt, QStringLiteral("Loose words.")}) << 1 << 156
            << QStringLiteral("Loose words.") << kPersianCaption;
        // An empty header is not the same as a null one: the header text is empty, but its blank
        // line stays at the top of the page.
        QTest::newRow("empty header")
            << bookWith(156, {156, 202, QString(), QStringLiteral("Loose words.")}) << 1 << 156
            << QStringLiteral("\r\n\r\nLoose words.") << kPersianCaption;
        // The next two rows stand on both sides of a length limit: a header of five characters is
        // dropped with its blank line, one of six is shown.
        QTest::newRow("five-character header")
            << bookWith(156, {156, 202, QStringLiteral("Notes"), QStringLiteral("Loose words.")})
            << 1 << 156 << QStringLiteral("Loose words.") << kPersianCaption;
        QTest::newRow("six-character header")
            << bookWith(156, {156, 202, QStringLiteral("Notes!"), QStringLiteral("Loose words.")})
            << 1 << 156 << QStringLiteral("Notes!\r\n\r\nLoose words.") << kPersianCaption;
        // For a numbered passage the id is written even when header and body are null. Both count
        // as empty text, which leaves "4. " and the blank line.
        QTest::newRow("numbered passage, null header and body")
            << bookWith(5, {5, 4, std::nullopt, std::nullopt}) << 1 << 5
            << QStringLiteral("4. \r\n\r\n") << kArabicCaption;
    }
    void pageText()
    {
        QFETCH(std::vector<BookRow>, rows);
        QFETCH(int, perPage);
        QFETCH(int, start);
        QFETCH(QString, page);
        QFETCH(QString, caption);
        ReaderFixture f(rows, perPage);
        QVERIFY(f.open());
        f.goTo(start);
        QCOMPARE(f.w().pageText(), page);
        QCOMPARE(f.w().windowTitle(), caption);
        QCOMPARE(f.counter(), start);
        // The text area holds plain line feeds where pageText() gives CR LF. The replacement works
        // on a copy, since page is compared once more below.
        QCOMPARE(f.w().txtVelmor->toPlainText(), QString(page).replace("\r\n", "\n"));
        QCOMPARE(f.w().txtVelmor->textCursor().position(), 0);
        QVERIFY(!f.w().txtVelmor->textCursor().hasSelection());
        // The busy flag must be down again once a page is drawn.
        QVERIFY(!gBusy);
        // Drawing again changes nothing and draws once.
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        f.w().WriteTextToScreen();
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(f.w().pageText(), page);
        QCOMPARE(f.counter(), start);
    }

    void typedTextIsTheWindowsText()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // pageText() reads what stands in the text area and not the record, so typed text is part
        // of it and its line feed comes back as CR LF. The next draw replaces the lot.
        f.w().txtVelmor->moveCursor(QTextCursor::End);
        f.w().txtVelmor->insertPlainText(QStringLiteral("\nmine"));
        QCOMPARE(f.w().pageText(), QStringLiteral("From the Arabic\r\n\r\nOpening of the Arabic "
                                                  "section.\r\nmine"));
        f.w().WriteTextToScreen();
        QVERIFY(!f.w().pageText().contains(QStringLiteral("mine")));
    }

    void missingDatabase()
    {
        // Without rows the fixture has no book. Opening still succeeds with one critical message
        // and no recordset; the failure becomes fatal when a page has to be drawn.
        ReaderFixture f(std::nullopt);
        QVERIFY(f.open());
        QCOMPARE(f.platform->messages.size(), 1);
        QCOMPARE(f.platform->messages[0].icon, MessageIcon::Critical);
        QVERIFY(!f.platform->messages[0].text.isEmpty());
        QVERIFY(!f.w().recordset());
        QVERIFY(!f.settingsSaved());

        // ApplySettings() leads to a draw, which cannot be done without a recordset. The message
        // list then holds two entries, and index 1 is the fatal one.
        QVERIFY(endsAtOnce([&] { f.w().ApplySettings(); }));
        QCOMPARE(f.platform->endedAtOnce, 1);
        QCOMPARE(f.platform->messages.size(), 2);
        const ShownMessage& fatal = f.platform->messages[1];
        QCOMPARE(fatal.icon, MessageIcon::Critical);
        QVERIFY(fatal.text.startsWith(QStringLiteral("Error: ")));
        QVERIFY(fatal.text.endsWith(
            QStringLiteral("\r\n\r\nMake sure VELMOR.MDB is in the same directory as the main "
                           "program, VELMOR.EXE\r\n\r\nThis program will now exit. Info? write ") +
            QLatin1String(kMakerEmail)));
        // Unloaded: the settings were saved, once, and the window is hidden.
        QVERIFY(f.settingsSaved());
        QVERIFY(f.window);
        QVERIFY(!f.w().isVisible());
        // With the file removed, a second save would bring it back. The close() that follows must
        // therefore leave the folder without one.
        QFile::remove(settingsFilePath());
        f.w().close();
        QVERIFY(!f.settingsSaved());
    }

    // The book's writer stores whole ids; a reader's own file may hold any
    // number, written into the page in plain decimals.
    void numbersInPlainDecimals_data()
    {
        QTest::addColumn<double>("id");
        QTest::addColumn<QString>("page");
        QTest::newRow("large negative") << -100000.0 << QStringLiteral("-100000. Passage");
        QTest::newRow("small fraction") << 0.0001 << QStringLiteral("0.0001. Passage");
        QTest::newRow("half") << -0.5 << QStringLiteral("-0.5. Passage");
        // This is the value that a short number format would turn into an exponent; the page must
        // show its sixteen digits written out.
        QTest::newRow("sixteen digits") << -1e15 << QStringLiteral("-1000000000000000. Passage");
        QTest::newRow("whole") << 12.0 << QStringLiteral("12. Passage");
    }
    void numbersInPlainDecimals()
    {
        QFETCH(double, id);
        QFETCH(QString, page);
        // The fixture is told to supply no book, so that the test can write its own file in that
        // place. This has to happen before open(), which reads it.
        ReaderFixture f(std::nullopt);
        JetTableData table = bookTable({});
        // Column 1 is the id, the second value of the row pushed below. It is made a Double so
        // that it can hold fractions such as 0.0001.
        table.columns[1].type = JetColumnType::Double;
        table.rows.push_back({qint64(1), id, QStringLiteral("Passage"), QStringLiteral("Body.")});
        QString error;
        QVERIFY2(writeJetDatabase(f.dir.filePath(QStringLiteral("book/VELMOR.MDB")), {table},
                                  JetVersion::Jet4, &error),
                 qPrintable(error));
        QVERIFY(f.open());
        QCOMPARE(f.w().pageText(), page + QStringLiteral("\r\n\r\nBody."));
    }

    void nullNumberIsFatal_data()
    {
        QTest::addColumn<std::vector<BookRow>>("rows");
        QTest::addColumn<int>(
            "start"); // 0: the opening draws the failing page; -1: the last record
        QTest::newRow("null id at opening")
            << bookWith(1, {1, std::nullopt, QStringLiteral("x"), QStringLiteral("y")}) << 0;
        // With three records per page, starting at 10 draws 10, 11 and 12. The bad record is the
        // third on the page, so the failure comes after two good ones.
        QTest::newRow("null id on a page")
            << bookWith(12, {12, std::nullopt, QStringLiteral("x"), QStringLiteral("y")}) << 10;
        // A Null mycounter sorts last.
        QTest::newRow("null counter")
            << bookWith(50, {std::nullopt, 49, QStringLiteral("x"), QStringLiteral("y")}) << -1;
    }
    void nullNumberIsFatal()
    {
        QFETCH(std::vector<BookRow>, rows);
        QFETCH(int, start);
        ReaderFixture f(rows, 3);
        // open() reports failure when the opening page itself ends the program, which is the case
        // for start 0 and not for the other rows.
        QCOMPARE(f.open(), start != 0);
        if (start > 0)
            QVERIFY(endsAtOnce([&] { f.goTo(start); }));
        // A record without a mycounter cannot be reached by number, so the Last button is used to
        // get there.
        if (start < 0)
            QTest::mouseClick(f.w().datVelmor->button(RecordNavigator::Last), Qt::LeftButton);
        QCOMPARE(f.platform->endedAtOnce, 1);
        QCOMPARE(f.platform->messages.last().icon, MessageIcon::Critical);
        QVERIFY(f.platform->messages.last().text.startsWith(QStringLiteral("Error: ")));
        QVERIFY(f.settingsSaved());
        // The failure leaves the draw halfway, yet the busy flag must still be cleared.
        QVERIFY(!gBusy);
    }

    void dragRedraws_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("redraws");
        // Dragging from 36 to 40 gives five moves, and the release draws once more, hence six.
        // With more than one record per page the moves draw nothing and the release alone counts.
        QTest::newRow("one per page follows the thumb") << 1 << 6;
        QTest::newRow("three per page on release only") << 3 << 1;
    }
    void dragRedraws()
    {
        QFETCH(int, perPage);
        QFETCH(int, redraws);
        ReaderFixture f(standardBookRows(), perPage);
        QVERIFY(f.open());
        QScrollBar* bar = f.w().hsbVelmor;
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        QList<int> seen;
        connect(f.window.data(), &frmMain::pageDrawn, this, [&] { seen << f.counter(); });
        // While the slider is marked as down, a change of its position counts as part of a drag.
        // Without this the loop would test plain value changes.
        bar->setSliderDown(true);
        for (int v = 36; v <= 40; ++v)
            bar->setSliderPosition(v);
        bar->setSliderDown(false);
        QCOMPARE(drawn.count(), redraws);
        QCOMPARE(seen.last(), 40);
        // 40 appears twice, once for the last move and once for the release.
        if (perPage == 1)
            QCOMPARE(seen, (QList<int>{36, 37, 38, 39, 40, 40}));
        QCOMPARE(f.counter(), 40);
        QCOMPARE(bar->value(), 40);
    }

    void scrollBarSteps_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("action");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("counter");
        QTest::newRow("arrow") << 20 << int(QAbstractSlider::SliderSingleStepAdd) << 21 << 21;
        // No record has mycounter 159, so setting the bar there leaves the page on record 1, where
        // it opened. The arrow cannot go further, and both stay as they are.
        QTest::newRow("arrow at 159")
            << 159 << int(QAbstractSlider::SliderSingleStepAdd) << 159 << 1;
        QTest::newRow("trough") << 20 << int(QAbstractSlider::SliderPageStepAdd) << 25 << 25;
        QTest::newRow("trough back") << 20 << int(QAbstractSlider::SliderPageStepSub) << 15 << 15;
        // A trough click moves by five: 3 - 5 is -2, which the bar raises to its minimum of 1.
        QTest::newRow("trough clamped at 1")
            << 3 << int(QAbstractSlider::SliderPageStepSub) << 1 << 1;
        // 156 + 5 is 161, which the bar cuts to 159. The bar keeps that value, but the page stays
        // on 156 because there is no record to show.
        QTest::newRow("trough clamped at 159, no record")
            << 156 << int(QAbstractSlider::SliderPageStepAdd) << 159 << 156;
    }
    void scrollBarSteps()
    {
        QFETCH(int, from);
        QFETCH(int, action);
        QFETCH(int, value);
        QFETCH(int, counter);
        ReaderFixture f;
        QVERIFY(f.open());
        QScrollBar* bar = f.w().hsbVelmor;
        bar->setValue(from); // as the reader left it; 159 has no record
        bar->triggerAction(QAbstractSlider::SliderAction(action));
        QCOMPARE(bar->value(), value);
        QCOMPARE(f.counter(), counter);
        QVERIFY(f.platform->messages.isEmpty());
    }

    void arrowStartsFromTheScrollBarsValue()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        QScrollBar* bar = f.w().hsbVelmor;
        bar->setValue(10);
        // A move made elsewhere leaves the bar at 10. The arrow then counts from the bar's own
        // value, so it leads to 11 and not to 61.
        f.goTo(60); // a search or a jump
        QCOMPARE(bar->value(), 10);
        clickArrow(bar, QStyle::SC_ScrollBarAddLine);
        QCOMPARE(bar->value(), 11);
        QCOMPARE(f.counter(), 11);
        QCOMPARE(f.w().pageText(), arabic(10));
    }

    void navigator_data()
    {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("counter");
        QTest::addColumn<QString>("page");
        // The navigator moves by one record even when three are shown: from 10 it goes to 11, and
        // the page holds 11, 12 and 13, which are Arabic 10 to 12.
        QTest::newRow("next moves one passage") << 10 << int(RecordNavigator::Next) << 11
                                                << joined({arabic(10), arabic(11), arabic(12)});
        QTest::newRow("next at the last record")
            << 158 << int(RecordNavigator::Next) << 158
            << QStringLiteral("Closing 3\r\n\r\nBody of closing paragraph 3.");
        QTest::newRow("previous at the first record")
            << 1 << int(RecordNavigator::Previous) << 1
            << joined({QStringLiteral("From the Arabic\r\n\r\nOpening of the Arabic section."),
                       arabic(1), arabic(2)});
        QTest::newRow("previous") << 10 << int(RecordNavigator::Previous) << 9
                                  << joined({arabic(8), arabic(9), arabic(10)});
        QTest::newRow("last") << 10 << int(RecordNavigator::Last) << 158
                              << QStringLiteral("Closing 3\r\n\r\nBody of closing paragraph 3.");
        QTest::newRow("first") << 10 << int(RecordNavigator::First) << 1
                               << joined({QStringLiteral("From the Arabic\r\n\r\nOpening of "
                                                         "the Arabic section."),
                                          arabic(1), arabic(2)});
    }
    void navigator()
    {
        QFETCH(int, start);
        QFETCH(int, button);
        QFETCH(int, counter);
        QFETCH(QString, page);
        ReaderFixture f(standardBookRows(), 3);
        QVERIFY(f.open());
        f.goTo(start);
        QTest::mouseClick(f.w().datVelmor->button(RecordNavigator::Button(button)), Qt::LeftButton);
        QCOMPARE(f.counter(), counter);
        QCOMPARE(f.w().pageText(), page);
        // The navigator does not carry the scroll bar along; it still has its opening value.
        QCOMPARE(f.w().hsbVelmor->value(), 1);
    }

    void paragraphsMenu()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // No item is marked after opening, so one is marked by hand. The check below can then show
        // that the old mark is removed as the new one is set.
        f.w().setParaCheck(1);
        f.goTo(10);
        f.w().mnuPara[3]->trigger();
        QCOMPARE(int(gSettings.ParagraphsPerPage), 3);
        // The items are numbered from 1, so the index equals the number of records per page.
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(f.w().mnuPara[k]->isChecked(), k == 3);
        QCOMPARE(f.w().pageText(), joined({arabic(9), arabic(10), arabic(11)}));
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        // Choosing the marked item again would switch off a plain checkable action. The mark has
        // to survive this, and the page is drawn once more.
        f.w().mnuPara[3]->trigger();
        QCOMPARE(drawn.count(), 1);
        QVERIFY(f.w().mnuPara[3]->isChecked());
    }
};

// Returns the result of qExec, which is zero when no test failed.
int runPagesTests(int argc, char** argv)
{
    TestPages test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_pages.moc"
