// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The writer's page layer: the file as numbered pages written in place, the
// header page, pages with a row table, and the usage maps of a table's pages.

#include "jet_write_format.h"

#include <QByteArray>
#include <QSaveFile>
#include <QString>

#include <vector>

namespace jetwrite {

inline constexpr int kMaxRowsPerPage = 255;

// A page with a row table (data, long-value or map rows) while it is filled.
struct RowPage
{
    quint32 owner = 0;
    bool longValues = false; // a long-value (LVAL) page
    std::vector<QByteArray> rows;
    int used = 0; // bytes of rows and their offsets
};

bool fits(const RowPage& page, int length, const Format& fmt);
// Adds the row to the page (which must have room) and returns its index there.
int addRowTo(RowPage& page, const QByteArray& row);
int freeSpace(const RowPage& page, const Format& fmt);
quint32 rowPointer(int page, int row);
// The page's bytes: its header and row offsets, the rows packed from its end.
QByteArray pageBytes(const RowPage& r, const Format& fmt);

// The output file. Pages are numbered as they are allocated and written in
// place when complete, in any order; the file is a temporary one beside the
// target until commit().
class PageFile
{
public:
    PageFile(const QString& path, const Format& fmt);
    int allocate();
    void write(int page, const QByteArray& bytes);
    void commit();

private:
    [[noreturn]] void failWrite();

    QSaveFile m_out; // discards the temporary file unless committed
    QString m_path;
    Format m_fmt;
    int m_count = 0;
};

// The data pages a table owns: a bit for each page of the file, so at most
// 64 KiB however large the table.
class OwnedPages
{
public:
    void add(int page)
    {
        if (m_bits.size() <= page / 8)
            m_bits.resize(std::max<qsizetype>(page / 8 + 1, 2 * m_bits.size()), '\0');
        m_bits[page / 8] = char(m_bits[page / 8] | (1 << (page % 8)));
        if (m_first < 0)
            m_first = page;
        m_last = page;
    }
    bool contains(int page) const
    {
        return page / 8 < m_bits.size() && (m_bits[page / 8] >> (page % 8)) & 1;
    }
    bool empty() const { return m_first < 0; }
    int first() const { return m_first; } // pages are added in ascending order
    int last() const { return m_last; }

private:
    QByteArray m_bits;
    int m_first = -1;
    int m_last = -1;
};

// A type-0 usage map: its first page, then a bitmap of Access's fixed size
// covering the pages from it.
QByteArray inlineMap(const OwnedPages& pages, const Format& fmt);
// A usage-map page (type 0x05): its header, then a bitmap of the pages from
// firstPage on.
QByteArray mapPageBytes(const OwnedPages& pages, int firstPage, const Format& fmt);

// The header page, masked as Access masks it; created is the file's creation
// time as an Access date.
QByteArray headerPage(const Format& fmt, double created);
// The time the file is written, or SOURCE_DATE_EPOCH where that is set.
QDateTime creationTime();

} // namespace jetwrite
