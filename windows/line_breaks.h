// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a text with CR LF line breaks is held by a plain text box, which breaks
// a line at CR LF, at a lone CR and at a lone LF alike.

#include <QString>

// The text with every line break (CR LF, lone CR, lone LF) as one LF, so that
// the box holds exactly one character for each break.
QString withLineFeeds(const QString& text);

// The position in withLineFeeds(text) of the character at position in text:
// each CR LF before it counts once.
qsizetype lineFeedPosition(const QString& text, qsizetype position);
