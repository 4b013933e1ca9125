#include "database_location.h"
#include "tests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

void createFile(const QString& path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Changes the current directory for one test and restores it.
class CurrentDirectory
{
public:
    explicit CurrentDirectory(const QString& path) : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentDirectory() { QDir::setCurrent(m_saved); }
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    QString m_saved;
};

} // namespace

class TestDatabaseLocation : public QObject
{
    Q_OBJECT

private slots:
    void searchOrder()
    {
        const QString program = QCoreApplication::applicationDirPath();
        const QStringList expected{QDir::currentPath(), program,
                                   QDir::cleanPath(program + QStringLiteral("/../share/velmor"))};
        QCOMPARE(databaseSearchDirectories(), expected);
    }

    // Entries are "dir/name"; a trailing '/' makes a directory.
    void findsInDirectories_data()
    {
        QTest::addColumn<QStringList>("entries");
        QTest::addColumn<QString>("expected");
        QTest::newRow("exact name in the first")
            << QStringList{"a/VELMOR.MDB", "b/VELMOR.MDB"} << "a/VELMOR.MDB";
        QTest::newRow("lower case") << QStringList{"a/velmor.mdb"} << "a/velmor.mdb";
        QTest::newRow("mixed case") << QStringList{"a/Velmor.Mdb"} << "a/Velmor.Mdb";
        QTest::newRow("any case in the first beats exact in the second")
            << QStringList{"a/velmor.mdb", "b/VELMOR.MDB"} << "a/velmor.mdb";
        QTest::newRow("second when the first has none")
            << QStringList{"a/other.mdb", "b/VELMOR.MDB", "c/VELMOR.MDB"} << "b/VELMOR.MDB";
        QTest::newRow("third") << QStringList{"c/velmor.mdb"} << "c/velmor.mdb";
        QTest::newRow("exact spelling preferred")
            << QStringList{"a/Velmor.mdb", "a/VELMOR.MDB", "a/velmor.mdb"} << "a/VELMOR.MDB";
        QTest::newRow("else first in code-point order")
            << QStringList{"a/velmor.mdb", "a/Velmor.mdb"} << "a/Velmor.mdb";
        QTest::newRow("a directory of that name does not count")
            << QStringList{"a/VELMOR.MDB/", "b/velmor.mdb"} << "b/velmor.mdb";
        QTest::newRow("similar names do not count")
            << QStringList{"a/VELMOR.MDB.bak", "a/XVELMOR.MDB", "a/VELMOR_MDB"} << QString();
        QTest::newRow("none") << QStringList{} << QString();
    }

    void findsInDirectories()
    {
        QFETCH(QStringList, entries);
        QFETCH(QString, expected);
        QTemporaryDir root;
        QVERIFY(root.isValid());
        QStringList dirs;
        for (const char* d : {"a", "b", "c"}) {
            QVERIFY(QDir(root.path()).mkdir(QString::fromLatin1(d)));
            dirs << root.filePath(QString::fromLatin1(d));
        }
        for (const QString& entry : entries) {
            if (entry.endsWith(QLatin1Char('/')))
                QVERIFY(QDir(root.path()).mkpath(entry));
            else
                createFile(root.filePath(entry));
        }
        const QString found = findDatabaseIn(dirs);
        QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
    }

    void locateLooksInCurrentDirectoryFirst()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        createFile(dir.filePath(QStringLiteral("velmor.mdb")));
        const CurrentDirectory cd(dir.path());
        QCOMPARE(locateDatabase(), QDir(dir.path()).absoluteFilePath(QStringLiteral("velmor.mdb")));
    }

    void locateFallsBackToBareName()
    {
        if (!findDatabaseIn(databaseSearchDirectories().mid(1)).isEmpty())
            QSKIP("the test program's directory holds a VELMOR.MDB");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const CurrentDirectory cd(dir.path());
        QCOMPARE(locateDatabase(), QStringLiteral("VELMOR.MDB"));
    }
};

int runDatabaseLocationTests(int argc, char** argv)
{
    TestDatabaseLocation t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_database_location.moc"
