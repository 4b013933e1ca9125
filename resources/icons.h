// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's pictures, drawn at build time from the SVG files of this room
// at every size the windows use, and stored ready to show.

#include <QIcon>
#include <QPixmap>

enum class VelmorIcon
{
    Sun,
    Information,
    Globe,
    Lightning
};

// The window icon, at 16 and 32 pixels (and larger, for high-density screens).
QIcon velmorIcon(VelmorIcon which);

// The splash picture: 386 x 140 logical pixels at the given device pixel ratio.
QPixmap splashPicture(qreal devicePixelRatio = 1.0);
