// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The passage store: the rows of tblMain held in memory, the rules for reading
// numbers from them, and the one cursor (Recordset) that every part of the
// program moves. Standard library and Qt Core only.

#include <QLatin1String>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

// One field value: Null, a number, or a text. Null is not the same as "".
using FieldValue = std::variant<std::monostate, double, QString>;

inline bool isNull(const FieldValue& v)
{
    return std::holds_alternative<std::monostate>(v);
}

// The field as text: a number in its shortest decimal form, Null as "".
QString fieldText(const FieldValue& v);

// Field positions of a passage row.
enum PassageField : int
{
    FieldCounter = 0,
    FieldId = 1,
    FieldHeader = 2,
    FieldBody = 3
};
constexpr int kPassageFieldCount = 4;

// One row of tblMain, fields by position 0 to 3, as it is added to a table or
// read back from one.
struct PassageRow
{
    std::array<FieldValue, kPassageFieldCount> fields;
};

// A growing run of characters of one width, kept in one block that grows in
// place where it can (realloc), so a book's texts never stand in memory twice
// while they load.
template <typename Unit> class UnitBuffer
{
public:
    UnitBuffer() = default;
    UnitBuffer(const UnitBuffer& other);
    UnitBuffer& operator=(const UnitBuffer& other);
    UnitBuffer(UnitBuffer&& other) noexcept;
    UnitBuffer& operator=(UnitBuffer&& other) noexcept;
    ~UnitBuffer();

    void append(const Unit* units, std::size_t count);
    // Room for count more units at the end, to be written there; then either kept
    // or given back with truncate().
    Unit* extend(std::size_t count);
    void truncate(std::size_t size) { m_size = size; }
    void shrinkToFit();
    const Unit* data() const { return m_data; }
    std::size_t size() const { return m_size; }

private:
    Unit* m_data = nullptr;
    std::size_t m_size = 0;
    std::size_t m_capacity = 0;
};

// One field of every row of a table, kept compactly: a kind per row, numbers in
// place, and texts in two runs in row order, one of Latin-1 bytes for the texts
// whose every character fits in one, and one of UTF-16 for the others. The end
// of each row's text in each run is kept, so a search can scan a run across
// many rows at once and tell afterwards which row a place belongs to.
class PassageColumn
{
public:
    enum class Kind : std::uint8_t
    {
        Null,
        Number,
        Latin1,
        Utf16
    };

    void append(const FieldValue& value);
    // Adds the rows of other after these, and leaves other empty.
    void append(PassageColumn&& other);
    void reserve(std::size_t rows);
    void shrinkToFit();

    std::size_t size() const { return m_kinds.size(); }
    Kind kind(std::size_t row) const { return m_kinds[row]; }
    bool holdsNumbers() const { return !m_numbers.empty(); }
    QLatin1String latin1(std::size_t row) const;
    QStringView utf16(std::size_t row) const;
    FieldValue value(std::size_t row) const;

    // The whole run of Latin-1 (or UTF-16) texts, and where the text of a row
    // starts in it; a row of another kind takes no room in the run.
    QLatin1String latin1Run() const;
    QStringView utf16Run() const;
    std::size_t latin1Start(std::size_t row) const;
    std::size_t utf16Start(std::size_t row) const;
    // The first row at or after `from` whose text in that run ends after `place`.
    std::size_t latin1RowAt(std::size_t place, std::size_t from) const;
    std::size_t utf16RowAt(std::size_t place, std::size_t from) const;

private:
    template <typename Unit> struct Run
    {
        UnitBuffer<Unit> units;
        std::vector<std::size_t> ends; // empty until the run's first text, then one per row
        void add(std::size_t rowsBefore, const Unit* text, std::size_t count);
        // The Latin-1 run only: adds the text when every character fits in a byte.
        bool addNarrowed(std::size_t rowsBefore, QStringView text);
        void skip();
        void append(Run&& other, std::size_t rowsBefore, std::size_t otherRows);
        std::size_t start(std::size_t row) const;
        std::size_t rowAt(std::size_t place, std::size_t from, std::size_t rows) const;
    };

    std::vector<Kind> m_kinds;
    std::vector<double> m_numbers; // empty until the first number, then one per row
    Run<char> m_latin1;
    Run<char16_t> m_utf16;
};

// The rows of tblMain, held field by field in PassageColumns: about the size of
// the texts themselves in Latin-1 or UTF-16, plus 17 bytes a text field and 9 a
// number field. A row is read back as a PassageRow, or one field at a time.
class PassageTable
{
public:
    void push_back(const PassageRow& row);
    // Adds the rows of other after these, and leaves other empty.
    void append(PassageTable&& other);
    void reserve(std::size_t rows);
    // Returns memory kept for rows not yet added.
    void shrinkToFit();

    std::size_t size() const { return m_columns[0].size(); }
    bool empty() const { return size() == 0; }
    PassageRow operator[](std::size_t row) const;
    FieldValue value(std::size_t row, int field) const;
    const PassageColumn& column(int field) const { return m_columns[std::size_t(field)]; }

    // The same rows in the order given (a permutation of 0 to size() - 1).
    PassageTable reordered(const std::vector<std::size_t>& order) const;

private:
    std::array<PassageColumn, kPassageFieldCount> m_columns;
};

// The book's fixed numbers.
constexpr int kPersianStartCounter = 73; // mycounter of the Persian opening paragraph
constexpr int kUnnumberedIdFrom = 200;   // ids from here on are paragraphs without a number

// Every failure of the store: a criterion that cannot be parsed or evaluated,
// a field read with no current record, a Null read as a number. what() is the
// description shown to the reader (UTF-8).
class StoreError : public std::runtime_error
{
public:
    explicit StoreError(const QString& description);
    QString description() const { return QString::fromUtf8(what()); }
};

// The number at the start of a text: blanks, tabs and line feeds are ignored
// wherever they stand, reading stops at the first character that cannot
// continue the number, and a text without a number at its start gives 0.
// Read: an optional sign, ASCII digits with an optional decimal point, and an
// optional exponent (e or E, an optional sign, digits; without digits it is not
// part of the number). A carriage return is no blank: it stops the number like
// any other character ("1\r2" gives 1). " 1 2" gives 12, "12: x" 12, "1e2" 100;
// "&H" forms are not read; a number beyond the range of a double gives an
// infinity.
double readNumber(const QString& text);

// readNumber of the field's text; throws StoreError "Invalid use of Null" for a
// Null field.
double fieldNumber(const FieldValue& v);

// Section rule: a counter below 73 is in "From the Arabic", otherwise "From the Persian".
bool isArabicCounter(double counter);
// Numbered-passage rule: an id below 200 is a numbered passage.
bool isNumberedPassage(double id);

// Loads tblMain of the Access file at path into memory, sorted stably by
// mycounter: a number as it is, a text read with readNumber as the finds read it,
// Null and NaN last. Rows already in that order are kept as they are (one pass
// tells). The file is opened read-only and never written. On failure returns
// nullopt and sets error to a description a reader understands.
// A file that changes while it is read is read once more; if it changes again
// the load fails, so a book is never made of two versions of its file.
[[nodiscard]] std::optional<PassageTable> loadPassageTable(const QString& path, QString& error);

// Where a load can be held, so that a test changes the file under it at a
// moment of its choosing: Opening before the file is opened, FirstRowRead
// once the table's first row is read and before the rest of it is. pause is
// called at both points of every reading, on the thread that reaches them;
// the program sets none.
enum class PassageLoadPoint
{
    Opening,
    FirstRowRead
};
void setPassageLoadPause(std::function<void(PassageLoadPoint)> pause);

// loadPassageTable begun on a thread of its own, so that the book loads while
// the program does other work; take() waits for it and gives its result.
// Destroying the load waits for it too.
class PassageTableLoad
{
public:
    explicit PassageTableLoad(const QString& path);
    ~PassageTableLoad();
    PassageTableLoad(const PassageTableLoad&) = delete;
    PassageTableLoad& operator=(const PassageTableLoad&) = delete;

    const QString& path() const { return m_path; }
    // What loadPassageTable(path(), error) returns; once only.
    [[nodiscard]] std::optional<PassageTable> take(QString& error);

private:
    struct Result
    {
        std::optional<PassageTable> rows;
        QString error;
    };
    QString m_path;
    std::future<Result> m_result;
};

class RecordsetCache;

// The single read-only cursor over the passage rows.
//
// Every operation that changes the current record (a successful find, every
// move, every setBookmark, even one that lands on the record already current)
// calls the record-changed callback synchronously before it returns. A find
// that matches nothing sets noMatch(), leaves the position alone and calls
// nothing. Operations throw StoreError as documented; the callback may throw
// too, and whatever it throws passes through unchanged.
class Recordset
{
public:
    // Opaque token for one row.
    struct Bookmark
    {
        qsizetype row = -1;
        friend bool operator==(const Bookmark&, const Bookmark&) = default;
    };

    // Takes the rows; the first row (if any) becomes current without a callback.
    explicit Recordset(PassageTable rows);
    // A copy has the same rows, position, indicator and callback.
    Recordset(const Recordset& other);
    Recordset& operator=(const Recordset& other);
    Recordset(Recordset&&) noexcept;
    Recordset& operator=(Recordset&&) noexcept;
    ~Recordset();

    void setRecordChanged(std::function<void()> callback);

    qsizetype recordCount() const;
    const PassageTable& rows() const;

    // Field of the current record by position 0 to 3. Throws StoreError when
    // there is no current record (past the end, or an empty table).
    FieldValue field(int position) const;

    // Position of the current record (0-based), or -1 past the end / empty.
    qsizetype position() const;

    // Moves call the callback even when they land on the current record again, and
    // when moveNext steps past the end.
    void moveFirst();    // empty table: stays past the end, no callback
    void moveLast();     // empty table: stays past the end, no callback
    void moveNext();     // from the last record: past the end; past the end: throws
    void movePrevious(); // from past the end: the last record; at the first: stays there
    bool isEof() const;  // true while the cursor stands past the last record

    // Finds by a criterion text: "<field> = <number>" for mycounter and id, compared
    // as numbers read with readNumber (a Null field matches no number), or
    // "<field> LIKE '<pattern>'" for body and header ('' inside the quotes stands for
    // one quote; * ? # [...] [!...] over the whole field, letter case ignored, a Null
    // field matching nothing; criteria.h has the details). Field names in any case. They throw
    // StoreError for a criterion that cannot be parsed or evaluated, before looking at any row,
    // even in an empty table; such a find leaves the position alone, sets noMatch() and calls
    // nothing. A compiled criterion is kept, so repeating a text costs no parsing.
    void findFirst(const QString& criterion);
    void findLast(const QString& criterion);
    // From the record after the current one; past the end there is none: no match.
    void findNext(const QString& criterion);
    // From the record before the current one; past the end, from the last record.
    void findPrevious(const QString& criterion);
    bool noMatch() const; // true when the most recent find found nothing; moves keep it

    Bookmark bookmark() const;    // throws StoreError when there is no current record
    void setBookmark(Bookmark b); // throws StoreError for a token of no row

private:
    void land(qsizetype row);
    void find(const QString& criterion, qsizetype from, int step);

    PassageTable m_rows;
    qsizetype m_position = 0; // m_rows.size() while past the end
    bool m_noMatch = false;
    std::function<void()> m_recordChanged;
    std::unique_ptr<RecordsetCache> m_cache; // compiled criteria, numbers read from m_rows
};
