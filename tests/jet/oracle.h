// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Debian's mdbtools as the independent reader the tests compare with.

#include "jet_reader.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QStringList>

#include <cmath>

namespace oracle {

inline QByteArray runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

inline QStringList tables(const QString& path, bool system)
{
    QStringList args{QStringLiteral("-1"), path};
    if (system)
        args.prepend(QStringLiteral("-S"));
    return QString::fromUtf8(runTool(QStringLiteral("mdb-tables"), args))
        .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// One cell as mdb-export prints it with the options of compareTable.
inline QString cellText(const JetValue& v)
{
    return std::visit(
        [](const auto& x) -> QString {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>)
                return QStringLiteral("NULL");
            else if constexpr (std::is_same_v<T, bool>)
                return x ? QStringLiteral("1") : QStringLiteral("0");
            else if constexpr (std::is_same_v<T, qint64>)
                return QString::number(x);
            else if constexpr (std::is_same_v<T, float> || std::is_same_v<T, double>)
                return QString::number(double(x), 'g', 17);
            else if constexpr (std::is_same_v<T, JetCurrency>)
                return QString::number(double(x.tenThousandths) / 10000.0, 'f', 4);
            else if constexpr (std::is_same_v<T, JetDate>)
                return jetDateText(x);
            else if constexpr (std::is_same_v<T, JetDecimal>)
                return jetDecimalText(x); // as mdb-export, to the column's scale
            else if constexpr (std::is_same_v<T, QString>)
                return x.left(x.indexOf(QChar(0))); // mdb-export stops at a NUL
            else
                return QString(); // bytes: mdb-export -b strip prints nothing
        },
        v);
}

// mdb-export prints Null and empty text alike in some columns, numbers in its
// own precision, and some dates as "1900-01-00" (the tests check those dates
// themselves).
inline bool sameCell(const JetValue& mine, const QString& theirs)
{
    const QString text = cellText(mine);
    if (text == theirs)
        return true;
    if ((text == QLatin1String("NULL") || text.isEmpty()) &&
        (theirs == QLatin1String("NULL") || theirs.isEmpty()))
        return true;
    if (std::holds_alternative<JetDate>(mine) && theirs.startsWith(QLatin1String("1900-01-00")))
        return true;
    if (std::holds_alternative<float>(mine) || std::holds_alternative<double>(mine)) {
        bool ok = false;
        const double b = theirs.toDouble(&ok);
        const double a = text.toDouble();
        const double tolerance = std::holds_alternative<float>(mine) ? 1e-6 : 1e-12;
        return ok && std::abs(a - b) <= tolerance * std::max(1.0, std::abs(a));
    }
    return false;
}

// Compares a table as our reader read it with mdb-export's output of it; an
// empty result means they agree. Both read the rows in the file's order, a
// moved row where it now lies, so the rows are compared one by one and a row
// read out of its place is a difference. Without mdbtools it says so on the
// test's output and compares nothing.
inline QString compareTable(const QString& path, const JetTable& mine)
{
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        qWarning("mdbtools (mdb-export) is not installed: %s not compared", qPrintable(mine.name));
        return QString();
    }
    const QString dateFormat = QStringLiteral("%Y-%m-%d %H:%M:%S");
    const QByteArray out =
        runTool(QStringLiteral("mdb-export"),
                {QStringLiteral("-Q"), QStringLiteral("-d"), QStringLiteral("\x1f"),
                 QStringLiteral("-R"), QStringLiteral("\x1e"), QStringLiteral("-0"),
                 QStringLiteral("NULL"), QStringLiteral("-D"), dateFormat, QStringLiteral("-T"),
                 dateFormat, QStringLiteral("-b"), QStringLiteral("strip"), path, mine.name});
    QStringList lines = QString::fromUtf8(out).split(QLatin1Char('\x1e'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return QStringLiteral("mdb-export printed nothing");
    const QStringList header = lines.takeFirst().split(QLatin1Char('\x1f'));
    QStringList names;
    for (const JetField& f : mine.fields)
        names << f.name;
    if (names != header)
        return QStringLiteral("columns differ: ours %1, theirs %2")
            .arg(names.join(QLatin1Char('|')), header.join(QLatin1Char('|')));
    if (qsizetype(mine.rows.size()) != lines.size())
        return QStringLiteral("we read %1 rows, mdb-export %2")
            .arg(mine.rows.size())
            .arg(lines.size());
    for (qsizetype r = 0; r < lines.size(); ++r) {
        const QStringList cells = lines[r].split(QLatin1Char('\x1f'));
        bool same = cells.size() == names.size();
        for (qsizetype c = 0; c < cells.size() && same; ++c)
            same = sameCell(mine.rows[std::size_t(r)][c], cells[c]);
        if (!same)
            return QStringLiteral("row %1 differs from mdb-export's: ").arg(r) +
                   QString(lines[r]).replace(QLatin1Char('\x1f'), QLatin1Char('|'));
    }
    return QString();
}

// npm's mdb-reader (through tests/tools/mdb_read.mjs) on a table: {"columns", "rows"},
// or an empty object (said on the test's output) when node or the package is not
// installed.
inline QJsonObject mdbReaderTable(const QString& path, const QString& table)
{
    const QString script = QStringLiteral(VELMOR_SOURCE_DIR "/tests/tools/mdb_read.mjs");
    if (QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty() ||
        !QFile::exists(QStringLiteral(VELMOR_SOURCE_DIR "/tests/node_modules/mdb-reader"))) {
        qWarning("node or mdb-reader (tests/node_modules) is not installed: %s not compared",
                 qPrintable(table));
        return {};
    }
    return QJsonDocument::fromJson(runTool(QStringLiteral("node"), {script, path, table})).object();
}

} // namespace oracle
