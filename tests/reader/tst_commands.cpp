// SPDX-License-Identifier: GPL-3.0-or-later
// The menu commands: exit, copy, font size, and opening the other windows.

#include "reader_fixture.h"

#include "frm_about.h"
#include "frm_headers.h"
#include "frm_options.h"
#include "frm_temp_window.h"
#include "globals.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextCursor>

namespace {

// Counts the application's visible top-level widgets whose type is Window. Hidden windows are left
// out, so one that was closed but not yet deleted does not raise the count.
template <typename Window> int visibleCount()
{
    int count = 0;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (dynamic_cast<Window*>(top) && top->isVisible())
            ++count;
    }
    return count;
}

} // namespace

// A test here builds its own ReaderFixture, opens the window, then works through menu actions or
// key presses. Results are read from the fixture's platform (messages, printer requests, endings),
// the clipboard, the settings file or visibleCount().
class TestCommands : public QObject
{
    Q_OBJECT

private slots:
    void copy_data()
    {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QString>("copied");
        QTest::newRow("one character") << 0 << 1 << "F";
        // The text area counts a line break as one position. From 9, the A of Arabic, come six
        // letters, two breaks and five letters, thirteen in all, which ends at 22.
        QTest::newRow("across the blank line") << 9 << 22 << "Arabic\n\nOpeni";
    }
    void copy()
    {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QString, copied);
        ReaderFixture f;
        QVERIFY(f.open());
        QTextCursor cursor = f.w().txtVelmor->textCursor();
        cursor.setPosition(from);
        cursor.setPosition(to, QTextCursor::KeepAnchor);
        // textCursor() returned a copy, so the selection built on it takes effect with this call
        // and not before.
        f.w().txtVelmor->setTextCursor(cursor);
        // The shortcut copies the text area's selection wherever the focus is.
        f.w().txtFind->setFocus();
        QTest::keyClick(f.w().txtFind, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), copied);
        QVERIFY(f.platform->messages.isEmpty());
    }

    void copyWithoutSelection()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // A known text goes on the clipboard first, so the last check can tell an untouched
        // clipboard from one that was overwritten or cleared.
        QApplication::clipboard()->setText(QStringLiteral("kept"));
        f.w().mnuEdit[0]->trigger();
        QCOMPARE(f.platform->messageTexts(),
                 QStringList{QStringLiteral("Please highlight some text first")});
        QCOMPARE(f.platform->messages[0].icon, MessageIcon::Information);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("kept"));
    }

    void fontSizeMarks()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        for (QAction* item : f.w().mnuFont)
            QVERIFY(!item->isChecked());
        const std::array<int, 5> sizes = {10, 14, 17, 24, 30};
        QSignalSpy drawn(f.window.data(), &frmMain::pageDrawn);
        // The third step returns to item 1, which shows that the mark also leaves item 4 again.
        // The spy was made after open(), so the three draws counted below belong to these three
        // choices.
        for (int k : {1, 4, 1}) {
            f.w().mnuFont[k]->trigger();
            QCOMPARE(int(gSettings.FontSize), sizes[k]);
            QCOMPARE(f.w().txtVelmor->font().pointSize(), sizes[k]);
            for (int i = 0; i < 5; ++i)
                QCOMPARE(f.w().mnuFont[i]->isChecked(), i == k);
        }
        QCOMPARE(drawn.count(), 3);
    }

    void exitSavesTheSettings()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().mnuFont[1]->trigger();
        f.w().mnuFile[1]->trigger();
        QCOMPARE(f.platform->endedAtOnce, 1);
        // The size is read back from the file, because gSettings would hold 14 even if nothing had
        // been written.
        QCOMPARE(readSettings(settingsFilePath()).FontSize, qint16(14));
    }

    void closingSavesTheSettings()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().mnuPara[4]->trigger();
        f.w().close();
        // Closing the window writes the settings as the Exit item does, but does not ask the
        // platform to end the program.
        QVERIFY(!f.platform->ended());
        QCOMPARE(readSettings(settingsFilePath()).ParagraphsPerPage, qint16(4));
    }

    void shortcutsOpenTheWindows()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().txtVelmor->setFocus();
        QTest::keyClick(f.w().txtVelmor, Qt::Key_N, Qt::ControlModifier);
        QCOMPARE(visibleCount<frmTempWindow>(), 1);
        // The new window may have taken the activation. The main window's shortcuts answer while
        // that window is active, so the test waits for this before the next key press.
        f.w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        f.w().txtVelmor->setFocus();
        QTest::keyClick(f.w().txtVelmor, Qt::Key_H, Qt::ControlModifier);
        QCOMPARE(visibleCount<frmHeaders>(), 1);
        f.w().activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(f.window));
        f.w().txtVelmor->setFocus();
        QTest::keyClick(f.w().txtVelmor, Qt::Key_O, Qt::ControlModifier);
        QCOMPARE(visibleCount<frmoptions>(), 1);
        QVERIFY(!f.platform->ended());
    }

    void headersWindowOpensOnce()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().mnuView[1]->trigger();
        QCOMPARE(visibleCount<frmHeaders>(), 1);
        f.w().mnuView[1]->trigger();
        QCOMPARE(visibleCount<frmHeaders>(), 1);
    }

    void temporaryWindowIsReplaced()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        f.w().mnuView[0]->trigger();
        QCOMPARE(visibleCount<frmTempWindow>(), 1);
        // Record 9 is Arabic 8, while the first window was opened on record 1. Finding "Arabic 8"
        // below therefore shows that the visible window holds the page of the second request.
        f.goTo(9);
        f.w().mnuView[0]->trigger();
        QCOMPARE(visibleCount<frmTempWindow>(), 1);
        bool showsPage = false;
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (dynamic_cast<frmTempWindow*>(top) && top->isVisible()) {
                const auto* text = top->findChild<QPlainTextEdit*>();
                showsPage = text && text->toPlainText().contains(QStringLiteral("Arabic 8"));
            }
        }
        QVERIFY(showsPage);
    }

    void optionsAndAboutOpenOnce()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        for (int i = 0; i < 2; ++i) {
            f.w().mnuTools[1]->trigger();
            QCOMPARE(visibleCount<frmoptions>(), 1);
        }
        for (int i = 0; i < 2; ++i) {
            f.w().mnuHelp[0]->trigger();
            QCOMPARE(visibleCount<frmAbout>(), 1);
        }
    }

    void printCancelledSaysNothing()
    {
        ReaderFixture f;
        QVERIFY(f.open());
        // The cancel is queued before the shortcut, because the printer is asked for during the
        // key press. The one request counted below shows that the silence comes from the cancel
        // and not from a shortcut that never arrived.
        f.platform->printerAnswers.push_back(std::nullopt);
        f.w().txtFind->setFocus();
        QTest::keyClick(f.w().txtFind, Qt::Key_P, Qt::ControlModifier);
        QCOMPARE(f.platform->printerRequests.size(), 1);
        QVERIFY(f.platform->messages.isEmpty());
        QVERIFY(!f.platform->ended());
    }
};

int runCommandsTests(int argc, char** argv)
{
    TestCommands test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_commands.moc"
