// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_options.h"

#include "close_on_app_window_activation.h"
#include "icons.h"
#include "platform.h"
#include "rgb_reference.h"
#include "screen_reader.h"
#include "window_setup.h"

#include <QCloseEvent>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

#include <cmath>
#include <exception>
#include <limits>

namespace {

// Edits the display settings in m_working, a copy of the program's record, so nothing outside the
// dialog changes before Ok. SetControls loads the copy and shows it; the page-size list, the font
// button and the two colour buttons then write to it, and FormatSample redraws the sample after a
// font or colour is accepted. FontColorChooser carries values to and from the platform's choosers.
// Ok copies m_working back to the record and then runs the two callbacks; Cancel, Escape and the
// close box just drop the copy.
constexpr double kClientWidth = 5640;
constexpr double kClientHeight = 2325;
constexpr int kOk = 0;
constexpr int kCancel = 1;
constexpr int kScreenAndPrinterFonts = 3;
constexpr int kPreselectColor = 1;
constexpr int kOpenCustomColors = 2;

const QString kLabel1Caption = QStringLiteral("# of paragraphs to display per page");

// The settings record keeps its flags as numbers, -1 for true and 0 for false. The code here reads
// them back with != 0, so any nonzero value counts as true.
qint16 truthValue(bool b)
{
    return b ? -1 : 0;
}

// The container becomes the button's parent, so it owns the button, and place is measured from the
// container's corner, not the dialog's.
QPushButton* makeButton(QWidget& container, const QString& name, const QString& caption,
                        const TwipsRect& place)
{
    auto* button = new QPushButton(caption, &container);
    nameControl(*button, name, caption);
    placeTwips(*button, place);
    return button;
}

} // namespace

bool FontColorChooser::ShowColor(QWidget* parent)
{
    const std::optional<QColor> chosen =
        platform().chooseColor(parent, colorFromReference(Color), (Flags & kPreselectColor) != 0,
                               (Flags & kOpenCustomColors) != 0);
    // With CancelError cleared, a cancel returns true and Color simply keeps the value it had.
    if (!chosen)
        return !CancelError;
    if (!chosen->isValid())
        return false;
    // The choice may be held in another colour model, such as HSV, so it is converted to RGB
    // before being packed.
    Color = referenceFromColor(chosen->toRgb());
    return true;
}

bool FontColorChooser::ShowFont(QWidget* parent)
{
    const std::optional<FontChoice> chosen =
        platform().chooseFont(parent, FontChoice{FontName, FontSize, FontBold, FontItalic});
    if (!chosen)
        return !CancelError;
    // The size is checked before any property is written, so a rejected choice leaves name, size,
    // bold and italic as a matching set. The finite test also stops NaN, which would pass the <= 0
    // test.
    if (!std::isfinite(chosen->pointSize) || chosen->pointSize <= 0)
        return false;
    FontName = chosen->name;
    FontSize = chosen->pointSize;
    FontBold = chosen->bold;
    FontItalic = chosen->italic;
    return true;
}

// settings is kept by reference and must outlive the dialog; either callback may be empty. The
// dialog deletes itself when closed, so it must be created with new and not used after that.
// SetControls comes last because it writes to the widgets that buildControls creates.
frmoptions::frmoptions(SettingsRecord& settings, std::function<void()> applySettings,
                       std::function<void(int)> setParaCheck, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint),
      m_settings(settings), m_applySettings(std::move(applySettings)),
      m_setParaCheck(std::move(setParaCheck))
{
    setObjectName(QStringLiteral("frmoptions"));
    setWindowTitle(QStringLiteral("Options"));
    setWindowIcon(velmorIcon(VelmorIcon::Information));
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(false);
    fixClientSizeTwips(*this, kClientWidth, kClientHeight);
    buildControls();
    new CloseOnAppWindowActivation(*this);

    centerNowAndWhenShown(*this);
    SetControls();
}

void frmoptions::buildControls()
{
    setFont(dialogFont({
        {kLabel1Caption, 1455, 615, true},
        {QStringLiteral("Text Color"), 975 - 120, 375, false},
        {QStringLiteral("Back Color"), 975 - 120, 375, false},
        {QStringLiteral("Cancel"), 975 - 120, 375, false},
    }));

    famFont = new QGroupBox(QStringLiteral("Display font"), this);
    nameControl(*famFont, QStringLiteral("famFont"), famFont->title());
    placeTwips(*famFont, {2640, 120, 2895, 1695});
    cmdChangeFont = makeButton(*famFont, QStringLiteral("cmdChangeFont"), QStringLiteral("&Font"),
                               {1800, 240, 975, 375});
    cmdColor = makeButton(*famFont, QStringLiteral("cmdColor"), QStringLiteral("Text C&olor"),
                          {1800, 720, 975, 375});
    cmdBackColor = makeButton(*famFont, QStringLiteral("cmdBackColor"),
                              QStringLiteral("Back C&olor"), {1800, 1200, 975, 375});
    txtSample = new QLineEdit(QStringLiteral("Sample"), famFont);
    nameControl(*txtSample, QStringLiteral("txtSample"), QStringLiteral("Sample"));
    placeTwips(*txtSample, {120, 240, 1575, 1335});
    // The sample shows the working copy; its text is never meant to change.
    txtSample->setReadOnly(true);
    txtSample->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    txtSample->setCursorPosition(0);

    famGeneral = new QGroupBox(QStringLiteral("General settings"), this);
    nameControl(*famGeneral, QStringLiteral("famGeneral"), famGeneral->title());
    placeTwips(*famGeneral, {120, 120, 2415, 1695});
    Label1 = new QLabel(kLabel1Caption, famGeneral);
    nameControl(*Label1, QStringLiteral("Label1"), kLabel1Caption);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(true);
    Label1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    placeTwips(*Label1, {120, 360, 1455, 615});
    cboParagraphsPerPage = new QComboBox(famGeneral);
    reportNamedList(*cboParagraphsPerPage);
    nameControl(*cboParagraphsPerPage, QStringLiteral("cboParagraphsPerPage"), kLabel1Caption);
    // A name that says what the list holds; the label keeps its caption.
    cboParagraphsPerPage->setAccessibleName(QStringLiteral("Paragraphs per page"));
    // Entry k sits at position k - 1, and the handler works from the position; the item data is 0
    // throughout and carries nothing.
    for (int k = 1; k <= 10; ++k)
        cboParagraphsPerPage->addItem(QString::number(k), 0);
    placeTwips(*cboParagraphsPerPage, {1560, 480, 735, 315});
    Label1->setBuddy(cboParagraphsPerPage);

    const std::array<QString, 2> captions{QStringLiteral("&Ok"), QStringLiteral("&Cancel")};
    const std::array<double, 2> lefts{3360, 4440};
    for (int index = 0; index < 2; ++index) {
        auto* button = new QPushButton(captions[index], this);
        nameArrayMember(*button, QStringLiteral("cmdOptions"), index, captions[index]);
        placeTwips(*button, {lefts[index], 1920, 975, 375});
        // The index is captured by value because the loop variable is gone by the time a click
        // arrives.
        connect(button, &QPushButton::clicked, this,
                [this, index] { handleEvent([&] { cmdOptions_Click(index); }); });
        cmdOptions[index] = button;
    }
    cmdOptions[kOk]->setDefault(true);

    setTabOrder(cboParagraphsPerPage, cmdChangeFont);
    setTabOrder(cmdChangeFont, cmdColor);
    setTabOrder(cmdColor, cmdBackColor);
    setTabOrder(cmdBackColor, cmdOptions[kOk]);
    setTabOrder(cmdOptions[kOk], cmdOptions[kCancel]);
    setTabOrder(cmdOptions[kCancel], txtSample);
    cboParagraphsPerPage->setFocus();

    // Connected only after the list is filled: adding the first item makes it current, and that
    // change would otherwise run the handler before the settings are loaded.
    connect(cboParagraphsPerPage, &QComboBox::currentIndexChanged, this,
            [this](int position) { handleEvent([&] { cboParagraphsPerPage_Click(position); }); });
    connect(cmdChangeFont, &QPushButton::clicked, this,
            [this] { handleEvent([&] { cmdChangeFont_Click(); }); });
    connect(cmdColor, &QPushButton::clicked, this,
            [this] { handleEvent([&] { chooseColor(&SettingsRecord::ForeColor); }); });
    connect(cmdBackColor, &QPushButton::clicked, this,
            [this] { handleEvent([&] { chooseColor(&SettingsRecord::BackColor); }); });
}

void frmoptions::SetControls()
{
    m_working = m_settings;
    // A stored page size outside the list selects no entry; the working copy
    // keeps it unless the reader picks one.
    const int position = m_working.ParagraphsPerPage - 1;
    // A stored 3 selects position 2. A stored 25 gives position 24, past the ten entries, so -1 is
    // selected; the handler ignores -1 and Ok writes 25 back.
    cboParagraphsPerPage->setCurrentIndex(
        position >= 0 && position < cboParagraphsPerPage->count() ? position : -1);
    FormatSample();
}

void frmoptions::FormatSample()
{
    QFont font = txtSample->font();
    font.setFamily(m_working.FontName);
    // A size of zero or less is not a valid point size for QFont, so the sample then keeps the
    // size it already has.
    if (m_working.FontSize > 0)
        font.setPointSize(m_working.FontSize);
    font.setItalic(m_working.FontItalic != 0);
    font.setBold(m_working.FontBold != 0);
    txtSample->setFont(font);

    QPalette palette = txtSample->palette();
    palette.setColor(QPalette::Text, colorFromReference(m_working.ForeColor));
    palette.setColor(QPalette::Base, colorFromReference(m_working.BackColor));
    txtSample->setPalette(palette);
}

void frmoptions::cboParagraphsPerPage_Click(int position)
{
    if (position < 0)
        return; // no entry selected: nothing chosen
    m_working.ParagraphsPerPage = static_cast<qint16>(position + 1);
}

// Serves both colour buttons: field says whether ForeColor or BackColor is read and written. Flags
// is not set here, so it is 0 until the font chooser has been used and 3 from then on, which sets
// both the preselect bit and the custom-colours bit.
void frmoptions::chooseColor(qint32 SettingsRecord::*field)
{
    // Any failure of the chooser, a cancel included, leaves the working copy
    // as it is, without a message.
    try {
        cdlFont.Color = m_working.*field;
        if (!cdlFont.ShowColor(this))
            return;
        m_working.*field = cdlFont.Color;
        FormatSample();
    } catch (const std::exception&) {
    }
}

void frmoptions::cmdChangeFont_Click()
{
    try {
        cdlFont.FontName = m_working.FontName;
        cdlFont.FontSize = m_working.FontSize;
        cdlFont.FontBold = m_working.FontBold != 0;
        cdlFont.FontItalic = m_working.FontItalic != 0;
        cdlFont.Flags = kScreenAndPrinterFonts;
        if (!cdlFont.ShowFont(this))
            return;
        // Whole points, halves to the even neighbour (the default rounding mode).
        const double size = std::nearbyint(cdlFont.FontSize);
        // Checked after rounding, so that the cast to qint16 cannot overflow: 10.5 becomes 10 and
        // 11.5 becomes 12, while 0.5 becomes 0 and is refused. A refusal leaves the whole working
        // font unchanged.
        if (size < 1 || size > std::numeric_limits<qint16>::max())
            return;
        m_working.FontName = cdlFont.FontName;
        m_working.FontSize = static_cast<qint16>(size);
        m_working.FontBold = truthValue(cdlFont.FontBold);
        m_working.FontItalic = truthValue(cdlFont.FontItalic);
        FormatSample();
    } catch (const std::exception&) {
    }
}

// The record is written before the callbacks run, so that they find the new values in it. Both
// buttons end in close(), which also schedules the dialog's deletion.
void frmoptions::cmdOptions_Click(int index)
{
    if (index == kOk) {
        m_settings = m_working;
        // Calling an empty std::function throws, hence the test before each callback.
        if (m_applySettings)
            m_applySettings();
        if (m_setParaCheck)
            m_setParaCheck(m_settings.ParagraphsPerPage);
    }
    close();
}

void frmoptions::reject()
{
    // Going through the button gives Escape the same path as a mouse click, ending in
    // cmdOptions_Click and close().
    cmdOptions[kCancel]->click();
}

void frmoptions::closeEvent(QCloseEvent* event)
{
    // Closing is unloading; QDialog would route it through reject() again.
    event->accept();
}
