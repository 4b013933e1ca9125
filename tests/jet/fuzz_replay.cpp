// SPDX-License-Identifier: GPL-3.0-or-later
// Feeds every input of a Jet fuzz corpus (VELMOR_FUZZ_CORPUS) to its fuzz
// target's entry function, built with the normal compiler, so each fault the
// fuzzer once found stays fixed.

#include <QDir>
#include <QTest>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

class TestJetFuzzReplay : public QObject
{
    Q_OBJECT

private slots:
    void replay_data()
    {
        QTest::addColumn<QString>("path");
        const QDir corpus(QStringLiteral(VELMOR_FUZZ_CORPUS));
        const QStringList files = corpus.entryList(QDir::Files, QDir::Name);
        if (files.isEmpty())
            QSKIP("The fuzz corpus " VELMOR_FUZZ_CORPUS " is empty.");
        for (const QString& f : files)
            QTest::newRow(qPrintable(f)) << corpus.filePath(f);
    }
    void replay()
    {
        QFETCH(QString, path);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QCOMPARE(LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()),
                                        std::size_t(bytes.size())),
                 0);
    }
};

QTEST_GUILESS_MAIN(TestJetFuzzReplay)
#include "fuzz_replay.moc"
