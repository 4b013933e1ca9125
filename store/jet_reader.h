// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Velmor's own read-only reader of Access (Jet) database files: Jet 3
// (Access 97), Jet 4 (Access 2000 to 2003) and the unencrypted ACE formats that
// keep Jet 4's layout. It lists the tables of a file and reads a table's
// columns and live rows.
//
// The reader never writes: a file is opened read-only and read a page at a
// time, so it works on read-only files in read-only folders and leaves the
// file's bytes and modification time alone. Every offset, length and chain it
// follows is checked against its page and the file; a damaged file is reported
// as such, never read out of bounds or followed round a loop, and damage is
// never read as data: a table reads whole, at least as many rows as its
// definition counts, or fails saying where it is damaged. Damage fails only what lies on
// it: opening reads from the catalog just what finds the tables (a failure
// there names the catalog), and each table is read on its own. An encrypted or
// password-protected file is reported, not read.
//
// The reader is built in layers, each in its own file: jet_pages (the file as
// pages, the header, row tables and usage maps), jet_catalog (table
// definitions and the catalog), jet_rows (live and moved rows, a row split into
// columns) and jet_values (text, numbers, long values).
//
// Failures are results that cannot be ignored, with errorString() a complete
// sentence a reader understands, naming the file.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <variant>
#include <vector>

enum class JetFormat
{
    Jet3,
    Jet4,
    Ace
};

// The column types the reader knows. Binary, OLE and unknown types are read as
// raw bytes.
enum class JetFieldType
{
    Boolean,
    Byte,
    Integer,
    LongInteger,
    Currency,
    Single,
    Double,
    DateTime,
    Text,
    Memo,
    Binary,
    Ole,
    Guid,             // Replication ID
    Numeric,          // Decimal
    LargeNumber,      // a 64-bit integer (Access 2016 and later)
    DateTimeExtended, // to 100 ns, years 1 to 9999 (Access 2019 and later)
    Complex,          // attachment or multi-value: the id of its values in a hidden table
    Other
};

struct JetField
{
    QString name;
    JetFieldType type = JetFieldType::Other;
    int typeCode = 0; // the type byte stored in the file
    int length = 0;   // stored length in bytes (text: the most bytes a value may take)
    int scale = 0;    // Numeric: the decimal digits after the point
    // A calculated column (Access 2010 and later): type is then the type of its
    // result, typeCode still the stored byte.
    bool calculated = false;
};

// A currency value in ten-thousandths (Access stores it so).
struct JetCurrency
{
    qint64 tenThousandths = 0;
    friend bool operator==(const JetCurrency&, const JetCurrency&) = default;
};

// A date/time as Access stores it: days since 1899-12-30, the fraction the time
// of day (for days before 1899-12-30 the fraction still counts forwards).
struct JetDate
{
    double days = 0;
    friend bool operator==(const JetDate&, const JetDate&) = default;
};

// A Decimal: magnitude / 10^scale, negative when the sign is set. The magnitude
// is 128 bits in 32-bit words, the most significant first.
struct JetDecimal
{
    std::array<quint32, 4> magnitude{};
    int scale = 0;
    bool negative = false;
    friend bool operator==(const JetDecimal&, const JetDecimal&) = default;
};

// A GUID's 16 bytes as stored: the first three groups little-endian.
struct JetGuid
{
    std::array<uchar, 16> bytes{};
    friend bool operator==(const JetGuid&, const JetGuid&) = default;
};

// A Date/Time Extended value: whole days since 0001-01-01 (proleptic
// Gregorian) and the time of day in units of 100 ns.
struct JetExtendedDate
{
    qint64 days = 0;
    qint64 ticks = 0;
    friend bool operator==(const JetExtendedDate&, const JetExtendedDate&) = default;
};

// One value. std::monostate is Null, which is not the same as an empty text.
// Boolean, byte, integer and long integer give bool or qint64, and so do Large
// Number and the id of an attachment or multi-value column; single gives
// float; double gives double; currency, Decimal, GUID and the dates give their
// structs; text and memo give QString; the byte types give QByteArray.
using JetValue = std::variant<std::monostate, bool, qint64, float, double, QString, QByteArray,
                              JetCurrency, JetDate, JetDecimal, JetGuid, JetExtendedDate>;
using JetRow = std::vector<JetValue>;

struct JetTable
{
    QString name;
    std::vector<JetField> fields; // in column-number order
    std::vector<JetRow> rows;     // in the file's order, one value per field
};

struct JetTableEntry
{
    QString name;
    bool system = false; // MSys tables and other objects flagged as system tables
};

// How the rows of the last scan were found; each live row is counted once.
struct JetScanCounts
{
    qint64 plainRows = 0;   // read where they stand
    qint64 movedRows = 0;   // read at the new place Access moved them to
    qint64 deletedRows = 0; // seen and skipped
};

class JetDatabase
{
public:
    JetDatabase();
    ~JetDatabase();
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    // Opens the file read-only and reads its header and catalog.
    [[nodiscard]] bool open(const QString& path);
    // The same for a database held in memory; displayName names it in messages.
    [[nodiscard]] bool openData(const QByteArray& bytes,
                                const QString& displayName = QStringLiteral("data"));
    void close();
    bool isOpen() const;
    // True when the open file is no longer as it was opened (its size,
    // modification or change time differ): what was read from it since may
    // mix its old and new content.
    bool fileChangedSinceOpen() const;

    // The description of the last failure, naming the file.
    QString errorString() const;

    JetFormat format() const;
    int codePage() const;
    // Set when Jet 3 text is read in a code page that could not be decoded
    // exactly (it is then read as Latin-1); empty otherwise.
    QString textNote() const;

    // The tables of the catalog, in catalog order.
    const std::vector<JetTableEntry>& tables() const;
    QStringList tableNames(bool includeSystem = false) const;
    // The links the catalog lists: tables kept elsewhere (another Access file,
    // or reached through ODBC). They are not among the tables and are never
    // followed; reading one fails saying where it points.
    QStringList linkNames() const;

    // The columns of a table, found by name without regard to case.
    [[nodiscard]] bool readFields(const QString& table, std::vector<JetField>& fields);

    // Reads a table's live rows one at a time: fields is set first, then visit
    // is called for every row; it returns false to stop early (not a failure).
    using RowVisitor = std::function<bool(const JetRow&)>;
    [[nodiscard]] bool scanRows(const QString& table, std::vector<JetField>& fields,
                                const RowVisitor& visit);

    // The rows scanRows reads, read on a few threads at once: the table's data
    // pages are split in file order into parts of pagesPerPart pages each.
    // prepare(parts) is called first, on this thread. Every row of part k goes
    // to visit(k, row): the rows of one part in order and from one thread, other
    // parts' rows from other threads at the same time. done(k) is called on this
    // thread for the parts in order, each once its rows have all been visited
    // and the table has shown no damage up to its end; the parts one after the
    // other hold scanRows' rows in its order. A failure is the one scanRows
    // reports; the rows seen before it are then no table's.
    using PartRowVisitor = std::function<void(std::size_t part, const JetRow&)>;
    [[nodiscard]] bool scanRowsInParts(const QString& table, std::vector<JetField>& fields,
                                       int pagesPerPart,
                                       const std::function<void(std::size_t parts)>& prepare,
                                       const PartRowVisitor& visit,
                                       const std::function<void(std::size_t part)>& done);

    // Reads a whole table into memory.
    [[nodiscard]] bool readTable(const QString& table, JetTable& out);

    JetScanCounts lastScanCounts() const;

private:
    struct Private;
    std::unique_ptr<Private> d;
};

// "YYYY-MM-DD HH:MM:SS" for a date/time, to the nearest second; years before 1
// or after 9999 come out as they are (astronomical numbering, as QDate).
QString jetDateText(JetDate date);
// The exact decimal with as many digits after the point as the scale gives
// ("-1", "19230.7692307692", "0.50").
QString jetDecimalText(const JetDecimal& value);
// "{8E39276A-BCA8-4AC4-891E-49911D8438DD}".
QString jetGuidText(const JetGuid& value);
// "YYYY-MM-DD HH:MM:SS.fffffff", all seven digits of the fraction.
QString jetExtendedDateText(const JetExtendedDate& value);
