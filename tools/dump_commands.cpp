#include "commands.h"

int runTables(const QStringList&) { return 1; }
int runDump(const QStringList&) { return 1; }
