// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing is a Qt plugin of its own, libvelmor-print.so, loaded on the first
// print, so that Qt's print support is neither loaded nor bound while the
// program starts. This header is what the two sides share: the plugin's
// interface and the loader's rules.
//
// The loader takes the module from one place only: the build's lib/velmor for
// a program that lies in its build folder, else the place the installation
// gives it relative to the program (../lib/<triplet>/velmor). Neither the
// environment nor the current directory has a say. It refuses a module that
// others than root and the user running the program could have put there or
// changed (a folder anyone may write, one owned by another user), and reads
// the module's plugin metadata before any of its code runs: a module of
// another build of Velmor is refused.

#include <QString>
#include <QtPlugin>

class Platform;
class QWidget;

// What the module does for the program.
class PrintModule
{
public:
    virtual ~PrintModule() = default;

    // The "&Print" command: the printer chooser, then text (CR LF line
    // breaks) printed as a job named after parent's window caption. The
    // chooser is Qt's, or scripted's when a test installed a scripted
    // platform. Cancel or any failure ends silently.
    virtual void printPage(QWidget* parent, const QString& text, Platform* scripted) = 0;
};

#define VELMOR_PRINT_MODULE_IID "example.lanternfield.Velmor.PrintModule/2"
Q_DECLARE_INTERFACE(PrintModule, VELMOR_PRINT_MODULE_IID)

inline constexpr char kPrintModuleFile[] = "libvelmor-print.so";

// The one place the program at programFile (an absolute path) takes its
// module from; empty for a relative programFile.
QString printModulePath(const QString& programFile);

// Why file must not be loaded: it is relative, lies where others than root
// and the user running the program could have put it or changed it, or is
// not the Qt plugin of this build of Velmor. Empty when it may be loaded;
// *resolved is then file without symbolic links, which is what to load.
// Runs none of file's code.
QString printModuleRefusal(const QString& file, QString* resolved);

// Loads the module file and returns it; null, with *error saying why, when it
// is refused (printModuleRefusal), when Qt refuses it for the Qt version it
// names (also before any of its code runs), or when it cannot be loaded. A
// module once loaded stays.
PrintModule* loadPrintModule(const QString& file, QString* error);

// The program's printing module, loaded on the first call. A failure is not
// kept: the next call tries again.
PrintModule* printModule(QString* error);

// The "&Print" command: prints text through the module. When the module
// cannot be loaded, a message box says so and why, and nothing is printed.
void printPage(QWidget* parent, const QString& text);
