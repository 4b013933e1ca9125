// SPDX-License-Identifier: GPL-3.0-or-later
#include "reader_fixture.h"
#include "test_windows.h"

#include "globals.h"
#include "recordset.h"
#include "settings.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTest>

// Prepares the surroundings of one main window and restores them afterwards. The current
// directory, XDG_CONFIG_HOME and the global settings and flags are set before open() creates the
// window, and the destructor deletes all windows before putting the directory and environment
// back. Records are reached through the window, so open() must have succeeded before records(),
// counter() or goTo() is called.
ReaderFixture::ReaderFixture(std::optional<std::vector<BookRow>> rows, int perPage)
{
    m_previousDirectory = QDir::currentPath();
    m_previousConfig = qgetenv("XDG_CONFIG_HOME");
    QDir(dir.path()).mkpath(QStringLiteral("book"));
    QDir(dir.path()).mkpath(QStringLiteral("config"));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(QStringLiteral("config"))));
    if (rows)
        writeBookFile(dir.filePath(QStringLiteral("book")), *rows);
    QDir::setCurrent(dir.filePath(QStringLiteral("book")));
    gSettings = defaultSettings();
    gSettings.ParagraphsPerPage = qint16(perPage);
    gBusy = false;
    gStartingUp = false;
}

ReaderFixture::~ReaderFixture()
{
    deleteAllWindows();
    QDir::setCurrent(m_previousDirectory);
    qputenv("XDG_CONFIG_HOME", m_previousConfig);
    gBusy = false;
    gStartingUp = false;
}

bool ReaderFixture::open()
{
    // If the constructor throws, the assignment never happens and window stays null.
    if (endsAtOnce([&] { window = new frmMain; }))
        return false;
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

Recordset& ReaderFixture::records() const
{
    return *window->recordset();
}

int ReaderFixture::counter() const
{
    return int(fieldNumber(records().field(FieldCounter)));
}

void ReaderFixture::goTo(int mycounter) const
{
    records().findFirst(QStringLiteral("mycounter = %1").arg(mycounter));
}

bool ReaderFixture::settingsSaved() const
{
    return QFile::exists(settingsFilePath());
}

std::vector<BookRow> bookWith(int mycounter, const BookRow& row)
{
    std::vector<BookRow> rows = standardBookRows();
    // Counters start at 1 and the vector at 0, so counter 3 replaces rows[2]. The counter must lie
    // within the standard book.
    rows[std::size_t(mycounter - 1)] = row;
    return rows;
}
