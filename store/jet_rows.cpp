#include "jet_rows.h"

#include <array>

namespace jet {

void Rows::scan(const TableDef& def, const JetDatabase::RowVisitor& visit,
                const std::vector<bool>* wanted)
{
    m_counts = {};
    const std::vector<quint32> pages = m_pages.usageMap(def.usedPages, [&] {
        return QStringLiteral("the page usage map of table \"%1\"").arg(def.name);
    });
    JetRow row;
    for (const quint32 n : pages) {
        const uchar* p = m_pages.page(n, Slot::Data);
        // The map may list pages the table no longer uses; only its data pages hold rows.
        if (p[0] != kPageData || Pages::owner(p) != def.page)
            continue;
        const int rowCount = m_pages.rowCount(p);
        for (int i = 0; i < rowCount; ++i) {
            p = m_pages.page(n, Slot::Data);
            const RowBounds b = m_pages.rowBounds(p, n, i);
            if (b.flags == kRowDeleted) {
                ++m_counts.deletedRows;
                continue;
            }
            if (b.flags == kRowMoved)
                continue; // read through the pointer row that points here
            if (b.flags == kRowPointer) {
                const QString from =
                    QStringLiteral("row %1 of page %2").arg(QString::number(i), QString::number(n));
                if (b.end - b.start < 4)
                    damaged(QStringLiteral("%1 is too short to point to its new place").arg(from));
                const quint32 target = le32(p + b.start);
                const quint32 tn = target >> 8;
                const int ti = int(target & 0xFF);
                const uchar* tp = m_pages.page(tn, Slot::MovedRow);
                if (tp[0] != kPageData || Pages::owner(tp) != def.page)
                    damaged(QStringLiteral("%1 points to page %2, which is not a data page of "
                                           "its table")
                                .arg(from, QString::number(tn)));
                const RowBounds tb = m_pages.rowBounds(tp, tn, ti);
                if (tb.flags != kRowMoved)
                    damaged(QStringLiteral("%1 points to a row that is not a moved row").arg(from));
                crack(def, tp + tb.start, tb.end - tb.start, tn, ti, wanted, row);
                ++m_counts.movedRows;
            } else {
                crack(def, p + b.start, b.end - b.start, n, i, wanted, row);
                ++m_counts.plainRows;
            }
            if (!visit(row))
                return;
        }
    }
}

JetValue Rows::columnValue(const ColumnDef& col, const uchar* s, qsizetype n)
{
    const JetFieldType type = col.field.type;
    if (!isLongValue(type))
        return m_values.decode(type, s, n);
    const QByteArray bytes = m_values.longValue(s, n, col.field.name);
    if (type == JetFieldType::Memo)
        return m_values.text(reinterpret_cast<const uchar*>(bytes.constData()), bytes.size());
    return bytes;
}

void Rows::crack(const TableDef& def, const uchar* r, int rowLen, quint32 n, int rowIndex,
                 const std::vector<bool>* wanted, JetRow& out)
{
    const Layout& layout = m_pages.layout();
    const auto bad = [&](const char* what) {
        damaged(QStringLiteral("row %1 of page %2 %3")
                    .arg(QString::number(rowIndex), QString::number(n), QLatin1String(what)));
    };
    const int cc = layout.colCountSize;
    if (rowLen < cc)
        bad("is empty");
    const int numCols = layout.jet3 ? r[0] : le16(r);
    const int maskLen = (numCols + 7) / 8;
    if (rowLen < cc + maskLen)
        bad("is shorter than its null mask");
    const uchar* mask = r + rowLen - maskLen;
    const auto present = [&](int col) {
        return col < numCols && ((mask[col / 8] >> (col % 8)) & 1);
    };

    int varCount = 0;
    int dataEnd = rowLen - maskLen;
    std::array<int, 257> offsets{}; // variable columns' starts, then the end of the data
    if (def.numVarCols > 0) {
        const int countAt = rowLen - maskLen - cc;
        if (countAt < cc)
            bad("is too short for its variable columns");
        if (layout.jet3) {
            varCount = r[countAt];
            int jumps = (rowLen - 1) / 256;
            const int tableStart = countAt - jumps - (varCount + 1);
            if (tableStart < cc)
                bad("is too short for its variable columns");
            // A jump past every offset cannot be real: the last one may be a filler.
            jumps = std::min(jumps, tableStart / 256);
            for (int i = 0; i <= varCount; ++i) {
                int offset = r[countAt - (rowLen - 1) / 256 - (i + 1)];
                for (int j = 0; j < jumps; ++j)
                    if (r[countAt - (j + 1)] <= i)
                        offset += 256;
                offsets[i] = offset;
            }
            dataEnd = tableStart;
        } else {
            varCount = le16(r + countAt);
            if (varCount > 256)
                bad("has too many variable columns");
            const int tableStart = countAt - 2 * (varCount + 1);
            if (tableStart < cc)
                bad("is too short for its variable columns");
            for (int i = 0; i <= varCount; ++i)
                offsets[i] = le16(r + countAt - 2 * (i + 1));
            dataEnd = tableStart;
        }
    }

    out.clear();
    out.reserve(def.columns.size());
    for (std::size_t c = 0; c < def.columns.size(); ++c) {
        const ColumnDef& col = def.columns[c];
        const JetFieldType type = col.field.type;
        if (type == JetFieldType::Boolean) {
            if (col.number < numCols)
                out.emplace_back(present(col.number));
            else
                out.emplace_back(std::monostate{});
            continue;
        }
        if ((wanted && !(*wanted)[c]) || !present(col.number)) {
            out.emplace_back(std::monostate{});
            continue;
        }
        if (col.fixed) {
            const int size = fixedSize(type) ? fixedSize(type) : col.field.length;
            const int at = cc + col.fixedOffset;
            if (size < 0 || at + size > dataEnd)
                bad("is shorter than its fixed columns");
            out.push_back(m_values.decode(type, r + at, size));
            continue;
        }
        if (col.varIndex >= varCount) {
            out.emplace_back(std::monostate{});
            continue;
        }
        const int s = offsets[col.varIndex];
        const int e = offsets[col.varIndex + 1];
        if (s < cc || s > e || e > dataEnd)
            bad("has a variable column outside the row");
        out.push_back(columnValue(col, r + s, e - s));
    }
}

} // namespace jet
