// SPDX-License-Identifier: GPL-3.0-or-later
// Loading a big book: loadPassageTable on a Jet 4 file of 100 000 passages of
// about 330 characters, written by `velmor-db build` from a generated source.
// Reports the time of a load and what the loaded book holds in memory beside the
// file's size. bench/README.md has the command and the figures.

#include "passage_loader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <random>

namespace {

constexpr int kPassages = 100000;

// The words of the generated bodies, as in the dump benchmark's book.
const char* const kWords[] = {"the",  "a",     "door",  "well",   "lamp",    "window", "traveller",
                              "wind", "water", "hand",  "friend", "house",   "night",  "morning",
                              "road", "stone", "river", "garden", "silence", "word"};

// Writes the source of a book of `count` passages of 60 words each and builds it.
QString buildBook(const QString& dir, int count)
{
    const QString source = dir + QStringLiteral("/big.txt");
    const QString book = dir + QStringLiteral("/VELMOR.MDB");
    QFile out(source);
    if (!out.open(QIODevice::WriteOnly))
        return QString();
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, int(std::size(kWords)) - 1);
    QByteArray text;
    for (int i = 1; i <= count; ++i) {
        text += "record " + QByteArray::number(i) + ' ' + QByteArray::number(i) +
                "\nheader \"Passage " + QByteArray::number(i) + "\"\nbody \"";
        for (int k = 0; k < 60; ++k) {
            if (k > 0)
                text += ' ';
            text += kWords[pick(random)];
        }
        text += ".\"\n\n";
        if (text.size() > (1 << 20)) {
            out.write(text);
            text.clear();
        }
    }
    out.write(text);
    out.close();
    QProcess build;
    build.start(QStringLiteral(VELMOR_DB_PATH),
                {QStringLiteral("build"), source, book, QStringLiteral("--jet4")});
    if (!build.waitForFinished(-1) || build.exitCode() != 0)
        return QString();
    QFile::remove(source);
    return book;
}

std::size_t heapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

// A line of /proc/self/status in KiB (VmRSS, VmHWM).
long statusKiB(const char* key)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(qsizetype(qstrlen(key)) + 1).trimmed().split(' ').front().toLong();
    }
    return -1;
}

QString gBook;
// What the first load of the process held and how far it raised the peak resident
// set, measured before the timed loads.
double gHeldBytes = 0;
double gPeakGrowthBytes = 0;
double gFirstLoadMs = 0; // as at start-up: nothing freed yet for the heap to reuse

void measureFirstLoad()
{
    const long rssBefore = statusKiB("VmRSS:");
    const std::size_t heapBefore = heapInUse();
    QString error;
    QElapsedTimer timer;
    timer.start();
    const std::optional<PassageTable> table = loadPassageTable(gBook, error);
    gFirstLoadMs = double(timer.nsecsElapsed()) / 1e6;
    if (!table)
        return;
    gHeldBytes = double(heapInUse() - heapBefore);
    gPeakGrowthBytes = double(statusKiB("VmHWM:") - rssBefore) * 1024;
}

void BM_LoadBook(benchmark::State& state)
{
    if (gBook.isEmpty()) {
        state.SkipWithError("the book could not be built");
        return;
    }
    std::size_t rows = 0;
    for (auto _ : state) {
        QString error;
        std::optional<PassageTable> table = loadPassageTable(gBook, error);
        if (!table) {
            state.SkipWithError(qPrintable(error));
            return;
        }
        rows = table->size();
        state.PauseTiming();
        table.reset();
        state.ResumeTiming();
    }
    const double fileBytes = double(QFileInfo(gBook).size());
    state.counters["rows"] = double(rows);
    state.counters["first_load_ms"] = gFirstLoadMs;
    state.counters["file_MB"] = fileBytes / 1e6;
    state.counters["held_MB"] = gHeldBytes / 1e6;
    state.counters["held_per_file"] = gHeldBytes / fileBytes;
    state.counters["peak_growth_MB"] = gPeakGrowthBytes / 1e6;
}

BENCHMARK(BM_LoadBook)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    std::fprintf(stderr, "building a book of %d passages...\n", kPassages);
    gBook = buildBook(dir.path(), kPassages);
    if (!gBook.isEmpty())
        measureFirstLoad();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
