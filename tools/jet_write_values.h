// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer's value layer: texts in the file's encoding, numbers and dates as
// the format keeps them, a cell checked against its column's type, and long
// values placed on long-value pages.

#include "jet_write_pages.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <utility>
#include <vector>

namespace jetwrite {

// The name Access gives the type, for messages.
QString typeName(JetFieldType type);
// Text as the file stores it; throws, naming where, on a character it cannot hold.
QByteArray encodeText(const QString& s, const Format& fmt, const Place& where);
// A date as Access stores it (days since 30 December 1899).
double accessDate(const QDateTime& dt);

struct Cell
{
    bool null = true;
    QByteArray bytes;   // fixed: the value; variable: the stored text or memo bytes
    bool truth = false; // Boolean
};

// A cell's value for a column of the type; throws, naming where, on a value the
// column cannot hold. maxChars bounds a Text value; scale is a Decimal's.
Cell encodeCell(const JetCell& value, JetFieldType type, int maxChars, int scale, const Format& fmt,
                const Place& place);

// Places long values (memos too long for their row) on long-value pages.
class LongValueWriter
{
public:
    LongValueWriter(PageFile& file, const Format& fmt) : m_file(file), m_fmt(fmt) {}

    // One row when the value fits, otherwise a chain of rows that each begin
    // with the pointer to the next. Returns the memo header's length-and-flags
    // word and the first row's pointer.
    std::pair<quint32, quint32> add(const QByteArray& data);
    // Writes the page being filled.
    void finish();

private:
    quint32 addRow(const QByteArray& row);
    QByteArray& row(quint32 pointer);
    void flushHeldPages();

    PageFile& m_file;
    Format m_fmt;
    int m_page = -1; // the long-value page being filled
    RowPage m_open;
    std::vector<std::pair<int, RowPage>> m_heldPages; // full long-value pages of a chain
};

} // namespace jetwrite
