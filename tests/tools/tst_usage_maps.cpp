// SPDX-License-Identifier: GPL-3.0-or-later
// Tables past the fixed usage map: the writer lists their pages on usage-map
// pages (type 0x05), which mdbtools, mdb-reader and the project's own reader
// (velmor-db dump) must all follow to every row. Each row here takes a page of
// its own, so a table of N rows spans N pages.

#include "book_table.h"
#include "readers.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <set>

Q_DECLARE_METATYPE(JetVersion)
Q_DECLARE_METATYPE(std::vector<int>)

namespace {

// A body long enough that no two rows share a page.
QString body(int n, JetVersion version)
{
    const QString words = QStringLiteral("the river keeps its patience, the lamp its friend; ");
    QString s = QString::number(n) + QLatin1Char(' ');
    while (s.size() < (version == JetVersion::Jet4 ? 3000 : 1500))
        s += words;
    return s;
}

BookRow passage(int n, JetVersion version)
{
    return BookRow{n, n, QStringLiteral("Passage %1").arg(n), body(n, version)};
}

JetTableDefinition fillerTable()
{
    return {QStringLiteral("tblFill"),
            {{QStringLiteral("n"), JetColumnType::LongInteger, 0},
             {QStringLiteral("note"), JetColumnType::Memo, 0}}};
}

struct MapRead
{
    int type = -1;
    std::vector<int> mapPages; // type 1: the slot of each usage-map page it names
    std::set<int> listed;      // the pages the map lists
    QString failure;
};

// The owned-pages map of the table whose definition is on defPage, read from
// the bytes as the format lays them out.
MapRead readUsageMap(const QByteArray& file, bool jet4, int defPage)
{
    const int pageSize = jet4 ? 4096 : 2048;
    const int rowCountAt = jet4 ? 12 : 8;
    auto u16 = [&](qint64 at) { return qFromLittleEndian<quint16>(file.constData() + at); };
    auto u32 = [&](qint64 at) { return qFromLittleEndian<quint32>(file.constData() + at); };
    MapRead m;
    const quint32 pointer = u32(qint64(defPage) * pageSize + (jet4 ? 55 : 35));
    const qint64 base = qint64(pointer >> 8) * pageSize;
    const int row = int(pointer & 0xFF);
    const int start = u16(base + rowCountAt + 2 + 2 * row) & 0x1FFF;
    const int end = row == 0 ? pageSize : u16(base + rowCountAt + 2 * row) & 0x1FFF;
    const QByteArray map = file.mid(base + start, end - start);
    m.type = quint8(map[0]);
    auto addBits = [&](const char* bits, int n, qint64 first) {
        for (int i = 0; i < 8 * n; ++i)
            if ((bits[i / 8] >> (i % 8)) & 1)
                m.listed.insert(int(first + i));
    };
    if (m.type == 0) {
        addBits(map.constData() + 5, map.size() - 5, u32(base + start + 1));
    } else {
        for (int slot = 0; 1 + 4 * slot + 4 <= map.size(); ++slot) {
            const quint32 page = u32(base + start + 1 + 4 * slot);
            if (page == 0)
                continue;
            m.mapPages.push_back(slot);
            const qint64 at = qint64(page) * pageSize;
            if (file.mid(at, 4) != QByteArray("\x05\x01\x00\x00", 4))
                m.failure = QStringLiteral("page %1 is not a usage-map page").arg(page);
            addBits(file.constData() + at + 4, pageSize - 4, qint64(slot) * (pageSize - 4) * 8);
        }
    }
    return m;
}

// The data pages that name defPage as their table.
std::set<int> dataPagesOf(const QByteArray& file, bool jet4, int defPage)
{
    const int pageSize = jet4 ? 4096 : 2048;
    std::set<int> pages;
    for (int p = 0; p < file.size() / pageSize; ++p)
        if (file[qint64(p) * pageSize] == 0x01 &&
            qFromLittleEndian<quint32>(file.constData() + qint64(p) * pageSize + 4) ==
                quint32(defPage))
            pages.insert(p);
    return pages;
}

} // namespace

class TestUsageMaps : public QObject
{
    Q_OBJECT

private slots:
    void largeTable_data();
    void largeTable();
};

void TestUsageMaps::largeTable_data()
{
    QTest::addColumn<JetVersion>("version");
    QTest::addColumn<int>("rowsBefore"); // rows of tblMain before the filler
    QTest::addColumn<int>("fillerRows"); // rows of tblFill, a page each, in between
    QTest::addColumn<int>("rowsAfter");
    QTest::addColumn<int>("mapType");
    QTest::addColumn<std::vector<int>>("mapPages"); // type 1: the slots in use

    // A usage-map page covers 32 736 pages in Jet 4, 16 352 in Jet 3; the
    // filler of 16 400 pages puts the rows after it into the second one's stretch.
    QTest::newRow("jet4 512 pages: inline map")
        << JetVersion::Jet4 << 512 << 0 << 0 << 0 << std::vector<int>{};
    QTest::newRow("jet4 513 pages: one usage-map page")
        << JetVersion::Jet4 << 513 << 0 << 0 << 1 << std::vector<int>{0};
    QTest::newRow("jet3 1024 pages: inline map")
        << JetVersion::Jet3 << 1024 << 0 << 0 << 0 << std::vector<int>{};
    QTest::newRow("jet3 1025 pages: one usage-map page")
        << JetVersion::Jet3 << 1025 << 0 << 0 << 1 << std::vector<int>{0};
    QTest::newRow("jet3 pages in the stretches of two usage-map pages")
        << JetVersion::Jet3 << 3 << 16400 << 3 << 1 << std::vector<int>{0, 1};
    QTest::newRow("jet3 pages only in the second usage-map page's stretch")
        << JetVersion::Jet3 << 0 << 16400 << 1025 << 1 << std::vector<int>{1};
}

// The map takes the form its span needs and lists exactly the table's data
// pages, and the three readers read every row of it, in order.
void TestUsageMaps::largeTable()
{
    QFETCH(JetVersion, version);
    QFETCH(int, rowsBefore);
    QFETCH(int, fillerRows);
    QFETCH(int, rowsAfter);
    QFETCH(int, mapType);
    QFETCH(std::vector<int>, mapPages);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("large.mdb"));
    std::vector<BookRow> rows;
    {
        JetDatabaseWriter writer(path, {bookTableDefinition(), fillerTable()}, version);
        const QString note = body(0, version);
        bool ok = writer.error().isEmpty();
        for (int i = 1; ok && i <= rowsBefore + rowsAfter; ++i) {
            if (i == rowsBefore + 1)
                for (int f = 1; ok && f <= fillerRows; ++f)
                    ok = writer.addRow(1, {qint64(f), note});
            rows.push_back(passage(i, version));
            ok = ok && writer.addRow(0, bookCells(rows.back()));
        }
        QVERIFY2(ok && writer.finish(), qPrintable(writer.error()));
    }

    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray file = f.readAll();
    const bool jet4 = version == JetVersion::Jet4;
    for (const int defPage : {3, 4}) { // tblMain, tblFill
        const MapRead map = readUsageMap(file, jet4, defPage);
        QVERIFY2(map.failure.isEmpty(), qPrintable(map.failure));
        QCOMPARE(map.listed, dataPagesOf(file, jet4, defPage));
        if (defPage == 3) {
            QCOMPARE(map.type, mapType);
            QCOMPARE(map.mapPages, mapPages);
        }
    }

    QList<QStringList> exported;
    QJsonArray read;
    QJsonArray dumped;
    for (const BookRow& r : rows) {
        exported << QStringList{QString::number(*r.mycounter), QString::number(*r.id), *r.header,
                                *r.body};
        read.append(QJsonArray{*r.mycounter, *r.id, *r.header, *r.body});
        dumped.append(QJsonObject{
            {"mycounter", *r.mycounter}, {"id", *r.id}, {"header", *r.header}, {"body", *r.body}});
    }
    const ToolRun dump = runTool(velmorDb(), {"dump", path, "tblMain", "--json"});
    QVERIFY2(dump.exitCode == 0, dump.err.constData());
    compareRead(QJsonDocument::fromJson(dump.out).array(), dumped);

    QString failure;
    if (QStandardPaths::findExecutable(QStringLiteral("mdb-export")).isEmpty()) {
        qWarning("mdbtools is not installed: mdb-export not compared");
    } else {
        const QList<QStringList> actual = mdbExport(path, QStringLiteral("tblMain"), &failure);
        QVERIFY2(failure.isEmpty(), qPrintable(failure));
        compareExported(actual, exported);
    }
    REQUIRE_MDB_READER();
    const QJsonObject answer = mdbReader(path, QStringLiteral("tblMain"), &failure);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    compareRead(answer.value("rows").toArray(), read);
}

QTEST_GUILESS_MAIN(TestUsageMaps)
#include "tst_usage_maps.moc"
