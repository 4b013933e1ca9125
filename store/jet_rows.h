#pragma once
// The row layer of the Jet reader: the live rows of a table's data pages, moved
// rows, and a row's bytes split into its columns' values.

#include "jet_catalog.h"

namespace jet {

class Rows
{
public:
    Rows(Pages& pages, Values& values) : m_pages(pages), m_values(values) {}

    // Calls visit for each live row of the table until it returns false. With
    // `wanted` (one flag per column), the other columns are left Null unread.
    void scan(const TableDef& def, const JetDatabase::RowVisitor& visit,
              const std::vector<bool>* wanted = nullptr);
    JetScanCounts counts() const { return m_counts; }

private:
    void crack(const TableDef& def, const uchar* r, int rowLen, quint32 n, int rowIndex,
               const std::vector<bool>* wanted, JetRow& out);
    JetValue columnValue(const ColumnDef& col, const uchar* s, qsizetype n);

    Pages& m_pages;
    Values& m_values;
    JetScanCounts m_counts;
};

} // namespace jet
