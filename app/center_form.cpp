// SPDX-License-Identifier: GPL-3.0-or-later
#include "center_form.h"

#include "frame_extents.h"
#include "twips.h"

#include <QEvent>
#include <QGuiApplication>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <chrono>

namespace {

// The frame the window manager last gave or announced for one of the
// program's windows: the guess for a window whose own frame is not known yet.
QMargins& knownFrame()
{
    static QMargins frame;
    return frame;
}

// A window centred on the whole screen may reach under a panel or, larger
// than the screen, start off it, where its menu and close box cannot be
// reached: it is moved into the area the panels leave, and one larger than
// that area starts at its top-left corner.
QPoint keptOnScreen(QPoint topLeft, const QSize& outer, const QRect& available)
{
    const auto along = [](int start, int extent, int areaStart, int areaExtent) {
        start = std::min(start, areaStart + areaExtent - extent);
        return std::max(start, areaStart);
    };
    return {along(topLeft.x(), outer.width(), available.x(), available.width()),
            along(topLeft.y(), outer.height(), available.y(), available.height())};
}

void placeCentred(QWidget& window, const QMargins& frame)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect screenRect = screen->geometry();
    const QSize outer = window.size().grownBy(frame);
    const TwipsPosition pos =
        centeredPosition(pixelsToTwips(screenRect.width()), pixelsToTwips(screenRect.height()),
                         pixelsToTwips(outer.width()), pixelsToTwips(outer.height()));
    // The screen may not start at the origin of the virtual desktop.
    QPoint target = keptOnScreen(
        QPoint(screenRect.x() + twipsToPixels(pos.left), screenRect.y() + twipsToPixels(pos.top)),
        outer, screen->availableGeometry());
    // move() places the frame of a window without a native window. Once it
    // has one, move() keeps the frame Qt knows of (none before the window is
    // framed) and the window manager draws the frame around the window where
    // it lies: the window goes where it lies in the frame that is expected.
    if (window.testAttribute(Qt::WA_WState_Created))
        target += QPoint(frame.left(), frame.top()) - (window.geometry().topLeft() - window.pos());
    if (window.pos() != target)
        window.move(target);
}

// How long a window about to be shown waits for the window manager's answer
// to the frame request, when it has not come yet.
constexpr std::chrono::milliseconds kFrameAnswerWait(50);

// Centres its window again with its frame: when it is shown, with the window
// manager's answer to the frame request, and when the window manager has
// framed it, which is known once the window is first exposed.
class CentreWhenFramed final : public QObject
{
public:
    CentreWhenFramed(QWidget& window, bool asked)
        : QObject(&window), m_window(&window), m_asked(asked)
    {
        setObjectName(QStringLiteral("CentreWhenFramed"));
        window.installEventFilter(this);
        watchHandle();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::Show)
            shown();
        else if (watched == m_handle && event->type() == QEvent::Expose && m_handle->isExposed())
            framed();
        return QObject::eventFilter(watched, event);
    }

private:
    // Just before the window is mapped: placed with the window manager's
    // answer to the frame request, which has mostly come meanwhile.
    void shown()
    {
        watchHandle();
        if (!m_asked || !m_window)
            return;
        if (const std::optional<QMargins> frame = frameExtents(*m_window, kFrameAnswerWait)) {
            knownFrame() = *frame;
            placeCentred(*m_window, *frame);
        }
    }

    void watchHandle()
    {
        QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
        if (handle && handle != m_handle) {
            m_handle = handle;
            handle->installEventFilter(this);
        }
    }

    void framed()
    {
        const QMargins frame = m_handle->frameMargins();
        deleteLater();
        m_handle->removeEventFilter(this);
        if (frame.isNull() || !m_window)
            return; // no window manager, or a window without a frame
        knownFrame() = frame;
        placeCentred(*m_window, frame);
    }

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    bool m_asked = false;
};

} // namespace

TwipsPosition centeredPosition(double screenWidth, double screenHeight, double windowWidth,
                               double windowHeight)
{
    return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}

void CenterForm(QWidget& window)
{
    const QWindow* handle = window.windowHandle();
    if (window.isVisible() && handle && handle->isExposed()) {
        placeCentred(window, handle->frameMargins());
        return;
    }
    // Not framed yet: a frameless window keeps no frame. Any other is placed
    // with the frame the window manager announces for it, or else the one its
    // siblings had, and again when it is shown and once it is framed.
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint)) {
        placeCentred(window, QMargins());
        return;
    }
    askFrameAhead(window);
    placeCentred(window, frameExtents(window).value_or(knownFrame()));
}

void askFrameAhead(QWidget& window)
{
    if (window.windowFlags().testFlag(Qt::FramelessWindowHint) ||
        window.findChild<QObject*>(QStringLiteral("CentreWhenFramed"), Qt::FindDirectChildrenOnly))
        return;
    new CentreWhenFramed(window, requestFrameExtents(window));
}
