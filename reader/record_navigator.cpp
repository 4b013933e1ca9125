// SPDX-License-Identifier: GPL-3.0-or-later
#include "record_navigator.h"

#include "passage_loader.h"
#include "platform.h"
#include "recordset.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QToolButton>

#include <system_error>
#include <utility>

namespace {

// A triangle pointing left or right, with a bar at the outer end for the
// first and last buttons: drawn here so that it does not depend on a font.
QIcon moveIcon(RecordNavigator::Button which, const QColor& colour)
{
    constexpr int side = 12;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const bool left = which == RecordNavigator::First || which == RecordNavigator::Previous;
    const bool bar = which == RecordNavigator::First || which == RecordNavigator::Last;
    const qreal tipX = left ? 2.5 : 9.5;
    const qreal baseX = left ? 8.5 : 3.5;
    QPainterPath triangle;
    triangle.moveTo(tipX, side / 2.0);
    triangle.lineTo(baseX, 2);
    triangle.lineTo(baseX, side - 2);
    triangle.closeSubpath();
    // The shift makes room for the bar. For First the triangle moves from 2.5..8.5 to 4..10,
    // beside a bar at 1.5..3; for Last it moves from 3.5..9.5 to 2..8, beside a bar at 9..10.5.
    painter.drawPath(bar ? triangle.translated(left ? 1.5 : -1.5, 0) : triangle);
    if (bar)
        painter.drawRect(QRectF(left ? 1.5 : 9, 2, 1.5, side - 4));
    return QIcon(pixmap);
}

// The load loadAhead() began, until open() takes it.
std::unique_ptr<PassageTableLoad>& loadBegunAhead()
{
    static std::unique_ptr<PassageTableLoad> load;
    return load;
}

} // namespace

// Begins loading the table at path so that a later open() of the same path can take the result.
void RecordNavigator::loadAhead(const QString& path)
{
    // Dropping the earlier load first leaves the slot empty if the new one throws, so no load for
    // an old path stays behind.
    dropLoadAhead();
    try {
        loadBegunAhead() = std::make_unique<PassageTableLoad>(path);
    } catch (const std::system_error&) {
        // No thread to be had: open() loads the book itself.
    }
}

void RecordNavigator::dropLoadAhead()
{
    loadBegunAhead().reset();
}

RecordNavigator::RecordNavigator(QWidget* parent) : QWidget(parent)
{
    // Neither the navigator nor its buttons take the focus, so a click on them leaves the keyboard
    // where it was.
    setFocusPolicy(Qt::NoFocus);
    setAccessibleName(tr("Record navigator"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    const std::array<QString, 4> names = {tr("First record"), tr("Previous record"),
                                          tr("Next record"), tr("Last record")};
    const QColor colour = palette().color(QPalette::ButtonText);
    m_caption = new QLabel(tr("Click here to move around"), this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    m_caption->setAlignment(Qt::AlignVCenter | Qt::AlignLeft);
    m_caption->setMinimumWidth(0);
    // Ignored, together with the stretch of 1 below, lets the caption fill what the buttons leave
    // and shrink without its text forcing a width.
    m_caption->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    for (int i = 0; i < 4; ++i) {
        // The cast relies on the Button values running from 0 to 3 in the order of names.
        const auto which = static_cast<Button>(i);
        auto* button = new QToolButton(this);
        button->setFocusPolicy(Qt::NoFocus);
        button->setIcon(moveIcon(which, colour));
        button->setAccessibleName(names[i]);
        button->setToolTip(names[i]);
        button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
        button->setFixedWidth(20);
        connect(button, &QToolButton::clicked, this, [this, which] { buttonClicked(which); });
        m_buttons[i] = button;
    }
    row->addWidget(m_buttons[First]);
    row->addWidget(m_buttons[Previous]);
    row->addWidget(m_caption, 1);
    row->addWidget(m_buttons[Next]);
    row->addWidget(m_buttons[Last]);
}

RecordNavigator::~RecordNavigator() = default;

// Replaces any earlier callback. Set it before open() to hear the notification that opening
// raises, as frmMain does.
void RecordNavigator::setRecordChanged(std::function<void()> callback)
{
    m_recordChanged = std::move(callback);
}

QString RecordNavigator::caption() const
{
    return m_caption->text();
}

// Replaces the recordset with the table at path. On failure the recordset stays null, a message is
// shown and the callback is not run; on success the callback runs once before open() returns.
void RecordNavigator::open(const QString& path)
{
    // This destroys the old recordset, so a pointer obtained from recordset() must not be kept
    // across open().
    m_recordset.reset();
    m_openError.clear();
    std::optional<PassageTable> rows;
    // Moving the load out empties the slot, so it serves one open() at most, and the next one
    // loads for itself.
    std::unique_ptr<PassageTableLoad> ahead = std::move(loadBegunAhead());
    if (ahead && ahead->path() == path) {
        rows = ahead->take(m_openError);
    } else {
        // A load for another path is discarded before the direct load starts, not at the end of
        // the function.
        ahead.reset();
        rows = loadPassageTable(path, m_openError);
    }
    if (!rows) {
        // A failure without a text of its own still gets a message.
        if (m_openError.isEmpty())
            m_openError = tr("The passage database %1 cannot be read.").arg(path);
        platform().message(window(), m_openError, MessageIcon::Critical);
        return;
    }
    m_openError.clear();
    m_recordset = std::make_unique<Recordset>(std::move(*rows));
    m_recordset->setRecordChanged([this] { notify(); });
    // Called last so that a callback asking for recordset() gets the new one. Later changes arrive
    // through the recordset's own callback.
    notify();
}

void RecordNavigator::notify()
{
    if (m_recordChanged)
        m_recordChanged();
}

// Only moves the recordset; the owner hears of it through the callback set in open(). After a
// failed open() there is no recordset and the buttons do nothing.
void RecordNavigator::buttonClicked(Button which)
{
    handleEvent([&] {
        if (!m_recordset)
            return;
        switch (which) {
        case First:
            m_recordset->moveFirst();
            break;
        case Previous:
            // The store keeps the first record current when there is none before it.
            m_recordset->movePrevious();
            break;
        // With 10 records, position 9 gives 10 >= 10 and takes moveLast(), while position 8 gives
        // 9 and steps on.
        case Next:
            // Never past the end: the last record stays current.
            if (m_recordset->position() + 1 >= m_recordset->recordCount())
                m_recordset->moveLast();
            else
                m_recordset->moveNext();
            break;
        case Last:
            m_recordset->moveLast();
            break;
        }
    });
}
