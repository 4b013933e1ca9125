// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the secondary windows share in setting themselves up: their geometry,
// kept in twips as designed, the names of their controls, and the font of the
// controls.

#include <QFont>
#include <QList>
#include <QString>

class QWidget;

// A control's place in twips, relative to its window's client area or, for a
// control inside a frame, to the frame.
struct TwipsRect
{
    double left = 0;
    double top = 0;
    double width = 0;
    double height = 0;
};

void placeTwips(QWidget& control, const TwipsRect& twips);

// Gives a window a client area of this size that the reader cannot change.
void fixClientSizeTwips(QWidget& window, double width, double height);

// Centres window with CenterForm now and once more when it is first shown:
// until then its frame is unknown, so only the client area was centred.
void centerNowAndWhenShown(QWidget& window);

// objectName and accessible name. A caption's access-key marks are dropped
// from the accessible name.
void nameControl(QWidget& control, const QString& name, const QString& caption);

// The same for a member of a control array: all members share the name and
// carry their index in the dynamic property "index".
void nameArrayMember(QWidget& control, const QString& name, int index, const QString& caption);

// A text that a fixed box must hold in the controls' font, on one line or
// wrapped at word boundaries.
struct TextFit
{
    QString text;
    double widthTwips = 0;
    double heightTwips = 0;
    bool wrap = false;
};

// The font of a window's controls: the main window's dialog font at 8 points or, where the given texts would not fit their fixed
// boxes at that size, at the largest smaller size (in quarter points, not
// below 6) at which they do.
QFont dialogFont(const QList<TextFit>& fits);
