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

namespace {

// The frame the window manager last gave one of the program's windows. Its
// windows share one decoration, so a window not yet framed is centred as if
// it had this frame, and does not move once it gets it.
QMargins& knownFrame()
{
    static QMargins frame;
    return frame;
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
    // move() places a window's frame; the screen may not start at the origin
    // of the virtual desktop.
    const QPoint target(screenRect.x() + twipsToPixels(pos.left),
                        screenRect.y() + twipsToPixels(pos.top));
    if (window.pos() != target)
        window.move(target);
}

// Centres its window again with its frame: when it is shown, if the window
// manager has announced the frame by then, and when the window manager has
// framed it, which is known once the window is first exposed.
class CentreWhenFramed final : public QObject
{
public:
    explicit CentreWhenFramed(QWidget& window) : QObject(&window), m_window(&window)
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
    // Just before the window is mapped: the window manager's answer to the
    // frame request has come meanwhile, and the window is placed with it.
    void shown()
    {
        watchHandle();
        if (knownFrame().isNull() && m_window) {
            if (const std::optional<QMargins> frame = frameExtents(*m_window)) {
                knownFrame() = *frame;
                placeCentred(*m_window, *frame);
            }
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
    // Not framed yet: a frameless window keeps no frame; any other is placed
    // with the frame its siblings had, and again once its own frame is known.
    const bool frameless = window.windowFlags().testFlag(Qt::FramelessWindowHint);
    if (!frameless && knownFrame().isNull())
        requestFrameExtents(window);
    placeCentred(window, frameless ? QMargins() : knownFrame());
    if (!frameless &&
        !window.findChild<QObject*>(QStringLiteral("CentreWhenFramed"), Qt::FindDirectChildrenOnly))
        new CentreWhenFramed(window);
}
