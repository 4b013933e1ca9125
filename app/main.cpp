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
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    // Lets the desktop match the window to its desktop entry and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("example.lanternfield.Velmor"));
    StartUp();
    return QApplication::exec();
}
