// SPDX-License-Identifier: GPL-3.0-or-later
// velmor-db tables and dump as a user runs them: the output formats, and a
// message on stderr with a non-zero exit for each failure.

#include "command_runs.h"
#include "jet_fixtures.h"
#include "jet_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>

using namespace commands;
using namespace fixtures;

namespace {

// Writes one small Jet 4 file before the first test and runs velmor-db on it as a child process,
// checking exit code, stdout and stderr of each run. The table built here is the shared input, so
// a change to its rows changes the expected text of both dump tests. Tests that need other
// contents write a file of their own in a temporary folder. The two slots ending in _data supply
// the rows that the slot of the same name fetches, once per row.
JetTableData notes()
{
    JetTableData t;
    t.name = QStringLiteral("Notes");
    t.columns = {{QStringLiteral("n"), JetColumnType::LongInteger},
                 {QStringLiteral("price"), JetColumnType::Currency},
                 {QStringLiteral("ok"), JetColumnType::Boolean},
                 {QStringLiteral("when"), JetColumnType::DateTime},
                 {QStringLiteral("note\tname"), JetColumnType::Text, 100}};
    // The first row holds characters that need escaping, the second an empty text beside a Null
    // date, the third Null wherever the column is not Boolean. Currency counts ten-thousandths, so
    // -0.0001 is the smallest step below zero.
    t.rows = {
        {qint64(1), 9.8, true, QDateTime(QDate(1996, 7, 4), QTime(8, 30, 5)),
         QStringLiteral("tab\there\r\nback\\slash é")},
        {qint64(-2), -0.0001, false, std::monostate{}, QString()},
        {std::monostate{}, std::monostate{}, false, std::monostate{}, std::monostate{}},
    };
    return t;
}

} // namespace

class TestDumpCommand : public QObject
{
    Q_OBJECT

private:
    // Deleted with its contents when the test object goes, so the file lasts for all the tests.
    QTemporaryDir m_dir;
    QString m_path;

private slots:
    // Qt Test calls this before the other slots and runs none of them if it fails, so they may
    // rely on m_path.
    void initTestCase()
    {
        m_path = m_dir.filePath(QStringLiteral("notes.mdb"));
        QString error;
        QVERIFY2(writeJetDatabase(m_path, {notes()}, JetVersion::Jet4, &error), qPrintable(error));
    }

    void tables()
    {
        Run r = velmorDb({QStringLiteral("tables"), m_path});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("Notes\n"));
        r = velmorDb({QStringLiteral("tables"), m_path, QStringLiteral("--system")});
        QCOMPARE(r.exitCode, 0);
        // The catalog holds further tables, so only membership is checked here, not the whole
        // list.
        const QList<QByteArray> names = r.out.split('\n');
        QVERIFY(names.contains("Notes"));
        QVERIFY(names.contains("MSysObjects"));
    }

    void dumpTabSeparated()
    {
        // The table is named "Notes"; asking for "notes" also checks that the lookup ignores case.
        const Run r = velmorDb({QStringLiteral("dump"), m_path, QStringLiteral("notes")});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.err, QByteArray());
        // Null prints as \N and an empty text as nothing, so the second row ends with \N, a tab
        // and an empty cell. Backslashes in text are doubled, which keeps a text \N apart from
        // Null. The tab in the column name is escaped too, or the header would gain a column.
        QCOMPARE(QString::fromUtf8(r.out),
                 QStringLiteral("n\tprice\tok\twhen\tnote\\tname\n"
                                "1\t9.8\t1\t1996-07-04 08:30:05\ttab\\there\\r\\nback\\\\slash é\n"
                                "-2\t-0.0001\t0\t\\N\t\n"
                                "\\N\t\\N\t0\t\\N\t\\N\n"));
    }

    void dumpJson()
    {
        const Run r = velmorDb(
            {QStringLiteral("dump"), m_path, QStringLiteral("Notes"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(r.out, &error);
        QVERIFY2(error.error == QJsonParseError::NoError, qPrintable(error.errorString()));
        const QJsonArray rows = doc.array();
        // array() gives an empty array when the document is not one, so this also checks the outer
        // form before rows are indexed.
        QCOMPARE(rows.size(), 3);
        const QJsonObject first = rows[0].toObject();
        QCOMPARE(first.value(QStringLiteral("n")), QJsonValue(1));
        QCOMPARE(first.value(QStringLiteral("price")), QJsonValue(9.8));
        QCOMPARE(first.value(QStringLiteral("ok")), QJsonValue(true));
        QCOMPARE(first.value(QStringLiteral("when")),
                 QJsonValue(QStringLiteral("1996-07-04 08:30:05")));
        // Parsing has undone the JSON escapes, so the name and the text are compared with their
        // real tabs and line ends.
        QCOMPARE(first.value(QStringLiteral("note\tname")),
                 QJsonValue(QStringLiteral("tab\there\r\nback\\slash é")));
        QCOMPARE(rows[1].toObject().value(QStringLiteral("note\tname")), QJsonValue(QString()));
        // A missing key would give Undefined, for which isNull() is false, so the key must be
        // there with a null value.
        QVERIFY(rows[2].toObject().value(QStringLiteral("n")).isNull());
        QVERIFY(rows[2].toObject().value(QStringLiteral("note\tname")).isNull());
    }

    void emptyTableJson()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("empty.mdb"));
        QString error;
        QVERIFY2(writeBookDatabase(path, {}, JetVersion::Jet3, &error), qPrintable(error));
        Run r = velmorDb(
            {QStringLiteral("dump"), path, QStringLiteral("tblMain"), QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        // With no rows the brackets share one line; with rows each stands on its own line, as
        // loneSurrogates shows.
        QCOMPARE(r.out, QByteArray("[]\n"));
        r = velmorDb({QStringLiteral("dump"), path, QStringLiteral("tblMain")});
        // The header line is printed even when no row follows.
        QCOMPARE(r.out, QByteArray("mycounter\tid\theader\tbody\n"));
    }

    // Help and version on stdout; an unknown command is named before the usage.
    void commandLine_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QByteArray>("out"); // how stdout begins
        QTest::addColumn<QByteArray>("err"); // how stderr begins
        // Only the first line of the usage text, since commandLine compares beginnings.
        const QByteArray usage("usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n");
        QTest::newRow("help") << QStringList{"--help"} << 0 << usage << QByteArray();
        QTest::newRow("help of a command")
            << QStringList{"dump", "--help"} << 0 << usage << QByteArray();
        QTest::newRow("version") << QStringList{"--version"} << 0 << QByteArray("velmor-db 1.")
                                 << QByteArray();
        // Exit code 2 marks a wrong command line, 1 a well-formed one whose work failed.
        QTest::newRow("unknown command") << QStringList{"frob"} << 2 << QByteArray()
                                         << "velmor-db: unknown command \"frob\"\n" + usage;
        QTest::newRow("no command") << QStringList{} << 2 << QByteArray() << usage;
        // The message proves that --system was taken as a file name: as an option it would have
        // left no file to look for.
        QTest::newRow("-- ends the options")
            << QStringList{"tables", "--", "--system"} << 1 << QByteArray()
            << QByteArray("velmor-db: The file \"--system\" does not exist.\n");
        QTest::newRow("help after -- is a name")
            << QStringList{"tables", "--", "--help"} << 1 << QByteArray()
            << QByteArray("velmor-db: The file \"--help\" does not exist.\n");
    }
    void commandLine()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QByteArray, out);
        QFETCH(QByteArray, err);
        const Run r = velmorDb(args);
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.startsWith(out), r.out.constData());
        QVERIFY2(r.err.startsWith(err), r.err.constData());
        // Every output starts with an empty prefix, so startsWith alone would let unexpected text
        // pass where none is expected.
        QCOMPARE(r.out.isEmpty(), out.isEmpty());
        QCOMPARE(r.err.isEmpty(), err.isEmpty());
    }

    // A file name that is not UTF-8 reaches the file as given, and its message
    // shows the stray byte.
    void namesThatAreNotUtf8()
    {
        // Declared before the scope guard, so it is destroyed after it: the file goes first, then
        // the folder.
        QTemporaryDir dir;
        // The byte 0xFF occurs nowhere in valid UTF-8, so the name is built as bytes and opened
        // with fopen, not through a QString.
        const QByteArray copy = QFile::encodeName(dir.path()) + "/bad\xff.mdb";
        const QByteArray bytes = readAll(m_path);
        FILE* f = std::fopen(copy.constData(), "wb");
        QVERIFY(f);
        QCOMPARE(std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), f),
                 std::size_t(bytes.size()));
        // Closing flushes the buffered bytes, which must be on disk before the child process reads
        // the file.
        std::fclose(f);
        // QTemporaryDir cannot name it to remove it.
        const auto remove = qScopeGuard([&] { std::remove(copy.constData()); });
        // The shell's printf makes the byte from octal 377, which is 0xFF. exec replaces the
        // shell, so the exit code is the program's own.
        Run r = velmorDbInShell(dir.path(), QStringLiteral("cd \"$1\" && exec \"$0\" tables "
                                                           "\"$(printf 'bad\\377.mdb')\""));
        QCOMPARE(r.err, QByteArray());
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(r.out, QByteArray("Notes\n"));
        // Octal 376 is 0xFE; no such file was written, and the message must show that byte as
        // \xFE.
        r = velmorDbInShell(dir.path(), QStringLiteral("cd \"$1\" && exec \"$0\" dump "
                                                       "\"$(printf 'gone\\376.mdb')\" Notes"));
        QCOMPARE(r.exitCode, 1);
        QCOMPARE(r.err, QByteArray("velmor-db: The file \"gone\\xFE.mdb\" does not exist.\n"));
    }

    // UTF-8 cannot hold a lone surrogate: it prints as \u and its code, apart
    // from a real U+FFFD, which prints as itself; a pair is one character.
    void loneSurrogates()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texts.mdb"));
        JetTableData t;
        t.name = QStringLiteral("Texts");
        t.columns = {{QStringLiteral("t"), JetColumnType::Text, 10}};
        const auto utf16 = [](const char16_t* s) { return QString::fromUtf16(s); };
        // The literals are split because a hex escape takes every hex digit after it: \xD800b in
        // one piece would be read as \xD800B.
        t.rows = {{utf16(u"a\xD800"
                         u"b")},
                  {utf16(u"a\xFFFD"
                         u"b")},
                  {utf16(u"a\xDC00")},
                  {utf16(u"\xD83D\xDE00")}};
        QString error;
        QVERIFY2(writeJetDatabase(path, {t}, JetVersion::Jet4, &error), qPrintable(error));
        Run r = velmorDb({QStringLiteral("dump"), path, t.name});
        QCOMPARE(r.exitCode, 0);
        // U+FFFD is EF BF BD in UTF-8. The pair D83D DE00 is U+1F600, printed as the four bytes F0
        // 9F 98 80.
        QCOMPARE(r.out, QByteArray("t\na\\ud800b\na\xEF\xBF\xBD"
                                   "b\na\\udc00\n\xF0\x9F\x98\x80\n"));
        r = velmorDb({QStringLiteral("dump"), path, t.name, QStringLiteral("--json")});
        QCOMPARE(r.exitCode, 0);
        // Compared as raw bytes, because a JSON parser would hide whether a character was printed
        // as itself or as an escape.
        QCOMPARE(r.out, QByteArray("[\n{\"t\":\"a\\ud800b\"},\n{\"t\":\"a\xEF\xBF\xBD"
                                   "b\"},\n"
                                   "{\"t\":\"a\\udc00\"},\n{\"t\":\"\xF0\x9F\x98\x80\"}\n]\n"));
    }

    void failures_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("message"); // the first line on stderr; %1 is the file
        QTest::newRow("missing file")
            << QStringList{QStringLiteral("tables"), QStringLiteral("%1.missing")} << 1
            << QStringLiteral("velmor-db: The file \"%1.missing\" does not exist.");
        QTest::newRow("no such table")
            << QStringList{QStringLiteral("dump"), QStringLiteral("%1"), QStringLiteral("tblMain")}
            << 1 << QStringLiteral("velmor-db: The file \"%1\" has no table \"tblMain\".");
        QTest::newRow("folder")
            << QStringList{QStringLiteral("dump"), QStringLiteral("%1.d"), QStringLiteral("x")} << 1
            << QStringLiteral("velmor-db: \"%1.d\" is a folder, not a database file.");
        QTest::newRow("dump without table")
            << QStringList{QStringLiteral("dump"), QStringLiteral("%1")} << 2
            << QStringLiteral("velmor-db: dump needs a FILE and a TABLE");
        QTest::newRow("unknown option")
            << QStringList{QStringLiteral("tables"), QStringLiteral("%1"), QStringLiteral("--all")}
            << 2 << QStringLiteral("velmor-db: unknown option --all");
    }
    void failures()
    {
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, message);
        // Only the "folder" row needs this; mkpath also succeeds when the folder exists, so
        // repeating it for each row does no harm.
        QDir().mkpath(m_path + QStringLiteral(".d"));
        // args is this run's own copy, so filling in the path leaves the data table unchanged.
        for (QString& a : args)
            a.replace(QLatin1String("%1"), m_path);
        const Run r = velmorDb(args);
        QCOMPARE(r.exitCode, exitCode);
        QCOMPARE(r.out, QByteArray());
        // Only the first line is compared, so text after the message, such as a usage text, may
        // change freely.
        QCOMPARE(QString::fromUtf8(r.err).section(QLatin1Char('\n'), 0, 0),
                 message.replace(QLatin1String("%1"), m_path));
    }
};

// Returns the number of failed tests, which main adds to its sum; the test object and its
// temporary folder end with this call.
int runDumpCommandTests(int argc, char** argv)
{
    TestDumpCommand t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_dump_command.moc"
