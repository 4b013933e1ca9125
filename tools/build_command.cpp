// SPDX-License-Identifier: GPL-3.0-or-later
// velmor-db build: turns a book source (tools/README.md describes it) into tblMain.

#include "book_source.h"
#include "book_table.h"
#include "commands.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n";
    return 2;
}

// The first record whose mycounter is not its place in the book.
struct Misplaced
{
    int line = 0;
    std::optional<qint32> mycounter;
};

// Why the numbering is broken. A file is read again for the whole story (only
// each record's mycounter and line are kept); a source that cannot be read
// twice, such as a pipe, is described by its first misplaced record.
QString numberingError(QFile& source, const Misplaced& first, qint64 count)
{
    if (!source.isSequential() && source.seek(0)) {
        BookSourceReader reader(&source);
        BookSource numbers;
        BookRow row;
        while (reader.next(&row)) {
            numbers.rows.push_back(
                BookRow{row.mycounter, std::nullopt, std::nullopt, std::nullopt});
            numbers.lines.push_back(reader.recordLine());
        }
        const QString why = reader.error().isEmpty() ? bookNumberingError(numbers) : reader.error();
        if (!why.isEmpty())
            return why;
    }
    if (!first.mycounter)
        return QStringLiteral("line %1: the record has no mycounter").arg(first.line);
    return QStringLiteral("line %1: mycounter %2 is out of place: the records must stand in "
                          "reading order, numbered 1 to %3")
        .arg(QString::number(first.line), QString::number(*first.mycounter),
             QString::number(count));
}

} // namespace

int runBuild(const QStringList& args)
{
    QStringList paths;
    JetVersion version = JetVersion::Jet4;
    for (const QString& a : args) {
        if (a == QLatin1String("--jet3"))
            version = JetVersion::Jet3;
        else if (a == QLatin1String("--jet4"))
            version = JetVersion::Jet4;
        else if (a.startsWith(QLatin1String("--")))
            return usage();
        else
            paths << a;
    }
    if (paths.size() != 2)
        return usage();

    QTextStream err(stderr);
    const QString sourceName = QDir::toNativeSeparators(paths[0]);
    QFile source(paths[0]);
    if (!source.open(QIODevice::ReadOnly)) {
        err << "velmor-db: cannot read " << sourceName << ": " << source.errorString() << "\n";
        return 1;
    }

    // Records go to the file as they are read. A fault in the source outranks
    // a broken numbering, which outranks a value that cannot be stored, so
    // after either of the latter the rest of the source is still read.
    JetDatabaseWriter writer(paths[1], {bookTableDefinition()}, version);
    BookSourceReader reader(&source);
    bool numbered = true; // records 1 to n so far carry mycounter 1 to n
    Misplaced misplaced;
    qint64 count = 0;
    BookRow row;
    while (reader.next(&row)) {
        ++count;
        if (numbered && !(row.mycounter && *row.mycounter == count)) {
            numbered = false;
            misplaced = {reader.recordLine(), row.mycounter};
        }
        if (numbered && writer.error().isEmpty())
            (void)writer.addRow(0, bookCells(row));
    }
    if (!reader.error().isEmpty()) {
        err << "velmor-db: " << sourceName << ": " << reader.error() << "\n";
        return 1;
    }
    if (!numbered) {
        err << "velmor-db: " << sourceName << ": " << numberingError(source, misplaced, count)
            << "\n";
        return 1;
    }
    if (!writer.error().isEmpty() || !writer.finish()) {
        err << "velmor-db: " << writer.error() << "\n";
        return 1;
    }
    return 0;
}
