// SPDX-License-Identifier: GPL-3.0-or-later
// Renders an SVG picture at build time into PNG files (for the desktop) or
// into the program's own stored picture form (picture_format.h, for files
// ending in .vpix):
//   velmor-render-svg <input.svg> <output> <width> <height> [<output> <width> <height>]...
// Text in the picture needs the fonts of a GUI application, so this runs one
// (under the offscreen platform when there is no display).

#include "picture_format.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

#include <cstdio>

int main(int argc, char* argv[])
{
    if (argc < 5 || (argc - 2) % 3 != 0) {
        std::fprintf(stderr, "usage: %s <input.svg> (<output> <width> <height>)...\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv);
    QSvgRenderer renderer(QString::fromLocal8Bit(argv[1]));
    if (!renderer.isValid()) {
        std::fprintf(stderr, "%s: cannot read the SVG file %s\n", argv[0], argv[1]);
        return 1;
    }
    for (int i = 2; i + 2 < argc; i += 3) {
        bool wideOk = false;
        bool highOk = false;
        const int width = QString::fromLocal8Bit(argv[i + 1]).toInt(&wideOk);
        const int height = QString::fromLocal8Bit(argv[i + 2]).toInt(&highOk);
        if (!wideOk || !highOk || width <= 0 || height <= 0 || width > 8192 || height > 8192) {
            std::fprintf(stderr, "%s: not a picture size: %s x %s\n", argv[0], argv[i + 1],
                         argv[i + 2]);
            return 2;
        }
        QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setRenderHint(QPainter::TextAntialiasing);
            renderer.render(&painter);
        }
        const QString output = QString::fromLocal8Bit(argv[i]);
        bool written = false;
        if (output.endsWith(QLatin1String(".vpix"))) {
            QFile file(output);
            const QByteArray data = encodePicture(image);
            written = file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
        } else {
            written = image.save(output, "PNG");
        }
        if (!written) {
            std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[i]);
            return 1;
        }
    }
    return 0;
}
