// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_reader.h"

#include "file_names.h"
#include "jet_catalog.h"
#include "jet_format.h"
#include "jet_pages.h"
#include "jet_rows.h"
#include "jet_values.h"

#include <QDate>

#include <algorithm>
#include <cmath>

using namespace jet;

// Opens a Jet database from a path or from bytes, lists its tables and links, and hands out rows,
// turning each Failure thrown below into false and a sentence in error. Opening runs through
// start, which opens the pages, then starts values, then reads the catalog. Reading looks a table
// up by name, builds its definition and passes that to rows. The values, catalog and rows members
// are constructed from pages, so pages has to be declared before them. The functions at the end
// only format single values as text and need no open database.
struct JetDatabase::Private
{
    QString displayName;
    QString error;
    bool open = false;
    Pages pages;
    Values values{pages};
    Catalog catalog{pages, values};
    Rows rows{pages, values};
    std::vector<JetTableEntry> tables;
    // Runs parallel to tables: entry i is the definition page of tables[i], so the two must grow
    // and be cleared together.
    std::vector<quint32> tablePages;
    QStringList links;

    // Leaves error and displayName alone, so the last message can still be read after a close.
    void reset()
    {
        open = false;
        pages.close();
        values.reset();
        tables.clear();
        tablePages.clear();
        links.clear();
    }

    // A Sentence is passed on whole; the other kinds carry only a phrase, which is completed here
    // with the file's name. The two-argument arg() fills both places in one pass, so a "%2" inside
    // a file name is not taken for a marker.
    QString message(const Failure& f) const
    {
        switch (f.kind) {
        case Failure::Kind::Sentence:
            return f.text;
        case Failure::Kind::CatalogDamage:
            return QStringLiteral("The catalog of the file \"%1\" is damaged: %2.")
                .arg(displayName, f.text);
        case Failure::Kind::Damage:
        case Failure::Kind::CutOff:
            break;
        }
        return QStringLiteral("The file \"%1\" is damaged: %2.").arg(displayName, f.text);
    }

    // Catches Failure only; other exceptions, such as one thrown by a caller's visitor, pass
    // through. The old error is cleared once f has succeeded, not before it runs.
    template <typename F> bool guard(F&& f)
    {
        try {
            f();
        } catch (const Failure& failure) {
            error = message(failure);
            return false;
        }
        error.clear();
        return true;
    }

    bool start(const std::function<void()>& openPages)
    {
        const bool ok = guard([&] {
            openPages();
            values.start();
            for (const CatalogEntry& e : catalog.tables(rows)) {
                if (e.link) {
                    links.append(e.table.name);
                    continue;
                }
                tables.push_back(e.table);
                tablePages.push_back(e.definitionPage);
            }
        });
        // The catalog may fail halfway, with some tables already listed; reset drops them, so a
        // failed open shows no tables.
        if (!ok) {
            const QString failure = error;
            reset();
            error = failure;
            return false;
        }
        open = true;
        return true;
    }

    // Throws instead of returning a fault, so it must run inside guard. Tables are searched before
    // links, so a table wins over a link of the same name.
    TableDef definition(const QString& table)
    {
        if (!open)
            failWith(QStringLiteral("No database is open."));
        for (std::size_t i = 0; i < tables.size(); ++i) {
            if (tables[i].name.compare(table, Qt::CaseInsensitive) != 0)
                continue;
            TableDef def = catalog.definition(tablePages[i], tables[i].name);
            catalog.resolveCalculated(def, rows);
            return def;
        }
        for (const QString& link : links)
            if (link.compare(table, Qt::CaseInsensitive) == 0)
                failLink(link);
        failWith(QStringLiteral("The file \"%1\" has no table \"%2\".").arg(displayName, table));
    }

    // The target is extra detail for the message. If reading it fails, or it comes back empty, a
    // general phrase stands in and the caller still learns that the table is a link.
    [[noreturn]] void failLink(const QString& table)
    {
        QString target;
        try {
            target = catalog.linkTarget(rows, table);
        } catch (const Failure&) {
            // Where it points cannot be read; that it is a link still holds.
        }
        if (target.isEmpty())
            target = QStringLiteral("a link to a table elsewhere");
        failWith(QStringLiteral("The table \"%1\" in \"%2\" is %3; a link is not followed.")
                     .arg(table, displayName, target));
    }

    // The table's definition, with its columns listed into fields.
    TableDef definition(const QString& table, std::vector<JetField>& fields)
    {
        // Looked up before fields is cleared, so an unknown table name leaves the caller's list as
        // it was.
        TableDef def = definition(table);
        fields.clear();
        for (const ColumnDef& c : def.columns) {
            fields.push_back(c.field);
            // Only the type is replaced, by the type of the result; typeCode keeps the stored
            // byte.
            fields.back().type = c.result;
        }
        return def;
    }
};

JetDatabase::JetDatabase() : d(std::make_unique<Private>()) {}
// Defined here because unique_ptr can only delete Private where it is a complete type.
JetDatabase::~JetDatabase() = default;

bool JetDatabase::open(const QString& path)
{
    // The database open before is given up first, even if the new one then fails to open.
    d->reset();
    d->displayName = fileNameForDisplay(path);
    return d->start([&] { d->pages.openFile(path); });
}

bool JetDatabase::openData(const QByteArray& bytes, const QString& displayName)
{
    d->reset();
    d->displayName = displayName;
    return d->start([&] { d->pages.openData(bytes, displayName); });
}

void JetDatabase::close()
{
    d->reset();
}
bool JetDatabase::fileChangedSinceOpen() const
{
    return d->pages.changedSinceOpened();
}

bool JetDatabase::isOpen() const
{
    return d->open;
}
QString JetDatabase::errorString() const
{
    return d->error;
}
JetFormat JetDatabase::format() const
{
    return d->pages.format();
}
int JetDatabase::codePage() const
{
    return d->pages.codePage();
}
QString JetDatabase::textNote() const
{
    return d->values.textNote();
}
const std::vector<JetTableEntry>& JetDatabase::tables() const
{
    return d->tables;
}

QStringList JetDatabase::linkNames() const
{
    return d->links;
}

QStringList JetDatabase::tableNames(bool includeSystem) const
{
    QStringList names;
    for (const JetTableEntry& t : d->tables)
        if (includeSystem || !t.system)
            names.append(t.name);
    return names;
}

bool JetDatabase::readFields(const QString& table, std::vector<JetField>& fields)
{
    return d->guard([&] { (void)d->definition(table, fields); });
}

// A failure can come after rows have been visited; on false the caller must discard them. A
// visitor that stops early still gives true.
bool JetDatabase::scanRows(const QString& table, std::vector<JetField>& fields,
                           const RowVisitor& visit)
{
    return d->guard([&] {
        const TableDef def = d->definition(table, fields);
        d->rows.scan(def, visit);
    });
}

bool JetDatabase::scanRowsInParts(const QString& table, std::vector<JetField>& fields,
                                  int pagesPerPart,
                                  const std::function<void(std::size_t parts)>& prepare,
                                  const PartRowVisitor& visit,
                                  const std::function<void(std::size_t part)>& done)
{
    return d->guard([&] {
        const TableDef def = d->definition(table, fields);
        d->rows.scanInParts(def, pagesPerPart, prepare, visit, done);
    });
}

bool JetDatabase::readTable(const QString& table, JetTable& out)
{
    // On failure, out keeps the rows read up to that point. Its name is spelled as the caller gave
    // it, which may differ in case from the catalog.
    out = JetTable{};
    out.name = table;
    return scanRows(table, out.fields, [&](const JetRow& row) {
        out.rows.push_back(row);
        return true;
    });
}

JetScanCounts JetDatabase::lastScanCounts() const
{
    return d->rows.counts();
}

QString jetDateText(JetDate date)
{
    // Beyond a few thousand years either way the value is no date Access writes.
    if (!std::isfinite(date.days) || std::abs(date.days) > 1e7)
        return QString::number(date.days);
    // Truncation is towards zero and the fraction is taken without its sign: -1.25 gives day -1
    // and 21600 seconds, so 1899-12-29 06:00:00.
    double whole = std::trunc(date.days);
    qint64 seconds = std::llround(std::abs(date.days - whole) * 86400.0);
    qint64 day = qint64(whole);
    // Rounding can reach a full day: 1.999999 gives 86400 seconds, which becomes 1900-01-01
    // 00:00:00 instead of 24:00:00.
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}

QString jetDecimalText(const JetDecimal& value)
{
    // Long division by ten, a word at a time, gives the digits from the last.
    std::array<quint32, 4> m = value.magnitude;
    const auto isZero = [&] {
        return std::all_of(m.begin(), m.end(), [](quint32 w) { return !w; });
    };
    // Noted now, because the division below uses m up.
    const bool zero = isZero();
    QString digits;
    do {
        quint64 rest = 0;
        for (quint32& w : m) {
            // rest is below 10, so the quotient always fits in 32 bits.
            const quint64 cur = (rest << 32) | w;
            w = quint32(cur / 10);
            rest = cur % 10;
        }
        digits.prepend(QChar(u'0' + int(rest)));
    } while (!isZero());
    const int scale = std::max(0, value.scale);
    // Pads until one digit stands before the point: magnitude 5 at scale 2 becomes "005", then
    // "0.05".
    if (digits.size() <= scale)
        digits.prepend(QString(scale - digits.size() + 1, u'0'));
    if (scale > 0)
        digits.insert(digits.size() - scale, u'.');
    if (value.negative && !zero)
        digits.prepend(u'-');
    return digits;
}

QString jetGuidText(const JetGuid& value)
{
    const uchar* b = value.bytes.data();
    QString out = QString::asprintf("{%08X-%04X-%04X-", unsigned(le32(b)), unsigned(le16(b + 4)),
                                    unsigned(le16(b + 6)));
    for (int i = 8; i < 16; ++i) {
        // The last eight bytes are written in stored order, with the dash after the first two of
        // them.
        if (i == 10)
            out.append(u'-');
        out.append(QString::asprintf("%02X", unsigned(b[i])));
    }
    out.append(u'}');
    return out;
}

QString jetExtendedDateText(const JetExtendedDate& value)
{
    const QDate d = QDate(1, 1, 1).addDays(value.days);
    // Ticks are cut, not rounded, since the remainder is printed in full: 450000000005 gives
    // 12:30:00.0000005.
    const qint64 seconds = value.ticks / 10000000;
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d.%07d", d.year(), d.month(), d.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60),
                             int(value.ticks % 10000000));
}
