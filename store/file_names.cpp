// SPDX-License-Identifier: GPL-3.0-or-later
#include "file_names.h"

namespace {

// Turns file names from raw bytes into QString text and back, and renders them for messages.
// Decoding takes one UTF-8 sequence at a time; a byte that starts no valid sequence becomes a
// single unit, kKeptByte plus the byte. Encoding and display both look for units in that range.
constexpr char16_t kKeptByte = 0xDC00;

bool isKeptByte(char16_t c)
{
    // A byte below 0x80 is valid by itself, so decoding keeps only 0x80 to 0xFF: byte 0xFF becomes
    // U+DCFF.
    return c >= kKeptByte + 0x80 && c <= kKeptByte + 0xFF;
}

// The length of the valid UTF-8 sequence at s[0, n) and its code point, or 0.
int sequence(const uchar* s, qsizetype n, char32_t& code)
{
    const uchar b = s[0];
    int length = 0;
    char32_t lowest = 0;
    if (b < 0x80) {
        code = b;
        return 1;
    }
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
        code = b & 0x1F;
        lowest = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        code = b & 0x0F;
        lowest = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        code = b & 0x07;
        lowest = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut short by the end of the input is refused before its absent bytes are read.
    if (n < length)
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((s[i] & 0xC0) != 0x80)
            return 0;
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        code = (code << 6) | (s[i] & 0x3F);
    }
    // Overlong forms, surrogates and code points past U+10FFFF are not UTF-8.
    if (code < lowest || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
        return 0;
    return length;
}

} // namespace

QString fileNameFromNative(QByteArrayView native)
{
    const auto* s = reinterpret_cast<const uchar*>(native.data());
    const qsizetype n = native.size();
    QString out;
    // Enough for any input, as a sequence never yields more units than it has bytes; four bytes
    // give two.
    out.reserve(n);
    for (qsizetype i = 0; i < n;) {
        char32_t code = 0;
        const int length = sequence(s + i, n - i, code);
        if (length == 0) {
            out.append(QChar(char16_t(kKeptByte + s[i])));
            // Only the one byte is passed over, so the next is tried afresh: E2 41 gives U+DCE2
            // and then "A".
            ++i;
            continue;
        }
        out.append(QChar::fromUcs4(code));
        i += length;
    }
    return out;
}

QByteArray nativeFileName(const QString& name)
{
    QByteArray out;
    out.reserve(name.size());
    qsizetype from = 0;
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name[i].unicode();
        if (!isKeptByte(c))
            continue;
        out.append(QStringView(name).sliced(from, i - from).toUtf8());
        out.append(char(c - kKeptByte));
        from = i + 1;
    }
    out.append(QStringView(name).sliced(from).toUtf8());
    return out;
}

QString fileNameForDisplay(const QString& name)
{
    QString out;
    for (const QChar c : name) {
        if (isKeptByte(c.unicode()))
            out.append(QString::asprintf("\\x%02X", unsigned(c.unicode() - kKeptByte)));
        else
            out.append(c);
    }
    return out;
}
