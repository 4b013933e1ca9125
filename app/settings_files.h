// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings store's contact with the system: every call it makes on its
// file, its folder, its lock and the disk they lie on. Failures come back as
// errno values or as reasons in words for the reader.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// An errno value as the end of "... because <reason>.".
QString reasonFor(int error);

enum class FileRead
{
    Missing,
    Read,
    Failed
};

// The whole file, read without waiting on anything that is not a plain file
// and without reading more than maxBytes: a larger file fails, saying so.
FileRead readWholeFile(const QString& path, qint64 maxBytes, QByteArray& bytes, QString& whyNot);

// mkdir -p that says why it stopped: 0, or an errno value.
int makeFolders(const QString& dir);

// Writes bytes to fd and waits until they are on the disk: 0, or an errno value.
int writeAndSync(int fd, const QByteArray& bytes);
// Waits until the folder's entries (a rename in it) are on the disk.
void syncFolder(const QString& folder);

// ENOSPC or EROFS when the disk that holds folder is full or read-only, else 0.
int diskRefusal(const QString& folder);

// What lies at a lock file's path, looked at without following a link or
// opening it: a lock is a plain file of at most maxBytes.
enum class LockFileKind
{
    None,
    Folder,
    Lock,
    NotALock
};
LockFileKind lockFileKind(const QString& path, qint64 maxBytes);

// True when a process of this number runs on this machine (also when it is
// another user's).
bool processRuns(qint64 pid);
