// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The database file as the system gives it to the Jet reader: opened
// read-only without waiting, only when it is a plain file, read at offsets,
// and asked whether it changed since it was opened. Every system call the
// reader makes on its file is here.

#include <QString>
#include <QtGlobal>

namespace jet {

class JetFile
{
public:
    JetFile() = default;
    ~JetFile();
    JetFile(const JetFile&) = delete;
    JetFile& operator=(const JetFile&) = delete;

    // Opens path, or throws the Sentence failure that says why not (missing,
    // a folder, not a plain file, unreadable). A named pipe or a device put
    // where the file was is refused, never waited on: what is checked is the
    // file opened, whatever the path names meanwhile.
    void open(const QString& path);
    void close();
    bool isOpen() const { return m_fd >= 0; }

    // The file's size when it was opened.
    qint64 size() const { return m_opened.size; }

    // Reads length bytes at offset into data (no file position is kept, so
    // several threads may read at once). false when the file ends first or
    // cannot be read, with errno set for the latter.
    bool readAt(qint64 offset, char* data, qint64 length) const;

    // True when the file's content may differ from what it was at the open:
    // its size, modification or change time is no longer the same.
    bool changedSinceOpened() const;

private:
    // What tells the file's content apart: a write in place changes the
    // modification and change times.
    struct Identity
    {
        qint64 size = 0;
        qint64 modified = 0; // nanoseconds
        qint64 changed = 0;
        friend bool operator==(const Identity&, const Identity&) = default;
    };
    bool identity(Identity& out) const;

    int m_fd = -1;
    Identity m_opened;
};

} // namespace jet
