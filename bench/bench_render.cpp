// SPDX-License-Identifier: GPL-3.0-or-later
// Drawing a page in the real main window under the offscreen platform: a page
// of 1 and of 10 passages, and one step of a thumb drag with one passage per
// page (drawn and painted), which must stay well inside a 60 Hz frame.

#include "book_table.h"
#include "globals.h"
#include "main_window.h"

#include <QApplication>
#include <QDir>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

frmMain* gWindow = nullptr;

// The book's layout with passages of a few hundred characters.
std::vector<BookRow> benchBook()
{
    const QString words = QStringLiteral(
        "The lamp that is lit in the evening is carried through the house until the last door; "
        "whoever walks behind it sees the rooms one by one and forgets none of them. ");
    std::vector<BookRow> rows;
    const auto add = [&](int id, const QString& header) {
        const qint32 counter = qint32(rows.size()) + 1;
        rows.push_back({counter, id, header, words.repeated(3)});
    };
    add(200, QStringLiteral("From the Arabic"));
    for (int n = 1; n <= 71; ++n)
        add(n, QStringLiteral("Arabic %1").arg(n));
    add(201, QStringLiteral("From the Persian"));
    for (int n = 1; n <= 82; ++n)
        add(n, QStringLiteral("Persian %1").arg(n));
    for (int k = 1; k <= 3; ++k)
        add(201 + k, QStringLiteral("Closing %1").arg(k));
    return rows;
}

void BM_DrawPage(benchmark::State& state)
{
    gSettings.ParagraphsPerPage = qint16(state.range(0));
    for (auto _ : state) {
        gWindow->WriteTextToScreen();
        benchmark::DoNotOptimize(gWindow->pageText().size());
    }
}
BENCHMARK(BM_DrawPage)->Arg(1)->Arg(10)->Unit(benchmark::kMicrosecond);

// One position of a drag across 1..159: the counter jump, the page drawn,
// and the text area painted.
void BM_DragStep(benchmark::State& state)
{
    gSettings.ParagraphsPerPage = 1;
    QScrollBar* bar = gWindow->hsbVelmor;
    bar->setSliderDown(true);
    int position = 1;
    for (auto _ : state) {
        position = position % 159 + 1;
        bar->setSliderPosition(position);
        gWindow->txtVelmor->viewport()->repaint();
    }
    bar->setSliderDown(false);
}
BENCHMARK(BM_DragStep)->Unit(benchmark::kMicrosecond);

// The whole drag, 159 positions and the release.
void BM_DragAcross(benchmark::State& state)
{
    gSettings.ParagraphsPerPage = 1;
    QScrollBar* bar = gWindow->hsbVelmor;
    for (auto _ : state) {
        bar->setSliderDown(true);
        for (int v = 1; v <= 159; ++v) {
            bar->setSliderPosition(v);
            gWindow->txtVelmor->viewport()->repaint();
        }
        bar->setSliderDown(false);
        state.PauseTiming();
        bar->setSliderDown(true);
        bar->setSliderPosition(1);
        bar->setSliderDown(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DragAcross)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir dir;
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    const QString previous = QDir::currentPath();
    if (!writeBookDatabase(dir.filePath(QStringLiteral("VELMOR.MDB")), benchBook(),
                           JetVersion::Jet4))
        return 1;
    QDir::setCurrent(dir.path());
    gSettings = defaultSettings();
    auto window = std::make_unique<frmMain>();
    QDir::setCurrent(previous);
    if (!window->recordset())
        return 1;
    window->show();
    QApplication::processEvents();
    gWindow = window.get();

    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
