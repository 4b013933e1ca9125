// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_reader.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPointer>
#include <QVariant>
#include <QWidget>

namespace {

// Gives chosen widgets and menu items accessible interfaces that say more than Qt's defaults. The
// public functions go through report(), which installs a factory with QAccessible and stores a
// role number on the object as a dynamic property. When Qt later needs an interface, it calls
// reportedInterface, which reads that number and builds the matching class, or returns null and
// leaves the object to Qt. Qt keeps an interface once made, so the property must be set before
// anyone first asks.
const char* const kRoleProperty = "velmorScreenReaderRole";

// The numbers start at 1 because an object without the property yields 0 from toInt(), which must
// match no role.
enum class Reported
{
    Window = 1,
    NamedList = 2,
    CheckableItem = 3,
    CheckMarkMenu = 4
};

// A drop-down list with a name of its own; its one child is the popup list.
class NamedListInterface final : public QAccessibleWidget
{
public:
    explicit NamedListInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

    // Name and value come from separate properties of the combo box, so choosing another entry
    // changes the value and leaves the name alone.
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return list()->accessibleName();
        if (t == QAccessible::Value)
            return list()->currentText();
        return QAccessibleWidget::text(t);
    }

    QAccessible::State state() const override
    {
        QAccessible::State s = QAccessibleWidget::state();
        s.expandable = true;
        s.expanded = list()->view()->isVisible();
        return s;
    }

    int childCount() const override { return 1; }

    // The popup's view is the one child, at index 0. childCount, child and indexOfChild must agree
    // on that, or a reader walking the tree loses its place.
    QAccessibleInterface* child(int index) const override
    {
        return index == 0 ? QAccessible::queryAccessibleInterface(list()->view()) : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        return child && child->object() == list()->view() ? 0 : -1;
    }

    QStringList actionNames() const override
    {
        return QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames();
    }

    void doAction(const QString& action) override
    {
        // Both names do the same: they open a closed popup and close an open one. Other actions go
        // to the base class, whose names actionNames also lists.
        if (action == showMenuAction() || action == pressAction()) {
            if (list()->view()->isVisible())
                list()->hidePopup();
            else
                list()->showPopup();
            return;
        }
        QAccessibleWidget::doAction(action);
    }

private:
    QComboBox* list() const { return static_cast<QComboBox*>(object()); }
};

// A menu item with a check mark. Qt reports every menu item as a plain one
// and, over AT-SPI, no state that says it can be checked: this one is a check
// box in its menu, checked or not, pressed to toggle it.
class CheckableItemInterface final : public QAccessibleInterface, public QAccessibleActionInterface
{
public:
    explicit CheckableItemInterface(QAction* item) : m_item(item) {}

    bool isValid() const override { return m_item && menu(); }
    QObject* object() const override { return m_item; }
    QWindow* window() const override
    {
        QMenu* owner = menu();
        return owner ? owner->windowHandle() : nullptr;
    }
    QAccessibleInterface* parent() const override
    {
        return QAccessible::queryAccessibleInterface(menu());
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QAccessibleInterface* focusChild() const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override
    {
        if (!m_item)
            return {};
        switch (t) {
        case QAccessible::Name:
            // Drops the access-key mark, so "&Bold" is read as "Bold".
            return QString(m_item->text()).remove(u'&');
        case QAccessible::Accelerator:
            return m_item->shortcut().toString(QKeySequence::NativeText);
        default:
            return {};
        }
    }
    void setText(QAccessible::Text, const QString&) override {}

    QRect rect() const override
    {
        QMenu* owner = menu();
        if (!owner || !m_item)
            return {};
        // actionGeometry is relative to the menu, while accessibility rectangles are in screen
        // coordinates; hence the mapping of the corner.
        const QRect r = owner->actionGeometry(m_item);
        return QRect(owner->mapToGlobal(r.topLeft()), r.size());
    }

    QAccessible::Role role() const override { return QAccessible::CheckBox; }

    QAccessible::State state() const override
    {
        QAccessible::State s;
        QMenu* owner = menu();
        if (!m_item || !owner)
            return s;
        s.checkable = true;
        s.checked = m_item->isChecked();
        s.disabled = !m_item->isEnabled();
        s.invisible = !owner->isVisible();
        s.focusable = true;
        // The highlighted entry counts as focused, since an action is no widget and cannot hold
        // keyboard focus itself.
        s.focused = owner->activeAction() == m_item;
        return s;
    }

    void* interface_cast(QAccessible::InterfaceType type) override
    {
        // Qt reaches the action methods through this cast. With two base classes the action part
        // may lie at another address than this, so the pointer is converted before it becomes
        // void*.
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this)
                                                    : nullptr;
    }

    QStringList actionNames() const override { return {toggleAction(), pressAction()}; }
    void doAction(const QString& action) override
    {
        // trigger() has the effect of a user's choice: a checkable action flips its mark and emits
        // its signals. Disabled items and unknown action names are ignored.
        if (m_item && m_item->isEnabled() && (action == toggleAction() || action == pressAction()))
            m_item->trigger();
    }
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QMenu* menu() const
    {
        if (!m_item)
            return nullptr;
        // An action can be added to several widgets; the first menu among them is taken as its
        // owner.
        for (QObject* owner : m_item->associatedObjects()) {
            if (auto* menu = qobject_cast<QMenu*>(owner))
                return menu;
        }
        return nullptr;
    }

    // Becomes null when the action is destroyed; the null checks above rely on it.
    QPointer<QAction> m_item;
};

// A menu of check-mark items: Qt's own menu knows its items only when they
// are plain menu items, and would not find a check box among its children.
class CheckMarkMenuInterface final : public QAccessibleWidget
{
public:
    explicit CheckMarkMenuInterface(QMenu* menu) : QAccessibleWidget(menu, QAccessible::PopupMenu)
    {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Name)
            return QString(menu()->title()).remove(u'&');
        return QAccessibleWidget::text(t);
    }

    // The item that opens the menu, in the menu it stands in.
    QAccessibleInterface* parent() const override
    {
        // A submenu's menuAction is its entry in the outer menu or menu bar. The search finds a
        // widget holding that action and returns the child at the action's position there; failing
        // that, Qt's own parent is used.
        QAction* opener = menu()->menuAction();
        for (QObject* owner : opener->associatedObjects()) {
            auto* outer = qobject_cast<QWidget*>(owner);
            if (!outer || outer == menu())
                continue;
            if (QAccessibleInterface* outerNode = QAccessible::queryAccessibleInterface(outer)) {
                const int index = int(outer->actions().indexOf(opener));
                if (index >= 0 && index < outerNode->childCount())
                    return outerNode->child(index);
            }
        }
        return QAccessibleWidget::parent();
    }

    int childCount() const override { return int(menu()->actions().size()); }

    QAccessibleInterface* child(int index) const override
    {
        // Children are numbered by position in menu()->actions(), as in childCount and
        // indexOfChild. Items marked CheckableItem come back from the factory as
        // CheckableItemInterface; an index out of range gives null.
        const QList<QAction*> items = menu()->actions();
        return index >= 0 && index < items.size()
                   ? QAccessible::queryAccessibleInterface(items[index])
                   : nullptr;
    }

    int indexOfChild(const QAccessibleInterface* child) const override
    {
        auto* item = child ? qobject_cast<QAction*>(child->object()) : nullptr;
        return item ? int(menu()->actions().indexOf(item)) : -1;
    }

    QAccessibleInterface* childAt(int x, int y) const override
    {
        QAction* item = menu()->actionAt(menu()->mapFromGlobal(QPoint(x, y)));
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

    QAccessibleInterface* focusChild() const override
    {
        QAction* item = menu()->activeAction();
        return item ? QAccessible::queryAccessibleInterface(item) : nullptr;
    }

private:
    QMenu* menu() const { return static_cast<QMenu*>(object()); }
};

QAccessibleInterface* reportedInterface(const QString& /*className*/, QObject* object)
{
    // Actions come first because they are not widgets and would be turned away by the test after
    // this block.
    if (auto* item = qobject_cast<QAction*>(object)) {
        if (Reported(item->property(kRoleProperty).toInt()) == Reported::CheckableItem)
            return new CheckableItemInterface(item);
        return nullptr;
    }
    if (!object || !object->isWidgetType())
        return nullptr;
    switch (Reported(object->property(kRoleProperty).toInt())) {
    case Reported::Window:
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    case Reported::NamedList:
        // A role set on the wrong kind of widget fails the cast and ends in null, so Qt's default
        // applies.
        if (auto* list = qobject_cast<QComboBox*>(object))
            return new NamedListInterface(list);
        break;
    case Reported::CheckMarkMenu:
        if (auto* menu = qobject_cast<QMenu*>(object))
            return new CheckMarkMenuInterface(menu);
        break;
    case Reported::CheckableItem:
        break;
    }
    return nullptr;
}

void report(QObject& object, Reported role)
{
    // The static's initialiser runs once, at the first call, however many objects are reported.
    static const bool installed = [] {
        QAccessible::installFactory(reportedInterface);
        return true;
    }();
    Q_UNUSED(installed);
    object.setProperty(kRoleProperty, int(role));
}

} // namespace

void reportAsWindow(QWidget& window)
{
    report(window, Reported::Window);
}

void reportNamedList(QComboBox& list)
{
    report(list, Reported::NamedList);
}

void reportCheckMarkMenu(QMenu& menu)
{
    report(menu, Reported::CheckMarkMenu);
    // Marks the actions present at this moment; one added later carries no role, and the factory
    // declines it.
    for (QAction* item : menu.actions())
        report(*item, Reported::CheckableItem);
}
