// SPDX-License-Identifier: GPL-3.0-or-later
#include "fixtures.h"
#include "frm_headers.h"
#include "globals.h"
#include "passage_loader.h"
#include "recordset.h"
#include "test_windows.h"

#include <QApplication>
#include <QGroupBox>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <optional>

Q_DECLARE_METATYPE(std::vector<BookRow>)

namespace {

const QString kArabic = QStringLiteral("-------ARABIC--------");
const QString kPersian = QStringLiteral("-------PERSIAN--------");

// std::nullopt for the id or the header makes that field Null in the book. The body is numbered by
// mycounter, so records that share an id still differ.
BookRow passage(int mycounter, std::optional<qint32> id, std::optional<QString> header)
{
    return BookRow{mycounter, id, std::move(header), QStringLiteral("Body %1.").arg(mycounter)};
}

// Stands in for the main window: owns the recordset, and counts the redraws
// its record-changed handler would make (those that come while gBusy is
// false), with the mycounter each one would draw from.
class MainWindowStandIn
{
public:
    // The handler is installed once the recordset exists and keeps a pointer to this object, so
    // the object must stay at one address. That is why openBook() hands it out in a unique_ptr.
    explicit MainWindowStandIn(PassageTable rows)
        : m_recordset(std::make_unique<Recordset>(std::move(rows)))
    {
        m_recordset->setRecordChanged([this] {
            // Runs before the gBusy test, so a test can watch the moves of a fill that cause no
            // redraw. It may also throw, and the exception then leaves through the recordset's
            // move.
            if (onMove)
                onMove();
            if (!gBusy)
                redraws.append(qRound(fieldNumber(m_recordset->field(FieldCounter))));
        });
    }

    Recordset& recordset() const { return *m_recordset; }
    std::function<Recordset*()> getter()
    {
        return [this] { return m_recordset.get(); };
    }
    void close() { m_recordset.reset(); }

    // Needs an open recordset that stands on a record, so it cannot be used after close().
    int currentCounter() const { return qRound(fieldNumber(m_recordset->field(FieldCounter))); }

    QList<int> redraws;
    std::function<void()> onMove;

private:
    std::unique_ptr<Recordset> m_recordset;
};

QListWidget& listOf(const frmHeaders& window)
{
    auto* list = window.findChild<QListWidget*>(QStringLiteral("lstAll"));
    Q_ASSERT(list);
    return *list;
}

QStringList rowsOf(const frmHeaders& window)
{
    QStringList rows;
    const QListWidget& list = listOf(window);
    for (int i = 0; i < list.count(); ++i)
        rows.append(list.item(i)->text());
    return rows;
}

} // namespace

class TestHeaders : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs init() and cleanup() around each data row as well as each plain test, so no row
    // sees the book file or the windows of the one before.
    void init();
    void cleanup();

    void standardLayout();
    void rows_data();
    void rows();
    void fillLeavesTheMainWindowAlone_data();
    void fillLeavesTheMainWindowAlone();
    void failureDuringTheFill();
    void noRecordset();
    void fillingAgainReplacesTheRows();
    void jump_data();
    void jump();
    void firstKeyMovesFromTheShownPassage_data();
    void firstKeyMovesFromTheShownPassage();
    void enterWithoutASelection_data();
    void enterWithoutASelection();
    void closing_data();
    void closing();
    void jumpAfterTheMainWindowHasGone();

private:
    // Writes rows with the project's writer and loads them as the main window would.
    std::unique_ptr<MainWindowStandIn> openBook(const std::vector<BookRow>& rows);
    QPointer<frmHeaders> showHeaders(MainWindowStandIn& main);

    // Optional so that init() can build a new directory for each run; emplace() first destroys one
    // that is still there, as after a cleanup() that ended early on a failed check.
    std::optional<QTemporaryDir> m_dir;
};

void TestHeaders::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    gBusy = false;
}

void TestHeaders::cleanup()
{
    deleteAllWindows();
    QCOMPARE(gBusy, false);
    QCOMPARE(QGuiApplication::overrideCursor(), nullptr);
    m_dir.reset();
}

// Returns null when the file cannot be written or loaded, so callers must check the pointer before
// using it.
std::unique_ptr<MainWindowStandIn> TestHeaders::openBook(const std::vector<BookRow>& rows)
{
    const QString path = writeBookFile(m_dir->path(), rows);
    if (path.isEmpty())
        return nullptr;
    QString error;
    std::optional<PassageTable> table = loadPassageTable(path, error);
    if (!table) {
        qWarning().noquote() << "cannot load the book:" << error;
        return nullptr;
    }
    return std::make_unique<MainWindowStandIn>(std::move(*table));
}

// Nothing here owns the window. The QPointer turns null when the window is deleted, which is how
// the tests see that it has closed; one that stays open is left to cleanup().
QPointer<frmHeaders> TestHeaders::showHeaders(MainWindowStandIn& main)
{
    QPointer<frmHeaders> window = new frmHeaders(main.getter());
    window->show();
    if (!QTest::qWaitForWindowActive(window))
        qWarning("the headers window did not become active");
    return window;
}

void TestHeaders::standardLayout()
{
    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    const QPointer<frmHeaders> window = showHeaders(*main);

    QCOMPARE(window->windowTitle(), QStringLiteral("All Headers from the Velmor Words"));
    QCOMPARE(window->findChild<QGroupBox*>(QStringLiteral("famVelmor"))->title(),
             QStringLiteral("Double-Click the Velmor Word to View"));
    QCOMPARE(window->findChild<QPushButton*>(QStringLiteral("cmdAll"))->text(),
             QStringLiteral("&Close"));
    QCOMPARE(window->focusWidget(), &listOf(*window));

    // The third marker (the first closing paragraph) comes after 73 rows and adds none.
    QStringList expected{kArabic};
    // arg() replaces both marks, so n = 5 gives "5: Arabic 5". With the heading in row 0, Arabic n
    // stands in row n; the Persian heading follows in row 72 and Persian n in row 72 + n, up to
    // row 154.
    for (int n = 1; n <= 71; ++n)
        expected.append(QStringLiteral("%1: Arabic %1").arg(n));
    expected.append(kPersian);
    for (int n = 1; n <= 82; ++n)
        expected.append(QStringLiteral("%1: Persian %1").arg(n));
    QCOMPARE(rowsOf(*window), expected);
    QCOMPARE(listOf(*window).selectedItems().size(), 0);
}

void TestHeaders::rows_data()
{
    QTest::addColumn<std::vector<BookRow>>("book");
    QTest::addColumn<QStringList>("expected");

    // The heading goes where the marker stands, not to the top: two passages are already listed
    // when record 3 brings it.
    QTest::newRow("passages before the first marker")
        << std::vector<BookRow>{passage(1, 1, "One"), passage(2, 2, "Two"),
                                passage(3, 200, "Opening"), passage(4, 3, "Three")}
        << QStringList{"1: One", "2: Two", kArabic, "3: Three"};

    // The heading depends on how many rows are listed when a marker comes. A finds none and gives
    // the Arabic heading, B finds four and gives the Persian one, and C finds six and gives the
    // Persian one again.
    QTest::newRow("a third marker before 73 rows")
        << std::vector<BookRow>{passage(1, 200, "A"),   passage(2, 1, "One"), passage(3, 2, "Two"),
                                passage(4, 3, "Three"), passage(5, 201, "B"), passage(6, 1, "Uno"),
                                passage(7, 202, "C"),   passage(8, 2, "Dos")}
        << QStringList{kArabic,  "1: One", "2: Two", "3: Three",
                       kPersian, "1: Uno", kPersian, "2: Dos"};

    // B finds only two rows, the heading and "1: One", so it repeats the Arabic heading.
    QTest::newRow("a second marker below 3 rows")
        << std::vector<BookRow>{passage(1, 200, "A"), passage(2, 1, "One"), passage(3, 201, "B"),
                                passage(4, 1, "Uno")}
        << QStringList{kArabic, "1: One", kArabic, "1: Uno"};

    // One blank belongs to the separator after the colon and the other stands for the Null header,
    // hence two at the end.
    QTest::newRow("a Null header shows one blank")
        << std::vector<BookRow>{passage(1, 200, "Opening"), passage(2, 1, std::nullopt)}
        << QStringList{kArabic, "1:  "};

    // A Null id has no number, reads as 0 and lists as a passage with no number.
    QTest::newRow("a Null id") << std::vector<BookRow>{passage(1, 200, "Opening"),
                                                       passage(2, std::nullopt, "No id"),
                                                       passage(3, 2, "Two")}
                               << QStringList{kArabic, ": No id", "2: Two"};

    QTest::newRow("a table shorter than 158 records")
        << std::vector<BookRow>{passage(1, 200, "Opening"), passage(2, 1, "One"),
                                passage(3, 2, "Two")}
        << QStringList{kArabic, "1: One", "2: Two"};

    QTest::newRow("an empty table") << std::vector<BookRow>{} << QStringList{};

    // Only the first 158 records are read.
    std::vector<BookRow> longer = standardBookRows();
    // The extra records get mycounter 159 to 163 and ids 91 to 95, so reading one too many would
    // show up as a row "91: Extra 1".
    for (int k = 1; k <= 5; ++k)
        longer.push_back(passage(158 + k, 90 + k, QStringLiteral("Extra %1").arg(k)));
    QStringList first155{kArabic};
    for (int n = 1; n <= 71; ++n)
        first155.append(QStringLiteral("%1: Arabic %1").arg(n));
    first155.append(kPersian);
    for (int n = 1; n <= 82; ++n)
        first155.append(QStringLiteral("%1: Persian %1").arg(n));
    QTest::newRow("more than 158 records") << longer << first155;
}

void TestHeaders::rows()
{
    QFETCH(std::vector<BookRow>, book);
    QFETCH(QStringList, expected);

    const auto main = openBook(book);
    QVERIFY(main);
    // The window is never shown here: the constructor alone fills the list.
    const QPointer<frmHeaders> window = new frmHeaders(main->getter());
    QCOMPARE(rowsOf(*window), expected);
    QCOMPARE(main->redraws, QList<int>());
}

void TestHeaders::fillLeavesTheMainWindowAlone_data()
{
    QTest::addColumn<int>("shown");
    QTest::newRow("first record") << 1;
    QTest::newRow("an Arabic passage") << 40;
    QTest::newRow("a Persian passage") << 120;
    QTest::newRow("last record") << 158;
}

// The walk over the table moves the cursor 160 times, yet the main window
// neither redraws nor ends up elsewhere, and the hourglass is up throughout.
void TestHeaders::fillLeavesTheMainWindowAlone()
{
    QFETCH(int, shown);

    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->recordset().findFirst(QStringLiteral("mycounter = %1").arg(shown));
    // Drops what the search above may have noted, so that the list holds only redraws caused by
    // the fill. The move counter is installed after the search for the same reason.
    main->redraws.clear();
    int moves = 0;
    int movesWithoutHourglass = 0;
    main->onMove = [&] {
        ++moves;
        const QCursor* cursor = QGuiApplication::overrideCursor();
        if (!cursor || cursor->shape() != Qt::WaitCursor)
            ++movesWithoutHourglass;
    };

    const QPointer<frmHeaders> window = new frmHeaders(main->getter());

    QCOMPARE(main->currentCounter(), shown);
    QCOMPARE(main->redraws, QList<int>());
    // Shows that the walk really took place; without it, an empty list of redraws could also mean
    // that nothing moved.
    QVERIFY(moves >= 158);
    QCOMPARE(movesWithoutHourglass, 0);
    QCOMPARE(listOf(*window).count(), 155);
}

// A failure in the middle of the walk ends the fill quietly: the rows read so
// far stay, the main window is back on its record, the redraw is on again and
// the hourglass is gone (cleanup()).
void TestHeaders::failureDuringTheFill()
{
    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->recordset().findFirst(QStringLiteral("mycounter = 30"));
    int moves = 0;
    main->onMove = [&] {
        // Throws at the eleventh move only, so the later move back to record 30 succeeds. The ten
        // moves before it each give a row: the Arabic heading and passages 1 to 9.
        if (++moves == 11)
            throw StoreError(QStringLiteral("The disk went away."));
    };

    const QPointer<frmHeaders> window = new frmHeaders(main->getter());

    QCOMPARE(listOf(*window).count(), 10);
    QCOMPARE(main->currentCounter(), 30);
}

void TestHeaders::noRecordset()
{
    const QPointer<frmHeaders> window = new frmHeaders([] { return nullptr; });
    QCOMPARE(listOf(*window).count(), 0);

    // Here there is no getter at all, a different case from one that returns null: it must be
    // tested before it is called.
    const QPointer<frmHeaders> noGetter = new frmHeaders(nullptr);
    QCOMPARE(listOf(*noGetter).count(), 0);
}

void TestHeaders::fillingAgainReplacesTheRows()
{
    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    const QPointer<frmHeaders> window = new frmHeaders(main->getter());
    // The constructor has already filled the list, so without clearing it first this call would
    // leave 310 rows instead of 155.
    window->SetupScreen();
    QCOMPARE(listOf(*window).count(), 155);
    QCOMPARE(main->currentCounter(), 1);
}

void TestHeaders::jump_data()
{
    QTest::addColumn<int>("row");
    QTest::addColumn<bool>("enter");
    // The mycounter of each page drawn, in order. In the standard book row r comes from record r +
    // 1, so row 5 draws 6. A Persian row draws 73 first, because ids start again at 1 in the
    // second half and the search must begin behind the Persian opening.
    QTest::addColumn<QList<int>>("redraws");

    QTest::newRow("Arabic 5, double-click") << 5 << false << QList<int>{6};
    QTest::newRow("Arabic 71, Enter") << 71 << true << QList<int>{72};
    // Persian passage 1, not Arabic passage 1: first the Persian opening, then the passage.
    QTest::newRow("Persian 1, double-click") << 73 << false << QList<int>{73, 74};
    QTest::newRow("Persian 82, Enter") << 154 << true << QList<int>{73, 155};
    // A heading searches for id 0, which no record has: the page stays.
    QTest::newRow("Arabic heading, double-click") << 0 << false << QList<int>{};
    QTest::newRow("Persian heading, Enter") << 72 << true << QList<int>{};
}

void TestHeaders::jump()
{
    QFETCH(int, row);
    QFETCH(bool, enter);
    QFETCH(QList<int>, redraws);

    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->recordset().findFirst(QStringLiteral("mycounter = 20"));
    main->redraws.clear();
    const QPointer<frmHeaders> window = showHeaders(*main);
    QListWidget& list = listOf(*window);

    if (enter) {
        list.setCurrentRow(row);
        QTest::keyClick(&list, Qt::Key_Return);
    } else {
        QListWidgetItem* item = list.item(row);
        // A row outside the visible part has no place in the viewport to click on, so it is
        // scrolled into view before its rectangle is taken.
        list.scrollToItem(item);
        const QPoint centre = list.visualItemRect(item).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, centre);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, centre);
    }

    QCOMPARE(main->redraws, redraws);
    QCOMPARE(main->currentCounter(), redraws.isEmpty() ? 20 : redraws.last());
    // The redraws are complete as soon as the key or click returns, but the window is deleted
    // later from the event loop, so this check has to wait. A heading closes the window too,
    // although it leaves the page at 20.
    QTRY_VERIFY(window.isNull());
}

void TestHeaders::firstKeyMovesFromTheShownPassage_data()
{
    QTest::addColumn<int>("shown");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("current");  // the current row before the key
    QTest::addColumn<int>("selected"); // the row the key selects
    // The standard book lists 155 rows; a page of the list holds some rows.
    QTest::newRow("Down from the opening") << 1 << int(Qt::Key_Down) << 0 << 1;
    QTest::newRow("Home from the opening") << 1 << int(Qt::Key_Home) << 0 << 0;
    QTest::newRow("End from the opening") << 1 << int(Qt::Key_End) << 0 << 154;
    QTest::newRow("Down from Arabic 40") << 41 << int(Qt::Key_Down) << 40 << 41;
    QTest::newRow("Up from Arabic 40") << 41 << int(Qt::Key_Up) << 40 << 39;
    QTest::newRow("Up from Persian 1") << 74 << int(Qt::Key_Up) << 73 << 72;
    // A closing paragraph has no row of its own, so the last row, 154, is current instead.
    QTest::newRow("Home from a closing paragraph") << 157 << int(Qt::Key_Home) << 154 << 0;
}

// The row of the shown passage is current but not selected, and the first
// key moves from it: no key is spent on making a row current.
void TestHeaders::firstKeyMovesFromTheShownPassage()
{
    QFETCH(int, shown);
    QFETCH(int, key);
    QFETCH(int, current);
    QFETCH(int, selected);

    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->recordset().findFirst(QStringLiteral("mycounter = %1").arg(shown));
    const QPointer<frmHeaders> window = showHeaders(*main);
    QListWidget& list = listOf(*window);
    QCOMPARE(list.currentRow(), current);
    QCOMPARE(list.selectedItems().size(), 0);
    // No key has been pressed yet, so Qt has not set this attribute by itself. Styles use it to
    // decide whether to draw the focus mark, which is the only sign of a current row that is not
    // selected.
    QVERIFY(window->testAttribute(Qt::WA_KeyboardFocusChange));

    QTest::keyClick(&list, Qt::Key(key));
    QCOMPARE(list.currentRow(), selected);
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem*>{list.item(selected)});
    // Page Down from there moves a whole page on, not to the next row.
    QTest::keyClick(&list, Qt::Key_PageDown);
    // Row 154 is the end of the list: after End the current row is already there and cannot go
    // further. From row 1, by contrast, the key must get beyond row 2.
    QVERIFY(list.currentRow() == 154 || list.currentRow() > selected + 1);
}

void TestHeaders::enterWithoutASelection_data()
{
    QTest::addColumn<bool>("currentRow");
    QTest::newRow("no current row") << false;
    QTest::newRow("a current row that is not selected") << true;
}

void TestHeaders::enterWithoutASelection()
{
    QFETCH(bool, currentRow);

    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->redraws.clear();
    const QPointer<frmHeaders> window = showHeaders(*main);
    QListWidget& list = listOf(*window);
    // The window has made the shown passage's row current, so both cases have to be set up.
    // NoUpdate moves the current row without selecting it, and -1 takes the current row away.
    if (currentRow)
        list.setCurrentRow(5, QItemSelectionModel::NoUpdate);
    else
        list.setCurrentRow(-1);
    QCOMPARE(list.selectedItems().size(), 0);

    QTest::keyClick(&list, Qt::Key_Return);
    QTest::keyClick(&list, Qt::Key_Enter, Qt::KeypadModifier);
    // Carries out any deletion that the two keys may have requested. Without this a closing window
    // would still exist at the next check, and the test would pass wrongly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    QVERIFY(!window.isNull());
    QVERIFY(window->isVisible());
    QCOMPARE(main->redraws, QList<int>());
    QCOMPARE(main->currentCounter(), 1);
}

void TestHeaders::closing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("&Close") << false;
    QTest::newRow("Escape") << true;
}

void TestHeaders::closing()
{
    QFETCH(bool, escape);

    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    main->redraws.clear();
    const QPointer<frmHeaders> window = showHeaders(*main);
    // Selects a passage, so the checks below also prove that closing does not jump to the selected
    // row.
    listOf(*window).setCurrentRow(10);

    if (escape)
        QTest::keyClick(&listOf(*window), Qt::Key_Escape);
    else
        QTest::mouseClick(window->findChild<QPushButton*>(QStringLiteral("cmdAll")),
                          Qt::LeftButton);

    QTRY_VERIFY(window.isNull());
    QCOMPARE(main->redraws, QList<int>());
    QCOMPARE(main->currentCounter(), 1);
}

void TestHeaders::jumpAfterTheMainWindowHasGone()
{
    const auto main = openBook(standardBookRows());
    QVERIFY(main);
    const QPointer<frmHeaders> window = showHeaders(*main);
    main->close();
    QListWidget& list = listOf(*window);
    list.setCurrentRow(5);

    QTest::keyClick(&list, Qt::Key_Return);

    QTRY_VERIFY(window.isNull());
}

// Creates the QApplication that the windows need before it runs the tests. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestHeaders)
#include "tst_headers.moc"
