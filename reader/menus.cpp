// SPDX-License-Identifier: GPL-3.0-or-later
// The menu bar, its shortcut keys, and the window's own keys.

#include "main_window.h"

#include "menu_bar_style.h"
#include "platform.h"
#include "screen_reader.h"

#include <QAction>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>

namespace {

using Handler = void (frmMain::*)(int);

} // namespace

// Builds the menus, while createKeyboard() adds the keys that belong to no menu item. Choosing an
// item runs its handler with the item's index, inside handleEvent(). The arrays filled here are
// read again by isMenuShortcut(), through which eventFilter() learns which keys to keep from the
// text boxes, so a shortcut changed here needs no second list.
void frmMain::createMenus()
{
    QMenuBar* bar = menuBar();
    bar->setObjectName(QStringLiteral("menuBar"));
    showKeyboardTitle(*bar);

    // All entries of one array share an object name, so the index property is what tells them
    // apart.
    const auto mark = [](QAction* action, const QString& array, int index) {
        action->setObjectName(array);
        action->setProperty("index", index);
        return action;
    };
    const auto top = [&](int index, const QString& caption) {
        QMenu* menu = bar->addMenu(caption);
        mnuMain[std::size_t(index)] = mark(menu->menuAction(), QStringLiteral("mnuMain"), index);
        return menu;
    };
    const auto item = [&](QMenu* menu, const QString& array, int index, const QString& caption,
                          const QKeySequence& shortcut, Handler handler) {
        QAction* action = mark(menu->addAction(caption), array, index);
        action->setShortcut(shortcut);
        // The handler and index are captured by value because createMenus() has long returned when
        // an item is chosen.
        connect(action, &QAction::triggered, this,
                [this, handler, index] { handleEvent([&] { (this->*handler)(index); }); });
        return action;
    };
    const QString file = QStringLiteral("mnuFile");

    QMenu* fileMenu = top(0, tr("&File"));
    mnuFile[0] = item(fileMenu, file, 0, tr("&Print"), QKeySequence(Qt::CTRL | Qt::Key_P),
                      &frmMain::mnuFile_Click);
    // Ctrl+X exits here rather than cutting text, even while a text box has the focus, because
    // eventFilter() stops the box from claiming the key.
    mnuFile[1] = item(fileMenu, file, 1, tr("E&xit"), QKeySequence(Qt::CTRL | Qt::Key_X),
                      &frmMain::mnuFile_Click);

    QMenu* editMenu = top(1, tr("&Edit"));
    mnuEdit[0] = item(editMenu, QStringLiteral("mnuEdit"), 0, tr("&Copy"),
                      QKeySequence(Qt::CTRL | Qt::Key_C), &frmMain::mnuEdit_Click);

    QMenu* viewMenu = top(2, tr("&View"));
    mnuView[0] = item(viewMenu, QStringLiteral("mnuView"), 0, tr("View in new window..."),
                      QKeySequence(Qt::CTRL | Qt::Key_N), &frmMain::mnuView_Click);
    mnuView[1] = item(viewMenu, QStringLiteral("mnuView"), 1, tr("&All Headers..."),
                      QKeySequence(Qt::CTRL | Qt::Key_H), &frmMain::mnuView_Click);

    QMenu* toolsMenu = top(3, tr("&Tools"));
    // Slot 0 stays null, so a loop over the whole of mnuTools has to test each pointer.
    mnuTools[1] = item(toolsMenu, QStringLiteral("mnuTools"), 1, tr("&Options..."),
                       QKeySequence(Qt::CTRL | Qt::Key_O), &frmMain::mnuTools_Click);
    QMenu* paraMenu = toolsMenu->addMenu(tr("&Paragraphs per page"));
    // A submenu's title is an action too. It gets a name and index but no shortcut or handler,
    // since choosing it only opens the submenu.
    mnuTools[2] = mark(paraMenu->menuAction(), QStringLiteral("mnuTools"), 2);
    for (int k = 1; k <= 10; ++k) {
        // Shift+F10 is left alone; the tenth item takes Shift+F11.
        const Qt::Key key = k <= 9 ? Qt::Key(Qt::Key_F1 + (k - 1)) : Qt::Key_F11;
        // For k = 1 the key is Key_F1 + 0, giving Shift+F1; for k = 9 it is Key_F1 + 8, giving
        // Shift+F9. Slot 0 stays null.
        mnuPara[k] = item(paraMenu, QStringLiteral("mnuPara"), k, QString::number(k),
                          QKeySequence(Qt::SHIFT | key), &frmMain::mnuPara_Click);
        // Qt flips a checkable item's mark before it emits triggered. mnuPara_Click() therefore
        // clears all ten marks and sets the chosen one again, which keeps the current size marked
        // when it is chosen twice.
        mnuPara[k]->setCheckable(true);
    }
    reportCheckMarkMenu(*paraMenu);
    QMenu* fontMenu = toolsMenu->addMenu(tr("&Font Size"));
    mnuTools[3] = mark(fontMenu->menuAction(), QStringLiteral("mnuTools"), 3);
    const std::array<QString, 5> sizes = {tr("&Small"), tr("&Medium"), tr("&Large"),
                                          tr("&Extra Large"), tr("&Really too large")};
    for (int k = 0; k < 5; ++k) {
        mnuFont[k] = item(fontMenu, QStringLiteral("mnuFont"), k, sizes[k], QKeySequence(),
                          &frmMain::mnuFont_Click);
        mnuFont[k]->setCheckable(true);
    }

    reportCheckMarkMenu(*fontMenu);

    QMenu* helpMenu = top(4, tr("&Help"));
    mnuHelp[0] = item(helpMenu, QStringLiteral("mnuHelp"), 0, tr("&About..."), QKeySequence(),
                      &frmMain::mnuHelp_Click);
}

void frmMain::createKeyboard()
{
    // cmdExit is the window's cancel button: Escape presses it wherever the
    // focus is. An open list or menu is a window of its own and takes its
    // Escape first.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setObjectName(QStringLiteral("cancelKey"));
    escape->setContext(Qt::WindowShortcut);
    // Going through click() sends Escape along the same clicked signal as the mouse, so both end
    // in cmdExit_Click(), and a disabled button ignores the key.
    connect(escape, &QShortcut::activated, cmdExit, [this] { cmdExit->click(); });
    connect(cmdExit, &QPushButton::clicked, this,
            [this] { handleEvent([&] { cmdExit_Click(); }); });

    // Ctrl+F goes back to the search box from anywhere, its text selected
    // to be typed over.
    auto* findKey = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F), this);
    findKey->setObjectName(QStringLiteral("findKey"));
    findKey->setContext(Qt::WindowShortcut);
    connect(findKey, &QShortcut::activated, txtFind, [this] {
        txtFind->setFocus(Qt::ShortcutFocusReason);
        // Needed even when the box already has the focus, because setFocus() then changes nothing.
        txtFind->selectAll();
    });
    // F10 opens the first menu, as on every desktop.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    menuKey->setObjectName(QStringLiteral("menuKey"));
    menuKey->setContext(Qt::WindowShortcut);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(mnuMain[0]); });

    // Both text boxes must exist by now, as must cmdExit above; the constructor calls
    // createControls() first.
    txtFind->installEventFilter(this);
    txtVelmor->installEventFilter(this);
}

// Tells eventFilter() whether a key press equals the shortcut of some menu item. mnuMain is left
// out because its titles are given no shortcuts.
bool frmMain::isMenuShortcut(const QKeyEvent& key) const
{
    // The combination includes the modifiers, so Ctrl+X matches Exit but a plain X does not and
    // remains ordinary typing.
    const QKeySequence pressed(key.keyCombination());
    const auto matches = [&](const auto& items) {
        for (const QAction* action : items) {
            // Null covers the unused slots mnuTools[0] and mnuPara[0]; an empty shortcut covers
            // the submenu titles, the font sizes and About.
            if (action && !action->shortcut().isEmpty() && action->shortcut() == pressed)
                return true;
        }
        return false;
    };
    return matches(mnuFile) || matches(mnuEdit) || matches(mnuView) || matches(mnuTools) ||
           matches(mnuPara) || matches(mnuFont) || matches(mnuHelp);
}
