#pragma once
// The program's pictures as they are stored in its resources: drawn at build
// time and kept uncompressed, so that showing one costs a copy, not a decoder.
//
// Layout: the four bytes "VPIX", the width and the height as 32-bit
// little-endian numbers, then width x height pixels of four bytes each, red,
// green, blue and alpha with the colours premultiplied by alpha, row by row
// from the top (QImage::Format_RGBA8888_Premultiplied, which has this byte
// order on every machine).

#include <QByteArray>
#include <QImage>

// The stored form of image (converted to the stored pixel format).
QByteArray encodePicture(const QImage& image);

// The picture stored in data, or a null image when data is not a whole
// picture of this layout.
QImage decodePicture(const QByteArray& data);
