// SPDX-License-Identifier: GPL-3.0-or-later
#include "readers.h"

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

// Runs outside programs on database files and turns what they print into rows or JSON that tests
// can compare. mdbExport() and mdbReader() both go through runTool() and, when the tool fails,
// describe the problem in *failure and return an empty result. compareExported() and compareRead()
// then check such results against the expected rows.
const QString kSourceDir = QStringLiteral(VELMOR_SOURCE_DIR);
const QString kBinaryDir = QStringLiteral(VELMOR_BINARY_DIR);

ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input)
{
    QProcess p;
    p.start(program, args);
    ToolRun r;
    if (!p.waitForStarted(10000))
        return r;
    p.write(input);
    // Signals the end of input; a tool that reads until then would otherwise wait until the
    // timeout.
    p.closeWriteChannel();
    if (!p.waitForFinished(120000)) {
        p.kill();
        // Waits for the killed process to end before p is destroyed.
        p.waitForFinished();
        return r;
    }
    // After a crash the exit code means nothing, so -1 marks it as a failure.
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

static QString mdbReaderScript()
{
    return kSourceDir + QStringLiteral("/tests/tools/mdb_read.mjs");
}

// Why mdb-reader cannot run here, or an empty string.
QString mdbReaderMissing()
{
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty())
        return QStringLiteral("node is not installed");
    if (!QFile::exists(kSourceDir + QStringLiteral("/tests/node_modules/mdb-reader/package.json")))
        return QStringLiteral("mdb-reader is not installed in tests/node_modules "
                              "(scripts/setup.sh --tests installs it)");
    return {};
}

// mdb-export's rows as texts, one list of fields per row; it prints Null as empty.
QList<QStringList> mdbExport(const QString& file, const QString& table, QString* failure)
{
    // Control characters separate fields (0x1f) and rows (0x1e), so commas, quotes and line breaks
    // in the data need no escaping.
    const ToolRun r =
        runTool(QStringLiteral("mdb-export"),
                {QStringLiteral("-H"), QStringLiteral("-Q"), QStringLiteral("-d"),
                 QStringLiteral("\x1f"), QStringLiteral("-R"), QStringLiteral("\x1e"),
                 QStringLiteral("-D"), QStringLiteral("%Y-%m-%d %H:%M:%S"), QStringLiteral("-T"),
                 QStringLiteral("%Y-%m-%d %H:%M:%S"), file, table});
    QList<QStringList> rows;
    // Text on the error stream counts as a failure even when the exit code is 0.
    if (r.exitCode != 0 || !r.err.isEmpty()) {
        *failure = QStringLiteral("mdb-export failed (%1): %2")
                       .arg(r.exitCode)
                       .arg(QString::fromUtf8(r.err));
        return rows;
    }
    QStringList lines = QString::fromUtf8(r.out).split(QChar(0x1e));
    // The separator also follows the last row, so splitting two rows gives three pieces, the last
    // one empty.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : lines)
        rows << line.split(QChar(0x1f));
    return rows;
}

// mdb-reader's answer for a table (or the list of tables when table is empty).
QJsonObject mdbReader(const QString& file, const QString& table, QString* failure)
{
    QStringList args{mdbReaderScript(), file};
    if (!table.isEmpty())
        args << table;
    const ToolRun r = runTool(QStringLiteral("node"), args);
    if (r.exitCode != 0) {
        *failure = QStringLiteral("mdb-reader failed (%1): %2")
                       .arg(r.exitCode)
                       .arg(QString::fromUtf8(r.err));
        return {};
    }
    return QJsonDocument::fromJson(r.out).object();
}

QString velmorDb()
{
    return kBinaryDir + QStringLiteral("/tools/velmor-db");
}

// Compares row by row so that a failure names the first row that differs.
void compareExported(const QList<QStringList>& actual, const QList<QStringList>& expected)
{
    // Ends the comparison when the sizes differ, so the index below is valid in both lists.
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        if (actual[i] != expected[i]) {
            const QString a = actual[i].join(QLatin1Char('|')).left(300);
            const QString e = expected[i].join(QLatin1Char('|')).left(300);
            // Passing both texts to one arg() call keeps a %1 inside the data from being replaced.
            // Rows are counted from 1.
            QFAIL(qPrintable(QStringLiteral("row %1: got %2, expected %3").arg(i + 1).arg(a, e)));
        }
    }
}

void compareRead(const QJsonArray& actual, const QJsonArray& expected)
{
    QCOMPARE(actual.size(), expected.size());
    for (int i = 0; i < expected.size(); ++i) {
        // Rows are compared as JSON values; they become compact text only for the failure message,
        // cut to 300 characters.
        if (actual[i] != expected[i]) {
            const QString a = QString::fromUtf8(
                QJsonDocument(actual[i].toArray()).toJson(QJsonDocument::Compact));
            const QString e = QString::fromUtf8(
                QJsonDocument(expected[i].toArray()).toJson(QJsonDocument::Compact));
            QFAIL(qPrintable(QStringLiteral("row %1: got %2, expected %3")
                                 .arg(i + 1)
                                 .arg(a.left(300), e.left(300))));
        }
    }
}
