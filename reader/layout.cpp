// SPDX-License-Identifier: GPL-3.0-or-later
// The window's controls at their design places, and the resize rule that
// re-arranges them.

#include "focus_mark.h"
#include "main_window.h"
#include "record_navigator.h"

#include "dialog_font.h"
#include "paragraph_direction.h"
#include "platform.h"
#include "screen_reader.h"
#include "twips.h"
#include "window_setup.h"

#include <QComboBox>
#include <QEvent>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOptionButton>

#include <algorithm>
#include <stdexcept>

namespace {

// Creates the main window's controls, gives them their design places and re-arranges them when the
// window changes. Each placement goes through placeControl, which keeps the exact twips rectangle
// in this property beside the pixel geometry. Later steps read the twips back instead of the
// pixels, so rounding does not build up over many resizes. Form_Resize measures the client area,
// has mainLayout compute the new places without touching a widget, and applies them; dockStatBar
// places the bottom strip separately. createControls has to run before the other methods, since
// they use the controls it makes.
const char* const kTwipsProperty = "twips";

QString layoutFailureMessage()
{
    return QStringLiteral("Error: Can't find VELMOR.MDB\r\n\r\n"
                          "It MUST be in the same directory are the main file VELMOR.EXE.");
}

QFont designTextFont()
{
    // At 96 dots per inch 9.75 points are 13 pixels (9.75 * 96 / 72).
    QFont font(QStringLiteral("MS Sans Serif"));
    font.setPointSizeF(9.75);
    return font;
}

// Returns the control with its own type, so that creating, naming and assigning fit in one
// statement. An index of 0 is a real one and is stored; the default of -1 stores none.
template <typename Control> Control* named(Control* control, const QString& name, int index = -1)
{
    control->setObjectName(name);
    if (index >= 0)
        control->setProperty("index", index);
    return control;
}

} // namespace

// All lengths are twips. With the design's client of 9075 by 5010, a strip of 300 and frames of
// 1095, the bottom frames start at 5010 - 300 - 1095 - 50 = 3565 and the text frame is 5010 - 1095
// - 300 - 100 = 3515 high. That leaves 50 between the text frame and the bottom frames, and 50
// between those and the strip.
MainLayout mainLayout(QSizeF client, double statBarHeight, double frameHeight)
{
    const double H = client.height();
    const double W = client.width();
    const double L = 0;
    const double T = 0;
    MainLayout result;
    result.bottomFramesTop = H - statBarHeight - frameHeight - 50;
    result.cmdExitTop = result.bottomFramesTop + kCmdExitBelowJumpTop;
    // Sizes are held at zero or more because placeControl throws on a negative one. The tops are
    // not held: in a very low window the bottom frames move above the client's edge.
    const double frameH = std::max(0.0, H - frameHeight - statBarHeight - 100);
    const double frameW = std::max(0.0, W);
    result.famVelmor = QRectF(L, T, frameW, frameH);
    const double textTop = 150;
    // The text box keeps 150 above it and half as much below: a frame of 3515 gives it 3515 - 225
    // = 3290, ending 75 above the frame's bottom.
    result.txtVelmor =
        QRectF(50, textTop, std::max(0.0, frameW - 100), std::max(0.0, frameH - 1.5 * textTop));
    return result;
}

// Gives an empty rectangle for a null control and for one that placeControl has never placed.
QRectF frmMain::twipsGeometry(const QWidget* control)
{
    return control ? control->property(kTwipsProperty).toRectF() : QRectF();
}

QSizeF frmMain::clientSizeTwips() const
{
    return QSizeF(pixelsToTwips(m_client->width()), pixelsToTwips(m_client->height()));
}

void frmMain::placeControl(QWidget* control, const QRectF& twips)
{
    // Refused before anything is stored, so the control keeps its former place. Form_Resize
    // catches this exception.
    if (twips.width() < 0 || twips.height() < 0)
        throw std::invalid_argument("negative control size");
    // Stored before the pixels are adjusted below, so an option's extra height never enters the
    // twips.
    control->setProperty(kTwipsProperty, twips);
    QRect pixels(twipsToPixels(twips.left()), twipsToPixels(twips.top()),
                 twipsToPixels(twips.width()), twipsToPixels(twips.height()));
    // An option's circle is taller than the designed 13 pixels: the control
    // grows about its middle so that the circle is drawn whole, with a pixel
    // of background above and below at every pixel ratio.
    if (qobject_cast<QRadioButton*>(control)) {
        const int needed =
            control->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorHeight, nullptr, control) +
            2;
        if (pixels.height() < needed) {
            // An odd rest goes to the bottom: 13 pixels where 18 are needed grow by 5, 2 upwards
            // and 3 downwards.
            const int grow = needed - pixels.height();
            pixels.adjust(0, -(grow / 2), 0, grow - grow / 2);
        }
    }
    control->setGeometry(pixels);
}

void frmMain::createControls()
{
    // The window takes ownership of its central widget, and every control made below has it or one
    // of its frames as parent, so none needs deleting by hand.
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    m_client->setFont(dialogFont());
    setCentralWidget(m_client);

    // Created first so that it heads the focus chain.
    StatBar = named(new FocusMarked<QWidget>(m_client), QStringLiteral("StatBar"));
    // The strip takes the focus by Tab but not by a click.
    StatBar->setFocusPolicy(Qt::TabFocus);
    StatBar->setAccessibleName(tr("Blank strip"));

    famJump = named(new QGroupBox(tr("Jump quickly to..."), m_client), QStringLiteral("famJump"));
    cboSection = named(new QComboBox(famJump), QStringLiteral("cboSection"));
    reportNamedList(*cboSection);
    cboSection->setEditable(false);
    cboSection->setAccessibleName(tr("Passage number"));
    // The index is both the place in optSection and the argument of optSection_Click, which picks
    // the length of the passage list by it.
    optSection[1] =
        named(new QRadioButton(tr("Persian"), famJump), QStringLiteral("optSection"), 1);
    optSection[0] = named(new QRadioButton(tr("Arabic"), famJump), QStringLiteral("optSection"), 0);

    famMove = named(new QGroupBox(tr("Moving between pages"), m_client), QStringLiteral("famMove"));
    hsbVelmor =
        named(new FocusMarked<QScrollBar>(Qt::Horizontal, famMove), QStringLiteral("hsbVelmor"));
    // The range comes before the value, since setValue clamps to the range in force.
    hsbVelmor->setRange(1, 159);
    hsbVelmor->setSingleStep(1);
    hsbVelmor->setPageStep(5);
    hsbVelmor->setValue(1);
    // A drag reports positions through sliderMoved and changes the value
    // only when the thumb is released.
    hsbVelmor->setTracking(false);
    hsbVelmor->setFocusPolicy(Qt::StrongFocus);
    hsbVelmor->setAccessibleName(tr("Passage counter"));
    datVelmor = named(new RecordNavigator(famMove), QStringLiteral("datVelmor"));

    famTextToLookFor =
        named(new QGroupBox(tr("Text to look for"), m_client), QStringLiteral("famTextToLookFor"));
    // These three arrays and cmdFind share one index: 0 next, 1 previous, 2 first, 3 last. A
    // change of order has to be made in all of them.
    const std::array<QString, 4> findCaptions = {tr("&Next"), tr("&Previous"), tr("&First"),
                                                 tr("&Last")};
    const std::array<QString, 4> findNames = {tr("Next"), tr("Previous"), tr("First"), tr("Last")};
    const std::array<QString, 4> findHelp = {tr("Find the next passage containing the text"),
                                             tr("Find the previous passage containing the text"),
                                             tr("Find the first passage containing the text"),
                                             tr("Find the last passage containing the text")};
    for (int i : {3, 2, 1}) {
        cmdFind[i] =
            named(new QPushButton(findCaptions[i], famTextToLookFor), QStringLiteral("cmdFind"), i);
    }
    txtFind = named(new QLineEdit(famTextToLookFor), QStringLiteral("txtFind"));
    txtFind->setAccessibleName(tr("Text to look for"));
    cmdFind[0] =
        named(new QPushButton(findCaptions[0], famTextToLookFor), QStringLiteral("cmdFind"), 0);
    for (int i = 0; i < 4; ++i) {
        // Outside a dialog this is off by default; with it, Return presses the focused button as
        // Space does.
        cmdFind[i]->setAutoDefault(true);
        cmdFind[i]->setAccessibleName(findNames[i]);
        cmdFind[i]->setAccessibleDescription(findHelp[i]);
    }
    // Alt+F belongs to the File menu; "&First" keeps its underline only.
    cmdFind[2]->setShortcut(QKeySequence());

    famVelmor = named(new QGroupBox(m_client), QStringLiteral("famVelmor"));
    famVelmor->setAccessibleName(tr("Passages"));
    txtVelmor = named(new QPlainTextEdit(famVelmor), QStringLiteral("txtVelmor"));
    txtVelmor->setFont(designTextFont());
    txtVelmor->setPlainText(QStringLiteral("Text1"));
    // A bar that is always there keeps the width for wrapping the same for short and long pages.
    txtVelmor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    txtVelmor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    txtVelmor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    // Without this the text box would take Tab for itself and the focus chain would stop here.
    txtVelmor->setTabChangesFocus(true);
    followParagraphDirections(*txtVelmor);
    txtVelmor->setAccessibleName(tr("Passage text"));
    txtVelmor->setAccessibleDescription(tr("The current page of passages"));

    cmdExit = named(new QPushButton(m_client), QStringLiteral("cmdExit"));
    cmdExit->setAutoDefault(true);
    cmdExit->setAccessibleName(tr("Quit at once"));

    // Design places, in twips; the resize rule moves some of them later.
    placeControl(famJump, {7320, 3600, 1695, 1095});
    // Places are relative to the parent: 960 within famJump is 7320 + 960 = 8280 in the client.
    // The options below run from 120 to 975, so their last 15 twips lie under this list.
    placeControl(cboSection, {960, 435, 615, 315});
    placeControl(optSection[1], {120, 600, 855, 195});
    placeControl(optSection[0], {120, 360, 855, 195});
    placeControl(famMove, {3750, 3600, 3495, 1095});
    placeControl(hsbVelmor, {120, 720, 3255, 255});
    placeControl(datVelmor, {120, 250, 3255, 300});
    placeControl(famTextToLookFor, {60, 3600, 3615, 1095});
    placeControl(cmdFind[3], {2640, 600, 800, 375});
    placeControl(cmdFind[2], {1800, 600, 800, 375});
    placeControl(cmdFind[1], {120, 600, 800, 375});
    placeControl(txtFind, {120, 240, 3300, 285});
    placeControl(cmdFind[0], {960, 600, 800, 375});
    placeControl(famVelmor, {840, 120, 5835, 3015});
    placeControl(txtVelmor, {240, 240, 5655, 2535});
    // This lies wholly within famJump's area, though its parent is the client; Tab still reaches
    // it as the last of the chain below.
    placeControl(cmdExit, {7800, 4080, 615, 255});
    placeControl(StatBar, {0, 4710, 9075, 300});

    // Comes after the placing because it measures the pixel positions of the list and the options.
    fitOptionCaptions();

    // Where controls overlap the one listed first lies on top (famJump covers
    // cmdExit): raise them from the last listed to the first.
    const std::array<QWidget*, 17> stacking = {
        famJump,    cboSection,       optSection[1], optSection[0], famMove,    hsbVelmor,
        datVelmor,  famTextToLookFor, cmdFind[3],    cmdFind[2],    cmdFind[1], txtFind,
        cmdFind[0], famVelmor,        txtVelmor,     cmdExit,       StatBar};
    // raise() lifts a widget above its siblings only, so the order counts separately among the
    // client's children and within each frame.
    for (auto it = stacking.rbegin(); it != stacking.rend(); ++it)
        (*it)->raise();
    // Frames are opaque, so what lies beneath them is hidden.
    for (QGroupBox* frame : {famJump, famMove, famTextToLookFor, famVelmor})
        frame->setAutoFillBackground(true);

    const std::array<QWidget*, 12> tabOrder = {StatBar,    txtFind,    cmdFind[1],    cmdFind[0],
                                               cmdFind[2], cmdFind[3], optSection[0], optSection[1],
                                               cboSection, hsbVelmor,  txtVelmor,     cmdExit};
    // Each call puts the second control after the first, so the pairs are linked from the front of
    // the chain to its end.
    for (std::size_t i = 1; i < tabOrder.size(); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);

    // Installed last, so the filter sees no event of the client before all controls exist and have
    // their places.
    m_client->installEventFilter(this);
}

void frmMain::fitOptionCaptions()
{
    // The passage-number list lies over the end of the options' design width
    // and, at some pixel ratios, over the end of "Persian": the captions get
    // the largest font that leaves two pixels before the list.
    QStyleOptionButton button;
    button.initFrom(optSection[1]);
    button.text = optSection[1]->text();
    // The style decides where a caption starts after the circle, so this is asked for rather than
    // assumed.
    const int textLeft =
        style()->subElementRect(QStyle::SE_RadioButtonContents, &button, optSection[1]).left();
    QList<TextFit> fits;
    for (QRadioButton* option : optSection) {
        // Both positions are relative to famJump. With the list at 64, an option at 8 and its
        // caption starting 20 pixels in, 64 - 8 - 20 - 2 = 34 pixels remain.
        const int room = cboSection->x() - option->x() - textLeft - 2;
        fits.append({option->text().remove(u'&'), pixelsToTwips(room),
                     pixelsToTwips(option->height()), false});
    }
    // One font is chosen from both captions together, so they are drawn at the same size.
    const QFont font = dialogFont(fits);
    for (QRadioButton* option : optSection)
        option->setFont(font);
}

void frmMain::dockStatBar()
{
    const QSizeF client = clientSizeTwips();
    const double height = twipsGeometry(StatBar).height();
    // The strip keeps its height and spans the client's width: 300 high in a client of 6000, it
    // starts at 5700.
    placeControl(StatBar, {0, client.height() - height, client.width(), height});
}

void frmMain::Form_Resize()
{
    if (isMinimized())
        return;
    try {
        // Only the tops of the bottom frames change here, so the heights read back are still the
        // design's.
        const MainLayout layout = mainLayout(clientSizeTwips(), twipsGeometry(StatBar).height(),
                                             twipsGeometry(famTextToLookFor).height());
        for (QGroupBox* frame : {famTextToLookFor, famMove, famJump}) {
            QRectF r = twipsGeometry(frame);
            // Left edge and width stay as designed; a wider window only widens the text frame and
            // its text box.
            r.moveTop(layout.bottomFramesTop);
            placeControl(frame, r);
        }
        QRectF exit = twipsGeometry(cmdExit);
        // Moves by the same rule as famJump, so the button keeps its distance below that frame's
        // top.
        exit.moveTop(layout.cmdExitTop);
        placeControl(cmdExit, exit);
        placeControl(famVelmor, layout.famVelmor);
        placeControl(txtVelmor, layout.txtVelmor);
    } catch (const std::exception&) {
        // A failed layout is not passed on to the caller: the message is shown and the program
        // ends.
        platform().message(this, layoutFailureMessage(), MessageIcon::Critical);
        platform().endAtOnce();
    }
}

void frmMain::changeEvent(QEvent* event)
{
    // The state change also arrives when the window is maximised or restored from that, so the
    // layout runs then as well.
    QMainWindow::changeEvent(event);
    // A size given while minimized is laid out when the window comes back.
    if (event->type() == QEvent::WindowStateChange && !isMinimized())
        handleEvent([&] { Form_Resize(); });
}
