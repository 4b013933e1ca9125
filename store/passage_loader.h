// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The loading of tblMain from an Access file into a passage table, at once or
// begun ahead on a thread of its own. passage_loader.cpp is the one file of
// the passage store that knows the Jet reader.

#include "passage_table.h"

#include <QString>

#include <future>
#include <optional>

// Loads tblMain of the Access file at path into memory, sorted stably by
// mycounter: a number as it is, a text read with readNumber as the finds read it,
// Null and NaN last. Rows already in that order are kept as they are (one pass
// tells). The file is opened read-only and never written. On failure returns
// nullopt and sets error to a description a reader understands.
[[nodiscard]] std::optional<PassageTable> loadPassageTable(const QString& path, QString& error);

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
