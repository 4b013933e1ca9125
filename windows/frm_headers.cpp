// SPDX-License-Identifier: GPL-3.0-or-later
#include "frm_headers.h"

#include "center_form.h"
#include "globals.h"
#include "icons.h"
#include "platform.h"
#include "recordset.h"
#include "screen_reader.h"
#include "twips.h"

#include <QGroupBox>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QPushButton>
#include <QShortcut>

#include <optional>

namespace {

constexpr int kRecordsListed = 158;
constexpr int kArabicHeadingBefore = 3; // a marker met below this many rows heads the Arabic half
constexpr int kPersianHeadingBefore = 73;
constexpr int kFirstPersianRow = 73; // rows from here on are passages of the Persian section
constexpr int kEnterKeyCode = 13;

const QString kArabicHeading = QStringLiteral("-------ARABIC--------");
const QString kPersianHeading = QStringLiteral("-------PERSIAN--------");
// Where the search for a passage of the Persian section starts.
const QString kPersianStart = QStringLiteral("mycounter = 73");

QRect twipsRect(double left, double top, double width, double height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width),
                 twipsToPixels(height));
}

// The hourglass over the whole screen for as long as it lives.
class WaitCursor
{
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

// gBusy for as long as it lives, so that no exit leaves the redraw switched off.
class BusyFlag
{
public:
    BusyFlag() { gBusy = true; }
    ~BusyFlag() { gBusy = false; }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;
};

std::optional<Recordset::Bookmark> currentBookmark(const Recordset& recordset)
{
    try {
        return recordset.bookmark();
    } catch (const StoreError&) {
        return std::nullopt; // no current record: an empty table, or past the end
    }
}

bool isMoveKey(const QKeyEvent& key)
{
    switch (key.key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        return (key.modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
    default:
        return false;
    }
}

} // namespace

frmHeaders::frmHeaders(std::function<Recordset*()> recordset, QWidget* parent)
    : QWidget(parent, Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint |
                          Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                          Qt::WindowCloseButtonHint),
      m_recordset(std::move(recordset)), famVelmor(new QGroupBox(this)),
      lstAll(new QListWidget(famVelmor)), cmdAll(new QPushButton(this))
{
    reportAsWindow(*this);
    setObjectName(QStringLiteral("frmHeaders"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("All Headers from the Velmor Words"));
    setWindowIcon(velmorIcon(VelmorIcon::Globe));
    setFixedSize(twipsToPixels(7680), twipsToPixels(5010));

    famVelmor->setObjectName(QStringLiteral("famVelmor"));
    famVelmor->setTitle(QStringLiteral("Double-Click the Velmor Word to View"));
    famVelmor->setAccessibleName(famVelmor->title());
    famVelmor->setGeometry(twipsRect(120, 120, 7455, 4335));

    lstAll->setObjectName(QStringLiteral("lstAll"));
    lstAll->setAccessibleName(QStringLiteral("Headers of the Velmor Words"));
    lstAll->setGeometry(twipsRect(120, 240, 7215, 3960));
    lstAll->setSelectionMode(QAbstractItemView::SingleSelection);
    lstAll->setSortingEnabled(false);
    lstAll->installEventFilter(this);
    connect(lstAll, &QListWidget::itemDoubleClicked, this, &frmHeaders::lstAll_DblClick);

    cmdAll->setObjectName(QStringLiteral("cmdAll"));
    cmdAll->setText(QStringLiteral("&Close"));
    cmdAll->setAccessibleName(QStringLiteral("Close"));
    cmdAll->setGeometry(twipsRect(6360, 4560, 1215, 375));
    connect(cmdAll, &QPushButton::clicked, this, &frmHeaders::cmdAll_Click);

    // cmdAll is the window's cancel button.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, cmdAll, &QPushButton::click);

    setTabOrder(lstAll, cmdAll);
    lstAll->setFocus();

    handleEvent([&] { Form_Load(); });
}

void frmHeaders::Form_Load()
{
    const WaitCursor hourglass;
    SetupScreen();
}

void frmHeaders::SetupScreen()
{
    lstAll->clear();
    const BusyFlag busy;
    Recordset* recordset = currentRecordset();
    const std::optional<Recordset::Bookmark> shown =
        recordset ? currentBookmark(*recordset) : std::nullopt;
    CenterForm(*this);
    if (!recordset)
        return;
    int shownRow = -1;
    try {
        shownRow = fillFrom(*recordset, shown);
    } catch (const StoreError&) {
        // The rows read so far stay listed; the window shows no message.
    }
    // The row of the passage the main window shows is the current row, not
    // selected: the focus mark stands on it, and the first key moves from it
    // as every later one does. Without it the list would make row 0 current
    // on the first key and spend that key on it.
    if (shownRow >= 0) {
        const QModelIndex current = lstAll->model()->index(shownRow, 0);
        lstAll->selectionModel()->setCurrentIndex(current, QItemSelectionModel::NoUpdate);
        lstAll->scrollTo(current);
    } else {
        lstAll->setCurrentIndex(QModelIndex());
    }
    try {
        recordset->moveFirst();
        if (shown)
            recordset->setBookmark(*shown);
    } catch (const StoreError&) {
    }
}

int frmHeaders::fillFrom(Recordset& recordset, const std::optional<Recordset::Bookmark>& shown)
{
    int shownRow = -1;
    recordset.moveFirst();
    for (int i = 0; i < kRecordsListed && !recordset.isEof(); ++i) {
        const bool isShown = shown && recordset.bookmark() == *shown;
        const FieldValue& header = recordset.field(FieldHeader);
        const QString headerText = isNull(header) ? QStringLiteral(" ") : fieldText(header);
        // A Null id reads as "", which is no number, 0, and so lists as a passage.
        const QString id = fieldText(recordset.field(FieldId));
        if (isNumberedPassage(readNumber(id)))
            lstAll->addItem(id + QStringLiteral(": ") + headerText);
        else if (lstAll->count() < kArabicHeadingBefore)
            lstAll->addItem(kArabicHeading);
        else if (lstAll->count() < kPersianHeadingBefore)
            lstAll->addItem(kPersianHeading);
        // A record that adds no row belongs with the row before it.
        if (isShown)
            shownRow = lstAll->count() - 1;
        recordset.moveNext();
    }
    return shownRow;
}

Recordset* frmHeaders::currentRecordset() const
{
    return m_recordset ? m_recordset() : nullptr;
}

int frmHeaders::selectedRow() const
{
    const QList<QListWidgetItem*> selected = lstAll->selectedItems();
    return selected.isEmpty() ? -1 : lstAll->row(selected.first());
}

void frmHeaders::lstAll_DblClick()
{
    handleEvent([&] {
        // A current row that is not selected counts as no row: Enter then does nothing.
        const int row = selectedRow();
        if (row < 0)
            return;
        if (Recordset* recordset = currentRecordset()) {
            const QString criterion = QStringLiteral("ID = ") +
                                      fieldText(FieldValue(readNumber(lstAll->item(row)->text())));
            try {
                if (row < kFirstPersianRow) {
                    recordset->findFirst(criterion);
                } else {
                    recordset->findFirst(kPersianStart);
                    recordset->findNext(criterion);
                }
            } catch (const StoreError&) {
                // Like a criterion that matches nothing: the main window keeps its page.
            }
        }
        close();
    });
}

void frmHeaders::lstAll_KeyUp(int keyCode)
{
    if (keyCode == kEnterKeyCode)
        lstAll_DblClick();
}

void frmHeaders::cmdAll_Click()
{
    handleEvent([&] { close(); });
}

bool frmHeaders::eventFilter(QObject* watched, QEvent* event)
{
    // The style marks the focus only once the keys have moved it; the list
    // has it from the start, and the reader is to see where it is.
    if (watched == lstAll && event->type() == QEvent::FocusIn)
        setAttribute(Qt::WA_KeyboardFocusChange);
    if (watched == lstAll && event->type() == QEvent::KeyPress && selectedRow() < 0 &&
        lstAll->currentIndex().isValid() && isMoveKey(*static_cast<QKeyEvent*>(event))) {
        // A move that ends on the current row (Home on the first) selects it,
        // as it would keep it selected had it been.
        static_cast<QObject*>(lstAll)->event(event);
        if (selectedRow() < 0 && lstAll->currentIndex().isValid())
            lstAll->selectionModel()->select(lstAll->currentIndex(),
                                             QItemSelectionModel::ClearAndSelect);
        return true;
    }
    if (watched == lstAll && event->type() == QEvent::KeyRelease) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (!key->isAutoRepeat() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter))
            lstAll_KeyUp(kEnterKeyCode);
    }
    return QWidget::eventFilter(watched, event);
}
