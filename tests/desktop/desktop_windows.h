// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's windows as the desktop tests open them: the main window on a
// small book written into a temporary directory that is made the current
// directory, and the secondary windows through the main window's own menu
// commands.

#include <QPointer>
#include <QString>
#include <QTemporaryDir>
#include <QWidget>

#include <memory>

class frmMain;
class ScopedScriptedPlatform;

class DesktopWindows
{
public:
    // Writes the book, makes its directory current and installs the scripted
    // platform, so no message box blocks. Check ready() before use.
    DesktopWindows();
    ~DesktopWindows();
    DesktopWindows(const DesktopWindows&) = delete;
    DesktopWindows& operator=(const DesktopWindows&) = delete;

    bool ready() const { return m_ready; }
    QString error() const { return m_error; }

    // Creates, shows and waits for the main window.
    frmMain* openMainWindow();

    // Triggers the main window's menu item with this caption and returns the
    // top-level window it opened, shown and exposed; nullptr when none opened.
    QWidget* openFromMenu(const QString& menuCaption);

    ScopedScriptedPlatform& platform() const { return *m_platform; }

private:
    QTemporaryDir m_dir;
    QString m_previousDir;
    std::unique_ptr<ScopedScriptedPlatform> m_platform;
    QPointer<frmMain> m_main;
    bool m_ready = false;
    QString m_error;
};

// The caption without its access-key marks: "&Next" -> "Next", "&&" -> "&".
QString withoutAccessKeys(const QString& caption);

// "frmMain/famMove/hsbVelmor (QScrollBar)": where a widget sits, for messages.
QString describeWidget(const QObject* object);
