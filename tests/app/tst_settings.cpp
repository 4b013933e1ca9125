// SPDX-License-Identifier: GPL-3.0-or-later
#include "ini_file.h"
#include "scripted_platform.h"
#include "settings.h"
#include "tests.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <csignal>
#include <memory>
#include <random>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// An unreadable path and an empty file both compare equal to an empty array here, so tests that
// care whether the file exists ask QFile::exists as well. A folder at the path cannot be opened
// either and gives a null array, which failedSave relies on.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// Makes the parent folders first, since the settings folder does not exist yet in a fresh
// temporary config folder. Old content is cut off, not merged. The QFile closes on return, so its
// bytes can be read back from the path at once.
bool putFile(const QString& path, const QByteArray& content)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return false;
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

// Lets a data row name the number it checks. The 16-bit members widen to qint32 so that one column
// type serves them all. FontName is text and has no branch, and a misspelt key ends the process
// instead of passing as some number.
qint32 field(const SettingsRecord& r, const QString& name)
{
    if (name == QLatin1String("FontSize"))
        return r.FontSize;
    if (name == QLatin1String("FontBold"))
        return r.FontBold;
    if (name == QLatin1String("FontItalic"))
        return r.FontItalic;
    if (name == QLatin1String("ParagraphsPerPage"))
        return r.ParagraphsPerPage;
    if (name == QLatin1String("ForeColor"))
        return r.ForeColor;
    if (name == QLatin1String("BackColor"))
        return r.BackColor;
    qFatal("unknown field");
}

// The seven keys as the program adds them to a file, with the first-run values.
QByteArray addedKeys(const QByteArray& eol = "\n")
{
    // The order is the one in which a save adds missing keys, and it differs from the sorted order
    // of qsettingsStyle. Tests take a line out with replace() when the file already holds that
    // key: what is left is what the save must add.
    QByteArray out;
    for (const char* line : {"ForeColor=16777215", "BackColor=16711680", "FontName=Times New Roman",
                             "FontSize=12", "FontBold=0", "FontItalic=0", "ParagraphsPerPage=1"})
        out += QByteArray(line) + eol;
    return out;
}

// The section as QSettings wrote it (sorted keys), with FontSize given.
QByteArray qsettingsStyle(int fontSize = 12, const QByteArray& eol = "\n")
{
    // The header and its line break take 11 bytes with the default ending, so a test that calls
    // mid(11) on the result gets the key lines without the header.
    QByteArray out = "[Settings]" + eol;
    for (const QByteArray& line :
         {QByteArray("BackColor=16711680"), QByteArray("FontBold=0"), QByteArray("FontItalic=0"),
          QByteArray("FontName=Times New Roman"), "FontSize=" + QByteArray::number(fontSize),
          QByteArray("ForeColor=16777215"), QByteArray("ParagraphsPerPage=1")})
        out += line + eol;
    return out;
}

// Takes its argument by value because replace() changes it in place. The text must have bare LF
// endings: a CR LF already there would come out as CR CR LF.
QByteArray crlf(QByteArray text)
{
    return text.replace("\n", "\r\n");
}

// Files in the settings folder other than the settings and their lock:
// a failed save must not leave its temporary file behind.
QStringList strayFiles(const QString& settingsPath)
{
    // Hidden files are listed too, as a temporary file may have a name that starts with a dot. The
    // name "filler" is left out because SmallDisk::leaveFree puts that file there, not the save.
    const QFileInfo info(settingsPath);
    QStringList stray = QDir(info.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    stray.removeAll(info.fileName());
    stray.removeAll(info.fileName() + QStringLiteral(".lock"));
    stray.removeAll(QStringLiteral("filler"));
    return stray;
}

// A small tmpfs mounted on dir for the lifetime of the object, where the
// process may mount (root); mounted() tells.
class SmallDisk
{
public:
    // The folder must exist already. Size is the option text that tmpfs takes, such as "size=64k".
    // Failing to mount is no error here: the caller asks mounted() and skips its test.
    SmallDisk(const QString& dir, const char* size)
        : m_dir(QFile::encodeName(dir)),
          m_mounted(::mount("tmpfs", m_dir.constData(), "tmpfs", 0, size) == 0)
    {}
    // MNT_DETACH takes the disk out of the tree even while something on it is still open. It has
    // to be gone before the QTemporaryDir above it is removed, which holds because tests keep this
    // object as a local and cleanup() runs after they return.
    ~SmallDisk()
    {
        if (m_mounted)
            ::umount2(m_dir.constData(), MNT_DETACH);
    }
    // A copy would unmount the same folder a second time.
    SmallDisk(const SmallDisk&) = delete;
    SmallDisk& operator=(const SmallDisk&) = delete;

    bool mounted() const { return m_mounted; }

    // Remounting changes the flags in place, so the files already written stay and can still be
    // read. The kernel refuses this while a file on the disk is open for writing, so everything
    // must be closed before the call.
    bool makeReadOnly() const
    {
        return ::mount("tmpfs", m_dir.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, nullptr) == 0;
    }

    // Fills the disk with a file "filler" until exactly bytes are free.
    bool leaveFree(qint64 bytes) const
    {
        struct statvfs st = {};
        if (::statvfs(m_dir.constData(), &st) != 0)
            return false;
        // Counts the space open to ordinary users, in bytes. With 49152 bytes free and 4096 asked
        // for, the filler gets 45056 bytes. A negative result means that less than the wanted
        // space is free already, which no filler can mend.
        const qint64 toFill = qint64(st.f_bavail) * qint64(st.f_frsize) - bytes;
        if (toFill < 0)
            return false;
        // Flushing pushes Qt's buffer out to the disk, so a filler that did not fit makes this
        // function return false instead of failing unseen when the file closes.
        QFile filler(QString::fromLocal8Bit(m_dir) + QStringLiteral("/filler"));
        return filler.open(QIODevice::WriteOnly) &&
               filler.write(QByteArray(toFill, 'f')) == toFill && filler.flush();
    }

private:
    // Must stay declared before m_mounted: members are initialised in this order, and the mount
    // call that sets m_mounted reads m_dir.
    QByteArray m_dir;
    bool m_mounted;
};

// Lowers the process's largest file size, so that writing past it fails
// (EFBIG) as a write to a failing device does, and restores it.
class FileSizeLimit
{
public:
    // By default SIGXFSZ kills the process that writes past the limit, so it is ignored before the
    // limit goes down; the write then returns an error instead. Only the soft limit is lowered,
    // which lets an ordinary user raise it again up to the untouched hard limit.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit lowered = m_old;
        lowered.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &lowered);
    }
    // Undoes the constructor in reverse. With the limit back up before the old handler returns, no
    // write in between can raise the signal with its deadly default action in place.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }
    // Two owners would each restore the limit, the second perhaps while another limit is meant to
    // be in force.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_old = {};
    void (*m_oldHandler)(int) = nullptr;
};

// A [Settings] section after an unrelated one of about size bytes.
QByteArray largeFile(qsizetype size)
{
    // The bookmarks overshoot size by less than one line, and the settings section comes after
    // them. A save therefore has to carry all the earlier bytes across before it reaches its own
    // keys, which gives a failure or a kill time to strike in mid-write.
    QByteArray out = "; kept by hand\n[Bookmarks]\n";
    for (int i = 0; out.size() < size; ++i)
        out += "mark" + QByteArray::number(i) + "=chapter " + QByteArray::number(i % 153) + '\n';
    return out + qsettingsStyle();
}

} // namespace

// Checks loading and saving of the settings against real files, down to the byte. Qt Test runs
// each private slot once per row of its _data partner, with init() and cleanup() around every run,
// so each run has its own config folder and its own platform that records the messages shown. The
// usual path is to write a file, call LoadSettings, change the global gSettings, call SaveSettings
// and compare the file. LoadSettings and SaveSettings share gSettings and the path from
// settingsFilePath(), while readSettings and writeSettings take the path and record directly.
class TestSettings : public QObject
{
    Q_OBJECT

private:
    // Owns the folder that XDG_CONFIG_HOME points to and deletes it when reset. It is null while a
    // _data slot runs, because Qt Test calls those before init().
    std::unique_ptr<QTemporaryDir> m_config;
    // Made anew for each run, so a count of messages covers that run alone.
    std::unique_ptr<ScopedScriptedPlatform> m_platform;

    // A failing QVERIFY returns from this helper only. The run is marked as failed, but the test
    // that called it goes on.
    void writeIni(const QByteArray& content) { QVERIFY(putFile(settingsFilePath(), content)); }

    // A record unlike the defaults, to see that a failed load leaves it alone.
    static SettingsRecord marker()
    {
        SettingsRecord r;
        r.FontName = QStringLiteral("marker");
        r.FontSize = 99;
        return r;
    }

private slots:
    // The environment has to be set before anything asks for settingsFilePath(), or the tests
    // would read and write the settings of the user who runs them.
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        m_platform = std::make_unique<ScopedScriptedPlatform>();
        // gSettings is global and outlives a run, so values from the run before must be wiped
        // here.
        gSettings = SettingsRecord{};
    }

    // Runs after a failed or skipped test as well. The folder can only be deleted if its
    // permissions allow it, so tests that take them away give them back first.
    void cleanup()
    {
        m_platform.reset();
        m_config.reset();
    }

    void filePathFollowsXdgConfigHome_data()
    {
        QTest::addColumn<QByteArray>("value"); // "CONFIG" for the test's own folder
        QTest::addColumn<QString>("folder");   // "HOME" for the home folder
        QTest::newRow("absolute") << QByteArray("CONFIG") << QStringLiteral("CONFIG");
        // The XDG base directory rules treat a relative path as invalid, so the result has to be
        // the same as for an unset variable.
        QTest::newRow("relative, ignored") << QByteArray("config/here") << "HOME/.config";
        QTest::newRow("empty, the default") << QByteArray("") << "HOME/.config";
    }

    void filePathFollowsXdgConfigHome()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, folder);
        // The rows hold the words CONFIG and HOME because the temporary folder did not exist when
        // they were made. Both the input and the expected path are filled in here.
        qputenv("XDG_CONFIG_HOME", value == "CONFIG" ? QFile::encodeName(m_config->path()) : value);
        folder.replace(QLatin1String("CONFIG"), m_config->path())
            .replace(QLatin1String("HOME"), QDir::homePath());
        QCOMPARE(settingsFilePath(), folder + QStringLiteral("/Velmor/Velmor.ini"));
    }

    void firstRunLoadsDefaultsAndSavesAllSevenKeys()
    {
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
        // Loading from a missing file gives the defaults without making the file; only a save
        // creates it.
        QVERIFY(!QFile::exists(settingsFilePath()));

        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        QCOMPARE(fileBytes(settingsFilePath()), "[Settings]\n" + addedKeys());
        QCOMPARE((*m_platform)->messages.size(), 0);
    }

    void savedRecordLoadsBack_data()
    {
        QTest::addColumn<QString>("fontName");
        QTest::newRow("comma") << QStringLiteral("Caslon, \u00d6ld Face");
        QTest::newRow("blanks around") << QStringLiteral("  Gentium ");
        QTest::newRow("quoted") << QStringLiteral("\"Gentium\"");
        QTest::newRow("backslash and quote inside quotes")
            << QStringLiteral(" a\\\"b\\\\\"c\\x41 ");
        // The literal is split after \x7f because a C++ hexadecimal escape takes in every
        // hexadecimal digit that follows and would swallow the 1.
        QTest::newRow("control characters") << QStringLiteral("tab\there\x01\x7f"
                                                              "1\nline");
        // QSettings gives a leading at sign a meaning of its own, as in @ByteArray(...), and
        // doubles it to mean the sign itself. The next two rows are the doubled sign and the sign
        // with nothing after it, where dropping one character too many would show.
        QTest::newRow("at sign") << QStringLiteral("@ByteArray(Zed)");
        QTest::newRow("two at signs") << QStringLiteral("@@x");
        QTest::newRow("at sign alone") << QStringLiteral("@");
        QTest::newRow("backslashes that look like escapes") << QStringLiteral("C:\\new\\t\\x41");
        // If byte 1 were written as \x1 with a plain 1 after it, the reader would see \x11,
        // another character. The digit that follows has to be escaped or otherwise kept apart.
        QTest::newRow("a hexadecimal digit after a control character") << QStringLiteral("\x01"
                                                                                         "1f\x1b"
                                                                                         "9");
        QTest::newRow("empty") << QString();
        QTest::newRow("one quote") << QStringLiteral("\"");
        QTest::newRow("not BMP") << QStringLiteral("\U0001d49c Script");
        // A byte order mark is dropped only at the start of a file. At the start of a value it is
        // part of the name and must come back.
        QTest::newRow("byte order mark first") << QStringLiteral("\ufeffGentium");
    }

    void savedRecordLoadsBack()
    {
        QFETCH(QString, fontName);
        SettingsRecord r;
        r.FontName = fontName;
        // The numbers sit at the ends of their ranges: the lowest 16-bit value here and both
        // 32-bit limits in the colours. The lowest one is written as -2147483647 - 1 because
        // 2147483648 does not fit an int, even before the minus sign applies.
        r.FontSize = -32768;
        r.FontBold = -1;
        r.FontItalic = -1;
        r.ParagraphsPerPage = 10;
        r.ForeColor = -2147483647 - 1;
        r.BackColor = 2147483647;
        QVERIFY(writeSettings(settingsFilePath(), r));
        QCOMPARE(readSettings(settingsFilePath()), r);
        // One line per key, whatever the name holds.
        QCOMPARE(fileBytes(settingsFilePath()).count('\n'), 8);
    }

    // Values as QSettings, which wrote this file before, wrote them: each
    // reads back as the text it was.
    void filesQSettingsWroteLoadTheSame_data()
    {
        QTest::addColumn<QString>("fontName");
        // The names are UTF-8 bytes, turned into text by fromUtf8, and each one serves as the tag
        // of its own row. Several hold characters that mean something in an INI file: a comma, a
        // semicolon, an equals sign, a bracket, a percent sign.
        for (const char* name : {"Times New Roman",
                                 "DejaVu Sans Mono",
                                 "Caslon, \xc3\x96ld Face",
                                 " lead",
                                 "trail ",
                                 "a;b",
                                 "a=b",
                                 "#hash",
                                 "[br]",
                                 "a%b",
                                 "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e",
                                 "\xc2\xa0nbsp",
                                 "",
                                 "C:\\new\\t",
                                 "a\"b",
                                 "\"quoted\"",
                                 "x\\y, z",
                                 "tab\there",
                                 "\x01"
                                 "1f",
                                 "a\r\nb",
                                 "\x7f"
                                 "del",
                                 "@x",
                                 "@@x",
                                 "@",
                                 "@ByteArray(Zed)",
                                 "\xf0\x9d\x92\x9c Script"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }

    void filesQSettingsWroteLoadTheSame()
    {
        QFETCH(QString, fontName);
        {
            QVERIFY(QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath()));
            // QSettings may hold its changes in memory until it is destroyed. The inner block ends
            // its life, so the file is complete before it is read below.
            QSettings old(settingsFilePath(), QSettings::IniFormat);
            old.setValue(QStringLiteral("Settings/FontName"), fontName);
            old.setValue(QStringLiteral("Settings/FontSize"), QString::number(-7));
            old.setValue(QStringLiteral("Settings/ForeColor"), QString::number(255));
        }
        // Taken before the program saves, as the measure for the lines that must survive.
        const QByteArray written = fileBytes(settingsFilePath());
        LoadSettings();
        QCOMPARE(gSettings.FontName, fontName);
        QCOMPARE(gSettings.FontSize, qint16(-7));
        QCOMPARE(gSettings.ForeColor, 255);

        // Saved again, its lines stay as they were.
        gSettings.FontBold = 1;
        // FontBold was not in the file, so this save has to write something while the three stored
        // values are unchanged. That makes it a real test of whether their lines are left alone.
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        const QByteArray saved = fileBytes(settingsFilePath());
        // The order of lines may change and new ones may join them; each old line must still be
        // there with the line break right after its last byte.
        for (const QByteArray& line : written.split('\n')) {
            if (!line.isEmpty())
                QVERIFY2(saved.contains(line + '\n'), line.constData());
        }
        QCOMPARE(readSettings(settingsFilePath()), gSettings);
    }

    // The older version read only [Settings] and added it after a section the
    // reader had spelt otherwise; what it read there still counts.
    void fileQSettingsWroteBesideAReadersSection()
    {
        // Both spellings of the key carry numbers other than the 14 written below, so the result
        // tells which line was used.
        writeIni("[settings]\nFontSize=20\nfontsize=21\n[Other]\nx=1\n");
        {
            QSettings old(settingsFilePath(), QSettings::IniFormat);
            old.setValue(QStringLiteral("Settings/FontSize"), QString::number(14));
            old.setValue(QStringLiteral("Settings/ForeColor"), QString::number(255));
        }
        const QByteArray written = fileBytes(settingsFilePath());
        // Checks the ground the test stands on: the section spelt [settings] comes later in the
        // file. The 14 loaded below therefore wins by the exact spelling of its section, not by
        // being last.
        QVERIFY(written.indexOf("[Settings]") < written.indexOf("[settings]"));
        LoadSettings();
        QCOMPARE(gSettings.FontSize, qint16(14));
        QCOMPARE(gSettings.ForeColor, 255);

        SaveSettings();
        const QByteArray saved = fileBytes(settingsFilePath());
        // The save takes both old size lines out of [settings] and leaves that header standing
        // empty. In [Settings] the two keys already there keep their places, and the missing ones
        // follow, beginning with BackColor.
        QCOMPARE(saved.toLower().count("fontsize="), 1);
        QVERIFY(saved.contains("[Settings]\nFontSize=14\nForeColor=255\nBackColor=16711680\n"));
        QVERIFY(saved.endsWith("[settings]\n"));
        QCOMPARE(readSettings(settingsFilePath()), gSettings);
    }

    void valueIsTheTextItself_data()
    {
        QTest::addColumn<QByteArray>("value"); // as it stands after "FontName="
        QTest::addColumn<QString>("expected");
        // QSettings would read an unquoted comma as the separator of a list. Here the value is one
        // text, with the comma in it.
        QTest::newRow("comma") << QByteArray("Foo, Bar") << QStringLiteral("Foo, Bar");
        QTest::newRow("semicolon") << QByteArray("x ; y") << QStringLiteral("x ; y");
        // One at sign stays as it is, even in forms that QSettings would read as a special value.
        // Only a doubled sign loses one, as the rows further down show.
        QTest::newRow("@Invalid") << QByteArray("@Invalid()") << QStringLiteral("@Invalid()");
        QTest::newRow("@ByteArray")
            << QByteArray("@ByteArray(Zed)") << QStringLiteral("@ByteArray(Zed)");
        QTest::newRow("blanks trimmed") << QByteArray(" \t Gentium  ") << QStringLiteral("Gentium");
        QTest::newRow("quotes keep blanks")
            << QByteArray(" \"  Gentium \" ") << QStringLiteral("  Gentium ");
        // The value holds \F, which is not an escape QSettings writes, so the whole text is taken
        // as it stands. Decoding \n alone would break a path that somebody typed by hand.
        QTest::newRow("backslash unquoted")
            << QByteArray("C:\\Fonts\\new") << QStringLiteral("C:\\Fonts\\new");
        // \x41 is a plain letter A, which QSettings had no reason to escape here. One such
        // sequence makes the whole value literal, so the \t after it stays a backslash and a t.
        QTest::newRow("an escape QSettings did not write")
            << QByteArray("\\x41\\t") << QStringLiteral("\\x41\\t");
        // Every sequence here is one QSettings could have produced, so all are decoded. \x31 is
        // the digit 1, escaped only because it follows \x1 and would otherwise be read as part of
        // it; that is what sets it apart from \x41 in the row above.
        QTest::newRow("escapes as QSettings wrote them, unquoted")
            << QByteArray("a\\\\b\\\"c\\td\\x1\\x31")
            << QStringLiteral("a\\b\"c\td\x01"
                              "1");
        QTest::newRow("doubled at sign")
            << QByteArray("@@Invalid()") << QStringLiteral("@Invalid()");
        QTest::newRow("doubled at sign quoted")
            << QByteArray("\"@@a, b\"") << QStringLiteral("@a, b");
        QTest::newRow("escape QSettings did not write, quoted")
            << QByteArray("\"\\x41\"") << QStringLiteral("\\x41");
        QTest::newRow("escapes quoted") << QByteArray("\" x\\x1\\x39 \\\"q\\\" \\\\ \\t\"")
                                        << QStringLiteral(" x\x01"
                                                          "9 \"q\" \\ \t");
        // \q is unknown, so only the outer quotes go and the rest stays, including the last
        // backslash. That backslash does not turn the closing quote into part of the value.
        QTest::newRow("unknown escape quoted")
            << QByteArray("\"a\\qb\\\"") << QStringLiteral("a\\qb\\");
        QTest::newRow("quote on one side")
            << QByteArray("\"Gentium") << QStringLiteral("\"Gentium");
        QTest::newRow("empty quotes") << QByteArray("\"\"") << QString();
        // An empty name is a value and loads as one. It does not fall back to the default font,
        // and it is no error, unlike an empty number in storedNumbers.
        QTest::newRow("nothing") << QByteArray("") << QString();
        QTest::newRow("UTF-8") << QByteArray("Caf\xc3\xa9 Sans")
                               << QStringLiteral("Caf\u00e9 Sans");
        // A lone byte E9 is not valid UTF-8 and loads as the replacement character U+FFFD. Saving
        // must not write that character back; the garbage row of saveKeepsTheRestOfTheFile covers
        // this.
        QTest::newRow("not UTF-8")
            << QByteArray("Caf\xe9 Sans") << QStringLiteral("Caf\ufffd Sans");
        QTest::newRow("second equals sign") << QByteArray("a=b") << QStringLiteral("a=b");
    }

    void valueIsTheTextItself()
    {
        QFETCH(QByteArray, value);
        QFETCH(QString, expected);
        writeIni("[Settings]\nFontName=" + value + "\n");
        LoadSettings();
        QCOMPARE(gSettings.FontName, expected);
    }

    void storedNumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // as it stands in the file after '='
        QTest::addColumn<bool>("loads");
        QTest::addColumn<qint32>("expected");

        const QString size = QStringLiteral("FontSize");
        const QString back = QStringLiteral("BackColor");
        // A tie goes to the even neighbour: 12.5 gives 12, 13.5 gives 14 and -2.5 gives -2.
        // Anything past the tie rounds to the nearest number, so 12.51 gives 13.
        QTest::newRow("half rounds down to even") << size << QByteArray("12.5") << true << 12;
        QTest::newRow("half rounds up to even") << size << QByteArray("13.5") << true << 14;
        QTest::newRow("above half") << size << QByteArray("12.51") << true << 13;
        QTest::newRow("negative half") << size << QByteArray("-2.5") << true << -2;
        QTest::newRow("negative") << size << QByteArray("-1") << true << -1;
        QTest::newRow("plus sign") << size << QByteArray("+7") << true << 7;
        QTest::newRow("blanks around") << size << QByteArray("\" 3 \"") << true << 3;
        QTest::newRow("exponent") << size << QByteArray("1e1") << true << 10;
        QTest::newRow("leading point") << size << QByteArray(".5") << true << 0;
        QTest::newRow("trailing point") << size << QByteArray("5.") << true << 5;
        QTest::newRow("16-bit top") << size << QByteArray("32767") << true << 32767;
        // Rounding comes before the range check. This value rounds to -32768, which fits, while
        // 32767.5 further down rounds to 32768 and is refused.
        QTest::newRow("16-bit bottom halfway") << size << QByteArray("-32768.5") << true << -32768;
        QTest::newRow("32-bit top") << back << QByteArray("2147483647") << true << 2147483647;
        QTest::newRow("32-bit bottom")
            << back << QByteArray("-2147483648") << true << (-2147483647 - 1);
        // As a double this would be exactly 0.5 and round down to 0. The expected 1 needs the
        // decimal digits themselves to be compared with the half.
        QTest::newRow("just above half in decimal")
            << size << QByteArray("0.50000000000000001") << true << 1;
        // The same trap from below: the nearest double is 13.5, which would round to 14 instead of
        // 13.
        QTest::newRow("just below half in decimal")
            << size << QByteArray("13.4999999999999999") << true << 13;
        // Too small for a double, yet it is a proper number that rounds to 0, not an error.
        QTest::newRow("tiny exponent") << size << QByteArray("1e-400") << true << 0;
        QTest::newRow("small exponent") << size << QByteArray("1e-5") << true << 0;
        // The exponent does not fit a 64-bit integer, but zero times any power of ten is zero. The
        // same kind of exponent after a 1 is refused in the row named "endless exponent".
        QTest::newRow("zero with huge exponent")
            << size << QByteArray("0e99999999999999999999") << true << 0;
        QTest::newRow("leading zeros")
            << back << QByteArray("000000000000016711680") << true << 16711680;
        QTest::newRow("fraction exponent") << size << QByteArray("1.25e1") << true << 12;
        // Loading checks only that a number fits its type. Values of 0 and 11 come through
        // unchanged, so code that uses ParagraphsPerPage cannot count on loading to have limited
        // it.
        QTest::newRow("ParagraphsPerPage range not checked, zero")
            << QStringLiteral("ParagraphsPerPage") << QByteArray("0") << true << 0;
        QTest::newRow("ParagraphsPerPage range not checked, eleven")
            << QStringLiteral("ParagraphsPerPage") << QByteArray("11") << true << 11;
        QTest::newRow("32-bit top halfway down")
            << back << QByteArray("2147483646.5") << true << 2147483646;

        QTest::newRow("letters") << size << QByteArray("abc") << false << 0;
        QTest::newRow("empty") << size << QByteArray("") << false << 0;
        QTest::newRow("blanks only") << size << QByteArray("\"  \"") << false << 0;
        // 70000 fits 32 bits but not the 16 of FontSize. It has to be refused, as cutting it down
        // to 16 bits would give 4464.
        QTest::newRow("16-bit overflow") << size << QByteArray("70000") << false << 0;
        QTest::newRow("16-bit overflow by rounding") << size << QByteArray("32767.5") << false << 0;
        QTest::newRow("16-bit underflow") << size << QByteArray("-32769") << false << 0;
        QTest::newRow("32-bit overflow") << back << QByteArray("2147483648") << false << 0;
        QTest::newRow("32-bit overflow colour text")
            << QStringLiteral("ForeColor") << QByteArray("99999999999") << false << 0;
        QTest::newRow("trailing letters") << size << QByteArray("12pt") << false << 0;
        QTest::newRow("comma") << size << QByteArray("1,5") << false << 0;
        QTest::newRow("hexadecimal") << size << QByteArray("0x10") << false << 0;
        QTest::newRow("exponent without digits") << size << QByteArray("1e") << false << 0;
        QTest::newRow("infinity") << size << QByteArray("inf") << false << 0;
        QTest::newRow("huge exponent") << back << QByteArray("1e400") << false << 0;
        QTest::newRow("endless exponent")
            << back << QByteArray("1e99999999999999999999") << false << 0;
        // These bytes are the Arabic-Indic digits 1 and 2 in UTF-8. Unicode counts them as digits,
        // but only 0 to 9 are accepted.
        QTest::newRow("arabic-indic digits")
            << size << QByteArray("\xd9\xa1\xd9\xa2") << false << 0;
        // A semicolon after a value starts no comment, so the whole text is read as the number and
        // fails.
        QTest::newRow("inline comment") << size << QByteArray("12 ; big") << false << 0;
    }

    void storedNumbers()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, loads);
        QFETCH(qint32, expected);

        // FontName stands before the number under test. If loading filled the record as it went, a
        // bad number would leave "Gentium" in place of "marker", and the comparison below would
        // show it.
        writeIni("[Other]\nx=1\n\n[Settings]\nFontName=Gentium\n" + key.toLatin1() + '=' + value +
                 "\nExtra=kept\n");
        const QByteArray before = fileBytes(settingsFilePath());
        gSettings = marker();
        if (loads) {
            LoadSettings();
            QCOMPARE(field(gSettings, key), expected);
            QCOMPARE(gSettings.FontName, QStringLiteral("Gentium"));
        } else {
            // A number that cannot be read makes LoadSettings throw, and the record stays whole as
            // it was. A file that cannot be opened is treated differently: see
            // unreadableFileAtStartUp.
            QVERIFY_THROWS_EXCEPTION(SettingsError, LoadSettings());
            QCOMPARE(gSettings, marker());
        }
        // Loading must neither touch the file nor leave a lock beside it, whether it succeeded or
        // threw.
        QCOMPARE(fileBytes(settingsFilePath()), before);
        QVERIFY(!QFile::exists(settingsFilePath() + QStringLiteral(".lock")));
    }

    void namesIgnoreCase_data()
    {
        QTest::addColumn<QByteArray>("section");
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("upper") << QByteArray("SETTINGS") << QByteArray("FORECOLOR");
        QTest::newRow("lower") << QByteArray("settings") << QByteArray("forecolor");
        QTest::newRow("as read") << QByteArray("Settings") << QByteArray("Forecolor");
        QTest::newRow("as written") << QByteArray("Settings") << QByteArray("ForeColor");
        QTest::newRow("blanks in the brackets")
            << QByteArray(" Settings ") << QByteArray("ForeColor");
    }

    void namesIgnoreCase()
    {
        QFETCH(QByteArray, section);
        QFETCH(QByteArray, key);
        writeIni('[' + section + "]\n" + key + "=255\nfontsize=20\n");
        LoadSettings();
        QCOMPARE(gSettings.ForeColor, 255);
        QCOMPARE(gSettings.FontSize, 20);

        // Only the colour changes. The size line keeps its value but must still get the written
        // spelling, so fontsize=20 becomes FontSize=20, and the section header keeps the spelling
        // it had.
        gSettings.ForeColor = 65280;
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        // The section that is there is written into; each key once, as written.
        QCOMPARE(fileBytes(settingsFilePath()),
                 '[' + section +
                     "]\nForeColor=65280\nFontSize=20\nBackColor=16711680\nFontName=Times New "
                     "Roman\nFontBold=0\nFontItalic=0\nParagraphsPerPage=1\n");
    }

    void duplicateKeys_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<qint16>("fontSize");
        // The last line wins, whichever spelling it uses. An exact match of the key name gives no
        // precedence, unlike the spelling of a section.
        QTest::newRow("written spelling listed first")
            << QByteArray("FontSize=10\nFONTSIZE=20\n") << qint16(20);
        QTest::newRow("written spelling listed last")
            << QByteArray("fontsize=30\nFontSize=10\n") << qint16(10);
        QTest::newRow("same spelling twice")
            << QByteArray("FontSize=30\nFontSize=10\n") << qint16(10);
        // Sections with the same name count as one, so the 16 in the second [Settings] beats the
        // 30 in the first. The 5 belongs to [Other] and does not take part.
        QTest::newRow("in two sections of one name")
            << QByteArray("FontSize=30\n[Other]\nFontSize=5\n[Settings]\nfontSIZE=16\n")
            << qint16(16);
    }

    void duplicateKeys()
    {
        QFETCH(QByteArray, lines);
        QFETCH(qint16, fontSize);
        writeIni("[Settings]\n" + lines);
        LoadSettings();
        QCOMPARE(gSettings.FontSize, fontSize);
        SaveSettings();
        // The line that counted stays, in the written spelling; the others go.
        const QByteArray saved = fileBytes(settingsFilePath());
        // Looked up in lower case on purpose: IniFile finds the section and the key whatever their
        // case.
        QCOMPARE(IniFile(saved).value("settings", "fontsize"), QString::number(fontSize));
        QVERIFY(saved.contains("\nFontSize=" + QByteArray::number(fontSize) + '\n'));
        // The search covers the whole file, so the row with [Other] has that section's own size
        // line as a second match, which the save must leave alone.
        QCOMPARE(saved.toLower().count("fontsize="), lines.contains("[Other]") ? 2 : 1);
    }

    void storedBoldOneIsKept()
    {
        // The record also carries -1 for bold elsewhere in these tests. A stored 1 must come back
        // as 1 and not be turned into another value that means the same.
        writeIni("[Settings]\nFontBold=1\n");
        LoadSettings();
        QCOMPARE(gSettings.FontBold, 1);
        SaveSettings();
        QCOMPARE(IniFile(fileBytes(settingsFilePath())).value("Settings", "FontBold"),
                 QStringLiteral("1"));
    }

    // Load, change, save: everything the program does not own stays byte for byte.
    void saveKeepsTheRestOfTheFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<QString>("fontName");  // null: unchanged
        QTest::addColumn<int>("fontSize");      // 0: unchanged
        QTest::addColumn<QByteArray>("after");

        // A null string, not merely an empty one, as the test body tells the two apart with
        // isNull(). An empty name would be a real change.
        const QString same;
        QTest::newRow("first run") << QByteArray() << same << 0 << "[Settings]\n" + addedKeys();
        QTest::newRow("the file QSettings wrote, nothing changed")
            << qsettingsStyle() << same << 0 << qsettingsStyle();
        QTest::newRow("one change replaces one line")
            << qsettingsStyle() << same << 14 << qsettingsStyle(14);
        // The changed line is replaced whole, losing the blanks around its equals sign, while the
        // unchanged FontName line keeps them. Missing keys go after the last line of the section
        // that is not blank and before the comment ahead of [Window Place], which technically
        // belongs to this section.
        QTest::newRow("comments, other sections, odd spellings")
            << QByteArray("; mine\n\n[Other Section]\nsome key = a, b\nsemi=x ; y\n"
                          "[Settings]\n# font\nfontsize = 12\nFontName = Gentium\n\n; next\n"
                          "[Window Place]\nGeometry=@ByteArray(xyz)\n")
            << same << 14
            << QByteArray("; mine\n\n[Other Section]\nsome key = a, b\nsemi=x ; y\n"
                          "[Settings]\n# font\nFontSize=14\nFontName = Gentium\n"
                          "ForeColor=16777215\nBackColor=16711680\nFontBold=0\nFontItalic=0\n"
                          "ParagraphsPerPage=1\n\n; next\n"
                          "[Window Place]\nGeometry=@ByteArray(xyz)\n");
        // A header without its closing bracket opens no section, and lines that are not keys are
        // carried along. The name loads with a replacement character in it, but since it did not
        // change, its original byte E9 stays in the file.
        QTest::newRow("garbage lines and bytes that are not UTF-8")
            << QByteArray("\x01\xff garbage\n[Settings\n=novalue\n[Settings]\n"
                          "FontName=Caf\xe9 Sans\nno equals sign\n")
            << same << 0
            << QByteArray("\x01\xff garbage\n[Settings\n=novalue\n[Settings]\n"
                          "FontName=Caf\xe9 Sans\nno equals sign\n"
                          "ForeColor=16777215\nBackColor=16711680\nFontSize=12\nFontBold=0\n"
                          "FontItalic=0\nParagraphsPerPage=1\n");
        // The removed line comes back at the end of the section with CR LF, so added lines follow
        // the endings of the file and not a fixed one.
        QTest::newRow("CR LF endings")
            << crlf("; x\n" + qsettingsStyle().replace("ParagraphsPerPage=1\n", "")) << same << 14
            << crlf("; x\n" + qsettingsStyle(14).replace("ParagraphsPerPage=1\n", "") +
                    "ParagraphsPerPage=1\n");
        QTest::newRow("CR endings")
            << QByteArray("[Settings]\rFontSize=12\r") << same << 14
            << "[Settings]\rFontSize=14\r" + addedKeys("\r").replace("FontSize=12\r", "");
        // The old last line gets a line break so that the next key can follow it, and the new last
        // line has none, as before. chopped(1) removes it from the expected text.
        QTest::newRow("no line break at the end")
            << QByteArray("[Settings]\nFontSize=12") << same << 14
            << "[Settings]\nFontSize=14\n" + addedKeys().replace("FontSize=12\n", "").chopped(1);
        QTest::newRow("header without line break")
            << QByteArray("[Settings]") << same << 0 << "[Settings]\n" + addedKeys().chopped(1);
        QTest::newRow("byte order mark")
            << "\xef\xbb\xbf" + qsettingsStyle() << QStringLiteral("Gentium") << 0
            << "\xef\xbb\xbf" + qsettingsStyle().replace("Times New Roman", "Gentium");
        // A new section is set off by a blank line. The last line here has no break, so two are
        // added: one to end it and one for the blank line. This section ends with a line break,
        // unlike the two rows above.
        QTest::newRow("no section yet")
            << QByteArray("\xef\xbb\xbf; note\r\n[Other]\r\nx=1") << same << 0
            << "\xef\xbb\xbf; note\r\n[Other]\r\nx=1\r\n\r\n[Settings]\r\n" + crlf(addedKeys());
        // The blank line is there already, so no second one is added.
        QTest::newRow("no section yet, blank line there")
            << QByteArray("[Other]\nx=1\n\n") << same << 0
            << "[Other]\nx=1\n\n[Settings]\n" + addedKeys();
        QTest::newRow("only a byte order mark")
            << QByteArray("\xef\xbb\xbf") << same << 0 << "\xef\xbb\xbf[Settings]\n" + addedKeys();
        QTest::newRow("section in capitals")
            << QByteArray("[SETTINGS]\nFontSize=12\n") << same << 0
            << "[SETTINGS]\nFontSize=12\n" + addedKeys().replace("FontSize=12\n", "");
        // The sizes read 10, 12 and 30 in turn, and 30 counts. Its line stays where it was and
        // takes the written spelling, and the other two go.
        QTest::newRow("other spellings go, the last one counts")
            << "[Settings]\nFONTSIZE=10\n" + qsettingsStyle().mid(11) + "fontsize=30\n"
            << same << 0 << qsettingsStyle().replace("FontSize=12\n", "") + "FontSize=30\n";
        // Giving the key its written spelling rebuilds the line: the blanks around the value go,
        // but the quotes stay. In the row after this one the key is spelt right already, so the
        // line is kept to the last blank.
        QTest::newRow("unchanged value keeps its bytes under the written spelling")
            << qsettingsStyle().replace("ForeColor=16777215", "Forecolor =  \"16777215\" ") << same
            << 0 << qsettingsStyle().replace("ForeColor=16777215", "ForeColor=\"16777215\"");
        QTest::newRow("unchanged quoted value stays as it is")
            << qsettingsStyle().replace("FontName=Times New Roman",
                                        "FontName = \"Times New Roman\"  ")
            << same << 0
            << qsettingsStyle().replace("FontName=Times New Roman",
                                        "FontName = \"Times New Roman\"  ");
        QTest::newRow("a name with blanks around is quoted")
            << qsettingsStyle() << QStringLiteral(" Gentium, Plus ") << 0
            << qsettingsStyle().replace("Times New Roman", "\" Gentium, Plus \"");
        QTest::newRow("a name with a comma is not")
            << qsettingsStyle() << QStringLiteral("Foo, Bar") << 0
            << qsettingsStyle().replace("Times New Roman", "Foo, Bar");
        // The 20 under [SETTINGS] is ignored and its line removed, because a section spelt
        // [Settings] exists. Both other headers stay, and so does x=1, which is no key of the
        // program.
        QTest::newRow("two spellings of the section: the one spelt as written counts")
            << QByteArray("[SETTINGS]\nFontSize=20\n[Settings]\nFontSize=12\n[settings]\nx=1\n")
            << same << 14
            << "[SETTINGS]\n[Settings]\nFontSize=14\n" + addedKeys().replace("FontSize=12\n", "") +
                   "[settings]\nx=1\n";
        // The changed size is replaced where it stands, in the first section. The five keys found
        // in neither go to the last one, ahead of its trailing blank line.
        QTest::newRow("two sections of the name: missing keys go to the last")
            << QByteArray("[Settings]\nFontSize=12\n[Other]\nx=1\n[Settings]\nFontBold=0\n\n")
            << same << 14
            << QByteArray("[Settings]\nFontSize=14\n[Other]\nx=1\n[Settings]\nFontBold=0\n"
                          "ForeColor=16777215\nBackColor=16711680\nFontName=Times New Roman\n"
                          "FontItalic=0\nParagraphsPerPage=1\n\n");
        QTest::newRow("keys outside the section are not ours")
            << "FontSize=99\n[Other]\nFontSize=98\n" + qsettingsStyle() << same << 14
            << "FontSize=99\n[Other]\nFontSize=98\n" + qsettingsStyle(14);
        // Stored text is compared by the value it reads as: 12.0 is 12, 1.6777215e7 is 16777215
        // and 0.5000001 rounds up to 1. Only the lower-case forecolor line changes, and only in
        // its name.
        QTest::newRow("numbers that read as the values stay as they are written")
            << QByteArray("[Settings]\nFontSize = 12.0\nFontBold=+0\nforecolor=1.6777215e7\n"
                          "BackColor=\"16711680\"\nParagraphsPerPage=0.5000001\n")
            << same << 0
            << QByteArray("[Settings]\nFontSize = 12.0\nFontBold=+0\nForeColor=1.6777215e7\n"
                          "BackColor=\"16711680\"\nParagraphsPerPage=0.5000001\n"
                          "FontName=Times New Roman\nFontItalic=0\n");
        // The same 12.0 as above, but now the record holds 14. The line no longer reads as the
        // value, so it is written anew in plain form.
        QTest::newRow("a number that reads as another value is rewritten")
            << QByteArray("[Settings]\nFontSize = 12.0\n") << same << 14
            << "[Settings]\nFontSize=14\n" + addedKeys().replace("FontSize=12\n", "");
        QTest::newRow("empty section at the end")
            << QByteArray("; top\n[Settings]\n\n; bottom\n") << same << 0
            << "; top\n[Settings]\n" + addedKeys() + "\n; bottom\n";
    }

    void saveKeepsTheRestOfTheFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, fontName);
        QFETCH(int, fontSize);
        QFETCH(QByteArray, after);
        if (!before.isNull())
            writeIni(before);
        LoadSettings();
        if (!fontName.isNull())
            gSettings.FontName = fontName;
        if (fontSize != 0)
            gSettings.FontSize = qint16(fontSize);
        // A copy from before the save, so that the file is compared with what was asked for,
        // whatever the save does to gSettings.
        const SettingsRecord saved = gSettings;
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        QCOMPARE(fileBytes(settingsFilePath()), after);
        QCOMPARE(readSettings(settingsFilePath()), saved);
        QCOMPARE((*m_platform)->messages.size(), 0);
    }

    // A hand edit made while the program runs survives its save.
    void editsDuringTheRunAreKept()
    {
        writeIni(qsettingsStyle());
        LoadSettings();
        // Replaces the file after it was loaded. The save has to read it again and put its values
        // into what it finds; writing back the text seen at the start would lose the new comment.
        writeIni("; added while running\n" + qsettingsStyle());
        gSettings.FontSize = 14;
        SaveSettings();
        QCOMPARE(fileBytes(settingsFilePath()), "; added while running\n" + qsettingsStyle(14));
    }

    void garbageFileDoesNotCrash()
    {
        QByteArray garbage;
        quint32 x = 12345;
        for (int i = 0; i < 4096; ++i) {
            // Unsigned arithmetic wraps around by definition, and the seed is fixed, so every run
            // gets the same bytes.
            x = x * 1103515245u + 12345u;
            garbage.append(char(x >> 16));
        }
        garbage.replace("[", "("); // no section header by chance
        // The length is given because the text holds a zero byte, where a plain C string would
        // end. The section name here goes on after "Settings", so it must not be taken for the
        // program's section.
        garbage.append("\n[Settings\x00\xff]\n\x01=\x02\n", 16);
        writeIni(garbage);
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
        SaveSettings();
        QVERIFY(fileBytes(settingsFilePath()).startsWith(garbage));
        // The record is made different first, so finding the defaults again shows that they were
        // loaded from the section just added after the garbage.
        gSettings = marker();
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
    }

    void failedSave_data()
    {
        // The obstacle is the word that failedSave branches on, so a new row needs a matching
        // branch there. FOLDER and LOCK in a reason stand for paths that are not known until the
        // test runs.
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<QString>("reason");
        QTest::newRow("the file is a folder")
            << QStringLiteral("file is a folder") << QStringLiteral("it is a folder, not a file");
        QTest::newRow("its folder is a file")
            << QStringLiteral("folder is a file")
            << QStringLiteral("its folder FOLDER could not be made: a part of its path is a "
                              "file, not a folder");
        // The lock is taken before the file is written, so a folder that cannot be written to is
        // reported as trouble with the lock.
        QTest::newRow("a read-only folder")
            << QStringLiteral("read-only folder")
            << QStringLiteral("you do not have permission to create its lock file LOCK");
        QTest::newRow("a failing write")
            << QStringLiteral("file size limit")
            << QStringLiteral("the file would be larger than the system allows");
        // The three disk rows stop the save at different steps. With 0 bytes free the lock cannot
        // be created. With 4096 the lock fits and nothing else does. With 8192 the new file is
        // begun but breaks off, as it needs more than 12 KB.
        QTest::newRow("a full disk, room for the lock only")
            << QStringLiteral("4 KB free") << QStringLiteral("there is no space left on the disk");
        QTest::newRow("a full disk, room for a part")
            << QStringLiteral("8 KB free") << QStringLiteral("there is no space left on the disk");
        QTest::newRow("a full disk, no room for the lock")
            << QStringLiteral("0 KB free")
            << QStringLiteral(
                   "its lock file LOCK could not be created: there is no space left on the disk");
        QTest::newRow("a read-only disk")
            << QStringLiteral("read-only disk")
            << QStringLiteral("its lock file LOCK could not be created: the disk is read-only");
        QTest::newRow("the lock is a folder") << QStringLiteral("lock is a folder")
                                              << QStringLiteral("its lock file LOCK is a folder");
        QTest::newRow("a lock left behind that cannot be removed")
            << QStringLiteral("left lock")
            << QStringLiteral("its lock file LOCK was left behind and could not be removed");
        // Nothing that is not a small plain file is read as a lock.
        QTest::newRow("the lock is a named pipe")
            << QStringLiteral("lock is a pipe")
            << QStringLiteral("its lock file LOCK was left behind and could not be removed");
        QTest::newRow("the lock is a link to an endless device")
            << QStringLiteral("lock is a link to /dev/zero")
            << QStringLiteral("its lock file LOCK was left behind and could not be removed");
        QTest::newRow("the lock is a gigabyte")
            << QStringLiteral("lock is huge")
            << QStringLiteral("its lock file LOCK was left behind and could not be removed");
        // Process 1 runs on every Linux system, so the lock cannot be dismissed as left behind by
        // a dead process, and it must not be removed.
        QTest::newRow("the lock names a running process that is not Velmor")
            << QStringLiteral("lock of pid 1")
            << QStringLiteral("its lock file LOCK is held by another process");
    }

    // Each failure says so and why, names the file, and leaves the old file
    // exactly as it was and no temporary file behind.
    void failedSave()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, reason);
        const QString folder = QFileInfo(settingsFilePath()).absolutePath();
        const QString path = settingsFilePath();
        // Larger than both the 4096-byte file limit and the 8192 free bytes used below, so those
        // writes fail for certain and not just by luck.
        const QByteArray old = largeFile(12 * 1024);
        std::unique_ptr<SmallDisk> disk;
        // A lock that stays: of no process, or of a running one that is not
        // Velmor. Root removes any file from a folder; only a read-only disk
        // keeps such a lock from it.
        const bool lockStays =
            obstacle == QLatin1String("left lock") || obstacle == QLatin1String("lock of pid 1");
        const bool leftLockOnDisk = lockStays && ::geteuid() == 0;
        if (obstacle.endsWith(QLatin1String("KB free")) ||
            obstacle == QLatin1String("read-only disk") || leftLockOnDisk) {
            QVERIFY(QDir().mkpath(folder));
            // Mounted before the old file is written, so that the old file lands on the small
            // disk. A later mount would hide it.
            disk = std::make_unique<SmallDisk>(folder, "size=64k");
            if (!disk->mounted())
                QSKIP("cannot mount a tmpfs here (needs root)");
        }
        if (obstacle != QLatin1String("folder is a file") &&
            obstacle != QLatin1String("file is a folder"))
            writeIni(old);
        // Loads while everything still works. The single message counted after the save can then
        // come only from the save.
        LoadSettings();
        QCOMPARE((*m_platform)->messages.size(), 0);

        std::unique_ptr<FileSizeLimit> limit;
        if (obstacle == QLatin1String("file is a folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (obstacle == QLatin1String("folder is a file")) {
            // Takes the name of the settings folder for a file, so the folder cannot be made.
            QVERIFY(putFile(m_config->filePath(QStringLiteral("Velmor")), "x"));
        } else if (obstacle == QLatin1String("read-only folder")) {
            QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
            // Root may write whatever the permissions say, so the obstacle would not be one.
            // Access is given back before skipping, as cleanup() must be able to delete the
            // folder.
            if (QFileInfo(folder).isWritable() || ::geteuid() == 0) {
                QFile::setPermissions(folder,
                                      QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("permissions do not bind this user (root)");
            }
        } else if (obstacle == QLatin1String("file size limit")) {
            limit = std::make_unique<FileSizeLimit>(4096);
        } else if (obstacle == QLatin1String("4 KB free")) {
            QVERIFY(disk->leaveFree(4096));
        } else if (obstacle == QLatin1String("8 KB free")) {
            QVERIFY(disk->leaveFree(8192));
        } else if (obstacle == QLatin1String("0 KB free")) {
            QVERIFY(disk->leaveFree(0));
        } else if (obstacle == QLatin1String("read-only disk")) {
            QVERIFY(disk->makeReadOnly());
        } else if (obstacle == QLatin1String("lock is a folder")) {
            QVERIFY(QDir().mkpath(path + QStringLiteral(".lock")));
        } else if (obstacle == QLatin1String("lock is a pipe")) {
            // Opening a named pipe to read normally waits for a writer, and none comes here. A
            // save that opened it that way would hang, which the time check at the end of the test
            // is there to show.
            QCOMPARE(::mkfifo(QFile::encodeName(path + QStringLiteral(".lock")).constData(), 0600),
                     0);
        } else if (obstacle == QLatin1String("lock is a link to /dev/zero")) {
            // Reading this to its end would never finish, as the device keeps giving bytes.
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path + QStringLiteral(".lock")));
        } else if (obstacle == QLatin1String("lock is huge")) {
            QFile lock(path + QStringLiteral(".lock"));
            QVERIFY(lock.open(QIODevice::WriteOnly));
            QVERIFY(lock.resize(qint64(1) << 30)); // sparse: no disk is used
        } else if (lockStays) {
            // The first number is above the highest process number Linux hands out, so no running
            // process can have it.
            const QByteArray pid = obstacle == QLatin1String("left lock") ? "999999999" : "1";
            // The lock holds the process number, the program name and the host name, one to a
            // line. The host name has to be this machine's, as a process number says nothing about
            // processes on another one.
            QVERIFY(putFile(path + QStringLiteral(".lock"),
                            pid + "\nvelmor\n" + QSysInfo::machineHostName().toUtf8() + '\n'));
            if (leftLockOnDisk) {
                QVERIFY(disk->makeReadOnly());
            } else {
                QVERIFY(QFile::setPermissions(folder, QFile::ReadOwner | QFile::ExeOwner));
                QVERIFY(!QFileInfo(folder).isWritable());
            }
        }
        // Read after the obstacle is in place. It is empty when no plain file stands at the path,
        // and the check against the old content is then left out.
        const QByteArray before = fileBytes(path);

        gSettings.FontSize = 30;
        QElapsedTimer clock;
        clock.start();
        SaveSettings();
        const qint64 waited = clock.elapsed();
        // The limit holds for the whole process, the test's own output included, so it goes before
        // anything else is written. The folder's permissions follow, for the checks below and for
        // cleanup().
        limit.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

        QVERIFY(!lastSaveSucceeded());
        QCOMPARE((*m_platform)->messages.size(), 1);
        const ShownMessage& shown = (*m_platform)->messages.front();
        QCOMPARE(shown.icon, MessageIcon::Critical);
        // The real paths are put in now, for the reason given at the data rows: the temporary
        // folder is made only in init().
        QCOMPARE(shown.text, settingsNotSavedMessage(
                                 path, QString(reason)
                                           .replace(QLatin1String("FOLDER"), folder)
                                           .replace(QLatin1String("LOCK"), path + ".lock")));
        QCOMPARE(fileBytes(path), before);
        if (!before.isEmpty())
            QCOMPARE(before, old);
        if (QFileInfo(folder).isDir())
            QCOMPARE(strayFiles(path), QStringList());
        // Not a measure of speed: a lock that cannot be taken must not hold
        // the close for the half minute or more it once did.
        QVERIFY2(waited < 15000, qPrintable(QString::number(waited)));
    }

    void failedSaveMessageText()
    {
        // The reason ends a sentence that begins with "because", so it carries no full stop of its
        // own and no capital. The path stands on a line by itself, and the breaks are CR LF.
        QCOMPARE(settingsNotSavedMessage(QStringLiteral("/home/r/.config/Velmor/Velmor.ini"),
                                         QStringLiteral("there is no space left on the disk")),
                 QStringLiteral("Velmor could not save your settings in\r\n"
                                "/home/r/.config/Velmor/Velmor.ini\r\n"
                                "because there is no space left on the disk.\r\n\r\n"
                                "The file was left as it was."));
    }

    void unreadableFileAtStartUp_data()
    {
        // Names the branch that unreadableFileAtStartUp takes; anything it does not test for by
        // name ends in the one that makes a pipe.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("no permission") << QStringLiteral("no permission")
                                       << QStringLiteral("you do not have permission to use it");
        QTest::newRow("a folder") << QStringLiteral("folder")
                                  << QStringLiteral("it is a folder, not a file");
        QTest::newRow("a named pipe")
            << QStringLiteral("pipe") << QStringLiteral("it is not an ordinary file");
        QTest::newRow("larger than a settings file can be")
            << QStringLiteral("huge")
            << QStringLiteral("it is larger than 4 MiB, far more than a settings file holds");
    }

    // Said once at the start; the run goes on with the defaults and its end
    // leaves the file alone.
    void unreadableFileAtStartUp()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = settingsFilePath();
        QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
        if (kind == QLatin1String("no permission")) {
            if (::geteuid() == 0)
                QSKIP("permissions do not bind this user (root)");
            writeIni("[Settings]\nFontSize=20\n");
            // The file can still be written but not read. A save that simply opened it for writing
            // would succeed and lose the old content, so this row shows that the save holds back
            // by its own decision.
            QVERIFY(QFile::setPermissions(path, QFile::WriteOwner));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        } else if (kind == QLatin1String("huge")) {
            // Valid settings at the start of the file, so a reader that took only the first part
            // would load 20 instead of refusing the file.
            writeIni("[Settings]\nFontSize=20\n");
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            QVERIFY(file.resize(4 * 1024 * 1024 + 1)); // sparse, the rest zero bytes
        } else {
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        }
        // Size and time are noted because three of the four kinds have no content that could be
        // compared afterwards.
        const qint64 sizeBefore = QFileInfo(path).size();
        const QDateTime modifiedBefore = QFileInfo(path).lastModified();
        // The marker must be gone after the load: a file that cannot be read sets the defaults,
        // while a file with a bad number throws and leaves the record alone.
        gSettings = marker();
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
        QCOMPARE((*m_platform)->messages.size(), 1);
        QCOMPARE((*m_platform)->messages.front().icon, MessageIcon::Critical);
        QCOMPARE((*m_platform)->messages.front().text, settingsNotReadMessage(path, reason));

        // The record differs from the defaults, so there is something to save. The save must still
        // do nothing, report failure through lastSaveSucceeded() and show no second message.
        gSettings.FontSize = 30;
        SaveSettings();
        QVERIFY(!lastSaveSucceeded());
        QCOMPARE((*m_platform)->messages.size(), 1);
        const QFileInfo after(path);
        // The permission to read comes back only after the save, so that the old content can be
        // checked.
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
        if (kind == QLatin1String("no permission"))
            QCOMPARE(fileBytes(path), QByteArray("[Settings]\nFontSize=20\n"));
        QCOMPARE(after.isDir(), kind == QLatin1String("folder"));
        QVERIFY(QFileInfo(path).exists());
        QCOMPARE(after.size(), sizeBefore);
        QCOMPARE(after.lastModified(), modifiedBefore);
    }

    void leftLocks_data()
    {
        QTest::addColumn<QByteArray>("lock");
        QTest::newRow("empty, left by a copy killed as it took it") << QByteArray("");
        QTest::newRow("of a copy that is not running")
            << QByteArray("999999999\nvelmor\n") + QSysInfo::machineHostName().toUtf8() + "\n";
    }

    // A lock left behind does not stop the save.
    void leftLocks()
    {
        QFETCH(QByteArray, lock);
        writeIni(qsettingsStyle());
        // The lock lies there from before the load, as it would after a crash. Loading must cope
        // with it, and saving must clear it away.
        QVERIFY(putFile(settingsFilePath() + QStringLiteral(".lock"), lock));
        LoadSettings();
        gSettings.FontSize = 14;
        QElapsedTimer clock;
        clock.start();
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        QCOMPARE(fileBytes(settingsFilePath()), qsettingsStyle(14));
        QVERIFY(!QFile::exists(settingsFilePath() + QStringLiteral(".lock")));
        QVERIFY2(clock.elapsed() < 15000, "waited for a dead lock");
    }

    // A save killed at any instant leaves the old file or the new one, whole.
    void killedSaveLeavesOneWholeFile()
    {
        const QString path = settingsFilePath();
        // Half a mebibyte makes one save take long enough for a kill to land inside it now and
        // then.
        const QByteArray base = largeFile(512 * 1024);
        SettingsRecord a = defaultSettings();
        a.FontSize = 10;
        SettingsRecord b = a;
        b.FontSize = 30;
        b.FontName = QStringLiteral("Gentium Plus");
        writeIni(base);
        // Both records are saved over the same base through the same code, so the two expected
        // files are exact to the byte. The first record goes last and is what the file holds when
        // the rounds begin.
        QVERIFY(writeSettings(path, b));
        const QByteArray expectedB = fileBytes(path);
        QVERIFY(writeSettings(path, a));
        const QByteArray expectedA = fileBytes(path);
        // If the two were equal, every later comparison would pass without showing anything.
        QVERIFY(expectedA != expectedB);

        // A fixed seed gives the same delays on each run with the same library. The step that the
        // kill hits still depends on how the system schedules the helper.
        std::mt19937 random(20261222);
        std::uniform_int_distribution<int> delayUs(0, 40000);
        int sawA = 0;
        int sawB = 0;
        for (int round = 0; round < 30; ++round) {
            QProcess saver;
            saver.start(QStringLiteral(SAVE_LOOP_HELPER), {path});
            QVERIFY(saver.waitForStarted());
            // The helper has started and written something before the delay begins, so the 0 to 40
            // milliseconds are not spent on its start-up.
            QVERIFY(saver.waitForReadyRead(10000));
            QThread::usleep(static_cast<unsigned long>(delayUs(random)));
            // SIGKILL cannot be caught, so no destructor or handler of the helper gets to tidy up.
            // Whatever keeps the file whole must already hold at that instant.
            QCOMPARE(::kill(pid_t(saver.processId()), SIGKILL), 0);
            QVERIFY(saver.waitForFinished(10000));
            // Makes sure the helper died from the signal. Had it ended by itself, the round would
            // have tested nothing.
            QCOMPARE(saver.exitStatus(), QProcess::CrashExit);
            const QByteArray now = fileBytes(path);
            QVERIFY2(now == expectedA || now == expectedB,
                     qPrintable(QStringLiteral("round %1: %2 bytes").arg(round).arg(now.size())));
            (now == expectedA ? sawA : sawB)++;
        }
        // The two counts are printed and not checked, because the share of each depends on the
        // speed of the machine. A run where one of them is 0 has tested less than it seems.
        qInfo("old file %d times, new file %d times", sawA, sawB);
        // The lock a killed copy may have left is no obstacle.
        QVERIFY(writeSettings(path, b));
        // The file of the last round is the starting point, with whatever that kill left beside
        // it. A normal save from there must give the exact bytes once more.
        QCOMPARE(fileBytes(path), expectedB);
    }
};

// Returns what qExec returns: 0 when all passed, otherwise the number of failed tests, so the
// caller can add it up or pass it on. The .moc include below is needed because a class with
// Q_OBJECT is defined in this source file and not in a header.
int runSettingsTests(int argc, char** argv)
{
    TestSettings t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_settings.moc"
