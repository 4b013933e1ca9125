// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names as the system spells them. A name on Linux is bytes, not always
// UTF-8; in a QString it is held as its UTF-8 text with each byte that is not
// part of valid UTF-8 kept as the lone surrogate U+DC00 + byte, so that every
// name comes back to the same bytes and opens the same file.

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

QString fileNameFromNative(QByteArrayView native);
QByteArray nativeFileName(const QString& name);
// The name for a message: each kept byte as \xHH.
QString fileNameForDisplay(const QString& name);
