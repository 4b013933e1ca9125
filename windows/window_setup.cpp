// SPDX-License-Identifier: GPL-3.0-or-later
#include "window_setup.h"

#include "center_form.h"
#include "dialog_font.h"
#include "twips.h"

#include <QApplication>
#include <QEvent>
#include <QFontMetrics>
#include <QVariant>
#include <QWidget>

#include <climits>

namespace {

// Sets up windows and controls from measurements in twips, converted to pixels where they are
// used. The functions can be called independently of each other. Centring a window that is not yet
// visible leaves an event filter on it to repeat the work at its first show, and the font choice
// measures the given texts at falling sizes until all fit.
QString withoutAccessKeys(const QString& caption)
{
    QString plain;
    plain.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption[i] == u'&' && i + 1 < caption.size())
            ++i; // "&&" is a literal ampersand; "&x" marks x
        plain += caption[i];
    }
    return plain;
}

bool fits(const QFont& font, const TextFit& fit)
{
    const QFontMetrics metrics(font);
    const int width = twipsToPixels(fit.widthTwips);
    const int height = twipsToPixels(fit.heightTwips);
    if (!fit.wrap)
        return metrics.horizontalAdvance(fit.text) <= width && metrics.height() <= height;
    // The height is practically unbounded, so the result shows how tall the wrapped text becomes.
    // Width is still checked, because a single word longer than the box is not broken and sticks
    // out.
    const QRect needed =
        metrics.boundingRect(QRect(0, 0, width, INT_MAX / 2), Qt::TextWordWrap, fit.text);
    return needed.width() <= width && needed.height() <= height;
}

// Removes itself after the first show of its window.
class CenterOnFirstShow final : public QObject
{
public:
    // As a child of the window the filter is destroyed with it, so the reference stays valid while
    // events arrive.
    explicit CenterOnFirstShow(QWidget& window) : QObject(&window), m_window(window)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &m_window && event->type() == QEvent::Show) {
            CenterForm(m_window);
            // Deletion is deferred because the filter is still inside its own event handler.
            deleteLater();
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QWidget& m_window;
};

} // namespace

void centerNowAndWhenShown(QWidget& window)
{
    CenterForm(window);
    if (!window.isVisible())
        new CenterOnFirstShow(window);
}

void placeTwips(QWidget& control, const TwipsRect& twips)
{
    control.setGeometry(twipsToPixels(twips.left), twipsToPixels(twips.top),
                        twipsToPixels(twips.width), twipsToPixels(twips.height));
}

void fixClientSizeTwips(QWidget& window, double width, double height)
{
    window.setFixedSize(twipsToPixels(width), twipsToPixels(height));
}

void nameControl(QWidget& control, const QString& name, const QString& caption)
{
    control.setObjectName(name);
    control.setAccessibleName(withoutAccessKeys(caption));
}

void nameArrayMember(QWidget& control, const QString& name, int index, const QString& caption)
{
    nameControl(control, name, caption);
    control.setProperty("index", index);
}

QFont dialogFont(const QList<TextFit>& fitsNeeded)
{
    constexpr double kClassicPoints = 8.0;
    constexpr double kSmallestPoints = 6.0;
    QFont font = dialogFont();
    // Tries 8, 7.75, 7.5 and so on down to 6: if a text is too wide at 7.75 and all fit at 7.5,
    // 7.5 is returned. An empty list passes at 8.
    for (double points = kClassicPoints; points >= kSmallestPoints; points -= 0.25) {
        font.setPointSizeF(points);
        bool all = true;
        for (const TextFit& fit : fitsNeeded)
            all = all && fits(font, fit);
        if (all)
            return font;
    }
    // Not all texts fitted even at 6 points; that size is used anyway.
    font.setPointSizeF(kSmallestPoints);
    return font;
}
