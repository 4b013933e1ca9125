// SPDX-License-Identifier: GPL-3.0-or-later
// The window's Load and Unload handling and the events it watches for its
// controls.

#include "main_window.h"
#include "record_navigator.h"

#include "center_form.h"
#include "database_location.h"
#include "frm_about.h"
#include "frm_options.h"
#include "icons.h"
#include "maker.h"
#include "platform.h"
#include "recordset.h"
#include "settings.h"
#include "twips.h"

#include <QAbstractItemView>
#include <QCloseEvent>
#include <QComboBox>
#include <QKeyEvent>
#include <QLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QScrollBar>

frmMain::frmMain(QWidget* parent) : QMainWindow(parent)
{
    setObjectName(QStringLiteral("frmMain"));
    setWindowTitle(QStringLiteral("The Velmor Words (Written by ") +
                   QString::fromUtf8(kAuthorName) + QLatin1Char(')'));
    setWindowIcon(velmorIcon(VelmorIcon::Sun));
    // The window manager answers while the controls are made.
    askFrameAhead(*this);

    createControls();
    createMenus();
    createKeyboard();
    connectPaging();
    connectSearch();
    connectJump();
    datVelmor->setRecordChanged([this] { datVelmor_Reposition(); });

    // The client area (below the menu bar) starts at 9075 x 5010 twips.
    resize(twipsToPixels(9075), twipsToPixels(5010) + menuBar()->sizeHint().height());
    layout()->activate();

    // Load.
    CenterForm(*this);
    dockStatBar();
    Form_Resize();

    datVelmor->open(locateDatabase());
}

frmMain::~frmMain() = default;

Recordset* frmMain::recordset() const
{
    return datVelmor->recordset();
}

void frmMain::closeEvent(QCloseEvent* event)
{
    // Unload. The drawing failure unloads the window before Qt may close it
    // again; the settings are saved once.
    handleEvent([&] {
        if (!m_unloaded) {
            m_unloaded = true;
            SaveSettings();
        }
    });
    event->accept();
    // Only the temporary window and the all-headers list outlive the main window.
    if (m_options)
        m_options->close();
    if (m_about)
        m_about->close();
}

bool frmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_client && event->type() == QEvent::Resize) {
        handleEvent([&] {
            dockStatBar();
            Form_Resize();
        });
        return false;
    }
    if ((watched == txtFind || watched == txtVelmor) && event->type() == QEvent::ShortcutOverride) {
        // The text boxes would take Ctrl+X and Ctrl+C for themselves; the
        // menu's commands win.
        if (isMenuShortcut(*static_cast<QKeyEvent*>(event))) {
            event->ignore();
            return true;
        }
        return false;
    }
    if (watched == hsbVelmor && event->type() == QEvent::KeyPress) {
        bool handled = false;
        handleEvent([&] { handled = hsbVelmor_KeyDown(*static_cast<QKeyEvent*>(event)); });
        return handled;
    }
    if (watched == m_listView && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        // The open list takes its Escape, which closes it, before the cancel button.
        event->accept();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}
