// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The page layer of the Jet reader: the file (or bytes in memory) as pages, the
// header on page 0, the row table of a page, and the usage maps that list a
// table's pages. Every page number, row number and row extent is checked here.

#include "jet_file.h"
#include "jet_format.h"

#include <QByteArray>

#include <array>
#include <functional>
#include <vector>

namespace jet {

// The pages a reader holds at one time, each in its own buffer.
enum class Slot
{
    Definition,
    Map,
    Data,
    MovedRow,
    LongValue,
    Count
};

struct RowBounds
{
    int start = 0;
    int end = 0;
    quint16 flags = 0;
};

inline constexpr quint16 kRowOffsetMask = 0x1FFF;
inline constexpr quint16 kRowFlagMask = 0xC000;
inline constexpr quint16 kRowPointer = 0x4000; // the row now lives where its first 4 bytes point
inline constexpr quint16 kRowMoved = 0x8000;   // a row at its new place
inline constexpr quint16 kRowDeleted = 0xC000;

class Pages
{
public:
    // Opens the file read-only, or takes the bytes, then reads the header.
    // displayName names the file in the Sentence failures thrown here. Only a
    // plain file opens: the open never waits (on a named pipe or a device), and
    // what was opened is what is checked, whatever the path names meanwhile.
    void openFile(const QString& path);
    void openData(const QByteArray& bytes, const QString& displayName);
    // Reads what other has open, with buffers of its own, so that another
    // thread can read pages beside other; other must stay open meanwhile.
    void readAlongside(const Pages& other);
    void close();

    const Layout& layout() const { return m_layout; }
    JetFormat format() const { return m_format; }
    int codePage() const { return m_codePage; }
    quint32 pageCount() const { return m_pageCount; }

    // Page n, valid until the slot's next page is read.
    const uchar* page(quint32 n, Slot slot);

    // Where row `row` of page n lies; the row table is checked against the page.
    RowBounds rowBounds(const uchar* p, quint32 n, int row) const;
    int rowCount(const uchar* p) const { return le16(p + m_layout.dataRowCount); }
    // Fails when the free-space count of page n (a data page at p) is not the
    // room its row table and rows leave.
    void checkFreeSpace(const uchar* p, quint32 n) const;
    // The table definition page that owns a data page.
    static quint32 owner(const uchar* p) { return le32(p + 4); }
    static bool isDataPageOf(const uchar* p, quint32 definitionPage)
    {
        return p[0] == kPageData && owner(p) == definitionPage;
    }
    static bool isLongValuePage(const uchar* p)
    {
        return p[0] == kPageData && std::memcmp(p + 4, "LVAL", 4) == 0;
    }

    // The bytes of the row a pointer addresses, on a data page (or, with
    // longValue, a long-value page). holder() names what holds the pointer; it
    // is called only for a message.
    QByteArray pointedRow(quint32 pointer, Slot slot, bool longValue,
                          const std::function<QString()>& holder);

    // The pages a usage map (the row at mapPointer) lists, ascending. what()
    // names the map in messages.
    std::vector<quint32> usageMap(quint32 mapPointer, const std::function<QString()>& what);

    QString beyondEnd(qint64 n) const;

    // True when the open file's content may differ from what it was at the
    // open: its size, modification or change time is no longer the same.
    // Never for bytes in memory.
    bool changedSinceOpened() const;

private:
    void readHeader();
    bool encryptedWith(quint32 key);

    QString m_name;
    Layout m_layout = kJet4;
    JetFormat m_format = JetFormat::Jet4;
    int m_codePage = 0;
    bool m_inMemory = false;
    QByteArray m_data;
    JetFile m_file;
    const JetFile* m_source = nullptr; // m_file, or the one of the Pages read alongside
    quint32 m_pageCount = 0;
    struct Buffer
    {
        quint32 page = 0xFFFFFFFF;
        QByteArray bytes;
    };
    std::array<Buffer, std::size_t(Slot::Count)> m_buffers;
};

} // namespace jet
