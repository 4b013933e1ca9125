// SPDX-License-Identifier: GPL-3.0-or-later
// A data race on purpose, for the ThreadSanitizer build to report: one
// JetDatabase, which is for one thread at a time, scanned from two threads at
// once. A build that runs this without a report does not see races.
#include "book_table.h"
#include "jet_reader.h"

#include <QTemporaryDir>

#include <cstdio>
#include <thread>

int main()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("VELMOR.MDB"));
    std::vector<BookRow> rows;
    for (int i = 1; i <= 2000; ++i)
        rows.push_back(
            {i, i, QStringLiteral("Header %1").arg(i), QStringLiteral("Body %1").arg(i)});
    QString error;
    JetDatabase db;
    if (!writeBookDatabase(path, rows, JetVersion::Jet4, &error) || !db.open(path)) {
        std::fprintf(stderr, "no book to scan: %s\n", qPrintable(error + db.errorString()));
        return 2;
    }
    const auto scan = [&db] {
        std::vector<JetField> fields;
        (void)db.scanRows(QStringLiteral("tblMain"), fields, [](const JetRow&) { return true; });
    };
    std::thread other(scan);
    scan();
    other.join();
    return 0;
}
