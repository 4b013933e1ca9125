// SPDX-License-Identifier: GPL-3.0-or-later
// Start-up as a whole: the first run, stored settings that break it, a missing
// database, and which ways of ending keep the settings.
#include "fixtures.h"
#include "frm_splash.h"
#include "globals.h"
#include "main_window.h"
#include "recordset.h"
#include "scripted_platform.h"
#include "settings.h"
#include "startup.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace {

// Runs StartUp in a fresh temporary directory for each test and checks the window, the messages
// and the settings file that result. init points the configuration path and the current directory
// there, resets the global state and installs a scripted platform, which records messages and
// whether the program ended; cleanup takes the windows, platform and directory down again. A test
// writes its book and ini file before it calls StartUp, then drives or closes the window. Settings
// are checked in the file itself, as raw bytes or through QSettings, and not only in memory.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The configuration directory does not exist yet in a fresh test directory, so it is made first.
// The file is closed, and so flushed, when f goes out of scope, before the test goes on to
// StartUp.
void writeIni(const QString& path, const QByteArray& body)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(body);
}

// Opens the file anew on each call. A missing file or key gives an empty string, so a comparison
// with a real value also proves that something was saved.
QString storedValue(const QString& key)
{
    QSettings s(settingsFilePath(), QSettings::IniFormat);
    return s.value(QStringLiteral("Settings/") + key).toString();
}

// Hidden splash windows are left out, as topLevelWidgets lists them too. The pointers are borrowed
// and hold only while the windows live.
QList<frmSplash*> splashWindows()
{
    QList<frmSplash*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* s = qobject_cast<frmSplash*>(w); s && s->isVisible())
            found << s;
    return found;
}

} // namespace

class StartupTest : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void firstRunShowsTheDefaultsAndSavesThemOnClose();
    void bigBookReadInPartsStartsUp();
    void storedSettingsThatEndStartUp_data();
    void storedSettingsThatEndStartUp();
    void storedBoldOfOneIsKept();
    void missingDatabaseSavesAndEnds();
    void splashIsCentredWhileStarting();
    void escapeAfterChangingThePageSizeKeepsTheStoredValue();
    void exitSavesTheChangedPageSize();

private:
    // Optional, so that init can build a new directory for each test and cleanup can remove it at
    // a chosen moment.
    std::optional<QTemporaryDir> m_dir;
    QString m_oldCwd;
    std::optional<ScopedScriptedPlatform> m_platform;
    // Turns null if the window is deleted elsewhere, so the delete in cleanup cannot free it
    // twice.
    QPointer<frmMain> m_main;

    // The "config" part must stay the same as the directory init puts in XDG_CONFIG_HOME;
    // otherwise writeIni would prepare a file that start-up does not read.
    QString iniPath() const { return m_dir->filePath(QStringLiteral("config/Velmor/Velmor.ini")); }
    void writeBook() { QVERIFY(!writeBookFile(m_dir->path(), standardBookRows()).isEmpty()); }
};

void StartupTest::init()
{
    m_dir.emplace();
    QVERIFY(m_dir->isValid());
    qputenv("XDG_CONFIG_HOME", m_dir->filePath(QStringLiteral("config")).toUtf8());
    m_oldCwd = QDir::currentPath();
    QDir::setCurrent(m_dir->path());
    m_platform.emplace();
    // These globals outlive a test object's windows, so values changed by one test would reach the
    // next without this reset.
    gSettings = defaultSettings();
    gBusy = false;
    gStartingUp = false;
}

void StartupTest::cleanup()
{
    delete m_main;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // deleteLater keeps the pointers in the list valid through the loop, even where destroying
        // one window would destroy another.
        if (!w->parentWidget())
            w->deleteLater();
    }
    // No event loop is sure to run before the next test, so the deferred deletions are carried out
    // here, while the platform and directory still exist.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_platform.reset();
    // The current directory is moved away before the temporary one is removed, since some systems
    // refuse to remove a directory in use.
    QDir::setCurrent(m_oldCwd);
    m_dir.reset();
}

void StartupTest::firstRunShowsTheDefaultsAndSavesThemOnClose()
{
    writeBook();
    m_main = StartUp();
    QVERIFY(m_main);
    QVERIFY(!(*m_platform)->ended());
    QCOMPARE((*m_platform)->messageTexts(), QStringList());
    QVERIFY(!gStartingUp);
    QVERIFY(splashWindows().isEmpty());

    QCOMPARE(m_main->windowTitle(), QStringLiteral("Velmor Words: From the Arabic"));
    QCOMPARE(m_main->recordset()->position(), 0);
    const QFont font = m_main->txtVelmor->font();
    QCOMPARE(font.family(), QStringLiteral("Times New Roman"));
    QCOMPARE(font.pointSize(), 12);
    QVERIFY(!font.bold());
    QVERIFY(!font.italic());
    QCOMPARE(m_main->txtVelmor->palette().color(QPalette::Text), QColor(255, 255, 255));
    // The stored colours have blue in the high byte: BackColor 16711680 is 0xFF0000, which shows
    // as blue (0, 0, 255). ForeColor 16777215 is 0xFFFFFF, white either way.
    QCOMPARE(m_main->txtVelmor->palette().color(QPalette::Base), QColor(0, 0, 255));

    QVERIFY(m_main->optSection[0]->isChecked());
    QCOMPARE(m_main->cboSection->count(), 71);
    QCOMPARE(m_main->cboSection->currentText(), QStringLiteral("1"));
    for (int k = 1; k <= 10; ++k)
        QCOMPARE(m_main->mnuPara[k]->isChecked(), k == 1);
    QCOMPARE(m_main->focusWidget(), m_main->txtFind);

    // Start-up alone must not write the file; it first appears through the close below.
    QVERIFY(!QFile::exists(iniPath()));
    m_main->close();
    const QStringList expected = {
        "ForeColor=16777215", "BackColor=16711680", "FontName=Times New Roman", "FontSize=12",
        "FontBold=0",         "FontItalic=0",       "ParagraphsPerPage=1"};
    const QString saved = QString::fromUtf8(readFile(iniPath()));
    for (const QString& line : expected)
        QVERIFY2(saved.contains(line), qPrintable(saved));
}

// A book of many pages is read by several threads while the splash shows and
// the fonts warm up; the window starts on its first record with every row there.
void StartupTest::bigBookReadInPartsStartsUp()
{
    std::vector<BookRow> rows = standardBookRows();
    constexpr int extra = 20000;
    // The first number carries on from the standard rows, and the last header holds 20000, which
    // lets the test recognise the final record after moveLast.
    for (int k = 1; k <= extra; ++k)
        rows.push_back({kStandardBookRows + k, 300 + k, QStringLiteral("Appendix %1").arg(k),
                        QStringLiteral("Body of appendix passage %1, long enough to fill "
                                       "pages: %2")
                            .arg(k)
                            .arg(QString(120, QLatin1Char('x')))});
    const QString path = writeBookFile(m_dir->path(), rows);
    QVERIFY(!path.isEmpty());
    // Guards the test's own premise. The limit is 1048576 bytes, and the fill characters alone
    // come to 20000 * 120 = 2400000; a book made smaller would no longer be read in several parts.
    QVERIFY(QFileInfo(path).size() > 64 * 4096 * 4); // several parts

    m_main = StartUp();
    QVERIFY(m_main);
    QCOMPARE((*m_platform)->messageTexts(), QStringList());
    QCOMPARE(m_main->windowTitle(), QStringLiteral("Velmor Words: From the Arabic"));
    QCOMPARE(m_main->recordset()->position(), 0);
    QCOMPARE(m_main->recordset()->recordCount(), qsizetype(kStandardBookRows + extra));
    m_main->recordset()->moveLast();
    QCOMPARE(fieldText(m_main->recordset()->field(FieldHeader)),
             QStringLiteral("Appendix %1").arg(extra));
}

void StartupTest::storedSettingsThatEndStartUp_data()
{
    QTest::addColumn<QByteArray>("ini");
    // 0 and 11 lie just outside the page sizes 1 to 10 that the menu offers.
    QTest::newRow("ParagraphsPerPage 0") << QByteArray("[Settings]\nParagraphsPerPage=0\n");
    QTest::newRow("ParagraphsPerPage 11") << QByteArray("[Settings]\nParagraphsPerPage=11\n");
    QTest::newRow("FontSize abc") << QByteArray("[Settings]\nFontSize=abc\n");
    QTest::newRow("FontSize empty") << QByteArray("[Settings]\nFontSize=\n");
    // 4294967296 is 2^32, one more than an unsigned 32-bit number can hold.
    QTest::newRow("BackColor too big") << QByteArray("[Settings]\nBackColor=4294967296\n");
}

void StartupTest::storedSettingsThatEndStartUp()
{
    QFETCH(QByteArray, ini);
    // The book is present, so the failure can come only from the stored setting.
    writeBook();
    writeIni(iniPath(), ini);

    m_main = StartUp();

    QVERIFY((*m_platform)->ended());
    QCOMPARE((*m_platform)->messages.size(), 1);
    const ShownMessage& shown = (*m_platform)->messages.first();
    QCOMPARE(shown.icon, MessageIcon::Critical);
    QCOMPARE(shown.text, startUpFailureMessage());
    QVERIFY(shown.text.startsWith(QStringLiteral("Error:\r\n\r\nYou need Sarvanex in order for "
                                                 "this program to work. Get it by calling ")));
    // The file must be the same byte for byte: a start that fails on a setting neither corrects it
    // nor adds defaults.
    QCOMPARE(readFile(iniPath()), ini);
}

void StartupTest::storedBoldOfOneIsKept()
{
    writeBook();
    writeIni(iniPath(), "[Settings]\nFontBold=1\n");
    m_main = StartUp();
    QVERIFY(m_main);
    QVERIFY(m_main->txtVelmor->font().bold());
    m_main->close();
    // Closing writes the setting again, so this shows that 1 comes back as 1 and not as another
    // form of true.
    QCOMPARE(storedValue(QStringLiteral("FontBold")), QStringLiteral("1"));
}

void StartupTest::missingDatabaseSavesAndEnds()
{
    // No book is written first, which is the whole set-up of this case.
    m_main = StartUp();

    QVERIFY((*m_platform)->ended());
    const QList<ShownMessage>& shown = (*m_platform)->messages;
    QCOMPARE(shown.size(), 2);
    // The navigator's own report comes first, then the drawing failure.
    QVERIFY(shown[1].text.startsWith(QStringLiteral("Error: ")));
    QVERIFY(shown[1].text.contains(shown[0].text));
    QVERIFY(shown[1].text.contains(QStringLiteral(
        "\r\n\r\nMake sure VELMOR.MDB is in the same directory as the main program, VELMOR.EXE"
        "\r\n\r\nThis program will now exit. Info? write ")));
    QCOMPARE(shown[1].icon, MessageIcon::Critical);
    // The main window's unload ran before the message: the settings are saved.
    QCOMPARE(storedValue(QStringLiteral("ParagraphsPerPage")), QStringLiteral("1"));
}

void StartupTest::splashIsCentredWhileStarting()
{
    // With no database the navigator reports it while start-up runs, which
    // lets the test look at the screen at that moment.
    QList<QRect> seen;
    (*m_platform)->onMessage = [&](const ShownMessage&) {
        // Runs inside StartUp, at the moment of the message. The geometry is copied because the
        // splash may be gone when StartUp returns.
        for (frmSplash* s : splashWindows())
            seen << s->geometry();
    };
    m_main = StartUp();
    QVERIFY(!seen.isEmpty());
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const QRect splash = seen.first();
    // The left and right gaps may differ by one pixel when the spare width is odd: a splash 387
    // wide on a screen 800 wide leaves 413, split into 206 and 207.
    QVERIFY(qAbs((splash.left() - screen.left()) - (screen.right() - splash.right())) <= 1);
    QVERIFY(qAbs((splash.top() - screen.top()) - (screen.bottom() - splash.bottom())) <= 1);
}

void StartupTest::escapeAfterChangingThePageSizeKeepsTheStoredValue()
{
    writeBook();
    writeIni(iniPath(), "[Settings]\nParagraphsPerPage=2\n");
    m_main = StartUp();
    QVERIFY(m_main);
    m_main->mnuPara[5]->trigger();
    // The menu changes the setting in memory at once, while the file still holds 2. That
    // difference is what lets the last check tell whether Escape saved.
    QCOMPARE(gSettings.ParagraphsPerPage, qint16(5));
    m_main->activateWindow();
    // Shortcuts of a window fire only while it is active, so the key is not sent before that.
    QVERIFY(QTest::qWaitForWindowActive(m_main));
    QTest::keyClick(m_main->txtFind, Qt::Key_Escape);
    QVERIFY((*m_platform)->ended());
    QCOMPARE(storedValue(QStringLiteral("ParagraphsPerPage")), QStringLiteral("2"));
}

void StartupTest::exitSavesTheChangedPageSize()
{
    writeBook();
    m_main = StartUp();
    QVERIFY(m_main);
    m_main->mnuPara[4]->trigger();
    m_main->mnuFile[1]->trigger();
    QVERIFY((*m_platform)->ended());
    // No ini file existed before, so the 4 can only come from a save made on this way out, unlike
    // the Escape case above.
    QCOMPARE(storedValue(QStringLiteral("ParagraphsPerPage")), QStringLiteral("4"));
}

QTEST_MAIN(StartupTest)
#include "test_startup.moc"
