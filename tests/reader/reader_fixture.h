// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A real main window on a book written into a temporary directory that is
// made the current directory, with a scripted platform and a private
// settings directory; everything is put back when the fixture goes.

#include "fixtures.h"
#include "main_window.h"
#include "scripted_platform.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QTemporaryDir>

#include <memory>
#include <optional>
#include <vector>

class Recordset;

Q_DECLARE_METATYPE(std::vector<BookRow>)

struct ReaderFixture
{
    // rows nullopt: no database file at all.
    explicit ReaderFixture(std::optional<std::vector<BookRow>> rows = standardBookRows(),
                           int perPage = 1);
    ~ReaderFixture();
    ReaderFixture(const ReaderFixture&) = delete;
    ReaderFixture& operator=(const ReaderFixture&) = delete;

    // Creates and shows the window and waits until it is active. false when
    // creating it ended the program (recorded by the platform).
    bool open();

    frmMain& w() const { return *window; }
    Recordset& records() const;
    // mycounter of the current record.
    int counter() const;
    // Moves the current record by code (redraws the page).
    void goTo(int mycounter) const;
    bool settingsSaved() const;

    QTemporaryDir dir;
    ScopedScriptedPlatform platform;
    QPointer<frmMain> window;

private:
    QString m_previousDirectory;
    QByteArray m_previousConfig;
};

// Runs f, which is expected to end the program at once; false if it returned normally.
template <typename F> bool endsAtOnce(F&& f)
{
    try {
        f();
    } catch (const EndedAtOnce&) {
        return true;
    }
    return false;
}

// The standard book with one row changed.
std::vector<BookRow> bookWith(int mycounter, const BookRow& row);

int runWindowTests(int argc, char** argv);
int runPagesTests(int argc, char** argv);
int runSearchJumpTests(int argc, char** argv);
int runCommandsTests(int argc, char** argv);
