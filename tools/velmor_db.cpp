// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands.h"

#include "file_names.h"

#include <QCoreApplication>
#include <QTextStream>

namespace {

// Entry point of a command-line tool. main turns the raw arguments into a list, answers help and
// version requests itself, and otherwise takes the command off the front and passes what follows
// to that command's runner, whose return value becomes the exit status. A missing or unknown
// command ends in usage(), which writes to stderr and returns kUsageExit, while requested help
// goes to stdout and returns 0.
constexpr char kUsage[] = "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n"
                          "       velmor-db tables FILE [--system]\n"
                          "       velmor-db dump FILE TABLE [--json]\n"
                          "       velmor-db --help | --version\n";

int usage()
{
    QTextStream(stderr) << kUsage;
    return kUsageExit;
}

int help()
{
    QTextStream(stdout)
        << kUsage
        << "\n"
           "build   writes the book SOURCE (UTF-8 text) as the table tblMain of OUT.MDB\n"
           "tables  lists the tables of FILE, the system tables too with --system\n"
           "dump    prints the rows of TABLE, tab-separated or as JSON\n"
           "An argument after -- is never an option. See velmor-db(1).\n";
    return 0;
}

// Whether the arguments ask for help before any -- ends the options.
bool asksForHelp(const QStringList& args)
{
    for (const QString& a : args) {
        if (a == QLatin1String("--"))
            return false;
        if (a == QLatin1String("--help") || a == QLatin1String("-h"))
            return true;
    }
    return false;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // From argv itself: a name that is not UTF-8 must reach the file as given.
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << fileNameFromNative(argv[i]);
    if (args.isEmpty())
        return usage();
    // Tested before the command is taken off, so "dump --help" prints the help too, while "dump --
    // --help" goes on to runDump.
    if (asksForHelp(args))
        return help();
    // The list cannot be empty here, as takeFirst() requires.
    const QString command = args.takeFirst();
    if (command == QLatin1String("--version")) {
        QTextStream(stdout) << "velmor-db " VELMOR_VERSION "\n";
        return 0;
    }
    if (command == QLatin1String("build"))
        return runBuild(args);
    if (command == QLatin1String("tables"))
        return runTables(args);
    if (command == QLatin1String("dump"))
        return runDump(args);
    QTextStream(stderr) << "velmor-db: unknown command \"" << fileNameForDisplay(command) << "\"\n";
    return usage();
}
