// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_write_pages.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTimeZone>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>

#include <unistd.h>

namespace jetwrite {

// Builds the file's pages as byte arrays and writes them to their places. Rows gather in a
// RowPage: fits must agree before addRowTo, which tests nothing, and pageBytes then sets the rows
// out from the end of the page. The used field counts each row plus 2 bytes for its offset, so an
// empty Jet 4 page takes a row of up to 4080 bytes. A PageFile hands out page numbers with
// allocate, takes the bytes in any order with write, and completes the file with commit; failures
// are thrown.
bool fits(const RowPage& page, int length, const Format& fmt)
{
    return int(page.rows.size()) < kMaxRowsPerPage &&
           fmt.rowCountOffset + 2 + page.used + length + 2 <= fmt.pageSize;
}

int addRowTo(RowPage& page, const QByteArray& row)
{
    page.rows.push_back(row);
    page.used += row.size() + 2;
    return int(page.rows.size()) - 1;
}

int freeSpace(const RowPage& page, const Format& fmt)
{
    return fmt.pageSize - fmt.rowCountOffset - 2 - page.used;
}

// The row gets the low 8 bits, so it must stay below 256: page 5, row 3 is 0x503.
quint32 rowPointer(int page, int row)
{
    return (quint32(page) << 8) | quint32(row);
}

QByteArray pageBytes(const RowPage& r, const Format& fmt)
{
    QByteArray page(fmt.pageSize, '\0');
    put8(page, 0, jet::kPageData);
    put8(page, 1, 0x01);
    put16(page, 2, quint16(freeSpace(r, fmt)));
    if (r.longValues)
        page.replace(4, 4, "LVAL", 4);
    else
        put32(page, 4, r.owner);
    put16(page, fmt.rowCountOffset, quint16(r.rows.size()));
    int end = fmt.pageSize;
    for (size_t i = 0; i < r.rows.size(); ++i) {
        // Rows grow down from the page's end while their offsets grow up after the row count: in
        // Jet 4, rows of 100 and 50 bytes start at 3996 and 3946, noted at bytes 14 and 16.
        const int start = end - int(r.rows[i].size());
        put16(page, fmt.rowCountOffset + 2 + 2 * int(i), quint16(start));
        page.replace(start, r.rows[i].size(), r.rows[i]);
        end = start;
    }
    return page;
}

PageFile::PageFile(const QString& path, const Format& fmt) : m_out(path), m_path(path), m_fmt(fmt)
{
    // QSaveFile says only "not writable" of an existing file it may not
    // replace; the system says why (a read-only file system, no permission).
    const QByteArray name = QFile::encodeName(path);
    if (::access(name.constData(), F_OK) == 0 && ::access(name.constData(), W_OK) != 0)
        fail(QStringLiteral("cannot write %1: %2")
                 .arg(QDir::toNativeSeparators(path), qt_error_string(errno)));
    // Unbuffered, so that a full disk fails the write that meets it, with its reason.
    if (!m_out.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        failWrite();
}

int PageFile::allocate()
{
    if (m_count >= m_fmt.maxPages)
        fail(QStringLiteral("the database would be larger than a %1 file may be (%2)")
                 .arg(m_fmt.jet4 ? QStringLiteral("Jet 4") : QStringLiteral("Jet 3"),
                      m_fmt.jet4 ? QStringLiteral("2 GiB") : QStringLiteral("1 GiB")));
    return m_count++;
}

// A write cut short counts as a failure. bytes must not exceed a page, or they run into the next
// one.
void PageFile::write(int page, const QByteArray& bytes)
{
    if (!m_out.seek(qint64(page) * m_fmt.pageSize) || m_out.write(bytes) != bytes.size())
        failWrite();
}

void PageFile::commit()
{
    if (!m_out.commit())
        failWrite();
}

void PageFile::failWrite()
{
    fail(QStringLiteral("cannot write %1: %2")
             .arg(QDir::toNativeSeparators(m_path), m_out.errorString()));
}

QByteArray inlineMap(const OwnedPages& pages, const Format& fmt)
{
    const int first = pages.empty() ? 0 : pages.first();
    QByteArray map(5 + fmt.mapBitmapBytes, '\0');
    put32(map, 1, quint32(first));
    if (pages.empty())
        return map;
    // Bit 0 stands for first: pages 10, 12 and 19 set 0x05 in the first bitmap byte and 0x02 in
    // the second. The span from first to last must stay within fmt.inlineMapPages(), 512 in Jet 4,
    // or the index leaves the map.
    for (int p = first; p <= pages.last(); ++p)
        if (pages.contains(p))
            map[5 + (p - first) / 8] = char(map[5 + (p - first) / 8] | (1 << ((p - first) % 8)));
    return map;
}

QByteArray mapPageBytes(const OwnedPages& pages, int firstPage, const Format& fmt)
{
    QByteArray page(fmt.pageSize, '\0');
    put8(page, 0, jet::kPageUsageMap);
    put8(page, 1, 0x01);
    // Clips the loop to the pages that both this map page and the set cover, since a large file
    // needs several map pages. pages must not be empty here.
    const int end = std::min(pages.last() + 1, firstPage + fmt.pagesPerMapPage());
    for (int p = std::max(firstPage, pages.first()); p < end; ++p)
        if (pages.contains(p))
            page[4 + (p - firstPage) / 8] =
                char(page[4 + (p - firstPage) / 8] | (1 << ((p - firstPage) % 8)));
    return page;
}

QByteArray headerPage(const Format& fmt, double created)
{
    const jet::Layout& l = fmt.layout;
    QByteArray p(fmt.pageSize, '\0');
    put32(p, 0, 0x00000100);
    p.replace(4, 16, "Standard Jet DB\0", 16);
    put32(p, jet::kHeaderVersion, fmt.jet4 ? 1 : 0);
    // Constant in every file Access writes, both versions.
    static const quint8 kFixed[] = {0x00, 0x01, 0x00, 0x00, 0x01, 0x01, 0x00, 0x00,
                                    0x02, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00,
                                    0x04, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00};
    p.replace(jet::kHeaderMaskStart, int(sizeof kFixed), reinterpret_cast<const char*>(kFixed),
              int(sizeof kFixed));
    put16(p, jet::kHeaderCodePage, jet::kCodePageWestern);
    put32(p, jet::kHeaderDatabaseKey, 0); // not encrypted
    if (fmt.jet4) {
        // An empty password area, masked with the creation day as Access does.
        const quint32 day = quint32(qint32(std::floor(created)));
        for (int i = 0; i < l.passwordLength; i += 4)
            put32(p, jet::kHeaderPassword + i, day);
        put32(p, l.headerSortOrder, kSortOrderGeneral);
        quint64 bits;
        std::memcpy(&bits, &created, sizeof bits);
        put64(p, jet::kHeaderCreationDate, bits);
    } else {
        put16(p, l.headerSortOrder, kSortOrderGeneral);
    }
    // Last, because it masks the fields set above in place; a field in this range written later
    // would stay unmasked.
    jet::rc4(jet::kHeaderMaskKey, 4, reinterpret_cast<uchar*>(p.data()) + jet::kHeaderMaskStart,
             l.maskedLength);
    return p;
}

QDateTime creationTime()
{
    // SOURCE_DATE_EPOCH makes builds of the same source byte for byte the same.
    bool ok = false;
    // Unset or not a whole number leaves ok false, and the clock is used.
    const qint64 epoch = qEnvironmentVariable("SOURCE_DATE_EPOCH").toLongLong(&ok);
    if (ok)
        return QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc());
    return QDateTime::currentDateTimeUtc();
}

} // namespace jetwrite
