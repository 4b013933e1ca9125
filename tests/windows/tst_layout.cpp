// SPDX-License-Identifier: GPL-3.0-or-later
// The three windows against their design: client sizes, fixed frames,
// control places in twips, names, captions and the controls' font.

#include "frm_about.h"
#include "frm_options.h"
#include "frm_temp_window.h"
#include "scripted_platform.h"
#include "tests.h"
#include "window_tests.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QTest>

#include <functional>

namespace {

// Checks the three windows against their design figures, one table row at a time. A slot ending in
// _data fills a table, Qt Test runs the slot of the same name once per row, and QFETCH reads that
// row's columns. Each run gets a fresh window from create, which hands it to the caller's
// unique_ptr and takes any name it does not know as the about window. The windows are never shown
// here: sizes, places, captions and fonts are read straight after construction. A scripted
// platform is set up before each run and removed after it.
std::unique_ptr<QWidget> create(const QString& window)
{
    if (window == "frmoptions")
        return std::make_unique<frmoptions>(
            gSettings, [] {}, [](int) {});
    if (window == "frmTempWindow")
        return std::make_unique<frmTempWindow>(QStringLiteral("Page\r\ntext"));
    return std::make_unique<frmAbout>();
}

// Fifteen twips make a pixel at 96 dots per inch (1440 twips to the inch). The integer division
// drops any remainder, so use multiples of 15: famFont's 2640, 120, 2895, 1695 become 176, 8, 193,
// 113.
QRect twips(int left, int top, int width, int height)
{
    return QRect(left / 15, top / 15, width / 15, height / 15);
}

} // namespace

class TestLayout : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<ScopedScriptedPlatform> m_platform;

private slots:
    // Runs before each data row as well as before each plain test, so no row sees the scripted
    // platform of the row before.
    void init() { m_platform = std::make_unique<ScopedScriptedPlatform>(); }
    void cleanup()
    {
        // Windows are closed while the scripted platform is still installed; it is removed only
        // afterwards.
        closeAllWindows();
        m_platform.reset();
    }

    void fixedFrames_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QSize>("client");
        QTest::newRow("options") << "frmoptions"
                                 << "Options" << QSize(376, 155);
        QTest::newRow("temporary") << "frmTempWindow"
                                   << "Temporary Window" << QSize(527, 350);
        QTest::newRow("about") << "frmAbout"
                               << "About..." << QSize(288, 175);
    }

    void fixedFrames()
    {
        QFETCH(QString, window);
        QFETCH(QString, caption);
        QFETCH(QSize, client);
        // The window dies with w at the end of the slot, before cleanup runs.
        const std::unique_ptr<QWidget> w = create(window);
        QVERIFY(w->isWindow());
        QVERIFY(!w->parentWidget());
        // A close deletes the window by itself. The unique_ptr owns it too, so this slot must not
        // close it and let events run: the pointer would then delete it a second time.
        QVERIFY(w->testAttribute(Qt::WA_DeleteOnClose));
        QCOMPARE(w->objectName(), window);
        QCOMPARE(w->windowTitle(), caption);
        // Size, minimum and maximum must all equal the design's client size; equal limits are what
        // keep the reader from resizing the frame.
        QCOMPARE(w->size(), client);
        QCOMPARE(w->minimumSize(), client);
        QCOMPARE(w->maximumSize(), client);
        const Qt::WindowFlags flags = w->windowFlags();
        QVERIFY(!(flags & Qt::WindowMinimizeButtonHint));
        QVERIFY(!(flags & Qt::WindowMaximizeButtonHint));
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(!w->windowIcon().isNull());
    }

    void controlPlaces_data()
    {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QRect>("place");

        // An index of -1 marks a control that stands alone; 0 and up pick one member of a group
        // sharing a name. The index goes into the row's title too, so that the rows for cmdOptions
        // 0 and 1 can be told apart in the results.
        auto row = [](const char* window, const char* name, int index, const char* caption,
                      QRect place) {
            QTest::addRow("%s %s %d", window, name, index)
                << QString(window) << QString(name) << index << QString::fromUtf8(caption) << place;
        };
        row("frmoptions", "famFont", -1, "Display font", twips(2640, 120, 2895, 1695));
        row("frmoptions", "cmdChangeFont", -1, "&Font", twips(1800, 240, 975, 375));
        row("frmoptions", "cmdColor", -1, "Text C&olor", twips(1800, 720, 975, 375));
        row("frmoptions", "cmdBackColor", -1, "Back C&olor", twips(1800, 1200, 975, 375));
        row("frmoptions", "txtSample", -1, "", twips(120, 240, 1575, 1335));
        row("frmoptions", "famGeneral", -1, "General settings", twips(120, 120, 2415, 1695));
        // Places are relative to the parent widget, so a control inside a group box is measured
        // from that box's corner and not from the window's.
        row("frmoptions", "Label1", -1, "# of paragraphs to display per page",
            twips(120, 360, 1455, 615));
        row("frmoptions", "cboParagraphsPerPage", -1, "", twips(1560, 480, 735, 315));
        row("frmoptions", "cmdOptions", 0, "&Ok", twips(3360, 1920, 975, 375));
        row("frmoptions", "cmdOptions", 1, "&Cancel", twips(4440, 1920, 975, 375));
        row("frmTempWindow", "txtTempWindow", -1, "", twips(0, 0, 7815, 4575));
        row("frmTempWindow", "cmdTemp", 1, "&Copy", twips(4320, 4680, 1095, 375));
        row("frmTempWindow", "cmdTemp", 2, "Select &All", twips(5520, 4680, 1095, 375));
        row("frmTempWindow", "cmdTemp", 0, "Cl&ose", twips(6720, 4680, 1095, 375));
        row("frmAbout", "famabout", -1, "", twips(105, 495, 4095, 1575));
        row("frmAbout", "lblAbout", -1, "", twips(120, 240, 3855, 1215));
        row("frmAbout", "cmdClose", -1, "&Close", twips(3120, 2160, 1095, 375));
        row("frmAbout", "lblTitle", -1, "The Velmor Words: Study Tool", twips(240, 120, 3975, 375));
    }

    void controlPlaces()
    {
        QFETCH(QString, window);
        QFETCH(QString, name);
        QFETCH(int, index);
        QFETCH(QString, caption);
        QFETCH(QRect, place);
        const std::unique_ptr<QWidget> w = create(window);
        // The lookup must come before the geometry check, with QVERIFY stopping the slot when no
        // such control exists; the next line would otherwise follow a null pointer.
        QWidget* c = control<QWidget>(*w, name, index);
        QVERIFY(c);
        QCOMPARE(c->geometry(), place);
        QVERIFY(!c->accessibleName().isEmpty());
        // An empty caption in a row means that the text is not compared, as for lblAbout, not that
        // it must be empty.
        if (!caption.isEmpty()) {
            QString shown;
            if (auto* b = qobject_cast<QAbstractButton*>(c))
                shown = b->text();
            else if (auto* g = qobject_cast<QGroupBox*>(c))
                shown = g->title();
            else if (auto* l = qobject_cast<QLabel*>(c))
                shown = l->text();
            // A control that is no button, group box or label leaves shown empty, so giving it a
            // caption in the table makes the row fail.
            QCOMPARE(shown, caption);
        }
    }

    void textsFitTheControlsFont_data()
    {
        QTest::addColumn<QString>("window");
        QTest::newRow("options") << "frmoptions";
        QTest::newRow("temporary") << "frmTempWindow";
        QTest::newRow("about") << "frmAbout";
    }

    void textsFitTheControlsFont()
    {
        QFETCH(QString, window);
        const std::unique_ptr<QWidget> w = create(window);
        for (QAbstractButton* b : w->findChildren<QAbstractButton*>()) {
            // The ampersand marks the access key and is not drawn, so it is taken out before
            // measuring.
            const int needed = b->fontMetrics().horizontalAdvance(QString(b->text()).remove(u'&'));
            // Eight pixels are kept for the button's edges: a button of 975 twips is 65 pixels
            // wide and its text may take up to 57.
            QVERIFY2(needed + 8 <= b->width(), qPrintable(b->text()));
            QCOMPARE(b->font(), w->font());
        }
        for (QLabel* l : w->findChildren<QLabel*>()) {
            // Only wrapped labels can be judged by the height they need at their width; lblTitle
            // is left out by name.
            if (l->objectName() == "lblTitle" || !l->wordWrap())
                continue;
            QVERIFY2(l->heightForWidth(l->width()) <= l->height(), qPrintable(l->objectName()));
        }
        // The two bounds also catch a font sized in pixels, for which pointSizeF() is -1.
        QVERIFY(w->font().pointSizeF() <= 8.0);
        QVERIFY(w->font().pointSizeF() >= 6.0);
    }
};

// Returns what qExec returns: 0 when every test passed, otherwise a count of failures.
int runLayoutTests(int argc, char** argv)
{
    TestLayout t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_layout.moc"
