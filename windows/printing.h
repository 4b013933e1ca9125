// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Printing the main window's page: the printer chooser, the printer's
// settings, and the print window whose image is sent to the printer. This is
// the printing module's code (print_module.h); only it and the tests link
// Qt's print support.

#include <QString>

#include <stdexcept>

class Platform;
class QPrinter;
class QWidget;

// A failure while printing: the printer could not be opened or refused a
// page, or a property got a value the printer cannot hold. printPage ends
// silently on it; PrintText and PreparePrinter let it pass.
class PrintError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The printer object's settings that do not show in the printed image: its
// text font and scale mode. PreparePrinter keeps them here, for the one
// printer the program uses; the copies and the orientation it sets on the
// QPrinter itself.
struct PrinterProperties
{
    QString FontName;
    double FontSize = 0; // points
    int ScaleMode = 0;   // 4: characters
};
const PrinterProperties& printerProperties();

// Sets, in this order: font "arial", 12 points, copies, portrait (whatever
// the chooser said), scale mode characters. copies must fit a 16-bit integer
// and be at least 1, otherwise PrintError and the copies stay as they were.
void PreparePrinter(QPrinter& printer, int copies);

// Prepares printer with the copies it holds, shows the print window with text
// (CR LF line breaks) in its text box, and prints the window's image as one
// page per copy: the printer's own copies when it makes them, else the page
// repeated. Only what fits in the text box is printed. The print window is
// gone when this returns, whether it printed or threw PrintError.
void PrintText(QPrinter& printer, const QString& text);

// The "&Print" command: names the job after parent's window caption, shows
// the printer chooser (cdlPrint: Qt's, or scripted's when a test scripts it),
// then prints text; Cancel or any failure ends silently.
void printPage(QWidget* parent, const QString& text, Platform* scripted);
