// SPDX-License-Identifier: GPL-3.0-or-later
#include "database_location.h"
#include "tests.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Checks the list of directories searched for the database, the choice of a file within given
// directories, and the two combined. Each test works in a temporary directory and, where needed,
// points the current directory and the XDG variables at values of its own. Those belong to the
// whole process, so guard objects put them back when the test function is left, also when a failed
// check returns early. The guards are declared after the temporary directory and so are undone
// before it is removed.
void createFile(const QString& path)
{
    QFile file(path);
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(path));
}

// Changes the current directory for one test and restores it.
class CurrentDirectory
{
public:
    // The old directory is read in the initialiser, before the body changes it.
    explicit CurrentDirectory(const QString& path) : m_saved(QDir::currentPath())
    {
        QDir::setCurrent(path);
    }
    ~CurrentDirectory() { QDir::setCurrent(m_saved); }
    // A copy would restore the directory a second time, at a moment of its own.
    CurrentDirectory(const CurrentDirectory&) = delete;
    CurrentDirectory& operator=(const CurrentDirectory&) = delete;

private:
    QString m_saved;
};

// Stands for "not set at all", which an empty string cannot do, since the rows also test variables
// that are set but empty.
const QString kUnset = QStringLiteral("<unset>");

// Sets (or, given kUnset, removes) an environment variable for one test and restores it.
class EnvironmentVariable
{
public:
    EnvironmentVariable(const char* name, const QString& value)
        : m_name(name), m_wasSet(qEnvironmentVariableIsSet(name)), m_saved(qgetenv(name))
    {
        if (value == kUnset)
            qunsetenv(name);
        else
            qputenv(name, QFile::encodeName(value));
    }
    ~EnvironmentVariable()
    {
        if (m_wasSet)
            qputenv(m_name, m_saved);
        else
            qunsetenv(m_name);
    }
    EnvironmentVariable(const EnvironmentVariable&) = delete;
    EnvironmentVariable& operator=(const EnvironmentVariable&) = delete;

private:
    // Only the pointer is kept, so the name has to outlive the guard; the tests pass string
    // literals.
    const char* m_name;
    // Kept apart from the value, so that a variable that was set but empty is put back as empty
    // and not removed.
    bool m_wasSet;
    QByteArray m_saved;
};

} // namespace

// Qt Test calls each slot once for every row of the slot with the same name plus _data, and QFETCH
// picks the row's values by column name.
class TestDatabaseLocation : public QObject
{
    Q_OBJECT

private slots:
    // In the expected lists {cwd}, {home} and {program} stand for the current
    // directory, the home directory and the test program's directory.
    void searchOrder_data()
    {
        QTest::addColumn<QString>("dataHome");
        QTest::addColumn<QString>("dataDirs");
        QTest::addColumn<QStringList>("expected");
        const QStringList defaults{"{cwd}",
                                   "{home}/.local/share/velmor",
                                   "{program}",
                                   "/usr/local/share/velmor",
                                   "/usr/share/velmor",
                                   "{program}/../share/velmor"};
        QTest::newRow("unset: the defaults") << kUnset << kUnset << defaults;
        QTest::newRow("empty: the defaults") << ""
                                             << "" << defaults;
        // The trailing slash of /d/two/ must not show in the result. The program's directory
        // stands between the data home and the data dirs.
        QTest::newRow("set") << "/d/home"
                             << "/d/one:/d/two/"
                             << QStringList{"{cwd}",         "/d/home/velmor",
                                            "{program}",     "/d/one/velmor",
                                            "/d/two/velmor", "{program}/../share/velmor"};
        // The text splits into "rel", "", "/d/one" and "", of which only /d/one counts. The
        // relative data home is dropped too, and the default under {home} takes its place.
        QTest::newRow("relative paths and empty entries are ignored")
            << "rel/home"
            << "rel::/d/one:"
            << QStringList{"{cwd}", "{home}/.local/share/velmor", "{program}", "/d/one/velmor",
                           "{program}/../share/velmor"};
        // Unlike an empty variable, one that holds only unusable entries does not bring the /usr
        // defaults back.
        QTest::newRow("data dirs without an absolute entry add none")
            << "/d/home"
            << "rel"
            << QStringList{"{cwd}", "/d/home/velmor", "{program}", "{program}/../share/velmor"};
        // /d/one/ and /d//one are both /d/one once cleaned, the same as the data home. The first
        // place in the order is kept, ahead of {program}.
        QTest::newRow("a directory named twice is searched once")
            << "/d/one"
            << "/d/one/:/d//one"
            << QStringList{"{cwd}", "/d/one/velmor", "{program}", "{program}/../share/velmor"};
    }

    void searchOrder()
    {
        QFETCH(QString, dataHome);
        QFETCH(QString, dataDirs);
        QFETCH(QStringList, expected);
        // Away from the program's directory, which would otherwise be {cwd} too.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid());
        const CurrentDirectory cd(cwd.path());
        const EnvironmentVariable home("XDG_DATA_HOME", dataHome);
        const EnvironmentVariable dirs("XDG_DATA_DIRS", dataDirs);
        // Expanded only now, with the guards in place, so that {cwd} is the directory the searched
        // code sees. cleanPath then folds the "..": /x/bin/../share/velmor becomes
        // /x/share/velmor.
        for (QString& dir : expected) {
            dir.replace(QStringLiteral("{cwd}"), QDir::currentPath());
            dir.replace(QStringLiteral("{home}"), QDir::homePath());
            dir.replace(QStringLiteral("{program}"), QCoreApplication::applicationDirPath());
            dir = QDir::cleanPath(dir);
        }
        // Comparing whole lists checks the order and the absence of extra entries as well.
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
        // The order of directories outweighs the spelling of the name.
        QTest::newRow("any case in the first beats exact in the second")
            << QStringList{"a/velmor.mdb", "b/VELMOR.MDB"} << "a/velmor.mdb";
        QTest::newRow("second when the first has none")
            << QStringList{"a/other.mdb", "b/VELMOR.MDB", "c/VELMOR.MDB"} << "b/VELMOR.MDB";
        QTest::newRow("third") << QStringList{"c/velmor.mdb"} << "c/velmor.mdb";
        // Needs a file system that tells letter case apart, since the three names must be three
        // files.
        QTest::newRow("exact spelling preferred")
            << QStringList{"a/Velmor.mdb", "a/VELMOR.MDB", "a/velmor.mdb"} << "a/VELMOR.MDB";
        // "V" (86) sorts before "v" (118), so Velmor.mdb wins although it was created second.
        QTest::newRow("else first in code-point order")
            << QStringList{"a/velmor.mdb", "a/Velmor.mdb"} << "a/Velmor.mdb";
        QTest::newRow("a directory of that name does not count")
            << QStringList{"a/VELMOR.MDB/", "b/velmor.mdb"} << "b/velmor.mdb";
        // An added ending, an added first letter and an underscore for the dot each have to fail:
        // the whole name must match.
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
        // All three directories exist in every row, so a row without files in one of them tests an
        // empty directory, not a missing one.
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
        // An empty expectation means that nothing is found, and findDatabaseIn then returns an
        // empty string.
        QCOMPARE(found, expected.isEmpty() ? QString() : root.filePath(expected));
    }

    // Books are "dir/name" under a root holding the current directory cwd/,
    // XDG_DATA_HOME home/ and the two XDG_DATA_DIRS one/ and two/.
    void locate_data()
    {
        QTest::addColumn<QStringList>("books");
        QTest::addColumn<QString>("expected");
        QTest::newRow("the current directory first")
            << QStringList{"cwd/velmor.mdb", "home/velmor/VELMOR.MDB"} << "cwd/velmor.mdb";
        QTest::newRow("then the reader's data directory, any case")
            << QStringList{"home/velmor/Velmor.mdb", "one/velmor/VELMOR.MDB"}
            << "home/velmor/Velmor.mdb";
        // Only the velmor folder below the data home is searched, so a file lying directly in
        // home/ is passed over.
        QTest::newRow("not the data directory itself")
            << QStringList{"home/VELMOR.MDB", "two/velmor/VELMOR.MDB"} << "two/velmor/VELMOR.MDB";
        // two/ is filled first here, which shows that the order in the variable decides and not
        // the order of creation.
        QTest::newRow("then the data dirs in their order")
            << QStringList{"two/velmor/VELMOR.MDB", "one/velmor/velmor.mdb"}
            << "one/velmor/velmor.mdb";
        // The empty expectation is turned into the plain file name VELMOR.MDB in locate().
        QTest::newRow("none: the bare name") << QStringList{} << QString();
    }

    void locate()
    {
        QFETCH(QStringList, books);
        QFETCH(QString, expected);
        // These two directories follow from where the test program lies, and no variable moves
        // them. A database there could be found in place of the one a row expects, so the test is
        // skipped.
        if (!findDatabaseIn({QCoreApplication::applicationDirPath(),
                             QCoreApplication::applicationDirPath() + "/../share/velmor"})
                 .isEmpty())
            QSKIP("the test program's directory or its ../share/velmor holds a VELMOR.MDB");
        QTemporaryDir root;
        QVERIFY(root.isValid());
        // Every searched folder is made for every row, so the rows differ only in their files.
        for (const char* d : {"cwd", "home/velmor", "one/velmor", "two/velmor"})
            QVERIFY(QDir(root.path()).mkpath(QString::fromLatin1(d)));
        for (const QString& book : books)
            createFile(root.filePath(book));
        const EnvironmentVariable home("XDG_DATA_HOME", root.filePath(QStringLiteral("home")));
        // Gives one/ precedence over two/, as the rows expect.
        const EnvironmentVariable dirs("XDG_DATA_DIRS", root.filePath(QStringLiteral("one")) +
                                                            QLatin1Char(':') +
                                                            root.filePath(QStringLiteral("two")));
        const CurrentDirectory cd(root.filePath(QStringLiteral("cwd")));
        QCOMPARE(locateDatabase(),
                 expected.isEmpty() ? QStringLiteral("VELMOR.MDB") : root.filePath(expected));
    }
};

// The result of qExec is zero only if no test failed; main adds it to those of the other classes.
int runDatabaseLocationTests(int argc, char** argv)
{
    TestDatabaseLocation t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_database_location.moc"
