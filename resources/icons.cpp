// SPDX-License-Identifier: GPL-3.0-or-later
#include "icons.h"

#include "picture_format.h"

#include <QResource>

namespace {

const char* iconName(VelmorIcon which)
{
    switch (which) {
    case VelmorIcon::Sun:
        return "sun";
    case VelmorIcon::Information:
        return "information";
    case VelmorIcon::Globe:
        return "globe";
    case VelmorIcon::Lightning:
        return "lightning";
    }
    return "sun";
}

QPixmap storedPicture(const QString& name)
{
    // The sun at 16 pixels is :/velmor/sun-16.vpix. A name that is not there yields empty data,
    // and so a null picture.
    const QResource resource(QStringLiteral(":/velmor/") + name + QStringLiteral(".vpix"));
    return QPixmap::fromImage(decodePicture(resource.uncompressedData()));
}

} // namespace

// The resources live in a static library: make sure they are registered.
static void registerPictures()
{
    // The macro declares a function of its own and must stand outside any namespace, hence a
    // static function here.
    Q_INIT_RESOURCE(velmor_pictures);
}

QIcon velmorIcon(VelmorIcon which)
{
    registerPictures();
    const QString name = QLatin1String(iconName(which));
    QIcon icon;
    for (int size : {16, 32, 48, 64})
        icon.addPixmap(storedPicture(name + QLatin1Char('-') + QString::number(size)));
    return icon;
}

QPixmap splashPicture(qreal devicePixelRatio)
{
    registerPictures();
    // The sharper one where a pixel holds more than one device pixel.
    QPixmap picture = storedPicture(devicePixelRatio > 1.0 ? QStringLiteral("splash@2x")
                                                           : QStringLiteral("splash"));
    // Worked out from the picture's real width, so it shows 386 logical pixels wide: 772 pixels
    // would give a ratio of 2.
    picture.setDevicePixelRatio(picture.width() / 386.0);
    return picture;
}
