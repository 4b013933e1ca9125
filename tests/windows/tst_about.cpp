// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_about.h"
#include "maker.h"
#include "scripted_platform.h"
#include "tests.h"
#include "window_tests.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTest>

#include <cstdlib>

class TestAbout : public QObject
{
    Q_OBJECT

private:
    // Held by pointer so that it can be rebuilt for each test function; the test object itself
    // lives through the whole run.
    std::unique_ptr<ScopedScriptedPlatform> m_platform;

    // The caller gets no ownership: the pointer only watches the box, which has to delete itself
    // on closing.
    static QPointer<frmAbout> open()
    {
        auto* about = new frmAbout;
        about->show();
        return about;
    }

    static QLabel* label(frmAbout& a, const char* name)
    {
        return control<QLabel>(a, QString::fromLatin1(name));
    }

private slots:
    void init() { m_platform = std::make_unique<ScopedScriptedPlatform>(); }

    void cleanup()
    {
        // Windows go first, while the platform is still in place. Qt Test also calls this after a
        // failed test, so a box left open does not reach the next one.
        closeAllWindows();
        m_platform.reset();
    }

    void centredAtEveryOpening()
    {
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        // The second round shows that a box moved to the corner and closed opens centred again
        // instead of where it was left.
        for (int opening = 0; opening < 2; ++opening) {
            QPointer<frmAbout> about = open();
            QVERIFY(QTest::qWaitForWindowExposed(about));
            // The frame includes the title bar and borders. A frame 401 wide on a screen 1920 wide
            // leaves 1519 pixels, split 759 and 760, which the tolerance of 1 accepts.
            const QRect frame = about->frameGeometry();
            // An odd difference leaves half a pixel to round.
            QVERIFY(std::abs((frame.left() - screen.left()) - (screen.right() - frame.right())) <=
                    1);
            QVERIFY(std::abs((frame.top() - screen.top()) - (screen.bottom() - frame.bottom())) <=
                    1);
            about->move(0, 0); // where the reader left it
            about->close();
            settle();
            QVERIFY(about.isNull());
        }
    }

    void textsAndColours()
    {
        QPointer<frmAbout> about = open();
        QCOMPARE(about->windowTitle(), QStringLiteral("About..."));
        QVERIFY(!about->isModal());

        QLabel* title = label(*about, "lblTitle");
        QCOMPARE(title->text(), QStringLiteral("The Velmor Words: Study Tool"));
        QCOMPARE(title->palette().color(QPalette::WindowText), QColor(0, 0, 255));
        QCOMPARE(title->font().family(), QStringLiteral("Times New Roman"));
        // pointSizeF keeps the fraction, which the whole-number pointSize would lose.
        QCOMPARE(title->font().pointSizeF(), 15.75);
        QVERIFY(!title->font().bold());
        QVERIFY(!title->font().italic());

        QLabel* phone = label(*about, "lbl1800");
        QCOMPARE(phone->text(), QString::fromUtf8(kMakerPhone));
        QCOMPARE(phone->palette().color(QPalette::WindowText), QColor(255, 0, 0));
        QCOMPARE(phone->palette().color(QPalette::Window), QColor(255, 255, 0));
        // Without this flag a child label does not paint its Window colour, and the yellow would
        // exist in the palette only.
        QVERIFY(phone->autoFillBackground());
        QLabel* web = label(*about, "lblHTTP");
        QCOMPARE(web->text(), QString::fromUtf8(kMakerWebAddress));
        QCOMPARE(web->palette().color(QPalette::WindowText), QColor(255, 0, 0));

        const QString notice = label(*about, "lblAbout")->text();
        QCOMPARE(notice, frmAbout::noticeText());
        QVERIFY(!notice.contains(u'\n') && !notice.contains(u'\r'));
        // Built from the same constants as the two labels above, so the notice cannot name a
        // different address or number than they do.
        const QString tail = QString::fromUtf8(kMakerWebAddress) + " or call " +
                             QString::fromUtf8(kMakerPhone) + ". For more info write " +
                             QString::fromUtf8(kMakerEmail);
        QVERIFY2(notice.endsWith(tail), qPrintable(notice));
        QVERIFY(notice.size() > tail.size()); // a lead-in before the address

        // Plain text that reacts to nothing.
        for (QLabel* l : about->findChildren<QLabel*>()) {
            QCOMPARE(l->textFormat(), Qt::PlainText);
            // QLabel lets the mouse follow links by default, so this passes only if the window
            // turns that off.
            QCOMPARE(l->textInteractionFlags(), Qt::NoTextInteraction);
            QVERIFY(!l->openExternalLinks());
        }
    }

    void labelsFitTheirPlaces()
    {
        QPointer<frmAbout> about = open();
        QLabel* phone = label(*about, "lbl1800");
        QLabel* web = label(*about, "lblHTTP");
        QLabel* notice = label(*about, "lblAbout");
        // The two one-line labels size themselves to their text, from their corner.
        QCOMPARE(phone->size(), phone->sizeHint());
        QCOMPARE(web->size(), web->sizeHint());
        QCOMPARE(phone->pos(), QPoint(176, 68));
        QCOMPARE(web->pos(), QPoint(8, 68));
        // Side by side in the frame, and below the whole notice.
        QVERIFY(web->geometry().right() < phone->geometry().left());
        // QRect::right() is the last pixel inside: a label at x 176 and 100 wide ends at 275 and
        // needs a parent at least 276 wide.
        QVERIFY(phone->geometry().right() < phone->parentWidget()->width());
        // Compares the height the wrapped text needs, not the label's own height, which could cut
        // it off. With the phone label at y 68, a notice starting at y 8 may need at most 60
        // pixels.
        QVERIFY(notice->heightForWidth(notice->width()) <= phone->y() - notice->y());
    }

    void onlyCloseTakesTheFocus()
    {
        QPointer<frmAbout> about = open();
        // focusWidget() is null while no window of the program is active, so activation comes
        // first.
        QVERIFY(activate(*about));
        QPushButton* close = control<QPushButton>(*about, QStringLiteral("cmdClose"));
        QCOMPARE(QApplication::focusWidget(), close);
        for (QWidget* w : about->findChildren<QWidget*>()) {
            if (w != close)
                QCOMPARE(w->focusPolicy(), Qt::NoFocus);
        }
    }

    void keysPressClose_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<int>("modifiers");
        // Keys and modifiers travel as int and are cast back to the Qt types when the key is
        // clicked.
        QTest::newRow("escape") << int(Qt::Key_Escape) << int(Qt::NoModifier);
        QTest::newRow("enter") << int(Qt::Key_Return) << int(Qt::NoModifier);
        QTest::newRow("space") << int(Qt::Key_Space) << int(Qt::NoModifier);
        QTest::newRow("alt+c") << int(Qt::Key_C) << int(Qt::AltModifier);
    }

    void keysPressClose()
    {
        QFETCH(int, key);
        QFETCH(int, modifiers);
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmAbout> about = open();
        QVERIFY(activate(*about));
        // Sent to whichever widget has the focus, as a real key press would be, so the case also
        // depends on the box giving the focus to a widget that handles the key.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key),
                        Qt::KeyboardModifiers(modifiers));
        QTRY_VERIFY(about.isNull()); // an access key animates the click first
        QVERIFY(main->isVisible());  // only the About box
    }

    void activationOfAnotherProgramWindowCloses()
    {
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmAbout> about = open();
        QVERIFY(activate(*about));
        QVERIFY(activate(*main));
        QTRY_VERIFY(about.isNull());

        // Opened again, it is there until the next activation elsewhere.
        QPointer<frmAbout> again = open();
        QVERIFY(activate(*again));
        // The main window was active just before this opening. Letting pending events run shows
        // that its earlier activation does not close the new box.
        settle();
        QVERIFY(!again.isNull());
    }

    void switchingAwayKeepsItOpen()
    {
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmAbout> about = open();
        QVERIFY(activate(*about));
        // Leaves the program with no active window at all, unlike the previous test, where another
        // of its windows becomes active and the box closes.
        QApplication::setActiveWindow(nullptr); // another application
        settle();
        QVERIFY(!about.isNull());
        QVERIFY(activate(*about)); // and back
        settle();
        QVERIFY(!about.isNull());
        {
            // The dialog takes the activation as the main window did, yet the box must stay:
            // losing activation to a modal dialog is not a reason to close.
            QDialog modal; // a message box or chooser of the program
            modal.setModal(true);
            QVERIFY(showActive(modal));
            settle();
            QVERIFY(!about.isNull());
        }
    }
};

int runAboutTests(int argc, char** argv)
{
    TestAbout t;
    // qExec returns the number of failed test functions, or another nonzero value on error, which
    // the caller adds to its sum.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_about.moc"
