// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_about.h"

#include "close_on_app_window_activation.h"
#include "icons.h"
#include "maker.h"
#include "platform.h"
#include "window_setup.h"

#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace {

// The notice must end above the two labels that repeat the address and the
// telephone number at the foot of the frame.
constexpr TwipsRect kAboutBox{120, 240, 3855, 1215};
// Left, top, width and height in twips, relative to the frame. The top, 1020, also ends the
// notice's room.
constexpr TwipsRect kHttpBox{120, 1020, 2010, 195};
constexpr TwipsRect k1800Box{2640, 1020, 1155, 195};
constexpr double kFrameWidth = 4095;

// The container becomes the label's parent, so it deletes the label and place counts from its
// corner. Plain text format keeps Qt from reading any of the text as markup.
QLabel* makeLabel(QWidget& container, const QString& name, const QString& text,
                  const TwipsRect& place)
{
    auto* label = new QLabel(text, &container);
    nameControl(*label, name, text);
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::NoTextInteraction);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTwips(*label, place);
    return label;
}

// Works on a copy of the label's own palette, so colours set earlier in other roles survive.
void setTextColor(QLabel& label, const QColor& color)
{
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, color);
    label.setPalette(palette);
}

// A label that sizes itself to its one-line text keeps its top-left corner.
void sizeToText(QLabel& label)
{
    label.resize(label.sizeHint());
}

} // namespace

// The constructor uses this both to choose the font and to fill lblAbout, so the text measured is
// the text shown.
QString frmAbout::noticeText()
{
    return QStringLiteral("For more study tools from ") + QString::fromUtf8(kMakerName) +
           QStringLiteral(", visit ") + QString::fromUtf8(kMakerWebAddress) +
           QStringLiteral(" or call ") + QString::fromUtf8(kMakerPhone) +
           QStringLiteral(". For more info write ") + QString::fromUtf8(kMakerEmail);
}

frmAbout::frmAbout(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("About..."));
    setWindowIcon(velmorIcon(VelmorIcon::Lightning));
    // Closing deletes the dialog, so it must be created with new, and a pointer kept to it dangles
    // afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    // Modeless, so the user can activate another window of the program, which is what closes this
    // one.
    setModal(false);
    fixClientSizeTwips(*this, 4320, 2625);

    const QString web = QString::fromUtf8(kMakerWebAddress);
    const QString phone = QString::fromUtf8(kMakerPhone);
    // Set before the children exist, since sizeToText below measures with the font they inherit.
    // The room for each text comes from the gaps in the layout: the notice has 1020 - 240 = 780
    // twips of height, the web address 2640 - 120 = 2520 of width and the telephone number 4095 -
    // 2640 = 1455.
    setFont(dialogFont({
        {noticeText(), kAboutBox.width, k1800Box.top - kAboutBox.top, true},
        {web, k1800Box.left - kHttpBox.left, kHttpBox.height, false},
        {phone, kFrameWidth - k1800Box.left, k1800Box.height, false},
    }));

    famabout = new QGroupBox(this);
    nameControl(*famabout, QStringLiteral("famabout"), QStringLiteral("Notice"));
    placeTwips(*famabout, {105, 495, kFrameWidth, 1575});

    lbl1800 = makeLabel(*famabout, QStringLiteral("lbl1800"), phone, k1800Box);
    setTextColor(*lbl1800, QColor(255, 0, 0));
    // Read back after setTextColor, so the red text stays when the background turns yellow.
    QPalette yellow = lbl1800->palette();
    yellow.setColor(QPalette::Window, QColor(255, 255, 0));
    lbl1800->setPalette(yellow);
    // Without this a child label leaves its background unpainted and the yellow would not show.
    lbl1800->setAutoFillBackground(true);
    sizeToText(*lbl1800);

    lblHTTP = makeLabel(*famabout, QStringLiteral("lblHTTP"), web, kHttpBox);
    setTextColor(*lblHTTP, QColor(255, 0, 0));
    sizeToText(*lblHTTP);

    lblAbout = makeLabel(*famabout, QStringLiteral("lblAbout"), noticeText(), kAboutBox);
    lblAbout->setWordWrap(true);

    cmdClose = new QPushButton(QStringLiteral("&Close"), this);
    nameControl(*cmdClose, QStringLiteral("cmdClose"), cmdClose->text());
    placeTwips(*cmdClose, {3120, 2160, 1095, 375});
    cmdClose->setDefault(true);
    connect(cmdClose, &QPushButton::clicked, this, [this] { handleEvent([&] { close(); }); });

    const QString title = QStringLiteral("The Velmor Words: Study Tool");
    lblTitle = makeLabel(*this, QStringLiteral("lblTitle"), title, {240, 120, 3975, 375});
    setTextColor(*lblTitle, QColor(0, 0, 255));
    // An explicit font on the title overrides the dialog's font for this label alone.
    QFont titleFont(QStringLiteral("Times New Roman"));
    titleFont.setPointSizeF(15.75);
    titleFont.setBold(false);
    titleFont.setItalic(false);
    lblTitle->setFont(titleFont);

    // The control listed first lies on top where controls overlap.
    lblAbout->raise();
    // Each raise() puts a widget above its siblings, so the last one raised is on top: the
    // telephone number, then the web address, then the notice.
    lblHTTP->raise();
    lbl1800->raise();
    famabout->raise();

    // "&Close" is the only control that takes the focus.
    cmdClose->setFocus();
    // Needs no delete: it makes itself a child of the dialog.
    new CloseOnAppWindowActivation(*this);

    centerNowAndWhenShown(*this);
}

void frmAbout::reject()
{
    // Goes through the button so that Escape and a mouse click run the same handler, ending in
    // close() and, through it, deletion.
    cmdClose->click();
}

void frmAbout::closeEvent(QCloseEvent* event)
{
    // Closing is unloading; QDialog would route it through reject() again.
    event->accept();
}
