// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file with a large section the program does not own (about
// 70 MB of a reader's own entries after [Settings]): loading it, saving it,
// and, as the floor of any atomic save, copying it through QSaveFile; and the
// same save through QSettings' INI format, which the program used before.
// Each benchmark starts from the same file and reports the peak resident
// memory it added to the process; run each in a process of its own
// (--benchmark_filter), since freed small blocks stay with the process.

#include "settings.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>

#include <unistd.h>

namespace {

constexpr qsizetype kFileSize = 70 * 1024 * 1024;

QTemporaryDir* gDir = nullptr;

QString filePath()
{
    return gDir->filePath(QStringLiteral("Velmor.ini"));
}

void writeLargeFile()
{
    QByteArray content = "[Settings]\nForeColor=16777215\nBackColor=16711680\n"
                         "FontName=Times New Roman\nFontSize=12\nFontBold=0\nFontItalic=0\n"
                         "ParagraphsPerPage=1\n\n[Bookmarks]\n";
    content.reserve(kFileSize + 100);
    for (int i = 0; content.size() < kFileSize; ++i)
        content += "mark" + QByteArray::number(i) + "=passage " + QByteArray::number(i % 153) +
                   ", the lamp that is lit in the evening\n";
    QFile file(filePath());
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qFatal("cannot write the settings file");
}

// Peak resident memory since the last reset, in kB (VmHWM; writing 5 to
// clear_refs sets it back to the current size).
long residentKb(const char* field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field, 0) == 0)
            return std::stol(line.substr(std::string(field).size()));
    }
    return 0;
}

class PeakMemory
{
public:
    PeakMemory()
    {
        std::ofstream("/proc/self/clear_refs") << "5";
        m_start = residentKb("VmRSS:");
    }
    // The peak and the file's size per second, as counters of state.
    void report(benchmark::State& state) const
    {
        state.counters["peak_added_MB"] = double(residentKb("VmHWM:") - m_start) / 1024.0;
        state.SetBytesProcessed(state.iterations() * kFileSize);
    }

private:
    long m_start = 0;
};

void BM_LoadSettings(benchmark::State& state)
{
    writeLargeFile();
    const PeakMemory memory;
    for (auto _ : state)
        benchmark::DoNotOptimize(readSettings(filePath()));
    memory.report(state);
}
BENCHMARK(BM_LoadSettings)->Unit(benchmark::kMillisecond);

void BM_SaveSettings(benchmark::State& state)
{
    writeLargeFile();
    SettingsRecord record = defaultSettings();
    const PeakMemory memory;
    for (auto _ : state) {
        record.FontSize = record.FontSize == 12 ? 14 : 12; // a change every time
        if (!writeSettings(filePath(), record))
            state.SkipWithError("the save failed");
    }
    memory.report(state);
}
BENCHMARK(BM_SaveSettings)->Unit(benchmark::kMillisecond);

// Read the whole file and write it back through QSaveFile, synced.
void BM_CopyThroughQSaveFile(benchmark::State& state)
{
    writeLargeFile();
    const PeakMemory memory;
    for (auto _ : state) {
        QFile in(filePath());
        if (!in.open(QIODevice::ReadOnly))
            state.SkipWithError("cannot read");
        const QByteArray bytes = in.readAll();
        QSaveFile out(filePath());
        if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.flush() ||
            ::fsync(int(out.handle())) != 0 || !out.commit())
            state.SkipWithError("cannot write");
    }
    memory.report(state);
}
BENCHMARK(BM_CopyThroughQSaveFile)->Unit(benchmark::kMillisecond);

void BM_SaveThroughQSettings(benchmark::State& state)
{
    writeLargeFile();
    const PeakMemory memory;
    int size = 12;
    for (auto _ : state) {
        size = size == 12 ? 14 : 12;
        QSettings settings(filePath(), QSettings::IniFormat);
        settings.setValue(QStringLiteral("Settings/FontSize"), QString::number(size));
        settings.sync();
    }
    memory.report(state);
}
BENCHMARK(BM_SaveThroughQSettings)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    auto dir = std::make_unique<QTemporaryDir>();
    gDir = dir.get();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
