// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_write_rows.h"

#include <algorithm>

namespace jetwrite {

namespace {

constexpr int kMemoHeader = 12;

// The variable-column offsets and the end of the data, from the row's start.
QByteArray variableTable(const std::vector<int>& offsets, const Format& fmt, int varCount,
                         int nullMaskSize, const Place& where)
{
    // offsets holds each variable column's start, then the end of the data.
    const int dataEnd = offsets.back();
    QByteArray tail;
    if (fmt.jet4) {
        for (int i = varCount; i >= 0; --i)
            append16(tail, quint16(offsets[i]));
        append16(tail, quint16(varCount));
        return tail;
    }
    // Jet 3 offsets are one byte; for each multiple of 256 that the data reaches,
    // a jump byte names the first offset at or beyond it. Readers count
    // (row length - 1) / 256 jump bytes and ignore the last one when the data
    // does not reach that many multiples, so a dummy is added where the row's
    // length needs it.
    const int jumps = dataEnd / 256;
    const int base = dataEnd + (varCount + 1) + 1 + nullMaskSize;
    int written = jumps;
    if ((base + jumps - 1) / 256 != jumps) {
        written = jumps + 1;
        if ((base + written - 1) / 256 != written)
            fail(QStringLiteral("%1: a Jet 3 row with %2 variable-length columns cannot hold "
                                "its offsets")
                     .arg(where.describe(), QString::number(varCount)));
    }
    for (int i = varCount; i >= 0; --i)
        append8(tail, quint8(offsets[i] & 0xFF));
    if (written > jumps)
        append8(tail, 0xFF);
    for (int k = jumps - 1; k >= 0; --k) {
        int first = 0;
        while (offsets[first] < 256 * (k + 1))
            ++first;
        append8(tail, quint8(first));
    }
    append8(tail, quint8(varCount));
    return tail;
}

} // namespace

QByteArray buildRow(const TableLayout& t, const RowInput& in, const Format& fmt, const Place& where)
{
    const int ncols = int(t.columns.size());
    QByteArray row;
    if (fmt.jet4)
        append16(row, quint16(ncols));
    else
        append8(row, quint8(ncols));
    const int fixedStart = row.size();
    int fixedSize = 0;
    for (const ColumnLayout& c : t.columns)
        fixedSize = std::max(fixedSize, c.fixedOffset + c.fixedSize);
    row.append(QByteArray(fixedSize, '\0'));

    QByteArray nullMask((ncols + 7) / 8, '\0');
    std::vector<int> offsets;
    for (const ColumnLayout& c : t.columns) {
        const Cell& cell = in.cells[c.number];
        const bool present = c.type == JetFieldType::Boolean ? cell.truth : !cell.null;
        if (present)
            nullMask[c.number / 8] = char(nullMask[c.number / 8] | (1 << (c.number % 8)));
        if (c.fixed) {
            if (!cell.null && c.fixedSize > 0)
                row.replace(fixedStart + c.fixedOffset, c.fixedSize, cell.bytes);
            continue;
        }
    }
    for (const ColumnLayout& c : t.columns) {
        if (c.fixed)
            continue;
        offsets.push_back(row.size());
        const Cell& cell = in.cells[c.number];
        if (cell.null)
            continue;
        if (c.type == JetFieldType::Memo) {
            QByteArray header(kMemoHeader, '\0');
            if (in.memoOut[c.number]) {
                put32(header, 0, in.memoRef[c.number].first);
                put32(header, 4, in.memoRef[c.number].second);
                row.append(header);
            } else {
                put32(header, 0, quint32(cell.bytes.size()) | jet::kMemoInline);
                row.append(header);
                row.append(cell.bytes);
            }
        } else {
            row.append(cell.bytes);
        }
    }
    if (t.varCount > 0) {
        offsets.push_back(row.size());
        row.append(variableTable(offsets, fmt, t.varCount, nullMask.size(), where));
    }
    row.append(nullMask);
    return row;
}

} // namespace jetwrite
