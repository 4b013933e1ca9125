// SPDX-License-Identifier: GPL-3.0-or-later
// Reading tblMain of a big book with the Jet reader, as the program loads it:
// open the file, then scan every row. The books (100 000 passages in Jet 4, and
// 40 000 in Jet 3, the sizes bench/README.md's figures were taken at; bodies
// of about 330 characters) are built once by `velmor-db build` from a generated
// source. bench/README.md has the command and the figures.

#include "jet_reader.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>

#include <benchmark/benchmark.h>

#include <map>
#include <random>

namespace {

// The book of `passages` in a format ("--jet3" or "--jet4"), built on first use.
QString book(const char* format, int passages)
{
    static QTemporaryDir dir;
    static std::map<QString, QString> built;
    const QString key = QString::fromLatin1(format);
    if (const auto it = built.find(key); it != built.end())
        return it->second;
    const QString source = dir.filePath(QStringLiteral("book-%1.txt").arg(passages));
    if (!QFile::exists(source)) {
        QFile f(source);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        QTextStream out(&f);
        const char* words[] = {"the",   "a",     "door",   "well",    "lamp",  "window",   "wind",
                               "water", "hand",  "friend", "house",   "night", "morning",  "road",
                               "stone", "river", "garden", "silence", "word",  "traveller"};
        std::mt19937 random(7);
        for (int i = 1; i <= passages; ++i) {
            out << "record " << i << ' ' << i << "\nheader \"Passage " << i << "\"\nbody \"";
            for (int k = 0; k < 60; ++k)
                out << (k ? " " : "") << words[random() % 20];
            out << ".\"\n\n";
        }
    }
    const QString path = dir.filePath(key.mid(2) + QStringLiteral(".mdb"));
    QProcess build;
    build.start(QStringLiteral(VELMOR_DB), {QStringLiteral("build"), source, path, key});
    if (!build.waitForFinished(600000) || build.exitCode() != 0)
        return QString();
    built[key] = path;
    return path;
}

// pagesPerPart 0 reads the table page after page (scanRows); otherwise in parts
// of that many pages on the reader's threads (scanRowsInParts), as the program
// loads the book.
void readBook(benchmark::State& state, const char* format, int passages, int pagesPerPart)
{
    const QString path = book(format, passages);
    if (path.isEmpty()) {
        state.SkipWithError("velmor-db build failed");
        return;
    }
    qint64 rows = 0;
    for (auto _ : state) {
        JetDatabase db;
        std::vector<JetField> fields;
        qsizetype characters = 0;
        std::vector<qsizetype> partCharacters;
        const bool ok =
            db.open(path) &&
            (pagesPerPart == 0
                 ? db.scanRows(QStringLiteral("tblMain"), fields,
                               [&](const JetRow& row) {
                                   if (const QString* body = std::get_if<QString>(&row[3]))
                                       characters += body->size();
                                   return true;
                               })
                 : db.scanRowsInParts(
                       QStringLiteral("tblMain"), fields, pagesPerPart,
                       [&](std::size_t parts) { partCharacters.assign(parts, 0); },
                       [&](std::size_t k, const JetRow& row) {
                           if (const QString* body = std::get_if<QString>(&row[3]))
                               partCharacters[k] += body->size();
                       },
                       [&](std::size_t k) { characters += partCharacters[k]; }));
        if (!ok) {
            state.SkipWithError(qPrintable(db.errorString()));
            return;
        }
        rows = db.lastScanCounts().plainRows;
        benchmark::DoNotOptimize(characters);
    }
    state.counters["rows"] = double(rows);
    state.SetItemsProcessed(state.iterations() * rows);
}

} // namespace

BENCHMARK_CAPTURE(readBook, jet4, "--jet4", 100000, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readBook, jet3, "--jet3", 40000, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(readBook, jet4_in_parts, "--jet4", 100000, 64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK_CAPTURE(readBook, jet3_in_parts, "--jet3", 40000, 64)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
