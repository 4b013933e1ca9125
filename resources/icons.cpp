#include "icons.h"

#include <QPainter>
#include <QSvgRenderer>

namespace {

QString iconPath(VelmorIcon which)
{
    switch (which) {
    case VelmorIcon::Sun:
        return QStringLiteral(":/velmor/sun.svg");
    case VelmorIcon::Information:
        return QStringLiteral(":/velmor/information.svg");
    case VelmorIcon::Globe:
        return QStringLiteral(":/velmor/globe.svg");
    case VelmorIcon::Lightning:
        return QStringLiteral(":/velmor/lightning.svg");
    }
    return {};
}

QPixmap render(const QString& path, QSize logicalSize, qreal ratio)
{
    QPixmap pixmap(logicalSize * ratio);
    pixmap.fill(Qt::transparent);
    QSvgRenderer renderer(path);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

}  // namespace

QIcon velmorIcon(VelmorIcon which)
{
    // The resource lives in a static library: make sure it is registered.
    Q_INIT_RESOURCE(velmor);
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(render(iconPath(which), QSize(size, size), 1.0));
    return icon;
}

QPixmap splashPicture(qreal devicePixelRatio)
{
    Q_INIT_RESOURCE(velmor_pictures);
    // Drawn at build time; the sharper one where a pixel holds more than one device pixel.
    QPixmap picture(devicePixelRatio > 1.0 ? QStringLiteral(":/velmor/splash@2x.png")
                                           : QStringLiteral(":/velmor/splash.png"));
    picture.setDevicePixelRatio(picture.width() / 386.0);
    return picture;
}
