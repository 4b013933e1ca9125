// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_file.h"

#include "file_names.h"
#include "jet_format.h"

#include <QFile>

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace jet {

// Holds one read-only descriptor on a file, together with the size and times the file had at its
// opening. open() sets both and refuses whatever is not a plain file; readAt() then reads through
// the descriptor, and changedSinceOpened() takes a fresh identity to compare with the stored one.
// close() resets both, and runs before every opening as well as from the destructor.
JetFile::~JetFile()
{
    close();
}

void JetFile::open(const QString& path)
{
    close();
    const QString name = fileNameForDisplay(path);
    // Opened by its bytes, so that a name that is not UTF-8 opens as given.
    // Without O_NONBLOCK a named pipe put where the file was would hold the
    // open until something writes to it.
    const int fd =
        ::open(nativeFileName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT || errno == ENOTDIR)
            failWith(QStringLiteral("The file \"%1\" does not exist.").arg(name));
        failWith(QStringLiteral("The file \"%1\" cannot be read (%2).")
                     .arg(name, qt_error_string(errno)));
    }
    // Stored before the checks because identity() asks m_fd, so a refusal below has to close it
    // again.
    m_fd = fd;
    struct stat st = {};
    QString refused;
    if (::fstat(fd, &st) != 0 || !identity(m_opened))
        refused = QStringLiteral("The file \"%1\" cannot be read (%2).")
                      .arg(name, qt_error_string(errno));
    else if (S_ISDIR(st.st_mode))
        refused = QStringLiteral("\"%1\" is a folder, not a database file.").arg(name);
    else if (!S_ISREG(st.st_mode))
        refused =
            QStringLiteral("\"%1\" is not a plain file, so it is not a database file.").arg(name);
    // The sentence is complete by now, so close() may overwrite errno without spoiling the reason
    // given.
    if (!refused.isEmpty()) {
        close();
        failWith(refused);
    }
}

void JetFile::close()
{
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
    m_opened = Identity{};
}

bool JetFile::readAt(qint64 offset, char* data, qint64 length) const
{
    qint64 got = 0;
    while (got < length) {
        // pread may deliver less than asked for, so each turn continues at offset + got.
        const ssize_t r = ::pread(m_fd, data + got, std::size_t(length - got), off_t(offset + got));
        if (r < 0 && errno == EINTR)
            continue;
        if (r <= 0)
            return false;
        got += r;
    }
    return true;
}

bool JetFile::identity(Identity& out) const
{
    struct stat st = {};
    if (::fstat(m_fd, &st) != 0)
        return false;
    const auto nanoseconds = [](const timespec& t) {
        return qint64(t.tv_sec) * 1'000'000'000 + t.tv_nsec;
    };
    out = {qint64(st.st_size), nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
    return true;
}

bool JetFile::changedSinceOpened() const
{
    if (m_fd < 0)
        return false;
    Identity now;
    // A file that can no longer be asked counts as changed.
    return !identity(now) || !(now == m_opened);
}

} // namespace jet
