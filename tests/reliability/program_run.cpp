// SPDX-License-Identifier: GPL-3.0-or-later
#include "program_run.h"
#include "test_windows.h"

#include "globals.h"
#include "ini_file.h"
#include "main_window.h"
#include "startup.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

// Sets up, starts and takes down a run of the program inside the test process, and reads back the
// files and windows it leaves. The constructor redirects the current directory and XDG_CONFIG_HOME
// before start() calls StartUp(). Both belong to the whole process, as do the globals it resets,
// so two runs must not overlap.
FileState FileState::of(const QString& path)
{
    const QFileInfo info(path);
    FileState state;
    state.exists = info.exists();
    state.isDir = info.isDir();
    // A missing path keeps empty bytes and a null time, so two snapshots of it compare equal.
    if (!state.exists)
        return state;
    state.modified = info.lastModified();
    if (!state.isDir) {
        QFile file(path);
        if (file.open(QIODevice::ReadOnly))
            state.bytes = file.readAll();
    }
    return state;
}

ProgramRun::ProgramRun()
{
    // Both old values are read before the calls below replace them; the destructor needs them.
    m_previousDirectory = QDir::currentPath();
    m_previousConfig = qgetenv("XDG_CONFIG_HOME");
    QDir(m_dir.path()).mkpath(QStringLiteral("book"));
    QDir(m_dir.path()).mkpath(QStringLiteral("config"));
    QDir(m_dir.path()).mkpath(QStringLiteral("scratch"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configDir()));
    QDir::setCurrent(bookDir());
    gSettings = defaultSettings();
    gBusy = false;
    gStartingUp = false;
}

ProgramRun::~ProgramRun()
{
    // Windows go while the run's directories are still in force; m_dir, a member, is removed only
    // after this body, when the current directory has already left it.
    deleteAllWindows();
    QDir::setCurrent(m_previousDirectory);
    qputenv("XDG_CONFIG_HOME", m_previousConfig);
    gBusy = false;
    gStartingUp = false;
}

QString ProgramRun::bookDir() const
{
    return m_dir.filePath(QStringLiteral("book"));
}

QString ProgramRun::databasePath() const
{
    return QDir(bookDir()).filePath(QStringLiteral("VELMOR.MDB"));
}

QString ProgramRun::configDir() const
{
    return m_dir.filePath(QStringLiteral("config"));
}

QString ProgramRun::settingsPath() const
{
    return QDir(configDir()).filePath(QStringLiteral("Velmor/Velmor.ini"));
}

QString ProgramRun::scratchDir() const
{
    return m_dir.filePath(QStringLiteral("scratch"));
}

frmMain* ProgramRun::start()
{
    main = StartUp();
    // An ended program gives nullptr even if its window still exists; main, a QPointer, turns null
    // once the window is deleted.
    return main && !ended() ? main.data() : nullptr;
}

QStringList ProgramRun::visibleWindows()
{
    QStringList names;
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->isVisible() && top->isWindow())
            names << top->objectName();
    }
    // topLevelWidgets() promises no order, so sorting lets tests compare whole lists.
    std::sort(names.begin(), names.end());
    return names;
}

QWidget* ProgramRun::openWindow(const QString& name)
{
    for (QWidget* top : QApplication::topLevelWidgets()) {
        if (top->objectName() == name && top->isVisible())
            return top;
    }
    return nullptr;
}

void ProgramRun::settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::processEvents();
        // processEvents() alone leaves deleteLater() deletions pending, so they are sent
        // explicitly; further rounds catch events posted by earlier ones.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}

QMap<QString, QString> storedSettings(const QString& settingsPath)
{
    QMap<QString, QString> values;
    QFile file(settingsPath);
    // An unreadable or absent file gives an empty map, just as one without keys does.
    if (!file.open(QIODevice::ReadOnly))
        return values;
    const IniFile ini(file.readAll());
    for (const QByteArray& key : ini.keys("Settings"))
        values.insert(QString::fromUtf8(key), ini.value("Settings", key).value_or(QString()));
    return values;
}
