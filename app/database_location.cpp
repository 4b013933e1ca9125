// SPDX-License-Identifier: GPL-3.0-or-later
#include "database_location.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {
// Turns the environment and the program's own location into an ordered list of directories, then
// takes the database from the first one that holds it. locateDatabase() chains the two steps:
// databaseSearchDirectories() ranks the places and findDatabaseIn() stops at the first match.
// Nothing is remembered between calls, so a changed environment or current directory shows in the
// next one.
const QString kDatabaseName = QStringLiteral("VELMOR.MDB");
const QString kDataSubdirectory = QStringLiteral("velmor");

// The absolute entries of $XDG_DATA_DIRS, or its default when it is unset or empty.
QStringList dataDirs()
{
    QString value = qEnvironmentVariable("XDG_DATA_DIRS");
    if (value.isEmpty())
        value = QStringLiteral("/usr/local/share:/usr/share");
    QStringList directories;
    for (const QString& entry : value.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        if (QDir::isAbsolutePath(entry))
            directories << entry;
    }
    return directories;
}
} // namespace

QString xdgBaseDirectory(const char* variable, const QString& homeDefault)
{
    const QString value = qEnvironmentVariable(variable);
    // An unset variable reads as an empty string, which is not an absolute path, so this one test
    // covers unset, empty and relative.
    return QDir::isAbsolutePath(value) ? value : QDir::homePath() + QLatin1Char('/') + homeDefault;
}

QStringList databaseSearchDirectories()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList candidates{QDir::currentPath(),
                           xdgBaseDirectory("XDG_DATA_HOME", QStringLiteral(".local/share")) +
                               QLatin1Char('/') + kDataSubdirectory,
                           programDir};
    for (const QString& dir : dataDirs())
        candidates << dir + QLatin1Char('/') + kDataSubdirectory;
    candidates << programDir + QStringLiteral("/../share/") + kDataSubdirectory;

    QStringList directories;
    for (const QString& candidate : candidates) {
        // Cleaned before comparing, so different spellings of one path count as one: for a program
        // in /usr/bin the last candidate becomes /usr/share/velmor, which the default list already
        // gave. The earlier rank is kept.
        const QString dir = QDir::cleanPath(candidate);
        if (!directories.contains(dir))
            directories << dir;
    }
    return directories;
}

QString findDatabaseIn(const QStringList& directories)
{
    for (const QString& directory : directories) {
        QDir dir(directory);
        // Name filters match without regard to case unless told otherwise.
        dir.setNameFilters({kDatabaseName});
        QStringList names = dir.entryList(QDir::Files | QDir::Hidden, QDir::Unsorted);
        if (names.isEmpty())
            continue;
        if (names.contains(kDatabaseName))
            return dir.absoluteFilePath(kDatabaseName);
        // The listing is unsorted, so sorting makes the choice repeatable: Velmor.mdb comes before
        // velmor.mdb.
        std::sort(names.begin(), names.end());
        return dir.absoluteFilePath(names.first());
    }
    return {};
}

QString locateDatabase()
{
    const QString found = findDatabaseIn(databaseSearchDirectories());
    return found.isEmpty() ? kDatabaseName : found;
}
