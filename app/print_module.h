// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing is a module of its own, libvelmor-print.so, loaded on the first
// print, so that Qt's print support is neither loaded nor bound while the
// program starts. The program finds it relative to itself (beside its
// libraries when installed, in lib/velmor beside it when built); the tests and
// benches through their run path. This header is what the two sides share.

#include <QString>

class Platform;
class QPrinter;
class QWidget;

// What the module hands the program. abi is the kPrintModuleAbi it was built
// with: a module of another build is refused rather than called.
struct PrintModule
{
    int abi;
    // Shows the printer chooser through platform, then prints text; Cancel
    // or any failure ends silently.
    void (*printPage)(Platform& platform, QWidget* parent, const QString& text);
    // Qt's printer chooser, for the production platform.
    bool (*choosePrinter)(QWidget* parent, QPrinter& printer);
};

inline constexpr int kPrintModuleAbi = 1;
inline constexpr char kPrintModuleFile[] = "libvelmor-print.so";
inline constexpr char kPrintModuleEntry[] = "velmorPrintModule";

// Loads file (a name searched along the run path, or a path) and returns its
// module; null, with *error saying why, when it cannot.
const PrintModule* loadPrintModule(const char* file, QString* error);

// The program's printing module, loaded on the first call. A failure is not
// kept: the next call tries again.
const PrintModule* printModule(QString* error);

// The "&Print" command: prints text through the module. When the module
// cannot be loaded, a message box says so and nothing is printed.
void printPage(QWidget* parent, const QString& text);
