// SPDX-License-Identifier: GPL-3.0-or-later
#include "line_breaks.h"

// Turns CR LF and lone CR into LF for a text box, and maps positions in the original text to the
// result: in "a\r\nb", the b moves from 3 to 2.
QString withLineFeeds(const QString& text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) != u'\r') {
            result += text.at(i);
            continue;
        }
        result += u'\n';
        // The CR has already produced the LF, so the pair's own LF is skipped.
        if (i + 1 < text.size() && text.at(i + 1) == u'\n')
            ++i;
    }
    return result;
}

qsizetype lineFeedPosition(const QString& text, qsizetype position)
{
    qsizetype result = position;
    for (qsizetype i = 0; i + 1 < text.size() && i + 1 < position; ++i) {
        if (text.at(i) == u'\r' && text.at(i + 1) == u'\n')
            --result;
    }
    return result;
}
