#include "database_location.h"

#include <QCoreApplication>
#include <QDir>

#include <algorithm>

namespace {
const QString kDatabaseName = QStringLiteral("VELMOR.MDB");
}

QStringList databaseSearchDirectories()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    return {QDir::currentPath(), programDir,
            QDir::cleanPath(programDir + QStringLiteral("/../share/velmor"))};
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
