// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the passage database VELMOR.MDB is looked for.

#include <QString>
#include <QStringList>

// The directories searched, in order, each once:
// 1. the current directory;
// 2. the reader's own data directory, $XDG_DATA_HOME/velmor (by default
//    ~/.local/share/velmor);
// 3. the directory of the program file;
// 4. velmor in each directory of $XDG_DATA_DIRS (by default
//    /usr/local/share:/usr/share);
// 5. ../share/velmor beside the program, for an installation moved elsewhere.
// As the XDG base directory rules say, an unset or empty variable takes its
// default and relative paths in them are ignored.
QStringList databaseSearchDirectories();

// A base directory of the XDG rules: $variable, or ~/homeDefault when it is
// unset, empty or relative. The settings file's folder is found so too.
QString xdgBaseDirectory(const char* variable, const QString& homeDefault);

// The path of the first file named VELMOR.MDB, regardless of letter case, in
// directories (in their order). Within one directory the exact spelling wins,
// then the first variant in code-point order. Empty when there is none.
QString findDatabaseIn(const QStringList& directories);

// The database's absolute path, or the bare name "VELMOR.MDB" when no
// directory holds it, so that opening it reports a missing file.
QString locateDatabase();
