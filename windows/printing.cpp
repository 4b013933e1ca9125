// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing.h"

#include "frm_print.h"
#include "line_breaks.h"
#include "platform.h"
#include "twips.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPicture>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>
#include <limits>

namespace {

constexpr int kScaleCharacters = 4;
constexpr double kTwipsPerInch = 1440.0;

PrinterProperties& printerObject()
{
    static PrinterProperties properties;
    return properties;
}

// The common chooser, as the print command uses it: Qt's printer chooser,
// or a scripted platform's.
struct PrinterChooser
{
    Platform* scripted = nullptr;
    bool CancelError = false; // on: Cancel is reported as a failure

    void ShowPrinter(QWidget* parent, QPrinter& printer) const
    {
        if (!choose(parent, printer) && CancelError)
            throw PrintError("Cancel was selected.");
    }

private:
    bool choose(QWidget* parent, QPrinter& printer) const
    {
        if (scripted)
            return scripted->choosePrinter(parent, printer);
        QPrintDialog dialog(&printer, parent);
        return dialog.exec() == QDialog::Accepted;
    }
};

// The print window for one print: created shown, and closed and destroyed
// however the print ends.
class PrintWindow
{
public:
    PrintWindow() : m_window(new frmPrint) { m_window->show(); }
    ~PrintWindow()
    {
        if (m_window) {
            m_window->close();
            delete m_window.data();
        }
    }
    PrintWindow(const PrintWindow&) = delete;
    PrintWindow& operator=(const PrintWindow&) = delete;

    frmPrint& window() const
    {
        if (!m_window)
            throw PrintError("The print window has gone.");
        return *m_window;
    }

private:
    QPointer<frmPrint> m_window;
};

// Sends the window's image to the printer, pages times, and ends the job. The
// image keeps its own size (a twip is 1/1440 inch) at the top left of the
// printable area, and is shrunk evenly only when that area is smaller.
void printWindowImage(QPrinter& printer, QWidget& window, int pages)
{
    // Drawn through a picture, so that the text reaches the printer as text in
    // its font; rendering onto the printer's painter would send a bitmap.
    QPicture image;
    window.render(&image, QPoint(), QRegion(),
                  QWidget::DrawWindowBackground | QWidget::DrawChildren);

    QPainter painter;
    if (!painter.begin(&printer))
        throw PrintError("The printer could not be opened.");
    const QRectF area = printer.pageRect(QPrinter::DevicePixel);
    const double ownSize = printer.resolution() * kTwipsPerPixel / kTwipsPerInch;
    const double wanted =
        std::min({ownSize, area.width() / window.width(), area.height() / window.height()});
    // Playing a picture already scales it from its resolution to the printer's.
    const double playedX = double(printer.logicalDpiX()) / image.logicalDpiX();
    const double playedY = double(printer.logicalDpiY()) / image.logicalDpiY();
    painter.scale(wanted / playedX, wanted / playedY);
    for (int page = 0; page < pages; ++page) {
        if (page > 0 && !printer.newPage())
            throw PrintError("The printer refused a new page.");
        painter.drawPicture(0, 0, image);
    }
    if (!painter.end())
        throw PrintError("The printer could not finish the job.");
}

// A print's job name: the caption of the window it was asked from.
QString printJobName(const QWidget* parent)
{
    const QString caption = parent ? parent->window()->windowTitle() : QString();
    return caption.isEmpty() ? QStringLiteral("Velmor") : caption;
}

} // namespace

const PrinterProperties& printerProperties()
{
    return printerObject();
}

void PreparePrinter(QPrinter& printer, int copies)
{
    PrinterProperties& properties = printerObject();
    properties.FontName = QStringLiteral("arial");
    properties.FontSize = 12;
    if (copies < 1 || copies > std::numeric_limits<qint16>::max())
        throw PrintError("The number of copies is out of range.");
    printer.setCopyCount(copies);
    printer.setPageOrientation(QPageLayout::Portrait);
    properties.ScaleMode = kScaleCharacters;
}

void PrintText(QPrinter& printer, const QString& text)
{
    PreparePrinter(printer, printer.copyCount());
    const PrintWindow print;
    print.window().txtPrint().setPlainText(withLineFeeds(text));
    QCoreApplication::processEvents();
    // A printer that makes its own copies gets one page; for one that does
    // not (a PDF file), the page is repeated.
    const int pages = printer.supportsMultipleCopies() ? 1 : printer.copyCount();
    printWindowImage(printer, print.window(), pages);
}

void printPage(QWidget* parent, const QString& text, Platform* scripted)
{
    PrinterChooser cdlPrint{scripted};
    cdlPrint.CancelError = true;
    try {
        QPrinter printer(QPrinter::HighResolution);
        // The name CUPS shows for the job and a PDF printer names its file
        // after; Qt's chooser proposes it for "Print to File", and a PDF
        // takes it as its title.
        printer.setDocName(printJobName(parent));
        cdlPrint.ShowPrinter(parent, printer);
        PrintText(printer, text);
    } catch (const std::exception&) {
        // Cancel, no printer, a printer error: the command ends without a message.
    }
}
