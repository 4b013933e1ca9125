// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The book's text source, the input of velmor-db build (tools/README.md
// describes the format): records of mycounter, id, header and body.

#include "book_table.h"

#include <QString>
#include <QStringDecoder>

#include <optional>
#include <vector>

class QIODevice;

// Reads a source (UTF-8) record by record, a line at a time, so that a book of
// any length takes the same memory.
class BookSourceReader
{
public:
    // Reads from source, which must be open and stay so while the reader is used.
    explicit BookSourceReader(QIODevice* source);

    // The next record; false at the end of the source or at its first fault,
    // and then error() says where and why (a fault in the text itself is
    // reported before any other, wherever it lies).
    [[nodiscard]] bool next(BookRow* row);
    // The line where the record last read begins.
    int recordLine() const { return m_recordLine; }
    // Empty at the end of a well-formed source.
    QString error() const { return m_error; }

private:
    std::optional<QString> readLine();
    std::optional<QString> peekLine();
    void parseLine(const QString& line);
    void startRecord(const QString& rest);
    void finishRecord();
    void field(const QString& name, const QString& rest);
    QString literals(const QString& text) const;
    std::optional<qint32> number(const QString& text, const QString& what) const;
    [[noreturn]] void fail(const QString& what) const;
    void checkRestIsText();

    QIODevice* m_source;
    QStringDecoder m_utf8{QStringDecoder::Utf8};
    int m_line = 0; // the line last read
    std::optional<QString> m_peeked;
    std::optional<BookRow> m_current;
    int m_currentLine = 0;
    bool m_hasHeader = false;
    bool m_hasBody = false;
    std::optional<BookRow> m_ready;
    int m_readyLine = 0;
    int m_recordLine = 0;
    bool m_done = false;
    QString m_error;
};

struct BookSource
{
    std::vector<BookRow> rows;
    std::vector<int> lines; // the line where each record begins
};

// Reads a whole source text. false: error says where and why.
[[nodiscard]] bool parseBookSource(const QString& text, BookSource* source, QString* error);

// Why the records are not numbered 1 to N in reading order, or an empty string.
// Only the records' mycounter and lines are read.
QString bookNumberingError(const BookSource& source);
