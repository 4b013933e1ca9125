// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The loading of tblMain from an Access file into a passage table, at once or
// begun ahead on a thread of its own. passage_loader.cpp is the one file of
// the passage store that knows the Jet reader.

#include "passage_table.h"

#include <QString>

#include <functional>
#include <future>
#include <optional>

// Loads tblMain of the Access file at path into memory, sorted stably by
// mycounter: a number as it is, a text read with readNumber as the finds read it,
// Null and NaN last. Rows already in that order are kept as they are (one pass
// tells). The file is opened read-only and never written. On failure returns
// nullopt and sets error to a description a reader understands.
// A file that changes while it is read is read once more; if it changes again
// the load fails, so a book is never made of two versions of its file.
[[nodiscard]] std::optional<PassageTable> loadPassageTable(const QString& path, QString& error);

// Where a load can be held, so that a test changes the file under it at a
// moment of its choosing: Opening before the file is opened, FirstRowRead
// once the table's first row is read and before the rest of it is. pause is
// called at both points of every reading, on the thread that reaches them;
// the program sets none.
enum class PassageLoadPoint
{
    Opening,
    FirstRowRead
};
void setPassageLoadPause(std::function<void(PassageLoadPoint)> pause);

// loadPassageTable begun on a thread of its own, so that the book loads while
// the program does other work; take() waits for it and gives its result.
// Destroying the load waits for it too.
class PassageTableLoad
{
public:
    explicit PassageTableLoad(const QString& path);
    ~PassageTableLoad();
    PassageTableLoad(const PassageTableLoad&) = delete;
    PassageTableLoad& operator=(const PassageTableLoad&) = delete;

    const QString& path() const { return m_path; }
    // What loadPassageTable(path(), error) returns; once only.
    [[nodiscard]] std::optional<PassageTable> take(QString& error);

private:
    struct Result
    {
        std::optional<PassageTable> rows;
        QString error;
    };
    QString m_path;
    std::future<Result> m_result;
};
