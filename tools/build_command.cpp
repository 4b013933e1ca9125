#include "commands.h"

int runBuild(const QStringList&) { return 1; }
