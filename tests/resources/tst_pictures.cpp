// SPDX-License-Identifier: GPL-3.0-or-later
// The stored picture form (picture_format.h) and the pictures the build
// stores for the windows.
#include "icons.h"
#include "picture_format.h"

#include <QtEndian>
#include <QtTest>

// Checks the encoding and decoding of stored pictures, and the icons and splash picture the
// windows use. Qt Test runs each _data slot first to fill a table, then the slot of the same name
// once per row, which fetches its columns with QFETCH. The codec tests build their input with
// picture, which makes an image from a list of colours, and header, which makes the first 12 bytes
// of stored data. The icon and splash tests instead ask for finished pictures and look at their
// sizes and alpha values.
class tst_Pictures : public QObject
{
    Q_OBJECT

private slots:
    void roundTrip_data();
    void roundTrip();
    void refusesWhatIsNotAWholePicture_data();
    void refusesWhatIsNotAWholePicture();
    void storedIcons_data();
    void storedIcons();
    void storedSplash_data();
    void storedSplash();
};

namespace {

QImage picture(int width, int height, const QList<QColor>& colours)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        // The colours repeat in reading order, so the list may be shorter than the image but not
        // empty. In the 5 by 2 picture with four colours, the pixel at x 0, y 1 has index 5 and
        // takes colour 1, green.
        for (int x = 0; x < width; ++x)
            image.setPixelColor(x, y, colours[(y * width + x) % colours.size()]);
    }
    return image;
}

QByteArray header(quint32 width, quint32 height)
{
    QByteArray data("VPIX");
    // The bytes added by resize have no defined value until the two writes below fill them: width
    // at offset 4, height at offset 8.
    data.resize(12);
    qToLittleEndian(width, data.data() + 4);
    qToLittleEndian(height, data.data() + 8);
    return data;
}

} // namespace

void tst_Pictures::roundTrip_data()
{
    QTest::addColumn<QImage>("image");
    QTest::newRow("one opaque pixel") << picture(1, 1, {QColor(10, 20, 30)});
    QTest::newRow("wider than high, opaque colours")
        << picture(5, 2, {Qt::red, Qt::green, Qt::blue, QColor(0x0b, 0x1f, 0x6b)});
    // Alpha below 255 makes premultiplying change the colours: (0, 0, 255) with alpha 1 is held as
    // blue 1.
    QTest::newRow("higher than wide, transparent and half-transparent")
        << picture(2, 3, {Qt::transparent, QColor(255, 128, 0, 128), QColor(0, 0, 255, 1)});
}

// What is stored is what is shown: every pixel, premultiplied, in its place.
void tst_Pictures::roundTrip()
{
    QFETCH(QImage, image);
    const QByteArray data = encodePicture(image);
    QCOMPARE(data.left(4), QByteArray("VPIX"));
    // Four bytes a pixel follow the 12-byte header, so the 5 by 2 picture takes 12 + 40 = 52
    // bytes.
    QCOMPARE(data.size(), 12 + image.width() * image.height() * 4);
    const QImage decoded = decodePicture(data);
    QCOMPARE(decoded.size(), image.size());
    QCOMPARE(decoded.format(), QImage::Format_ARGB32_Premultiplied);
    // Premultiplying loses precision at low alpha, so the decoded picture is compared with a
    // converted copy and not with the original image.
    const QImage expected = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            QCOMPARE(decoded.pixel(x, y), expected.pixel(x, y));
    }
    // The stored bytes are blue, green, red, alpha on every machine.
    const QByteArray orange = encodePicture(picture(1, 1, {QColor(255, 128, 0)}));
    // The length is given because the first byte is zero, where a plain C string would end.
    QCOMPARE(orange.mid(12), QByteArray("\x00\x80\xff\xff", 4));
}

void tst_Pictures::refusesWhatIsNotAWholePicture_data()
{
    QTest::addColumn<QByteArray>("data");
    // A whole 2 by 2 picture: 12 bytes of header and 2 * 2 * 4 = 16 of pixels. The cut and
    // lengthened rows below differ from it only in length.
    const QByteArray twoByTwo = header(2, 2) + QByteArray(16, '\x7f');
    QTest::newRow("nothing") << QByteArray();
    QTest::newRow("a PNG file") << QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(16, '\0');
    QTest::newRow("header cut short") << twoByTwo.left(10);
    QTest::newRow("one byte of pixels missing") << twoByTwo.chopped(1);
    QTest::newRow("one byte too many") << twoByTwo + '\0';
    QTest::newRow("no width") << header(0, 2);
    QTest::newRow("no height") << header(2, 0);
    // 65536 * 65536 is 2^32, which becomes 0 in 32-bit arithmetic.
    QTest::newRow("a size that overflows 32 bits")
        << header(0x10000, 0x10000) + QByteArray(16, '\0');
}

void tst_Pictures::refusesWhatIsNotAWholePicture()
{
    QFETCH(QByteArray, data);
    QVERIFY(decodePicture(data).isNull());
}

void tst_Pictures::storedIcons_data()
{
    QTest::addColumn<int>("which");
    QTest::newRow("sun") << int(VelmorIcon::Sun);
    QTest::newRow("information") << int(VelmorIcon::Information);
    QTest::newRow("globe") << int(VelmorIcon::Globe);
    QTest::newRow("lightning") << int(VelmorIcon::Lightning);
}

// Every window icon is stored at each size it offers, and is not blank.
void tst_Pictures::storedIcons()
{
    QFETCH(int, which);
    const QIcon icon = velmorIcon(VelmorIcon(which));
    // Lists compare in order, so the sizes must come smallest first as well as be complete.
    QCOMPARE(icon.availableSizes(), QList<QSize>({{16, 16}, {32, 32}, {48, 48}, {64, 64}}));
    for (int size : {16, 32, 48, 64}) {
        const QImage image = icon.pixmap(QSize(size, size)).toImage();
        QCOMPARE(image.size(), QSize(size, size));
        int drawn = 0;
        for (int y = 0; y < size; ++y) {
            for (int x = 0; x < size; ++x)
                drawn += qAlpha(image.pixel(x, y)) > 0;
        }
        // More drawn pixels than one full row are required: at size 16, at least 17 of the 256
        // must not be fully transparent.
        QVERIFY2(drawn > size, "the icon is blank");
    }
}

void tst_Pictures::storedSplash_data()
{
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<QSize>("devicePixels");
    QTest::newRow("one device pixel per pixel") << 1.0 << QSize(386, 140);
    QTest::newRow("two device pixels per pixel") << 2.0 << QSize(772, 280);
}

// The splash picture is 386 x 140 pixels at either density, opaque: the
// sky reaches every edge.
void tst_Pictures::storedSplash()
{
    QFETCH(qreal, ratio);
    QFETCH(QSize, devicePixels);
    const QPixmap splash = splashPicture(ratio);
    QCOMPARE(splash.size(), devicePixels);
    // The pixmap must carry its ratio: 772 x 280 at ratio 2 comes back to 386 x 140, and without
    // the ratio set it would report 772 x 280 here.
    QCOMPARE(splash.deviceIndependentSize(), QSizeF(386, 140));
    const QImage image = splash.toImage();
    for (QPoint corner : {QPoint(0, 0), QPoint(image.width() - 1, image.height() - 1)})
        QCOMPARE(qAlpha(image.pixel(corner)), 255);
}

// The macro supplies main with the application object that QPixmap needs. The moc file is included
// below because the Q_OBJECT class is declared in a .cpp file.
QTEST_MAIN(tst_Pictures)
#include "tst_pictures.moc"
