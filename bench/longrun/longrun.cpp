// SPDX-License-Identifier: GPL-3.0-or-later
// Long runs of the whole program under the offscreen platform: each secondary
// window opened from its menu and closed with its own button many times, then
// many page draws, with the resident set size (VmRSS) and the heap in use
// (mallinfo2) sampled as the run goes. A leak shows as growth between the
// sample after the warm-up and the last one.
//
//   bench_longrun [openings per window] [page draws] [directory holding VELMOR.MDB] [prints]
//
// Defaults: 10000, 100000, the build directory (the sample book), as many prints
// (each opens and closes the print window) as openings.

#include "globals.h"
#include "main_window.h"
#include "platform.h"
#include "recordset.h"
#include "startup.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QPrinter>
#include <QPushButton>
#include <QTemporaryDir>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>

namespace {

// Nothing in these runs should show a message or end the program; if
// anything does, the run stops and says so instead of waiting for a click.
class LongRunPlatform final : public Platform
{
public:
    void message(QWidget*, const QString& text, MessageIcon) override
    {
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(text));
        std::exit(2);
    }
    std::optional<QColor> chooseColor(QWidget*, const QColor&, bool, bool) override
    {
        return std::nullopt;
    }
    std::optional<FontChoice> chooseFont(QWidget*, const FontChoice&) override
    {
        return std::nullopt;
    }
    // Prints to a PDF file, written over each time.
    bool choosePrinter(QWidget*, QPrinter& printer) override
    {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdfPath);
        return true;
    }
    QString pdfPath;
    [[noreturn]] void endAtOnce() override
    {
        std::fprintf(stderr, "the program ended at once\n");
        std::exit(3);
    }
};

long residentKiB()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return -1;
}

long heapInUseKiB()
{
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

void settle()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

QWidget* openWindow(const char* name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == QLatin1String(name) && top->isVisible())
            return top;
    }
    return nullptr;
}

QPushButton* button(QWidget* window, const char* name, int index = -1)
{
    for (QPushButton* b : window->findChildren<QPushButton*>(QLatin1String(name))) {
        if (index < 0 || b->property("index").toInt() == index)
            return b;
    }
    return nullptr;
}

// Runs step count times and prints memory at the end of the warm-up and at
// every tenth; returns false when a step fails.
bool phase(const char* name, int count, const std::function<bool(int)>& step)
{
    const int warmUp = std::max(1, count / 100);
    long rssAfterWarmUp = 0;
    long heapAfterWarmUp = 0;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (!step(i)) {
            std::fprintf(stderr, "%s: step %d failed\n", name, i);
            return false;
        }
        const int done = i + 1;
        if (done == warmUp) {
            rssAfterWarmUp = residentKiB();
            heapAfterWarmUp = heapInUseKiB();
        }
        if (done == warmUp || done % std::max(1, count / 10) == 0) {
            std::printf("%-18s %8d  rss %7ld KiB  heap %7ld KiB\n", name, done, residentKiB(),
                        heapInUseKiB());
            std::fflush(stdout);
        }
    }
    std::printf("%-18s growth after warm-up: rss %+ld KiB, heap %+ld KiB, %.1f s\n\n", name,
                residentKiB() - rssAfterWarmUp, heapInUseKiB() - heapAfterWarmUp,
                double(clock.elapsed()) / 1000.0);
    return true;
}

// Opens a window with a menu action and closes it with its own button.
std::function<bool(int)> openAndClose(frmMain& main, QAction* action, const char* window,
                                      const char* closer, int index = -1)
{
    return [&main, action, window, closer, index](int) {
        main.activateWindow();
        settle();
        action->trigger();
        settle();
        QWidget* w = openWindow(window);
        if (!w)
            return false;
        QPushButton* close = button(w, closer, index);
        if (!close)
            return false;
        close->click();
        settle();
        return openWindow(window) == nullptr;
    };
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int openings = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int draws = argc > 2 ? std::atoi(argv[2]) : 100000;
    const int prints = argc > 4 ? std::atoi(argv[4]) : openings;
    const QString bookDir =
        argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(VELMOR_BINARY_DIR);
    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config.path()));
    if (!QDir::setCurrent(bookDir)) {
        std::fprintf(stderr, "cannot enter %s\n", qPrintable(bookDir));
        return 1;
    }
    auto longRunPlatform = std::make_unique<LongRunPlatform>();
    longRunPlatform->pdfPath = config.filePath(QStringLiteral("page.pdf"));
    setPlatform(std::move(longRunPlatform));

    frmMain* main = StartUp();
    if (!main)
        return 1;
    main->activateWindow();
    settle();
    std::printf("started: rss %ld KiB, heap %ld KiB\n\n", residentKiB(), heapInUseKiB());

    bool ok = phase("temporary window", openings,
                    openAndClose(*main, main->mnuView[0], "frmTempWindow", "cmdTemp", 0)) &&
              phase("all headers", openings,
                    openAndClose(*main, main->mnuView[1], "frmHeaders", "cmdAll")) &&
              phase("options", openings,
                    openAndClose(*main, main->mnuTools[1], "frmoptions", "cmdOptions", 1)) &&
              phase("about box", openings,
                    openAndClose(*main, main->mnuHelp[0], "frmAbout", "cmdClose")) &&
              phase("print window", prints, [&](int) {
                  // The print window is shown, printed and gone within the command.
                  main->activateWindow();
                  main->mnuFile[0]->trigger();
                  settle();
                  return openWindow("frmPrint") == nullptr &&
                         QFileInfo(config.filePath(QStringLiteral("page.pdf"))).size() > 0;
              });

    // Page draws: counter jumps through the whole book, with the page size
    // changing every thousand draws. Each draw is followed by the event
    // processing that follows every reader action: without it the text box
    // keeps some 450 bytes per new text until events are processed (Qt's own
    // deferred work), which would look like a leak.
    Recordset* records = main->recordset();
    int drawn = 0;
    QObject::connect(main, &frmMain::pageDrawn, main, [&] { ++drawn; });
    ok = ok && phase("page draws", draws, [&](int i) {
             if (i % 1000 == 0)
                 main->mnuPara[std::size_t(1 + (i / 1000) % 10)]->trigger();
             else
                 records->findFirst(QStringLiteral("mycounter = ") +
                                    QString::number(1 + i % int(records->recordCount())));
             settle();
             return drawn == i + 1;
         });

    // The same split in two, to tell where memory goes: the page drawn again
    // where it stands, and the finds with the redraw switched off.
    ok = ok && phase("redraw in place", draws, [&](int) {
             const int before = drawn;
             main->WriteTextToScreen();
             settle();
             return drawn == before + 1;
         });
    ok = ok && phase("finds, no drawing", draws, [&](int i) {
             gBusy = true;
             records->findFirst(QStringLiteral("mycounter = ") +
                                QString::number(1 + i % int(records->recordCount())));
             gBusy = false;
             return true;
         });

    main->close();
    settle();
    return ok ? 0 : 1;
}
