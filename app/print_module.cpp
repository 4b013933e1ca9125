// SPDX-License-Identifier: GPL-3.0-or-later
#include "print_module.h"

#include "platform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

#include <vector>

const PrintModule* loadPrintModule(const char* file, QString* error)
{
    // RTLD_NOW: a module that lacks a symbol fails here, not in the middle of
    // a print. The module is never unloaded: Qt keeps its meta-objects.
    void* handle = dlopen(file, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        *error = QString::fromLocal8Bit(dlerror());
        return nullptr;
    }
    using Entry = const PrintModule* (*)();
    const auto entry = reinterpret_cast<Entry>(dlsym(handle, kPrintModuleEntry));
    if (!entry) {
        dlclose(handle);
        *error = QStringLiteral("%1 has no entry point %2.")
                     .arg(QString::fromLocal8Bit(file), QLatin1StringView(kPrintModuleEntry));
        return nullptr;
    }
    const PrintModule* module = entry();
    if (!module || module->abi != kPrintModuleAbi) {
        dlclose(handle);
        *error = QStringLiteral("%1 is from another build of Velmor.")
                     .arg(QString::fromLocal8Bit(file));
        return nullptr;
    }
    return module;
}

namespace {

// The directories the dynamic loader searches for the program's own
// libraries: LD_LIBRARY_PATH, the program's run path (the tests and benches
// have one) and the system's. Asked of the loader rather than left to dlopen,
// which searches the run path of its caller, and a sanitizer's dlopen wrapper
// is a caller without one.
QStringList programLibraryPath()
{
    void* program = dlopen(nullptr, RTLD_LAZY | RTLD_NOLOAD);
    Dl_serinfo size{};
    if (!program || dlinfo(program, RTLD_DI_SERINFOSIZE, &size) != 0)
        return {};
    std::vector<char> buffer(size.dls_size);
    auto* info = reinterpret_cast<Dl_serinfo*>(buffer.data());
    *info = size;
    QStringList dirs;
    if (dlinfo(program, RTLD_DI_SERINFO, info) == 0) {
        for (unsigned i = 0; i < info->dls_cnt; ++i)
            dirs << QFile::decodeName(info->dls_serpath[i].dls_name);
    }
    return dirs;
}

// The module beside the program's libraries as installed, else beside the
// program as built, else on the program's library path; else the name alone,
// which dlopen also looks for in the system's library cache.
QByteArray printModulePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    QStringList dirs;
    for (const char* dir : {VELMOR_INSTALLED_MODULE_DIR, VELMOR_BUILT_MODULE_DIR})
        dirs << programDir + QLatin1Char('/') + QLatin1StringView(dir);
    dirs << programLibraryPath();
    for (const QString& dir : std::as_const(dirs)) {
        const QString path = dir + QLatin1Char('/') + QLatin1StringView(kPrintModuleFile);
        if (QFileInfo::exists(path))
            return QFile::encodeName(path);
    }
    return kPrintModuleFile;
}

} // namespace

const PrintModule* printModule(QString* error)
{
    static const PrintModule* loaded = nullptr;
    if (!loaded)
        loaded = loadPrintModule(printModulePath().constData(), error);
    return loaded;
}

void printPage(QWidget* parent, const QString& text)
{
    QString error;
    if (const PrintModule* module = printModule(&error)) {
        module->printPage(platform(), parent, text);
        return;
    }
    platform().message(parent,
                       QStringLiteral("Printing is not available: Velmor could not load its "
                                      "printing module.\r\n\r\n%1")
                           .arg(error),
                       MessageIcon::Critical);
}
