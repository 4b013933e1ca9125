// SPDX-License-Identifier: GPL-3.0-or-later
// velmor-db build: turns a book source (tools/README.md describes it) into tblMain.

#include "book_source.h"
#include "book_table.h"
#include "commands.h"
#include "file_names.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <cerrno>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n";
    return kUsageExit;
}

// A pipe or other stream read in blocks. QFile reads a line of a stream a byte
// per system call; QIODevice's own buffer asks readData for blocks.
class StreamSource : public QIODevice
{
public:
    explicit StreamSource(int fd) : m_fd(fd) {}
    ~StreamSource() override { ::close(m_fd); }

    bool isSequential() const override { return true; }
    // A failed read is not the end of the stream.
    bool atEnd() const override { return m_ended && QIODevice::atEnd(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        for (;;) {
            const ssize_t n = ::read(m_fd, data, std::size_t(maxSize));
            if (n >= 0) {
                m_ended = n == 0;
                return n;
            }
            if (errno != EINTR) {
                setErrorString(QString::fromLocal8Bit(std::strerror(errno)));
                return -1;
            }
        }
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    int m_fd;
    bool m_ended = false;
};

// The source opened by its bytes: a plain file as a QFile (which can be read
// again for a broken numbering's story), anything else as a stream.
std::unique_ptr<QIODevice> openSource(const QString& path, QString* error)
{
    const int fd = ::open(nativeFileName(path).constData(), O_RDONLY | O_CLOEXEC);
    struct stat info;
    if (fd < 0 || ::fstat(fd, &info) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return nullptr;
    }
    if (!S_ISREG(info.st_mode)) {
        auto stream = std::make_unique<StreamSource>(fd);
        stream->open(QIODevice::ReadOnly);
        return stream;
    }
    auto file = std::make_unique<QFile>();
    if (!file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        *error = file->errorString();
        ::close(fd);
        return nullptr;
    }
    return file;
}

// Where the writer puts a file whose name Qt cannot spell (bytes that are not
// UTF-8, see file_names.h): a name of its own in that folder, renamed to the
// real one by its bytes once complete. The folder is reached through its open
// descriptor (/proc/self/fd), so its own name may be any bytes too.
class OutputName
{
public:
    explicit OutputName(const QString& path) : m_path(path)
    {
        m_native = nativeFileName(path);
        if (fileNameFromNative(m_native).toUtf8() == m_native)
            return; // plain UTF-8: the writer takes it as it is
        QByteArray folder = m_native.left(m_native.lastIndexOf('/') + 1);
        if (folder.isEmpty())
            folder = ".";
        m_folder = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        m_folderError = errno;
        // A name no file has yet, so that nothing of the user's is replaced.
        const QString stem =
            QStringLiteral(".velmor-db-%1-").arg(QCoreApplication::applicationPid());
        int n = 0;
        do
            m_staged = stem + QString::number(n++) + QStringLiteral(".mdb");
        while (m_folder >= 0 && ::faccessat(m_folder, m_staged.toUtf8().constData(), F_OK, 0) == 0);
        m_base = m_native.mid(m_native.lastIndexOf('/') + 1);
    }
    ~OutputName()
    {
        if (m_folder >= 0) {
            ::unlinkat(m_folder, m_staged.toUtf8().constData(), 0);
            ::close(m_folder);
        }
    }

    // False, with error set, when the folder of a staged file cannot be opened.
    bool ready(QString* error) const
    {
        if (m_staged.isEmpty() || m_folder >= 0)
            return true;
        *error = QStringLiteral("cannot write %1: %2")
                     .arg(fileNameForDisplay(m_path),
                          QString::fromLocal8Bit(std::strerror(m_folderError)));
        return false;
    }
    // The name to give the writer.
    QString forWriter() const
    {
        if (m_staged.isEmpty())
            return m_path;
        return QStringLiteral("/proc/self/fd/%1/%2").arg(QString::number(m_folder), m_staged);
    }
    // A writer's message about forWriter(), as about the real name.
    QString message(QString text) const
    {
        return m_staged.isEmpty() ? text : text.replace(forWriter(), fileNameForDisplay(m_path));
    }
    // Moves the finished file to the real name; false with error set.
    bool place(QString* error)
    {
        if (m_staged.isEmpty())
            return true;
        if (::renameat(m_folder, m_staged.toUtf8().constData(), m_folder, m_base.constData()) !=
            0) {
            *error =
                QStringLiteral("cannot write %1: %2")
                    .arg(fileNameForDisplay(m_path), QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        return true;
    }

private:
    QString m_path;
    QByteArray m_native;
    QByteArray m_base;
    QString m_staged;
    int m_folder = -1;
    int m_folderError = 0;
};

// The first record whose mycounter is not its place in the book.
struct Misplaced
{
    int line = 0;
    std::optional<qint32> mycounter;
};

// Why the numbering is broken. A file is read again for the whole story (only
// each record's mycounter and line are kept); a source that cannot be read
// twice, such as a pipe, is described by its first misplaced record.
QString numberingError(QIODevice& source, const Misplaced& first, qint64 count)
{
    if (!source.isSequential() && source.seek(0)) {
        BookSourceReader reader(&source);
        BookSource numbers;
        BookRow row;
        while (reader.next(&row)) {
            numbers.rows.push_back(
                BookRow{row.mycounter, std::nullopt, std::nullopt, std::nullopt});
            numbers.lines.push_back(reader.recordLine());
        }
        const QString why = reader.error().isEmpty() ? bookNumberingError(numbers) : reader.error();
        if (!why.isEmpty())
            return why;
    }
    if (!first.mycounter)
        return QStringLiteral("line %1: the record has no mycounter").arg(first.line);
    return QStringLiteral("line %1: mycounter %2 is out of place: the records must stand in "
                          "reading order, numbered 1 to %3")
        .arg(QString::number(first.line), QString::number(*first.mycounter),
             QString::number(count));
}

} // namespace

int runBuild(const QStringList& args)
{
    QStringList paths;
    JetVersion version = JetVersion::Jet4;
    bool options = true;
    for (const QString& a : args) {
        if (options && a == QLatin1String("--"))
            options = false;
        else if (!options)
            paths << a;
        else if (a == QLatin1String("--jet3"))
            version = JetVersion::Jet3;
        else if (a == QLatin1String("--jet4"))
            version = JetVersion::Jet4;
        else if (a.startsWith(QLatin1String("--")))
            return usage();
        else
            paths << a;
    }
    if (paths.size() != 2)
        return usage();

    QTextStream err(stderr);
    const QString sourceName = fileNameForDisplay(paths[0]);
    QString why;
    const std::unique_ptr<QIODevice> opened = openSource(paths[0], &why);
    if (!opened) {
        err << "velmor-db: cannot read " << sourceName << ": " << why << "\n";
        return 1;
    }
    QIODevice& source = *opened;
    OutputName out(paths[1]);
    if (!out.ready(&why)) {
        err << "velmor-db: " << why << "\n";
        return 1;
    }

    // Records go to the file as they are read. A fault in the source outranks
    // a broken numbering, which outranks a value that cannot be stored, so
    // after either of the latter the rest of the source is still read.
    JetDatabaseWriter writer(out.forWriter(), {bookTableDefinition()}, version);
    BookSourceReader reader(&source);
    bool numbered = true; // records 1 to n so far carry mycounter 1 to n
    Misplaced misplaced;
    qint64 count = 0;
    BookRow row;
    while (reader.next(&row)) {
        ++count;
        if (numbered && !(row.mycounter && *row.mycounter == count)) {
            numbered = false;
            misplaced = {reader.recordLine(), row.mycounter};
        }
        if (numbered && writer.error().isEmpty())
            (void)writer.addRow(0, bookCells(row));
    }
    if (!reader.error().isEmpty()) {
        err << "velmor-db: " << sourceName << ": " << reader.error() << "\n";
        return 1;
    }
    if (!numbered) {
        err << "velmor-db: " << sourceName << ": " << numberingError(source, misplaced, count)
            << "\n";
        return 1;
    }
    if (!writer.error().isEmpty() || !writer.finish()) {
        err << "velmor-db: " << out.message(writer.error()) << "\n";
        return 1;
    }
    if (!out.place(&why)) {
        err << "velmor-db: " << why << "\n";
        return 1;
    }
    return 0;
}
