// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls, layout, menus and keys.

#include "reader_fixture.h"
#include "record_navigator.h"

#include "globals.h"
#include "maker.h"
#include "recordset.h"
#include "twips.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

// Gives a widget's place in twips, relative to its parent, as the layout figures in these tests
// are written.
QRectF twips(const QWidget* w)
{
    return frmMain::twipsGeometry(w);
}

// The figures the rule gives at the creation size.
void checkCreationLayout(const frmMain& w)
{
    // For a client height of 5010, the lower frames start at 5010 - 1445 = 3565, the exit button
    // 150 below that, the page frame is 5010 - 1495 = 3515 high and the text 225 less, 3290. The
    // strip takes the last 300. The text is 100 narrower than the client.
    QCOMPARE(w.clientSizeTwips(), QSizeF(9075, 5010));
    QCOMPARE(twips(w.famTextToLookFor), QRectF(60, 3565, 3615, 1095));
    QCOMPARE(twips(w.famMove), QRectF(3750, 3565, 3495, 1095));
    QCOMPARE(twips(w.famJump), QRectF(7320, 3565, 1695, 1095));
    QCOMPARE(twips(w.cmdExit), QRectF(7800, 3715, 615, 255));
    QCOMPARE(twips(w.famVelmor), QRectF(0, 0, 9075, 3515));
    QCOMPARE(twips(w.txtVelmor), QRectF(50, 150, 8975, 3290));
    QCOMPARE(twips(w.StatBar), QRectF(0, 4710, 9075, 300));
    // Fifteen twips make a pixel here, so 8975 twips become 598 pixels. Multiplied back that would
    // be 8970, which shows that twipsGeometry() gives the exact figure and not one worked out from
    // the rounded widget.
    QCOMPARE(w.txtVelmor->geometry(), QRect(3, 10, 598, 219));
}

} // namespace

// Covers the window from the outside: its layout as plain figures and on the real widgets, its
// first state, and the ways by which keys reach menus, buttons and lists. Tests that end the
// program also look at whether the settings were saved, since the exits differ in that.
class TestWindow : public QObject
{
    Q_OBJECT

private slots:
    // A load begun ahead is the book only for the path the window opens: one
    // of another path is given up, and the window reads its own book.
    void loadBegunAheadIsTakenForItsPathOnly_data()
    {
        QTest::addColumn<bool>("samePath");
        QTest::newRow("the window's book") << true;
        QTest::newRow("another book") << false;
    }
    void loadBegunAheadIsTakenForItsPathOnly()
    {
        QFETCH(bool, samePath);
        ReaderFixture f;
        QTemporaryDir other;
        // The two books differ in the header of their first record, so the field read after
        // opening tells which of them the window took.
        BookRow first = standardBookRow(1);
        first.header = QStringLiteral("Another book");
        const QString otherBook = writeBookFile(other.path(), bookWith(1, first));
        QVERIFY(!otherBook.isEmpty());
        const QString ownBook = QDir::current().absoluteFilePath(QStringLiteral("VELMOR.MDB"));
        // The load has to begin before open(), which is where the window decides whether to take
        // it over.
        RecordNavigator::loadAhead(samePath ? ownBook : otherBook);
        QVERIFY(f.open());
        QCOMPARE(f.records().recordCount(), qsizetype(standardBookRows().size()));
        QCOMPARE(fieldText(f.records().field(FieldHeader)),
                 standardBookRow(1).header.value_or(QString()));
        // The load is held outside the window, so one that was not taken is given up here and
        // cannot reach a later test.
        RecordNavigator::dropLoadAhead();
    }

    void layoutAtCreationSize()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        checkCreationLayout(f.w());
        // The contents of the frames keep their design places.
        QCOMPARE(twips(f.w().txtFind), QRectF(120, 240, 3300, 285));
        QCOMPARE(twips(f.w().hsbVelmor), QRectF(120, 720, 3255, 255));
        QCOMPARE(twips(f.w().datVelmor), QRectF(120, 250, 3255, 300));
        QCOMPARE(twips(f.w().cboSection), QRectF(960, 435, 615, 315));
    }

    void layoutRule_data()
    {
        QTest::addColumn<QSizeF>("client");
        QTest::addColumn<double>("framesTop");
        QTest::addColumn<QRectF>("frame");
        QTest::addColumn<QRectF>("text");
        QTest::newRow("creation size") << QSizeF(9075, 5010) << 3565.0 << QRectF(0, 0, 9075, 3515)
                                       << QRectF(50, 150, 8975, 3290);
        // At this height the text area has just shrunk to nothing: 1720 - 1495 leaves 225 for the
        // frame, and taking off another 225 gives 0.
        QTest::newRow("1720 high")
            << QSizeF(9075, 1720) << 275.0 << QRectF(0, 0, 9075, 225) << QRectF(50, 150, 8975, 0);
        // The frame still has 1600 - 1495 = 105, but the text would be 120 below zero and is held
        // at 0.
        QTest::newRow("below 1720")
            << QSizeF(9075, 1600) << 155.0 << QRectF(0, 0, 9075, 105) << QRectF(50, 150, 8975, 0);
        // The top of the lower frames is not held: 200 - 1445 gives -1245, and they slide out of
        // view. The height of the page frame is held at 0.
        QTest::newRow("below the strip")
            << QSizeF(9075, 200) << -1245.0 << QRectF(0, 0, 9075, 0) << QRectF(50, 150, 8975, 0);
        // The width is held in the same way: 60 - 100 would be -40, so the text gets a width of 0.
        QTest::newRow("narrow") << QSizeF(60, 5010) << 3565.0 << QRectF(0, 0, 60, 3515)
                                << QRectF(50, 150, 0, 3290);
    }
    void layoutRule()
    {
        QFETCH(QSizeF, client);
        QFETCH(double, framesTop);
        QFETCH(QRectF, frame);
        QFETCH(QRectF, text);
        // The rule is called directly with a size, which allows sizes that a real window might
        // refuse.
        const MainLayout layout = mainLayout(client);
        QCOMPARE(layout.bottomFramesTop, framesTop);
        QCOMPARE(layout.cmdExitTop, framesTop + 150);
        QCOMPARE(layout.famVelmor, frame);
        QCOMPARE(layout.txtVelmor, text);
    }

    void tinyWindowIsClampedQuietly()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // The menu bar is not part of the client area, so its height is added to leave 20 pixels
        // for the client.
        f.w().resize(40, f.w().menuBar()->height() + 20);
        QCOMPARE(twips(f.w().txtVelmor).height(), 0.0);
        QVERIFY(twips(f.w().famVelmor).height() >= 0);
        QVERIFY(f.platform->messages.isEmpty());
        QVERIFY(!f.platform->ended());
        // 9075 and 5010 twips are exactly 605 and 334 pixels, so nothing is lost in rounding. The
        // creation figures must return in full, which shows that the layout follows from the size
        // and not from the squeezed widgets.
        f.w().resize(twipsToPixels(9075), twipsToPixels(5010) + f.w().menuBar()->height());
        checkCreationLayout(f.w());
    }

    void maximizeAndRestore()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().showMaximized();
        // The window system may resize the window some time after the call, so the test waits for
        // the new width before it reads any figures.
        QTRY_VERIFY(f.w().clientSizeTwips().width() > 9075);
        const QSizeF client = f.w().clientSizeTwips();
        QCOMPARE(twips(f.w().famVelmor), QRectF(0, 0, client.width(), client.height() - 1495));
        // The lower frames keep their left edge and their size and just move down with the window;
        // the page frame takes up the added room.
        QCOMPARE(twips(f.w().famJump), QRectF(7320, client.height() - 1445, 1695, 1095));
        QCOMPARE(twips(f.w().famTextToLookFor).left(), 60.0);
        QCOMPARE(twips(f.w().StatBar), QRectF(0, client.height() - 300, client.width(), 300));
        f.w().showNormal();
        QTRY_COMPARE(f.w().clientSizeTwips(), QSizeF(9075, 5010));
        checkCreationLayout(f.w());
    }

    void minimizedKeepsTheArrangement()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().showMinimized();
        QTRY_VERIFY(f.w().isMinimized());
        // A resize while minimized must not rearrange the controls, so the figures of the creation
        // size remain until the window is shown again.
        f.w().resize(800, 500);
        QCOMPARE(twips(f.w().famVelmor), QRectF(0, 0, 9075, 3515));
        f.w().showNormal();
        QTRY_VERIFY(!f.w().isMinimized());
        QCOMPARE(twips(f.w().famVelmor).width(), f.w().clientSizeTwips().width());
        // The size given while minimized is not lost: once the window is back, the client is 800
        // pixels wide and the page frame follows it.
        QCOMPARE(f.w().clientSizeTwips().width(), pixelsToTwips(800));
    }

    void initialState()
    {
        // Opening without a book draws no page, so the text area and the title still hold what
        // they were created with.
        ReaderFixture f(std::nullopt);
        QVERIFY(f.open());
        frmMain& w = f.w();
        QCOMPARE(w.objectName(), QStringLiteral("frmMain"));
        QCOMPARE(w.windowTitle(), QStringLiteral("The Velmor Words (Written by ") +
                                      QLatin1String(kAuthorName) + QLatin1Char(')'));
        QVERIFY(!w.windowIcon().isNull());
        QCOMPARE(w.txtVelmor->toPlainText(), QStringLiteral("Text1"));
        QCOMPARE(w.txtVelmor->font().family(), QStringLiteral("MS Sans Serif"));
        QCOMPARE(w.txtVelmor->font().pointSizeF(), 9.75);
        QVERIFY(!w.txtVelmor->isReadOnly());
        QVERIFY(w.txtFind->text().isEmpty());
        QVERIFY(!w.optSection[0]->isChecked());
        QVERIFY(!w.optSection[1]->isChecked());
        QCOMPARE(w.cboSection->count(), 0);
        QVERIFY(!w.cboSection->isEditable());
        QCOMPARE(w.hsbVelmor->minimum(), 1);
        // The range goes one beyond the 158 records of the standard book, so the last value of the
        // bar has no page of its own.
        QCOMPARE(w.hsbVelmor->maximum(), 159);
        QCOMPARE(w.hsbVelmor->singleStep(), 1);
        QCOMPARE(w.hsbVelmor->pageStep(), 5);
        QCOMPARE(w.hsbVelmor->value(), 1);
        QCOMPARE(w.datVelmor->caption(), QStringLiteral("Click here to move around"));
        QCOMPARE(w.famJump->title(), QStringLiteral("Jump quickly to..."));
        QCOMPARE(w.famMove->title(), QStringLiteral("Moving between pages"));
        QCOMPARE(w.famTextToLookFor->title(), QStringLiteral("Text to look for"));
        QVERIFY(w.famVelmor->title().isEmpty());
        QVERIFY(w.cmdExit->text().isEmpty());
        const QStringList captions = {"&Next", "&Previous", "&First", "&Last"};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(w.cmdFind[i]->text(), captions[i]);
            QCOMPARE(w.cmdFind[i]->objectName(), QStringLiteral("cmdFind"));
            // The four buttons share one object name; the index property tells them apart.
            QCOMPARE(w.cmdFind[i]->property("index").toInt(), i);
            QVERIFY(!w.cmdFind[i]->isDefault());
        }
        QCOMPARE(w.optSection[1]->text(), QStringLiteral("Persian"));
        // The menus carry no marks yet.
        for (QAction* a : w.findChildren<QAction*>()) {
            QVERIFY(a->isEnabled());
            QVERIFY(!a->isChecked());
        }
        // Frames and the navigator never take the focus.
        for (QWidget* c : std::initializer_list<QWidget*>{w.famJump, w.famMove, w.famTextToLookFor,
                                                          w.famVelmor, w.datVelmor})
            QCOMPARE(c->focusPolicy(), Qt::NoFocus);
        for (QToolButton* b : w.datVelmor->findChildren<QToolButton*>())
            QCOMPARE(b->focusPolicy(), Qt::NoFocus);
        // The strip had the focus first; the frame covers the exit button.
        QCOMPARE(QApplication::focusWidget(), w.StatBar);
        // childAt() gives the topmost widget at a point. At the centre of the exit button that
        // must be the jump frame or something inside it, which means the mouse cannot reach the
        // button.
        QWidget* atExit = w.centralWidget()->childAt(w.cmdExit->geometry().center());
        QVERIFY(atExit == w.famJump || w.famJump->isAncestorOf(atExit));
        // ... and nothing of the button shows through it.
        const QRect exitArea = w.cmdExit->geometry();
        // The same area is painted with the button shown and then hidden. Equal pictures prove
        // that the frame paints over it completely.
        const QImage shown = w.centralWidget()->grab(exitArea).toImage();
        w.cmdExit->hide();
        const QImage hidden = w.centralWidget()->grab(exitArea).toImage();
        w.cmdExit->show();
        QCOMPARE(shown, hidden);
    }

    void captionsFitTheirControls()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        frmMain& w = f.w();
        // The ampersand marks the access key and takes no room when drawn. The text is passed by
        // value because remove() changes it in place.
        const auto plain = [](QString text) { return text.remove(QLatin1Char('&')); };
        for (QPushButton* button : w.cmdFind) {
            // Eight pixels are added to the bare text width as room for the edges.
            const int needed = button->fontMetrics().horizontalAdvance(plain(button->text())) + 8;
            QVERIFY2(needed <= button->width(), qPrintable(button->text()));
        }
        for (QGroupBox* frame : {w.famJump, w.famMove, w.famTextToLookFor}) {
            const int needed = frame->fontMetrics().horizontalAdvance(frame->title()) + 8;
            QVERIFY2(needed <= frame->width(), qPrintable(frame->title()));
        }
        for (QRadioButton* option : w.optSection) {
            const QStyle* style = option->style();
            // A radio button also needs room for its round mark and for the gap before the label,
            // and both depend on the style in use.
            const int needed =
                style->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, nullptr, option) +
                style->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, nullptr, option) +
                option->fontMetrics().horizontalAdvance(option->text());
            QVERIFY2(needed <= option->width(), qPrintable(option->text()));
        }
    }

    void tabOrder()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        frmMain& w = f.w();
        // Previous comes before Next here, against the order of the array. The covered exit button
        // is last, so it can still be reached by key.
        const QList<QWidget*> expected = {w.StatBar,       w.txtFind,       w.cmdFind[1],
                                          w.cmdFind[0],    w.cmdFind[2],    w.cmdFind[3],
                                          w.optSection[0], w.optSection[1], w.cboSection,
                                          w.hsbVelmor,     w.txtVelmor,     w.cmdExit};
        QList<QWidget*> chain;
        QWidget* next = w.StatBar;
        // The focus chain is a ring, so the walk ends when it is back at the strip. It also passes
        // through widgets that do not take the Tab key, and these are skipped.
        do {
            if (next->focusPolicy() & Qt::TabFocus && next->isVisibleTo(&w))
                chain << next;
            next = next->nextInFocusChain();
        } while (next != w.StatBar);
        QCOMPARE(chain, expected);
    }

    void menuItems_data()
    {
        QTest::addColumn<QString>("array");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QKeySequence>("shortcut");
        QTest::newRow("File") << "mnuMain" << 0 << "&File" << QKeySequence();
        QTest::newRow("Help") << "mnuMain" << 4 << "&Help" << QKeySequence();
        QTest::newRow("Print") << "mnuFile" << 0 << "&Print" << QKeySequence("Ctrl+P");
        QTest::newRow("Exit") << "mnuFile" << 1 << "E&xit" << QKeySequence("Ctrl+X");
        QTest::newRow("Copy") << "mnuEdit" << 0 << "&Copy" << QKeySequence("Ctrl+C");
        QTest::newRow("View") << "mnuView" << 0 << "View in new window..."
                              << QKeySequence("Ctrl+N");
        QTest::newRow("Headers") << "mnuView" << 1 << "&All Headers..." << QKeySequence("Ctrl+H");
        QTest::newRow("Options") << "mnuTools" << 1 << "&Options..." << QKeySequence("Ctrl+O");
        QTest::newRow("Paragraphs") << "mnuTools" << 2 << "&Paragraphs per page" << QKeySequence();
        QTest::newRow("Font Size") << "mnuTools" << 3 << "&Font Size" << QKeySequence();
        QTest::newRow("1") << "mnuPara" << 1 << "1" << QKeySequence("Shift+F1");
        QTest::newRow("9") << "mnuPara" << 9 << "9" << QKeySequence("Shift+F9");
        // The shortcuts pass over F10, so the tenth item has F11.
        QTest::newRow("10") << "mnuPara" << 10 << "10" << QKeySequence("Shift+F11");
        QTest::newRow("Small") << "mnuFont" << 0 << "&Small" << QKeySequence();
        QTest::newRow("Really") << "mnuFont" << 4 << "&Really too large" << QKeySequence();
        QTest::newRow("About") << "mnuHelp" << 0 << "&About..." << QKeySequence();
    }
    void menuItems()
    {
        QFETCH(QString, array);
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QKeySequence, shortcut);
        ReaderFixture f;
        QVERIFY(f.open());
        QAction* found = nullptr;
        // The items of one menu share an object name, so the array name finds the group and the
        // index property picks the item.
        for (QAction* a : f.w().findChildren<QAction*>(array)) {
            if (a->property("index").toInt() == index)
                found = a;
        }
        QVERIFY(found);
        QCOMPARE(found->text(), caption);
        QCOMPARE(found->shortcut(), shortcut);
    }

    void paragraphShortcuts_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("perPage");
        QTest::newRow("Shift+F3") << int(Qt::Key_F3) << 3;
        QTest::newRow("Shift+F11") << int(Qt::Key_F11) << 10;
        // Nothing answers to this key, so the setting stays at the 1 it had on opening.
        QTest::newRow("Shift+F10 unused") << int(Qt::Key_F10) << 1;
    }
    void paragraphShortcuts()
    {
        QFETCH(int, key);
        QFETCH(int, perPage);
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtFind->setFocus();
        QTest::keyClick(f.w().txtFind, Qt::Key(key), Qt::ShiftModifier);
        QCOMPARE(int(gSettings.ParagraphsPerPage), perPage);
        // The menu has no mark until an item is chosen. After Shift+F10 even item 1 must be
        // unmarked, although the setting is 1.
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(f.w().mnuPara[k]->isChecked(), k == perPage && key != Qt::Key_F10);
    }

    void escapeEndsWithoutSaving_data()
    {
        // The object name of the widget that has the focus when Escape is pressed.
        QTest::addColumn<QString>("focus");
        QTest::newRow("search box") << "txtFind";
        QTest::newRow("text area") << "txtVelmor";
        QTest::newRow("closed list") << "cboSection";
        QTest::newRow("strip") << "StatBar";
    }
    void escapeEndsWithoutSaving()
    {
        QFETCH(QString, focus);
        ReaderFixture f;
        QVERIFY(f.open());
        QWidget* target = f.w().findChild<QWidget*>(focus);
        target->setFocus();
        QCOMPARE(QApplication::focusWidget(), target);
        QTest::keyClick(target, Qt::Key_Escape);
        QCOMPARE(f.platform->endedAtOnce, 1);
        // Escape ends the program but leaves no settings file, unlike the Exit item and the
        // closing of the window.
        QVERIFY(!f.settingsSaved());
    }

    void escapeInOpenListOnlyClosesIt()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // The list is empty until a section is chosen, so one is chosen first to give the popup
        // something to show.
        f.w().optSection[0]->setChecked(true);
        f.w().cboSection->setFocus();
        f.w().cboSection->showPopup();
        QTRY_VERIFY(f.w().cboSection->view()->isVisible());
        QVERIFY(QApplication::activePopupWidget());
        // The open list has the keyboard.
        QTest::keyClick(f.w().cboSection->view(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(!f.platform->ended());
    }

    void tabReachesCoveredExit_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Enter") << int(Qt::Key_Return);
        QTest::newRow("space") << int(Qt::Key_Space);
    }
    void tabReachesCoveredExit()
    {
        QFETCH(int, key);
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtVelmor->setFocus();
        // In the text area Tab moves the focus on and is not typed, which the count of tab
        // characters below confirms.
        QTest::keyClick(f.w().txtVelmor, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.w().cmdExit);
        QCOMPARE(f.w().txtVelmor->toPlainText().count(QLatin1Char('\t')), 0);
        // From the button the focus goes round to the strip, and Shift+Tab leads back, so the
        // covered button is reached from both sides.
        QTest::keyClick(f.w().cmdExit, Qt::Key_Tab);
        QCOMPARE(QApplication::focusWidget(), f.w().StatBar);
        QTest::keyClick(f.w().StatBar, Qt::Key_Tab, Qt::ShiftModifier);
        QCOMPARE(QApplication::focusWidget(), f.w().cmdExit);
        // The frame over the button keeps the mouse away but not the keyboard. Pressed this way,
        // it ends the program without saving.
        QTest::keyClick(f.w().cmdExit, Qt::Key(key));
        QCOMPARE(f.platform->endedAtOnce, 1);
        QVERIFY(!f.settingsSaved());
    }

    void ctrlXInSearchBoxExits()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtFind->setFocus();
        QTest::keyClicks(f.w().txtFind, QStringLiteral("lamp"));
        // With the text selected, an ordinary cut would empty the box. That makes it visible
        // whether the line edit or the menu got the key.
        f.w().txtFind->selectAll();
        QTest::keyClick(f.w().txtFind, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(f.platform->endedAtOnce, 1);
        QVERIFY(f.settingsSaved());
        // The window may already be gone after the exit, so its pointer is tested before the text
        // is read.
        QVERIFY(f.window.isNull() || f.w().txtFind->text() == QStringLiteral("lamp"));
    }

    void altKeys()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtFind->setFocus();
        // Alt+F opens the File menu; "&First" does not search.
        QTest::keyClick(f.w().txtFind, Qt::Key_F, Qt::AltModifier);
        QTRY_VERIFY(QApplication::activePopupWidget());
        QVERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget())->menuAction(),
                 f.w().mnuMain[0]);
        // Escape goes to the open menu and closes that; it must not end the program as it does in
        // the window.
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(f.platform->messages.isEmpty());
        // Alt+N presses "&Next", which asks for a text.
        f.w().txtFind->setFocus();
        QTest::keyClick(f.w().txtFind, Qt::Key_N, Qt::AltModifier);
        QTRY_COMPARE(f.platform->messageTexts(),
                     QStringList{QStringLiteral("Please enter some text to first look for.")});
        QVERIFY(!f.platform->ended());
    }

    void keysToTheSearchBoxAndTheMenus_data()
    {
        QTest::addColumn<QString>("from");
        QTest::newRow("page") << "txtVelmor";
        QTest::newRow("scroll bar") << "hsbVelmor";
        QTest::newRow("passage-number list") << "cboSection";
        QTest::newRow("search box itself") << "txtFind";
    }

    // Ctrl+F takes the focus back to the search box with its text selected;
    // F10 opens the File menu.
    void keysToTheSearchBoxAndTheMenus()
    {
        QFETCH(QString, from);
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtFind->setText(QStringLiteral("lamp"));
        // The cursor stands in the middle with nothing selected, so a full selection afterwards
        // can come from Ctrl+F alone, even when the search box had the focus already.
        f.w().txtFind->setCursorPosition(2);
        auto* start = f.w().findChild<QWidget*>(from);
        QVERIFY(start);
        start->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), start);
        QTest::keyClick(start, Qt::Key_F, Qt::ControlModifier);
        QCOMPARE(QApplication::focusWidget(), f.w().txtFind);
        QCOMPARE(f.w().txtFind->selectedText(), QStringLiteral("lamp"));
        QCOMPARE(f.w().txtFind->text(), QStringLiteral("lamp"));

        // Ctrl+F has moved the focus to the search box, so it is put back before F10 is tried from
        // the same widget.
        start->setFocus();
        QTest::keyClick(start, Qt::Key_F10);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QCOMPARE(qobject_cast<QMenu*>(QApplication::activePopupWidget())->menuAction(),
                 f.w().mnuMain[0]);
        QTest::keyClick(QApplication::activePopupWidget(), Qt::Key_Escape);
        QTRY_VERIFY(!QApplication::activePopupWidget());
        QVERIFY(f.platform->messages.isEmpty());
        QVERIFY(!f.platform->ended());
    }
};

int runWindowTests(int argc, char** argv)
{
    TestWindow test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_window.moc"
