// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include <QApplication>

int main(int argc, char** argv)
{
    // The program has no command line: Qt's own options (-reverse, -style,
    // -platform, ...) are not handed on, so they change nothing. The
    // environment variables Qt reads still count.
    static char fallbackName[] = "velmor";
    int qtArgc = 1;
    char* qtArgv[] = {argc > 0 && argv[0] ? argv[0] : fallbackName, nullptr};
    // The main window's layout holds its menu bar: a desktop's shared menu
    // bar would take it out (and asking the desktop for one costs a D-Bus
    // round trip while the window is made).
    QCoreApplication::setAttribute(Qt::AA_DontUseNativeMenuBar);
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    // Lets the desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.lanternfield.Velmor"));
    StartUp();
    return QApplication::exec();
}
