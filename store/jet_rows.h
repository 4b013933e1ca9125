// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The row layer of the Jet reader: the live rows of a table's data pages, moved
// rows, and a row's bytes split into its columns' values.

#include "jet_catalog.h"

#include <QSet>

namespace jet {

class Rows
{
public:
    Rows(Pages& pages, Values& values) : m_pages(pages), m_values(values) {}

    // Calls visit for each live row of the table until it returns false. With
    // `wanted` (one flag per column), the other columns are left Null unread.
    void scan(const TableDef& def, const JetDatabase::RowVisitor& visit,
              const std::vector<bool>* wanted = nullptr);
    // The same rows, the table's pages read in parts of pagesPerPart pages on a
    // few threads at once (JetDatabase::scanRowsInParts).
    void scanInParts(const TableDef& def, int pagesPerPart,
                     const std::function<void(std::size_t parts)>& prepare,
                     const JetDatabase::PartRowVisitor& visit,
                     const std::function<void(std::size_t part)>& done);
    JetScanCounts counts() const { return m_counts; }

private:
    // A row that points to its new place, as the scan met it.
    struct Pointer
    {
        quint32 target = 0;
        quint32 page = 0;
        int row = 0;
    };
    // Reads the live rows of pages[first] to pages[last - 1]; pointers to moved
    // rows go to claim once checked on their own, whether another row names the
    // same moved row is claim's to tell.
    // Returns false when visit stopped it.
    bool readPages(const TableDef& def, const std::vector<quint32>& pages, std::size_t first,
                   std::size_t last, const std::vector<bool>* wanted,
                   const std::function<bool(const JetRow&)>& visit,
                   const std::function<void(const Pointer&)>& claim, JetScanCounts& counts);
    static void checkCount(const TableDef& def, const JetScanCounts& counts);
    // Notes the moved row p names in named; a row another pointer named already is damage.
    static void claimOnce(QSet<quint32>& named, const Pointer& p);
    // Where a row's variable columns lie: after its fixed area, before its
    // offset table, count offsets and the end of the last column; and its
    // null mask.
    struct VariableArea
    {
        int fixedEnd = 0;
        int dataEnd = 0;
        int count = 0;
        const int* offsets = nullptr;
        const uchar* mask = nullptr;
        int numCols = 0;
        bool present(int col) const { return col < numCols && ((mask[col / 8] >> (col % 8)) & 1); }
    };
    // What is wrong with a row's column count or its variable columns, or an
    // empty text.
    static QString columnCountFault(const TableDef& def, int numCols);
    static QString variableColumnsFault(const TableDef& def, const VariableArea& area);
    // The bytes of the fixed area of a row that counts numCols columns.
    static int fixedAreaSize(const TableDef& def, int numCols);
    void crack(const TableDef& def, const uchar* r, int rowLen, quint32 n, int rowIndex,
               const std::vector<bool>* wanted, JetRow& out);
    JetValue columnValue(const ColumnDef& col, const uchar* s, qsizetype n);

    Pages& m_pages;
    Values& m_values;
    JetScanCounts m_counts;
};

} // namespace jet
