// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Passages in Arabic or Persian script are written right to left: each
// paragraph of a text box is laid out in the direction of its own text and
// stands at the margin it starts from, as in a text editor.

class QPlainTextEdit;

// From now on every paragraph of box, whatever text it is given later, takes
// its direction from its first strong character and aligns to the start of
// its lines: the left margin for left-to-right text, the right margin for
// right-to-left text.
void followParagraphDirections(QPlainTextEdit& box);
