// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n"
                           "       velmor-db tables FILE\n"
                           "       velmor-db dump FILE TABLE [--json]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return usage();
    const QString command = args.takeFirst();
    if (command == QLatin1String("build"))
        return runBuild(args);
    if (command == QLatin1String("tables"))
        return runTables(args);
    if (command == QLatin1String("dump"))
        return runDump(args);
    return usage();
}
