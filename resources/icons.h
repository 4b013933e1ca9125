#pragma once
// The program's pictures, drawn from the SVG files of this room so that they
// stay sharp at every device pixel ratio.

#include <QIcon>
#include <QPixmap>

enum class VelmorIcon { Sun, Information, Globe, Lightning };

// The window icon, at 16 and 32 pixels (and larger, for high-density screens).
QIcon velmorIcon(VelmorIcon which);

// The splash picture: 386 x 140 logical pixels at the given device pixel ratio.
QPixmap splashPicture(qreal devicePixelRatio = 1.0);
