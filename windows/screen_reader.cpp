// SPDX-License-Identifier: GPL-3.0-or-later
#include "screen_reader.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QComboBox>
#include <QVariant>
#include <QWidget>

namespace {

const char* const kRoleProperty = "velmorScreenReaderRole";

enum class Reported
{
    Window = 1,
    NamedList = 2
};

// A drop-down list with a name of its own; its one child is the popup list.
class NamedListInterface final : public QAccessibleWidget
{
public:
    explicit NamedListInterface(QComboBox* list) : QAccessibleWidget(list, QAccessible::ComboBox) {}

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

QAccessibleInterface* reportedInterface(const QString& /*className*/, QObject* object)
{
    if (!object || !object->isWidgetType())
        return nullptr;
    switch (Reported(object->property(kRoleProperty).toInt())) {
    case Reported::Window:
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    case Reported::NamedList:
        if (auto* list = qobject_cast<QComboBox*>(object))
            return new NamedListInterface(list);
        break;
    }
    return nullptr;
}

void report(QWidget& widget, Reported role)
{
    static const bool installed = [] {
        QAccessible::installFactory(reportedInterface);
        return true;
    }();
    Q_UNUSED(installed);
    widget.setProperty(kRoleProperty, int(role));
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
