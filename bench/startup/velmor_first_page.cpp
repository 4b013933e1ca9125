// Whole-process start-up probe: the real start-up sequence up to the first page
// drawn, then the process quits. Measured against bare_window by startup.sh.
#include "startup.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmor"));
    QApplication::setOrganizationName(QStringLiteral("Velmor"));
    StartUp(); // returns once the first page is drawn
    QTimer::singleShot(0, &app, &QCoreApplication::quit);
    return QApplication::exec();
}
