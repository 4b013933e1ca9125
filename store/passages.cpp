// SPDX-License-Identifier: GPL-3.0-or-later
#include "passages.h"

#include <QLocale>

#include <charconv>
#include <cmath>
#include <string>

StoreError::StoreError(const QString& description)
    : std::runtime_error(description.toUtf8().toStdString())
{}

QString fieldText(const FieldValue& v)
{
    if (const auto* text = std::get_if<QString>(&v))
        return *text;
    if (const auto* number = std::get_if<double>(&v)) {
        // Whole numbers print as plain digits (1000000, not 1e+06), so the text form
        // of a counter reads back as the same number.
        if (std::trunc(*number) == *number && std::fabs(*number) < 1e15)
            return QString::number(static_cast<qint64>(*number));
        return QString::number(*number, 'g', QLocale::FloatingPointShortest);
    }
    return QString();
}

double asciiDecimalToDouble(const std::string& number)
{
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    // from_chars leaves the value alone when it is out of range; Qt's reading of the
    // same text gives the infinity or the zero it comes to.
    if (result.ec == std::errc::result_out_of_range)
        return QLocale::c().toDouble(QString::fromLatin1(number.data(), qsizetype(number.size())));
    return value;
}

namespace {

// A carriage return is not among them: it stops a number.
bool isIgnoredBlank(QChar c)
{
    return c == u' ' || c == u'\t' || c == u'\n';
}

bool isAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

} // namespace

double readNumber(const QString& text)
{
    // The number is collected without its blanks into plain ASCII and then converted
    // once, so "1 2.5" and "12.5" give the same double.
    std::string number;
    qsizetype i = 0;
    const qsizetype n = text.size();
    auto skipBlanks = [&] {
        while (i < n && isIgnoredBlank(text.at(i)))
            ++i;
    };
    auto takeDigits = [&] {
        bool any = false;
        for (skipBlanks(); i < n && isAsciiDigit(text.at(i)); skipBlanks()) {
            number.push_back(char(text.at(i).unicode()));
            ++i;
            any = true;
        }
        return any;
    };

    skipBlanks();
    if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
        if (text.at(i) == u'-')
            number.push_back('-');
        ++i;
    }
    bool digits = takeDigits();
    if (i < n && text.at(i) == u'.') {
        ++i;
        number.push_back('.');
        digits = takeDigits() || digits;
    }
    if (!digits)
        return 0.0;
    if (i < n && (text.at(i) == u'e' || text.at(i) == u'E')) {
        // An exponent counts only when digits follow it: "5e" and "5e+" read as 5.
        const std::size_t mantissaEnd = number.size();
        ++i;
        number.push_back('e');
        skipBlanks();
        if (i < n && (text.at(i) == u'-' || text.at(i) == u'+')) {
            if (text.at(i) == u'-')
                number.push_back('-');
            ++i;
        }
        if (!takeDigits())
            number.resize(mantissaEnd);
    }

    return asciiDecimalToDouble(number);
}

double fieldNumber(const FieldValue& v)
{
    if (isNull(v))
        throw StoreError(QStringLiteral("Invalid use of Null"));
    // A finite number's text form reads back as the number itself; skip the round trip.
    if (const auto* number = std::get_if<double>(&v); number && std::isfinite(*number))
        return *number;
    return readNumber(fieldText(v));
}

bool isArabicCounter(double counter)
{
    return counter < kPersianStartCounter;
}

bool isNumberedPassage(double id)
{
    return id < kUnnumberedIdFrom;
}
