// SPDX-License-Identifier: GPL-3.0-or-later
// Ends at once from inside a key handler and leaves markers in the directory
// given as its argument: "closed" if close handling ran, "after" if code after
// the call ran, "returned" if the event loop came back.

#include "platform.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QWidget>

#include <cstdio>

namespace {

QString markerDir;

void mark(const QString& name)
{
    QFile file(QDir(markerDir).filePath(name));
    (void)file.open(QIODevice::WriteOnly);
}

class Window : public QWidget
{
protected:
    void closeEvent(QCloseEvent* event) override
    {
        mark(QStringLiteral("closed"));
        QWidget::closeEvent(event);
    }
    void keyPressEvent(QKeyEvent*) override
    {
        handleEvent([] {
            platform().endAtOnce();
            mark(QStringLiteral("after"));
        });
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    markerDir = QString::fromLocal8Bit(argv[1]);
    Window window;
    window.show();
    Window second;
    second.show();
    QGuiApplication::clipboard()->setText(QStringLiteral("a copied passage"));
    // Left in stdio's buffer: ending at once must still flush it.
    std::printf("ending at once");
    QCoreApplication::postEvent(&window, new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, {}));
    QApplication::exec();
    mark(QStringLiteral("returned"));
    return 3;
}
