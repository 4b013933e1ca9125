// SPDX-License-Identifier: GPL-3.0-or-later
#include "jet_reader.h"

#include "jet_catalog.h"
#include "jet_pages.h"
#include "jet_rows.h"
#include "jet_values.h"

#include <QDate>

#include <cmath>

using namespace jet;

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
    std::vector<quint32> tablePages;

    void reset()
    {
        open = false;
        pages.close();
        values.reset();
        tables.clear();
        tablePages.clear();
    }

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
                tables.push_back(e.table);
                tablePages.push_back(e.definitionPage);
            }
        });
        if (!ok) {
            const QString failure = error;
            reset();
            error = failure;
            return false;
        }
        open = true;
        return true;
    }

    TableDef definition(const QString& table)
    {
        if (!open)
            failWith(QStringLiteral("No database is open."));
        for (std::size_t i = 0; i < tables.size(); ++i)
            if (tables[i].name.compare(table, Qt::CaseInsensitive) == 0)
                return catalog.definition(tablePages[i], tables[i].name);
        failWith(QStringLiteral("The file \"%1\" has no table \"%2\".").arg(displayName, table));
    }

    // The table's definition, with its columns listed into fields.
    TableDef definition(const QString& table, std::vector<JetField>& fields)
    {
        TableDef def = definition(table);
        fields.clear();
        for (const ColumnDef& c : def.columns)
            fields.push_back(c.field);
        return def;
    }
};

JetDatabase::JetDatabase() : d(std::make_unique<Private>()) {}
JetDatabase::~JetDatabase() = default;

bool JetDatabase::open(const QString& path)
{
    d->reset();
    d->displayName = path;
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
    double whole = std::trunc(date.days);
    qint64 seconds = std::llround(std::abs(date.days - whole) * 86400.0);
    qint64 day = qint64(whole);
    if (seconds >= 86400) {
        seconds -= 86400;
        ++day;
    }
    const QDate d = QDate(1899, 12, 30).addDays(day);
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", d.year(), d.month(), d.day(),
                             int(seconds / 3600), int(seconds / 60 % 60), int(seconds % 60));
}
