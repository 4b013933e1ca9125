// SPDX-License-Identifier: GPL-3.0-or-later
// Files Access wrote with the types a reader of any Access file meets: Decimal,
// Large Number, Replication ID, Date/Time Extended, attachments, calculated
// columns and links. Each value as velmor-db prints it in both formats.

#include "command_runs.h"
#include "jet_tests.h"

#include "jet_reader.h"

#include <QFile>
#include <QTest>

#include <algorithm>

// Checks what the dump and tables commands print, and what JetDatabase returns, against values
// written out here for real Access files kept in the test data directory. Each slot takes its rows
// from the _data slot of the same name. The printed values, the links and the exit codes go
// through velmorDb; column types, damage and whole-file reads go to JetDatabase directly. Nothing
// is shared between slots: each opens its file anew. runAccessFileTests is the way in and runs the
// class only if the files are there. The declaration below lets a JetFieldType travel in a data
// row.
Q_DECLARE_METATYPE(JetFieldType)

using namespace commands;

namespace {

// The JSON text of the value of key in a one-line object, as printed.
QByteArray jsonLiteral(const QByteArray& object, const QByteArray& key)
{
    // The closing quote and colon are part of the search, so a key that merely begins like another
    // does not match. The key is not escaped, so it must hold no quote or backslash.
    const QByteArray quoted = '"' + key + "\":";
    qsizetype at = object.indexOf(quoted);
    // A missing key gives an empty text, which equals none of the expected literals, so the
    // comparison fails there.
    if (at < 0)
        return QByteArray();
    at += quoted.size();
    qsizetype end = at;
    // The first byte of the value tells a string, which may hold commas and braces, from a number,
    // true, false or null.
    if (object[at] == '"') {
        // A backslash skips the byte after it, so that an escaped quote does not end the string.
        for (end = at + 1; end < object.size() && object[end] != '"'; ++end)
            if (object[end] == '\\')
                ++end;
        // Steps past the closing quote, so that the result keeps both quotes and a string "1"
        // differs from the number 1.
        ++end;
    } else {
        // A bare literal runs to the next comma or brace. A nested array or object would be cut
        // short here.
        while (end < object.size() && object[end] != ',' && object[end] != '}')
            ++end;
    }
    // From {"a":"x,y","b":1} the key a gives "x,y" with its quotes, and b gives 1.
    return object.mid(at, end - at);
}

} // namespace

class TestJetAccessFiles : public QObject
{
    Q_OBJECT

private slots:
    void values_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        // Counts data rows from 0, without the header line.
        QTest::addColumn<int>("row");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QByteArray>("tsv");
        QTest::addColumn<QByteArray>("json");
        // Takes plain literals and converts them to the exact column types declared above, which
        // QFETCH in values() needs.
        const auto add = [](const char* name, const char* file, const char* table, int row,
                            const char* column, const char* tsv, const char* json) {
            QTest::newRow(name) << QString::fromLatin1(file) << QString::fromLatin1(table) << row
                                << QString::fromLatin1(column) << QByteArray(tsv)
                                << QByteArray(json);
        };
        const char* numeric = "test_data_V2003_numeric.mdb";
        add("decimal 1", numeric, "test", 0, "col2", "1", "1");
        add("decimal 0", numeric, "test", 0, "col3", "0", "0");
        add("decimal 4", numeric, "test", 0, "col5", "4", "4");
        add("decimal negative", numeric, "test", 0, "col6", "-1", "-1");
        // Values are compared as text, so the trailing zeros of a scale of 6 must be printed too:
        // 50.325 would fail.
        add("decimal scale 6", "calcFieldTestV2010.accdb", "Table1", 0, "Popularity", "50.325000",
            "50.325000");
        add("large number", "test_data_V2016_bigint.accdb", "Table", 0, "Numeric", "42", "42");
        add("replication id", "testIndexCodesV1997.mdb", "Table13", 0, "data",
            "{8E39276A-BCA8-4AC4-891E-49911D8438DD}", "\"{8E39276A-BCA8-4AC4-891E-49911D8438DD}\"");
        add("replication id desc", "testIndexCodesV1997.mdb", "Table13_desc", 0, "data",
            "{8E39276A-BCA8-4AC4-891E-49911D8438DD}", "\"{8E39276A-BCA8-4AC4-891E-49911D8438DD}\"");
        const char* ext = "extDateTestV2019.accdb";
        // Seven digits of the second must survive, while the calculated date of the same row,
        // further down, prints whole seconds only.
        add("extended date", ext, "Table1", 5, "DateExt", "2021-06-14 22:45:12.3456789",
            "\"2021-06-14 22:45:12.3456789\"");
        // A year below 1000 is padded to four digits.
        add("extended date year 100", ext, "Table1", 8, "DateExt", "0100-06-14 12:45:00.1234567",
            "\"0100-06-14 12:45:00.1234567\"");
        // Null is \N in the tab-separated output and a bare null in JSON, never an empty text.
        add("extended date Null", ext, "Table1", 4, "DateExt", "\\N", "null");
        add("empty calculated date", ext, "Table1", 4, "DateNormalCalc", "\\N", "null");
        add("calculated date", ext, "Table1", 5, "DateNormalCalc", "2021-06-14 22:45:12",
            "\"2021-06-14 22:45:12\"");
        const char* attach = "test_data_V2016_attachments.accdb";
        // The attachment column itself prints as a number, 1 in the first row and 3 in the third,
        // in both formats.
        add("attachment id", attach, "Table1", 0, "Attachments", "1", "1");
        add("attachment id 3", attach, "Table1", 2, "Attachments", "3", "3");
        const char* calc = "calcFieldTestV2010.accdb";
        add("calc text", calc, "Table1", 0, "LastFirst", "Wayne, Bruce", "\"Wayne, Bruce\"");
        add("calc long", calc, "Table1", 0, "LastFirstLen", "12", "12");
        add("calc currency", calc, "Table1", 0, "MonthlySalary", "83333.3333", "83333.3333");
        // A yes/no value is the one kind here whose two formats differ in more than quotes: 1 or 0
        // against true or false.
        add("calc yes/no", calc, "Table1", 0, "IsRich", "1", "true");
        add("calc yes/no false", calc, "Table1", 1, "IsRich", "0", "false");
        add("calc memo", calc, "Table1", 0, "AllNames", "Wayne, Bruce=Wayne, Bruce",
            "\"Wayne, Bruce=Wayne, Bruce\"");
        add("calc decimal", calc, "Table1", 0, "WeeklySalary", "19230.7692307692",
            "19230.7692307692");
        add("calc decimal negative", calc, "Table1", 1, "WeeklySalary", "-0.0192307692307692",
            "-0.0192307692307692");
        add("calc constant yes/no", calc, "Table1", 0, "BoolTest", "1", "true");
        // A single must print with its own few digits; widened to a double and printed in full it
        // would show more.
        add("calc single", calc, "Table1", 0, "FloatTest", "2583.2092", "2583.2092");
        // 11 digits before the point and 18 after it make 29, more than a double can carry, so
        // this fails if the value passes through floating point.
        add("calc decimal 29 digits", calc, "Table1", 0, "BigNumTest",
            "56505085819.424791296572280180", "56505085819.424791296572280180");
    }
    // Dumps the same table twice, once in each format, and picks out one value by column name and
    // row number.
    void values()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(int, row);
        QFETCH(QString, column);
        QFETCH(QByteArray, tsv);
        QFETCH(QByteArray, json);
        const QString path = testdata(file);
        QVERIFY(!path.isEmpty());

        const Run plain = velmorDb({QStringLiteral("dump"), path, table});
        QVERIFY2(plain.exitCode == 0, plain.err.constData());
        const QList<QByteArray> lines = plain.out.split('\n');
        // The header line gives the column's position, so the expected values do not depend on the
        // order of the columns.
        const qsizetype at = lines.first().split('\t').indexOf(column.toUtf8());
        QVERIFY(at >= 0);
        QVERIFY(row + 1 < lines.size());
        // value() gives an empty text for a line with too few fields, so that a short line fails
        // the comparison.
        QCOMPARE(lines[row + 1].split('\t').value(at), tsv);

        const Run asJson =
            velmorDb({QStringLiteral("dump"), path, table, QStringLiteral("--json")});
        QVERIFY2(asJson.exitCode == 0, asJson.err.constData());
        const QList<QByteArray> objects = asJson.out.split('\n');
        // The JSON output has a line of its own before the first object as well, so row r is again
        // on line r + 1.
        QVERIFY(row + 1 < objects.size());
        QCOMPARE(jsonLiteral(objects[row + 1], column.toUtf8()), json);
    }

    // A calculated column is of its result's type, whatever type byte it is stored with.
    void calculatedColumnTypes_data()
    {
        QTest::addColumn<QString>("column");
        QTest::addColumn<JetFieldType>("type");
        QTest::addColumn<int>("stored");
        // LastFirst and AllNames share the stored code 0x0A, and MonthlySalary and WeeklySalary
        // share 0x07, yet their types differ: the type cannot come from the stored code alone.
        QTest::newRow("text") << "LastFirst" << JetFieldType::Text << 0x0A;
        QTest::newRow("memo") << "AllNames" << JetFieldType::Memo << 0x0A;
        QTest::newRow("currency") << "MonthlySalary" << JetFieldType::Currency << 0x07;
        QTest::newRow("yes/no") << "IsRich" << JetFieldType::Boolean << 0x03;
        QTest::newRow("decimal") << "WeeklySalary" << JetFieldType::Numeric << 0x07;
        QTest::newRow("single") << "FloatTest" << JetFieldType::Single << 0x10;
    }
    // Goes to the reader directly, since the printed text shows neither the type nor the stored
    // code.
    void calculatedColumnTypes()
    {
        QFETCH(QString, column);
        QFETCH(JetFieldType, type);
        QFETCH(int, stored);
        JetDatabase db;
        QVERIFY2(db.open(testdata(QStringLiteral("calcFieldTestV2010.accdb"))),
                 qPrintable(db.errorString()));
        std::vector<JetField> fields;
        QVERIFY2(db.readFields(QStringLiteral("Table1"), fields), qPrintable(db.errorString()));
        const auto f = std::find_if(fields.begin(), fields.end(),
                                    [&](const JetField& x) { return x.name == column; });
        QVERIFY(f != fields.end());
        // Without this an ordinary column of the right type would pass as well.
        QVERIFY(f->calculated);
        QCOMPARE(f->type, type);
        QCOMPARE(f->typeCode, stored);
    }

    // Damage in a calculated column's properties or value is named, never read.
    void damagedCalculatedColumns_data()
    {
        QTest::addColumn<QByteArray>("find");  // every place these bytes stand
        QTest::addColumn<int>("at");           // is changed at this offset from it
        QTest::addColumn<QByteArray>("bytes"); // to these
        QTest::addColumn<QString>("what");
        // The property block's first chunk, the list of property names, and the
        // BigNumTest value of row 1 (a decimal of scale 18).
        QTest::newRow("properties cut short")
            << QByteArray("MR2\0\x52\x05\0\0\x80\0", 10) << 4 << QByteArray("\0\0\0\x7f", 4)
            << "the properties of table \"Table1\" are cut short";
        // The third byte of the match is 0x12, the scale of 18 named above; 0x1d makes it 29, one
        // more than 28.
        QTest::newRow("decimal scale over 28")
            << QByteArray::fromHex("0e00120058e993b6") << 2 << QByteArray("\x1d")
            << "the calculated value of column \"BigNumTest\" has 29 decimal places; a decimal "
               "has at most 28";
    }
    // The damage is made in a copy in memory and opened with openData under the name "calc", so
    // the file on disk is not touched and the message names "calc".
    void damagedCalculatedColumns()
    {
        QFETCH(QByteArray, find);
        QFETCH(int, at);
        QFETCH(QByteArray, bytes);
        QFETCH(QString, what);
        QFile f(testdata(QStringLiteral("calcFieldTestV2010.accdb")));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QByteArray file = f.readAll();
        int changed = 0;
        // The replacement is as long as what it replaces, so nothing after it moves and the search
        // can go on from the next byte.
        for (qsizetype i = file.indexOf(find); i >= 0; i = file.indexOf(find, i + 1), ++changed)
            file.replace(i + at, bytes.size(), bytes);
        // If the bytes were not found the whole file would be tested, and the later failure would
        // not tell why.
        QVERIFY(changed > 0);
        JetDatabase db;
        // Opening must still succeed: this damage is met only when Table1 itself is read.
        QVERIFY2(db.openData(file, QStringLiteral("calc")), qPrintable(db.errorString()));
        JetTable t;
        QVERIFY(!db.readTable(QStringLiteral("Table1"), t));
        QCOMPARE(db.errorString(), QStringLiteral("The file \"calc\" is damaged: %1.").arg(what));
    }

    // A link is no table of the file, as the other readers have it, but is
    // named as a link when read, never followed; an ODBC link's password is not
    // repeated.
    void links_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("table");
        // Only the part of the message after the table and file names, which links() puts in
        // front.
        QTest::addColumn<QString>("message");
        QTest::newRow("Access file")
            << "linkerTestV2007.accdb"
            << "Table2"
            << "is a link to table \"Table1\" in the file \"Z:\\jackcess_test\\linkeeTest.accdb\"; "
               "a link is not followed.";
        QTest::newRow("ODBC")
            << "odbcLinkerTestV2007.accdb"
            << "Ordrar"
            << "is a link through ODBC to table \"dbo.Ordrar\" (DSN=Magnapinna;"
               "Description=Safexit;UID=safexit;APP=Microsoft Office;DATABASE=safexit); a link "
               "is not followed.";
    }
    // Looks at one link from three sides: the table list, linkNames() and an attempt to dump it.
    void links()
    {
        QFETCH(QString, file);
        QFETCH(QString, table);
        QFETCH(QString, message);
        const Run list = velmorDb({QStringLiteral("tables"), testdata(file)});
        QCOMPARE(list.exitCode, 0);
        // Compares whole lines, so a table whose name merely contains the link's name does not
        // count.
        QVERIFY(!list.out.split('\n').contains(table.toUtf8()));
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        // The link must be the only one, so each file here has to hold exactly one.
        QCOMPARE(db.linkNames(), QStringList{table});
        const Run dump = velmorDb({QStringLiteral("dump"), testdata(file), table});
        QCOMPARE(dump.exitCode, 1);
        // The whole error output is compared, so an extra line or a missing line end fails too.
        QCOMPARE(
            QString::fromUtf8(dump.err),
            QStringLiteral("velmor-db: The table \"%1\" in \"%2\" ").arg(table, testdata(file)) +
                message + QLatin1Char('\n'));
        // States the rule apart from the exact text above, so that it still holds if an expected
        // message is changed.
        QVERIFY(!dump.err.contains("DummyPassword"));
    }

    // Every table of every file reads, the system tables too, no value left as bytes.
    void everyTableReads_data()
    {
        QTest::addColumn<QString>("file");
        for (const char* file :
             {"calcFieldTestV2010.accdb", "extDateTestV2019.accdb", "testIndexCodesV1997.mdb",
              "linkerTestV2007.accdb", "odbcLinkerTestV2007.accdb", "test_data_V2003_numeric.mdb",
              "test_data_V2016_bigint.accdb", "test_data_V2016_attachments.accdb"})
            QTest::newRow(file) << QString::fromLatin1(file);
    }
    void everyTableReads()
    {
        // One JetDatabase reads all the tables in turn, so a table must also read after the ones
        // before it.
        QFETCH(QString, file);
        JetDatabase db;
        QVERIFY2(db.open(testdata(file)), qPrintable(db.errorString()));
        for (const JetTableEntry& t : db.tables()) {
            JetTable table;
            QVERIFY2(db.readTable(t.name, table), qPrintable(db.errorString()));
            // A cell of row[c] belongs to fields[c]. A byte array is right only for an OLE or
            // binary column; in a column of another type it means the value was not converted.
            for (const JetRow& row : table.rows)
                for (std::size_t c = 0; c < row.size(); ++c)
                    QVERIFY2(!std::holds_alternative<QByteArray>(row[c]) ||
                                 table.fields[c].type == JetFieldType::Ole ||
                                 table.fields[c].type == JetFieldType::Binary,
                             qPrintable(QStringLiteral("%1.%2 read as bytes")
                                            .arg(t.name, table.fields[c].name)));
        }
    }
};

// Returns the number of failed tests from qExec, or 0 if the files are absent. Only one file is
// looked for; it stands for the whole set, so a set with another file missing still runs and fails
// there.
int runAccessFileTests(int argc, char** argv)
{
    // Not a QSKIP in initTestCase: that would leave Qt Test skipping every later test class.
    if (!QFile::exists(testdata(QStringLiteral("calcFieldTestV2010.accdb")))) {
        // An empty name makes testdata give the place where the files are looked for.
        qWarning("TestJetAccessFiles skipped: the real Access files (%s) are not here.",
                 qPrintable(testdata(QString())));
        return 0;
    }
    TestJetAccessFiles t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_jet_access_files.moc"
