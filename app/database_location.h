#pragma once
// Where the passage database VELMOR.MDB is looked for.

#include <QString>
#include <QStringList>

// The directories searched, in order: the current directory, the directory of
// the program file, and the installed data directory ../share/velmor beside it.
QStringList databaseSearchDirectories();

// The path of the first file named VELMOR.MDB, regardless of letter case, in
// directories (in their order). Within one directory the exact spelling wins,
// then the first variant in code-point order. Empty when there is none.
QString findDatabaseIn(const QStringList& directories);

// The database's absolute path, or the bare name "VELMOR.MDB" when no
// directory holds it, so that opening it reports a missing file.
QString locateDatabase();
