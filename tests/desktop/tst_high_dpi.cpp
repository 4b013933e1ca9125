// SPDX-License-Identifier: GPL-3.0-or-later
// The windows at high device pixel ratios (QT_SCALE_FACTOR, set by the ctest
// entry before the application starts) and with larger application fonts:
// the main window's twips layout keeps its proportions in device-independent
// pixels, every caption fits its control, and the window icon is drawn for
// the screen's density instead of being blown up.

#include "desktop_windows.h"
#include "main_window.h"
#include "twips.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QStyleOptionButton>
#include <QStyleOptionGroupBox>
#include <QTest>

#include <cmath>

namespace {

// Sets the application's default font for the lifetime of a test row.
class ScopedApplicationFont
{
public:
    // The present font is saved before anything changes. A pointSize of 0 leaves the default in
    // place, which is how the "default font" rows work.
    explicit ScopedApplicationFont(int pointSize) : m_previous(QApplication::font())
    {
        if (pointSize > 0) {
            // Working on a copy changes the size alone and keeps the family, weight and style.
            QFont font = m_previous;
            font.setPointSize(pointSize);
            QApplication::setFont(font);
        }
    }
    // Restoring in the destructor also covers a failed QVERIFY or a QSKIP, both of which return
    // from the test function early.
    ~ScopedApplicationFont() { QApplication::setFont(m_previous); }
    ScopedApplicationFont(const ScopedApplicationFont&) = delete;
    ScopedApplicationFont& operator=(const ScopedApplicationFont&) = delete;

private:
    QFont m_previous;
};

void addFontRows()
{
    QTest::addColumn<int>("pointSize");
    QTest::newRow("default font") << 0;
    QTest::newRow("12 pt") << 12;
    QTest::newRow("14 pt") << 14;
}

// The widget a main-window control is placed in: the client area for the
// window's own controls, the frame for the controls inside a frame.
QWidget* find(QWidget* window, const QString& name)
{
    // The search covers all descendants, not just direct children, and gives nullptr when no
    // object has the name; callers check for that before using the result.
    return window->findChild<QWidget*>(name);
}

// Finds buttons that are looked up by caption instead of object name. The caption is compared with
// its access-key mark, so "&Next" matches and "Next" does not. The first match is returned.
QAbstractButton* findButton(QWidget* window, const QString& caption)
{
    for (QAbstractButton* button : window->findChildren<QAbstractButton*>()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

// Where the caption of a widget is drawn and the room it has; an empty list
// when the widget shows no caption.
struct Caption
{
    QString text;
    QRect room;     // where the text must fit, in the widget's coordinates
    int needed = 0; // width of the text
    int height = 0; // height of the text
};

// Returns at most one entry. Each kind of widget asks the current style, or the label itself, for
// the room its text gets, so margins, frames and indicators are already taken off. Any other kind
// of widget gives an empty list and is not checked.
QList<Caption> captionsOf(QWidget* widget)
{
    const QFontMetrics metrics = widget->fontMetrics();
    // The width needed is that of the longest line, and the height is the font height times the
    // number of lines: two lines in a font 16 px high need 32 px.
    auto measure = [&](const QString& text, const QRect& room) {
        Caption c{text, room, 0, 0};
        const QStringList lines = text.split(QLatin1Char('\n'));
        for (const QString& line : lines)
            c.needed = qMax(c.needed, metrics.horizontalAdvance(line));
        c.height = metrics.height() * int(lines.size());
        return c;
    };
    if (auto* box = qobject_cast<QGroupBox*>(widget)) {
        if (box->title().isEmpty())
            return {};
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        // Only the left edge of this rectangle is used. With a label starting at 8 in a box 100 px
        // wide, the title has 92 px of room.
        const QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option,
                                                         QStyle::SC_GroupBoxLabel, box);
        // The label's rectangle is as wide as the text; it must lie within the box.
        return {measure(withoutAccessKeys(box->title()),
                        QRect(label.left(), 0, box->width() - label.left(), box->height()))};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (button->text().isEmpty())
            return {};
        QStyleOptionButton option;
        option.initFrom(button);
        option.text = button->text();
        const bool radio = qobject_cast<QRadioButton*>(button) != nullptr;
        // Radio buttons and check boxes lose the width of their indicator, push buttons that of
        // their frame, so each kind needs its own sub-element; the wrong one would report too much
        // or too little room.
        const QStyle::SubElement contents =
            radio ? QStyle::SE_RadioButtonContents
                  : (button->inherits("QCheckBox") ? QStyle::SE_CheckBoxContents
                                                   : QStyle::SE_PushButtonContents);
        const QRect room = button->style()->subElementRect(contents, &option, button);
        return {measure(withoutAccessKeys(button->text()), room)};
    }
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        // Rich text is left out because font metrics would measure the markup as if it were
        // visible text.
        if (label->text().isEmpty() || label->textFormat() == Qt::RichText)
            return {};
        // A label shows "&" as an access key only when it has a buddy.
        const QString text = label->buddy() ? withoutAccessKeys(label->text()) : label->text();
        // A wrapped label has no fixed line width, so needed stays 0 and the width check cannot
        // fail. What counts is the height the text takes when wrapped at the label's present
        // width.
        if (label->wordWrap()) {
            Caption c{text, label->contentsRect(), 0, label->heightForWidth(label->width())};
            return {c};
        }
        return {measure(text, label->contentsRect())};
    }
    return {};
}

// Measures the caption of each widget below the window and returns one line of text per overflow.
// A caption that is both too wide and too high appears twice; an empty list means that everything
// measured fits.
QStringList clippedCaptions(QWidget* window)
{
    QStringList clipped;
    for (QWidget* widget : window->findChildren<QWidget*>()) {
        // Widgets hidden on purpose inside the window are passed over, since nobody sees their
        // captions.
        if (!widget->isVisibleTo(window))
            continue;
        for (const Caption& c : captionsOf(widget)) {
            if (c.needed > c.room.width()) {
                clipped << QStringLiteral("%1 \"%2\": text %3 px wide, room %4 px")
                               .arg(describeWidget(widget), c.text)
                               .arg(c.needed)
                               .arg(c.room.width());
            }
            // The height is compared with the whole control, not with the room the style reports,
            // so text may use the vertical margins before it counts as clipped.
            if (c.height > widget->height()) {
                clipped << QStringLiteral("%1 \"%2\": text %3 px high, control %4 px")
                               .arg(describeWidget(widget), c.text)
                               .arg(c.height)
                               .arg(widget->height());
            }
        }
    }
    return clipped;
}

} // namespace

class tst_HighDpi : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void layoutKeepsProportions_data() { addFontRows(); }
    void layoutKeepsProportions();
    void captionsFit_data();
    void captionsFit();
    void windowIconMatchesDensity();
    void coveredExitButtonIsNeverSeen();
    void optionsDrawWhole();
    void focusIsSeen_data();
    void focusIsSeen();
};

// Qt Test runs this before the other tests and skips them all if it fails, so no layout is judged
// at the wrong scale.
void tst_HighDpi::initTestCase()
{
    // The ctest entries set QT_SCALE_FACTOR; make sure it took effect.
    const QByteArray factor = qgetenv("QT_SCALE_FACTOR");
    // Without the variable a ratio of 1 is expected; "1.5" expects 1.5. Qt multiplies the factor
    // by the screen's own ratio, so the comparison holds only on a screen whose own ratio is 1.
    const qreal expected = factor.isEmpty() ? 1.0 : factor.toDouble();
    QCOMPARE(qApp->devicePixelRatio(), expected);
}

void tst_HighDpi::layoutKeepsProportions()
{
    QFETCH(int, pointSize);
    // Declared before the windows so that they are built with this font, and destroyed after them,
    // so that the old font returns once they are gone.
    ScopedApplicationFont font(pointSize);
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* window = windows.openMainWindow();
    QVERIFY(window);

    // The arrangement at the creation size, in twips, relative to the
    // control's container (the client area, or the frame it stands in).
    struct Placement
    {
        // nullptr when the lookup failed; the loop below checks it before reading the geometry.
        QWidget* widget;
        QString name;
        double left, top, width, height;
    };
    QWidget* famVelmor = find(window, QStringLiteral("famVelmor"));
    QVERIFY(famVelmor);
    // The frame's parent serves as the client area, whose size is the reference for the whole
    // arrangement.
    QWidget* client = famVelmor->parentWidget();
    // The figures depend on each other: the lower frames start at 3565, 50 below the end of
    // famVelmor at 3515, and end at 4660, 50 above StatBar, which closes the client area at 4710 +
    // 300 = 5010. A change to one row usually means changing its neighbours.
    const QList<Placement> placements = {
        {famVelmor, QStringLiteral("famVelmor"), 0, 0, 9075, 3515},
        {find(window, QStringLiteral("txtVelmor")), QStringLiteral("txtVelmor"), 50, 150, 8975,
         3290},
        {find(window, QStringLiteral("famTextToLookFor")), QStringLiteral("famTextToLookFor"), 60,
         3565, 3615, 1095},
        {find(window, QStringLiteral("famMove")), QStringLiteral("famMove"), 3750, 3565, 3495,
         1095},
        {find(window, QStringLiteral("famJump")), QStringLiteral("famJump"), 7320, 3565, 1695,
         1095},
        {find(window, QStringLiteral("cmdExit")), QStringLiteral("cmdExit"), 7800, 3715, 615, 255},
        {find(window, QStringLiteral("StatBar")), QStringLiteral("StatBar"), 0, 4710, 9075, 300},
        {find(window, QStringLiteral("txtFind")), QStringLiteral("txtFind"), 120, 240, 3300, 285},
        {findButton(window, QStringLiteral("&Previous")), QStringLiteral("&Previous"), 120, 600,
         800, 375},
        {findButton(window, QStringLiteral("&Next")), QStringLiteral("&Next"), 960, 600, 800, 375},
        {findButton(window, QStringLiteral("&First")), QStringLiteral("&First"), 1800, 600, 800,
         375},
        {findButton(window, QStringLiteral("&Last")), QStringLiteral("&Last"), 2640, 600, 800, 375},
        {find(window, QStringLiteral("datVelmor")), QStringLiteral("datVelmor"), 120, 250, 3255,
         300},
        {find(window, QStringLiteral("hsbVelmor")), QStringLiteral("hsbVelmor"), 120, 720, 3255,
         255},
        {findButton(window, QStringLiteral("Arabic")), QStringLiteral("Arabic"), 120, 360, 855,
         195},
        {findButton(window, QStringLiteral("Persian")), QStringLiteral("Persian"), 120, 600, 855,
         195},
        {find(window, QStringLiteral("cboSection")), QStringLiteral("cboSection"), 960, 435, 615,
         315},
    };

    // The client area has to match exactly, while the controls in it are allowed a pixel of
    // rounding. At 15 twips to the pixel it would be 605 by 334.
    QCOMPARE(client->size(), QSize(twipsToPixels(9075), twipsToPixels(5010)));
    for (const Placement& p : placements) {
        QVERIFY2(p.widget, qPrintable(QStringLiteral("no control %1").arg(p.name)));
        const QRect actual = p.widget->geometry();
        const QRect expected(twipsToPixels(p.left), twipsToPixels(p.top), twipsToPixels(p.width),
                             twipsToPixels(p.height));
        // Rounding each edge or each size may differ by a pixel, no more. An
        // option may be taller than designed, about the same middle, to hold
        // its circle (optionCirclesDrawWhole).
        const bool option = qobject_cast<QRadioButton*>(p.widget) != nullptr;
        // For example, at 15 twips to the pixel "Arabic" is expected at y 24 with height 13, so
        // its middle is 30. An actual option at y 22 with height 17 has the same middle and
        // passes, although its top and height are off by 2 and 4.
        const bool vertical = option ? qAbs(actual.center().y() - expected.center().y()) <= 1 &&
                                           actual.height() >= expected.height() - 1
                                     : qAbs(actual.y() - expected.y()) <= 1 &&
                                           qAbs(actual.height() - expected.height()) <= 1;
        const bool close = qAbs(actual.x() - expected.x()) <= 1 &&
                           qAbs(actual.width() - expected.width()) <= 1 && vertical;
        QVERIFY2(close, qPrintable(QStringLiteral("%1 at %2,%3 %4x%5, expected %6,%7 %8x%9")
                                       .arg(p.name)
                                       .arg(actual.x())
                                       .arg(actual.y())
                                       .arg(actual.width())
                                       .arg(actual.height())
                                       .arg(expected.x())
                                       .arg(expected.y())
                                       .arg(expected.width())
                                       .arg(expected.height())));
    }
}

// Crosses five windows with three font sizes into 15 rows, named like "About box, 12 pt". As a
// larger font widens the text but need not widen the controls, each window is tried at each size.
void tst_HighDpi::captionsFit_data()
{
    QTest::addColumn<QString>("menuCaption");
    QTest::addColumn<int>("pointSize");
    // Apart from the empty one for the main window, these captions must equal the menu actions'
    // texts exactly, or the row is skipped.
    const QList<std::pair<const char*, QString>> windows = {
        {"main window", QString()},
        {"options dialog", QStringLiteral("&Options...")},
        {"all-headers window", QStringLiteral("&All Headers...")},
        {"temporary window", QStringLiteral("View in new window...")},
        {"About box", QStringLiteral("&About...")},
    };
    for (const auto& [name, caption] : windows) {
        for (int pointSize : {0, 12, 14}) {
            const QByteArray font =
                pointSize ? QByteArray::number(pointSize) + " pt" : QByteArray("default font");
            QTest::newRow(QByteArray(name) + ", " + font) << caption << pointSize;
        }
    }
}

void tst_HighDpi::captionsFit()
{
    QFETCH(QString, menuCaption);
    QFETCH(int, pointSize);
    // Has to come before the windows are created, since the captions are measured with the font
    // the widgets took on.
    ScopedApplicationFont font(pointSize);
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    QWidget* window = windows.openMainWindow();
    QVERIFY(window);
    if (!menuCaption.isEmpty()) {
        window = windows.openFromMenu(menuCaption);
        if (!window)
            QSKIP(qPrintable(QStringLiteral("the menu item %1 opened no window").arg(menuCaption)));
    }
    // Only the window under test is searched: with a menu caption, window now points to the one
    // the menu opened and no longer to the main window.
    const QStringList clipped = clippedCaptions(window);
    QVERIFY2(clipped.isEmpty(), qPrintable(QStringLiteral("clipped captions:\n  ") +
                                           clipped.join(QStringLiteral("\n  "))));
}

void tst_HighDpi::windowIconMatchesDensity()
{
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* window = windows.openMainWindow();
    QVERIFY(window);
    const qreal ratio = window->devicePixelRatioF();
    for (int size : {16, 32}) {
        // Asks for the icon in device-independent size plus ratio, and the returned pixmap's
        // width() counts device pixels. At ratio 1.5 the sizes 16 and 32 must give 24 and 48.
        // QIcon does not enlarge a smaller bitmap, so an icon lacking a large enough image fails
        // the comparison.
        const QPixmap pixmap = window->windowIcon().pixmap(QSize(size, size), ratio);
        QVERIFY2(!pixmap.isNull(), "the main window has no icon");
        QCOMPARE(pixmap.width(), qRound(size * ratio));
    }
}

// cmdExit lies beneath the "Jump quickly to..." frame only to be the window's
// cancel button: the frame must hide it completely, at every pixel ratio.
void tst_HighDpi::coveredExitButtonIsNeverSeen()
{
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* window = windows.openMainWindow();
    QVERIFY(window);
    QWidget* exitButton = find(window, QStringLiteral("cmdExit"));
    QVERIFY(exitButton);
    QWidget* client = exitButton->parentWidget();
    // The parent is drawn twice, with and without the button, and the images must be identical.
    // Grabbing the parent draws the button together with the siblings that lie over it; a grab of
    // the button alone would show it uncovered.
    const QImage withButton = client->grab().toImage();
    exitButton->hide();
    const QImage withoutButton = client->grab().toImage();
    // Shown again before the check, because a failing QVERIFY2 returns at once.
    exitButton->show();
    QVERIFY2(withButton == withoutButton, "cmdExit shows through the frame that should cover it");
}

// Each option's circle lies wholly inside its control: the rows of device
// pixels above and below the circle show only the background; and its
// caption is drawn whole.
void tst_HighDpi::optionsDrawWhole()
{
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* window = windows.openMainWindow();
    QVERIFY(window);
    for (QRadioButton* option : window->optSection) {
        const QImage image = option->grab().toImage();
        QStyleOptionButton style;
        style.initFrom(option);
        const QRect circle =
            option->style()->subElementRect(QStyle::SE_RadioButtonIndicator, &style, option);
        const qreal ratio = image.devicePixelRatio();
        const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
        const int from = qMax(0, int(circle.left() * ratio));
        const int to = qMin(image.width(), int(std::ceil((circle.right() + 1) * ratio)));
        for (const int row : {0, image.height() - 1}) {
            for (int x = from; x < to; ++x) {
                QVERIFY2(image.pixel(x, row) == background,
                         qPrintable(QStringLiteral("\"%1\": the circle (%2 px high at %3, in a "
                                                   "control %4 px high) is cut at device row %5")
                                        .arg(option->text())
                                        .arg(circle.height())
                                        .arg(circle.top())
                                        .arg(option->height())
                                        .arg(row)));
            }
        }
        // The caption ends a device pixel before the passage-number list
        // beside it and before its own right edge.
        const int listAt = window->cboSection->x() - option->x();
        const int room = int(std::min(listAt, option->width()) * ratio);
        const QColor text = option->palette().color(QPalette::WindowText);
        const QColor paper(background);
        // A pixel nearer the text's colour than the background's is ink.
        const auto ink = [&](QRgb p) {
            const auto distance = [&](const QColor& c) {
                return std::abs(qRed(p) - c.red()) + std::abs(qGreen(p) - c.green()) +
                       std::abs(qBlue(p) - c.blue());
            };
            return distance(text) < distance(paper);
        };
        int rightmost = -1;
        for (int y = 0; y < image.height(); ++y) {
            for (int x = 0; x < image.width(); ++x) {
                if (ink(image.pixel(x, y)))
                    rightmost = std::max(rightmost, x);
            }
        }
        QVERIFY2(rightmost >= 0, qPrintable(option->text() + QStringLiteral(" draws no caption")));
        QVERIFY2(rightmost < room - 1,
                 qPrintable(QStringLiteral("\"%1\" is drawn to device column %2, the list or the "
                                           "control's edge at %3 (ratio %4)")
                                .arg(option->text())
                                .arg(rightmost)
                                .arg(room)
                                .arg(ratio)));
    }
}

// A control that has the keys shows it, however it got them: its picture
// with the focus differs from its picture without.
void tst_HighDpi::focusIsSeen_data()
{
    QTest::addColumn<QString>("menu"); // the menu item that opens the window; "" for the main one
    QTest::addColumn<QString>("control"); // the control that takes the focus
    QTest::addColumn<int>("reason");
    QTest::newRow("scroll bar, by Tab") << ""
                                        << "hsbVelmor" << int(Qt::TabFocusReason);
    QTest::newRow("scroll bar, by a click") << ""
                                            << "hsbVelmor" << int(Qt::MouseFocusReason);
    QTest::newRow("blank strip, by Tab") << ""
                                         << "StatBar" << int(Qt::BacktabFocusReason);
    QTest::newRow("headers list, as it opens") << "&All Headers..."
                                               << "lstAll" << -1;
}

void tst_HighDpi::focusIsSeen()
{
    QFETCH(QString, menu);
    QFETCH(QString, control);
    QFETCH(int, reason);
    DesktopWindows windows;
    QVERIFY2(windows.ready(), qPrintable(windows.error()));
    frmMain* main = windows.openMainWindow();
    QVERIFY(main);
    QWidget* window = menu.isEmpty() ? main : windows.openFromMenu(menu);
    QVERIFY(window);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QWidget* focused = find(window, control);
    QVERIFY(focused);
    if (reason >= 0)
        focused->setFocus(Qt::FocusReason(reason));
    QTRY_COMPARE(QApplication::focusWidget(), focused);
    const QImage withFocus = focused->grab().toImage();
    focused->clearFocus();
    QTRY_VERIFY(!focused->hasFocus());
    const QImage withoutFocus = focused->grab().toImage();
    QVERIFY2(withFocus != withoutFocus,
             qPrintable(describeWidget(focused) + QStringLiteral(" shows no sign of the focus")));
}

QTEST_MAIN(tst_HighDpi)
#include "tst_high_dpi.moc"
