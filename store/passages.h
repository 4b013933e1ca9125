#pragma once
// The passage store: the rows of tblMain held in memory, the rules for reading
// numbers from them, and the one cursor (Recordset) that every part of the
// program moves. Standard library and Qt Core only.

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <variant>
#include <vector>

// One field value: Null, a number, or a text. Null is not the same as "".
using FieldValue = std::variant<std::monostate, double, QString>;

inline bool isNull(const FieldValue& v) { return std::holds_alternative<std::monostate>(v); }

// The field as text: a number in its shortest decimal form, Null as "".
QString fieldText(const FieldValue& v);

// Field positions of a passage row.
enum PassageField : int { FieldCounter = 0, FieldId = 1, FieldHeader = 2, FieldBody = 3 };
constexpr int kPassageFieldCount = 4;

// One row of tblMain, fields by position 0 to 3.
struct PassageRow
{
    std::array<FieldValue, kPassageFieldCount> fields;
};
using PassageTable = std::vector<PassageRow>;

// The book's fixed numbers.
constexpr int kPersianStartCounter = 73;  // mycounter of the Persian opening paragraph
constexpr int kUnnumberedIdFrom = 200;    // ids from here on are paragraphs without a number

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
// part of the number). Carriage returns count as blanks too. " 1 2" gives 12,
// "12: x" 12, "1e2" 100; "&H" forms are not read; a number beyond the range of a
// double gives an infinity.
double readNumber(const QString& text);

// readNumber of the field's text; throws StoreError "Invalid use of Null" for a
// Null field.
double fieldNumber(const FieldValue& v);

// Section rule: a counter below 73 is in "From the Arabic", otherwise "From the Persian".
bool isArabicCounter(double counter);
// Numbered-passage rule: an id below 200 is a numbered passage.
bool isNumberedPassage(double id);

// Loads tblMain of the Access file at path into memory, sorted stably by the
// numeric value of mycounter (rows whose mycounter is Null or not a number
// last). The file is opened read-only and never written. On failure returns
// nullopt and sets error to a description a reader understands.
[[nodiscard]] std::optional<PassageTable> loadPassageTable(const QString& path, QString& error);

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
    const FieldValue& field(int position) const;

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
