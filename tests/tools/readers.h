// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The independent readers the writer's tests compare against, run as programs:
// Debian's mdbtools (mdb-export, mdb-tables, mdb-schema), npm's mdb-reader (by
// mdb_read.mjs) and velmor-db, which reads with the project's own reader.

#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

extern const QString kSourceDir;
extern const QString kBinaryDir;

struct ToolRun
{
    int exitCode = -1; // -1: it did not start, crashed or ran out of time
    QByteArray out;
    QByteArray err;
};

// Runs the program with input on its standard input.
ToolRun runTool(const QString& program, const QStringList& args, const QByteArray& input = {});

// The velmor-db program of this build.
QString velmorDb();

// Why mdb-reader cannot run here, or an empty string.
QString mdbReaderMissing();

#define REQUIRE_MDBTOOLS()                                                                         \
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty())                    \
    QSKIP("mdbtools (mdb-export) is not installed")
#define REQUIRE_MDB_READER()                                                                       \
    if (const QString why = mdbReaderMissing(); !why.isEmpty())                                    \
    QSKIP(qPrintable(why))

// mdb-export's rows as texts, one list of fields per row; it prints Null as empty.
QList<QStringList> mdbExport(const QString& file, const QString& table, QString* failure);

// mdb-reader's answer for a table (or the list of tables when table is empty).
QJsonObject mdbReader(const QString& file, const QString& table, QString* failure);

// Compare row by row, so that a failure names the first row that differs.
void compareExported(const QList<QStringList>& actual, const QList<QStringList>& expected);
void compareRead(const QJsonArray& actual, const QJsonArray& expected);
