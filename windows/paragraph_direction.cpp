// SPDX-License-Identifier: GPL-3.0-or-later
#include "paragraph_direction.h"

#include <QPlainTextDocumentLayout>
#include <QPlainTextEdit>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>

namespace {

// A plain text box lays every paragraph out with the document's one text
// option, and a line's alignment is read from it only when the line is drawn
// or measured. Each paragraph's alignment is set to its own direction once
// the paragraph is laid out, before anything can draw or measure it: the box
// asks for a paragraph's rectangle first, and a change lays out the changed
// paragraphs at once.
class DirectionalLayout final : public QPlainTextDocumentLayout
{
public:
    explicit DirectionalLayout(QTextDocument* document) : QPlainTextDocumentLayout(document) {}

    QRectF blockBoundingRect(const QTextBlock& block) const override
    {
        const QRectF rect = QPlainTextDocumentLayout::blockBoundingRect(block);
        alignToDirection(block);
        return rect;
    }

protected:
    void documentChanged(int from, int charsRemoved, int charsAdded) override
    {
        QPlainTextDocumentLayout::documentChanged(from, charsRemoved, charsAdded);
        const QTextBlock last = document()->findBlock(from + charsAdded);
        for (QTextBlock block = document()->findBlock(from); block.isValid();
             block = block.next()) {
            alignToDirection(block);
            if (block == last)
                break;
        }
    }

private:
    static void alignToDirection(const QTextBlock& block)
    {
        QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            return;
        const Qt::Alignment wanted =
            Qt::AlignAbsolute |
            (block.textDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft);
        QTextOption option = layout->textOption();
        if (option.alignment() == wanted)
            return;
        option.setAlignment(wanted);
        layout->setTextOption(option);
    }
};

} // namespace

void followParagraphDirections(QPlainTextEdit& box)
{
    auto* document = new QTextDocument(&box);
    document->setDocumentLayout(new DirectionalLayout(document));
    QTextOption option = document->defaultTextOption();
    // Each paragraph finds its direction in its own text.
    option.setTextDirection(Qt::LayoutDirectionAuto);
    document->setDefaultTextOption(option);
    document->setDefaultFont(box.font());
    document->setPlainText(box.toPlainText());
    box.setDocument(document);
}
