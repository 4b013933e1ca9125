// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The commands of velmor-db. Each takes the arguments after its name, prints
// its output to stdout and its errors to stderr, and returns the exit code.
// File names in the arguments are as file_names.h holds them; an argument
// after "--" is never an option.

#include <QStringList>

inline constexpr int kUsageExit = 2; // a wrong command line

int runBuild(const QStringList& args);  // build SOURCE OUT.MDB [--jet3|--jet4]
int runTables(const QStringList& args); // tables FILE [--system]
int runDump(const QStringList& args);   // dump FILE TABLE [--json]
