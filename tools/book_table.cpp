// SPDX-License-Identifier: GPL-3.0-or-later
#include "book_table.h"

// Maps book records to the rows of one table and passes them to the writer. bookCells() fills its
// cells by position in the column order given here, so the two must change together.
JetTableDefinition bookTableDefinition()
{
    return {QStringLiteral("tblMain"),
            {{QStringLiteral("mycounter"), JetColumnType::LongInteger, 0},
             {QStringLiteral("id"), JetColumnType::LongInteger, 0},
             {QStringLiteral("header"), JetColumnType::Text, 255},
             {QStringLiteral("body"), JetColumnType::Memo, 0}}};
}

std::vector<JetCell> bookCells(const BookRow& r)
{
    // A field without a value leaves its cell as constructed, distinct from 0 or an empty text.
    std::vector<JetCell> cells(4);
    if (r.mycounter)
        cells[0] = qint64(*r.mycounter);
    if (r.id)
        cells[1] = qint64(*r.id);
    if (r.header)
        cells[2] = *r.header;
    if (r.body)
        cells[3] = *r.body;
    return cells;
}

JetTableData bookTable(const std::vector<BookRow>& rows)
{
    JetTableData t;
    // Assigns only the definition part of t, leaving its rows alone.
    static_cast<JetTableDefinition&>(t) = bookTableDefinition();
    t.rows.reserve(rows.size());
    for (const BookRow& r : rows)
        t.rows.push_back(bookCells(r));
    return t;
}

bool writeBookDatabase(const QString& path, const std::vector<BookRow>& rows, JetVersion version,
                       QString* error)
{
    return writeJetDatabase(path, {bookTable(rows)}, version, error);
}
