// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_temp_window.h"

#include "dialog_font.h"
#include "globals.h"
#include "icons.h"
#include "line_breaks.h"
#include "paragraph_direction.h"
#include "platform.h"
#include "screen_reader.h"
#include "window_setup.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QShortcut>
#include <QTextCursor>

namespace {

// Shows an editable copy of a page's text with buttons to copy the selection, select everything or
// close. The constructor builds the controls and ends with ScreenSetup, which fills the box from
// m_pageText. Button clicks, Escape and Enter in the text box all lead to cmdTemp_Click, which
// picks the action by button index.
constexpr int kClose = 0;
constexpr int kCopy = 1;
constexpr int kSelectAll = 2;

struct ButtonDesign
{
    // The button's number in cmdTemp and cmdTemp_Click, separate from its place in the tab order:
    // Copy comes first here but is number 1.
    int index;
    const char* caption;
    double left;
};

// In tab order.
constexpr std::array<ButtonDesign, 3> kButtons{{
    {kCopy, "&Copy", 4320},
    {kSelectAll, "Select &All", 5520},
    {kClose, "Cl&ose", 6720},
}};

} // namespace

frmTempWindow::frmTempWindow(const QString& pageText, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_pageText(pageText)
{
    reportAsWindow(*this);
    setObjectName(QStringLiteral("frmTempWindow"));
    setWindowTitle(QStringLiteral("Temporary Window"));
    setWindowIcon(velmorIcon(VelmorIcon::Sun));
    setAttribute(Qt::WA_DeleteOnClose);
    fixClientSizeTwips(*this, 7905, 5250);

    QList<TextFit> fits;
    // The & only marks the shortcut letter and is not drawn as a character, so it is taken out of
    // the text to be fitted. The width allowed is 1095 - 120 = 975 twips.
    for (const ButtonDesign& b : kButtons)
        fits.append({QString::fromLatin1(b.caption).remove(u'&'), 1095 - 120, 375, false});
    setFont(dialogFont(fits));

    txtTempWindow = new QPlainTextEdit(this);
    nameControl(*txtTempWindow, QStringLiteral("txtTempWindow"), QStringLiteral("Page text"));
    placeTwips(*txtTempWindow, {0, 0, 7815, 4575});
    txtTempWindow->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtTempWindow->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtTempWindow->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    txtTempWindow->setTabChangesFocus(true);
    followParagraphDirections(*txtTempWindow);
    QFont designFont(QStringLiteral("MS Sans Serif"));
    designFont.setPointSizeF(9.75);
    txtTempWindow->setFont(designFont);
    // The text box handles key presses itself, so Enter has to be caught before it gets there.
    txtTempWindow->installEventFilter(this);

    QWidget* previous = txtTempWindow;
    for (const ButtonDesign& b : kButtons) {
        const QString caption = QString::fromLatin1(b.caption);
        auto* button = new QPushButton(caption, this);
        nameArrayMember(*button, QStringLiteral("cmdTemp"), b.index, caption);
        placeTwips(*button, {b.left, 4680, 1095, 375});
        // Outside a dialog a focused button takes Enter only when auto-default.
        button->setAutoDefault(true);
        const int index = b.index;
        connect(button, &QPushButton::clicked, this,
                [this, index] { handleEvent([&] { cmdTemp_Click(index); }); });
        cmdTemp[b.index] = button;
        setTabOrder(previous, button);
        previous = button;
    }
    cmdTemp[kCopy]->setDefault(true);

    // A plain QWidget, unlike QDialog, does nothing on Escape, so the shortcut supplies it.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this,
            [this] { handleEvent([&] { cmdTemp_Click(kClose); }); });

    txtTempWindow->setFocus();
    ScreenSetup();
}

// Calling this again replaces the box's contents with the original page text, and edits made there
// are lost.
void frmTempWindow::ScreenSetup()
{
    centerNowAndWhenShown(*this);
    txtTempWindow->setFont(withDisplayFont(txtTempWindow->font(), gSettings));
    txtTempWindow->setPlainText(withLineFeeds(m_pageText));
}

bool frmTempWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Enter in the text box presses the default button instead of starting a
    // new line.
    if (watched == txtTempWindow && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Enter on the numeric keypad carries the keypad modifier, which must not count as a held
        // key. With Shift, Ctrl or Alt, Enter still goes on to the text box.
        const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) &&
            modifiers == Qt::NoModifier) {
            cmdTemp[kCopy]->click();
            // Returning true ends the event here, so the box does not also insert a line break.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void frmTempWindow::cmdTemp_Click(int index)
{
    switch (index) {
    case kClose:
        close();
        break;
    case kCopy:
        copySelection();
        break;
    case kSelectAll:
        selectAll();
        break;
    }
}

void frmTempWindow::copySelection()
{
    QString selected = txtTempWindow->textCursor().selectedText();
    // With nothing selected the method returns before touching the clipboard, so its earlier
    // contents survive.
    if (selected.isEmpty()) {
        platform().message(this, QStringLiteral("Please highlight some test first"),
                           MessageIcon::Information);
        return;
    }
    // A text cursor marks line breaks with the Unicode separators.
    selected.replace(QChar::ParagraphSeparator, u'\n').replace(QChar::LineSeparator, u'\n');
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(selected);
}

void frmTempWindow::selectAll()
{
    // Clicking the button can take the focus from the text box; handing it back lets the next
    // keys, such as Ctrl+C, act on the selection.
    txtTempWindow->setFocus();
    txtTempWindow->selectAll();
}
