// SPDX-License-Identifier: GPL-3.0-or-later
#include "printing.h"
#include "scripted_platform.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QPrinter>
#include <QPrinterInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <pwd.h>
#include <unistd.h>

namespace {

// Tests that judge printing by the PDF it produces, read back with poppler tools, apart from one
// that checks a QPrinter's settings directly. Most queue an answer for the print chooser on the
// scripted platform, call printPage and then examine the file at the path named in that answer, so
// the answer has to be queued first. The last test bypasses the chooser and sends a job to a CUPS
// queue. init() gives each data row its own platform and temporary directory, and cleanup() looks
// for leftover windows and messages before releasing them.
const QString kQueue = QStringLiteral("VelmorPDF");

// Separates lines without ending the last one: {"a", "", "b"} becomes "a\r\n\r\nb", so an empty
// string in the list makes a blank line.
QString crlf(const QStringList& lines)
{
    return lines.join(QStringLiteral("\r\n"));
}

// Runs a poppler tool; an empty result and a test failure when it fails.
QString runTool(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    // waitForFinished is false both when the tool cannot start and when it runs past 30 seconds.
    // The exit code means something only after a normal exit, so it is tested last.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        qWarning().noquote() << program << arguments.join(' ')
                             << "failed:" << process.readAllStandardError();
        return {};
    }
    return QString::fromUtf8(process.readAllStandardOutput());
}

// Width and height in points of every page, from pdfinfo.
QList<QSizeF> pageSizes(const QString& pdf)
{
    // The page range makes pdfinfo print one size line for each page; without it there is a single
    // "Page size:" line, which the pattern below does not match. A last page beyond the end is cut
    // to the real page count.
    const QString info =
        runTool(QStringLiteral("pdfinfo"), {QStringLiteral("-f"), QStringLiteral("1"),
                                            QStringLiteral("-l"), QStringLiteral("9999"), pdf});
    // MultilineOption lets ^ match at the start of each output line. "Page    2 size: 595 x 842
    // pts (A4)" gives QSizeF(595, 842).
    static const QRegularExpression size(
        QStringLiteral(R"(^Page\s+\d+\s+size:\s+([\d.]+)\s+x\s+([\d.]+)\s+pts)"),
        QRegularExpression::MultilineOption);
    QList<QSizeF> sizes;
    for (auto it = size.globalMatch(info); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        sizes.append(QSizeF(m.captured(1).toDouble(), m.captured(2).toDouble()));
    }
    return sizes;
}

// The text of each page, as laid out on it.
QStringList pageTexts(const QString& pdf)
{
    QStringList pages =
        runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})
            .split(QLatin1Char('\f'));
    // pdftotext ends every page with a form feed, so two pages split into three parts, the last
    // one empty. Only that one part is dropped, so a blank final page still counts. After a failed
    // run the single empty part goes and the list is empty.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The names of the fonts the PDF uses, subset prefixes removed.
QStringList fontNames(const QString& pdf)
{
    const QStringList lines = runTool(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n'));
    QStringList names;
    // The first two lines of pdffonts output are the column titles and a row of dashes.
    for (const QString& line : lines.mid(2)) {
        const QString name = line.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
        if (!name.isEmpty())
            names.append(name.section(QLatin1Char('+'), -1));
    }
    return names;
}

bool printWindowExists()
{
    // Hidden top-level widgets are listed too, so a print window that was closed but not deleted
    // still counts as existing.
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->objectName() == QLatin1String("frmPrint");
    });
}

// The folders cups-pdf writes into for the current user: its Out setting with
// ${HOME} read from the user database, and the folder for anonymous jobs.
QStringList cupsPdfFolders()
{
    // These values stand when the configuration cannot be read or does not set the key.
    QString out = QStringLiteral("${HOME}/PDF");
    QString anonymous = QStringLiteral("/var/spool/cups-pdf/ANONYMOUS");
    QFile conf(QStringLiteral("/etc/cups/cups-pdf.conf"));
    if (conf.open(QIODevice::ReadOnly | QIODevice::Text)) {
        for (const QString& line : QString::fromUtf8(conf.readAll()).split(QLatin1Char('\n'))) {
            const QStringList words =
                line.trimmed().split(QRegularExpression(QStringLiteral("\\s+")));
            // Exactly two words are required and the first must be the bare key, so a
            // commented-out "#Out /some/folder" is passed over. If a key is repeated, the last
            // line wins.
            if (words.size() == 2 && words[0] == QLatin1String("Out"))
                out = words[1];
            else if (words.size() == 2 && words[0] == QLatin1String("AnonDirName"))
                anonymous = words[1];
        }
    }
    // When the user has no entry in the database, ${HOME} stays in the path unreplaced.
    if (const passwd* user = getpwuid(getuid()))
        out.replace(QStringLiteral("${HOME}"), QString::fromLocal8Bit(user->pw_dir));
    out.replace(QStringLiteral("${USER}"), qEnvironmentVariable("USER"));
    return {out, anonymous};
}

} // namespace

// Qt Test runs the private slots as tests, calling a test once for each row that its _data slot
// adds, with init() before and cleanup() after each row.
class TestPrinting : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void copiesAndOrientation_data();
    void copiesAndOrientation();
    void printsInArialWhateverTheDisplayFont();
    void namesTheJobAfterTheCaption_data();
    void namesTheJobAfterTheCaption();
    void printsOnlyWhatFitsTheBox_data();
    void printsOnlyWhatFitsTheBox();
    void failuresPrintNothing_data();
    void failuresPrintNothing();
    void preparePrinter_data();
    void preparePrinter();
    void printsThroughACupsQueue();

private:
    QString printThroughChooser(const QString& text, int copies,
                                QPageLayout::Orientation orientation, QWidget* parent = nullptr);

    // Optional, so that init() can build a new platform for each row and cleanup() can destroy it
    // at a chosen moment. The directory below is handled in the same way.
    std::optional<ScopedScriptedPlatform> m_platform;
    std::optional<QTemporaryDir> m_dir;
};

void TestPrinting::initTestCase()
{
    // A failure in initTestCase() keeps Qt Test from running the test functions, so a missing tool
    // is reported once instead of as a string of puzzling PDF mismatches.
    for (const char* tool : {"pdfinfo", "pdftotext", "pdffonts"})
        QVERIFY2(!QStandardPaths::findExecutable(QString::fromLatin1(tool)).isEmpty(),
                 "poppler-utils is not installed: run scripts/setup.sh --tests");
}

void TestPrinting::init()
{
    // Starting afresh is what lets tests expect exactly one printer request and, after a failure,
    // an entirely empty directory.
    m_platform.emplace();
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
}

void TestPrinting::cleanup()
{
    // Checked after the failure rows as well as the successful ones, so an error path that leaves
    // the window behind is caught here.
    QVERIFY2(!printWindowExists(), "the print window is still there");
    QVERIFY((*m_platform)->messages.isEmpty());
    m_platform.reset();
    m_dir.reset();
    QApplication::setFont(QFont());
}

// Queues a single chooser answer, prints, and returns the path given in that answer. The path is
// returned whether or not a file was written, and a second call in the same test would use the
// same name.
QString TestPrinting::printThroughChooser(const QString& text, int copies,
                                          QPageLayout::Orientation orientation, QWidget* parent)
{
    const QString pdf = m_dir->filePath(QStringLiteral("page.pdf"));
    (*m_platform)->printerAnswers.push_back(PrinterAnswer{pdf, copies, orientation});
    printPage(parent, text, &platform());
    return pdf;
}

void TestPrinting::copiesAndOrientation_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<QPageLayout::Orientation>("orientation");

    QTest::newRow("one copy, portrait") << 1 << QPageLayout::Portrait;
    QTest::newRow("three copies") << 3 << QPageLayout::Portrait;
    QTest::newRow("landscape chosen") << 1 << QPageLayout::Landscape;
    QTest::newRow("two copies, landscape chosen") << 2 << QPageLayout::Landscape;
}

// One page per copy, each the whole page, always portrait.
void TestPrinting::copiesAndOrientation()
{
    QFETCH(int, copies);
    QFETCH(QPageLayout::Orientation, orientation);

    const QString text =
        crlf({QStringLiteral("1: The first passage"), QStringLiteral("Fear not the road"),
              QString(), QStringLiteral("2: The second passage")});
    const QString pdf = printThroughChooser(text, copies, orientation);

    // The chooser must be shown exactly once, however many copies are asked for.
    QCOMPARE((*m_platform)->printerRequests.size(), 1);
    const QList<QSizeF> sizes = pageSizes(pdf);
    // Copies appear in the PDF as repeated pages: three copies of this one-page text make three
    // pages.
    QCOMPARE(sizes.size(), copies);
    for (const QSizeF& size : sizes)
        QVERIFY2(size.height() > size.width(), "a page is not portrait");
    const QStringList pages = pageTexts(pdf);
    QCOMPARE(pages.size(), copies);
    // Blank lines and indentation are removed, so the four input lines, one of them empty, are
    // compared as three. This checks wording and order, not spacing.
    for (const QString& page : pages) {
        const QStringList lines = page.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        QStringList trimmed;
        for (const QString& line : lines)
            if (!line.trimmed().isEmpty())
                trimmed.append(line.trimmed());
        QCOMPARE(trimmed, QStringList({QStringLiteral("1: The first passage"),
                                       QStringLiteral("Fear not the road"),
                                       QStringLiteral("2: The second passage")}));
    }
}

void TestPrinting::printsInArialWhateverTheDisplayFont()
{
    // Family, size and weight all differ from the expected print font, so a display font leaking
    // into the page would show up in the PDF's font list.
    QFont display(QStringLiteral("DejaVu Serif"));
    display.setPointSize(24);
    display.setBold(true);
    QApplication::setFont(display);

    const QString pdf =
        printThroughChooser(QStringLiteral("Whatever the reader chose"), 1, QPageLayout::Portrait);

    const QStringList fonts = fontNames(pdf);
    // Without this check an empty list would pass the loop below without testing anything.
    QVERIFY(!fonts.isEmpty());
    // Liberation Sans has Arial's metrics and commonly stands in for it on Linux. Its name must
    // match exactly, so "LiberationSans-Bold" fails, while the Arial prefix also admits "ArialMT".
    for (const QString& font : fonts)
        QVERIFY2(font == QLatin1String("LiberationSans") || font.startsWith(QLatin1String("Arial")),
                 qPrintable(QStringLiteral("font in the PDF: ") + font));
}

void TestPrinting::namesTheJobAfterTheCaption_data()
{
    QTest::addColumn<QString>("caption"); // of the window printed from; empty: none
    QTest::addColumn<bool>("fromChild");  // asked from a control inside it
    QTest::addColumn<QString>("title");

    const QString arabic = QStringLiteral("Velmor Words: From the Arabic");
    QTest::newRow("the main window") << arabic << false << arabic;
    // Printing from a child control must take the caption of the window around it, not the
    // control's own empty title.
    QTest::newRow("a control in it") << arabic << true << arabic;
    QTest::newRow("a window without a caption") << QString() << false << QStringLiteral("Velmor");
}

// The job's name is the PDF's title.
void TestPrinting::namesTheJobAfterTheCaption()
{
    QFETCH(QString, caption);
    QFETCH(bool, fromChild);
    QFETCH(QString, title);

    QWidget window;
    window.setWindowTitle(caption);
    auto* control = new QWidget(&window);
    const QString pdf = printThroughChooser(QStringLiteral("A page"), 1, QPageLayout::Portrait,
                                            fromChild ? control : &window);

    // [ \t]* cannot cross a line end as \s* could, so an empty title captures nothing rather than
    // the text of the next line.
    static const QRegularExpression titleLine(QStringLiteral(R"(^Title:[ \t]*(.*)$)"),
                                              QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = titleLine.match(runTool(QStringLiteral("pdfinfo"), {pdf}));
    QVERIFY(m.hasMatch());
    QCOMPARE(m.captured(1).trimmed(), title);
}

void TestPrinting::printsOnlyWhatFitsTheBox_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("firstLine");
    QTest::addColumn<QString>("lastPrinted");
    QTest::addColumn<QString>("notPrinted");

    // 120 short lines: the box shows the first few dozen, from the top.
    QStringList lines;
    for (int i = 1; i <= 120; ++i)
        lines.append(QStringLiteral("Line %1").arg(i, 3, 10, QLatin1Char('0')));
    QTest::newRow("too many lines") << crlf(lines) << QStringLiteral("Line 001")
                                    << QStringLiteral("Line 033") << QStringLiteral("Line 040");

    // One paragraph wider than the box wraps at its width instead of being cut.
    QStringList words;
    for (int i = 1; i <= 60; ++i)
        words.append(QStringLiteral("word%1").arg(i));
    QTest::newRow("a long line") << words.join(QLatin1Char(' ')) << QStringLiteral("word1 ")
                                 << QStringLiteral("word60") << QString();
}

void TestPrinting::printsOnlyWhatFitsTheBox()
{
    QFETCH(QString, text);
    QFETCH(QString, firstLine);
    QFETCH(QString, lastPrinted);
    QFETCH(QString, notPrinted);

    const QString pdf = printThroughChooser(text, 1, QPageLayout::Portrait);

    const QStringList pages = pageTexts(pdf);
    QCOMPARE(pages.size(), 1);
    const QStringList lines = pages.first().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QVERIFY(!lines.isEmpty());
    QVERIFY2(lines.first().trimmed().startsWith(firstLine.trimmed()), qPrintable(lines.first()));
    QVERIFY2(pages.first().contains(lastPrinted), qPrintable(pages.first()));
    // An empty value means the row expects everything to be printed, as the wrapped paragraph
    // does.
    if (!notPrinted.isEmpty())
        QVERIFY2(!pages.first().contains(notPrinted), qPrintable(pages.first()));
    // For the single long paragraph this is the proof of wrapping: its input has no line breaks,
    // yet several lines come out.
    QVERIFY(lines.size() > 1);
}

void TestPrinting::failuresPrintNothing_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("copies");

    QTest::newRow("Cancel") << true << QStringLiteral("page.pdf") << 1;
    QTest::newRow("a file that cannot be written")
        << false << QStringLiteral("no-such-folder/page.pdf") << 1;
    // 40000 is above 32767, the largest signed 16-bit value. The exact limit is tested in
    // preparePrinter().
    QTest::newRow("more copies than 16 bits hold") << false << QStringLiteral("page.pdf") << 40000;
}

// Nothing printed, no message, and no print window left behind (cleanup()).
void TestPrinting::failuresPrintNothing()
{
    QFETCH(bool, cancel);
    QFETCH(QString, file);
    QFETCH(int, copies);

    const QString pdf = m_dir->filePath(file);
    // nullopt is the scripted chooser's form of Cancel; the other rows fail after an answer has
    // been accepted.
    if (cancel)
        (*m_platform)->printerAnswers.push_back(std::nullopt);
    else
        (*m_platform)->printerAnswers.push_back(PrinterAnswer{pdf, copies, QPageLayout::Portrait});

    printPage(nullptr, QStringLiteral("Not to be printed"), &platform());

    QCOMPARE((*m_platform)->printerRequests.size(), 1);
    QVERIFY(!QFile::exists(pdf));
    // Listing the whole directory also catches output left under a name other than the requested
    // one.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

// The rows sit on both edges of the accepted range: 32767 passes, while 32768 and 0 are refused.
void TestPrinting::preparePrinter_data()
{
    QTest::addColumn<int>("copies");
    QTest::addColumn<bool>("accepted");

    QTest::newRow("1") << 1 << true;
    QTest::newRow("32767") << 32767 << true;
    QTest::newRow("32768") << 32768 << false;
    QTest::newRow("0") << 0 << false;
}

void TestPrinting::preparePrinter()
{
    QFETCH(int, copies);
    QFETCH(bool, accepted);

    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    // Landscape and two copies differ from what an accepted call must set, so it is visible
    // whether PreparePrinter changed the printer. A refused call must leave both as they are here.
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setCopyCount(2);

    bool failed = false;
    try {
        PreparePrinter(printer, copies);
    } catch (const PrintError&) {
        failed = true;
    }
    QCOMPARE(failed, !accepted);
    // The font values are expected after a refusal too, whereas ScaleMode is checked only when the
    // count is accepted.
    QCOMPARE(printerProperties().FontName, QStringLiteral("arial"));
    QCOMPARE(printerProperties().FontSize, 12.0);
    if (accepted) {
        QCOMPARE(printer.copyCount(), copies);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Portrait);
        QCOMPARE(printerProperties().ScaleMode, 4);
    } else {
        QCOMPARE(printer.copyCount(), 2);
        QCOMPARE(printer.pageLayout().orientation(), QPageLayout::Landscape);
    }
}

// The whole way through a real print queue: Qt's CUPS support, the scheduler,
// and the cups-pdf back end, which writes a PDF named after the job.
void TestPrinting::printsThroughACupsQueue()
{
    const QPrinterInfo queue = QPrinterInfo::printerInfo(kQueue);
    // The queue is optional on a machine, so its absence skips the test instead of failing it.
    if (queue.isNull())
        QSKIP("no CUPS queue VelmorPDF: run scripts/cups-pdf-queue.sh as root to make one");

    // A random 64-bit number as 16 hex digits, for example "velmortest00000000000000ff" for 255,
    // keeps a PDF from an earlier run from being taken for this one.
    const QString job =
        QStringLiteral("velmortest%1")
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
    QPrinter printer(queue, QPrinter::HighResolution);
    // The name has to be set before printing starts, because the job is submitted under it and the
    // PDF is later searched for by it.
    printer.setDocName(job);
    PrintText(printer, crlf({QStringLiteral("Printed through the queue"), job}));

    const QStringList folders = cupsPdfFolders();
    QString found;
    QString text;
    // The scheduler works in the background after PrintText returns, so the folders are polled
    // until text can be read or 60 seconds have passed. The limit is tested between rounds, so a
    // slow pdftotext can overrun it.
    for (QDeadlineTimer deadline(60000); !deadline.hasExpired() && text.isEmpty();) {
        for (const QString& folder : folders) {
            // Wildcards on both sides allow for anything the back end adds around the job name.
            const QStringList names =
                QDir(folder).entryList({QStringLiteral("*%1*.pdf").arg(job)}, QDir::Files);
            if (!names.isEmpty())
                found = QDir(folder).filePath(names.first());
        }
        if (!found.isEmpty()) {
            // The file may be found while it is still being written. A failed read is therefore
            // expected, and is retried in the next round without the warning runTool would log.
            QProcess pdftotext;
            pdftotext.start(QStringLiteral("pdftotext"),
                            {QStringLiteral("-layout"), found, QStringLiteral("-")});
            if (pdftotext.waitForFinished(30000) && pdftotext.exitCode() == 0)
                text = QString::fromUtf8(pdftotext.readAllStandardOutput());
        }
        if (text.isEmpty())
            QThread::msleep(250);
    }
    QVERIFY2(!found.isEmpty(), qPrintable(QStringLiteral("no PDF of job %1 in %2 within 60 s")
                                              .arg(job, folders.join(QStringLiteral(", ")))));
    // Removed before the text is checked, so a failed comparison does not leave the file in the
    // user's folder.
    QFile::remove(found);
    QVERIFY2(text.contains(QStringLiteral("Printed through the queue")), qPrintable(text));
    QVERIFY2(text.contains(job), qPrintable(text));
}

// QTEST_MAIN creates the QApplication that the widgets and fonts here need. The include after it
// supplies the meta-object code, as the Q_OBJECT class is declared in a source file.
QTEST_MAIN(TestPrinting)
#include "tst_printing.moc"
