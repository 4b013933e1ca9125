// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_temp_window.h"
#include "scripted_platform.h"
#include "tests.h"
#include "window_tests.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextLayout>

namespace {

// Tests the window that holds an editable copy of a page: its font, the margins of left-to-right
// and right-to-left paragraphs, focus, copying and closing. The page goes in with CR LF breaks and
// is shown with single line feeds, so kPage and kPageShown are the same text in both forms and
// positions in the box count a break as one character. Each test sets gSettings as needed, opens
// the window and works it by keys and clicks. Results are read from the box, the clipboard and the
// messages caught by the scripted platform.
const QString kPage = QStringLiteral("Header one\r\nBody one, with a comma.\r\n\r\nHeader two\r\n"
                                     "Body two: é and ’quotes’.\r\n");
const QString kPageShown = QStringLiteral("Header one\nBody one, with a comma.\n\nHeader two\n"
                                          "Body two: é and ’quotes’.\n");

// Long enough to wrap in the window, so that it ends with a short line.
const QString kArabicParagraph =
    QStringLiteral("في البدء كانت الكلمة والكلمة كانت عند الطالب الذي يقرأ كل صباح ").repeated(4);
const QString kPersianLine = QStringLiteral("سخن کوتاه");

// Where the lines of each paragraph of box stand, as "L" (every line at the
// left margin), "R" (every line at the right margin) or "?" (neither), one
// letter per paragraph with text; "+" after a letter when it wrapped.
QString paragraphMargins(const QPlainTextEdit& box)
{
    QString margins;
    for (QTextBlock block = box.document()->begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        // Skipped blocks add no letter, so blank lines in a page do not appear in the result.
        if (block.text().isEmpty() || !layout || layout->lineCount() == 0)
            continue;
        bool left = true;
        bool right = true;
        for (int i = 0; i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            // The part of the line the text really covers, without the empty space beside it.
            const QRectF text = line.naturalTextRect();
            // One pixel of play absorbs fractions in the layout. A full line touches both margins
            // and decides nothing; the short last line of a wrapped paragraph settles its side.
            left = left && text.left() <= line.x() + 1;
            right = right && text.right() >= line.x() + line.width() - 1;
        }
        // Reads as: left only gives L, right only gives R, both or neither gives a question mark.
        // A paragraph whose every line fills the width is thus undecided.
        margins += left && !right ? u'L' : right && !left ? u'R' : u'?';
        if (layout->lineCount() > 1)
            margins += u'+';
    }
    return margins;
}

} // namespace

// The slots share one test object; what must be fresh for each run is set in init and undone in
// cleanup.
class TestTempWindow : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedScriptedPlatform> m_platform;

    // The window deletes itself when closed, so the QPointer returned turns null and a test can
    // ask whether it is still there.
    static QPointer<frmTempWindow> open(const QString& text = kPage)
    {
        auto* w = new frmTempWindow(text);
        w->show();
        return w;
    }

    static QPlainTextEdit* box(frmTempWindow& w)
    {
        return control<QPlainTextEdit>(w, QStringLiteral("txtTempWindow"));
    }
    static QPushButton* cmdTemp(frmTempWindow& w, int index)
    {
        return control<QPushButton>(w, QStringLiteral("cmdTemp"), index);
    }

    // Places the anchor at start and then drags the cursor with KeepAnchor; without that flag the
    // second move would drop the selection. Positions count in the shown text.
    static void select(QPlainTextEdit& txt, int start, int length)
    {
        QTextCursor cursor = txt.textCursor();
        cursor.setPosition(start);
        cursor.setPosition(start + length, QTextCursor::KeepAnchor);
        txt.setTextCursor(cursor);
    }

private slots:
    void init()
    {
        m_platform = std::make_unique<ScopedScriptedPlatform>();
        // The window is given only its text, so gSettings must hold the wanted font before open()
        // is called.
        gSettings = sampleSettings();
        // A known text on the clipboard lets a test tell "nothing was copied" from "an empty text
        // was copied".
        QApplication::clipboard()->setText(QStringLiteral("before"));
    }

    void cleanup()
    {
        // Windows go first, while the scripted platform and the test's settings are still in
        // place.
        closeAllWindows();
        m_platform.reset();
        gSettings = defaultSettings();
    }

    void snapshotInTheReadersFont_data()
    {
        QTest::addColumn<qint16>("bold");
        QTest::addColumn<qint16>("italic");
        QTest::newRow("bold") << qint16(-1) << qint16(0);
        QTest::newRow("italic") << qint16(0) << qint16(-1);
        // True is usually stored as -1, but any value other than 0 has to count.
        QTest::newRow("bold italic, stored as 1") << qint16(1) << qint16(1);
        QTest::newRow("regular") << qint16(0) << qint16(0);
    }

    void snapshotInTheReadersFont()
    {
        QFETCH(qint16, bold);
        QFETCH(qint16, italic);
        gSettings.FontBold = bold;
        gSettings.FontItalic = italic;
        QPointer<frmTempWindow> w = open();
        QPlainTextEdit* txt = box(*w);
        QCOMPARE(txt->toPlainText(), kPageShown);
        // The page has five CR LF pairs, so the sixth block is the empty one after the last pair.
        QCOMPARE(txt->document()->blockCount(), 6); // one block per CR LF, and the last line
        QCOMPARE(txt->font().family(), QStringLiteral("Courier New"));
        QCOMPARE(txt->font().pointSize(), 17);
        QCOMPARE(txt->font().bold(), bold != 0);
        QCOMPARE(txt->font().italic(), italic != 0);
        // The reader's colours are not applied.
        const QPalette standard = QApplication::palette(txt);
        QCOMPARE(txt->palette().color(QPalette::Text), standard.color(QPalette::Text));
        // Compared with the application's own palette for this box, so the test holds under
        // whatever theme is in use.
        QCOMPARE(txt->palette().color(QPalette::Base), standard.color(QPalette::Base));
        QCOMPARE(w->windowTitle(), QStringLiteral("Temporary Window"));
        QVERIFY(!txt->isReadOnly());
    }

    void paragraphsStandAtTheMarginOfTheirDirection_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("margins");
        QTest::newRow("Arabic paragraph") << kArabicParagraph << "R+";
        QTest::newRow("short Persian line") << kPersianLine << "R";
        // One letter per paragraph with text: the header L, the wrapped Arabic R+, the English L,
        // the Persian R. The leading "1." has no direction of its own, so the Latin letter after
        // it decides; the blank lines add nothing.
        QTest::newRow("mixed page")
            << QStringLiteral("1. A header\r\n\r\n") + kArabicParagraph +
                   QStringLiteral("\r\n\r\nEnglish after it\r\n") + kPersianLine
            << "LR+LR";
        // The first letter with a direction settles the whole paragraph, so a Persian word in the
        // middle does not move it.
        QTest::newRow("Latin text with an Arabic word")
            << QStringLiteral("The word ") + kPersianLine + QStringLiteral(" is Persian") << "L";
    }

    void paragraphsStandAtTheMarginOfTheirDirection()
    {
        QFETCH(QString, page);
        QFETCH(QString, margins);
        QPointer<frmTempWindow> w = open(page);
        // Lines are measured only after the window is on screen, when the box has its real width
        // and the text has been wrapped to it.
        QVERIFY(QTest::qWaitForWindowExposed(w));
        QCOMPARE(paragraphMargins(*box(*w)), margins);
        // Typing keeps each paragraph at its margin.
        box(*w)->moveCursor(QTextCursor::End);
        // Adds two paragraphs at the end, one for each direction, so R and L follow the letters
        // already there: "R" becomes "RRL".
        box(*w)->insertPlainText(QStringLiteral("\n") + kPersianLine + QStringLiteral("\nLatin"));
        QCOMPARE(paragraphMargins(*box(*w)), margins + QStringLiteral("RL"));
    }

    // Tab must leave the text box instead of typing a tab. It goes through Copy, Select All and
    // Close, indexes 1, 2 and 0, and back to the box.
    void textBoxHasTheFocus()
    {
        QPointer<frmTempWindow> w = open();
        QVERIFY(activate(*w));
        QCOMPARE(QApplication::focusWidget(), box(*w));
        const QList<QWidget*> expected{cmdTemp(*w, 1), cmdTemp(*w, 2), cmdTemp(*w, 0), box(*w)};
        for (QWidget* next : expected) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }

    void enterCopiesInsteadOfANewLine_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("return") << int(Qt::Key_Return);
        QTest::newRow("keypad enter") << int(Qt::Key_Enter);
    }

    void enterCopiesInsteadOfANewLine()
    {
        QFETCH(int, key);
        QPointer<frmTempWindow> w = open();
        QVERIFY(activate(*w));
        select(*box(*w), 7, 3); // "one"
        // A real keypad Enter arrives with the keypad modifier, so the test sends it the same way.
        QTest::keyClick(box(*w), Qt::Key(key),
                        key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("one"));
        // The selection must survive as text: a key that reached the editor would have replaced
        // "one" with a line break.
        QCOMPARE(box(*w)->toPlainText(), kPageShown);
        QVERIFY(!w.isNull());
    }

    // The smallest selection that may be copied; the message asking for one must not appear.
    void copyOneCharacter()
    {
        QPointer<frmTempWindow> w = open();
        select(*box(*w), 0, 1);
        QTest::mouseClick(cmdTemp(*w, 1), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("H"));
        QVERIFY(m_platform->get().messages.isEmpty());
    }

    void selectAllThenCopy()
    {
        QPointer<frmTempWindow> w = open();
        QVERIFY(activate(*w));
        QTest::mouseClick(cmdTemp(*w, 2), Qt::LeftButton);
        // The click may not leave the focus on the button: the box has it again, so the reader can
        // go on with the keys.
        QCOMPARE(QApplication::focusWidget(), box(*w));
        QCOMPARE(box(*w)->textCursor().selectionStart(), 0);
        // The selection runs to the very end, including the last line feed.
        QCOMPARE(box(*w)->textCursor().selectionEnd(), kPageShown.size());
        QTest::mouseClick(cmdTemp(*w, 1), Qt::LeftButton);
        const QMimeData* mime = QApplication::clipboard()->mimeData();
        // Plain text must be the only format offered; with a rich one, programs pasting it could
        // take over the reader's font.
        QCOMPARE(mime->formats(), QStringList{QStringLiteral("text/plain")});
        QCOMPARE(mime->text(), kPageShown);
    }

    void copyWithNothingSelected()
    {
        QPointer<frmTempWindow> w = open();
        QTest::mouseClick(cmdTemp(*w, 1), Qt::LeftButton);
        QCOMPARE(m_platform->get().messageTexts(), QStringList{"Please highlight some test first"});
        QCOMPARE(m_platform->get().messages.first().icon, MessageIcon::Information);
        // An empty selection must leave the clipboard alone, not clear it.
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("before"));
        QVERIFY(!w.isNull());
    }

    void editsStayInTheWindow()
    {
        // The main window's text area, as the command reads it.
        QPlainTextEdit txtVelmor;
        txtVelmor.setPlainText(QStringLiteral("Header one\nBody one."));
        // A text box gives its breaks as LF, and the window expects a page with CR LF, hence the
        // conversion.
        const QString pageText = txtVelmor.toPlainText().replace(u'\n', QStringLiteral("\r\n"));
        QPointer<frmTempWindow> w = open(pageText);
        QVERIFY(activate(*w));
        // Keys go in at the cursor, so it is moved to the end first; the text would otherwise land
        // before the header.
        box(*w)->moveCursor(QTextCursor::End);
        QTest::keyClicks(box(*w), QStringLiteral(" Edited"));
        QTest::mouseClick(cmdTemp(*w, 2), Qt::LeftButton);
        QTest::mouseClick(cmdTemp(*w, 1), Qt::LeftButton);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Header one\nBody one. Edited"));
        QCOMPARE(txtVelmor.toPlainText(), QStringLiteral("Header one\nBody one."));
        // Neither the other text box nor the string passed in may change: the window works on its
        // own copy.
        QCOMPARE(pageText, QStringLiteral("Header one\r\nBody one."));
    }

    void closing_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("close button") << "button";
        QTest::newRow("escape in the text box") << "escape";
        QTest::newRow("access key") << "alt+o";
    }

    void closing()
    {
        QFETCH(QString, how);
        // Stands in for the main window, so that the test can check that closing this one leaves
        // the other open.
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmTempWindow> w = open();
        QVERIFY(activate(*w));
        if (how == "button")
            QTest::mouseClick(cmdTemp(*w, 0), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(box(*w), Qt::Key_Escape);
        else
            QTest::keyClick(box(*w), Qt::Key_O, Qt::AltModifier);
        QTRY_VERIFY(w.isNull()); // an access key animates the click first
        QVERIFY(main->isVisible());
    }

    // Unlike the options window, which closes when another window of the program is activated,
    // this one must stay, so that the reader can use both side by side.
    void staysOpenWhenTheMainWindowIsActivated()
    {
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmTempWindow> w = open();
        QVERIFY(activate(*w));
        QVERIFY(activate(*main));
        // Gives a wrongly triggered close the chance to finish; checked at once, a window about to
        // be deleted would still pass.
        settle();
        QVERIFY(!w.isNull());
    }
};

// Returns 0 when every test passed.
int runTempWindowTests(int argc, char** argv)
{
    TestTempWindow t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_temp_window.moc"
