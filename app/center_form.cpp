#include "center_form.h"

#include "twips.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

TwipsPosition centeredPosition(double screenWidth, double screenHeight, double windowWidth,
                               double windowHeight)
{
    return {(screenWidth - windowWidth) / 2, (screenHeight - windowHeight) / 2};
}

void CenterForm(QWidget& window)
{
    QScreen* screen = window.screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect screenRect = screen->geometry();
    // Before the first show, frameGeometry() is the client geometry.
    const QSize outer = window.frameGeometry().size();
    const TwipsPosition pos =
        centeredPosition(pixelsToTwips(screenRect.width()), pixelsToTwips(screenRect.height()),
                         pixelsToTwips(outer.width()), pixelsToTwips(outer.height()));
    // move() places a window's frame; the screen may not start at the origin
    // of the virtual desktop.
    window.move(screenRect.x() + twipsToPixels(pos.left), screenRect.y() + twipsToPixels(pos.top));
}
