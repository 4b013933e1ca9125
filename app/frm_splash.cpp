// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_splash.h"

#include "center_form.h"
#include "icons.h"
#include "twips.h"

#include <QApplication>
#include <QEventLoop>
#include <QLabel>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTimer>
#include <QWindow>

namespace {

// How long the splash waits to be mapped; a display that never maps it
// must not hold up the start.
constexpr int kExposureWaitMs = 500;

// Ends an event loop when its window is exposed.
class ExposureWatch final : public QObject
{
public:
    ExposureWatch(QWindow& window, QEventLoop& loop) : m_window(window), m_loop(loop)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The loop ends once this event, which paints the window, is handled.
        if (watched == &m_window && event->type() == QEvent::Expose && m_window.isExposed())
            m_loop.quit();
        return QObject::eventFilter(watched, event);
    }

private:
    QWindow& m_window;
    QEventLoop& m_loop;
};

// The splash's button. Only its edge around the picture is ever seen, so it
// draws no caption: the splash then needs no font, and is painted while the
// font database is still being filled.
class CoveredButton final : public QPushButton
{
public:
    using QPushButton::QPushButton;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter painter(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        option.text.clear();
        painter.drawControl(QStyle::CE_PushButton, option);
    }
};

} // namespace

frmSplash::frmSplash(QWidget* parent)
    : QWidget(parent, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                          Qt::X11BypassWindowManagerHint)
{
    setObjectName(QStringLiteral("frmSplash"));
    setAccessibleName(tr("Velmor is starting"));
    setFixedSize(twipsToPixels(6000), twipsToPixels(2325));

    // Created first, so it lies on top of the button that fills the window.
    Picture1 = new QLabel(this);
    Picture1->setObjectName(QStringLiteral("Picture1"));
    Picture1->setGeometry(twipsToPixels(105), twipsToPixels(90), twipsToPixels(5775),
                          twipsToPixels(2115));
    Picture1->setPixmap(splashPicture(devicePixelRatioF()));
    Picture1->setAccessibleName(tr("The Velmor Words: Study Tool"));

    Command1 = new CoveredButton(QStringLiteral("Command1"), this);
    Command1->setObjectName(QStringLiteral("Command1"));
    Command1->setGeometry(0, 0, width(), height());
    Command1->setFocusPolicy(Qt::NoFocus);
    Command1->lower();

    // Load: centre it. The splash bypasses the window manager: X maps it at
    // once, where a managed window is drawn only when the manager has framed
    // and mapped it, milliseconds later; and it lies above every managed
    // window, the main window included, until it is gone.
    // WindowStaysOnTopHint keeps it on top where the window manager has it.
    CenterForm(*this);
}

void frmSplash::showPainted()
{
    show();
    QWindow* window = windowHandle();
    if (window && !window->isExposed()) {
        QEventLoop loop;
        const ExposureWatch watch(*window, loop);
        QTimer::singleShot(kExposureWaitMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    repaint();
    // Hands the drawing to the display before the slow steps begin.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}
