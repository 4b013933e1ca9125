// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// velmor-db of this build run as a user runs it, and the real Access files
// beside the repository.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace commands {

struct Run
{
    int exitCode = -1; // -1: it did not start, crashed or ran out of time
    QByteArray out;
    QByteArray err;
};

inline Run run(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    Run r;
    if (!p.waitForFinished(60000))
        return r;
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

inline QString velmorDbProgram()
{
    return QStringLiteral(VELMOR_BINARY_DIR "/tools/velmor-db");
}

inline Run velmorDb(const QStringList& args)
{
    return run(velmorDbProgram(), args);
}

// velmor-db run by the shell, so that an argument may hold bytes that are not
// UTF-8: `script` sees the program as $0 and the folder as $1.
inline Run velmorDbInShell(const QString& folder, const QString& script)
{
    return run(QStringLiteral("/bin/sh"),
               {QStringLiteral("-c"), script, velmorDbProgram(), folder});
}

// The real files, or where VELMOR_TESTDATA_DIR says.
inline QString testdata(const QString& file)
{
    return qEnvironmentVariable("VELMOR_TESTDATA_DIR", QStringLiteral(VELMOR_TESTDATA_DIR)) +
           QLatin1Char('/') + file;
}

} // namespace commands
