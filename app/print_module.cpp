#include "print_module.h"

#include "platform.h"

#include <QCoreApplication>
#include <QFileInfo>

#include <dlfcn.h>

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

// The module beside the program's libraries as installed, else beside the
// program as built; else the name alone, which the dynamic loader looks for
// along the run path (the tests and benches have one) and in the system's
// library directories.
QByteArray printModulePath()
{
    const QString programDir = QCoreApplication::applicationDirPath();
    for (const char* dir : {VELMOR_INSTALLED_MODULE_DIR, VELMOR_BUILT_MODULE_DIR}) {
        const QString path = QStringLiteral("%1/%2/%3").arg(
            programDir, QLatin1StringView(dir), QLatin1StringView(kPrintModuleFile));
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
