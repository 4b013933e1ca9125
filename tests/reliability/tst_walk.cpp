// SPDX-License-Identifier: GPL-3.0-or-later
// A long random walk of reader actions on the real main window, started
// through StartUp(). After every action the window is compared with a small
// model of the book (walk_model.h) that also predicts where each action
// leaves the reader: the page, the current record, the caption, the
// selection, the redraws, the messages, the settings and the open windows.
// A failure names its seed and the shortest list of actions that still fails.
//
// VELMOR_WALK_SEED and VELMOR_WALK_ACTIONS replay one seed with another
// length (the test's own switches; the program has none).
#include "book_source.h"
#include "fixtures.h"
#include "globals.h"
#include "main_window.h"
#include "program_run.h"
#include "record_navigator.h"
#include "recordset.h"
#include "settings.h"
#include "walk_model.h"

#include <QAbstractItemView>
#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QTest>
#include <QTextCursor>
#include <QToolButton>

#include <cmath>
#include <functional>
#include <optional>

namespace {

// check() compares message boxes with these texts word for word, so a change of wording in the
// program has to be made here too.
const QString kNoMore = QStringLiteral("No more Velmor Words found containing your search text.");
const QString kEmptySearch = QStringLiteral("Please enter some text to first look for.");
const QString kNothingSelected = QStringLiteral("Please highlight some text first");
// Act::FontSize uses its index twice: a = 3 triggers mnuFont[3], sets the model's FontSize to 24
// and expects the check mark on entry 3.
constexpr std::array<int, 5> kMenuFontSizes = {10, 14, 17, 24, 30};
// The length of cboSection under each option. Entry numbers are drawn without knowing the section
// and reduced when the action runs: a drawn 89 becomes entry 89 % 71 = 18 in the Arabic list and
// 89 % 82 = 7 in the Persian one.
constexpr int kArabicEntries = 71;
constexpr int kPersianEntries = 82;

// The kind decides which of an action's a, b, text, positions and steps mean anything. Entry and
// row numbers are taken modulo the list's size at the moment of the action, because shrink()
// removes earlier actions and the list may then be a different one; the action must still point at
// something.
enum class Act
{
    Navigator,    // a: button
    ScrollAction, // a: QAbstractSlider::SliderAction
    ScrollDrag,   // positions
    PageSize,     // a: 1..10
    FontSize,     // a: 0..4
    Search,       // a: 0..3 the button, 4 Enter; text
    Option,       // a: 0 Arabic, 1 Persian
    EntrySelect,  // a: entry (modulo the list's size)
    EntryKey,     // a: +1 Down, -1 Up
    HeadersOpen,
    HeadersUse, // a: row (modulo the list's size); b: 0 double-click, 1 Enter, 2 Close, 3 Escape,
                // 4 Enter without a selected row
    Options,    // steps; b: 0 Ok, 1 Cancel, 2 Escape, 3 a click on the main window
    TempOpen,
    TempClose, // b: 0 Close, 1 Escape
    AboutOpen,
    AboutClose, // b: 0 Close, 1 Escape
    ActivateMain,
    Copy, // b: 0 the menu, 1 Ctrl+C in txtFind, 2 Ctrl+C in txtVelmor
    PrintCancelled,
    Type,       // text typed into txtVelmor ('\n' is Enter)
    SelectKeys, // a: Shift+Right (> 0) or Shift+Left (< 0) presses, 0: Ctrl+Home
    TempUse,    // a: 0 Select All then Copy, 1 Copy, 2 Enter in the text box
    EntryPopup, // a: entry (modulo the list's size) picked from the open list
    Resize,     // a, b: the main window's new size in pixels; b -1 minimize and restore,
                // -2 maximize and restore
};

// One thing done inside the options dialog before it is left. entry counts for Paragraphs, font
// for Font and color for the two colour kinds. draw() fills all the fields whatever the kind, and
// a cancelled Paragraphs step is carried out like any other, since cancel is looked at for the
// choosers alone.
struct OptionsStep
{
    enum Kind
    {
        Paragraphs,
        Font,
        TextColor,
        BackColor
    };
    Kind kind = Paragraphs;
    int entry = 0;
    bool cancel = false;
    FontChoice font;
    QColor color;
};

// A plain value that holds no pointer to a window or a record. The same list can therefore be run
// on one fresh program after another, cut into pieces by shrink() and printed in a failure report.
struct Action
{
    Act act = Act::ActivateMain;
    int a = 0;
    int b = 0;
    QString text;
    std::vector<int> positions;
    std::vector<OptionsStep> steps;

    QString describe() const;
};

// Keeps a text with line breaks on one line of the report. A body with a CR LF shows as \r\n
// between the quotation marks.
QString quoted(const QString& text)
{
    QString out = text;
    out.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    out.replace(QLatin1Char('\r'), QStringLiteral("\\r"));
    out.replace(QLatin1Char('\n'), QStringLiteral("\\n"));
    return QLatin1Char('"') + out + QLatin1Char('"');
}

QString Action::describe() const
{
    static const QStringList buttons = {"First", "Previous", "Next", "Last"};
    // The order follows applySearch(): 0 to 3 are the indexes of cmdFind, 4 is Enter, and 5 to 7
    // are the access keys in the order of its key table, so 7 reads Alt+L and presses button 3.
    static const QStringList finds = {"Next",  "Previous", "First", "Last",
                                      "Enter", "Alt+N",    "Alt+P", "Alt+L"};
    switch (act) {
    case Act::Navigator:
        return QStringLiteral("navigator %1").arg(buttons.value(a));
    case Act::ScrollAction:
        return QStringLiteral("scroll bar triggerAction(%1)").arg(a);
    case Act::ScrollDrag: {
        QStringList p;
        for (int v : positions)
            p << QString::number(v);
        return QStringLiteral("scroll bar drag %1").arg(p.join(QLatin1Char(' ')));
    }
    case Act::PageSize:
        // Sizes 1 to 9 sit on Shift+F1 to Shift+F9 and size 10 on Shift+F11, the same mapping
        // Act::PageSize uses when it sends the key.
        return b ? QStringLiteral("Shift+F%1").arg(a == 10 ? 11 : a)
                 : QStringLiteral("mnuPara(%1)").arg(a);
    case Act::FontSize:
        return QStringLiteral("mnuFont(%1)").arg(a);
    case Act::Search:
        // Both values go into one arg() call, which replaces the places in a single pass. With
        // chained calls a "%1" inside the search text would itself be taken for a place to fill.
        return QStringLiteral("search %1 %2").arg(finds.value(a), quoted(text));
    case Act::Option:
        return QStringLiteral("optSection(%1) click").arg(a);
    case Act::EntrySelect:
        return QStringLiteral("cboSection entry %1 (modulo its size)").arg(a);
    case Act::EntryKey:
        return QStringLiteral("cboSection key %1").arg(a > 0 ? "Down" : "Up");
    case Act::HeadersOpen:
        return b ? QStringLiteral("Ctrl+H") : QStringLiteral("mnuView(1) All Headers");
    case Act::HeadersUse: {
        static const QStringList how = {"double-click", "Enter", "Close", "Escape",
                                        "Enter without a selection"};
        return QStringLiteral("headers row %1 (modulo its size) %2").arg(a).arg(how.value(b));
    }
    case Act::Options: {
        QStringList s;
        for (const OptionsStep& st : steps) {
            switch (st.kind) {
            case OptionsStep::Paragraphs:
                s << QStringLiteral("paragraphs entry %1").arg(st.entry);
                break;
            case OptionsStep::Font:
                s << (st.cancel ? QStringLiteral("font cancelled")
                                : QStringLiteral("font %1 %2%3%4")
                                      .arg(quoted(st.font.name))
                                      .arg(st.font.pointSize)
                                      .arg(st.font.bold ? " bold" : "")
                                      .arg(st.font.italic ? " italic" : ""));
                break;
            case OptionsStep::TextColor:
            case OptionsStep::BackColor:
                s << QStringLiteral("%1 %2").arg(
                    st.kind == OptionsStep::TextColor ? "text colour" : "back colour",
                    st.cancel ? QStringLiteral("cancelled") : st.color.name());
                break;
            }
        }
        static const QStringList how = {"Ok", "Cancel", "Escape", "click on the main window"};
        return QStringLiteral("options%1 [%2] %3")
            .arg(a ? " (Ctrl+O)" : "", s.join(QStringLiteral(", ")), how.value(b));
    }
    case Act::TempOpen:
        return b ? QStringLiteral("Ctrl+N") : QStringLiteral("mnuView(0) new temporary window");
    case Act::TempClose:
        return QStringLiteral("temporary window %1").arg(b == 0 ? "Close" : "Escape");
    case Act::AboutOpen:
        return QStringLiteral("mnuHelp(0) About");
    case Act::AboutClose:
        return QStringLiteral("About box %1").arg(b == 0 ? "Close" : "Escape");
    case Act::ActivateMain:
        return QStringLiteral("click on the main window");
    case Act::Copy: {
        static const QStringList how = {"mnuEdit(0) Copy", "Ctrl+C in txtFind",
                                        "Ctrl+C in txtVelmor"};
        return how.value(b);
    }
    case Act::PrintCancelled:
        return b == 2 ? QStringLiteral("mnuFile(0) Print to a PDF file")
                      : QStringLiteral("%1 Print, cancelled in the chooser")
                            .arg(b ? "Ctrl+P" : "mnuFile(0)");
    case Act::TempUse: {
        static const QStringList how = {"Select All, Copy", "Copy", "Enter in the text box"};
        return QStringLiteral("temporary window %1").arg(how.value(a));
    }
    case Act::EntryPopup:
        return QStringLiteral("cboSection popup, %1 on entry %2 (modulo its size)")
            .arg(b ? "Escape" : "Enter")
            .arg(a);
    case Act::Resize:
        return b == -1   ? QStringLiteral("minimize the main window and restore it")
               : b == -2 ? QStringLiteral("maximize the main window and restore it")
                         : QStringLiteral("resize the main window to %1 x %2").arg(a).arg(b);
    case Act::Type:
        return QStringLiteral("type %1 into txtVelmor").arg(quoted(text));
    case Act::SelectKeys:
        return a == 0 ? QStringLiteral("Ctrl+Home in txtVelmor")
                      : QStringLiteral("Shift+%1 %2 times in txtVelmor")
                            .arg(a > 0 ? "Right" : "Left")
                            .arg(std::abs(a));
    }
    // Reached for a value outside the enumeration. The switch has no default on purpose of the
    // compiler's check: a new Act without a description can then be reported as a warning.
    return QStringLiteral("?");
}

// ---------------------------------------------------------------------------
// Books the walk runs on.

struct BookCase
{
    QString name;
    // The model is built from these rows even when copyFrom supplies the file, so the two must
    // describe the same book or the first comparison fails.
    std::vector<BookRow> rows;
    QString copyFrom; // an existing file to use instead of writing rows
    JetVersion version = JetVersion::Jet4;
};

// The standard book with the rendering's special cases and texts that
// exercise the search: Null and five-letter headers, an empty header, a Null
// body, apostrophes, accented letters, pattern characters, and records beyond
// what the scroll bar and the headers list reach.
std::vector<BookRow> variantBookRows()
{
    std::vector<BookRow> rows = standardBookRows();
    // Relies on the standard rows standing in counter order from 1 without gaps, so that counter
    // 73 is rows[72].
    auto at = [&](int mycounter) -> BookRow& { return rows[std::size_t(mycounter - 1)]; };
    at(1).header.reset();
    // A header that is present but empty. reset() on the lines around it leaves the optional
    // without a value, which is the Null case.
    at(5).header = QString();
    at(10).header.reset();
    at(20).body.reset();
    at(30).body = QStringLiteral("It's a test of the apostrophe, isn't it? Body of it's own.");
    at(40).body = QStringLiteral("Café CAFÉ café, naïve Über über: body of accents.");
    at(50).body = QStringLiteral("Digits 12345 and [brackets] and *stars* and ?marks? #hash.");
    // Holds both a CR LF pair and a lone LF. withLineFeeds() shortens the pair and leaves the lone
    // LF as it is, so the positions in this body differ between the page text and the text box by
    // one after the first break.
    at(60).body = QStringLiteral("Two lines:\r\nthe second line,\ta tab, and a lone\nline feed.");
    // Each of these two characters takes two QChars. They exercise the places that must not split
    // a pair: the search text, the caret steps in SelectKeys and the one-character pattern.
    at(61).body =
        QString::fromUtf8("Beyond the plane: \xF0\x9F\x98\x80 a face, \xF0\x9D\x94\x98 a letter.");
    at(62).header = QString::fromUtf8("Arabic 61 \xF0\x9F\x8C\x99");
    at(73).header = QStringLiteral("Intro");
    at(156).header = QStringLiteral("12345");
    at(100).header = QStringLiteral("Five!");
    // The scroll bar is clamped to 159, so counter 160 lies one step beyond what a drag or an
    // arrow can ask for.
    rows.push_back({159, 205, QStringLiteral("Closing 4"), QStringLiteral("Past the list.")});
    rows.push_back({160, 206, QStringLiteral("Closing 5"), QStringLiteral("Past the bar.")});
    return rows;
}

// A book that stops in the Persian section: jumps to passages it lacks go nowhere.
std::vector<BookRow> shortBookRows()
{
    std::vector<BookRow> rows = standardBookRows();
    // Keeps counters 1 to 120. A scroll to 159 on this book still moves the bar, but
    // counterJump(159) finds no record, so the reader stays put and no drawing is expected.
    rows.resize(120);
    return rows;
}

// Returns no book, with the reason in *why, when the built file or its source text is absent or
// cannot be read. why must not be null. The caller then leaves this book out and the test goes on
// with the others.
std::optional<BookCase> sampleBook(QString* why)
{
    const QString mdb = QStringLiteral(VELMOR_BINARY_DIR "/VELMOR.MDB");
    const QString sourcePath = QStringLiteral(VELMOR_SOURCE_DIR "/data/sample-book.txt");
    if (!QFile::exists(mdb) || !QFile::exists(sourcePath)) {
        *why = QStringLiteral("the sample book %1 has not been built").arg(mdb);
        return std::nullopt;
    }
    QFile file(sourcePath);
    if (!file.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1").arg(sourcePath);
        return std::nullopt;
    }
    BookSource source;
    QString error;
    if (!parseBookSource(QString::fromUtf8(file.readAll()), &source, &error)) {
        *why = error;
        return std::nullopt;
    }
    // The rows come from the source text and the file from the build. start() copies the file, and
    // the model checks the program against the text it was built from.
    return BookCase{QStringLiteral("sample book"), source.rows, mdb};
}

// ---------------------------------------------------------------------------
// Generating actions.

class ActionSource
{
public:
    // Keeps a reference to the book, which must outlive the source. All choices come from the one
    // seeded generator, so the same seed with the same book gives the same list of actions; an
    // extra draw anywhere changes everything after it.
    ActionSource(quint32 seed, const BookModel& book) : m_random(seed), m_book(book) {}

    Action next();

private:
    Action draw();
    // Gives 0 to n - 1, so n must be at least 1.
    int pick(int n) { return int(m_random.bounded(n)); }
    // chance(30) is true for the draws 0 to 29 and false for 30 to 99.
    bool chance(int percent) { return pick(100) < percent; }
    QString searchText();
    QString bookSnippet();
    QChar otherLetter() { return QLatin1Char(char('a' + pick(26))); }

    QRandomGenerator m_random;
    const BookModel& m_book;
    bool m_copyNext = false;
};

// Picks a short piece of a random record, so that a search has a good chance of a hit. It tries
// again on Null, empty or break-only pieces and ends only when it finds text, so the book needs at
// least one header or body with a visible character.
QString ActionSource::bookSnippet()
{
    for (;;) {
        const BookRow& row = m_book.row(pick(m_book.size()));
        const std::optional<QString>& text = chance(80) ? row.body : row.header;
        if (!text || text->isEmpty())
            continue;
        // Whole characters, on one line: the search box holds no line break.
        const QList<uint> chars = text->toUcs4();
        // Counted in whole characters, not QChars, so the piece cannot begin or end inside a
        // surrogate pair. mid() stops at the end of the text: with 5 characters, start 3 and
        // length 12 it gives the last 2.
        const int start = pick(int(chars.size()));
        const QList<uint> part = chars.mid(start, 1 + pick(12));
        QString snippet =
            QString::fromUcs4(reinterpret_cast<const char32_t*>(part.constData()), part.size());
        // A piece that ran across a line break comes out joined up and may then occur nowhere in
        // the book, which gives the failed search some realistic cases.
        snippet.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
        if (!snippet.isEmpty())
            return snippet;
    }
}

// Of 100 texts about 3 are empty, 3 are blanks and 4 are a word meant to be found nowhere; the
// other 90 start as a piece of the book and are then bent by the steps below. The steps are
// independent, so one text can collect several of them, including a pattern that does not compile.
QString ActionSource::searchText()
{
    const int kind = pick(100);
    if (kind < 3)
        return QString();
    if (kind < 6)
        return QString(1 + pick(3), QLatin1Char(' '));
    if (kind < 10)
        return QStringLiteral("zqxjv");
    QString text = bookSnippet();
    if (chance(20))
        text = chance(50) ? text.toUpper() : text.toLower();
    // Never between the two halves of a character beyond the first plane.
    auto position = [&] {
        // The range includes the end of the text, so an insertion can also append. A position that
        // falls on a low surrogate moves one on, behind the whole character.
        int p = pick(int(text.size()) + 1);
        if (p < text.size() && text.at(p).isLowSurrogate())
            ++p;
        return p;
    };
    // The wildcard still matches the letter it replaced, so the record stays findable, but the
    // text as typed no longer stands on the page and applySearch() expects no selection.
    if (chance(10) && !text.isEmpty()) {
        const int i = pick(int(text.size()));
        if (!text.at(i).isSurrogate())
            text[i] = QLatin1Char('?');
    }
    if (chance(8))
        text.insert(position(), QLatin1Char('#'));
    if (chance(10))
        text.insert(position(), QLatin1Char('*'));
    if (chance(12) && !text.isEmpty()) {
        const int i = pick(int(text.size()));
        // L stands for the letter at this place and O for a random one. For the letter e and the
        // random k, "[LO]" becomes "[ek]", which still matches, "[!O]" becomes "[!k]" and "[a-L]"
        // becomes "[a-e]". For half of a surrogate pair the shape is built with x and then
        // dropped, since replacing the half would break the character.
        const QChar c = text.at(i).isSurrogate() ? QLatin1Char('x') : text.at(i);
        // A class that holds the letter, one that does not, a range, the empty ones.
        static const QStringList shapes = {"[LO]", "[!O]", "[O-z]", "[a-L]", "[]L", "[!]"};
        QString shape = shapes.at(pick(int(shapes.size())));
        shape.replace(QLatin1Char('L'), c).replace(QLatin1Char('O'), otherLetter());
        if (!text.at(i).isSurrogate())
            text.replace(i, 1, shape);
    }
    if (chance(8))
        text.insert(position(), QLatin1Char('\''));
    // Can leave a class open, as "*[ab*" does in modelPatterns_data(). The pattern then does not
    // compile and applySearch() expects the store's error instead of a jump. A bracket inserted
    // further on may close it again.
    if (chance(4))
        text.insert(position(), QLatin1Char('['));
    if (chance(2))
        text.insert(position(), QStringLiteral("[z-a]"));
    if (chance(3))
        text.insert(position(), QLatin1Char(']'));
    // An outer blank is trimmed from the pattern but kept in the text that is looked up for the
    // selection, so the record can be found without anything being highlighted.
    if (chance(8))
        text.prepend(QLatin1Char(' '));
    if (chance(8))
        text.append(QLatin1Char(' '));
    return text;
}

// Hands out the next action. After a search or a selection by keys, 30 times in 100, the following
// action is a copy. The flag is cleared before that copy is returned, so a forced copy does not
// call for another one.
Action ActionSource::next()
{
    if (m_copyNext) {
        // A selection is most worth copying right after it was made.
        m_copyNext = false;
        Action copy;
        copy.act = Act::Copy;
        copy.b = pick(3);
        return copy;
    }
    Action x = draw();
    // The chance is drawn only after one of the two kinds, because && stops early. Putting it
    // first would use up a number on every action and change the list of each seed.
    m_copyNext = (x.act == Act::SelectKeys || x.act == Act::Search) && chance(30);
    return x;
}

// The bounds below are running sums out of 112, so the width of a band is the weight of its
// action: Navigator has 14, Search 38 to 57 and so 20, Resize the 2 left over. To add an action,
// widen the total and shift the later bounds; a missed shift takes weight from a neighbour without
// any error.
Action ActionSource::draw()
{
    Action x;
    const int roll = pick(112);
    if (roll < 14) {
        x.act = Act::Navigator;
        x.a = pick(4);
    } else if (roll < 24) {
        x.act = Act::ScrollAction;
        static const std::array<int, 6> actions = {
            QAbstractSlider::SliderSingleStepAdd, QAbstractSlider::SliderSingleStepSub,
            QAbstractSlider::SliderPageStepAdd,   QAbstractSlider::SliderPageStepSub,
            QAbstractSlider::SliderToMinimum,     QAbstractSlider::SliderToMaximum};
        x.a = actions[std::size_t(pick(6))];
    } else if (roll < 30) {
        x.act = Act::ScrollDrag;
        const int steps = 1 + pick(6);
        // 15 in 100 positions are one of the two ends, the rest lie anywhere from 1 to 159.
        // Repeated positions and a return to the starting place can occur, and ScrollDrag treats
        // both as cases of their own.
        for (int i = 0; i < steps; ++i)
            x.positions.push_back(chance(15) ? (chance(50) ? 1 : 159) : 1 + pick(159));
    } else if (roll < 35) {
        x.act = Act::PageSize;
        x.a = 1 + pick(10);
        x.b = pick(2);
    } else if (roll < 38) {
        x.act = Act::FontSize;
        x.a = pick(5);
    } else if (roll < 58) {
        x.act = Act::Search;
        // 4 in 100 searches use an access key, values 5 to 7; the others are spread evenly over
        // the four buttons and Enter.
        x.a = chance(4) ? 5 + pick(3) : pick(5);
        x.text = searchText();
    } else if (roll < 62) {
        x.act = Act::Option;
        x.a = pick(2);
    } else if (roll < 67) {
        x.act = Act::EntrySelect;
        // Larger than both lists, so after the modulo every entry of either can come up.
        x.a = pick(90);
    } else if (roll < 70) {
        x.act = Act::EntryKey;
        x.a = chance(50) ? 1 : -1;
    } else if (roll < 72) {
        x.act = Act::HeadersOpen;
        x.b = pick(2);
    } else if (roll < 77) {
        x.act = Act::HeadersUse;
        x.a = pick(200);
        x.b = pick(5);
    } else if (roll < 82) {
        x.act = Act::Options;
        const int steps = pick(4);
        // The last name is not expected to be installed. QFont::family() returns the name that was
        // asked for, so check() can still compare it with the settings.
        static const QStringList fonts = {"DejaVu Sans", "Liberation Serif", "Times New Roman",
                                          "Arial", "No Such Font Anywhere"};
        for (int i = 0; i < steps; ++i) {
            OptionsStep step;
            // Casts 0 to 3 straight to the kind, so the four enumerators must keep their
            // consecutive values from 0.
            step.kind = OptionsStep::Kind(pick(4));
            step.entry = pick(10);
            step.cancel = chance(25);
            // The halves test the rounding to whole points that applyOptions() models.
            const double sizes[] = {8, 10.5, 11.5, 12, 13.5, 20, 36};
            step.font = {fonts.at(pick(int(fonts.size()))), sizes[pick(7)], chance(50), chance(50)};
            step.color = QColor(pick(256), pick(256), pick(256));
            x.steps.push_back(step);
        }
        x.a = pick(2);
        x.b = pick(4);
    } else if (roll < 85) {
        x.act = Act::TempOpen;
        x.b = pick(2);
    } else if (roll < 87) {
        x.act = Act::TempClose;
        x.b = pick(2);
    } else if (roll < 89) {
        x.act = Act::AboutOpen;
    } else if (roll < 91) {
        x.act = Act::AboutClose;
        x.b = pick(2);
    } else if (roll < 93) {
        x.act = Act::ActivateMain;
    } else if (roll < 96) {
        x.act = Act::Copy;
        x.b = pick(3);
    } else if (roll < 97) {
        x.act = Act::PrintCancelled;
        // One print in four goes to a PDF file; the others are cancelled, from the menu (0) or
        // with Ctrl+P (1).
        x.b = chance(25) ? 2 : pick(2);
    } else if (roll < 100) {
        x.act = Act::Type;
        const int length = 1 + pick(4);
        for (int i = 0; i < length; ++i)
            x.text += chance(20) ? QLatin1Char('\n') : otherLetter();
    } else if (roll < 104) {
        x.act = Act::SelectKeys;
        // 20 in 100 are Ctrl+Home. The others are 1 to 30 presses in one direction, to the right
        // in about 70 of 100 and to the left otherwise.
        x.a = chance(20) ? 0 : (chance(70) ? 1 : -1) * (1 + pick(30));
    } else if (roll < 107) {
        x.act = Act::TempUse;
        x.a = pick(3);
    } else if (roll < 110) {
        x.act = Act::EntryPopup;
        x.a = pick(90);
        x.b = chance(20);
    } else {
        x.act = Act::Resize;
        // Shape 0 gives a sliver 1 to 20 pixels wide, 1 minimizes, 2 maximizes, 3 gives a height
        // of 1 to 120 and 4 an ordinary size. The negative values of b mark the two window states,
        // so a real height must stay positive.
        const int shape = pick(5);
        x.a = shape == 0 ? 1 + pick(20) : 100 + pick(1200);
        x.b = shape == 1 ? -1 : shape == 2 ? -2 : shape == 3 ? 1 + pick(120) : 50 + pick(900);
    }
    return x;
}

// ---------------------------------------------------------------------------
// One walk: the program, the model, and the comparison after every action.

QColor colorOf(qint32 reference)
{
    // Red is in the lowest byte: 255 is pure red and 65280 (0xFF00) pure green. The value goes
    // through an unsigned type so that a negative number shifts without sign bits coming in.
    const auto v = static_cast<quint32>(reference);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

// The inverse of colorOf() for an opaque colour: red 1, green 2, blue 3 gives 1 + 2 * 256 + 3 *
// 65536 = 197121. Any transparency is dropped.
qint32 referenceOf(const QColor& c)
{
    return qint32(quint32(c.red()) | quint32(c.green()) << 8 | quint32(c.blue()) << 16);
}

// Turns page text into what the text box and the clipboard hold. Only pairs are replaced, so a
// lone LF remains the single break it was.
QString withLineFeeds(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Finds one control among several that share an object name, by their "index" property. A control
// without the property counts as index 0, because an invalid QVariant converts to 0. The result is
// null when nothing matches, and the callers here use it at once, so a renamed control ends the
// test abruptly.
template <typename T> T* arrayMember(QWidget* window, const QString& name, int index)
{
    for (T* w : window->findChildren<T*>(name)) {
        if (w->property("index").toInt() == index)
            return w;
    }
    return nullptr;
}

// Drives the real program and a model of it side by side. perform() clears the expectations,
// apply() does the action on the window and then moves the model, and check() compares the two.
// The model's fields are changed by the walk's own rules and are not read back from the window;
// otherwise a wrong result would confirm itself.
class Walk
{
public:
    explicit Walk(const BookCase& book);

    // Each returns a description of the first difference, or an empty text.
    QString start();
    QString perform(const Action& action);
    // ending % 4: how the program ends; ending / 4: where Escape is pressed.
    QString finish(int ending);

private:
    // The model's moves; each redraw is counted and clears the selection.
    void land(int index);
    void redraw();
    void counterJump(int value);
    void sectionJump();
    void closeByActivation(const QString& activated);

    QString activate(QWidget* window, const QString& name);
    QString waitActive(const QString& name);
    QString apply(const Action& x);
    QString applySearch(const Action& x);
    QString applyHeaders(const Action& x);
    QString applyOptions(const Action& x);
    QString check();
    QString shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* target = nullptr);
    QString checkTempWindow() const;
    // What txtVelmor holds: the page, or the page as the reader edited it.
    QString boxText() const;
    // The same as the text box shows it: one character for each line break.
    QString boxDisplay() const;

    ProgramRun m_run;
    BookModel m_book;
    QString m_copyFrom;
    std::vector<BookRow> m_rows;
    JetVersion m_version;
    // Taken when the book is in place and before the program starts. check() and finish() compare
    // the file with it, so a write to the book at any time is noticed.
    FileState m_database;
    // Becomes null by itself when the window is deleted, which is why check() asks whether the
    // program has ended before it touches the window.
    QPointer<frmMain> m_main;
    QPointer<QWidget> m_headers; // the all-headers window while it is open
    // Counts every pageDrawn signal since start() and is not reset. An action's share is the
    // difference from m_drawnBefore.
    int m_drawn = 0;

    // The model of what the reader should see.
    int m_current = 0;
    // Changed by the two scroll actions alone. The navigator, searches and section jumps move the
    // record and leave the bar where it was, so this value and m_current can be far apart.
    int m_scroll = 1;
    SettingsRecord m_settings;
    // The checked entry of mnuFont, -1 for none. Only the font menu moves it: a size chosen in the
    // options dialog changes the settings and leaves the mark alone.
    int m_fontChecked = -1;
    int m_section = 0;
    int m_entries = kArabicEntries;
    int m_entry = 0;
    // The text box: the reader's edits (none since the last drawing; line
    // breaks as LF) and the selection's anchor and caret, as the text box
    // counts positions (a line break is one).
    std::optional<QString> m_edited;
    // The anchor is where the selection began and the caret where it ends, so after Shift+Left the
    // caret is the smaller one. Equal values mean that nothing is selected.
    qsizetype m_anchor = 0;
    qsizetype m_caret = 0;
    bool m_headersOpen = false;
    bool m_tempOpen = false;
    // A copy of the box's text at the moment the window opened, with CR LF breaks. Later moves of
    // the reader must not change what that window shows.
    QString m_tempText;
    bool m_tempSelected = false;
    // Numbers the PDF files, so that each print has a file of its own and an earlier one cannot
    // make a failed print look successful.
    int m_prints = 0;
    bool m_optionsOpen = false;
    bool m_aboutOpen = false;

    // What the action in progress is expected to show.
    int m_expectedDraws = 0;
    QList<std::pair<QString, MessageIcon>> m_expectedMessages; // an empty text: any text
    // Where the messages of the current action begin in the platform's list, which keeps growing
    // through the whole run.
    qsizetype m_messagesBefore = 0;
    int m_drawnBefore = 0;
};

Walk::Walk(const BookCase& book)
    : m_book(book.rows), m_copyFrom(book.copyFrom), m_rows(book.rows), m_version(book.version)
{}

// The book goes in first, then the file's state is recorded, then the program starts; in another
// order a write during start-up would become part of the reference. The drawing counter is
// connected after the start, so the first page does not count.
QString Walk::start()
{
    if (!m_run.isValid())
        return QStringLiteral("no temporary directory");
    if (!m_copyFrom.isEmpty()) {
        if (!QFile::copy(m_copyFrom, m_run.databasePath()))
            return QStringLiteral("cannot copy %1").arg(m_copyFrom);
    } else if (writeBookFile(m_run.bookDir(), m_rows, m_version).isEmpty()) {
        return QStringLiteral("the writer refused the book");
    }
    m_database = FileState::of(m_run.databasePath());
    m_settings = defaultSettings();
    m_main = m_run.start();
    if (!m_main)
        return QStringLiteral("the program ended at start-up: ") + m_run.messages().join(" | ");
    // The window is also the context object, so the connection ends with it and nothing is counted
    // on its behalf afterwards.
    QObject::connect(m_main, &frmMain::pageDrawn, m_main, [this] { ++m_drawn; });
    m_main->activateWindow();
    if (!QTest::qWaitForWindowActive(m_main))
        return QStringLiteral("the main window does not become active");
    // Start-up's own messages lie before this mark. The check that follows expects no new message
    // and no drawing, and the model in its initial state.
    m_messagesBefore = m_run.platform().messages.size();
    m_drawnBefore = m_drawn;
    return check();
}

// Each drawing throws away the reader's edits and puts the caret at the start. An action that
// draws twice must therefore call this twice, or the count in check() is off by one.
void Walk::redraw()
{
    ++m_expectedDraws;
    m_edited.reset();
    m_anchor = 0;
    m_caret = 0;
}

// Counts a drawing even when the reader is already there: First on the first record is expected to
// draw the page again.
void Walk::land(int index)
{
    m_current = index;
    redraw();
}

// Looks up the mycounter value, which is not the row's index. Without such a record nothing moves
// and no drawing is expected, while the control that asked for the jump keeps its new value.
void Walk::counterJump(int value)
{
    if (const int i = m_book.findCounter(value); i >= 0)
        land(i);
}

// In the Arabic list entry 0 goes to counter 2, entry 1 to counter 3 and so on, with one drawing.
// In the Persian list the reader goes to counter 73 first and from there to the record with id
// entry + 1, which makes two drawings when both exist.
void Walk::sectionJump()
{
    if (m_section == 0) {
        counterJump(m_entry + 2);
        return;
    }
    counterJump(73);
    // Starts from m_current as counterJump() has just left it, so the two steps cannot change
    // places. For entry 4 it looks for id 5; when the book ends before that record, the reader
    // stays at counter 73 after a single drawing.
    if (const int i = m_book.findIdAfter(m_current, m_entry + 1); i >= 0)
        land(i);
}

// Takes the object name of the window that has become active. Activating the options dialog closes
// the About box and the other way round; any other name closes both in the model. check() then
// sees whether the program did the same.
void Walk::closeByActivation(const QString& activated)
{
    // The options dialog and the About box go when another window of the
    // program becomes active.
    if (activated != QLatin1String("frmoptions"))
        m_optionsOpen = false;
    if (activated != QLatin1String("frmAbout"))
        m_aboutOpen = false;
}

// For a window the program has just opened. An empty result means success. The caller sets its own
// open flag first: closeByActivation() spares the flag that goes with this name and clears the
// other.
QString Walk::waitActive(const QString& name)
{
    QWidget* window = ProgramRun::openWindow(name);
    if (!window)
        return name + QStringLiteral(" did not open");
    if (!QTest::qWaitForWindowActive(window))
        return name + QStringLiteral(" does not become active");
    closeByActivation(name);
    ProgramRun::settle();
    return {};
}

// Activates a window that should already exist. The model's closings are applied even if it was
// active before, and settle() lets the program carry out its own before the action continues.
QString Walk::activate(QWidget* window, const QString& name)
{
    if (QApplication::activeWindow() != window) {
        window->activateWindow();
        if (!QTest::qWaitForWindowActive(window))
            return name + QStringLiteral(" does not become active");
    }
    closeByActivation(name);
    ProgramRun::settle();
    return {};
}

// The marks are set before the action, so that everything it causes is counted. settle() comes
// before check() because drawings and closings may still be waiting in the event queue. An error
// from apply() is returned as it is, since the model may have stopped halfway.
QString Walk::perform(const Action& x)
{
    m_messagesBefore = m_run.platform().messages.size();
    m_drawnBefore = m_drawn;
    m_expectedDraws = 0;
    m_expectedMessages.clear();
    QString error = apply(x);
    ProgramRun::settle();
    if (error.isEmpty())
        error = check();
    return error;
}

QString Walk::apply(const Action& x)
{
    const QString mainName = QStringLiteral("frmMain");
    // Most actions begin with this. It also puts the options dialog and the About box down as
    // closed, as they are for a reader who clicks back on the main window.
    auto onMain = [&]() { return activate(m_main, mainName); };
    QString error;
    switch (x.act) {
    case Act::Navigator: {
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->datVelmor->button(RecordNavigator::Button(x.a))->click();
        const int last = m_book.size() - 1;
        // In the order of the buttons: First, Previous, Next, Last. The ends hold: on the last of
        // 160 rows Next gives min(159, 160) = 159, and land() still expects a new drawing.
        const int to[] = {0, std::max(0, m_current - 1), std::min(last, m_current + 1), last};
        land(to[x.a]);
        return {};
    }
    case Act::ScrollAction: {
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->hsbVelmor->triggerAction(QAbstractSlider::SliderAction(x.a));
        int v = m_scroll;
        switch (x.a) {
        case QAbstractSlider::SliderSingleStepAdd:
            v += 1;
            break;
        case QAbstractSlider::SliderSingleStepSub:
            v -= 1;
            break;
        case QAbstractSlider::SliderPageStepAdd:
            v += 5;
            break;
        case QAbstractSlider::SliderPageStepSub:
            v -= 5;
            break;
        case QAbstractSlider::SliderToMinimum:
            v = 1;
            break;
        default:
            v = 159;
            break;
        }
        // From 157 a page step gives 162, which is held at 159. At an end the value does not
        // change, and then neither a jump nor a drawing is expected, unlike with the navigator.
        v = std::clamp(v, 1, 159);
        if (v != m_scroll) {
            m_scroll = v;
            counterJump(v);
        }
        return {};
    }
    case Act::ScrollDrag: {
        if (!(error = onMain()).isEmpty())
            return error;
        QScrollBar* bar = m_main->hsbVelmor;
        // Holds the thumb as a mouse would. Until it is released the bar's value stays at
        // m_scroll; thumb follows the position in between, and setting the same position twice
        // counts as no movement.
        bar->setSliderDown(true);
        int thumb = m_scroll;
        for (int p : x.positions) {
            bar->setSliderPosition(p);
            if (p != thumb) {
                thumb = p;
                // Live tracking only with one passage per page.
                if (m_settings.ParagraphsPerPage == 1)
                    counterJump(p);
            }
        }
        bar->setSliderDown(false);
        // The release is a jump of its own. From 1 over 10 to 20 with one passage per page gives
        // three: 10, 20 and 20 again. With more passages per page it gives one. A drag that
        // returns to its starting value adds no jump on release.
        if (thumb != m_scroll) {
            m_scroll = thumb;
            counterJump(thumb);
        }
        return {};
    }
    case Act::PageSize:
        if (!(error = onMain()).isEmpty())
            return error;
        if (x.b == 0)
            m_main->mnuPara[std::size_t(x.a)]->trigger();
        else if (!(error = shortcut(Qt::Key(Qt::Key_F1 + (x.a == 10 ? 10 : x.a - 1)),
                                    Qt::ShiftModifier))
                      .isEmpty())
            return error;
        // The page is expected to be drawn again even when the size was already this one. The
        // record stays the same, so redraw() is enough and land() is not needed.
        m_settings.ParagraphsPerPage = qint16(x.a);
        redraw();
        return {};
    case Act::FontSize:
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->mnuFont[std::size_t(x.a)]->trigger();
        m_settings.FontSize = qint16(kMenuFontSizes[std::size_t(x.a)]);
        m_fontChecked = x.a;
        redraw();
        return {};
    case Act::Search:
        return applySearch(x);
    case Act::Option:
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->optSection[std::size_t(x.a)]->click();
        // Clicking the option that is already on counts as well: the list goes back to entry 0 and
        // the jump is made again.
        m_section = x.a;
        m_entries = x.a == 0 ? kArabicEntries : kPersianEntries;
        m_entry = 0;
        sectionJump();
        return {};
    case Act::EntrySelect: {
        if (!(error = onMain()).isEmpty())
            return error;
        const int entry = x.a % m_entries;
        m_main->cboSection->setCurrentIndex(entry);
        // Setting the entry that is already selected changes nothing, so no jump is expected here.
        // Picking it from the open list is different; see EntryPopup.
        if (entry != m_entry) {
            m_entry = entry;
            sectionJump();
        }
        return {};
    }
    case Act::EntryKey: {
        if (!(error = onMain()).isEmpty())
            return error;
        QTest::keyClick(m_main->cboSection, x.a > 0 ? Qt::Key_Down : Qt::Key_Up);
        // Up on entry 0 and Down on the last entry leave the selection alone, and then the reader
        // stays where he is.
        const int entry = std::clamp(m_entry + x.a, 0, m_entries - 1);
        if (entry != m_entry) {
            m_entry = entry;
            sectionJump();
        }
        return {};
    }
    case Act::HeadersOpen:
    case Act::HeadersUse:
        return applyHeaders(x);
    case Act::Options:
        return applyOptions(x);
    case Act::TempOpen:
        if (!(error = onMain()).isEmpty())
            return error;
        if (x.b == 0)
            m_main->mnuView[0]->trigger();
        else if (!(error = shortcut(Qt::Key_N, Qt::ControlModifier)).isEmpty())
            return error;
        // A second opening starts afresh with the current text and no selection. The text includes
        // what the reader has typed into the page.
        m_tempOpen = true;
        m_tempText = boxText();
        m_tempSelected = false;
        if (!(error = waitActive(QStringLiteral("frmTempWindow"))).isEmpty())
            return error;
        return checkTempWindow();
    case Act::TempClose: {
        // Does nothing when the window is not open. shrink() may have removed the action that
        // opened it, and the shortened list must still be a valid walk. AboutClose and TempUse do
        // the same.
        if (!m_tempOpen)
            return {};
        QWidget* temp = ProgramRun::openWindow(QStringLiteral("frmTempWindow"));
        if (!temp)
            return QStringLiteral("the temporary window is not open");
        if (!(error = activate(temp, QStringLiteral("frmTempWindow"))).isEmpty())
            return error;
        if (x.b == 0)
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 0)->click();
        else
            QTest::keyClick(temp, Qt::Key_Escape);
        m_tempOpen = false;
        return {};
    }
    case Act::AboutOpen:
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->mnuHelp[0]->trigger();
        m_aboutOpen = true;
        if (!(error = waitActive(QStringLiteral("frmAbout"))).isEmpty())
            return error;
        // The focus matters because a reader closes the box with Enter or Space, which go to the
        // focused button.
        if (QApplication::focusWidget() !=
            ProgramRun::openWindow(QStringLiteral("frmAbout"))
                ->findChild<QPushButton*>(QStringLiteral("cmdClose")))
            return QStringLiteral("\"&Close\" does not have the focus in the About box");
        return {};
    case Act::AboutClose: {
        if (!m_aboutOpen)
            return {};
        QWidget* about = ProgramRun::openWindow(QStringLiteral("frmAbout"));
        if (!about)
            return QStringLiteral("the About box is not open");
        if (x.b == 0)
            about->findChild<QPushButton*>(QStringLiteral("cmdClose"))->click();
        else
            QTest::keyClick(about, Qt::Key_Escape);
        m_aboutOpen = false;
        return {};
    }
    case Act::ActivateMain:
        return onMain();
    case Act::Copy: {
        if (!(error = onMain()).isEmpty())
            return error;
        // A known text goes on the clipboard first. With nothing selected it must still be there
        // afterwards, which shows that the copy left the clipboard alone and did not merely empty
        // it.
        const QString sentinel = QStringLiteral("clipboard before the copy");
        QApplication::clipboard()->setText(sentinel);
        // The menu's shortcut wins over the focused text box.
        if (x.b == 0)
            m_main->mnuEdit[0]->trigger();
        else if (!(error = shortcut(Qt::Key_C, Qt::ControlModifier,
                                    x.b == 1 ? static_cast<QWidget*>(m_main->txtFind)
                                             : m_main->txtVelmor))
                      .isEmpty())
            return error;
        QString expected = sentinel;
        // The selection may run backwards: anchor 8 and caret 5 copy the three characters from
        // position 5. The text is taken as the box shows it, with one LF for each break.
        if (m_anchor != m_caret)
            expected = boxDisplay().mid(std::min(m_anchor, m_caret), std::abs(m_caret - m_anchor));
        else
            m_expectedMessages.append({kNothingSelected, MessageIcon::Information});
        if (QApplication::clipboard()->text() != expected) {
            return QStringLiteral("the clipboard holds %1, expected %2")
                .arg(quoted(QApplication::clipboard()->text()), quoted(expected));
        }
        return {};
    }
    case Act::PrintCancelled:
        if (!(error = onMain()).isEmpty())
            return error;
        if (x.b == 2) {
            const QString pdf =
                QDir(m_run.scratchDir()).filePath(QStringLiteral("print-%1.pdf").arg(++m_prints));
            // The answer is put in line before the menu is triggered, because the chooser is
            // answered while trigger() is still running.
            m_run.platform().printerAnswers.push_back(PrinterAnswer{pdf, 1, QPageLayout::Portrait});
            m_main->mnuFile[0]->trigger();
            closeByActivation(QStringLiteral("frmPrint"));
            if (QFileInfo(pdf).size() == 0)
                return QStringLiteral("nothing was printed to %1").arg(pdf);
            return {};
        }
        // No value stands for a cancelled chooser. The expectations stay empty: no message and no
        // drawing.
        m_run.platform().printerAnswers.push_back(std::nullopt);
        if (x.b)
            return shortcut(Qt::Key_P, Qt::ControlModifier);
        m_main->mnuFile[0]->trigger();
        return {};
    case Act::Type: {
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->txtVelmor->setFocus();
        QString typed;
        for (const QChar c : x.text) {
            if (c == QLatin1Char('\n')) {
                QTest::keyClick(m_main->txtVelmor, Qt::Key_Return);
                typed += QLatin1Char('\n');
            } else {
                QTest::keyClick(m_main->txtVelmor, c.toLatin1());
                typed += c;
            }
        }
        // Typing replaces the selection; nothing is stored or redrawn.
        const QString text = boxDisplay();
        const qsizetype from = std::min(m_anchor, m_caret);
        // With "abcdef", anchor 4, caret 2 and x typed, the result is "ab" + "x" + "ef", and both
        // ends of the selection go to 3. From here until the next drawing the box is compared with
        // this text and not with the book.
        m_edited = text.left(from) + typed + text.mid(std::max(m_anchor, m_caret));
        m_anchor = m_caret = from + typed.size();
        return {};
    }
    case Act::TempUse: {
        if (!m_tempOpen)
            return {};
        QWidget* temp = ProgramRun::openWindow(QStringLiteral("frmTempWindow"));
        if (!temp)
            return QStringLiteral("the temporary window is not open");
        if (!(error = activate(temp, QStringLiteral("frmTempWindow"))).isEmpty())
            return error;
        const QString sentinel = QStringLiteral("clipboard before the copy");
        QApplication::clipboard()->setText(sentinel);
        // Select All is followed by the Copy button further down, because 0 is not the Enter case.
        // The selection then lasts, so later copies from the same window are expected to succeed
        // without it.
        if (x.a == 0) {
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 2)->click();
            m_tempSelected = true;
        }
        // Enter in the text box is expected to act like the Copy button, which is why both share
        // the expectation below.
        if (x.a == 2)
            QTest::keyClick(temp->findChild<QPlainTextEdit*>(QStringLiteral("txtTempWindow")),
                            Qt::Key_Return);
        else
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 1)->click();
        QString expected = sentinel;
        if (m_tempSelected)
            expected = withLineFeeds(m_tempText);
        else
            m_expectedMessages.append(
                {QStringLiteral("Please highlight some test first"), MessageIcon::Information});
        if (QApplication::clipboard()->text() != expected)
            return QStringLiteral("the clipboard holds %1, expected %2")
                .arg(quoted(QApplication::clipboard()->text()), quoted(expected));
        return {};
    }
    case Act::EntryPopup: {
        if (!(error = onMain()).isEmpty())
            return error;
        const int entry = x.a % m_entries;
        QComboBox* list = m_main->cboSection;
        // Opened from the keyboard, as a reader opens it (or with a press on it).
        QTest::keyClick(list, Qt::Key_Down, Qt::AltModifier);
        QAbstractItemView* view = list->view();
        // The open list is a window of its own, and the keys below are sent to it only once it is
        // on the screen.
        if (!QTest::qWaitForWindowExposed(view->window()))
            return QStringLiteral("the passage list does not open");
        const QModelIndex index = view->model()->index(entry, 0);
        view->scrollTo(index);
        // The reader points at the entry and presses Enter, or Escape, which
        // only closes the list.
        view->setCurrentIndex(index);
        QTest::keyClick(view, x.b ? Qt::Key_Escape : Qt::Key_Return);
        ProgramRun::settle();
        if (view->window()->isVisible())
            return QStringLiteral("the passage list stays open");
        if (x.b)
            return {};
        // Picking an entry jumps, even the one already selected.
        m_entry = entry;
        sectionJump();
        return {};
    }
    case Act::Resize:
        // However small, the window lays itself out without a message.
        if (x.b == -1) {
            m_main->showMinimized();
            // Lets the program lay itself out in the intermediate state. Without this the two
            // state changes could run together and the small size would not be tried.
            ProgramRun::settle();
            m_main->showNormal();
        } else if (x.b == -2) {
            m_main->showMaximized();
            ProgramRun::settle();
            m_main->showNormal();
        } else {
            m_main->resize(x.a, x.b);
        }
        return {};
    case Act::SelectKeys: {
        if (!(error = onMain()).isEmpty())
            return error;
        m_main->txtVelmor->setFocus();
        const QString text = boxDisplay();
        if (x.a == 0) {
            QTest::keyClick(m_main->txtVelmor, Qt::Key_Home, Qt::ControlModifier);
            m_anchor = m_caret = 0;
            return {};
        }
        // Moves the caret alone, so presses in several actions add up to one selection until a
        // drawing, typing or Ctrl+Home ends it. At either end of the text a press changes nothing.
        for (int i = 0; i < std::abs(x.a); ++i) {
            QTest::keyClick(m_main->txtVelmor, x.a > 0 ? Qt::Key_Right : Qt::Key_Left,
                            Qt::ShiftModifier);
            // A character beyond the first plane is one step.
            auto pair = [&](qsizetype at) {
                const QString two = text.mid(at, 2);
                return two.size() == 2 && two.at(0).isHighSurrogate() && two.at(1).isLowSurrogate();
            };
            if (x.a > 0 && m_caret < text.size())
                m_caret += pair(m_caret) ? 2 : 1;
            else if (x.a < 0 && m_caret > 0)
                m_caret -= m_caret >= 2 && pair(m_caret - 2) ? 2 : 1;
        }
        return {};
    }
    }
    return QStringLiteral("unknown action");
}

// Sets the search text, starts the find in one of eight ways and works out the outcome: a message
// for empty text, an error for a bad pattern, a message and a drawing for no match, or a jump with
// the found text selected where it can be located.
QString Walk::applySearch(const Action& x)
{
    if (QString error = activate(m_main, QStringLiteral("frmMain")); !error.isEmpty())
        return error;
    m_main->txtFind->setText(x.text);
    // The buttons, Enter in the search box, and the buttons' access keys.
    int find = x.a;
    if (x.a == 4) {
        QTest::keyClick(m_main->txtFind, Qt::Key_Return);
        find = 0;
    } else if (x.a >= 5) {
        static const std::array<std::pair<Qt::Key, int>, 3> keys = {
            {{Qt::Key_N, 0}, {Qt::Key_P, 1}, {Qt::Key_L, 3}}};
        // Value 6 gives Alt+P and button 1. The table skips button 2, which has no access key
        // here.
        const auto [key, button] = keys[std::size_t(x.a - 5)];
        QWidget* focus = QApplication::focusWidget();
        QTest::keyClick(focus ? focus : m_main->txtFind, key, Qt::AltModifier);
        // An access key presses its button with the short animation of a click.
        QPushButton* pressed = m_main->cmdFind[std::size_t(button)];
        // The find runs when the animated press is released. Looking at the results earlier would
        // compare the window as it was before the search.
        if (!QTest::qWaitFor([&] { return !pressed->isDown(); }, 2000))
            return QStringLiteral("the button stays down");
        find = button;
    } else {
        m_main->cmdFind[std::size_t(x.a)]->click();
    }

    // Asks for no text at all. Blanks pass this test, and after the trimming below they become the
    // pattern "**".
    if (x.text.isEmpty()) {
        m_expectedMessages.append({kEmptySearch, MessageIcon::Information});
        return {};
    }
    // The focus goes to the page before the find, whatever the find does.
    if (QApplication::focusWidget() != m_main->txtVelmor)
        return QStringLiteral("the search left the focus on %1")
            .arg(QApplication::focusWidget() ? QApplication::focusWidget()->objectName()
                                             : QStringLiteral("nothing"));
    // Strips blanks at both ends and no other white space. The stars added around the rest make it
    // a search for a part of the body, and wildcards the reader typed keep their meaning.
    qsizetype first = 0;
    qsizetype last = x.text.size();
    while (first < last && x.text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && x.text.at(last - 1) == QLatin1Char(' '))
        --last;
    const std::optional<ModelPattern> pattern = ModelPattern::compile(
        QLatin1Char('*') + x.text.mid(first, last - first) + QLatin1Char('*'));
    if (!pattern) {
        // The store's own description, in a box without an icon.
        m_expectedMessages.append({QString(), MessageIcon::None});
        return {};
    }
    int found = -1;
    // Next and Previous start from the current record; First and Last do not depend on it.
    switch (find) {
    case 0:
        found = m_book.findBody(*pattern, m_current, 1);
        break;
    case 1:
        found = m_book.findBody(*pattern, m_current, -1);
        break;
    case 2:
        found = m_book.firstBody(*pattern);
        break;
    default:
        found = m_book.lastBody(*pattern);
        break;
    }
    if (found < 0) {
        redraw(); // the saved position is set again
        m_expectedMessages.append({kNoMore, MessageIcon::Information});
        return {};
    }
    land(found);
    const QString page = m_book.pageText(m_current, m_settings.ParagraphsPerPage);
    // Looks for the text exactly as typed, with its letter case, blanks and wildcards. "body" can
    // find a record whose page says "Body" and still select nothing; the caret then stays at the
    // start, where land() put it.
    const qsizetype at = page.indexOf(x.text, 0, Qt::CaseSensitive);
    // On the page "1. Arabic 1", two line breaks, "Body of ...", the word Body starts at 11 + 4 =
    // 15. Two CR LF pairs come before it, so the box has it at 13 and the selection runs from 13
    // to 17.
    if (at >= 0) {
        // The text box holds each CR LF as one line break.
        m_anchor = at - page.left(at).count(QStringLiteral("\r\n"));
        m_caret = m_anchor + x.text.size();
    }
    return {};
}

// HeadersOpen stops once the window is there. HeadersUse opens it first if it is closed and then
// picks a row or leaves, so it is a complete action whatever came before it.
QString Walk::applyHeaders(const Action& x)
{
    const QString name = QStringLiteral("frmHeaders");
    QString error;
    if (x.act == Act::HeadersOpen || !m_headersOpen) {
        if (!(error = activate(m_main, QStringLiteral("frmMain"))).isEmpty())
            return error;
        if (x.act == Act::HeadersOpen && x.b == 1) {
            if (!(error = shortcut(Qt::Key_H, Qt::ControlModifier)).isEmpty())
                return error;
        } else {
            m_main->mnuView[1]->trigger();
        }
        // Read before the flag is set, because the checks below differ: an open window must still
        // be the same object, and only a new one must have its focus in the list.
        const bool wasOpen = m_headersOpen;
        m_headersOpen = true;
        if (!(error = waitActive(name)).isEmpty())
            return error;
        // Opening it again only brings it to the front.
        if (wasOpen && ProgramRun::openWindow(name) != m_headers)
            return QStringLiteral("the open headers window was replaced");
        m_headers = ProgramRun::openWindow(name);
        auto* list = m_headers->findChild<QListWidget*>(QStringLiteral("lstAll"));
        if (!list->selectedItems().isEmpty())
            return QStringLiteral("a row of the headers list is selected when it opens");
        if (!wasOpen && QApplication::focusWidget() != list)
            return QStringLiteral("the headers list does not have the focus when it opens");
        if (x.act == Act::HeadersOpen)
            return {};
    }
    QWidget* headers = ProgramRun::openWindow(name);
    if (!headers)
        return QStringLiteral("the headers window is not open");
    if (!(error = activate(headers, name)).isEmpty())
        return error;
    auto* list = headers->findChild<QListWidget*>(QStringLiteral("lstAll"));
    const QStringList expected = m_book.headerRows();
    QStringList rows;
    for (int i = 0; i < list->count(); ++i)
        rows << list->item(i)->text();
    if (rows != expected) {
        return QStringLiteral("the headers list differs: %1 rows, expected %2; first "
                              "difference at %3")
            .arg(rows.size())
            .arg(expected.size())
            .arg([&] {
                for (int i = 0; i < std::min(rows.size(), expected.size()); ++i)
                    if (rows[i] != expected[i])
                        return quoted(rows[i]) + QStringLiteral(" / ") + quoted(expected[i]);
                return QStringLiteral("the end");
            }());
    }
    // The rows have just been found equal to the model's, so the window's own list can be used
    // from here on for the row and its number.
    const int row = x.a % int(rows.size());
    switch (x.b) {
    case 0: {
        QListWidgetItem* item = list->item(row);
        list->scrollToItem(item);
        // A double click: a press and release, then the second press.
        const QPoint at = list->visualItemRect(item).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        break;
    }
    case 1:
        list->setCurrentRow(row);
        QTest::keyClick(list, Qt::Key_Return);
        break;
    case 2:
        headers->findChild<QPushButton*>(QStringLiteral("cmdAll"))->click();
        break;
    case 3:
        QTest::keyClick(list, Qt::Key_Escape);
        break;
    default:
        // Enter must need a selected row and not merely a current one. The early return skips the
        // line that marks the window as closed.
        list->clearSelection();
        QTest::keyClick(list, Qt::Key_Return);
        return {}; // nothing happens; the list stays open
    }
    if (x.b <= 1) {
        // The id comes from the number at the front of the row's text. The first 73 rows are
        // looked up directly; for the later ones the reader goes to counter 73 first and the id is
        // searched from there, which passes over an equal id earlier in the book and can cost two
        // drawings.
        const int n = leadingNumber(rows[row]);
        if (row < 73) {
            if (const int i = m_book.findId(n); i >= 0)
                land(i);
        } else {
            counterJump(73);
            if (const int i = m_book.findIdAfter(m_current, n); i >= 0)
                land(i);
        }
    }
    m_headersOpen = false;
    return {};
}

// Follows the dialog with a working copy of the settings. Every chooser must start from the copy
// and the sample must show it, while the page keeps the old settings; Ok alone makes the copy the
// model's settings.
QString Walk::applyOptions(const Action& x)
{
    const QString name = QStringLiteral("frmoptions");
    QString error;
    if (!(error = activate(m_main, QStringLiteral("frmMain"))).isEmpty())
        return error;
    if (x.a == 0)
        m_main->mnuTools[1]->trigger();
    else if (!(error = shortcut(Qt::Key_O, Qt::ControlModifier)).isEmpty())
        return error;
    m_optionsOpen = true;
    if (!(error = waitActive(name)).isEmpty())
        return error;
    QWidget* dialog = ProgramRun::openWindow(name);
    SettingsRecord working = m_settings;
    // Belongs to this opening of the dialog and starts at false each time. A font chooser that was
    // cancelled counts as used as well.
    bool fontChooserUsed = false;
    auto* list = dialog->findChild<QComboBox*>(QStringLiteral("cboParagraphsPerPage"));
    // The list starts at one passage, so entry 0 means 1 and entry 9 means 10.
    if (list->currentIndex() != working.ParagraphsPerPage - 1)
        return QStringLiteral("the options list shows %1").arg(list->currentText());
    ScriptedPlatform& platform = m_run.platform();
    for (const OptionsStep& step : x.steps) {
        switch (step.kind) {
        case OptionsStep::Paragraphs:
            list->setCurrentIndex(step.entry);
            working.ParagraphsPerPage = qint16(step.entry + 1);
            break;
        case OptionsStep::Font: {
            platform.fontAnswers.push_back(step.cancel ? std::nullopt
                                                       : std::optional<FontChoice>(step.font));
            // Exactly one request must have been added after the click. Otherwise the queued
            // answer would stay in line and be given to a later chooser.
            const qsizetype asked = platform.fontRequests.size();
            dialog->findChild<QPushButton*>(QStringLiteral("cmdChangeFont"))->click();
            fontChooserUsed = true;
            if (platform.fontRequests.size() != asked + 1)
                return QStringLiteral("the font chooser was not shown");
            const FontChoice& shown = platform.fontRequests.last();
            if (shown.name != working.FontName || shown.pointSize != working.FontSize ||
                shown.bold != (working.FontBold != 0) || shown.italic != (working.FontItalic != 0))
                return QStringLiteral("the font chooser started from %1 %2")
                    .arg(shown.name)
                    .arg(shown.pointSize);
            if (!step.cancel) {
                working.FontName = step.font.name;
                // nearbyint() in the usual rounding mode takes a half to the even number: 10.5
                // becomes 10, 11.5 becomes 12 and 13.5 becomes 14. Rounding halves upwards would
                // fail on 10.5.
                working.FontSize = qint16(std::nearbyint(step.font.pointSize));
                // True is stored as -1 and false as 0, and the settings are compared field by
                // field with the program's, so 1 would not do. Elsewhere the value is read with !=
                // 0.
                working.FontBold = step.font.bold ? -1 : 0;
                working.FontItalic = step.font.italic ? -1 : 0;
            }
            break;
        }
        case OptionsStep::TextColor:
        case OptionsStep::BackColor: {
            const bool text = step.kind == OptionsStep::TextColor;
            // A reference into the working copy, so the assignment after the chooser changes the
            // right colour and a cancelled chooser leaves it as it was.
            qint32& field = text ? working.ForeColor : working.BackColor;
            platform.colorAnswers.push_back(step.cancel ? std::nullopt
                                                        : std::optional<QColor>(step.color));
            const qsizetype asked = platform.colorRequests.size();
            dialog
                ->findChild<QPushButton*>(text ? QStringLiteral("cmdColor")
                                               : QStringLiteral("cmdBackColor"))
                ->click();
            if (platform.colorRequests.size() != asked + 1)
                return QStringLiteral("the colour chooser was not shown");
            const ColorRequest& shown = platform.colorRequests.last();
            // The chooser preselects and opens its custom part only once the
            // font chooser has been used in this dialog.
            if (shown.preselect != fontChooserUsed || shown.showCustom != fontChooserUsed)
                return QStringLiteral("the colour chooser flags are %1 %2")
                    .arg(shown.preselect)
                    .arg(shown.showCustom);
            if (shown.initial != colorOf(field))
                return QStringLiteral("the colour chooser started from %1")
                    .arg(shown.initial.name());
            if (!step.cancel)
                field = referenceOf(step.color);
            break;
        }
        }
    }
    if (m_main->txtVelmor->font().family() != m_settings.FontName)
        return QStringLiteral("the options dialog changed the page before Ok");
    // The sample wears the working copy.
    auto* sample = dialog->findChild<QLineEdit*>(QStringLiteral("txtSample"));
    const QFont font = sample->font();
    if (font.family() != working.FontName || font.pointSize() != working.FontSize ||
        font.bold() != (working.FontBold != 0) || font.italic() != (working.FontItalic != 0) ||
        sample->palette().color(QPalette::Text) != colorOf(working.ForeColor) ||
        sample->palette().color(QPalette::Base) != colorOf(working.BackColor))
        return QStringLiteral("the sample shows %1 in %2 on %3")
            .arg(font.toString(), sample->palette().color(QPalette::Text).name(),
                 sample->palette().color(QPalette::Base).name());
    switch (x.b) {
    case 0:
        arrayMember<QPushButton>(dialog, QStringLiteral("cmdOptions"), 0)->click();
        // Ok is expected to draw the page even when nothing was changed. The other ways out leave
        // m_settings alone, and the working copy is lost with this function.
        m_settings = working;
        redraw();
        break;
    case 1:
        arrayMember<QPushButton>(dialog, QStringLiteral("cmdOptions"), 1)->click();
        break;
    case 2:
        QTest::keyClick(dialog, Qt::Key_Escape);
        break;
    default:
        // Another window becoming active closes the dialog, with the same effect as Cancel.
        if (!(error = activate(m_main, QStringLiteral("frmMain"))).isEmpty())
            return error;
        break;
    }
    m_optionsOpen = false;
    return {};
}

QString Walk::boxText() const
{
    if (!m_edited)
        return m_book.pageText(m_current, m_settings.ParagraphsPerPage);
    // The reader's text, every line break as CR LF.
    QString text = *m_edited;
    // m_edited has LF for its breaks, so no CR can be doubled here. A lone LF that came from the
    // book is also written as CR LF once the page has been edited.
    return text.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
}

QString Walk::boxDisplay() const
{
    return m_edited ? *m_edited
                    : withLineFeeds(m_book.pageText(m_current, m_settings.ParagraphsPerPage));
}

// Called right after the window has opened, since the focus test would fail once another window is
// active. It holds the window to the font in use at that moment; later font changes are not
// compared.
QString Walk::checkTempWindow() const
{
    // The reader's font, not the reader's colours, and the focus in the text.
    auto* text = ProgramRun::openWindow(QStringLiteral("frmTempWindow"))
                     ->findChild<QPlainTextEdit*>(QStringLiteral("txtTempWindow"));
    const QFont font = text->font();
    if (font.family() != m_settings.FontName || font.pointSize() != m_settings.FontSize ||
        font.bold() != (m_settings.FontBold != 0) || font.italic() != (m_settings.FontItalic != 0))
        return QStringLiteral("the temporary window's font is %1").arg(font.toString());
    if (text->palette().color(QPalette::Base) != QApplication::palette().color(QPalette::Base))
        return QStringLiteral("the temporary window has the reader's background");
    if (QApplication::focusWidget() != text)
        return QStringLiteral("the temporary window's text box does not have the focus");
    return {};
}

// The result is empty on every call; it lets the callers treat a key like the other steps that can
// fail. Without a target the key goes to the search box.
QString Walk::shortcut(Qt::Key key, Qt::KeyboardModifiers modifiers, QWidget* target)
{
    // Sent where the keyboard focus would be; the window is active.
    QTest::keyClick(target ? target : m_main->txtFind, key, modifiers);
    return {};
}

// Returns the first difference and stops. The ended program comes first because everything below
// uses the main window. Messages come before the page, since an unexpected message usually
// explains the differences that would follow.
QString Walk::check()
{
    if (m_run.ended())
        return QStringLiteral("the program ended: ") + m_run.messages().join(QStringLiteral(" | "));
    // Both flags must be down again between actions. A flag left up would mean that some handler
    // did not finish its work.
    if (gBusy || gStartingUp)
        return QStringLiteral("gBusy %1, gStartingUp %2").arg(gBusy).arg(gStartingUp);

    // Messages.
    const QList<ShownMessage>& shown = m_run.platform().messages;
    QStringList extra;
    for (qsizetype i = m_messagesBefore; i < shown.size(); ++i)
        extra << quoted(shown[i].text);
    bool messagesAsExpected = shown.size() - m_messagesBefore == m_expectedMessages.size();
    // The number of messages is compared first, and the loop stops at the first mismatch, so it
    // does not read past the end of the shown list. An empty expected text accepts any description
    // but not an empty one.
    for (qsizetype i = 0; messagesAsExpected && i < m_expectedMessages.size(); ++i) {
        const ShownMessage& m = shown[m_messagesBefore + i];
        const auto& [text, icon] = m_expectedMessages[i];
        messagesAsExpected =
            m.icon == icon && (text.isEmpty() ? !m.text.isEmpty() : m.text == text);
    }
    if (!messagesAsExpected) {
        QStringList wanted;
        for (const auto& [text, icon] : m_expectedMessages)
            wanted << (text.isEmpty() ? QStringLiteral("<a description>") : quoted(text));
        return QStringLiteral("messages [%1], expected [%2]")
            .arg(extra.join(QStringLiteral(", ")), wanted.join(QStringLiteral(", ")));
    }

    // The page and where the reader is.
    Recordset* records = m_main->recordset();
    if (records->position() != m_current)
        return QStringLiteral("the current record is row %1 (mycounter %2), expected row %3 "
                              "(mycounter %4)")
            .arg(records->position())
            .arg(records->position() >= 0 ? fieldText(records->field(FieldCounter)) : QString())
            .arg(m_current)
            .arg(m_book.row(m_current).mycounter.value_or(0));
    // The program's own page text keeps CR LF, and the text box below is compared with single line
    // feeds. The two together show whether an edit by the reader has reached both.
    const QString page = boxText();
    if (m_main->pageText() != page)
        return QStringLiteral("the page text is %1, expected %2")
            .arg(quoted(m_main->pageText().left(200)), quoted(page.left(200)));
    if (m_main->txtVelmor->toPlainText() != boxDisplay())
        return QStringLiteral("txtVelmor shows %1").arg(quoted(m_main->txtVelmor->toPlainText()));
    if (m_main->windowTitle() != m_book.caption(m_current))
        return QStringLiteral("the caption is %1").arg(quoted(m_main->windowTitle()));
    // The comparison is for equality: one drawing too many fails just like a missing one, even if
    // the page looks right at the end.
    if (m_drawn - m_drawnBefore != m_expectedDraws)
        return QStringLiteral("the page was drawn %1 times, expected %2")
            .arg(m_drawn - m_drawnBefore)
            .arg(m_expectedDraws);

    // The selection: the search's find, the reader's keys, or the caret at the
    // start after a drawing.
    const QTextCursor cursor = m_main->txtVelmor->textCursor();
    if (cursor.anchor() != m_anchor || cursor.position() != m_caret)
        return QStringLiteral("the selection runs from %1 to %2, expected %3 to %4")
            .arg(cursor.anchor())
            .arg(cursor.position())
            .arg(m_anchor)
            .arg(m_caret);

    // The layout of the window as it now stands: the text frame across the
    // whole width, the bottom frames 50 twips above the strip.
    const QSizeF client = m_main->clientSizeTwips();
    const QRectF frame = frmMain::twipsGeometry(m_main->famVelmor);
    // With a client height of 6000 twips, a strip of 300 and a frame of 800, the bottom frames
    // must start at 6000 - 300 - 800 - 50 = 4850. Both frames use the height of the search frame.
    const double bottomTop = client.height() - frmMain::twipsGeometry(m_main->StatBar).height() -
                             frmMain::twipsGeometry(m_main->famTextToLookFor).height() - 50;
    if (frame.width() != client.width() ||
        frmMain::twipsGeometry(m_main->famTextToLookFor).top() != bottomTop ||
        frmMain::twipsGeometry(m_main->famJump).top() != bottomTop)
        return QStringLiteral("the layout is off for a client area of %1 x %2 twips")
            .arg(client.width())
            .arg(client.height());

    // The controls.
    if (m_main->hsbVelmor->value() != m_scroll)
        return QStringLiteral("the scroll bar shows %1, expected %2")
            .arg(m_main->hsbVelmor->value())
            .arg(m_scroll);
    if (!m_main->optSection[std::size_t(m_section)]->isChecked() ||
        m_main->optSection[std::size_t(1 - m_section)]->isChecked())
        return QStringLiteral("the wrong section option is selected");
    if (m_main->cboSection->count() != m_entries || m_main->cboSection->currentIndex() != m_entry)
        return QStringLiteral(
                   "the passage list has %1 entries with %2 selected, expected %3 with %4")
            .arg(m_main->cboSection->count())
            .arg(m_main->cboSection->currentIndex())
            .arg(m_entries)
            .arg(m_entry);
    // Exactly one mark is expected, on the size in use, whether it was set by the menu, a key or
    // the options dialog.
    for (int k = 1; k <= 10; ++k) {
        if (m_main->mnuPara[std::size_t(k)]->isChecked() != (k == m_settings.ParagraphsPerPage))
            return QStringLiteral("mnuPara(%1) check mark is wrong").arg(k);
    }
    for (int k = 0; k < 5; ++k) {
        if (m_main->mnuFont[std::size_t(k)]->isChecked() != (k == m_fontChecked))
            return QStringLiteral("mnuFont(%1) check mark is wrong").arg(k);
    }

    // The settings in use and how the text area wears them.
    if (!(gSettings == m_settings))
        return QStringLiteral("gSettings differs: FontName %1 FontSize %2 ParagraphsPerPage %3")
            .arg(gSettings.FontName)
            .arg(gSettings.FontSize)
            .arg(gSettings.ParagraphsPerPage);
    const QFont font = m_main->txtVelmor->font();
    if (font.family() != m_settings.FontName || font.pointSize() != m_settings.FontSize ||
        font.bold() != (m_settings.FontBold != 0) || font.italic() != (m_settings.FontItalic != 0))
        return QStringLiteral("txtVelmor's font is %1").arg(font.toString());
    const QPalette colours = m_main->txtVelmor->palette();
    if (colours.color(QPalette::Text) != colorOf(m_settings.ForeColor) ||
        colours.color(QPalette::Base) != colorOf(m_settings.BackColor))
        return QStringLiteral("txtVelmor's colours are %1 on %2")
            .arg(colours.color(QPalette::Text).name(), colours.color(QPalette::Base).name());

    // The windows that stay open.
    QStringList windows = {QStringLiteral("frmMain")};
    if (m_headersOpen)
        windows << QStringLiteral("frmHeaders");
    if (m_tempOpen)
        windows << QStringLiteral("frmTempWindow");
    if (m_optionsOpen)
        windows << QStringLiteral("frmoptions");
    if (m_aboutOpen)
        windows << QStringLiteral("frmAbout");
    // The lists are compared element by element, so the names must be in sorted order whatever
    // order the flags were tested in.
    std::sort(windows.begin(), windows.end());
    if (ProgramRun::visibleWindows() != windows)
        return QStringLiteral("open windows [%1], expected [%2]")
            .arg(ProgramRun::visibleWindows().join(QLatin1Char(' ')),
                 windows.join(QLatin1Char(' ')));
    if (m_tempOpen) {
        auto* text = ProgramRun::openWindow(QStringLiteral("frmTempWindow"))
                         ->findChild<QPlainTextEdit*>(QStringLiteral("txtTempWindow"));
        if (text->toPlainText() != withLineFeeds(m_tempText))
            return QStringLiteral("the temporary window shows %1").arg(quoted(text->toPlainText()));
    }
    if (!(FileState::of(m_run.databasePath()) == m_database))
        return QStringLiteral("the database file changed");
    return {};
}

// Ends the program and checks what remains. An ending of 6 gives way 6 % 4 = 2, Escape, and target
// 6 / 4 = 1, the page; the target matters for Escape alone.
QString Walk::finish(int ending)
{
    const int how = ending % 4;
    // 0: Exit, 1: the close box, 2: Escape, 3: Ctrl+X in txtFind. Only Escape keeps
    // the stored settings.
    QString error = activate(m_main, QStringLiteral("frmMain"));
    if (!error.isEmpty())
        return error;
    // Recorded before the ending, so that Escape can be shown to have left the file as it was.
    const FileState before = FileState::of(m_run.settingsPath());
    m_messagesBefore = m_run.platform().messages.size();
    switch (how) {
    case 0:
        m_main->mnuFile[1]->trigger();
        break;
    case 1:
        m_main->close();
        break;
    case 2: {
        // Escape wherever the focus is: the search box, the page, the closed list.
        QWidget* targets[] = {m_main->txtFind, m_main->txtVelmor, m_main->cboSection};
        QWidget* target = targets[(ending / 4) % 3];
        target->setFocus();
        QTest::keyClick(target, Qt::Key_Escape);
    } break;
    default:
        QTest::keyClick(m_main->txtFind, Qt::Key_X, Qt::ControlModifier);
        break;
    }
    ProgramRun::settle();
    // The close box is expected to leave the program running, since it closes one window and not
    // the program. The three other ways must end it.
    if (m_run.ended() != (how != 1))
        return QStringLiteral("ending by way %1: ended %2").arg(how).arg(m_run.ended());
    if (how == 1) {
        // The windows left open keep the program running and still work.
        if (m_headersOpen) {
            QWidget* headers = ProgramRun::openWindow(QStringLiteral("frmHeaders"));
            if (!headers)
                return QStringLiteral("the headers window went with the main window");
            auto* list = headers->findChild<QListWidget*>(QStringLiteral("lstAll"));
            // Any existing row would do. The jump has no page to go to, and what is tested is that
            // the list closes without a message.
            list->setCurrentRow(5);
            QTest::keyClick(list, Qt::Key_Return);
            ProgramRun::settle();
            if (ProgramRun::openWindow(QStringLiteral("frmHeaders")))
                return QStringLiteral("a jump without the main window leaves the list open");
        }
        if (m_tempOpen) {
            QWidget* temp = ProgramRun::openWindow(QStringLiteral("frmTempWindow"));
            if (!temp)
                return QStringLiteral("the temporary window went with the main window");
            // Select All, Copy and then Close, in that order: the window must be used while it is
            // still there, and closing it leaves nothing visible for the test below.
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 2)->click();
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 1)->click();
            if (QApplication::clipboard()->text() != withLineFeeds(m_tempText))
                return QStringLiteral("the temporary window copied %1")
                    .arg(quoted(QApplication::clipboard()->text()));
            arrayMember<QPushButton>(temp, QStringLiteral("cmdTemp"), 0)->click();
            ProgramRun::settle();
        }
        if (!ProgramRun::visibleWindows().isEmpty() || m_run.messages().size() != m_messagesBefore)
            return QStringLiteral("after the last window: windows [%1], messages [%2]")
                .arg(ProgramRun::visibleWindows().join(QLatin1Char(' ')),
                     m_run.messages().join(QStringLiteral(" | ")));
    }
    // Exit, the close box and Ctrl+X must store the settings in use, and they are read back from
    // the file to prove it.
    if (how == 2) {
        if (!(FileState::of(m_run.settingsPath()) == before))
            return QStringLiteral("Escape wrote the settings");
    } else if (!(readSettings(m_run.settingsPath()) == m_settings)) {
        return QStringLiteral("the stored settings are not the ones in use");
    }
    if (!(FileState::of(m_run.databasePath()) == m_database))
        return QStringLiteral("the database file changed");
    return {};
}

// Runs the actions on a fresh program; the first failure and where it came.
struct Outcome
{
    // An empty error means that the walk passed, and failedAt then has no meaning.
    QString error;
    int failedAt = -1; // index of the failing action; the number of actions for the ending
};

// Builds a new Walk, and with it a new program and a new copy of the book, on every call. Nothing
// carries over from one run to the next, which is what makes a shortened list comparable with the
// full one.
Outcome run(const BookCase& book, const std::vector<Action>& actions, int ending)
{
    Walk walk(book);
    if (QString error = walk.start(); !error.isEmpty())
        return {QStringLiteral("start: ") + error, 0};
    for (int i = 0; i < int(actions.size()); ++i) {
        if (QString error = walk.perform(actions[std::size_t(i)]); !error.isEmpty())
            return {error, i};
    }
    if (QString error = walk.finish(ending); !error.isEmpty())
        return {QStringLiteral("ending: ") + error, int(actions.size())};
    return {};
}

// Removes actions while the walk still fails, first in large chunks, then one
// by one, for as long as the time allows.
std::vector<Action> shrink(const BookCase& book, std::vector<Action> failing, int ending,
                           qint64 budgetMs)
{
    QElapsedTimer clock;
    clock.start();
    // The loop has no step of its own. A size is tried again as long as it removed something and
    // is halved when it did not: from 40 actions 20, 10, 5, 2 and 1. It ends when a pass with
    // single actions removes nothing or the time is up.
    for (std::size_t chunk = std::max<std::size_t>(1, failing.size() / 2);
         chunk >= 1 && clock.elapsed() < budgetMs;) {
        bool removed = false;
        for (std::size_t from = 0; from < failing.size() && clock.elapsed() < budgetMs;) {
            std::vector<Action> candidate = failing;
            candidate.erase(candidate.begin() + qsizetype(from),
                            candidate.begin() + qsizetype(std::min(failing.size(), from + chunk)));
            const Outcome outcome = run(book, candidate, ending);
            // Any failure counts, even one that differs from the first. What comes after the
            // failing action was not run and is cut off as well. from stays where it is, because
            // the next actions have moved up into the gap.
            if (!outcome.error.isEmpty()) {
                candidate.resize(std::min(candidate.size(), std::size_t(outcome.failedAt + 1)));
                failing = candidate;
                removed = true;
            } else {
                from += chunk;
            }
        }
        if (!removed) {
            if (chunk == 1)
                break;
            chunk /= 2;
        }
    }
    // The clock is looked at between runs, so the last run may go over the limit. When time runs
    // out this is the shortest list found so far and perhaps not the shortest possible.
    return failing;
}

// A variable that is not set or is not a number gives the fallback.
int environmentNumber(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

} // namespace

// Lets a BookCase travel in a QVariant, which the data column of randomWalk() needs. It stands
// outside the unnamed namespace because the macro specializes a template of Qt's in the global
// one.
Q_DECLARE_METATYPE(BookCase)

class WalkTest : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test runs the slots in the order of their declaration, so the pattern rules are reported
    // before the walks that depend on them.
    void modelPatterns_data();
    void modelPatterns();
    void randomWalk_data();
    void randomWalk();
    void pickingTheSelectedEntryFromAListOpenedByAnAssistant();
};

// The model's LIKE must itself be right, or the walk checks nothing.
void WalkTest::modelPatterns_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("expected"); // 1 match, 0 no match, -1 invalid
    QTest::newRow("star") << "*it*"
                          << "Body of it" << 1;
    QTest::newRow("letter case") << "*BODY*"
                                 << "body" << 1;
    QTest::newRow("accented letter case") << "*café*"
                                          << "CAFÉ" << 1;
    QTest::newRow("one character") << "b?dy"
                                   << "body" << 1;
    QTest::newRow("digit") << "*passage #.*"
                           << "Body of passage 7." << 1;
    QTest::newRow("digit is not a letter") << "*passage #*"
                                           << "Body of passage x" << 0;
    QTest::newRow("class") << "*[xo]f*"
                           << "Body of" << 1;
    // The letter before the f must be something other than o, and in "of" there is none.
    QTest::newRow("negated class") << "*[!o]f*"
                                   << "of" << 0;
    QTest::newRow("range with upper case") << "[a-c]*"
                                           << "Body" << 1;
    QTest::newRow("empty class matches nothing") << "a[]b"
                                                 << "ab" << 1;
    QTest::newRow("negated empty class is any one") << "a[!]b"
                                                    << "axb" << 1;
    QTest::newRow("star inside a class") << "*[*]*"
                                         << "a*b" << 1;
    QTest::newRow("closing bracket alone") << "*]*"
                                           << "a]b" << 1;
    QTest::newRow("unclosed bracket") << "*[ab*"
                                      << "ab" << -1;
    QTest::newRow("backward range") << "*[z-a]*"
                                    << "ab" << -1;
    // Without stars the pattern must cover the text from end to end, which is why applySearch()
    // adds one on each side.
    QTest::newRow("whole text") << "body"
                                << "body of" << 0;
    // The b is a literal of its own because a hexadecimal escape takes in every digit that
    // follows, and "\x80b" would be read as one number.
    QTest::newRow("one character beyond the first plane") << "a?b"
                                                          << QString::fromUtf8("a\xF0\x9F\x98\x80"
                                                                               "b")
                                                          << 1;
}

void WalkTest::modelPatterns()
{
    QFETCH(QString, pattern);
    QFETCH(QString, text);
    QFETCH(int, expected);
    const std::optional<ModelPattern> compiled = ModelPattern::compile(pattern);
    // Folds two results into one number: -1 when the pattern does not compile, otherwise 1 or 0
    // for the match.
    QCOMPARE(compiled ? int(compiled->matches(text)) : -1, expected);
}

void WalkTest::randomWalk_data()
{
    QTest::addColumn<BookCase>("book");
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("actions");

    const int actions = environmentNumber("VELMOR_WALK_ACTIONS", 1500);
    // -1 means that no seed was given and each book takes the next number from 1. A given seed is
    // used on all the books.
    const int seed = environmentNumber("VELMOR_WALK_SEED", -1);
    QString why;
    std::vector<BookCase> books = {{QStringLiteral("standard book"), standardBookRows(), {}},
                                   {QStringLiteral("variant book"), variantBookRows(), {}}};
    books.push_back({QStringLiteral("short Jet 3 book"), shortBookRows(), {}, JetVersion::Jet3});
    if (std::optional<BookCase> sample = sampleBook(&why))
        books.push_back(*sample);
    else
        qInfo().noquote() << "no walk on the sample book:" << why;
    // The sample book comes last, so its absence does not shift the seeds of the other three.
    quint32 nextSeed = 1;
    for (const BookCase& book : books) {
        const quint32 s = seed >= 0 ? quint32(seed) : nextSeed++;
        QTest::addRow("%s, seed %u", qPrintable(book.name), s) << book << s << actions;
    }
}

void WalkTest::randomWalk()
{
    QFETCH(BookCase, book);
    QFETCH(quint32, seed);
    QFETCH(int, actions);

    // Used for drawing the search texts. Each Walk builds its own model from the same rows.
    const BookModel model(book.rows);
    ActionSource source(seed, model);
    // The whole list is drawn before the program starts and does not depend on what the window
    // does, so any part of it can be run again alone.
    std::vector<Action> list;
    for (int i = 0; i < actions; ++i)
        list.push_back(source.next());
    // Twelve combinations of four ways to end and three places for Escape. The seeds 1 to 4 give
    // the close box, Escape in the search box, Ctrl+X and Exit, so a full run without a given seed
    // tries each way once.
    const int ending = int(seed % 12);

    const Outcome outcome = run(book, list, ending);
    if (outcome.error.isEmpty())
        return;

    // Keeps the actions up to and including the one that failed. When the ending failed, failedAt
    // equals the size of the list, and the minimum stops the end from going one too far.
    std::vector<Action> failing(
        list.begin(),
        list.begin() + std::min<qsizetype>(qsizetype(list.size()), outcome.failedAt + 1));
    const std::vector<Action> shortest = shrink(book, failing, ending, 60000);
    // Run once more for its message, since the shortened list may fail in another way than the
    // full one did.
    const Outcome again = run(book, shortest, ending);
    QStringList report;
    report << QStringLiteral("%1, seed %2: action %3 of %4 failed: %5")
                  .arg(book.name)
                  .arg(seed)
                  .arg(outcome.failedAt + 1)
                  .arg(list.size())
                  .arg(outcome.error);
    report << QStringLiteral("shortest list that still fails (%1 actions, ending %2): %3")
                  .arg(shortest.size())
                  .arg(ending)
                  .arg(again.error);
    for (std::size_t i = 0; i < shortest.size(); ++i)
        report << QStringLiteral("  %1. %2").arg(i + 1).arg(shortest[i].describe());
    QFAIL(qPrintable(report.join(QLatin1Char('\n'))));
}

// An assistive technology opens a drop-down list through its accessible
// action, with no key or mouse event on the list itself; picking the entry that
// is already selected must still jump, as it does when the reader opens the
// list with the mouse or Alt+Down.
void WalkTest::pickingTheSelectedEntryFromAListOpenedByAnAssistant()
{
    ProgramRun run;
    QVERIFY(!writeBookFile(run.bookDir(), standardBookRows()).isEmpty());
    frmMain* main = run.start();
    QVERIFY(main);
    main->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(main));
    QCOMPARE(main->cboSection->currentIndex(), 0);
    // The reader starts on the first record, while entry 0 jumps to the second. That makes the
    // jump visible although the selected entry does not change.
    QCOMPARE(main->recordset()->position(), 0);

    QComboBox* list = main->cboSection;
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(list);
    QVERIFY(accessible && accessible->actionInterface());
    accessible->actionInterface()->doAction(QAccessibleActionInterface::showMenuAction());
    QAbstractItemView* view = list->view();
    QVERIFY(QTest::qWaitForWindowExposed(view->window()));
    // Makes the entry current in the open list, so that Enter picks the very entry the closed list
    // already shows.
    view->setCurrentIndex(view->model()->index(0, 0));
    QTest::keyClick(view, Qt::Key_Return);
    ProgramRun::settle();

    QVERIFY(!view->window()->isVisible());
    // The page of the second record. Had the jump been left out because the selection did not
    // change, the first record's page would still be here.
    QCOMPARE(main->pageText(), QStringLiteral("1. Arabic 1\r\n\r\nBody of Arabic passage 1."));
}

QTEST_MAIN(WalkTest)
#include "tst_walk.moc"
