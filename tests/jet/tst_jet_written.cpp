// SPDX-License-Identifier: GPL-3.0-or-later
// The reader on files the project's writer made, in both formats: every column
// type, Null told apart from empty, texts that need care, Jet 3 rows around the
// 256-byte boundary; and the same tables as mdb-export reads them.

#include "jet_fixtures.h"
#include "jet_tests.h"
#include "oracle.h"

#include <QJsonArray>
#include <QTemporaryDir>
#include <QTest>

using namespace fixtures;

// Lets a JetVersion travel in a QVariant, which addColumn and QFETCH need. The macro has to stand
// outside every namespace.
Q_DECLARE_METATYPE(JetVersion)

namespace {

// The order of columns and rows matters, since allTypes reads them back by position. The first two
// rows hold the ends of the integer ranges, the second also zeros and empty texts, and the third
// is Null in every column but the Boolean.
JetTableData allTypesTable()
{
    JetTableData t;
    t.name = QStringLiteral("AllTypes");
    t.columns = {{QStringLiteral("flag"), JetColumnType::Boolean},
                 {QStringLiteral("small"), JetColumnType::Byte},
                 {QStringLiteral("int16"), JetColumnType::Integer},
                 {QStringLiteral("int32"), JetColumnType::LongInteger},
                 {QStringLiteral("money"), JetColumnType::Currency},
                 {QStringLiteral("single"), JetColumnType::Single},
                 {QStringLiteral("double"), JetColumnType::Double},
                 {QStringLiteral("when"), JetColumnType::DateTime},
                 {QStringLiteral("text"), JetColumnType::Text, 50},
                 {QStringLiteral("memo"), JetColumnType::Memo}};
    const QDateTime when(QDate(2024, 2, 29), QTime(13, 45, 30));
    // std::monostate stands for Null, while QString() is an empty text and must come back as one.
    // -2147483647 - 1 spells the lowest LongInteger, since 2147483648 does not fit an int. -0.0001
    // is the smallest step below zero that a Currency can hold.
    t.rows = {
        {true, qint64(255), qint64(-32768), qint64(2147483647), 12.3456, 1.5, -0.1, when,
         QStringLiteral("it's"), QStringLiteral("line one\r\nline two")},
        {false, qint64(0), qint64(32767), qint64(-2147483647 - 1), -0.0001, -2.25, 1e300,
         QDateTime(QDate(1899, 12, 30), QTime(0, 0)), QString(), QString()},
        {false, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{},
         std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}, std::monostate{}},
    };
    return t;
}

} // namespace

// Each test writes a database into a temporary folder, in some cases changes its bytes by hand,
// then reads it and compares the result with what was put in. The folder goes when its
// QTemporaryDir does, at the end of the test.
class TestJetWritten : public QObject
{
    Q_OBJECT

private slots:
    // Three other tests take their rows from here as well, so a version added to this list runs in
    // all four.
    void allTypes_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::newRow("jet3") << JetVersion::Jet3;
        QTest::newRow("jet4") << JetVersion::Jet4;
    }
    void allTypes()
    {
        QFETCH(JetVersion, version);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("types.mdb"));
        QString error;
        QVERIFY2(writeJetDatabase(path, {allTypesTable()}, version, &error), qPrintable(error));
        JetDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorString()));
        QCOMPARE(db.format(), version == JetVersion::Jet3 ? JetFormat::Jet3 : JetFormat::Jet4);
        QCOMPARE(db.tableNames(), QStringList{QStringLiteral("AllTypes")});
        QVERIFY(db.tableNames(true).contains(QStringLiteral("MSysObjects")));
        JetTable t;
        QVERIFY2(db.readTable(QStringLiteral("alltypes"), t), qPrintable(db.errorString()));
        QCOMPARE(t.fields.size(), std::size_t(10));
        // These follow the column order of allTypesTable. The field count of 10 is checked first,
        // so the loop cannot run past this array.
        const JetFieldType types[] = {JetFieldType::Boolean,  JetFieldType::Byte,
                                      JetFieldType::Integer,  JetFieldType::LongInteger,
                                      JetFieldType::Currency, JetFieldType::Single,
                                      JetFieldType::Double,   JetFieldType::DateTime,
                                      JetFieldType::Text,     JetFieldType::Memo};
        for (std::size_t i = 0; i < t.fields.size(); ++i)
            QCOMPARE(t.fields[i].type, types[i]);
        QCOMPARE(t.rows.size(), std::size_t(3));

        const JetRow& a = t.rows[0];
        QCOMPARE(a[0], JetValue(true));
        QCOMPARE(a[1], JetValue(qint64(255)));
        QCOMPARE(a[2], JetValue(qint64(-32768)));
        QCOMPARE(a[3], JetValue(qint64(2147483647)));
        // A Currency is held as a whole number of ten-thousandths: 12.3456 is 123456 here, and
        // -0.0001 in the next row is -1.
        QCOMPARE(a[4], JetValue(JetCurrency{123456}));
        // The f matters: a Single comes back as a float, and a double of the same worth would be
        // another kind of JetValue and compare unequal.
        QCOMPARE(a[5], JetValue(1.5f));
        QCOMPARE(a[6], JetValue(-0.1));
        QCOMPARE(jetDateText(std::get<JetDate>(a[7])), QStringLiteral("2024-02-29 13:45:30"));
        QCOMPARE(a[8], JetValue(QStringLiteral("it's")));
        QCOMPARE(a[9], JetValue(QStringLiteral("line one\r\nline two")));

        const JetRow& b = t.rows[1];
        QCOMPARE(b[0], JetValue(false));
        QCOMPARE(b[4], JetValue(JetCurrency{-1}));
        QCOMPARE(b[6], JetValue(1e300));
        QCOMPARE(std::get<JetDate>(b[7]).days, 0.0);
        QCOMPARE(b[8], JetValue(QString())); // empty, not Null
        QCOMPARE(b[9], JetValue(QString()));

        const JetRow& c = t.rows[2];
        QCOMPARE(c[0], JetValue(false)); // a truth value is never Null
        for (std::size_t i = 1; i < c.size(); ++i)
            QVERIFY2(std::holds_alternative<std::monostate>(c[i]), qPrintable(t.fields[i].name));

        const QString difference = oracle::compareTable(path, t);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // Texts in both of Jet 4's forms: compressed where every character has a
    // high byte of 0, plain UTF-16 where a character's low byte is 0x00 (Ā, 一).
    void texts_data()
    {
        QTest::addColumn<JetVersion>("version");
        QTest::addColumn<QString>("text");
        // The curly quotes, €, œ and Ÿ have one-byte codes in windows-1252 but lie beyond U+00FF:
        // € is 0x80 there and U+20AC in Unicode. A reader that took the Jet 3 bytes for Latin-1
        // would get them wrong.
        const QString western = QStringLiteral("Ünïcödé – “quoted” € œ Ÿ");
        QTest::newRow("jet3 windows-1252") << JetVersion::Jet3 << western;
        QTest::newRow("jet4 western") << JetVersion::Jet4 << western;
        QTest::newRow("jet4 low byte zero") << JetVersion::Jet4 << QStringLiteral("Ā and 一");
        QTest::newRow("jet4 mixed") << JetVersion::Jet4 << QStringLiteral("abc ΑΒΓ def");
        // 3003 characters of two bytes make 6006 bytes, more than a page of 4096, so the memo
        // cannot fit in one page. The Jet 3 memo below has 7003 bytes against pages of 2048. The
        // closing "end" shows that the last piece arrived.
        QTest::newRow("jet4 long memo")
            << JetVersion::Jet4 << QString(3000, QChar(0x0416)) + QStringLiteral("end");
        QTest::newRow("jet3 long memo")
            << JetVersion::Jet3 << QString(7000, QLatin1Char('x')) + QStringLiteral("end");
    }
    void texts()
    {
        QFETCH(JetVersion, version);
        QFETCH(QString, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("texts.mdb"));
        QString error;
        // The Text column takes the first 255 characters and the memo takes the whole, so one row
        // tests the same text in both types. For the short texts the two are equal.
        const QString header = text.left(255);
        QVERIFY2(writeBookDatabase(path, {{1, 1, header, text}}, version, &error),
                 qPrintable(error));
        JetDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorString()));
        JetTable t;
        QVERIFY2(db.readTable(QStringLiteral("tblMain"), t), qPrintable(db.errorString()));
        QCOMPARE(t.rows.size(), std::size_t(1));
        QCOMPARE(std::get<QString>(t.rows[0][2]), header);
        QCOMPARE(std::get<QString>(t.rows[0][3]), text);
    }

    // Jet 3 rows longer than 256 bytes carry a jump table; rows of every length
    // from a few bytes to past 512 come back whole, as mdb-export reads them too.
    void rowLengthsAroundJumps_data() { allTypes_data(); }
    void rowLengthsAroundJumps()
    {
        QFETCH(JetVersion, version);
        std::vector<BookRow> rows;
        // With a Null body a row grows a byte with each header character; with a
        // body kept in the row it passes 512.
        for (int n = 0; n <= 255; ++n) {
            const QString header(n, QChar('a' + n % 26));
            rows.push_back({2 * n, n, header, std::nullopt});
            // The factor 7 puts the body lengths out of step with the header: n = 42 gives 294
            // characters, n = 43 gives 1. The longest pair is n = 255, with 255 + 285 = 540
            // characters. For n = 0 the body is an empty text, not Null.
            rows.push_back({2 * n + 1, n, header, QString((n * 7) % 300, QChar('A' + n % 26))});
        }
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("lengths.mdb"));
        QString error;
        QVERIFY2(writeBookDatabase(path, rows, version, &error), qPrintable(error));
        JetDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorString()));
        JetTable t;
        QVERIFY2(db.readTable(QStringLiteral("tblMain"), t), qPrintable(db.errorString()));
        QCOMPARE(t.rows.size(), rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i) {
            QCOMPARE(t.rows[i][0], JetValue(qint64(*rows[i].mycounter)));
            QCOMPARE(t.rows[i][2], JetValue(*rows[i].header));
            QCOMPARE(t.rows[i][3],
                     rows[i].body ? JetValue(*rows[i].body) : JetValue(std::monostate{}));
        }
        const QString difference = oracle::compareTable(path, t);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
    }

    // A Jet 4 file whose header says ACE reads the same; a Jet 3 file in another
    // code page decodes in it, or says that it reads the text as Latin-1.
    void headerVariants()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.mdb"));
        QString error;
        QVERIFY2(writeBookDatabase(path, {{1, 1, QStringLiteral("\u00C0\u00C1"), std::nullopt}},
                                   JetVersion::Jet4, &error),
                 qPrintable(error));
        QByteArray file = readAll(path);
        // The name is 15 characters and a NUL. The explicit length of 16 counts that NUL, so the
        // old signature is covered exactly and nothing behind it moves.
        file.replace(4, 16, QByteArray("Standard ACE DB\0", 16));
        put32(file, 0x14, 3);
        JetDatabase ace;
        QVERIFY2(ace.openData(file), qPrintable(ace.errorString()));
        QCOMPARE(ace.format(), JetFormat::Ace);
        JetTable t;
        QVERIFY2(ace.readTable(QStringLiteral("tblMain"), t), qPrintable(ace.errorString()));
        QCOMPARE(t.rows.at(0).at(2), JetValue(QStringLiteral("\u00C0\u00C1")));

        QVERIFY2(writeBookDatabase(path, {{1, 1, QStringLiteral("\u00C0\u00C1"), std::nullopt}},
                                   JetVersion::Jet3, &error),
                 qPrintable(error));
        file = readAll(path);
        // Exclusive or changes the stored value without the mask being known: 1252 is 0x04E4 and
        // 1251 is 0x04E3, so they differ by 0x07 in the low byte alone, and changing one byte is
        // enough.
        file[0x3C] = char(file[0x3C] ^ (1252 ^ 1251)); // the code page, under the header mask
        JetDatabase cyrillic;
        QVERIFY2(cyrillic.openData(file), qPrintable(cyrillic.errorString()));
        QCOMPARE(cyrillic.codePage(), 1251);
        QVERIFY2(cyrillic.readTable(QStringLiteral("tblMain"), t),
                 qPrintable(cyrillic.errorString()));
        // Whether code page 1251 can be decoded depends on the machine, so both outcomes are
        // accepted, each with its own text. The stored bytes are 0xC0 0xC1: the Cyrillic А and Б
        // in 1251, À and Á in Latin-1.
        if (cyrillic.textNote().isEmpty()) {
            QCOMPARE(t.rows.at(0).at(2), JetValue(QStringLiteral("\u0410\u0411")));
        } else {
            QCOMPARE(cyrillic.textNote(), QStringLiteral("Code page 1251 cannot be decoded here; "
                                                         "its text is read as Latin-1."));
            QCOMPARE(t.rows.at(0).at(2), JetValue(QStringLiteral("\u00C0\u00C1")));
        }
    }

    // Access 2010's calculated columns keep each value in a wrapper: 16 bytes, the
    // value's length, then the value in the column's type.
    void calculatedColumns()
    {
        // Ā keeps a text uncompressed, so each of these takes 40 bytes in the row.
        const QString full = QChar(0x0100) + QString(19, QLatin1Char('x'));
        // The letter differs from the one in full, so the search for the stored bytes below finds
        // each column's own value.
        const QString half = QChar(0x0100) + QString(19, QLatin1Char('y'));
        JetTableData table;
        table.name = QStringLiteral("Calc");
        table.columns = {{QStringLiteral("n"), JetColumnType::LongInteger},
                         {QStringLiteral("full"), JetColumnType::Text, 40},
                         {QStringLiteral("half"), JetColumnType::Text, 40}};
        table.rows = {{qint64(1), full, half}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("calc.accdb"));
        QString error;
        QVERIFY2(writeJetDatabase(path, {table}, JetVersion::Jet4, &error), qPrintable(error));
        QByteArray file = readAll(path);
        makeAce(file, 3, 1);
        const quint32 tdef = definitionPages(file, JetVersion::Jet4).at(0);
        const qsizetype fullEntry = columnEntry(JetVersion::Jet4, tdef, 1);
        const qsizetype halfEntry = columnEntry(JetVersion::Jet4, tdef, 2);
        // This byte of the column's entry is what makes the reader treat the column as calculated;
        // it is set in both entries.
        file[fullEntry + 16] = char(0xC0);
        // The column was written as Text only to get 40 bytes of room in the row. With the type
        // changed, its wrapper has to hold a number.
        file[halfEntry] = 0x07; // Double
        file[halfEntry + 16] = char(0xC0);
        const auto stored = [](const QString& text) {
            return QByteArray(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
        };
        // Pads the wrapper to the 40 bytes of the text it replaces, so the row's offsets stay
        // right. For "Calc" that is 16 + 4 + 8 = 28 bytes and 12 zeros. The value may take at most
        // 20 bytes.
        const auto wrap = [](const QByteArray& value) {
            QByteArray w(16, '\0');
            w.append(4, '\0');
            put32(w, 16, quint32(value.size()));
            w.append(value);
            w.append(40 - w.size(), '\0');
            return w;
        };
        QByteArray twoAndAHalf(8, '\0');
        const double value = 2.5;
        std::memcpy(twoAndAHalf.data(), &value, 8);
        for (const auto& [text, wrapped] :
             {std::pair{full, wrap(stored(QStringLiteral("Calc")))}, {half, wrap(twoAndAHalf)}}) {
            const qsizetype at = file.indexOf(stored(text));
            QVERIFY(at > 0);
            file.replace(at, 40, wrapped);
        }

        JetDatabase db;
        QVERIFY2(db.openData(file), qPrintable(db.errorString()));
        JetTable t;
        QVERIFY2(db.readTable(QStringLiteral("Calc"), t), qPrintable(db.errorString()));
        QCOMPARE(t.fields.at(2).type, JetFieldType::Double);
        QCOMPARE(t.rows.at(0), (JetRow{qint64(1), QStringLiteral("Calc"), 2.5}));
    }

    // A Yes/No column added after a row was stored: the row's null mask is shorter
    // than the column count, and the field is No there, never Null.
    void yesNoAddedAfterARow_data() { allTypes_data(); }
    void yesNoAddedAfterARow()
    {
        QFETCH(JetVersion, version);
        JetTableData table;
        table.name = QStringLiteral("Later");
        table.columns = {{QStringLiteral("n"), JetColumnType::LongInteger},
                         {QStringLiteral("note"), JetColumnType::Text, 20},
                         {QStringLiteral("flag"), JetColumnType::Boolean}};
        // Both rows are written with true, so a false in the first can come only from its lowered
        // column count.
        table.rows = {{qint64(1), QStringLiteral("old"), true},
                      {qint64(2), QStringLiteral("new"), true}};
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("later.mdb"));
        QString error;
        QVERIFY2(writeJetDatabase(path, {table}, version, &error), qPrintable(error));
        QByteArray file = readAll(path);
        const quint32 tdef = definitionPages(file, version).at(0);
        const std::optional<quint32> data = findPage(file, version, 0x01, tdef);
        QVERIFY(data);
        // The first row as it was stored before "flag": two columns.
        const qsizetype start = rowExtent(file, version, *data, 0).first;
        // A row begins with its column count. Finding 3 here confirms the place before the count
        // is lowered to 2; the other bytes of the row stay as written.
        QCOMPARE(int(file[start]), 3);
        file[start] = 2;
        // The changed bytes go back to disk because the oracles read the file by its path.
        QVERIFY(writeAll(path, file));

        JetDatabase db;
        QVERIFY2(db.open(path), qPrintable(db.errorString()));
        JetTable t;
        QVERIFY2(db.readTable(table.name, t), qPrintable(db.errorString()));
        QCOMPARE(t.rows.at(0), (JetRow{qint64(1), QStringLiteral("old"), false}));
        QCOMPARE(t.rows.at(1), (JetRow{qint64(2), QStringLiteral("new"), true}));
        const QString difference = oracle::compareTable(path, t);
        QVERIFY2(difference.isEmpty(), qPrintable(difference));
        const QJsonObject theirs = oracle::mdbReaderTable(path, table.name);
        if (!theirs.isEmpty()) {
            const QJsonArray rows = theirs.value(QStringLiteral("rows")).toArray();
            QCOMPARE(rows.size(), 2);
            QCOMPARE(rows[0].toArray().at(2), QJsonValue(false));
            QCOMPARE(rows[1].toArray().at(2), QJsonValue(true));
        }
    }

    // A table's owned pages listed through a usage-map page (a map of type 1), as
    // large files keep them, read the same as the map kept in the row.
    void usageMapPages_data() { allTypes_data(); }
    void usageMapPages()
    {
        QFETCH(JetVersion, version);
        QTemporaryDir dir;
        SampleBook book = writeSampleBook(dir.filePath(QStringLiteral("book.mdb")), version);
        QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
        QByteArray& file = book.file;

        const int ps = pageSize(version);
        const int rco = rowCountOffset(version);
        const std::optional<quint32> tdef = userTableDefinition(file, version);
        QVERIFY(tdef);
        // The definition points to its usage map with one number: the row in the low byte, the
        // page in the 24 bits above. 0x00000501 would mean row 1 of page 5.
        const quint32 map =
            le32(file, qsizetype(*tdef) * ps + (version == JetVersion::Jet3 ? 35 : 55));
        const qsizetype mapPage = qsizetype(map >> 8) * ps;
        const int row = int(map & 0xFF);
        // Each row has a two-byte entry after the row count; the mask 0x1FFF keeps its offset and
        // drops the three bits above.
        const qsizetype start = mapPage + (le16(file, mapPage + rco + 2 + 2 * row) & 0x1FFF);
        // Rows are laid from the end of the page downwards, so a row ends where the one before it
        // starts, and row 0 ends with the page. For row 1 the entry read here is the first, at rco
        // + 2.
        const qsizetype end =
            row == 0 ? mapPage + ps : mapPage + (le16(file, mapPage + rco + 2 * row) & 0x1FFF);
        QCOMPARE(int(file[start]), 0); // the writer keeps the map in the row
        QVERIFY(end - start >= 5);

        QByteArray bitmapPage(ps, '\0');
        bitmapPage[0] = 0x05;
        bitmapPage[1] = 0x01;
        const quint32 first = le32(file, start + 1);
        // In the row, bit i stands for page first + i; in the new page the bit's position is the
        // page number itself, counted from byte 4. With first = 16 and i = 3 that is page 19: byte
        // 4 + 2, bit 3. The page number must stay below 8 * (ps - 4).
        for (qsizetype i = 0; i < (end - start - 5) * 8; ++i) {
            if (uchar(file[start + 5 + i / 8]) & (1 << (i % 8))) {
                const qsizetype page = first + i;
                bitmapPage[4 + page / 8] = char(bitmapPage[4 + page / 8] | (1 << (page % 8)));
            }
        }
        // Taken before the append, while the file's size still gives the number of the page about
        // to be added.
        const quint32 newPage = quint32(file.size() / ps);
        file.append(bitmapPage);
        // The row is zeroed at its full length, so the other rows of its page stay in place. Type
        // 1 then goes into the first byte and the new page's number right after it; what follows
        // stays 0.
        file.replace(start, end - start, QByteArray(end - start, '\0'));
        file[start] = 0x01;
        put32(file, start + 1, newPage);

        JetDatabase db;
        JetTable after;
        QVERIFY2(db.openData(file) && db.readTable(QStringLiteral("tblMain"), after),
                 qPrintable(db.errorString()));
        QCOMPARE(after.rows, book.table.rows);
    }
};

int runWrittenFileTests(int argc, char** argv)
{
    TestJetWritten t;
    // No search for real files comes first, since these tests make their own. The result is 0 when
    // all of them pass.
    return QTest::qExec(&t, argc, argv);
}

#include "tst_jet_written.moc"
