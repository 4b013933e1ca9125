// SPDX-License-Identifier: GPL-3.0-or-later
#include "menu_bar_style.h"

#include <QApplication>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleOptionMenuItem>

namespace {

// Wraps a base style so that the menu bar title selected by keyboard is drawn sunken, while all
// other drawing passes through unchanged. showKeyboardTitle() gives the wrapper to one bar.
class KeyboardTitleStyle final : public QProxyStyle
{
public:
    explicit KeyboardTitleStyle(const QString& base) : QProxyStyle(base) {}

    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override
    {
        // The bar has the keys only while the keys move along its titles.
        if (element == CE_MenuBarItem && widget && widget->hasFocus() &&
            option->state.testFlag(State_Selected)) {
            if (const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option)) {
                // The option arrives const, so the flag goes on a copy.
                QStyleOptionMenuItem current = *item;
                current.state |= State_Sunken;
                QProxyStyle::drawControl(element, &current, painter, widget);
                return;
            }
        }
        QProxyStyle::drawControl(element, option, painter, widget);
    }
};

} // namespace

void showKeyboardTitle(QMenuBar& bar)
{
    // Passing a name makes the proxy create its own base style instead of taking over the
    // application's.
    auto* style = new KeyboardTitleStyle(QApplication::style()->name());
    // setStyle() takes no ownership; the parent deletes the style.
    style->setParent(&bar);
    bar.setStyle(style);
}
