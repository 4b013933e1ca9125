// SPDX-License-Identifier: GPL-3.0-or-later
// The writer's top: the file built a table and a row at a time over the
// layers (jet_write_pages, jet_write_catalog, jet_write_rows, jet_write_values),
// and the public entry points, which turn a failure into its message.
#include "jet_writer.h"

#include "jet_write_catalog.h"
#include "jet_write_pages.h"
#include "jet_write_rows.h"
#include "jet_write_values.h"

#include <QDateTime>

using namespace jetwrite;

// Places rows on pages and writes each page as soon as it is complete.
class JetFileBuilder
{
public:
    // Reserves the fixed pages in order, then each table's definition page, then fills the
    // catalog. The order of the allocate() calls decides the page numbers, so moving one renumbers
    // what follows it. The header page is taken first here but written last, by finish().
    JetFileBuilder(const QString& path, const std::vector<JetTableDefinition>& tables,
                   const Format& fmt)
        : m_fmt(fmt),
          m_file((checkTables(tables, fmt), path), fmt) // checked before the file is made
    {
        const QDateTime created = creationTime();
        m_createdValue = accessDate(created);
        m_headerPage = m_file.allocate();
        RowPage globalMap;
        globalMap.owner = 1;
        // A row of zeros is an empty inline map: one byte of type 0, four of first page 0, then a
        // bitmap with no bit set.
        for (int i = 0; i < 2; ++i)
            addRowTo(globalMap, QByteArray(5 + fmt.mapBitmapBytes, '\0'));
        m_file.write(m_file.allocate(), pageBytes(globalMap, fmt));

        m_catalog.layout = catalogLayout(fmt);
        m_catalog.layout.definitionPage = m_file.allocate();
        m_tables.resize(tables.size());
        // Every definition page gets its number before any catalog row is built, because that
        // number is the table's id in its catalog row. The definition bytes built here are
        // dropped; finish() builds them again once the row count and map pointers are known.
        for (size_t i = 0; i < tables.size(); ++i) {
            m_tables[i].layout = layoutTable(tables[i].name, false, tables[i].columns, fmt);
            m_tables[i].layout.definitionPage = m_file.allocate();
            tableDefinition(m_tables[i].layout, fmt); // fails now on one too long for its page
        }

        // The catalog: the container of tables, the catalog itself, each user table.
        addRow(m_catalog, catalogRow(kTablesContainerId, kRootContainerId, QStringLiteral("Tables"),
                                     kObjectTypeContainer, kSystemObjectFlag, created));
        addRow(m_catalog,
               catalogRow(quint32(m_catalog.layout.definitionPage), kTablesContainerId,
                          m_catalog.layout.name, kObjectTypeTable, kSystemObjectFlag, created));
        for (const TableState& t : m_tables)
            addRow(m_catalog, catalogRow(quint32(t.layout.definitionPage), kTablesContainerId,
                                         t.layout.name, kObjectTypeTable, 0, created));
    }

    // The index is the table's position in the list given to the constructor; the catalog is held
    // apart and cannot be reached this way.
    void addRow(size_t table, const std::vector<JetCell>& values)
    {
        if (table >= m_tables.size())
            fail(QStringLiteral("there is no table number %1").arg(table));
        addRow(m_tables[table], values);
    }

    // Must run once, after the last row. Maps come before definitions, since a definition holds
    // the pointers to its two map rows, and the commit comes last, when every allocated page has
    // its bytes.
    void finish()
    {
        // Usage maps of every table: the pages it owns, and the page it would fill next.
        std::vector<TableState*> all{&m_catalog};
        // These pointers stay valid because m_tables is not resized after the constructor.
        for (TableState& t : m_tables)
            all.push_back(&t);
        int mapPage = -1;
        RowPage maps;
        for (TableState* t : all) {
            const QByteArray owned = ownedMap(t->owned);
            OwnedPages roomy;
            // Just the page still open can be offered for more rows; pages already written are
            // left out even if a few bytes remain. A table without rows gets two empty maps.
            if (t->page >= 0 && freeSpace(t->open, m_fmt) > 0)
                roomy.add(t->page);
            const QByteArray free = inlineMap(roomy, m_fmt);
            // Both maps of a table are tested as one row, with 2 bytes more for the second row's
            // offset, so they land on the same page.
            if (mapPage < 0 || !fits(maps, owned.size() + free.size() + 2, m_fmt)) {
                if (mapPage >= 0)
                    m_file.write(mapPage, pageBytes(maps, m_fmt));
                mapPage = m_file.allocate();
                maps = RowPage{};
            }
            t->layout.usageMapRow = rowPointer(mapPage, addRowTo(maps, owned));
            t->layout.freeMapRow = rowPointer(mapPage, addRowTo(maps, free));
        }
        m_file.write(mapPage, pageBytes(maps, m_fmt));
        for (TableState* t : all) {
            if (t->page >= 0)
                m_file.write(t->page, pageBytes(t->open, m_fmt));
            t->layout.rowCount = int(t->rows);
            m_file.write(t->layout.definitionPage, wholePage(tableDefinition(t->layout, m_fmt)));
        }
        m_longValues.finish();
        m_file.write(m_headerPage, headerPage(m_fmt, m_createdValue));
        m_file.commit();
    }

private:
    // One table while it is filled. The open page has meaning only once page is 0 or more, and its
    // number is already in owned.
    struct TableState
    {
        TableLayout layout;
        int page = -1; // the data page being filled
        RowPage open;
        OwnedPages owned;
        qint64 rows = 0;
    };

    QByteArray wholePage(const QByteArray& bytes) const
    {
        QByteArray page = bytes;
        page.append(QByteArray(m_fmt.pageSize - bytes.size(), '\0'));
        return page;
    }

    // The owned-pages map: inline while the pages fit Access's fixed bitmap,
    // otherwise (type 1) a list of usage-map pages, written here, each covering
    // its own stretch of the file.
    QByteArray ownedMap(const OwnedPages& pages)
    {
        // The span counts, not the number of pages: with a bitmap of 512 pages, first 10 and last
        // 521 fit (difference 511), but last 522 does not.
        if (pages.empty() || pages.last() - pages.first() < m_fmt.inlineMapPages())
            return inlineMap(pages, m_fmt);
        QByteArray map(1 + 4 * m_fmt.mapPagePointers(), '\0');
        put8(map, 0, 0x01);
        const int per = m_fmt.pagesPerMapPage();
        // Slot i stands for file pages i * per onward, counted from page 0. With per at 16000 and
        // owned pages from 20000 to 40000, slots 1 and 2 are filled, at bytes 5 and 9, and slot 0
        // stays zero.
        for (int i = pages.first() / per; i <= pages.last() / per; ++i) {
            const int page = m_file.allocate();
            m_file.write(page, mapPageBytes(pages, i * per, m_fmt));
            put32(map, 1 + 4 * i, quint32(page));
        }
        return map;
    }

    // Encodes the row and places it on the table's data page (and its long
    // memos on long-value pages).
    void addRow(TableState& t, const std::vector<JetCell>& values)
    {
        const TableLayout& layout = t.layout;
        const Place rowPlace{&layout.name, t.rows + 1, nullptr, {}};
        if (values.size() != layout.columns.size())
            fail(QStringLiteral("%1: %2 cells for %3 columns")
                     .arg(rowPlace.describe(), QString::number(values.size()),
                          QString::number(layout.columns.size())));
        RowInput in;
        in.memoOut.assign(layout.columns.size(), false);
        in.memoRef.assign(layout.columns.size(), {0, 0});
        in.cells.reserve(layout.columns.size());
        // Cells are appended in layout order but read back by c.number, so the two orders must
        // agree.
        for (const ColumnLayout& c : layout.columns)
            in.cells.push_back(encodeCell(values[c.number], c.type, c.maxChars, c.scale, m_fmt,
                                          Place{&layout.name, t.rows + 1, &c.name, {}}));

        // Memos stay inline while the row fits a page; the largest go out first.
        QByteArray row = buildRow(layout, in, m_fmt, rowPlace);
        bool movedOut = false;
        // Each pass moves one memo out, so the loop ends. A memo costs 12 header bytes either way:
        // one of 3000 bytes takes 3012 inline and 12 when moved. Empty memos are skipped, as
        // moving them would gain nothing.
        while (row.size() > m_fmt.maxRowLength()) {
            int largest = -1;
            for (const ColumnLayout& c : layout.columns) {
                if (c.type != JetFieldType::Memo || in.cells[c.number].null ||
                    in.memoOut[c.number] || in.cells[c.number].bytes.isEmpty())
                    continue;
                if (largest < 0 || in.cells[c.number].bytes.size() > in.cells[largest].bytes.size())
                    largest = c.number;
            }
            if (largest < 0)
                fail(QStringLiteral("%1: the row is too long for a page (%2 bytes, at most %3)")
                         .arg(rowPlace.describe(), QString::number(row.size()),
                              QString::number(m_fmt.maxRowLength())));
            in.memoOut[largest] = true;
            movedOut = true;
            row = buildRow(layout, in, m_fmt, rowPlace);
        }
        // Long values are placed only after the row is known to fit, so a row that is too long
        // leaves none behind. The rebuild replaces the zero references with real ones and keeps
        // the length.
        if (movedOut) {
            for (const ColumnLayout& c : layout.columns)
                if (in.memoOut[c.number])
                    in.memoRef[c.number] = m_longValues.add(in.cells[c.number].bytes);
            row = buildRow(layout, in, m_fmt, rowPlace);
        }

        // A full page is written at once and not touched again. New page numbers only grow, which
        // gives OwnedPages the ascending order it relies on, even when rows of several tables
        // alternate.
        if (t.page < 0 || !fits(t.open, row.size(), m_fmt)) {
            if (t.page >= 0)
                m_file.write(t.page, pageBytes(t.open, m_fmt));
            t.page = m_file.allocate();
            t.open = RowPage{quint32(layout.definitionPage), false, {}, 0};
            t.owned.add(t.page);
        }
        addRowTo(t.open, row);
        ++t.rows;
    }

    Format m_fmt;
    PageFile m_file;
    double m_createdValue = 0;
    int m_headerPage = 0;
    TableState m_catalog;
    std::vector<TableState> m_tables;
    // Keeps a reference to m_file and copies m_fmt, so it must be declared after both.
    LongValueWriter m_longValues{m_file, m_fmt};
};

JetDatabaseWriter::JetDatabaseWriter(const QString& path,
                                     const std::vector<JetTableDefinition>& tables,
                                     JetVersion version)
{
    // A failure leaves no builder and a message in error(), which callers must check since the
    // constructor itself does not throw it on.
    try {
        m_builder = std::make_unique<JetFileBuilder>(path, tables, formatFor(version));
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
    }
}

JetDatabaseWriter::~JetDatabaseWriter() = default;

bool JetDatabaseWriter::addRow(size_t table, const std::vector<JetCell>& row)
{
    if (!usable())
        return false;
    try {
        m_builder->addRow(table, row);
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
        m_builder.reset(); // removes the temporary file
        return false;
    }
    return true;
}

bool JetDatabaseWriter::finish()
{
    if (!usable())
        return false;
    try {
        m_builder->finish();
    } catch (const WriteFailure& failure) {
        m_error = failure.message;
        m_builder.reset();
        return false;
    }
    m_builder.reset();
    return true;
}

// Without a builder, an empty error means that finish() succeeded earlier; otherwise the first
// failure's message is kept, however many calls follow.
bool JetDatabaseWriter::usable()
{
    if (!m_builder && m_error.isEmpty())
        m_error = QStringLiteral("the database is already written");
    return bool(m_builder);
}

QString JetDatabaseWriter::error() const
{
    return m_error;
}

bool writeJetDatabase(const QString& path, const std::vector<JetTableData>& tables,
                      JetVersion version, QString* error)
{
    JetDatabaseWriter writer(path, {tables.begin(), tables.end()}, version);
    bool ok = writer.error().isEmpty();
    for (size_t t = 0; ok && t < tables.size(); ++t)
        for (size_t r = 0; ok && r < tables[t].rows.size(); ++r)
            ok = writer.addRow(t, tables[t].rows[r]);
    // After a failed row finish() is skipped, so nothing is committed and the target stays as it
    // was.
    if (ok && writer.finish())
        return true;
    if (error)
        *error = writer.error();
    return false;
}
