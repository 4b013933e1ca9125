// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings_files.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

// Makes the system calls beneath the settings store and hands their failures back as errno values
// or as words. reasonFor supplies the words, phrased to follow "because"; readWholeFile calls it
// itself, while makeFolders, writeAndSync and diskRefusal return a number for the caller to pass
// on to it. A save goes through makeFolders, lockFileKind, readWholeFile, writeAndSync and, after
// the rename, syncFolder, in that order. diskRefusal and processRuns help to explain a lock that
// was not obtained. The functions share no state.
QString reasonFor(int error)
{
    switch (error) {
    case ENOSPC:
    case EDQUOT:
        return QStringLiteral("there is no space left on the disk");
    case EACCES:
    case EPERM:
        return QStringLiteral("you do not have permission to use it");
    case EROFS:
        return QStringLiteral("the disk is read-only");
    case EISDIR:
        return QStringLiteral("it is a folder, not a file");
    case ENOTDIR:
        return QStringLiteral("a part of its path is a file, not a folder");
    case EFBIG:
        return QStringLiteral("the file would be larger than the system allows");
    case EIO:
        return QStringLiteral("the disk reported an error");
    default:
        break;
    }
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

namespace {

QString tooLarge(qint64 maxBytes)
{
    return QStringLiteral("it is larger than %1 MiB, far more than a settings file holds")
        .arg(maxBytes / (1024 * 1024));
}

} // namespace

FileRead readWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& whyNot)
{
    // O_NONBLOCK lets the open of a named pipe without a writer return at once, and O_NOCTTY keeps
    // a terminal from becoming the controlling one. The kind is checked on the open descriptor, so
    // it is that of the very file read.
    const int fd =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        // Both mean that no such file exists: whyNot stays untouched, so readSettings takes the
        // defaults without a message.
        if (errno == ENOENT || errno == ENOTDIR)
            return FileRead::Missing;
        whyNot = reasonFor(errno);
        return FileRead::Failed;
    }
    struct stat st = {};
    FileRead result = FileRead::Read;
    if (::fstat(fd, &st) != 0) {
        whyNot = reasonFor(errno);
        result = FileRead::Failed;
    } else if (S_ISDIR(st.st_mode)) {
        whyNot = reasonFor(EISDIR);
        result = FileRead::Failed;
    } else if (!S_ISREG(st.st_mode)) {
        whyNot = QStringLiteral("it is not an ordinary file");
        result = FileRead::Failed;
    } else if (st.st_size > maxBytes) {
        whyNot = tooLarge(maxBytes);
        result = FileRead::Failed;
    } else {
        // bytes changes only from here on; a failure in the loop leaves a part of the file in it.
        bytes.clear();
        bytes.reserve(qsizetype(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                bytes.append(buffer, qsizetype(n));
                if (bytes.size() > maxBytes) { // grown since the fstat
                    whyNot = tooLarge(maxBytes);
                    result = FileRead::Failed;
                    break;
                }
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                whyNot = reasonFor(errno);
                result = FileRead::Failed;
                break;
            }
        }
    }
    ::close(fd);
    return result;
}

int makeFolders(const QString& dir)
{
    struct stat st = {};
    const QByteArray path = QFile::encodeName(dir);
    if (::stat(path.constData(), &st) == 0)
        return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
    const QString parent = QFileInfo(dir).absolutePath();
    // For /a/b/c with only /a there, the calls go up to /a, then b and c are made on the way back.
    if (parent != dir) {
        if (const int error = makeFolders(parent))
            return error;
    }
    // EEXIST covers another process making the folder after the stat.
    if (::mkdir(path.constData(), 0777) == 0 || errno == EEXIST)
        return 0;
    return errno;
}

int writeAndSync(int fd, const QByteArray& bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            return errno;
        }
        done += n;
    }
    // write only hands the bytes to the kernel; without the fsync, the rename that follows could
    // survive a crash while the data did not.
    return ::fsync(fd) == 0 ? 0 : errno;
}

void syncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

int diskRefusal(const QString& folder)
{
    struct statvfs disk = {};
    if (::statvfs(QFile::encodeName(folder).constData(), &disk) != 0)
        return 0;
    // f_files is 0 on file systems that give no inode count; that must not pass for full.
    if (disk.f_bavail == 0 || (disk.f_files > 0 && disk.f_favail == 0))
        return ENOSPC;
    return (disk.f_flag & ST_RDONLY) != 0 ? EROFS : 0;
}

LockFileKind lockFileKind(const QString& path, qint64 maxBytes)
{
    struct stat st = {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return LockFileKind::None; // missing, or for the lock's own open to report
    if (S_ISDIR(st.st_mode))
        return LockFileKind::Folder;
    if (!S_ISREG(st.st_mode) || st.st_size > maxBytes)
        return LockFileKind::NotALock;
    return LockFileKind::Lock;
}

bool processRuns(qint64 pid)
{
    // Signal 0 sends nothing and only checks the target. pid must be positive, as lockReason
    // ensures: 0 and negative numbers address groups of processes.
    return ::kill(pid_t(pid), 0) == 0 || errno == EPERM;
}
