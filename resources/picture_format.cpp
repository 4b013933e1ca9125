// SPDX-License-Identifier: GPL-3.0-or-later
#include "picture_format.h"

#include <QtEndian>

#include <cstring>

namespace {

constexpr char kMagic[4] = {'V', 'P', 'I', 'X'};
// Four bytes of magic, four of width and four of height; the pixels start right after them.
constexpr qsizetype kHeaderSize = 12;
// At this limit a row takes 65536 bytes and a picture 1 GiB, which bounds what a header can make
// decodePicture allocate.
constexpr quint32 kLargestSide = 16384;

} // namespace

QByteArray encodePicture(const QImage& image)
{
    const QImage pixels = image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    // Stored rows follow each other without padding, so row y starts at 12 + y * rowBytes.
    const qsizetype rowBytes = qsizetype(pixels.width()) * 4;
    QByteArray data(kHeaderSize + rowBytes * pixels.height(), Qt::Uninitialized);
    char* out = data.data();
    std::memcpy(out, kMagic, sizeof kMagic);
    qToLittleEndian(quint32(pixels.width()), out + 4);
    qToLittleEndian(quint32(pixels.height()), out + 8);
    for (int y = 0; y < pixels.height(); ++y) {
        qToLittleEndian<quint32>(pixels.constScanLine(y), pixels.width(),
                                 out + kHeaderSize + y * rowBytes);
    }
    return data;
}

QImage decodePicture(const QByteArray& data)
{
    // The size is tested first, because the comparison and the two header reads below need these
    // 12 bytes to be there.
    if (data.size() < kHeaderSize || std::memcmp(data.constData(), kMagic, sizeof kMagic) != 0)
        return {};
    const quint32 width = qFromLittleEndian<quint32>(data.constData() + 4);
    const quint32 height = qFromLittleEndian<quint32>(data.constData() + 8);
    if (width == 0 || height == 0 || width > kLargestSide || height > kLargestSide)
        return {};
    const qsizetype rowBytes = qsizetype(width) * 4;
    // The size has to agree exactly: a 386 x 140 picture takes 12 + 1544 * 140 = 216172 bytes. The
    // loop below relies on this to stay inside data.
    if (data.size() != kHeaderSize + rowBytes * qsizetype(height))
        return {};
    QImage image(int(width), int(height), QImage::Format_ARGB32_Premultiplied);
    // QImage gives a null image when its pixels cannot be allocated.
    if (image.isNull())
        return {};
    for (int y = 0; y < int(height); ++y) {
        qFromLittleEndian<quint32>(data.constData() + kHeaderSize + y * rowBytes, width,
                                   image.scanLine(y));
    }
    return image;
}
