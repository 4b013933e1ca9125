// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The book's table, tblMain, as the writer takes it: its definition, a record
// as a row, and a whole book written in one call.

#include "jet_writer.h"

#include <QString>

#include <optional>
#include <vector>

// One record of the book: mycounter, id, header, body; nullopt is Null.
struct BookRow
{
    std::optional<qint32> mycounter;
    std::optional<qint32> id;
    std::optional<QString> header;
    std::optional<QString> body;
};

// The table tblMain of the book's layout: mycounter (Long Integer), id (Long
// Integer), header (Text 255), body (Memo).
JetTableDefinition bookTableDefinition();
// A record as a row of that table.
std::vector<JetCell> bookCells(const BookRow& row);
// The table holding rows as given.
JetTableData bookTable(const std::vector<BookRow>& rows);

[[nodiscard]] bool writeBookDatabase(const QString& path, const std::vector<BookRow>& rows,
                                     JetVersion version, QString* error = nullptr);
