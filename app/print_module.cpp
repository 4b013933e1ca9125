// SPDX-License-Identifier: GPL-3.0-or-later
#include "print_module.h"

#include "platform.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QPluginLoader>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// The folder above path, "/" for "/" itself.
QByteArray parentFolder(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    return slash <= 0 ? QByteArrayLiteral("/") : path.left(slash);
}

// Why the module file, or a folder on its way from the root, could hold
// something else than what root or the user running the program put there;
// empty when nothing could. Each must belong to root or to that user and be
// writable by no one else. The one exception is a sticky folder above the
// module's own (as /tmp is): there, only the owner of an entry may rename or
// remove it, and the entry's owner is checked in its turn. *resolved is the
// file's path without links, which is what must then be loaded.
QString unsafePlace(const QString& file, QString* resolved)
{
    const std::unique_ptr<char, decltype(&std::free)> real(
        realpath(QFile::encodeName(file).constData(), nullptr), &std::free);
    if (!real)
        return QStringLiteral("%1: %2").arg(file, QString::fromLocal8Bit(std::strerror(errno)));
    *resolved = QFile::decodeName(real.get());
    const uid_t user = geteuid();
    QByteArray path(real.get());
    for (int depth = 0;; ++depth) {
        struct stat st = {};
        if (stat(path.constData(), &st) != 0)
            return QStringLiteral("%1: %2").arg(QFile::decodeName(path),
                                                QString::fromLocal8Bit(std::strerror(errno)));
        const QString shown = QFile::decodeName(path);
        if (depth == 0 && !S_ISREG(st.st_mode))
            return QStringLiteral("%1 is not a file.").arg(shown);
        if (st.st_uid != 0 && st.st_uid != user)
            return QStringLiteral("%1 belongs to another user.").arg(shown);
        const bool othersWrite = (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
        const bool stickyAbove = depth >= 2 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX);
        if (othersWrite && !stickyAbove)
            return QStringLiteral("%1 may be changed by other users.").arg(shown);
        if (path == "/")
            return {};
        path = parentFolder(path);
    }
}

} // namespace

QString printModulePath(const QString& programFile)
{
    if (!QDir::isAbsolutePath(programFile))
        return {};
#ifdef VELMOR_BUILD_DIR
    const QString build = QFileInfo(QStringLiteral(VELMOR_BUILD_DIR)).canonicalFilePath();
    const QString program = QFileInfo(programFile).canonicalFilePath();
    if (!build.isEmpty() && program.startsWith(build + QLatin1Char('/')))
        return QStringLiteral(VELMOR_BUILT_MODULE_DIR "/") + QLatin1StringView(kPrintModuleFile);
#endif
    const QString folder =
        QFileInfo(programFile).absolutePath() + QStringLiteral("/" VELMOR_INSTALLED_MODULE_DIR);
    return QDir::cleanPath(folder + QLatin1Char('/') + QLatin1StringView(kPrintModuleFile));
}

QString printModuleRefusal(const QString& file, QString* resolved)
{
    if (!QDir::isAbsolutePath(file))
        return QStringLiteral("%1 is not an absolute path.").arg(file);
    if (QString unsafe = unsafePlace(file, resolved); !unsafe.isEmpty())
        return unsafe;
    QPluginLoader loader(*resolved);
    // Read from the file, with Qt's own checks of the Qt version and build
    // it was made for; none of the module's code runs for it.
    const QJsonObject metaData = loader.metaData();
    if (metaData.isEmpty())
        return loader.errorString();
    if (metaData.value(QLatin1StringView("IID")).toString() !=
        QLatin1StringView(VELMOR_PRINT_MODULE_IID))
        return QStringLiteral("%1 is not Velmor's printing module.").arg(*resolved);
    if (metaData.value(QLatin1StringView("MetaData"))
            .toObject()
            .value(QLatin1StringView("buildKey"))
            .toString() != QLatin1StringView(VELMOR_BUILD_KEY))
        return QStringLiteral("%1 is from another build of Velmor.").arg(*resolved);
    return {};
}

PrintModule* loadPrintModule(const QString& file, QString* error)
{
    QString resolved;
    *error = printModuleRefusal(file, &resolved);
    if (!error->isEmpty())
        return nullptr;
    QPluginLoader loader(resolved);
    // Every symbol bound now, so that a missing one fails here rather than
    // in the middle of a print; never unloaded, since Qt keeps the module's
    // meta-objects.
    loader.setLoadHints(QLibrary::ResolveAllSymbolsHint | QLibrary::PreventUnloadHint);
    auto* module = qobject_cast<PrintModule*>(loader.instance());
    if (!module)
        *error = loader.errorString();
    return module;
}

PrintModule* printModule(QString* error)
{
    static PrintModule* loaded = nullptr;
    if (!loaded) {
        const QString file = printModulePath(QCoreApplication::applicationFilePath());
        if (file.isEmpty())
            *error = QStringLiteral("The program's own folder is not known.");
        else
            loaded = loadPrintModule(file, error);
    }
    return loaded;
}

void printPage(QWidget* parent, const QString& text)
{
    QString error;
    if (PrintModule* module = printModule(&error)) {
        // A scripted platform answers the printer chooser; the production
        // one has none: the module shows Qt's.
        Platform& current = platform();
        module->printPage(parent, text, dynamic_cast<QtPlatform*>(&current) ? nullptr : &current);
        return;
    }
    platform().message(parent,
                       QStringLiteral("Printing is not available: Velmor could not load its "
                                      "printing module.\r\n\r\n%1")
                           .arg(error),
                       MessageIcon::Critical);
}
