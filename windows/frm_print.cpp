// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_print.h"

#include "twips.h"

#include <QPalette>
#include <QPlainTextEdit>

// Builds a fixed-size white window nearly filled by one text box, placed and sized in twips so
// that its proportions suit the printed page. PrintText fills the box through txtPrint() and then
// draws the window to the printer, so its look here is its look on paper.
frmPrint::frmPrint(QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::FramelessWindowHint), m_txtPrint(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("frmPrint"));
    setWindowTitle(QStringLiteral("Print"));
    move(twipsToPixels(225), twipsToPixels(525));
    setFixedSize(twipsToPixels(11400), twipsToPixels(8775));
    QPalette white = palette();
    white.setColor(QPalette::Window, Qt::white);
    setPalette(white);
    setAutoFillBackground(true);

    m_txtPrint->setObjectName(QStringLiteral("txtPrint"));
    m_txtPrint->setAccessibleName(QStringLiteral("Text to print"));
    m_txtPrint->setGeometry(twipsToPixels(105), twipsToPixels(105), twipsToPixels(11250),
                            twipsToPixels(8100));
    // Scroll bars would be drawn into the printed image along with the text.
    m_txtPrint->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtPrint->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_txtPrint->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Breaks inside a word too long for a line, which would otherwise run past the right edge.
    m_txtPrint->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_txtPrint->setFocusPolicy(Qt::ClickFocus); // no tab stop
    // The printed page always uses this font, whatever the display font is.
    QFont arial(QStringLiteral("Arial"));
    arial.setPointSizeF(9.75);
    arial.setBold(false);
    arial.setItalic(false);
    m_txtPrint->setFont(arial);
}
