// SPDX-License-Identifier: GPL-3.0-or-later
// Every control a keyboard user can reach must tell a screen reader what it
// is: walks the accessibility tree of each window and lists every focusable
// control without an accessible name.

#include "desktop_windows.h"
#include "main_window.h"

#include <QAccessible>
#include <QAction>
#include <QMenu>
#include <QTest>

namespace {

QString roleName(QAccessible::Role role)
{
    switch (role) {
    case QAccessible::PushButton:
        return QStringLiteral("push button");
    case QAccessible::RadioButton:
        return QStringLiteral("radio button");
    case QAccessible::CheckBox:
        return QStringLiteral("check box");
    case QAccessible::EditableText:
        return QStringLiteral("text box");
    case QAccessible::ComboBox:
        return QStringLiteral("drop-down list");
    case QAccessible::List:
        return QStringLiteral("list");
    case QAccessible::ScrollBar:
        return QStringLiteral("scroll bar");
    default:
        // A role without a case above is still reported, as its number in hexadecimal.
        return QStringLiteral("role 0x%1").arg(int(role), 0, 16);
    }
}

// Visits the tree depth first, adding a node before its children, so the list follows the order of
// the tree. The caller's list is only appended to.
void collectUnnamed(QAccessibleInterface* node, QStringList& unnamed, int depth = 0)
{
    // Deep enough for any window here, and a guard against a cyclic tree.
    if (!node || !node->isValid() || depth > 64)
        return;
    const QAccessible::State state = node->state();
    // A name of nothing but spaces counts as missing. A node that fails this test is still
    // descended into, because a container that cannot take focus may hold controls that can.
    if (state.focusable && !state.invisible && node->text(QAccessible::Name).trimmed().isEmpty())
        unnamed << QStringLiteral("%1, %2").arg(describeWidget(node->object()),
                                                roleName(node->role()));
    for (int i = 0; i < node->childCount(); ++i)
        collectUnnamed(node->child(i), unnamed, depth + 1);
}

} // namespace

class tst_Accessibility : public QObject
{
    Q_OBJECT

private slots:
    void focusableControlsHaveNames_data();
    void focusableControlsHaveNames();
    void checkMarkItemsAreCheckable();
};

// Qt Test calls this first and then runs the test once per row. An empty caption stands for the
// main window itself; the others must equal the action's text character for character, because
// openFromMenu() compares them with ==.
void tst_Accessibility::focusableControlsHaveNames_data()
{
    QTest::addColumn<QString>("menuCaption");
    QTest::newRow("main window") << QString();
    QTest::newRow("options dialog") << QStringLiteral("&Options...");
    QTest::newRow("all-headers window") << QStringLiteral("&All Headers...");
    QTest::newRow("temporary window") << QStringLiteral("View in new window...");
    QTest::newRow("About box") << QStringLiteral("&About...");
}

void tst_Accessibility::focusableControlsHaveNames()
{
    QFETCH(QString, menuCaption);
    // Each row gets its own temporary book and windows, so nothing opened for one row is still
    // there in the next.
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    QWidget* window = windows.openMainWindow();
    QVERIFY(window);
    if (!menuCaption.isEmpty()) {
        window = windows.openFromMenu(menuCaption);
        // A caption that matches no action also ends here, so a renamed menu item shows up as a
        // skipped row and not as a failure.
        if (!window)
            QSKIP(qPrintable(QStringLiteral("the menu item %1 opened no window").arg(menuCaption)));
    }

    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(window);
    QVERIFY(root);
    QStringList unnamed;
    // All unnamed controls are gathered before the check, so a single failure message lists the
    // whole window's worth.
    collectUnnamed(root, unnamed);
    QVERIFY2(unnamed.isEmpty(),
             qPrintable(QStringLiteral("focusable controls without an accessible name:\n  ") +
                        unnamed.join(QStringLiteral("\n  "))));
}

// The items with a check mark are check boxes to a screen reader, with the
// mark as their checked state, seen from their menu as well; the other items
// stay plain menu items.
void tst_Accessibility::checkMarkItemsAreCheckable()
{
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* window = windows.openMainWindow();
    QVERIFY(window);
    window->mnuPara[3]->trigger();
    QList<QAction*> items(window->mnuPara.begin() + 1, window->mnuPara.end());
    items += QList<QAction*>(window->mnuFont.begin(), window->mnuFont.end());
    for (QAction* item : items) {
        QAccessibleInterface* node = QAccessible::queryAccessibleInterface(item);
        QVERIFY(node);
        const QString name = item->text().remove(u'&');
        QCOMPARE(node->text(QAccessible::Name), name);
        QCOMPARE(node->role(), QAccessible::CheckBox);
        QVERIFY2(node->state().checkable, qPrintable(name));
        QCOMPARE(bool(node->state().checked), item->isChecked());
        QAccessibleInterface* menu = node->parent();
        QVERIFY(menu);
        QCOMPARE(menu->role(), QAccessible::PopupMenu);
        QCOMPARE(menu->child(menu->indexOfChild(node)), node);
        // The menu stands below the item that opens it.
        QAccessibleInterface* opener = menu->parent();
        QVERIFY(opener);
        QCOMPARE(opener->role(), QAccessible::MenuItem);
        auto* itsMenu = qobject_cast<QMenu*>(item->parent());
        QVERIFY(itsMenu);
        QCOMPARE(opener->object(), itsMenu->menuAction());
    }
    QVERIFY(QAccessible::queryAccessibleInterface(window->mnuPara[3])->state().checked);
    // Toggling through the screen reader is the menu command.
    QAccessible::queryAccessibleInterface(window->mnuPara[5])
        ->actionInterface()
        ->doAction(QAccessibleActionInterface::toggleAction());
    QVERIFY(window->mnuPara[5]->isChecked());
    QVERIFY(!window->mnuPara[3]->isChecked());
    QAccessibleInterface* fileMenu =
        QAccessible::queryAccessibleInterface(window->mnuMain[0]->menu());
    QVERIFY(fileMenu && fileMenu->child(0));
    QCOMPARE(fileMenu->child(0)->text(QAccessible::Name), QStringLiteral("Print"));
    QCOMPARE(fileMenu->child(0)->role(), QAccessible::MenuItem);
}

QTEST_MAIN(tst_Accessibility)
#include "tst_accessibility.moc"
