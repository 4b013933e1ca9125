// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One run of the whole program for the reliability tests: a fresh temporary
// directory that is made the current directory (the database is looked up
// there), a private settings directory under it, a scripted platform, and the
// program started through StartUp(). Everything is put back when it goes.

#include "scripted_platform.h"

#include <QByteArray>
#include <QDateTime>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class frmMain;

// What a path holds, to tell afterwards whether anything wrote it.
struct FileState
{
    bool exists = false;
    bool isDir = false;
    QByteArray bytes;
    QDateTime modified;

    static FileState of(const QString& path);
    friend bool operator==(const FileState&, const FileState&) = default;
};

class ProgramRun
{
public:
    ProgramRun();
    ~ProgramRun();
    ProgramRun(const ProgramRun&) = delete;
    ProgramRun& operator=(const ProgramRun&) = delete;

    bool isValid() const { return m_dir.isValid(); }

    // The current directory of the run, where VELMOR.MDB is looked for.
    QString bookDir() const;
    QString databasePath() const;
    // XDG_CONFIG_HOME of the run and the settings file inside it.
    QString configDir() const;
    QString settingsPath() const;
    // A directory for scratch files that the program never looks at.
    QString scratchDir() const;

    // StartUp(); the main window, or nullptr when the program ended.
    frmMain* start();

    ScriptedPlatform& platform() const { return *m_platform; }
    bool ended() const { return m_platform->ended(); }
    QStringList messages() const { return m_platform->messageTexts(); }

    // Top-level windows that are visible, by objectName, sorted.
    static QStringList visibleWindows();
    // The visible top-level window of that objectName, or nullptr.
    static QWidget* openWindow(const QString& name);
    // Lets pending deletions and zero-time timers run.
    static void settle();

    QPointer<frmMain> main;

private:
    QTemporaryDir m_dir;
    ScopedScriptedPlatform m_platform;
    QString m_previousDirectory;
    QByteArray m_previousConfig;
};

// The seven keys of [Settings] as the file holds them now (case variants
// included), key -> text.
QMap<QString, QString> storedSettings(const QString& settingsPath);
