// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What a screen reader is told about windows and controls whose Qt defaults
// say too little.

class QComboBox;
class QMenu;
class QWidget;

// A plain top-level widget is reported as a filler; this one is reported as
// a window (a frame, over AT-SPI), like the program's other windows. Call it
// first in the window's constructor, before its interface could be asked for.
void reportAsWindow(QWidget& window);

// On Linux a drop-down list reports its current entry as its name; this one
// reports its accessible name, and the entry as its value. Call it before
// anything could ask for the list's accessible interface (before its name is set).
void reportNamedList(QComboBox& list);

// The items of menu, each with a check mark, are reported as check boxes in
// their menu, with their checked state. Call it once the menu is filled and
// before anything could ask for its accessible interface.
void reportCheckMarkMenu(QMenu& menu);
