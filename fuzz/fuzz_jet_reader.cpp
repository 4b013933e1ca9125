// SPDX-License-Identifier: GPL-3.0-or-later
// Opens a database from the input bytes and reads every table of its catalog,
// system tables included. The reader must turn any input into rows or an error,
// and reading a table in parts on several threads must give the same rows, or
// the same error, as reading it page after page.

#include "jet_reader.h"
#include "same_in_parts.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    JetDatabase db;
    const QByteArray bytes =
        QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
    if (!db.openData(bytes, QStringLiteral("input")))
        return 0;
    // A catalog may name one table many times; a few dozen reads show all there is.
    int budget = 64;
    for (const JetTableEntry& table : db.tables()) {
        if (budget-- == 0)
            break;
        std::vector<JetField> fields;
        std::vector<JetRow> rows;
        qsizetype cells = 0;
        const bool ok = db.scanRows(table.name, fields, [&](const JetRow& row) {
            for (const JetValue& v : row)
                if (const JetDate* date = std::get_if<JetDate>(&v))
                    cells += jetDateText(*date).size();
            cells += qsizetype(row.size());
            rows.push_back(row);
            return true;
        });
        if (!ok && db.errorString().isEmpty())
            __builtin_trap();
        if (!fuzzing::sameInParts(db, table.name, ok, rows))
            __builtin_trap();
    }
    return 0;
}
