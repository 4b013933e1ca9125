// SPDX-License-Identifier: GPL-3.0-or-later
// The menu commands of the window and its cancel button.

#include "main_window.h"

#include "frm_about.h"
#include "frm_headers.h"
#include "frm_options.h"
#include "frm_temp_window.h"

#include "globals.h"
#include "platform.h"
#include "print_module.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QPlainTextEdit>

namespace {

// Turns each menu item's index into a call of one command method, which does the work. The
// headers, options and about windows are held in QPointer members and go through showWindow, so
// each has at most one tracked instance; the temporary window is made anew each time. Callbacks
// handed to those windows hold the main window through a QPointer and do nothing, or give null,
// once it is gone.
constexpr std::array<qint16, 5> kFontSizes = {10, 14, 17, 24, 30};

// Shows a window created on demand, or brings the open one to the front,
// restored if it was minimised (to the size it had: a maximised one stays so).
template <typename Window, typename Create> void showWindow(QPointer<Window>& window, Create create)
{
    // A QPointer turns null when its window is destroyed, so the next command then creates a new
    // one.
    if (window) {
        if (window->isMinimized()) {
            window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
            window->show();
        }
        window->raise();
        window->activateWindow();
        return;
    }
    window = create();
    window->show();
}

} // namespace

void frmMain::mnuFile_Click(int index)
{
    if (index == 0)
        printCommand();
    else
        exitCommand();
}

void frmMain::mnuEdit_Click(int /*index*/)
{
    copyCommand();
}

void frmMain::mnuView_Click(int index)
{
    if (index == 0)
        openTempWindow();
    else
        openHeaders();
}

void frmMain::mnuTools_Click(int index)
{
    // Any index other than 1 is ignored.
    if (index == 1)
        openOptions();
}

void frmMain::mnuHelp_Click(int /*index*/)
{
    openAbout();
}

void frmMain::mnuFont_Click(int index)
{
    for (QAction* item : mnuFont)
        item->setChecked(false);
    // The index must be 0 to 4, in the order of the menu's items: index 3 gives size 24. The
    // setting is stored before ApplySettings runs.
    gSettings.FontSize = kFontSizes[std::size_t(index)];
    mnuFont[std::size_t(index)]->setChecked(true);
    ApplySettings();
}

void frmMain::cmdExit_Click()
{
    platform().endAtOnce();
}

void frmMain::printCommand()
{
    printPage(this, pageText());
}

void frmMain::exitCommand()
{
    // Closing first lets the window's close event run; cmdExit_Click goes without it.
    close();
    platform().endAtOnce();
}

void frmMain::copyCommand()
{
    // The clipboard gets LF line breaks, as every other program's plain text.
    const QString selection = selectedText();
    // Tested before the clipboard is cleared, so an empty selection leaves its content alone.
    if (selection.isEmpty()) {
        platform().message(this, QStringLiteral("Please highlight some text first"),
                           MessageIcon::Information);
        return;
    }
    QClipboard* clipboard = QApplication::clipboard();
    clipboard->clear();
    clipboard->setText(selection);
}

void frmMain::openTempWindow()
{
    // The old window is closed rather than raised, because the new one takes the page's text as it
    // is now.
    if (m_tempWindow)
        m_tempWindow->close();
    m_tempWindow = new frmTempWindow(pageText());
    m_tempWindow->show();
}

void frmMain::openHeaders()
{
    showWindow(m_headers, [this] {
        const QPointer<frmMain> self(this);
        return new frmHeaders(
            [self]() -> Recordset* { return self ? self->recordset() : nullptr; });
    });
}

void frmMain::openOptions()
{
    showWindow(m_options, [this] {
        const QPointer<frmMain> self(this);
        return new frmoptions(
            gSettings,
            [self] {
                if (self)
                    self->ApplySettings();
            },
            [self](int k) {
                if (self)
                    self->setParaCheck(k);
            });
    });
}

void frmMain::openAbout()
{
    showWindow(m_about, [] { return new frmAbout; });
}
