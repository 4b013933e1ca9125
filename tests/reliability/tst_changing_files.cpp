// SPDX-License-Identifier: GPL-3.0-or-later
// The book file changed or swapped while the load ahead reads it. The load is
// held at a known point (setPassageLoadPause) and the file changed there, so
// each case happens every run: the book is read whole as one version of its
// file or not at all, and nothing waits on a file that is not a plain one.
#include "database_location.h"
#include "book_table.h"
#include "passage_loader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <atomic>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Rows enough for several pages in the first part of the table; "Old" and
// "New" books differ in every text and have the same layout, so one written
// over the other in place keeps the file's size.
constexpr int kRows = 2000;

std::vector<BookRow> book(const QString& word)
{
    std::vector<BookRow> rows;
    for (int i = 1; i <= kRows; ++i)
        rows.push_back(
            {i, i, QStringLiteral("%1 header %2").arg(word).arg(i, 5, 10, QLatin1Char('0')),
             QStringLiteral("%1 body of passage %2.").arg(word).arg(i, 5, 10, QLatin1Char('0'))});
    return rows;
}

QByteArray bookBytes(const QString& scratch, const QString& word)
{
    const QString path = scratch + QLatin1Char('/') + word + QStringLiteral(".mdb");
    QString error;
    if (!writeBookDatabase(path, book(word), JetVersion::Jet4, &error))
        qFatal("the writer refused the book: %s", qPrintable(error));
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes over the file in place, as `dd conv=notrunc` does, and gives
// it the modification time `modified`: the system's file clock ticks only
// every few milliseconds, and two writes within one tick would leave the
// same times.
bool overwriteInPlace(const QString& path, const QByteArray& bytes, const QDateTime& modified)
{
    QFile f(path);
    return f.open(QIODevice::ReadWrite) && f.write(bytes) == bytes.size() && f.flush() &&
           f.setFileTime(modified, QFileDevice::FileModificationTime);
}

QStringList headers(const PassageTable& table)
{
    QStringList texts;
    for (std::size_t r = 0; r < table.size(); ++r)
        texts << fieldText(table.value(r, FieldHeader));
    return texts;
}

// Plays the writer of a named pipe that a reader still waits on after a few
// seconds, so that a load blocked on it ends (and the test fails) instead of
// hanging.
class PipeRelease
{
public:
    explicit PipeRelease(const QString& path) : m_path(QFile::encodeName(path))
    {
        m_thread = std::thread([this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!m_done && std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            while (!m_done) {
                const int fd = ::open(m_path.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                if (fd >= 0) {
                    m_released = true;
                    ::close(fd);
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        });
    }
    ~PipeRelease() { finish(); }
    // Called once the load has ended; true when it had to be released.
    bool finish()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        return m_released;
    }

private:
    QByteArray m_path;
    std::atomic<bool> m_done = false;
    std::atomic<bool> m_released = false;
    std::thread m_thread;
};

} // namespace

class ChangingFilesTest : public QObject
{
    Q_OBJECT

private slots:
    void cleanup() { setPassageLoadPause({}); }

    void fileChangedUnderTheLoad_data();
    void fileChangedUnderTheLoad();
};

void ChangingFilesTest::fileChangedUnderTheLoad_data()
{
    QTest::addColumn<int>("point");      // a PassageLoadPoint
    QTest::addColumn<QString>("change"); // made there
    QTest::addColumn<bool>("everyReading");
    QTest::addColumn<QString>("error"); // with PATH for the path; empty: the new book whole

    const int opening = int(PassageLoadPoint::Opening);
    const int firstRow = int(PassageLoadPoint::FirstRowRead);
    QTest::newRow("overwritten in place after the first row, once")
        << firstRow << "overwrite" << false << QString();
    QTest::newRow("overwritten in place after the first row of each reading")
        << firstRow << "overwrite" << true
        << QStringLiteral("The file \"PATH\" was changed while it was being read, so it could not "
                          "be read as one version of itself.");
    QTest::newRow("overwritten in place before the open")
        << opening << "overwrite" << false << QString();
    QTest::newRow("a named pipe in its place before the open")
        << opening << "pipe" << false
        << QStringLiteral("\"PATH\" is not a plain file, so it is not a database file.");
    QTest::newRow("a folder in its place before the open")
        << opening << "folder" << false
        << QStringLiteral("\"PATH\" is a folder, not a database file.");
    QTest::newRow("removed before the open")
        << opening << "remove" << false << QStringLiteral("The file \"PATH\" does not exist.");
}

void ChangingFilesTest::fileChangedUnderTheLoad()
{
    QFETCH(int, point);
    QFETCH(QString, change);
    QFETCH(bool, everyReading);
    QFETCH(QString, error);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString scratch = dir.filePath(QStringLiteral("scratch"));
    QVERIFY(QDir().mkdir(scratch));
    const QByteArray oldBook = bookBytes(scratch, QStringLiteral("Old"));
    const QByteArray newBook = bookBytes(scratch, QStringLiteral("New"));
    QCOMPARE(newBook.size(), oldBook.size());

    // The book found the way start-up finds it; a day old, as a book is, so
    // that a write now shows in its times.
    const QString bookDir = dir.filePath(QStringLiteral("book"));
    QVERIFY(QDir().mkdir(bookDir));
    const QDateTime written = QDateTime::currentDateTime().addDays(-1);
    {
        QFile f(bookDir + QStringLiteral("/VELMOR.MDB"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(oldBook), oldBook.size());
        QVERIFY(f.setFileTime(written, QFileDevice::FileModificationTime));
    }
    const QString path = findDatabaseIn({bookDir});
    QCOMPARE(path, bookDir + QStringLiteral("/VELMOR.MDB"));
    const QByteArray encoded = QFile::encodeName(path);

    int readings = 0;
    QString failedChange;
    setPassageLoadPause([&](PassageLoadPoint reached) {
        if (int(reached) != point)
            return;
        ++readings;
        if (readings > 1 && !everyReading)
            return;
        bool made = true;
        if (change == QLatin1String("overwrite"))
            made = overwriteInPlace(path, readings % 2 == 1 ? newBook : oldBook,
                                    written.addSecs(readings));
        else if (!QFile::remove(path))
            made = false;
        else if (change == QLatin1String("pipe"))
            made = ::mkfifo(encoded.constData(), 0600) == 0;
        else if (change == QLatin1String("folder"))
            made = QDir().mkdir(path);
        if (!made)
            failedChange = change;
    });

    PipeRelease release(path);
    PassageTableLoad load(path);
    QString loadError;
    const std::optional<PassageTable> table = load.take(loadError);
    QVERIFY2(!release.finish(), "the load waited on the named pipe");
    QCOMPARE(failedChange, QString());
    QVERIFY(readings >= 1);
    if (error.isEmpty()) {
        QVERIFY2(table, qPrintable(loadError));
        QStringList expected;
        for (const BookRow& row : book(QStringLiteral("New")))
            expected << *row.header;
        QCOMPARE(headers(*table), expected);
    } else {
        QVERIFY(!table);
        QCOMPARE(loadError, QString(error).replace(QLatin1String("PATH"), path));
    }
}

QTEST_GUILESS_MAIN(ChangingFilesTest)
#include "tst_changing_files.moc"
