#pragma once
// The book's text source, the input of velmor-db build (tools/README.md
// describes the format): records of mycounter, id, header and body.

#include "jet_writer.h"

#include <QString>

#include <vector>

struct BookSource
{
    std::vector<BookRow> rows;
    std::vector<int> lines; // the line where each record begins
};

// Reads the source text (UTF-8). false: error says where and why.
[[nodiscard]] bool parseBookSource(const QString& text, BookSource* source, QString* error);

// Why the records are not numbered 1 to N in reading order, or an empty string.
QString bookNumberingError(const BookSource& source);
