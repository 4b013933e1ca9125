// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_rows.h"

#include <QScopeGuard>
#include <QSet>

#include <algorithm>
#include <array>
#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>

namespace jet {

namespace {

// Four threads read a big table about 2.3 times as fast as one; more gain little
// while the loader joins the parts on one thread.
constexpr std::size_t kScanThreads = 4;

// Callers build this name only once a message needs it, so a scan without damage never pays for
// it.
QString usageMapName(const TableDef& def)
{
    return QStringLiteral("the page usage map of table \"%1\"").arg(def.name);
}

} // namespace

// Reads all the pages of the table's usage map on the calling thread. When the visitor stops early
// readPages returns false and the count check is skipped, since a partial scan would naturally
// fall short of the definition's count.
void Rows::scan(const TableDef& def, const JetDatabase::RowVisitor& visit,
                const std::vector<bool>* wanted)
{
    m_counts = {};
    const std::vector<quint32> pages =
        m_pages.usageMap(def.usedPages, [&] { return usageMapName(def); });
    // A moved row is read where it now stands, as every row is: its pointer row
    // only has to name it, and only it.
    QSet<quint32> named;
    // Checked as each pointer is met, so a second pointer to the same row fails the scan right
    // there.
    const auto claim = [&](const Pointer& p) { claimOnce(named, p); };
    if (readPages(def, pages, 0, pages.size(), wanted, visit, claim, m_counts))
        checkCount(def, m_counts);
}

// Worker threads read parts and call visit, while the calling thread takes the finished parts in
// order, checks their pointers, adds up their counts and calls done. Checks that span parts are
// left to the calling thread, which is what makes the failure reported the same one scan would
// meet first.
void Rows::scanInParts(const TableDef& def, int pagesPerPart,
                       const std::function<void(std::size_t parts)>& prepare,
                       const JetDatabase::PartRowVisitor& visit,
                       const std::function<void(std::size_t part)>& done)
{
    m_counts = {};
    const std::vector<quint32> pages =
        m_pages.usageMap(def.usedPages, [&] { return usageMapName(def); });
    const std::size_t perPart = std::size_t(std::max(pagesPerPart, 1));
    // Rounds up, so 10 pages at 4 per part make 3 parts. A table without pages still gets one
    // empty part, so prepare receives 1 and done(0) is called.
    const std::size_t partCount = std::max<std::size_t>((pages.size() + perPart - 1) / perPart, 1);
    // Runs before any worker starts, so the caller can set up its storage per part without
    // locking.
    prepare(partCount);

    // One worker fills a part without the lock, then sets finished under it. The calling thread
    // reads the other members only after seeing finished under the same lock.
    struct Part
    {
        std::vector<Pointer> pointers; // in the order the scan met them
        JetScanCounts counts;
        std::exception_ptr failure; // the first, where the part stopped
        bool finished = false;
    };
    // Sized once and never resized, because workers hold references to its elements.
    std::vector<Part> parts(partCount);
    std::mutex mutex;
    std::condition_variable finished;
    // A part is begun only a few parts ahead of the last one handed to done,
    // so that the parts read but not yet taken stay few.
    std::condition_variable room;
    // The number of parts given to done so far; read and written under mutex.
    std::size_t handed = 0;
    const std::size_t ahead = 2 * kScanThreads;
    std::atomic<std::size_t> next{0};
    // Set when the outcome is known: the parts not yet begun are not read.
    std::atomic<bool> stop{false};
    // hardware_concurrency() may return 0 when the number is unknown, which counts as one thread
    // here.
    const std::size_t threads = std::min<std::size_t>(
        {partCount, kScanThreads, std::max<std::size_t>(1, std::thread::hardware_concurrency())});
    bool threaded = threads >= 2;
    const auto work = [&] {
        // Each thread reads with pages, and so long values, of its own.
        Pages own;
        own.readAlongside(m_pages);
        Values values(own);
        values.start();
        Rows rows(own, values);
        // next++ gives each part to exactly one worker, lowest first, so the parts the calling
        // thread waits for are begun first.
        for (std::size_t k = next++; k < partCount && !stop; k = next++) {
            Part& part = parts[k];
            if (threaded) {
                std::unique_lock lock(mutex);
                // With ahead at 8, parts 0 to 7 may begin at once and part 8 waits until part 0
                // has been handed over.
                room.wait(lock, [&] { return k < handed + ahead || stop; });
                // Leaving a part unfinished blocks nobody: stop is set only when the calling
                // thread is on its way out and no longer waits for parts.
                if (stop)
                    break;
            }
            try {
                // Pointers are only recorded here, because a row in another part may point to the
                // same target. The last part ends at the end of the page list.
                rows.readPages(
                    def, pages, k * perPart, std::min(pages.size(), (k + 1) * perPart), nullptr,
                    [&](const JetRow& row) {
                        visit(k, row);
                        return true;
                    },
                    [&](const Pointer& p) { part.pointers.push_back(p); }, part.counts);
            } catch (...) {
                // An exception that left a thread's function would end the program. It is kept for
                // the calling thread, and the part is still marked finished so that the wait for
                // it ends.
                part.failure = std::current_exception();
            }
            const std::lock_guard lock(mutex);
            part.finished = true;
            finished.notify_one();
        }
    };
    std::vector<std::jthread> helpers;
    // Runs on return and on a throw alike, before the locals the workers use are destroyed.
    // Setting stop under the mutex keeps a worker from testing it, missing the wake-up and then
    // sleeping on; clearing helpers joins the threads.
    const auto joinHelpers = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            stop = true;
        }
        room.notify_all();
        helpers.clear();
    });
    for (std::size_t t = 0; threaded && t < threads; ++t) {
        try {
            helpers.emplace_back(work);
        } catch (const std::system_error&) {
            break; // the threads there are will do
        }
    }
    // Reached when one thread is enough or none could be started. The parts are then all read here
    // before the first done, so threaded must be off: handed cannot grow meanwhile, and waiting
    // for room would never end.
    if (helpers.empty()) {
        threaded = false;
        work();
    }

    // The parts in order, as a scan page after page meets them: their pointers,
    // then the first failure met.
    QSet<quint32> named;
    for (std::size_t k = 0; k < partCount; ++k) {
        Part& part = parts[k];
        {
            std::unique_lock lock(mutex);
            finished.wait(lock, [&] { return part.finished; });
        }
        // Done before the part's own failure is looked at, because these pointers were met before
        // it. A scan in page order would report a doubled pointer first.
        for (const Pointer& p : part.pointers)
            claimOnce(named, p);
        if (part.failure)
            std::rethrow_exception(part.failure);
        m_counts.plainRows += part.counts.plainRows;
        m_counts.movedRows += part.counts.movedRows;
        m_counts.deletedRows += part.counts.deletedRows;
        // Called without the lock, so workers can go on finishing parts meanwhile.
        done(k);
        {
            const std::lock_guard lock(mutex);
            handed = k + 1;
        }
        // Wakes all workers, since a single wake-up could reach one whose part is still too far
        // ahead.
        room.notify_all();
    }
    // Comes after the last done, so a table that holds too few rows fails only once every part has
    // been handed over. The caller must not rely on the parts until the whole call has succeeded.
    checkCount(def, m_counts);
}

// The key is the whole pointer, page and row together, so different rows of one page do not clash.
// The message names the second row that points there.
void Rows::claimOnce(QSet<quint32>& named, const Pointer& p)
{
    if (!named.contains(p.target)) {
        named.insert(p.target);
        return;
    }
    damaged(QStringLiteral("row %1 of page %2 points to a moved row that another row points to")
                .arg(QString::number(p.row), QString::number(p.page)));
}

void Rows::checkCount(const TableDef& def, const JetScanCounts& counts)
{
    // Access does not keep the count in step: its own files hold more live rows
    // than their definitions count (a system table 23 against 2), never fewer. Rows
    // it counts but no page holds are lost where the map or a row flag no longer
    // shows them.
    const qint64 read = counts.plainRows + counts.movedRows;
    // Deleted rows are not part of the sum. With a count of 5, reading 4 rows fails and reading 6
    // passes.
    if (read < def.rowCount)
        damaged(QStringLiteral("table \"%1\" holds %2 rows, but its definition counts %3")
                    .arg(def.name, QString::number(read), QString::number(def.rowCount)));
}

// Reads pages[first] up to but not including pages[last]. The whole list is passed even for one
// part, because a pointer row may lead to a page of another part. Returns false only when the
// visitor stops; damage is thrown.
bool Rows::readPages(const TableDef& def, const std::vector<quint32>& pages, std::size_t first,
                     std::size_t last, const std::vector<bool>* wanted,
                     const std::function<bool(const JetRow&)>& visit,
                     const std::function<void(const Pointer&)>& claim, JetScanCounts& counts)
{
    // Needs pages in ascending order, as usageMap returns them.
    const auto listed = [&](quint32 n) {
        return std::binary_search(pages.begin(), pages.end(), n);
    };
    // Reused for every row, so a visitor that keeps a row must copy it.
    JetRow row;
    for (std::size_t at = first; at < last; ++at) {
        const quint32 n = pages[at];
        const uchar* p = m_pages.page(n, Slot::Data);
        if (!Pages::isDataPageOf(p, def.page))
            damaged(QStringLiteral("page %1, which %2 lists, is not one of its data pages")
                        .arg(QString::number(n), usageMapName(def)));
        m_pages.checkFreeSpace(p, n);
        const int rowCount = m_pages.rowCount(p);
        for (int i = 0; i < rowCount; ++i) {
            // Fetched again for each row: the pointer holds only until the Data slot takes another
            // page, which code called between rows could cause.
            p = m_pages.page(n, Slot::Data);
            const RowBounds b = m_pages.rowBounds(p, n, i);
            // The flags are compared whole, not bit by bit: a deleted row has both the pointer bit
            // and the moved bit set.
            if (b.flags == kRowDeleted) {
                ++counts.deletedRows;
                continue;
            }
            if (b.flags == kRowPointer) {
                const QString from =
                    QStringLiteral("row %1 of page %2").arg(QString::number(i), QString::number(n));
                if (b.end - b.start < 4)
                    damaged(QStringLiteral("%1 is too short to point to its new place").arg(from));
                const quint32 target = le32(p + b.start);
                // The low 8 bits of a pointer are the row and the rest is the page: 1283 is row 3
                // of page 5.
                const quint32 tn = target >> 8;
                // A target page outside the map would never be scanned and its row would be lost
                // without notice. The list is searched first, so an unlisted page is not even
                // read.
                if (!listed(tn) || !Pages::isDataPageOf(m_pages.page(tn, Slot::MovedRow), def.page))
                    damaged(QStringLiteral("%1 points to page %2, which is not a data page of "
                                           "its table")
                                .arg(from, QString::number(tn)));
                const uchar* tp = m_pages.page(tn, Slot::MovedRow);
                // Requiring the moved flag rules out a pointer to a deleted row or to another
                // pointer, so there is no chain to follow.
                if (m_pages.rowBounds(tp, tn, int(target & 0xFF)).flags != kRowMoved)
                    damaged(QStringLiteral("%1 points to a row that is not a moved row").arg(from));
                claim(Pointer{target, n, i});
                continue;
            }
            crack(def, p + b.start, b.end - b.start, n, i, wanted, row);
            // Counted after the row has been split without damage but before visit, so the row at
            // which a visitor stops is included.
            ++(b.flags == kRowMoved ? counts.movedRows : counts.plainRows);
            if (!visit(row))
                return false;
        }
    }
    return true;
}

// Returns an empty string when all is well, otherwise the end of a sentence that begins with the
// row and its page.
QString Rows::columnCountFault(const TableDef& def, int numCols)
{
    // A row written before columns were added counts fewer; none counts more.
    if (numCols >= 1 && numCols <= def.columnNumbers)
        return QString();
    return QStringLiteral("counts %1 columns, but its table numbers its columns below %2")
        .arg(QString::number(numCols), QString::number(def.columnNumbers));
}

int Rows::fixedAreaSize(const TableDef& def, int numCols)
{
    if (numCols >= def.columnNumbers)
        return def.fixedArea;
    // For a row older than some columns, the area ends with the furthest fixed column it knows.
    // Two such columns of 4 bytes at offset 0 and 8 bytes at offset 4 give 12. Booleans are left
    // out, as their value is a bit of the null mask.
    int size = 0;
    for (const ColumnDef& col : def.columns)
        if (col.fixed && col.number < numCols && col.field.type != JetFieldType::Boolean)
            size = std::max(size, col.fixedOffset + col.fixedBytes());
    return size;
}

QString Rows::variableColumnsFault(const TableDef& def, const VariableArea& area)
{
    // The variable columns' data follows the fixed area, in order, up to the
    // offset table.
    const int* offsets = area.offsets;
    if (offsets[0] < area.fixedEnd)
        return QStringLiteral("is shorter than its fixed columns");
    if (offsets[0] > area.fixedEnd)
        return QStringLiteral("starts its variable columns at byte %1, but its fixed columns end "
                              "at byte %2")
            .arg(QString::number(offsets[0]), QString::number(area.fixedEnd));
    // Together with the checks before and after it, rising offsets place every variable column
    // between the fixed area and dataEnd.
    for (int i = 0; i < area.count; ++i)
        if (offsets[i + 1] < offsets[i])
            return QStringLiteral("has a variable column outside the row");
    if (offsets[area.count] > area.dataEnd)
        return QStringLiteral("has a variable column outside the row");
    for (const ColumnDef& col : def.columns) {
        if (col.fixed || col.field.type == JetFieldType::Boolean)
            continue;
        const bool present = area.present(col.number);
        // A row can hold fewer variable columns than its table defines; that is a fault only if
        // the null mask marks the lacking one present.
        const bool inRow = col.varIndex < area.count;
        if (present && !inRow)
            return QStringLiteral("marks column \"%1\" present, but holds %2 variable columns")
                .arg(col.field.name, QString::number(area.count));
        // Every real file gives a Null variable column no bytes.
        if (!present && inRow && offsets[col.varIndex + 1] != offsets[col.varIndex])
            return QStringLiteral("holds bytes for column \"%1\", which it marks Null")
                .arg(col.field.name);
    }
    return QString();
}

JetValue Rows::columnValue(const ColumnDef& col, const uchar* s, qsizetype n)
{
    if (col.calculated)
        return m_values.calculated(col.result, s, n, col.field.name);
    const JetFieldType type = col.field.type;
    // Declared out here because s points into it until the value has been decoded.
    QByteArray gathered;
    if (isLongValue(type) && !col.fixed) {
        gathered = m_values.longValue(s, n, col.field.name);
        s = reinterpret_cast<const uchar*>(gathered.constData());
        n = gathered.size();
    }
    // Copies the bytes, since neither gathered nor the page buffer lasts as long as the value.
    if (type == JetFieldType::Ole)
        return QByteArray(reinterpret_cast<const char*>(s), n);
    if (type == JetFieldType::Text || type == JetFieldType::Memo)
        m_values.checkText(s, n, col.field.name);
    return m_values.decode(type, s, n, col.field.scale);
}

// Splits one row into a value per column of def. A row starts with its column count and fixed
// area, followed by the variable data; the null mask, variable count and offset table are found
// backwards from the row's end. Each length is checked before the bytes it covers are read.
void Rows::crack(const TableDef& def, const uchar* r, int rowLen, quint32 n, int rowIndex,
                 const std::vector<bool>* wanted, JetRow& out)
{
    const Layout& layout = m_pages.layout();
    const auto bad = [&](const QString& what) {
        damaged(QStringLiteral("row %1 of page %2 %3")
                    .arg(QString::number(rowIndex), QString::number(n), what));
    };
    const int cc = layout.colCountSize;
    if (rowLen < cc)
        bad(QStringLiteral("is empty"));
    const int numCols = layout.jet3 ? r[0] : le16(r);
    if (const QString fault = columnCountFault(def, numCols); !fault.isEmpty())
        bad(fault);
    const int maskLen = (numCols + 7) / 8;
    if (rowLen < cc + maskLen)
        bad(QStringLiteral("is shorter than its null mask"));
    const uchar* mask = r + rowLen - maskLen;
    // A column numbered beyond the row's own count is absent. Column 10 is bit 2 of mask byte 1.
    const auto present = [&](int col) {
        return col < numCols && ((mask[col / 8] >> (col % 8)) & 1);
    };

    int varCount = 0;
    int dataEnd = rowLen - maskLen;
    std::array<int, 257> offsets{}; // variable columns' starts, then the end of the data
    if (def.numVarCols > 0) {
        const int countAt = rowLen - maskLen - cc;
        if (countAt < cc)
            bad(QStringLiteral("is too short for its variable columns"));
        if (layout.jet3) {
            varCount = r[countAt];
            // Jet 3 offsets are single bytes, so a longer row also stores jump entries between the
            // count and the offsets: a row of 600 bytes has 2.
            int jumps = (rowLen - 1) / 256;
            const int tableStart = countAt - jumps - (varCount + 1);
            if (tableStart < cc)
                bad(QStringLiteral("is too short for its variable columns"));
            // A jump past every offset cannot be real: the last one may be a filler.
            jumps = std::min(jumps, tableStart / 256);
            for (int i = 0; i <= varCount; ++i) {
                // Uses the untrimmed number of jumps, since a filler entry still takes up its
                // byte.
                int offset = r[countAt - (rowLen - 1) / 256 - (i + 1)];
                // Each jump entry names the first column whose offset lies another 256 bytes on.
                // With entries 1 and 3, a stored 44 for column 2 passes one jump and becomes 300.
                for (int j = 0; j < jumps; ++j)
                    if (r[countAt - (j + 1)] <= i)
                        offset += 256;
                offsets[i] = offset;
            }
            dataEnd = tableStart;
        } else {
            varCount = le16(r + countAt);
            // Keeps the loop below within offsets, which has room for 256 columns and the end of
            // the data.
            if (varCount > 256)
                bad(QStringLiteral("has too many variable columns"));
            const int tableStart = countAt - 2 * (varCount + 1);
            if (tableStart < cc)
                bad(QStringLiteral("is too short for its variable columns"));
            // The table runs backwards: offset 0 stands 2 bytes before the count, offset 1 stands
            // 4 bytes before it.
            for (int i = 0; i <= varCount; ++i)
                offsets[i] = le16(r + countAt - 2 * (i + 1));
            dataEnd = tableStart;
        }
    }

    // The fixed area ends where the variable columns' data begins.
    const int fixedEnd = def.numVarCols > 0 ? std::min(dataEnd, offsets[0]) : dataEnd;
    // Offsets count from the start of the row, hence the cc added to the fixed area's size. The
    // check runs before any value is read, and so covers columns that are not wanted too.
    if (def.numVarCols > 0)
        if (const QString fault =
                variableColumnsFault(def, VariableArea{cc + fixedAreaSize(def, numCols), dataEnd,
                                                       varCount, offsets.data(), mask, numCols});
            !fault.isEmpty())
            bad(fault);

    out.clear();
    out.reserve(def.columns.size());
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
        const ColumnDef& col = def.columns[c];
        const JetFieldType type = col.field.type;
        if (type == JetFieldType::Boolean) {
            // Never Null: a row stored before the column was added holds No.
            out.emplace_back(present(col.number));
            continue;
        }
        // An unwanted column comes out as Null without being decoded, so the caller cannot tell it
        // from a stored Null. Booleans are handled above and are given whether wanted or not.
        if ((wanted && !(*wanted)[c]) || !present(col.number)) {
            out.emplace_back(std::monostate{});
            continue;
        }
        if (col.fixed) {
            const int size = col.fixedBytes();
            const int at = cc + col.fixedOffset;
            if (at + size > fixedEnd)
                bad(QStringLiteral("is shorter than its fixed columns"));
            out.push_back(columnValue(col, r + at, size));
            continue;
        }
        // Keeps both offset reads below within the entries filled for this row.
        if (col.varIndex >= varCount) {
            out.emplace_back(std::monostate{});
            continue;
        }
        const int s = offsets[col.varIndex];
        // A column ends where the next one starts; the extra last offset closes the final column.
        // Equal offsets on a present column mean an empty value, not Null.
        const int e = offsets[col.varIndex + 1];
        if (s < cc || s > e || e > dataEnd)
            bad(QStringLiteral("has a variable column outside the row"));
        out.push_back(columnValue(col, r + s, e - s));
    }
}

} // namespace jet
