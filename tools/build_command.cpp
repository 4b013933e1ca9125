// velmor-db build: turns a book source (tools/README.md describes it) into tblMain.

#include "book_source.h"
#include "commands.h"
#include "jet_writer.h"

#include <QDir>
#include <QFile>
#include <QStringDecoder>
#include <QTextStream>

namespace {

int usage()
{
    QTextStream(stderr) << "usage: velmor-db build SOURCE OUT.MDB [--jet3|--jet4]\n";
    return 2;
}

} // namespace

int runBuild(const QStringList& args)
{
    QStringList paths;
    JetVersion version = JetVersion::Jet4;
    for (const QString& a : args) {
        if (a == QLatin1String("--jet3"))
            version = JetVersion::Jet3;
        else if (a == QLatin1String("--jet4"))
            version = JetVersion::Jet4;
        else if (a.startsWith(QLatin1String("--")))
            return usage();
        else
            paths << a;
    }
    if (paths.size() != 2)
        return usage();

    QTextStream err(stderr);
    QFile source(paths[0]);
    if (!source.open(QIODevice::ReadOnly)) {
        err << "velmor-db: cannot read " << QDir::toNativeSeparators(paths[0]) << ": "
            << source.errorString() << "\n";
        return 1;
    }
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(source.readAll());
    if (utf8.hasError()) {
        err << "velmor-db: " << QDir::toNativeSeparators(paths[0]) << ": the source is not UTF-8\n";
        return 1;
    }
    BookSource book;
    QString error;
    if (!parseBookSource(text, &book, &error)) {
        err << "velmor-db: " << QDir::toNativeSeparators(paths[0]) << ": " << error << "\n";
        return 1;
    }
    const QString numbering = bookNumberingError(book);
    if (!numbering.isEmpty()) {
        err << "velmor-db: " << QDir::toNativeSeparators(paths[0]) << ": " << numbering << "\n";
        return 1;
    }
    if (!writeBookDatabase(paths[1], book.rows, version, &error)) {
        err << "velmor-db: " << error << "\n";
        return 1;
    }
    return 0;
}
