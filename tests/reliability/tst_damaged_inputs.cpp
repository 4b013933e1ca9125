// SPDX-License-Identifier: GPL-3.0-or-later
// Damaged inputs, end to end through StartUp(): databases that cannot be
// opened, records with Null numbers met while the reader moves, and settings
// files that are broken or cannot be written. Whatever the damage, the program
// shows its messages, ends or goes on, never writes the database, and saves
// the settings only on the paths that save them.
#include "book_table.h"
#include "fixtures.h"
#include "globals.h"
#include "main_window.h"
#include "maker.h"
#include "program_run.h"
#include "record_navigator.h"
#include "recordset.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSettings>
#include <QTest>
#include <QToolButton>

#include <atomic>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

// Makes the damaged file at path; returns why it could not, or an empty text.
using Damage = std::function<QString(const QString& path, const QString& scratch)>;

// How the reader comes to the damaged record after start-up.
enum class Reach
{
    // Nothing is clicked for this one: the damaged record lies on the first page drawn, so
    // run.start() itself has to come back with a null window.
    StartUp,
    NextButton,
    LastButton,
    ScrollTrough,
    ScrollDrag,
    ScrollTo158,
    PersianOption,
    SearchNext,
};

// Kept in ascending order because it is compared with QMap::keys(), which returns keys sorted; a
// new key must be inserted at its sorted place or the comparisons fail.
const QStringList kSevenKeys = {"BackColor", "FontBold",  "FontItalic",       "FontName",
                                "FontSize",  "ForeColor", "ParagraphsPerPage"};

// The fixed tail of the message shown when a drawing fails. The description between "Error: " and
// this tail varies with the cause, so the tests match the two ends and examine the middle
// separately.
QString drawingFailureEnd()
{
    return QStringLiteral("\r\n\r\nMake sure VELMOR.MDB is in the same directory as the main "
                          "program, VELMOR.EXE\r\n\r\nThis program will now exit. Info? write ") +
           QLatin1String(kMakerEmail);
}

// Returns an empty text on success, so a Damage can hand the result straight back. A short write
// counts as a failure too, since a file cut by accident would test something other than its row
// says.
QString writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size())
        return QStringLiteral("cannot write %1").arg(path);
    return {};
}

// The seed is fixed by the caller, so a row gets the same bytes on each run and a failure can be
// repeated. The array may start uninitialized because the loop overwrites every byte.
QByteArray randomBytes(quint32 seed, int size)
{
    QRandomGenerator random(seed);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

// Writes the book into the scratch directory, not to the path under test, and reads it back. The
// version is part of the file name, so the two formats do not overwrite each other. An empty
// result means the file could not be read back.
QByteArray standardBookBytes(const QString& scratch, JetVersion version)
{
    const QString path = writeBookFile(scratch, standardBookRows(), version,
                                       QStringLiteral("whole-%1.mdb").arg(int(version)));
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Jet 4 pages are 4096 bytes and Jet 3 pages 2048; cuts and page scans must use the size that
// belongs to the version written.
int pageSize(JetVersion version)
{
    return version == JetVersion::Jet4 ? 4096 : 2048;
}

// The standard book written whole, then cut to its first bytes.
Damage cutBook(JetVersion version, std::function<qsizetype(qsizetype size, int page)> length)
{
    // Captures by value: the lambda is stored in a test row and runs after cutBook() has returned,
    // so references to its parameters would dangle.
    return [=](const QString& path, const QString& scratch) {
        const QByteArray whole = standardBookBytes(scratch, version);
        if (whole.isEmpty())
            return QStringLiteral("the writer wrote no book");
        const qsizetype keep = length(whole.size(), pageSize(version));
        // A cut that keeps nothing or keeps the whole book would not be the damage the row names.
        // It is reported as a setup error instead of letting the row pass for the wrong reason.
        if (keep <= 0 || keep >= whole.size())
            return QStringLiteral("the book has only %1 bytes").arg(whole.size());
        return writeBytes(path, whole.left(keep));
    };
}

// The standard book written whole, then the body of its first passage marked
// Null while its bytes stay: read as a Null body, the book would open.
Damage bodyMarkedNull(JetVersion version)
{
    return [=](const QString& path, const QString& scratch) {
        QByteArray book = standardBookBytes(scratch, version);
        const int size = pageSize(version);
        // Reads a little-endian 32-bit number. Each byte goes through uchar first, because a plain
        // char of 0x80 or more may be negative and would spread its sign over the higher bytes.
        const auto u32 = [&](qsizetype at) {
            return quint32(uchar(book[at])) | quint32(uchar(book[at + 1])) << 8 |
                   quint32(uchar(book[at + 2])) << 16 | quint32(uchar(book[at + 3])) << 24;
        };
        // tblMain's definition follows the catalog's, on page 2.
        quint32 definition = 3;
        // Walks forward to the first page whose type byte is 0x02, a table definition. The size
        // test comes first, so the type byte is read only from a page that lies wholly inside the
        // file.
        while (qsizetype(definition + 1) * size <= book.size() && book[definition * size] != 0x02)
            ++definition;
        for (qsizetype at = 0; at + size <= book.size(); at += size) {
            // A page qualifies when its type byte is 0x01, a data page, and the number at offset 4
            // names the definition page found above; data pages of other tables are passed over.
            if (book[at] != 0x01 || u32(at + 4) != definition)
                continue;
            // Row 0 ends at the page's end, with its null mask; body is column 3.
            const qsizetype mask = at + size - 1;
            // Bit 3 of the mask stands for column 3, counted from 0, and a cleared bit means Null.
            // A mask of 0x0F becomes 0x07: the other three columns keep their state and the body's
            // bytes stay in the row.
            book[mask] = char(book[mask] & ~0x08);
            return writeBytes(path, book);
        }
        return QStringLiteral("no data page of tblMain");
    };
}

// The tables are copied into the lambda, since the row runs it long after the caller's temporary
// list is gone. The writer's own error text becomes the reason the setup failed.
Damage tables(std::vector<JetTableData> data)
{
    return [data](const QString& path, const QString&) {
        QString error;
        return writeJetDatabase(path, data, JetVersion::Jet4, &error) ? QString() : error;
    };
}

// Drops the last column from the definition and the last value from every row together, so the
// file stays consistent and the missing column is its sole difference from the standard book.
JetTableData threeColumnBook()
{
    JetTableData table = bookTable(standardBookRows());
    table.columns.pop_back();
    for (auto& row : table.rows)
        row.pop_back();
    return table;
}

// Same columns and rows as the standard book; the name alone differs, so a failure to open can be
// put down to the missing tblMain.
JetTableData otherTable()
{
    JetTableData table = bookTable(standardBookRows());
    table.name = QStringLiteral("tblOther");
    return table;
}

// Replaces whole records of the standard book, addressed by mycounter, which starts at 1 while the
// vector starts at 0: {41, row} replaces rows[40]. The number must lie between 1 and the record
// count, as the index is not checked.
std::vector<BookRow> bookWith(std::initializer_list<std::pair<int, BookRow>> changes)
{
    std::vector<BookRow> rows = standardBookRows();
    for (const auto& [mycounter, row] : changes)
        rows[std::size_t(mycounter - 1)] = row;
    return rows;
}

// Resetting the optional makes the writer store Null, which is different from storing 0; the other
// fields keep their standard values.
BookRow withoutId(int mycounter)
{
    BookRow row = standardBookRow(mycounter);
    row.id.reset();
    return row;
}

BookRow withoutCounter(int mycounter)
{
    BookRow row = standardBookRow(mycounter);
    row.mycounter.reset();
    return row;
}

// QVERIFY and QCOMPARE return from this helper when they fail, not from the test that called it.
// The test is marked as failed, but its remaining lines still run.
void writeIni(const QString& path, const QByteArray& body)
{
    // A fresh run may have no settings directory yet; mkpath creates the missing parents and also
    // succeeds when they already exist.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(file.write(body), body.size());
}

// The effective user decides file access. Root passes over permission bits, so rows that rely on
// them must be skipped.
bool isRoot()
{
    return geteuid() == 0;
}

// A named pipe at path. Opening it to read waits for a writer, so a watchdog
// plays the writer after a while; whether it had to tells a hang from a
// program that never waited on the pipe.
class PipeWatchdog
{
public:
    explicit PipeWatchdog(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_made = mkfifo(m_path.constData(), 0600) == 0;
        // The thread starts last, once every member it uses has been constructed, and not at all
        // when the pipe could not be made; the destructor relies on m_made for the same
        // distinction.
        if (m_made)
            m_thread = std::thread([this] { run(); });
    }
    // Ending has three steps: ask the thread to stop, free it if it is blocked in open(), then
    // join it. Destroying a std::thread that is still joinable would terminate the whole test
    // program.
    ~PipeWatchdog()
    {
        m_stop = true;
        // Lets a watchdog that is still waiting for a reader go.
        while (m_made && !m_done) {
            // Opening a pipe to read with O_NONBLOCK returns at once and completes a writer's
            // pending open(). It is repeated until m_done is set, because the thread may be
            // between its last look at m_stop and its own open() when the first attempt is made.
            const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0)
                ::close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (m_thread.joinable())
            m_thread.join();
    }
    bool made() const { return m_made; }
    // True when the program was still waiting on the pipe after two seconds.
    bool hadToRelease() const { return m_released; }

private:
    void run()
    {
        // Waits 200 times 10 ms, about two seconds, in short naps, so that a destructor that sets
        // m_stop is noticed within one nap.
        for (int i = 0; i < 200 && !m_stop; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (!m_stop) {
            // Set before open(), which may block and which is what frees the reader. By the time a
            // hung program goes on, the flag is already up for hadToRelease().
            m_released = true;
            // Opening for writing blocks until somebody has the pipe open for reading. When the
            // program is waiting there, both opens complete, and closing without writing gives it
            // an end of file.
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0)
                ::close(fd);
        }
        m_done = true;
    }

    QByteArray m_path;
    // Needs no atomic: it is set before the thread starts and run() does not read it. The three
    // flags below are shared between the two threads.
    bool m_made = false;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_released{false};
    std::atomic<bool> m_done{false};
    std::thread m_thread;
};

} // namespace

// QTest::addColumn() and QFETCH carry values by meta-type, so these types must be declared to Qt.
// The macro specialises a Qt template and therefore stands outside the anonymous namespace.
Q_DECLARE_METATYPE(Damage)
Q_DECLARE_METATYPE(Reach)
Q_DECLARE_METATYPE(std::vector<BookRow>)

class DamagedInputsTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test calls the slot with the _data suffix first to fill the table, then runs the slot of
    // the same name once for each row. Slots without such a partner run once.
    void databaseThatCannotBeOpened_data();
    void databaseThatCannotBeOpened();
    void emptyBookEndsAtTheFirstDrawing();
    void nullNumberMetWhileReading_data();
    void nullNumberMetWhileReading();
    void nullIdMetByTheHeadersFill();
    void damagedSettings_data();
    void damagedSettings();
    void settingsThatCannotBeWritten_data();
    void settingsThatCannotBeWritten();
    void databaseGoneAfterStartUp();
    void settingsChangedByAnotherCopy();
    void namedPipeInPlaceOfAFile_data();
    void namedPipeInPlaceOfAFile();

private:
    // Kept out of the slots section, because Qt Test would otherwise take a private slot for a
    // test of its own.
    static void verifyEndedWithDrawingFailure(ProgramRun& run, const FileState& database,
                                              int messagesBefore);
};

// Checks the common end of every run that dies while drawing. messagesBefore is the number of
// messages expected ahead of the failure: 1 when the database could not be opened, since that is
// reported first, and 0 when it opened and a record was at fault.
void DamagedInputsTest::verifyEndedWithDrawingFailure(ProgramRun& run, const FileState& database,
                                                      int messagesBefore)
{
    QVERIFY(run.ended());
    // Exactly one: a second request to end would mean that the program went on working after the
    // first.
    QCOMPARE(run.platform().endedAtOnce, 1);
    const QList<ShownMessage>& shown = run.platform().messages;
    QCOMPARE(shown.size(), messagesBefore + 1);
    const ShownMessage& failure = shown.last();
    QCOMPARE(failure.icon, MessageIcon::Critical);
    QVERIFY2(failure.text.startsWith(QStringLiteral("Error: ")), qPrintable(failure.text));
    QVERIFY2(failure.text.endsWith(drawingFailureEnd()), qPrintable(failure.text));
    // The two checks above fix the beginning and the end of the text; being longer than both
    // together proves that there is a description in between.
    QVERIFY2(failure.text.size() > QStringLiteral("Error: ").size() + drawingFailureEnd().size(),
             "the failure has no description");
    QCOMPARE(ProgramRun::visibleWindows(), QStringList());
    QVERIFY(!gBusy);
    // The main window was unloaded before the message: the settings are saved.
    QCOMPARE(storedSettings(run.settingsPath()).keys(), kSevenKeys);
    QVERIFY(FileState::of(run.databasePath()) == database);
}

// Each row's Damage runs later, inside the test, because the paths do not exist until a ProgramRun
// has been made. needsNonRoot marks the row whose damage consists of permission bits.
void DamagedInputsTest::databaseThatCannotBeOpened_data()
{
    QTest::addColumn<Damage>("damage");
    QTest::addColumn<bool>("needsNonRoot");

    // Leaves the path empty and reports success: here the absence of the file is the damage.
    const auto none = [](const QString&, const QString&) { return QString(); };
    QTest::newRow("no VELMOR.MDB") << Damage(none) << false;
    QTest::newRow("zero-length file")
        << Damage([](const QString& path, const QString&) { return writeBytes(path, {}); })
        << false;
    QTest::newRow("a directory named VELMOR.MDB")
        << Damage([](const QString& path, const QString&) {
               return QDir().mkdir(path) ? QString() : QStringLiteral("mkdir failed");
           })
        << false;
    // The content is a whole, readable book, so the missing read permission is the one thing that
    // can stop it from opening.
    QTest::newRow("no read permission") << Damage([](const QString& path, const QString& scratch) {
        const QString error = writeBytes(path, standardBookBytes(scratch, JetVersion::Jet4));
        if (error.isEmpty() && !QFile::setPermissions(path, QFileDevice::WriteOwner))
            return QStringLiteral("chmod failed");
        return error;
    }) << true;
    QTest::newRow("100 random bytes") << Damage([](const QString& path, const QString&) {
        return writeBytes(path, randomBytes(1, 100));
    }) << false;
    QTest::newRow("three random pages") << Damage([](const QString& path, const QString&) {
        return writeBytes(path, randomBytes(2, 3 * 4096));
    }) << false;
    // The first page is real and the total length stays that of the whole book, so neither the
    // header nor the file size gives the damage away; it shows once a later page is read.
    QTest::newRow("a real header page, then random pages")
        << Damage([](const QString& path, const QString& scratch) {
               const QByteArray whole = standardBookBytes(scratch, JetVersion::Jet4);
               return writeBytes(path, whole.left(4096) + randomBytes(3, int(whole.size()) - 4096));
           })
        << false;
    for (const JetVersion version : {JetVersion::Jet3, JetVersion::Jet4}) {
        const char* name = version == JetVersion::Jet3 ? "Jet 3" : "Jet 4";
        QTest::addRow("%s cut after its first page", name)
            << cutBook(version, [](qsizetype, int page) { return qsizetype(page); }) << false;
        QTest::addRow("%s cut after two pages", name)
            << cutBook(version, [](qsizetype, int page) { return qsizetype(2 * page); }) << false;
        QTest::addRow("%s cut after three pages", name)
            << cutBook(version, [](qsizetype, int page) { return qsizetype(3 * page); }) << false;
        // The divisions are whole-number and run from left to right, so the cut falls on a page
        // boundary: 7 pages of 4096 bytes give 7 / 2 = 3 pages, or 12288 bytes.
        QTest::addRow("%s cut in half at a page boundary", name)
            << cutBook(version, [](qsizetype size, int page) { return size / page / 2 * page; })
            << false;
        QTest::addRow("%s without its last page", name)
            << cutBook(version, [](qsizetype size, int page) { return size - page; }) << false;
        QTest::addRow("%s cut in its first page", name)
            << cutBook(version, [](qsizetype, int page) { return qsizetype(page / 2); }) << false;
        QTest::addRow("%s with a Null body that holds bytes", name)
            << bodyMarkedNull(version) << false;
    }
    QTest::newRow("a link to nowhere") << Damage([](const QString& path, const QString& scratch) {
        return QFile::link(scratch + QStringLiteral("/gone.mdb"), path) ? QString()
                                                                        : QStringLiteral("link");
    }) << false;
    // Following this link leads back to itself until the system gives up, so opening fails
    // although a directory entry exists.
    QTest::newRow("a link to itself") << Damage([](const QString& path, const QString&) {
        return QFile::link(path, path) ? QString() : QStringLiteral("link");
    }) << false;
    QTest::newRow("no tblMain") << tables({otherTable()}) << false;
    QTest::newRow("tblMain with three columns") << tables({threeColumnBook()}) << false;
}

void DamagedInputsTest::databaseThatCannotBeOpened()
{
    QFETCH(Damage, damage);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot())
        QSKIP("running as root: a file without read permission can still be read");
    ProgramRun run;
    QVERIFY(run.isValid());
    // A damage that could not be made stops the row here, with its reason as the failure text;
    // otherwise a missing file could pass for the intended damage.
    const QString why = damage(run.databasePath(), run.scratchDir());
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Taken after the damage and before the start, so that any write by the program shows as a
    // difference at the end.
    const FileState database = FileState::of(run.databasePath());

    QVERIFY(!run.start());

    // The navigator reports what the store says, then the first drawing fails on
    // the missing recordset and repeats the description.
    const QList<ShownMessage>& shown = run.platform().messages;
    // The count is checked before the two messages are indexed.
    QCOMPARE(shown.size(), 2);
    QVERIFY(!shown[0].text.isEmpty());
    // The second message must carry the first one's text unchanged between the prefix and the
    // tail; for a first text "X" it reads "Error: X" followed by the tail.
    QCOMPARE(shown[1].text, QStringLiteral("Error: ") + shown[0].text + drawingFailureEnd());
    verifyEndedWithDrawingFailure(run, database, 1);
    if (needsNonRoot)
        QFile::setPermissions(run.databasePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

// Zero records is not an open error: one message is expected here in place of the two of a
// database that cannot be opened, which is why messagesBefore is 0.
void DamagedInputsTest::emptyBookEndsAtTheFirstDrawing()
{
    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), {}).isEmpty());
    const FileState database = FileState::of(run.databasePath());

    QVERIFY(!run.start());

    // The file opens; the drawing finds no current record.
    verifyEndedWithDrawingFailure(run, database, 0);
}

// Each row pairs a damaged record with the action that first brings it onto the page. perPage
// decides whether a record behind the first one on the page is met as well.
void DamagedInputsTest::nullNumberMetWhileReading_data()
{
    QTest::addColumn<std::vector<BookRow>>("rows");
    QTest::addColumn<int>("perPage");
    QTest::addColumn<Reach>("reach");
    QTest::addColumn<bool>("fails");

    QTest::newRow("Null id in the first record")
        << bookWith({{1, withoutId(1)}}) << 1 << Reach::StartUp << true;
    QTest::newRow("Null id in the third record, on a first page of three")
        << bookWith({{3, withoutId(3)}}) << 3 << Reach::StartUp << true;
    QTest::newRow("Null id in the second record, Next button")
        << bookWith({{2, withoutId(2)}}) << 1 << Reach::NextButton << true;
    QTest::newRow("Null id in record 41, scroll-bar trough")
        << bookWith({{41, withoutId(41)}}) << 1 << Reach::ScrollTrough << true;
    // Eight steps of five lead from 1 to 41, and a page of four there holds records 41 to 44. The
    // damaged one is the last of them and is met on the same step as in the row above.
    QTest::newRow("Null id in record 44, on a page of four, scroll-bar trough")
        << bookWith({{44, withoutId(44)}}) << 4 << Reach::ScrollTrough << true;
    QTest::newRow("Null id in record 100, thumb dragged over it")
        << bookWith({{100, withoutId(100)}}) << 1 << Reach::ScrollDrag << true;
    QTest::newRow("Null id in record 73, the Persian option")
        << bookWith({{73, withoutId(73)}}) << 1 << Reach::PersianOption << true;
    QTest::newRow("Null id in record 80, a search")
        << bookWith({{80, withoutId(80)}}) << 1 << Reach::SearchNext << true;
    QTest::newRow("Null mycounter, sorted last, Last button")
        << bookWith({{100, withoutCounter(100)}}) << 1 << Reach::LastButton << true;
    QTest::newRow("Null mycounter and id in the last record, Last button, page of ten")
        << bookWith({{158, BookRow{std::nullopt, std::nullopt, QStringLiteral("Closing 3"),
                                   QStringLiteral("Body.")}}})
        << 10 << Reach::LastButton << true;
    // Only the first record's mycounter names the section: a Null one further
    // down the page is never read as a number.
    QTest::newRow("Null mycounter second on the page, thumb dragged to 158")
        << bookWith({{100, withoutCounter(100)}}) << 2 << Reach::ScrollTo158 << false;
}

void DamagedInputsTest::nullNumberMetWhileReading()
{
    QFETCH(std::vector<BookRow>, rows);
    QFETCH(int, perPage);
    QFETCH(Reach, reach);
    QFETCH(bool, fails);

    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), rows).isEmpty());
    // The page size goes in through the settings file, so it already holds for the first drawing;
    // a menu click would come too late for the start-up rows.
    writeIni(run.settingsPath(),
             QByteArray("[Settings]\nParagraphsPerPage=") + QByteArray::number(perPage) + '\n');
    const FileState database = FileState::of(run.databasePath());

    frmMain* main = run.start();
    if (reach == Reach::StartUp) {
        QVERIFY(!main);
        verifyEndedWithDrawingFailure(run, database, 0);
        return;
    }
    QVERIFY(main);
    // The damage is not reported before the reader comes to it: opening the book and drawing the
    // first page stay silent.
    QCOMPARE(run.messages(), QStringList());

    switch (reach) {
    // Already handled by the return above; the case is there so that the switch names every Reach.
    case Reach::StartUp:
        break;
    case Reach::NextButton:
        main->datVelmor->button(RecordNavigator::Next)->click();
        break;
    case Reach::LastButton:
        main->datVelmor->button(RecordNavigator::Last)->click();
        break;
    case Reach::ScrollTrough:
        // From 1 by fives: 6, 11, ... 41; only the last step meets the record.
        for (int i = 0; i < 8 && !run.ended(); ++i) {
            main->hsbVelmor->triggerAction(QAbstractSlider::SliderPageStepAdd);
            // Requires the end on the eighth step and on no earlier one: after i = 6 the reader is
            // at 36 and running, after i = 7 at 41 and ended.
            QVERIFY(run.ended() == (i == 7));
        }
        break;
    case Reach::ScrollDrag:
        // With the slider held down, each setSliderPosition() acts as a drag movement. 20, 60 and
        // 99 are intact, 100 is the damaged record, and 101 is tried only if the program has not
        // ended by then.
        main->hsbVelmor->setSliderDown(true);
        for (int position : {20, 60, 99, 100, 101}) {
            if (run.ended())
                break;
            main->hsbVelmor->setSliderPosition(position);
        }
        if (!run.ended())
            main->hsbVelmor->setSliderDown(false);
        break;
    case Reach::ScrollTo158:
        main->hsbVelmor->setSliderDown(true);
        main->hsbVelmor->setSliderPosition(158);
        main->hsbVelmor->setSliderDown(false);
        // The record without a mycounter sorts behind 158, so 158 is the first of the two on this
        // page and the Null one the second. This check makes sure that the drag really arrived
        // there.
        QCOMPARE(fieldNumber(main->recordset()->field(FieldCounter)), 158.0);
        break;
    case Reach::PersianOption:
        main->optSection[1]->click();
        break;
    case Reach::SearchNext:
        // The full stop is part of the search text: without it "Persian passage 7" would also
        // match passages 70 to 79.
        main->txtFind->setText(QStringLiteral("Persian passage 7."));
        QTest::keyClick(main->txtFind, Qt::Key_Return);
        break;
    }

    if (!fails) {
        QVERIFY(!run.ended());
        QCOMPARE(run.messages(), QStringList());
        QVERIFY(main->close());
        QCOMPARE(storedSettings(run.settingsPath()).keys(), kSevenKeys);
        QVERIFY(FileState::of(run.databasePath()) == database);
        return;
    }
    verifyEndedWithDrawingFailure(run, database, 0);
    // The page size that was in use must survive the failure, so the save wrote the run's real
    // settings and did not fall back to defaults.
    QCOMPARE(storedSettings(run.settingsPath()).value(QStringLiteral("ParagraphsPerPage")),
             QString::number(perPage));
}

// Records 50 and 120 have no id. Filling the headers list passes over both without drawing them,
// so the list must open without a message and leave the reader where it was.
void DamagedInputsTest::nullIdMetByTheHeadersFill()
{
    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), bookWith({{50, withoutId(50)}, {120, withoutId(120)}}))
                 .isEmpty());
    const FileState database = FileState::of(run.databasePath());
    frmMain* main = run.start();
    QVERIFY(main);
    // Moves off the first record, so that a list that put the reader back to position 0 would be
    // noticed.
    main->datVelmor->button(RecordNavigator::Next)->click();
    const QString page = main->pageText();
    int drawn = 0;
    // Connected after the Next click, so the count covers just what happens while the list is
    // filled. It must stay 0, as a redraw would disturb the page behind the list.
    connect(main, &frmMain::pageDrawn, this, [&] { ++drawn; });

    main->mnuView[1]->trigger();

    QVERIFY(!run.ended());
    QCOMPARE(run.messages(), QStringList());
    QVERIFY(!gBusy);
    QCOMPARE(drawn, 0);
    QCOMPARE(main->pageText(), page);
    QCOMPARE(main->recordset()->position(), 1);
    QWidget* headers = ProgramRun::openWindow(QStringLiteral("frmHeaders"));
    QVERIFY(headers);
    auto* list = headers->findChild<QListWidget*>(QStringLiteral("lstAll"));
    QVERIFY(list);
    // Every record is still listed: 2 headings, 71 + 82 passages.
    QCOMPARE(list->count(), 155);

    // The row of the record without a number jumps nowhere, and the list closes.
    const QList<QListWidgetItem*> rows =
        list->findItems(QStringLiteral("Arabic 49"), Qt::MatchEndsWith);
    QCOMPARE(rows.size(), 1);
    list->setCurrentItem(rows.first());
    QTest::keyClick(list, Qt::Key_Return);
    // Lets pending events run, so the list window has had its chance to close before the visible
    // windows are compared.
    ProgramRun::settle();
    QVERIFY(!run.ended());
    QCOMPARE(run.messages(), QStringList());
    QCOMPARE(main->recordset()->position(), 1);
    QCOMPARE(ProgramRun::visibleWindows(), QStringList{QStringLiteral("frmMain")});

    // The reader goes on; drawing the record itself is what fails.
    main->datVelmor->button(RecordNavigator::Next)->click();
    QCOMPARE(main->recordset()->position(), 2);
    QVERIFY(!run.ended());
    // The index starts at 0, so 48 is the 49th entry. It leads to record 50, "Arabic 49", the same
    // one whose row in the list jumped nowhere; drawing it needs the number, and the program ends.
    main->cboSection->setCurrentIndex(48);
    verifyEndedWithDrawingFailure(run, database, 0);
}

// starts tells the two outcomes apart: content that is ignored or usable lets the program run,
// while a known key whose value does not convert ends it. In the ending rows the font columns are
// placeholders that the test does not read.
void DamagedInputsTest::damagedSettings_data()
{
    QTest::addColumn<QByteArray>("ini");
    QTest::addColumn<bool>("starts");
    QTest::addColumn<int>("fontSize");     // in use once started
    QTest::addColumn<QString>("fontName"); // in use once started

    const QString times = QStringLiteral("Times New Roman");
    QTest::newRow("binary garbage") << randomBytes(7, 3000) << true << 12 << times;
    // The length 18 is given explicitly because the text contains NUL bytes; without it the
    // QByteArray would stop at the very first byte and be empty.
    QTest::newRow("binary garbage with NUL bytes and a section")
        << QByteArray("\x00\xff[Settings\x00]\n\xfe=\x01\n", 18) + randomBytes(8, 500) << true << 12
        << times;
    // Also needs its explicit length, 25: 11 bytes for the section line, 9 for the key and its
    // equals sign, 4 of garbage and the line end.
    QTest::newRow("garbage in a known key")
        << QByteArray("[Settings]\nFontSize=\xff\xfe\x00\x01\n", 25) << false << 0 << QString();
    // The three spellings name one setting, and the last line in the file gives 24, although the
    // second is spelled just as the program writes it.
    QTest::newRow("a key in three letter cases, the last one counts")
        << QByteArray("[Settings]\nFONTSIZE=20\nFontSize=14\nfontsize=24\n") << true << 24 << times;
    QTest::newRow("a key in two letter cases, neither as written")
        << QByteArray("[Settings]\nfontsize=20\nFONTSIZE=24\n") << true << 24 << times;
    // Values under another section are not taken over, so the defaults 12 and Times New Roman are
    // expected, not 30 and Arial.
    QTest::newRow("missing section")
        << QByteArray("[Other]\nFontSize=30\nFontName=Arial\n") << true << 12 << times;
    QTest::newRow("keys outside any section")
        << QByteArray("FontSize=30\nFontName=Arial\n") << true << 12 << times;
    QTest::newRow("a font name of 20000 letters")
        << QByteArray("[Settings]\nFontName=") + QByteArray(20000, 'x') + '\n'
        << true << 12 << QString(20000, QLatin1Char('x'));
    // 32767 is the largest value of a qint16, the type in which the test compares FontSize; one
    // more would not fit.
    QTest::newRow("the largest font size")
        << QByteArray("[Settings]\nFontSize=32767\n") << true << 32767 << times;
    QTest::newRow("a negative font size")
        << QByteArray("[Settings]\nFontSize=-12\n") << true << -12 << times;
    QTest::newRow("ParagraphsPerPage that does not convert")
        << QByteArray("[Settings]\nParagraphsPerPage=1,5\n") << false << 0 << QString();
}

void DamagedInputsTest::damagedSettings()
{
    QFETCH(QByteArray, ini);
    QFETCH(bool, starts);
    QFETCH(int, fontSize);
    QFETCH(QString, fontName);

    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
    writeIni(run.settingsPath(), ini);
    const FileState database = FileState::of(run.databasePath());
    const FileState settings = FileState::of(run.settingsPath());

    frmMain* main = run.start();
    if (!starts) {
        QVERIFY(!main);
        QCOMPARE(run.platform().messages.size(), 1);
        QCOMPARE(run.platform().messages[0].text,
                 QStringLiteral("Error:\r\n\r\nYou need Sarvanex in order for this program to "
                                "work. Get it by calling ") +
                     QLatin1String(kMakerPhone));
        QCOMPARE(run.platform().messages[0].icon, MessageIcon::Critical);
        QCOMPARE(run.platform().endedAtOnce, 1);
        QCOMPARE(ProgramRun::visibleWindows(), QStringList());
        // Unlike the end after a failed drawing, this one does not save: the damaged settings file
        // must be left exactly as it was.
        QVERIFY(FileState::of(run.settingsPath()) == settings);
        QVERIFY(FileState::of(run.databasePath()) == database);
        return;
    }
    QVERIFY(main);
    QCOMPARE(run.messages(), QStringList());
    QCOMPARE(gSettings.FontSize, qint16(fontSize));
    QCOMPARE(gSettings.FontName, fontName);
    QCOMPARE(main->pageText(),
             QStringLiteral("From the Arabic\r\n\r\nOpening of the Arabic section."));
    // Shown and painted in that font, then in another.
    QVERIFY(QTest::qWaitForWindowExposed(main));
    // grab() forces a complete painting into a pixmap, so extreme sizes and the very long font
    // name really pass through the text drawing.
    main->grab();
    main->mnuFont[1]->trigger();
    main->grab();

    QVERIFY(main->close());
    QVERIFY(!run.ended());
    // The saved file reads back as what was in use, and each key is there once.
    const QMap<QString, QString> stored = storedSettings(run.settingsPath());
    QCOMPARE(stored.keys(), kSevenKeys);
    // 14 comes from the font menu used above, not from the row, which is why the row's fontSize is
    // compared before that click and not here.
    QCOMPARE(stored.value(QStringLiteral("FontSize")), QStringLiteral("14"));
    QCOMPARE(stored.value(QStringLiteral("FontName")), fontName);
    QCOMPARE(readSettings(run.settingsPath()), gSettings);
    QVERIFY(FileState::of(run.databasePath()) == database);
    QVERIFY(lastSaveSucceeded());
}

void DamagedInputsTest::settingsThatCannotBeWritten_data()
{
    QTest::addColumn<QString>("blocker"); // what stands where the settings go
    QTest::addColumn<bool>("needsNonRoot");
    QTest::newRow("the settings directory is a file") << QStringLiteral("file") << false;
    QTest::newRow("the settings file is a directory") << QStringLiteral("directory") << false;
    QTest::newRow("a read-only settings directory") << QStringLiteral("read-only") << true;
}

// All three blockers must end alike: the program runs and closes normally, one message is shown,
// lastSaveSucceeded() is false, and whatever stands in the way is untouched.
void DamagedInputsTest::settingsThatCannotBeWritten()
{
    QFETCH(QString, blocker);
    QFETCH(bool, needsNonRoot);
    if (needsNonRoot && isRoot())
        QSKIP("running as root: a read-only directory can still be written");

    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
    const QString settingsDir = QFileInfo(run.settingsPath()).absolutePath();
    // The path whose state must not change: the settings directory's own path when a file stands
    // there, otherwise the path of the settings file.
    QString watched = settingsDir;
    if (blocker == QLatin1String("file")) {
        QVERIFY(writeBytes(settingsDir, "not a directory").isEmpty());
    } else if (blocker == QLatin1String("directory")) {
        QVERIFY(QDir().mkpath(run.settingsPath()));
        watched = run.settingsPath();
    } else {
        writeIni(run.settingsPath(), "[Settings]\nFontSize=14\n");
        // The file has to be written before write permission is taken away. The execute bit stays,
        // since a directory cannot be entered without it and the file's FontSize of 14 could then
        // not be read.
        QVERIFY(QFile::setPermissions(settingsDir, QFileDevice::ReadOwner | QFileDevice::ExeOwner));
        watched = run.settingsPath();
    }
    const FileState before = FileState::of(watched);
    const FileState database = FileState::of(run.databasePath());

    frmMain* main = run.start();
    QVERIFY(main);
    // A folder where the file belongs is said at once, and left alone at the end.
    const QStringList unread{
        settingsNotReadMessage(run.settingsPath(), QStringLiteral("it is a folder, not a file"))};
    const bool folder = blocker == QLatin1String("directory");
    QCOMPARE(run.messages(), folder ? unread : QStringList());
    QCOMPARE(gSettings.FontSize, qint16(blocker == QLatin1String("read-only") ? 14 : 12));
    main->mnuPara[3]->trigger();

    // Closing tries to save; the failure is said and nothing else breaks.
    QVERIFY(main->close());
    QVERIFY(!run.ended());
    QVERIFY(!lastSaveSucceeded());
    // One message in each case, but from different moments: the folder was reported at start-up
    // and closing adds nothing, while in the other two cases the message comes from the failed
    // save.
    QCOMPARE(run.messages().size(), 1);
    QCOMPARE(run.platform().messages.front().icon, MessageIcon::Critical);
    QVERIFY(run.messages().front().contains(run.settingsPath()));
    QVERIFY(FileState::of(watched) == before);
    QVERIFY(FileState::of(run.databasePath()) == database);
    // Without the owner's write permission nothing inside the directory could be removed
    // afterwards.
    if (needsNonRoot)
        QFile::setPermissions(settingsDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                               QFileDevice::ExeOwner);
}

void DamagedInputsTest::databaseGoneAfterStartUp()
{
    // The book is read whole when the navigator opens it; the file going away
    // afterwards changes nothing the reader sees.
    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
    frmMain* main = run.start();
    QVERIFY(main);
    // Removed after the first page is up, so the option, the headers list and the Last button
    // below have to work without the file.
    QVERIFY(QFile::remove(run.databasePath()));
    main->optSection[1]->click();
    QCOMPARE(main->pageText(), QStringLiteral("1. Persian 1\r\n\r\nBody of Persian passage 1."));
    main->mnuView[1]->trigger();
    ProgramRun::settle();
    QVERIFY(ProgramRun::visibleWindows().contains(QStringLiteral("frmHeaders")));
    main->datVelmor->button(RecordNavigator::Last)->click();
    QCOMPARE(main->windowTitle(), QStringLiteral("Velmor Words: From the Persian"));
    QCOMPARE(run.messages(), QStringList());
    QVERIFY(!run.ended());
    // Nothing that was done since may have created the file again, not even an empty one.
    QVERIFY(!QFile::exists(run.databasePath()));
}

void DamagedInputsTest::settingsChangedByAnotherCopy()
{
    // Another copy of the program, or the reader with an editor, writes the
    // file while this one runs: the copy that closes last wins for the seven
    // keys, and what else the file holds is kept.
    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
    frmMain* main = run.start();
    QVERIFY(main);
    main->mnuPara[4]->trigger();
    // Replaces the whole file while the program runs: one key with another value, one in different
    // letter case, one that is not among the seven, and a foreign section.
    writeIni(run.settingsPath(),
             "[Settings]\nParagraphsPerPage=7\nFONTSIZE=30\nWindowState=2\n[Other]\nKeep=1\n");

    QVERIFY(main->close());
    const QMap<QString, QString> stored = storedSettings(run.settingsPath());
    // WindowState sorts behind ParagraphsPerPage, so appending it keeps the list in key order. The
    // equality also shows that FONTSIZE did not stay beside FontSize as an eighth entry.
    QCOMPARE(stored.keys(), kSevenKeys + QStringList{QStringLiteral("WindowState")});
    // The 4 chosen in the menu beats the 7 written later by the other side, and the 12 in use
    // beats its 30.
    QCOMPARE(stored.value(QStringLiteral("ParagraphsPerPage")), QStringLiteral("4"));
    QCOMPARE(stored.value(QStringLiteral("FontSize")), QStringLiteral("12"));
    QSettings file(run.settingsPath(), QSettings::IniFormat);
    QCOMPARE(file.value(QStringLiteral("Other/Keep")).toString(), QStringLiteral("1"));
}

void DamagedInputsTest::namedPipeInPlaceOfAFile_data()
{
    QTest::addColumn<bool>("database"); // else the settings file
    QTest::newRow("VELMOR.MDB is a named pipe") << true;
    QTest::newRow("Velmor.ini is a named pipe") << false;
}

void DamagedInputsTest::namedPipeInPlaceOfAFile()
{
    QFETCH(bool, database);
    ProgramRun run;
    // With the pipe in the database's place no book is written, since its path must be free for
    // mkfifo(). In both rows the settings directory is created first, because mkfifo() does not
    // make missing parents.
    if (database) {
        QVERIFY(QDir().mkpath(QFileInfo(run.settingsPath()).absolutePath()));
    } else {
        QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
        QVERIFY(QDir().mkpath(QFileInfo(run.settingsPath()).absolutePath()));
    }
    // Declared after run and so destroyed before it: the watchdog's destructor opens the pipe by
    // its path, which must still exist then, or a blocked thread could not be freed.
    PipeWatchdog pipe(database ? run.databasePath() : run.settingsPath());
    QVERIFY(pipe.made());

    frmMain* main = run.start();

    // Nothing waits for a writer that never comes.
    QVERIFY(!pipe.hadToRelease());
    if (database) {
        QVERIFY(!main);
        // The same two messages as for any other database that cannot be opened: the report on the
        // file, then the failed drawing.
        QCOMPARE(run.platform().messages.size(), 2);
        QVERIFY(run.ended());
    } else {
        QVERIFY(main);
        QCOMPARE(run.messages(),
                 QStringList{settingsNotReadMessage(run.settingsPath(),
                                                    QStringLiteral("it is not an ordinary file"))});
    }
}

// Supplies main(), which creates the application object the widgets need and runs the slots. The
// moc file is included below because the Q_OBJECT class is defined in this source file and not in
// a header.
QTEST_MAIN(DamagedInputsTest)
#include "tst_damaged_inputs.moc"
