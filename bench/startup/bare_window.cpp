// SPDX-License-Identifier: GPL-3.0-or-later
// The start-up bench's baseline: a bare Qt main window with a text box holding
// one paragraph, the size of Velmor's main window. It runs until it is ended.
#include <QApplication>
#include <QMainWindow>
#include <QPlainTextEdit>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QMainWindow window;
    auto* text = new QPlainTextEdit(&window);
    text->setPlainText(QStringLiteral(
        "A paragraph of plain text, about as long as the first page of the sample book: "
        "a few sentences that wrap over several lines of the text box, so that the "
        "window lays out and draws a real paragraph rather than a single word. It has "
        "no menu, no other controls and no settings, and it reads no file."));
    window.setCentralWidget(text);
    window.resize(605, 334);
    window.show();
    return QApplication::exec();
}
