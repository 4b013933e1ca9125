// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_pages.h"

#include "file_names.h"

#include <cerrno>
#include <cmath>
#include <cstring>

namespace jet {

namespace {

// Turns a database file, or its bytes in memory, into checked pages, rows and page lists. Opening
// first drops the former source, then reads the header, which settles the layout and page count
// that the other methods depend on. From there page() serves whole pages, rowBounds() finds a row
// in one, pointedRow() follows a row pointer to a copy of its row, and usageMap() expands such a
// row into page numbers. What does not fit is thrown as a Failure.
constexpr int kHeaderBytes = kHeaderMaskStart + 128;
constexpr int kLastAceVersion = 6; // Access 2019
constexpr quint32 kCatalogDefinitionPage = 2;

} // namespace

void Pages::openFile(const QString& path)
{
    close();
    m_name = fileNameForDisplay(path);
    m_inMemory = false;
    m_file.open(path);
    // Set only once the opening has succeeded; after a failure m_source stays null from close().
    m_source = &m_file;
    readHeader();
}

bool Pages::changedSinceOpened() const
{
    return !m_inMemory && m_source && m_source->changedSinceOpened();
}

void Pages::openData(const QByteArray& bytes, const QString& displayName)
{
    close();
    m_name = displayName;
    m_inMemory = true;
    m_data = bytes;
    readHeader();
}

// Takes over what the other's header gave instead of reading it again, but keeps its own page
// buffers. The source is borrowed: the other's file must stay open for as long as this object
// reads from it.
void Pages::readAlongside(const Pages& other)
{
    close();
    m_name = other.m_name;
    m_layout = other.m_layout;
    m_format = other.m_format;
    m_codePage = other.m_codePage;
    m_inMemory = other.m_inMemory;
    m_data = other.m_data;
    m_source = other.m_inMemory ? nullptr : other.m_source;
    m_pageCount = other.m_pageCount;
}

void Pages::close()
{
    m_data.clear();
    // m_file is this object's own, so closing an object that reads alongside another leaves the
    // borrowed file open.
    m_file.close();
    m_source = nullptr;
    // Buffers are looked up by page number alone, so a page of the former file must not remain to
    // answer for the next one.
    for (Buffer& b : m_buffers)
        b = Buffer{};
    m_pageCount = 0;
    m_codePage = 0;
}

QString Pages::beyondEnd(qint64 n) const
{
    // The count is widened before the subtraction, so that with no pages the last page reads -1
    // and does not wrap around.
    return QStringLiteral("it is cut off: page %1 is beyond its end (its last page is %2)")
        .arg(QString::number(n), QString::number(qint64(m_pageCount) - 1));
}

// The pointer for a file's page holds until the same slot is asked for another page; a caller that
// needs two pages at once uses two slots.
const uchar* Pages::page(quint32 n, Slot slot)
{
    if (n >= m_pageCount)
        throw Failure{Failure::Kind::CutOff, beyondEnd(n)};
    // Widened before multiplying, since the offset can pass 32 bits: page 0x200000 of 4096 bytes
    // starts at 8 GiB.
    const qint64 at = qint64(n) * m_layout.pageSize;
    if (m_inMemory)
        return reinterpret_cast<const uchar*>(m_data.constData()) + at;
    Buffer& b = m_buffers[std::size_t(slot)];
    if (b.page != n) {
        // The buffer is marked as holding no page until the read succeeds; otherwise a failed read
        // would leave half-replaced bytes under the old number. No page has this number, as
        // readHeader() admits at most 0xFFFFFF pages.
        b.page = 0xFFFFFFFF;
        b.bytes.resize(m_layout.pageSize);
        // No file position is kept, so Pages read alongside share the file.
        if (!m_source->readAt(at, b.bytes.data(), m_layout.pageSize))
            throw Failure{Failure::Kind::CutOff,
                          QStringLiteral("page %1 cannot be read").arg(QString::number(n))};
        b.page = n;
    }
    return reinterpret_cast<const uchar*>(b.bytes.constData());
}

RowBounds Pages::rowBounds(const uchar* p, quint32 n, int row) const
{
    const int count = rowCount(p);
    // The row table is one 2-byte entry per row after the count: in Jet 4, three rows end it at 12
    // + 2 + 6 = 20.
    const int tableEnd = m_layout.dataRowCount + 2 + 2 * count;
    const auto where = [&] {
        return QStringLiteral("row %1 of page %2").arg(QString::number(row), QString::number(n));
    };
    if (tableEnd > m_layout.pageSize)
        damaged(QStringLiteral("page %1 claims more rows than fit on it").arg(QString::number(n)));
    if (row >= count)
        damaged(QStringLiteral("%1 does not exist").arg(where()));
    const quint16 raw = le16(p + m_layout.dataRowCount + 2 + 2 * row);
    RowBounds b;
    b.flags = raw & kRowFlagMask;
    b.start = raw & kRowOffsetMask;
    // A row ends where the one before it starts, and row 0 at the end of the page. With row 0 at
    // 4000 and row 1 at 3900, row 1 is the 100 bytes from 3900 up to 4000. Equal start and end
    // pass as an empty row.
    b.end =
        row == 0 ? m_layout.pageSize : (le16(p + m_layout.dataRowCount + 2 * row) & kRowOffsetMask);
    if (b.start < tableEnd || b.end > m_layout.pageSize || b.start > b.end)
        damaged(QStringLiteral("%1 lies outside its page").arg(where()));
    return b;
}

void Pages::checkFreeSpace(const uchar* p, quint32 n) const
{
    // Rows are packed down from the end of the page, so what lies between the
    // row table and the lowest row is free; Access keeps the count exact. A row
    // table too long for its page is rowBounds' to report.
    const int count = rowCount(p);
    const int tableEnd = m_layout.dataRowCount + 2 + 2 * count;
    if (tableEnd > m_layout.pageSize)
        return;
    // The last entry belongs to the lowest row. In Jet 4, three rows with the last at 3900 must
    // leave 3900 - 20 = 3880 bytes free; a page without rows must leave 4096 - 14 = 4082.
    const int lowest = count == 0 ? m_layout.pageSize : le16(p + tableEnd - 2) & kRowOffsetMask;
    const int free = le16(p + 2);
    if (lowest - tableEnd != free)
        damaged(QStringLiteral("page %1 gives %2 bytes as free, but its rows leave %3")
                    .arg(QString::number(n), QString::number(free),
                         QString::number(lowest - tableEnd)));
}

QByteArray Pages::pointedRow(quint32 pointer, Slot slot, bool longValue,
                             const std::function<QString()>& holder)
{
    // The upper 24 bits are the page and the low byte the row: 0x0A03 is row 3 of page 10.
    const quint32 n = pointer >> 8;
    const uchar* p = page(n, slot);
    const bool ok = longValue ? isLongValuePage(p) : p[0] == kPageData;
    if (!ok)
        damaged(QStringLiteral("%1 points to page %2, which is not a %3 page")
                    .arg(holder(), QString::number(n),
                         longValue ? QStringLiteral("long-value") : QStringLiteral("data")));
    checkFreeSpace(p, n);
    const RowBounds b = rowBounds(p, n, int(pointer & 0xFF));
    // A copy, so the row outlives the next use of the slot; usageMap() relies on this when it
    // loads map pages into the slot its own row came from.
    return QByteArray(reinterpret_cast<const char*>(p) + b.start, b.end - b.start);
}

// Returns the pages whose bits are set, ascending and each once. Both kinds of map end in
// addBits(), which differs only in where the bits lie and which page the first one stands for.
// `what` is called only to word a failure.
std::vector<quint32> Pages::usageMap(quint32 mapPointer, const std::function<QString()>& what)
{
    const QByteArray map = pointedRow(mapPointer, Slot::Map, false, what);
    const auto* m = reinterpret_cast<const uchar*>(map.constData());
    if (map.isEmpty())
        damaged(QStringLiteral("%1 is empty").arg(what()));
    std::vector<quint32> pages;
    const auto addBits = [&](const uchar* bits, qsizetype n, qint64 firstPage) {
        for (qsizetype i = 0; i < n; ++i) {
            if (bits[i] == 0)
                continue;
            for (int bit = 0; bit < 8; ++bit) {
                if (!((bits[i] >> bit) & 1))
                    continue;
                // Bits count from the lowest: with firstPage 100, bit 3 of byte 2 is page 100 + 16
                // + 3 = 119. Only a set bit beyond the end is an error, so a map may cover more
                // pages than the file has.
                const qint64 pg = firstPage + i * 8 + bit;
                if (pg >= m_pageCount)
                    throw Failure{Failure::Kind::CutOff, beyondEnd(pg)};
                pages.push_back(quint32(pg));
            }
        }
    };
    if (m[0] == 0) {
        if (map.size() < 5)
            damaged(QStringLiteral("%1 is cut short").arg(what()));
        // Kind 0 holds the bits in the row itself, after the kind byte and the 4-byte number of
        // the first page; a row of exactly 5 bytes lists no pages.
        addBits(m + 5, map.size() - 5, le32(m + 1));
    } else if (m[0] == 1) {
        // Kind 1 lists map pages, each all bits after its first 4 bytes. A Jet 4 map page covers
        // 4092 * 8 = 32736 pages, so the second entry starts at page 32736.
        const qint64 perPage = qint64(m_layout.pageSize - 4) * 8;
        for (qsizetype i = 0; 1 + 4 * (i + 1) <= map.size(); ++i) {
            const quint32 mapPage = le32(m + 1 + 4 * i);
            // An absent map page lists nothing, but its index still counts, so later entries keep
            // their ranges.
            if (mapPage == 0)
                continue;
            const uchar* p = page(mapPage, Slot::Map);
            if (p[0] != kPageUsageMap)
                damaged(QStringLiteral("%1 points to page %2, which is not a usage map page")
                            .arg(what(), QString::number(mapPage)));
            addBits(p + 4, m_layout.pageSize - 4, i * perPage);
        }
    } else {
        damaged(QStringLiteral("%1 is of an unknown kind").arg(what()));
    }
    std::sort(pages.begin(), pages.end());
    pages.erase(std::unique(pages.begin(), pages.end()), pages.end());
    return pages;
}

// The order of the steps matters: the version chooses the layout, the layout gives the length to
// unmask, and only unmasked bytes yield the code page, key and password.
void Pages::readHeader()
{
    const QString notAccess =
        QStringLiteral("The file \"%1\" is not an Access database.").arg(m_name);
    const qint64 size = m_inMemory ? m_data.size() : m_file.size();
    if (size == 0)
        failWith(QStringLiteral("The file \"%1\" is empty, so it is not an Access database.")
                     .arg(m_name));
    std::array<uchar, kHeaderBytes> h{};
    if (size < kHeaderBytes)
        failWith(notAccess);
    if (m_inMemory) {
        std::memcpy(h.data(), m_data.constData(), kHeaderBytes);
    } else if (!m_file.readAt(0, reinterpret_cast<char*>(h.data()), kHeaderBytes)) {
        failWith(QStringLiteral("The file \"%1\" cannot be read (%2).")
                     .arg(m_name, qt_error_string(errno)));
    }
    static const uchar magic[4] = {0x00, 0x01, 0x00, 0x00};
    // Sixteen bytes take in the text's closing zero, which ends right before the version byte at
    // 0x14.
    if (std::memcmp(h.data(), magic, 4) != 0 ||
        (std::memcmp(h.data() + 4, "Standard Jet DB", 16) != 0 &&
         std::memcmp(h.data() + 4, "Standard ACE DB", 16) != 0))
        failWith(notAccess);
    // One byte: 0 Jet 3, 1 Jet 4, 2 and up the ACE versions (Access 2010 writes 03 01).
    const int version = h[kHeaderVersion];
    if (version == 0) {
        m_layout = kJet3;
        m_format = JetFormat::Jet3;
    } else if (version == 1) {
        m_layout = kJet4;
        m_format = JetFormat::Jet4;
    } else if (version <= kLastAceVersion) {
        m_layout = kJet4;
        m_format = JetFormat::Ace;
    } else {
        failWith(QStringLiteral("The file \"%1\" is an Access database of an unknown version.")
                     .arg(m_name));
    }

    rc4(kHeaderMaskKey, 4, h.data() + kHeaderMaskStart, m_layout.maskedLength);
    m_codePage = le16(h.data() + kHeaderCodePage);
    const QString password =
        QStringLiteral("The file \"%1\" is protected by a password; Velmor cannot open it.")
            .arg(m_name);
    const quint32 key = le32(h.data() + kHeaderDatabaseKey);
    // Jet 4 masks its password area with the day of the file's creation.
    std::array<uchar, 4> dayMask{};
    if (!m_layout.jet3) {
        const double created = toDouble(h.data() + kHeaderCreationDate);
        // Converting a double outside the integer's range is undefined, so a damaged date leaves
        // the mask at zero. Day 36526 is 0x8EAE and gives the mask bytes AE 8E 00 00.
        if (std::isfinite(created) && std::abs(created) < 1e9) {
            const quint32 day = quint32(qint32(std::floor(created)));
            for (int i = 0; i < 4; ++i)
                dayMask[i] = uchar(day >> (8 * i));
        }
    }
    bool hasPassword = false;
    // No password means that every byte is zero once the day mask, repeated every four bytes, is
    // taken off.
    for (int i = 0; i < m_layout.passwordLength; ++i)
        hasPassword = hasPassword || (h[kHeaderPassword + i] ^ dayMask[i % 4]) != 0;
    // ACE files are encrypted only under a password, in a way Jet's page key
    // does not reveal, and their pages are then no business of this reader's.
    if (m_format == JetFormat::Ace && (key != 0 || hasPassword))
        failWith(password);

    if (size % m_layout.pageSize != 0)
        damaged(QStringLiteral("it is cut off: its length of %1 bytes is not a whole number "
                               "of %2-byte pages")
                    .arg(QString::number(size), QString::number(m_layout.pageSize)));
    // A row pointer has 24 bits for the page number.
    if (size / m_layout.pageSize > 0xFFFFFF)
        damaged(QStringLiteral("it is larger than an Access database can be"));
    // Must be set before encryptedWith(), whose page() call refuses every page while the count is
    // zero.
    m_pageCount = quint32(size / m_layout.pageSize);

    if (key != 0) {
        // A header that was never masked (or is damaged) also names a key; only
        // a catalog that the key decrypts shows the file to be encrypted.
        if (!encryptedWith(key))
            damaged(QStringLiteral("its header is damaged (it names an encryption key, but the "
                                   "file is not encrypted with it)"));
        failWith(QStringLiteral("The file \"%1\" is encrypted; Velmor reads only unencrypted "
                                "Access databases.")
                     .arg(m_name));
    }
    if (hasPassword)
        failWith(password);
}

bool Pages::encryptedWith(quint32 key)
{
    if (m_pageCount <= kCatalogDefinitionPage)
        return false;
    // Decrypted in a copy, because rc4() works in place and the page itself must stay as the file
    // has it.
    QByteArray catalog(
        reinterpret_cast<const char*>(page(kCatalogDefinitionPage, Slot::Definition)),
        m_layout.pageSize);
    // Jet encrypts page n with RC4 under the key XOR n.
    const quint32 pageKey = key ^ kCatalogDefinitionPage;
    // The key goes in lowest byte first: key 5 gives 5 XOR 2 = 7, so the bytes 07 00 00 00.
    const uchar keyBytes[4] = {uchar(pageKey), uchar(pageKey >> 8), uchar(pageKey >> 16),
                               uchar(pageKey >> 24)};
    // The keystream starts with the page, so the two bytes compared below can be decrypted without
    // the rest.
    rc4(keyBytes, 4, reinterpret_cast<uchar*>(catalog.data()), 2);
    return uchar(catalog[0]) == kPageTableDef && catalog[1] == 0x01;
}

} // namespace jet
