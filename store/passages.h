// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The passage rules: a field's value and its text, the store's error, the
// reading of numbers from texts, and the book's section and numbered-passage
// rules. The rows themselves are passage_table.h's, the cursor over them
// recordset.h's, their loading passage_loader.h's. Standard library and Qt
// Core only.

#include <QString>

#include <stdexcept>
#include <string>
#include <variant>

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

// The decimal number in plain ASCII ("-12.5e3", no blanks, no "+") as a double; a
// value beyond the range of a double gives an infinity, one too small for it 0.
double asciiDecimalToDouble(const std::string& number);

// readNumber of the field's text; throws StoreError "Invalid use of Null" for a
// Null field.
double fieldNumber(const FieldValue& v);

// Section rule: a counter below 73 is in "From the Arabic", otherwise "From the Persian".
bool isArabicCounter(double counter);
// Numbered-passage rule: an id below 200 is a numbered passage.
bool isNumberedPassage(double id);
