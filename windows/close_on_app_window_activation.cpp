// SPDX-License-Identifier: GPL-3.0-or-later
#include "close_on_app_window_activation.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

CloseOnAppWindowActivation::CloseOnAppWindowActivation(QWidget& window)
    : QObject(&window), m_window(window)
{
    m_window.installEventFilter(this);
    // A window that has lost the activation to another application gets no
    // second deactivation when the reader then clicks another of our windows.
    connect(qApp, &QGuiApplication::focusWindowChanged, this,
            &CloseOnAppWindowActivation::scheduleCheck);
}

bool CloseOnAppWindowActivation::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &m_window) {
        if (event->type() == QEvent::WindowActivate)
            m_hasBeenActive = true;
        else if (event->type() == QEvent::WindowDeactivate)
            scheduleCheck();
    }
    return QObject::eventFilter(watched, event);
}

void CloseOnAppWindowActivation::scheduleCheck()
{
    // The new active window is known only once the activation change has
    // been delivered everywhere.
    if (m_checkPending)
        return;
    m_checkPending = true;
    QTimer::singleShot(0, this, &CloseOnAppWindowActivation::checkActiveWindow);
}

void CloseOnAppWindowActivation::checkActiveWindow()
{
    m_checkPending = false;
    QWidget* active = QApplication::activeWindow();
    if (!active)
        return; // another application, or nothing, is active
    if (active == &m_window) {
        m_hasBeenActive = true;
        return;
    }
    if (!m_hasBeenActive || !m_window.isVisible())
        return;
    if (active->isModal() || QApplication::activeModalWidget() || QApplication::activePopupWidget())
        return;
    if (active->windowType() == Qt::Popup || active->windowType() == Qt::ToolTip)
        return;
    if (isOwnWindow(*active))
        return;
    m_window.close();
}

bool CloseOnAppWindowActivation::isOwnWindow(const QWidget& active) const
{
    for (const QWidget* w = &active; w; w = w->parentWidget()) {
        if (w == &m_window)
            return true;
    }
    return false;
}
