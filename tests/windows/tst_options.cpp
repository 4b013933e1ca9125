// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_options.h"
#include "scripted_platform.h"
#include "tests.h"
#include "window_tests.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <array>
#include <optional>

namespace {

// The window's inputs from the main window: a record of the calls, and the
// check marks of a paragraphs-per-page menu that setParaCheck moves.
struct MainWindowInputs
{
    int applyCalls = 0;
    QList<SettingsRecord> appliedRecords; // gSettings as applySettings saw it
    QList<int> paraChecks;
    std::array<bool, 11> marks{}; // marks[1..10]

    // Index 0 is left out because the page sizes run from 1 to 10. A result of 1 proves that the
    // old mark was cleared when the new one was set.
    int checkedCount() const
    {
        int n = 0;
        for (int k = 1; k <= 10; ++k)
            n += marks[k] ? 1 : 0;
        return n;
    }
};

// Red sits in the lowest byte, then green, then blue: 0x563412 gives red 0x12, green 0x34, blue
// 0x56. Bits above the low 24 are ignored.
QColor toColor(qint32 reference)
{
    return QColor(reference & 0xFF, (reference >> 8) & 0xFF, (reference >> 16) & 0xFF);
}

} // namespace

// Drives the options window as a reader would, by clicks and keys, while the scripted platform
// supplies the choosers' answers and records what they were asked. The tests compare three things:
// what the window shows, what gSettings holds, and which calls reached m_inputs. Until Ok is
// pressed only the first may change.
class TestOptions : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedScriptedPlatform> m_platform;
    // One test object serves all the slots, so this outlives each of them and is emptied in init.
    MainWindowInputs m_inputs;

    // Returns a QPointer because the window deletes itself when closed; the pointer then turns
    // null, which is how the tests see that it has gone. The callbacks capture this and write to
    // m_inputs.
    QPointer<frmoptions> open()
    {
        auto* dialog = new frmoptions(
            gSettings,
            [this] {
                ++m_inputs.applyCalls;
                // Copies the whole record at the moment of the call, so a test can prove that
                // gSettings already held the new values when the callback ran, not just
                // afterwards.
                m_inputs.appliedRecords.append(gSettings);
            },
            [this](int k) {
                m_inputs.paraChecks.append(k);
                // All marks are cleared before one is set, as in a menu with a single choice. A k
                // outside 1 to 10 therefore leaves no mark and never writes outside the array.
                for (int i = 1; i <= 10; ++i)
                    m_inputs.marks[i] = false;
                if (k >= 1 && k <= 10)
                    m_inputs.marks[k] = true;
            });
        dialog->show();
        return dialog;
    }

    static QPushButton* button(frmoptions& d, const char* name, int index = -1)
    {
        return control<QPushButton>(d, QString::fromLatin1(name), index);
    }
    static QLineEdit* sample(frmoptions& d) { return control<QLineEdit>(d, "txtSample"); }
    static QComboBox* pages(frmoptions& d) { return control<QComboBox>(d, "cboParagraphsPerPage"); }

    // A failing QCOMPARE in here marks the test as failed but leaves only this helper; the calling
    // slot goes on to its next line.
    static void verifySampleShows(frmoptions& d, const SettingsRecord& s)
    {
        QLineEdit* txt = sample(d);
        QCOMPARE(txt->font().family(), s.FontName);
        QCOMPARE(txt->font().pointSize(), int(s.FontSize));
        // Any value but 0 counts as set, so a record may hold 1 or -1.
        QCOMPARE(txt->font().bold(), s.FontBold != 0);
        QCOMPARE(txt->font().italic(), s.FontItalic != 0);
        QCOMPARE(txt->palette().color(QPalette::Text), toColor(s.ForeColor));
        QCOMPARE(txt->palette().color(QPalette::Base), toColor(s.BackColor));
        QCOMPARE(txt->text(), QStringLiteral("Sample"));
    }

private slots:
    void init()
    {
        m_platform = std::make_unique<ScopedScriptedPlatform>();
        m_inputs = {};
        // The menu starts with the mark on 3, the page size in sampleSettings(), so a test can
        // tell whether the mark moved or stayed.
        m_inputs.marks[3] = true;
        // Must be set before open(), since the window takes its starting values from this record.
        gSettings = sampleSettings();
    }

    void cleanup()
    {
        closeAllWindows();
        m_platform.reset();
        // gSettings is global, so it is put back for the tests that follow, after the windows have
        // been closed.
        gSettings = defaultSettings();
    }

    void opensWithTheRecord()
    {
        QPointer<frmoptions> d = open();
        verifySampleShows(*d, gSettings);
        QCOMPARE(pages(*d)->currentText(), QStringLiteral("3"));
        // Reads every entry in order, so that a missing, extra or misplaced page size is caught,
        // not just a wrong count.
        QStringList entries;
        for (int i = 0; i < pages(*d)->count(); ++i)
            entries << pages(*d)->itemText(i);
        QCOMPARE(entries, QString("1 2 3 4 5 6 7 8 9 10").split(u' '));
        QCOMPARE(d->windowTitle(), QStringLiteral("Options"));
        // The window must not block the main window: the reader can click there while it is open.
        QVERIFY(!d->isModal());
        QVERIFY(button(*d, "cmdOptions", 0)->isDefault());
    }

    void okWithoutChangesAppliesOnce()
    {
        const SettingsRecord before = gSettings;
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdOptions", 0), Qt::LeftButton);
        // The window's deletion does not have to be finished when the click returns, so the null
        // check comes after settle().
        settle();
        QVERIFY(d.isNull());
        QCOMPARE(gSettings, before);
        QCOMPARE(m_inputs.applyCalls, 1);
        // Comparing the whole list also proves that the check was set exactly once, even though
        // nothing had changed.
        QCOMPARE(m_inputs.paraChecks, QList<int>{3});
        QCOMPARE(m_inputs.checkedCount(), 1);
        QVERIFY(m_inputs.marks[3]);
    }

    void okWithANewPageSize_data()
    {
        QTest::addColumn<int>("downPresses");
        QTest::addColumn<int>("expected");
        QTest::newRow("3 to 5") << 2 << 5;
        // Seven presses reach 10; the two extra ones prove that the list stops at its end and does
        // not wrap round.
        QTest::newRow("3 to 10") << 9 << 10;
    }

    void okWithANewPageSize()
    {
        QFETCH(int, downPresses);
        QFETCH(int, expected);
        QPointer<frmoptions> d = open();
        // The window must be active before keys are sent, for Return has to reach the default
        // button.
        QVERIFY(showActive(*d));
        for (int i = 0; i < downPresses; ++i)
            QTest::keyClick(pages(*d), Qt::Key_Down);
        QCOMPARE(gSettings.ParagraphsPerPage, qint16(3)); // the working copy only
        QTest::keyClick(pages(*d), Qt::Key_Return);       // the default button
        settle();
        QVERIFY(d.isNull());
        QCOMPARE(gSettings.ParagraphsPerPage, qint16(expected));
        QCOMPARE(m_inputs.applyCalls, 1);
        // The record copied during the callback must already hold the new size: Ok has to write
        // gSettings before it calls applySettings.
        QCOMPARE(m_inputs.appliedRecords.first().ParagraphsPerPage, qint16(expected));
        QCOMPARE(m_inputs.checkedCount(), 1);
        QVERIFY(m_inputs.marks[expected]);
    }

    // Changes the font and both colours, then checks twice: the sample shows them before Ok, and
    // the record holds them after it.
    void okCopiesEveryChangedField()
    {
        m_platform->get().fontAnswers.push_back(FontChoice{"Liberation Serif", 14, false, true});
        // The two colours are queued in the order of the clicks below: text colour first, then
        // background.
        m_platform->get().colorAnswers.push_back(QColor(0x12, 0x34, 0x56));
        m_platform->get().colorAnswers.push_back(QColor(0xFE, 0x00, 0x01));
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdColor"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdBackColor"), Qt::LeftButton);
        SettingsRecord expected = sampleSettings();
        expected.FontName = QStringLiteral("Liberation Serif");
        expected.FontSize = 14;
        expected.FontBold = 0;
        // True is stored as -1 and false as 0; the comparison of whole records below would fail on
        // 1.
        expected.FontItalic = -1;
        expected.ForeColor = 0x563412; // red in the lowest byte
        expected.BackColor = 0x0100FE;
        verifySampleShows(*d, expected);
        QCOMPARE(gSettings, sampleSettings()); // nothing outside sees the working copy
        QTest::mouseClick(button(*d, "cmdOptions", 0), Qt::LeftButton);
        // Checked with no settle() before it, so the record must be written during the click
        // itself and not in some later event.
        QCOMPARE(gSettings, expected);
        QVERIFY(m_platform->get().messages.isEmpty());
    }

    void discardedChanges_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("cancel button") << "cancel";
        QTest::newRow("escape") << "escape";
        QTest::newRow("close box") << "close";
        QTest::newRow("another program window") << "activation";
    }

    // Makes the same three changes each time and then leaves in one of four ways without Ok. The
    // record must stay as it was, neither callback may run, and a second opening must show the old
    // values.
    void discardedChanges()
    {
        QFETCH(QString, how);
        const SettingsRecord before = gSettings;
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        m_platform->get().fontAnswers.push_back(FontChoice{"Liberation Serif", 30, false, true});
        m_platform->get().colorAnswers.push_back(QColor(Qt::red));
        QPointer<frmoptions> d = open();
        // The options window has to be active first, so that activating main in the last row is a
        // real switch away from it.
        QVERIFY(activate(*d));
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdBackColor"), Qt::LeftButton);
        QTest::keyClick(pages(*d), Qt::Key_Down);
        // Makes sure that there is a change to discard; without it the checks below could pass for
        // a window that ignored the key.
        QCOMPARE(pages(*d)->currentText(), QStringLiteral("4"));

        if (how == "cancel")
            QTest::mouseClick(button(*d, "cmdOptions", 1), Qt::LeftButton);
        else if (how == "escape")
            QTest::keyClick(pages(*d), Qt::Key_Escape);
        else if (how == "close")
            d->close();
        else
            QVERIFY(activate(*main));
        // The deletion may come in a later event, so this waits for it with a time limit.
        QTRY_VERIFY(d.isNull());
        QCOMPARE(gSettings, before);
        QCOMPARE(m_inputs.applyCalls, 0);
        QVERIFY(m_inputs.paraChecks.isEmpty());

        // A fresh window must start from the record again, with nothing carried over from the
        // working copy just dropped.
        QPointer<frmoptions> again = open();
        verifySampleShows(*again, before);
        QCOMPARE(pages(*again)->currentText(), QStringLiteral("3"));
    }

    // Takes the window through the cases where it loses activation but must stay, and ends with
    // the one that closes it. Each step makes it active again first, so that every loss of
    // activation is a new one.
    void staysOpenWhileAwayFromTheProgram()
    {
        const std::unique_ptr<QWidget> main = makeMainStandIn();
        QVERIFY(showActive(*main));
        QPointer<frmoptions> d = open();
        QVERIFY(activate(*d));
        // A modal window, as the platform's choosers are, does not count.
        {
            // Lives on the stack, so it is gone at the closing brace, before the options window is
            // activated again.
            QDialog chooser;
            chooser.setModal(true);
            QVERIFY(showActive(chooser));
            settle();
            QVERIFY(!d.isNull());
        }
        QVERIFY(activate(*d));
        // Nor does the page-size list's own popup.
        pages(*d)->showPopup();
        settle();
        QVERIFY(!d.isNull());
        pages(*d)->hidePopup();
        settle();
        QVERIFY(!d.isNull());
        QVERIFY(activate(*d));
        // Nothing of the program active: the reader is in another application.
        QApplication::setActiveWindow(nullptr);
        settle();
        QVERIFY(!d.isNull());
        // Still existing is not enough: a window that was merely hidden would pass the null check.
        QVERIFY(d->isVisible());
        // Coming back by a click on the main window closes it.
        QVERIFY(activate(*main));
        QTRY_VERIFY(d.isNull());
    }

    void cancelledChooserChangesNothing_data()
    {
        QTest::addColumn<QString>("buttonName");
        QTest::newRow("font") << "cmdChangeFont";
        QTest::newRow("text colour") << "cmdColor";
        QTest::newRow("background colour") << "cmdBackColor";
    }

    void cancelledChooserChangesNothing()
    {
        QFETCH(QString, buttonName);
        // Both kinds of answer are queued, though each row uses just one, so the same slot serves
        // the font button and the two colour buttons.
        m_platform->get().fontAnswers.push_back(std::nullopt);
        m_platform->get().colorAnswers.push_back(std::nullopt);
        QPointer<frmoptions> d = open();
        QTest::mouseClick(control<QPushButton>(*d, buttonName), Qt::LeftButton);
        // The sum over both kinds shows that a single chooser was opened, whichever button was
        // pressed.
        QCOMPARE(m_platform->get().fontRequests.size() + m_platform->get().colorRequests.size(), 1);
        verifySampleShows(*d, gSettings);
        QVERIFY(m_platform->get().messages.isEmpty());
        // Ok after a cancelled chooser must write back the same record, so a cancel may not leave
        // an empty font name or colour in the working copy.
        QTest::mouseClick(button(*d, "cmdOptions", 0), Qt::LeftButton);
        QCOMPARE(gSettings, sampleSettings());
    }

    void failingChooserChangesNothing()
    {
        m_platform->get().colorAnswers.push_back(QColor()); // no colour at all
        // Sizes with no usable whole number: 0, 0.4 which rounds to 0, and 1e9 which is far above
        // 32767, the most a qint16 can hold.
        m_platform->get().fontAnswers.push_back(FontChoice{"Arial", 0, true, true});
        m_platform->get().fontAnswers.push_back(FontChoice{"Arial", 0.4, true, true});
        m_platform->get().fontAnswers.push_back(FontChoice{"Arial", 1e9, true, true});
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdColor"), Qt::LeftButton);
        for (int i = 0; i < 3; ++i)
            QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        // The bad answers also carry a different name and italic. That none of these shows proves
        // that the choice is dropped as a whole and not just its size.
        verifySampleShows(*d, gSettings);
        QVERIFY(m_platform->get().messages.isEmpty());
    }

    void fontSizeRounding_data()
    {
        QTest::addColumn<double>("chosen");
        QTest::addColumn<int>("stored");
        // Halves go to the even neighbour: 10.5 gives 10 where ordinary rounding up would give 11.
        // The next row, 11.5, gives 12 and so rules out simply cutting off the fraction.
        QTest::newRow("10.5 to even 10") << 10.5 << 10;
        QTest::newRow("11.5 to even 12") << 11.5 << 12;
        QTest::newRow("12.4 down") << 12.4 << 12;
        QTest::newRow("12.6 up") << 12.6 << 13;
        QTest::newRow("whole stays") << 24.0 << 24;
    }

    void fontSizeRounding()
    {
        QFETCH(double, chosen);
        QFETCH(int, stored);
        m_platform->get().fontAnswers.push_back(FontChoice{"Liberation Sans", chosen, true, false});
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        // The sample must show the rounded size at once, so that the reader sees what Ok will
        // store.
        QCOMPARE(sample(*d)->font().pointSize(), stored);
        QTest::mouseClick(button(*d, "cmdOptions", 0), Qt::LeftButton);
        QCOMPARE(gSettings.FontSize, qint16(stored));
        QCOMPARE(gSettings.FontBold, qint16(-1));
    }

    // Opens the font chooser twice without Ok in between. The first request must carry the
    // record's font, the second the answer to the first, which shows that the chooser is seeded
    // from unsaved changes.
    void fontChooserStartsFromTheWorkingCopy()
    {
        m_platform->get().fontAnswers.push_back(FontChoice{"Liberation Sans", 20, false, true});
        // The second use is cancelled, as only its request matters here.
        m_platform->get().fontAnswers.push_back(std::nullopt);
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        QCOMPARE(m_platform->get().fontRequests.size(), 2);
        const FontChoice first = m_platform->get().fontRequests[0];
        QCOMPARE(first.name, QStringLiteral("Courier New"));
        QCOMPARE(first.pointSize, 17.0);
        QVERIFY(first.bold);
        QVERIFY(!first.italic);
        const FontChoice second = m_platform->get().fontRequests[1];
        QCOMPARE(second.name, QStringLiteral("Liberation Sans"));
        QCOMPARE(second.pointSize, 20.0);
        QVERIFY(!second.bold);
        QVERIFY(second.italic);
    }

    void colorPreselectionFollowsTheFontChooser()
    {
        // One answer for each of the three colour requests, the last of them made by the second
        // window.
        m_platform->get().colorAnswers = {QColor(Qt::green), std::nullopt, std::nullopt};
        m_platform->get().fontAnswers.push_back(std::nullopt); // even a cancelled use counts
        QPointer<frmoptions> d = open();
        QTest::mouseClick(button(*d, "cmdColor"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdChangeFont"), Qt::LeftButton);
        QTest::mouseClick(button(*d, "cmdBackColor"), Qt::LeftButton);
        QCOMPARE(m_platform->get().colorRequests.size(), 2);
        const ColorRequest before = m_platform->get().colorRequests[0];
        // Before any use of the font chooser, the colour chooser opens with no colour preselected
        // and its custom part closed.
        QVERIFY(!before.preselect);
        QVERIFY(!before.showCustom);
        const ColorRequest after = m_platform->get().colorRequests[1];
        QVERIFY(after.preselect);
        QVERIFY(after.showCustom);
        // The green picked earlier was the text colour, so the background still starts from the
        // stored value.
        QCOMPARE(after.initial, toColor(gSettings.BackColor));

        // A new opening starts from the chooser's design state.
        QTest::mouseClick(button(*d, "cmdOptions", 1), Qt::LeftButton);
        QPointer<frmoptions> again = open();
        // The font chooser was used in the first window only; its effect must end with that window
        // and not live on in shared state.
        QTest::mouseClick(button(*again, "cmdColor"), Qt::LeftButton);
        QCOMPARE(m_platform->get().colorRequests.size(), 3);
        QVERIFY(!m_platform->get().colorRequests[2].preselect);
        QVERIFY(!m_platform->get().colorRequests[2].showCustom);
    }

    void pageSizeOutsideTheList_data()
    {
        QTest::addColumn<int>("stored");
        // The list runs from 1 to 10, so 0 and 11 are the nearest values on either side of it.
        QTest::newRow("0") << 0;
        QTest::newRow("11") << 11;
        QTest::newRow("negative") << -5;
    }

    void pageSizeOutsideTheList()
    {
        QFETCH(int, stored);
        gSettings.ParagraphsPerPage = qint16(stored);
        QPointer<frmoptions> d = open();
        QVERIFY(!d.isNull());
        // No entry is selected for such a value; picking the nearest one would change the record
        // on a plain Ok.
        QCOMPARE(pages(*d)->currentIndex(), -1);
        QTest::mouseClick(button(*d, "cmdOptions", 0), Qt::LeftButton);
        QCOMPARE(gSettings.ParagraphsPerPage, qint16(stored)); // kept unless the reader picks
        QCOMPARE(m_inputs.applyCalls, 1);

        QPointer<frmoptions> again = open();
        // With nothing selected, Down goes to the first entry, hence the 1 expected below.
        QTest::keyClick(pages(*again), Qt::Key_Down);
        QTest::mouseClick(button(*again, "cmdOptions", 0), Qt::LeftButton);
        QCOMPARE(gSettings.ParagraphsPerPage, qint16(1));
        QVERIFY(m_inputs.marks[1]);
        QCOMPARE(m_inputs.checkedCount(), 1);
    }

    // Follows Tab through one full round. Focus starts in the page-size list, and the list comes
    // last in expected, so the round must close there.
    void tabOrder()
    {
        QPointer<frmoptions> d = open();
        QVERIFY(showActive(*d));
        QCOMPARE(QApplication::focusWidget(), pages(*d));
        const QList<QWidget*> expected{button(*d, "cmdChangeFont"),
                                       button(*d, "cmdColor"),
                                       button(*d, "cmdBackColor"),
                                       button(*d, "cmdOptions", 0),
                                       button(*d, "cmdOptions", 1),
                                       sample(*d),
                                       pages(*d)};
        for (QWidget* next : expected) {
            // Each key goes to the widget that has the focus now, not to a fixed one, so a wrong
            // step is caught where it happens.
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
    }
};

// Returns 0 when all tests pass, so a caller can add up the results of several suites.
int runOptionsTests(int argc, char** argv)
{
    TestOptions t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_options.moc"
