// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes Access (Jet 3 or Jet 4) database files: the project's sample book and
// the test fixtures. It writes whatever rows it is given (Nulls anywhere,
// duplicate numbers), so tests can make damaged books. The output is written
// to a temporary file and renamed into place, so a failure leaves no file.

#include "jet_reader.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <optional>
#include <variant>
#include <vector>

enum class JetVersion
{
    Jet3,
    Jet4
};

// The reader's column types. The writer stores Boolean, Byte, Integer, Long
// Integer, Currency, Single, Double, Date/Time, Text and Memo columns, and in
// Jet 4 files Decimal (Numeric) and Large Number; a table with a column of
// another type is refused.
using JetColumnType = JetFieldType;

struct JetColumn
{
    QString name;
    JetColumnType type = JetColumnType::LongInteger;
    int maxLength = 255; // Text only: the most characters a value may hold (1 to 255)
    int scale = 0;       // Decimal only: the digits after the point (0 to 28)
};

// Null, a whole number, a floating-point number, a truth value, a text, a date.
using JetCell = std::variant<std::monostate, qint64, double, bool, QString, QDateTime>;

struct JetTableDefinition
{
    QString name;
    std::vector<JetColumn> columns;
};

struct JetTableData : JetTableDefinition
{
    std::vector<std::vector<JetCell>> rows; // each row has one cell per column
};

// Writes a database holding the given user tables (and its own catalog).
// false: nothing was written and error (if given) says why: a value that
// cannot be stored (a text over its column's length, a character that
// Windows-1252 lacks in a Jet 3 file, a cell of the wrong kind), a file that
// cannot be written.
// A Null in a Boolean column is stored as false: the format keeps a truth value
// in the row's null mask. A Currency cell is an amount (whole or floating-point)
// kept to four decimals; a Decimal or Large Number cell is a whole number (a
// Decimal keeps it with as many zeros after the point as its scale asks, 28
// digits in all at most); a DateTime cell keeps its wall-clock date and time.
[[nodiscard]] bool writeJetDatabase(const QString& path, const std::vector<JetTableData>& tables,
                                    JetVersion version, QString* error = nullptr);

class JetFileBuilder;

// Writes a database a row at a time, as writeJetDatabase does, for tables of
// any size: each page goes to the file as soon as it is full, so memory holds
// only the pages still being filled (and the one long value being placed),
// whatever the number of rows. A table whose pages span more than the fixed
// usage map covers (512 pages in Jet 4, 1 024 in Jet 3) gets usage-map pages.
// The first failure (a value that cannot be stored, a full disk, a file over
// the format's size: 2 GiB in Jet 4, 1 GiB in Jet 3) ends the writing: every
// later call returns false and error() says why. Unless finish() succeeds, no
// file is left and an existing file at path is untouched.
class JetDatabaseWriter
{
public:
    // Checks the tables' names and columns and creates the temporary file;
    // error() says whether either failed.
    JetDatabaseWriter(const QString& path, const std::vector<JetTableDefinition>& tables,
                      JetVersion version);
    ~JetDatabaseWriter();
    JetDatabaseWriter(const JetDatabaseWriter&) = delete;
    JetDatabaseWriter& operator=(const JetDatabaseWriter&) = delete;

    // Adds a row (one cell per column) to tables[table].
    [[nodiscard]] bool addRow(size_t table, const std::vector<JetCell>& row);
    // Completes the file and renames it into place.
    [[nodiscard]] bool finish();
    // Why the writer failed; empty while it has not.
    QString error() const;

private:
    bool usable(); // false after a failure or once finished

    std::unique_ptr<JetFileBuilder> m_builder;
    QString m_error;
};
