#include "settings.h"
#include "tests.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Key -> text of the [Settings] section, read straight from the file.
QMap<QString, QString> storedSettings()
{
    QSettings raw(settingsFilePath(), QSettings::IniFormat);
    raw.beginGroup(QStringLiteral("Settings"));
    QMap<QString, QString> result;
    for (const QString& key : raw.childKeys())
        result.insert(key, raw.value(key).toString());
    return result;
}

QStringList keysLike(const QString& key)
{
    QStringList variants;
    const QMap<QString, QString> stored = storedSettings();
    for (auto it = stored.begin(); it != stored.end(); ++it) {
        if (it.key().compare(key, Qt::CaseInsensitive) == 0)
            variants << it.key();
    }
    return variants;
}

QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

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

} // namespace

class TestSettings : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_config;

    void writeIni(const QByteArray& content)
    {
        QVERIFY(QDir().mkpath(QFileInfo(settingsFilePath()).absolutePath()));
        QFile file(settingsFilePath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // A record unlike the defaults, to see that a failed load leaves it alone.
    static SettingsRecord marker()
    {
        SettingsRecord r;
        r.FontName = QStringLiteral("marker");
        r.FontSize = 99;
        return r;
    }

private slots:
    void init()
    {
        m_config = std::make_unique<QTemporaryDir>();
        QVERIFY(m_config->isValid());
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_config->path()));
        gSettings = SettingsRecord{};
    }

    void filePathFollowsXdgConfigHome()
    {
        QCOMPARE(settingsFilePath(), m_config->path() + QStringLiteral("/Velmor/Velmor.ini"));
    }

    void firstRunLoadsDefaultsAndSavesAllSevenKeys()
    {
        LoadSettings();
        QCOMPARE(gSettings.FontName, QStringLiteral("Times New Roman"));
        QCOMPARE(gSettings.FontSize, 12);
        QCOMPARE(gSettings.FontBold, 0);
        QCOMPARE(gSettings.FontItalic, 0);
        QCOMPARE(gSettings.ParagraphsPerPage, 1);
        QCOMPARE(gSettings.ForeColor, 16777215);
        QCOMPARE(gSettings.BackColor, 16711680);
        QVERIFY(!QFile::exists(settingsFilePath()));

        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        const QMap<QString, QString> expected{
            {QStringLiteral("ForeColor"), QStringLiteral("16777215")},
            {QStringLiteral("BackColor"), QStringLiteral("16711680")},
            {QStringLiteral("FontName"), QStringLiteral("Times New Roman")},
            {QStringLiteral("FontSize"), QStringLiteral("12")},
            {QStringLiteral("FontBold"), QStringLiteral("0")},
            {QStringLiteral("FontItalic"), QStringLiteral("0")},
            {QStringLiteral("ParagraphsPerPage"), QStringLiteral("1")}};
        QCOMPARE(storedSettings(), expected);
        QVERIFY(fileBytes(settingsFilePath()).contains("[Settings]"));
    }

    void savedRecordLoadsBack()
    {
        SettingsRecord r;
        r.FontName = QStringLiteral("Caslon, \u00d6ld Face");
        r.FontSize = -32768;
        r.FontBold = -1;
        r.FontItalic = -1;
        r.ParagraphsPerPage = 10;
        r.ForeColor = -2147483647 - 1;
        r.BackColor = 2147483647;
        QVERIFY(writeSettings(settingsFilePath(), r));
        QCOMPARE(storedSettings().value(QStringLiteral("FontBold")), QStringLiteral("-1"));
        QCOMPARE(readSettings(settingsFilePath()), r);
    }

    void storedNumbers_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("value"); // as it stands in the file after '='
        QTest::addColumn<bool>("loads");
        QTest::addColumn<qint32>("expected");

        const QString size = QStringLiteral("FontSize");
        const QString back = QStringLiteral("BackColor");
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
        QTest::newRow("16-bit bottom halfway") << size << QByteArray("-32768.5") << true << -32768;
        QTest::newRow("32-bit top") << back << QByteArray("2147483647") << true << 2147483647;
        QTest::newRow("32-bit bottom")
            << back << QByteArray("-2147483648") << true << (-2147483647 - 1);

        QTest::newRow("letters") << size << QByteArray("abc") << false << 0;
        QTest::newRow("empty") << size << QByteArray("") << false << 0;
        QTest::newRow("blanks only") << size << QByteArray("\"  \"") << false << 0;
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
        QTest::newRow("arabic-indic digits")
            << size << QByteArray("\xd9\xa1\xd9\xa2") << false << 0;
    }

    void storedNumbers()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, value);
        QFETCH(bool, loads);
        QFETCH(qint32, expected);

        writeIni("[Other]\nx=1\n\n[Settings]\nFontName=Gentium\n" + key.toLatin1() + '=' + value +
                 "\nExtra=kept\n");
        const QByteArray before = fileBytes(settingsFilePath());
        gSettings = marker();
        if (loads) {
            LoadSettings();
            QCOMPARE(field(gSettings, key), expected);
            QCOMPARE(gSettings.FontName, QStringLiteral("Gentium"));
        } else {
            QVERIFY_THROWS_EXCEPTION(SettingsError, LoadSettings());
            QCOMPARE(gSettings, marker());
        }
        QCOMPARE(fileBytes(settingsFilePath()), before);
        QVERIFY(!QFile::exists(settingsFilePath() + QStringLiteral(".lock")));
    }

    void paragraphsPerPageRangeIsNotChecked_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint16>("expected");
        QTest::newRow("zero") << QByteArray("0") << qint16(0);
        QTest::newRow("eleven") << QByteArray("11") << qint16(11);
    }

    void paragraphsPerPageRangeIsNotChecked()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint16, expected);
        writeIni("[Settings]\nParagraphsPerPage=" + value + '\n');
        LoadSettings();
        QCOMPARE(gSettings.ParagraphsPerPage, expected);
    }

    void foreColorKeyIgnoresCase_data()
    {
        QTest::addColumn<QByteArray>("key");
        QTest::newRow("upper") << QByteArray("FORECOLOR");
        QTest::newRow("lower") << QByteArray("forecolor");
        QTest::newRow("as read") << QByteArray("Forecolor");
        QTest::newRow("as written") << QByteArray("ForeColor");
    }

    void foreColorKeyIgnoresCase()
    {
        QFETCH(QByteArray, key);
        writeIni("[Settings]\n" + key + "=255\nfontsize=20\n");
        LoadSettings();
        QCOMPARE(gSettings.ForeColor, 255);
        QCOMPARE(gSettings.FontSize, 20);

        gSettings.ForeColor = 65280;
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        QCOMPARE(keysLike(QStringLiteral("forecolor")), QStringList{QStringLiteral("ForeColor")});
        QCOMPARE(keysLike(QStringLiteral("fontsize")), QStringList{QStringLiteral("FontSize")});
        QCOMPARE(storedSettings().value(QStringLiteral("ForeColor")), QStringLiteral("65280"));
    }

    void duplicateKeyInTwoCases_data()
    {
        QTest::addColumn<QByteArray>("lines");
        QTest::addColumn<qint16>("fontSize");
        QTest::newRow("written spelling wins, listed first")
            << QByteArray("FontSize=10\nFONTSIZE=20\n") << qint16(10);
        QTest::newRow("written spelling wins, listed last")
            << QByteArray("fontsize=30\nFontSize=10\n") << qint16(10);
        QTest::newRow("else first in code-point order")
            << QByteArray("fontsize=30\nFONTSIZE=20\n") << qint16(20);
    }

    void duplicateKeyInTwoCases()
    {
        QFETCH(QByteArray, lines);
        QFETCH(qint16, fontSize);
        writeIni("[Settings]\n" + lines);
        LoadSettings();
        QCOMPARE(gSettings.FontSize, fontSize);
        SaveSettings();
        QCOMPARE(keysLike(QStringLiteral("FontSize")), QStringList{QStringLiteral("FontSize")});
        QCOMPARE(storedSettings().value(QStringLiteral("FontSize")), QString::number(fontSize));
    }

    void storedBoldOneIsKept()
    {
        writeIni("[Settings]\nFontBold=1\n");
        LoadSettings();
        QCOMPARE(gSettings.FontBold, 1);
        SaveSettings();
        QCOMPARE(storedSettings().value(QStringLiteral("FontBold")), QStringLiteral("1"));
    }

    void unknownKeysAndSectionsAreKept()
    {
        writeIni("top=level\n\n[Window]\nGeometry=12\n\n[Settings]\nFontSize=14\nExtra=kept\n");
        LoadSettings();
        SaveSettings();
        QVERIFY(lastSaveSucceeded());
        QSettings raw(settingsFilePath(), QSettings::IniFormat);
        QCOMPARE(raw.value(QStringLiteral("top")).toString(), QStringLiteral("level"));
        QCOMPARE(raw.value(QStringLiteral("Window/Geometry")).toString(), QStringLiteral("12"));
        QCOMPARE(raw.value(QStringLiteral("Settings/Extra")).toString(), QStringLiteral("kept"));
        QCOMPARE(raw.value(QStringLiteral("Settings/FontSize")).toString(), QStringLiteral("14"));
    }

    void garbageFileDoesNotCrash()
    {
        QByteArray garbage;
        quint32 x = 12345;
        for (int i = 0; i < 4096; ++i) {
            x = x * 1103515245u + 12345u;
            garbage.append(char(x >> 16));
        }
        garbage.append("\n[Settings\x00\xff]\n\x01=\x02\n", 16);
        writeIni(garbage);
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
        SaveSettings();
        gSettings = marker();
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
    }

    void unwritableFile_data()
    {
        QTest::addColumn<QString>("obstacle"); // relative to XDG_CONFIG_HOME
        QTest::addColumn<QString>("kind");
        QTest::newRow("file is a directory") << QStringLiteral("Velmor/Velmor.ini") << "directory";
        QTest::newRow("directory is a file") << QStringLiteral("Velmor") << "file";
        QTest::newRow("read-only directory") << QStringLiteral("Velmor") << "read-only directory";
    }

    void unwritableFile()
    {
        QFETCH(QString, obstacle);
        QFETCH(QString, kind);
        const QString path = m_config->filePath(obstacle);
        if (kind == QLatin1String("file")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
        } else {
            QVERIFY(QDir().mkpath(path));
        }
        if (kind == QLatin1String("read-only directory")) {
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ExeOwner));
            if (QFileInfo(path).isWritable()) {
                QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
                QSKIP("permissions do not bind this user (root)");
            }
        }
        LoadSettings();
        QCOMPARE(gSettings, defaultSettings());
        SaveSettings();
        const bool saved = lastSaveSucceeded();
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QVERIFY(!saved);
        QCOMPARE(QFileInfo(path).isDir(), kind != QLatin1String("file"));
        QVERIFY(!QFile::exists(settingsFilePath()) || QFileInfo(settingsFilePath()).isDir());
    }
};

int runSettingsTests(int argc, char** argv)
{
    TestSettings t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_settings.moc"
