// SPDX-License-Identifier: GPL-3.0-or-later
// The text search and the section jump.

#include "reader_fixture.h"

#include "globals.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

namespace {

// Expected when a search ends without a match; a malformed pattern must give a different text.
const QString kNoMore = QStringLiteral("No more Velmor Words found containing your search text.");

// Changes three records of the standard book. Index i holds mycounter i + 1. "Lantern" stands in
// two records so that first and last differ, and the second has it both with a capital and
// without, to tell the search for a record from the selection on the page.
std::vector<BookRow> searchBook()
{
    std::vector<BookRow> rows = standardBookRows();
    rows[9].body = QStringLiteral("The Lantern was lit.");      // Arabic 9, mycounter 10
    rows[19].body = QStringLiteral("a Lantern and a lantern."); // Arabic 19, mycounter 20
    rows[29].body = QStringLiteral("the reader's lamp");        // Arabic 29, mycounter 30
    return rows;
}

} // namespace

// The search and the jump both end in a new current record and a redrawn page, and neither moves
// the scroll bar. The tests therefore check mycounter, the number of draws, and the bar's
// unchanged value of 1.
class TestSearchJump : public QObject
{
    Q_OBJECT

private slots:
    // The button is an index into cmdFind: 0 is next, 1 previous, 2 first and 3 last. The
    // selection start counts from the top of the drawn page, with a line break as one character.
    void search_data()
    {
        QTest::addColumn<int>("perPage");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("button");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("selectionStart"); // in the text box; -1: nothing selected
        QTest::addColumn<QString>("message");
        QTest::newRow("next, on the page but not first")
            << 3 << 2 << "passage 2." << 0 << 3 << 28 << QString();
        QTest::newRow("next past the last match")
            << 1 << 30 << "reader's" << 0 << 30 << -1 << kNoMore;
        QTest::newRow("first, no match anywhere") << 1 << 50 << "zzz" << 2 << 50 << -1 << kNoMore;
        QTest::newRow("last, no match anywhere") << 1 << 50 << "zzz" << 3 << 50 << -1 << kNoMore;
        QTest::newRow("first finds the first")
            << 1 << 100 << "Lantern" << 2 << 10 << 17 << QString();
        // The record is found without regard to case, but the selection wants the letters as
        // typed. In "a Lantern and a lantern." it passes over the capital and starts at 15 + 16 =
        // 31.
        QTest::newRow("last finds the last") << 1 << 5 << "lantern" << 3 << 20 << 31 << QString();
        // Record 10 has the word with a capital only, so the record is found but nothing on its
        // page is selected.
        QTest::newRow("lower case finds a capital, no selection")
            << 1 << 1 << "lantern" << 0 << 10 << -1 << QString();
        QTest::newRow("previous") << 1 << 25 << "lantern" << 1 << 20 << 31 << QString();
        // Three blanks lead to the very next record, though its text does not contain them.
        QTest::newRow("blanks only") << 1 << 5 << "   " << 0 << 6 << -1 << QString();
        QTest::newRow("apostrophe") << 1 << 1 << "reader's" << 0 << 30 << 19 << QString();
        QTest::newRow("selection in a header") << 1 << 1 << "Arabic" << 0 << 2 << 3 << QString();
        // Record 30 ends in "lamp" with no blank after it. It is found all the same, while the
        // selection looks for the text with its blanks and finds none.
        QTest::newRow("blanks around the text") << 1 << 1 << " lamp " << 0 << 30 << -1 << QString();
    }
    void search()
    {
        QFETCH(int, perPage);
        QFETCH(int, start);
        QFETCH(QString, text);
        QFETCH(int, button);
        QFETCH(int, counter);
        QFETCH(int, selectionStart);
        QFETCH(QString, message);
        ReaderFixture f(searchBook(), perPage);
        QVERIFY(f.open());
        f.goTo(start);
        // The page is kept so that a search without a match can be shown to leave it alone.
        const QString before = f.w().pageText();
        f.w().txtFind->setText(text);
        f.w().txtFind->setFocus();
        QTest::mouseClick(f.w().cmdFind[button], Qt::LeftButton);
        QCOMPARE(f.counter(), counter);
        QCOMPARE(f.w().hsbVelmor->value(), 1);
        QCOMPARE(QApplication::focusWidget(), f.w().txtVelmor);
        if (message.isEmpty()) {
            QVERIFY(f.platform->messages.isEmpty());
        } else {
            QCOMPARE(f.platform->messageTexts(), QStringList{message});
            QCOMPARE(f.platform->messages[0].icon, MessageIcon::Information);
            QCOMPARE(f.w().pageText(), before);
        }
        const QTextCursor cursor = f.w().txtVelmor->textCursor();
        if (selectionStart < 0) {
            QVERIFY(!cursor.hasSelection());
        } else {
            QCOMPARE(cursor.selectionStart(), selectionStart);
            QCOMPARE(cursor.selectedText(), text);
        }
    }

    void enterInEmptyBoxOnlyAsks()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.goTo(7);
        f.w().txtFind->setFocus();
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        // An empty box gives a question instead of a search: the focus stays where the reader has
        // to type, and no page is drawn.
        QTest::keyClick(f.w().txtFind, Qt::Key_Return);
        QCOMPARE(f.platform->messageTexts(),
                 QStringList{QStringLiteral("Please enter some text to first look for.")});
        QCOMPARE(f.platform->messages[0].icon, MessageIcon::Information);
        QCOMPARE(QApplication::focusWidget(), f.w().txtFind);
        QCOMPARE(drawn.count(), 0);
        QCOMPARE(f.counter(), 7);
    }

    void enterRunsNext()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtFind->setFocus();
        QTest::keyClicks(f.w().txtFind, QStringLiteral("passage 5."));
        QTest::keyClick(f.w().txtFind, Qt::Key_Enter);
        QCOMPARE(f.counter(), 6);
        QCOMPARE(f.w().txtVelmor->textCursor().selectedText(), QStringLiteral("passage 5."));
    }

    void patternFailureShowsTheStoresDescription()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.goTo(7);
        // The bracket is never closed, so the pattern is malformed and the search fails instead of
        // finding nothing. The message has no icon, and the program goes on.
        f.w().txtFind->setText(QStringLiteral("[abc"));
        QTest::mouseClick(f.w().cmdFind[0], Qt::LeftButton);
        QCOMPARE(f.platform->messages.size(), 1);
        QCOMPARE(f.platform->messages[0].icon, MessageIcon::None);
        QVERIFY(!f.platform->messages[0].text.isEmpty());
        QVERIFY(f.platform->messages[0].text != kNoMore);
        QVERIFY(!f.platform->ended());
    }

    void jump_data()
    {
        QTest::addColumn<int>("section");
        QTest::addColumn<int>("entry");
        QTest::addColumn<int>("counter");
        QTest::addColumn<int>("redraws");
        QTest::newRow("Arabic 1") << 0 << 0 << 2 << 1;
        QTest::newRow("Arabic 71") << 0 << 70 << 72 << 1;
        // Entry n of the list, counted from 0, is passage n + 1. In the Persian section passage 1
        // is record 74 and passage 82 is record 155. A jump here draws twice, in the Arabic
        // section once.
        QTest::newRow("Persian 1") << 1 << 0 << 74 << 2;
        QTest::newRow("Persian 82") << 1 << 81 << 155 << 2;
    }
    void jump()
    {
        QFETCH(int, section);
        QFETCH(int, entry);
        QFETCH(int, counter);
        QFETCH(int, redraws);
        ReaderFixture f;
        QVERIFY(f.open());
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        QTest::mouseClick(f.w().optSection[section], Qt::LeftButton);
        QCOMPARE(f.w().cboSection->count(), section == 0 ? 71 : 82);
        QCOMPARE(f.w().cboSection->currentText(), QStringLiteral("1"));
        QCOMPARE(f.w().cboSection->itemText(f.w().cboSection->count() - 1),
                 QString::number(f.w().cboSection->count()));
        QCOMPARE(drawn.count(), redraws);
        if (entry > 0) {
            // The option's click has already jumped to passage 1. Moving away and clearing the spy
            // makes sure that the place and the draws checked below come from the list.
            f.goTo(40);
            drawn.clear();
            f.w().cboSection->setCurrentIndex(entry);
            QCOMPARE(drawn.count(), redraws);
        }
        QCOMPARE(f.counter(), counter);
        QCOMPARE(f.w().hsbVelmor->value(), 1);
        QVERIFY(f.platform->messages.isEmpty());
    }

    void readersSelectionJumpsOnce()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        QTest::mouseClick(f.w().optSection[1], Qt::LeftButton);
        QComboBox* list = f.w().cboSection;
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);

        list->setFocus();
        QTest::keyClick(list, Qt::Key_Down); // closed list: "2"
        QCOMPARE(f.counter(), 75);
        // A key press changes the index and also counts as a choice by the user. Two draws are
        // what one Persian jump takes, so the two events together must not jump twice.
        QCOMPARE(drawn.count(), 2);

        f.goTo(40);
        drawn.clear();
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        QTest::keyClick(list->view(), Qt::Key_Down); // "3"
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY(!list->view()->isVisible());
        QCOMPARE(list->currentText(), QStringLiteral("3"));
        QCOMPARE(f.counter(), 76);
        QCOMPARE(drawn.count(), 2);

        // Choosing the entry already selected jumps again.
        f.goTo(40);
        drawn.clear();
        list->showPopup();
        QTRY_VERIFY(list->view()->isVisible());
        // The index does not change here, so a jump tied to index changes alone would not happen.
        QTest::keyClick(list->view(), Qt::Key_Return);
        QTRY_VERIFY(!list->view()->isVisible());
        QCOMPARE(f.counter(), 76);
        QCOMPARE(drawn.count(), 2);
    }

    void optionClickedAgainRebuildsTheList()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        QTest::mouseClick(f.w().optSection[0], Qt::LeftButton);
        f.w().cboSection->setCurrentIndex(30);
        QCOMPARE(f.counter(), 32);
        // This radio button is already checked, so its state does not change; the click itself has
        // to refill the list and return to passage 1, which is record 2.
        QTest::mouseClick(f.w().optSection[0], Qt::LeftButton);
        QCOMPARE(f.w().cboSection->count(), 71);
        QCOMPARE(f.w().cboSection->currentIndex(), 0);
        QCOMPARE(f.counter(), 2);
    }

    void noJumpWhileStartingUp()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        gStartingUp = true;
        f.w().optSection[0]->setChecked(true);
        // The flag goes down before the checks, because a failing QCOMPARE returns at once and
        // would leave it set.
        gStartingUp = false;
        QCOMPARE(f.w().cboSection->count(), 71);
        QCOMPARE(f.w().cboSection->currentText(), QStringLiteral("1"));
        QCOMPARE(f.counter(), 1);
        QCOMPARE(drawn.count(), 0);
        // A new choice afterwards jumps.
        f.w().cboSection->setCurrentIndex(4);
        QCOMPARE(f.counter(), 6);
    }
};

int runSearchJumpTests(int argc, char** argv)
{
    TestSearchJump test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_search_jump.moc"
