// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's pictures as they are stored in its resources: drawn at build
// time and kept uncompressed, so that showing one costs a copy, not a decoder.
//
// Layout: the four bytes "VPIX", the width and the height as 32-bit
// little-endian numbers, then width x height pixels, row by row from the top,
// each a 32-bit little-endian number 0xAARRGGBB with the colours premultiplied
// by alpha: the pixel format of the screen's pixmaps
// (QImage::Format_ARGB32_Premultiplied), which needs no conversion to show
// (Qt converts large pictures on a pool of threads that it starts for them).

#include <QByteArray>
#include <QImage>

// The stored form of image (converted to the stored pixel format).
QByteArray encodePicture(const QImage& image);

// The picture stored in data, or a null image when data is not a whole
// picture of this layout.
QImage decodePicture(const QByteArray& data);
