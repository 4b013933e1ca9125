// SPDX-License-Identifier: GPL-3.0-or-later
// The number-reading rule, the field texts, and the criterion parser and LIKE
// matcher on single field values.

#include "criterion.h"
#include "folded_search.h"
#include "passages.h"
#include "tests.h"

#include <QTest>

#include <cmath>
#include <limits>

// Checks number reading, field texts, section limits and the parsing and matching of criteria,
// with rows of inputs and expected results. Qt Test calls a _data method first and then runs the
// method it is named after once per row, where QFETCH fetches the columns by name and type. The
// LIKE rows go through a criterion text, as a search does, and are repeated with each search body
// the processor offers. Error rows expect a StoreError with an exact description. FieldValue is
// registered as a metatype because some tables carry it in a column.
Q_DECLARE_METATYPE(FieldValue)

namespace {

// The QString parameter converts a literal such as "12: x" first, so the field value holds text.
FieldValue text(const QString& s)
{
    return FieldValue(s);
}

// The double parameter makes number(5) hold 5.0, so whole numbers in the rows are stored the same
// way as fractions.
FieldValue number(double d)
{
    return FieldValue(d);
}

// The criterion the search builds for a pattern: quotes doubled inside the literal.
QString likeCriterion(const QString& pattern)
{
    // The pattern *it's* becomes body LIKE '*it''s*'. Without the doubling the literal would end
    // after "it" and the parser would reject the rest.
    return QStringLiteral("body LIKE '%1'")
        .arg(QString(pattern).replace(u'\'', QStringLiteral("''")));
}

// Names the body in the warning below; a value other than Avx2 is reported as portable.
const char* bodyName(find::SearchBody body)
{
    return body == find::SearchBody::Avx2 ? "AVX2" : "portable";
}

// Runs check once with each search body this processor has, so that the
// portable body is tried on a processor with AVX2 too; the body chosen for the
// processor is restored after.
template <typename Check> void underEachSearchBody(Check check)
{
    // Kept because the choice made in the loop outlives this call, and later tests should run with
    // the body chosen for the processor.
    const find::SearchBody chosen = find::searchBody();
    for (find::SearchBody body : find::availableSearchBodies()) {
        // The switch has to succeed, or check would run with another body than the one it is meant
        // to try.
        QVERIFY(find::useSearchBody(body));
        check();
        // A QCOMPARE that fails inside check returns from check alone, so the failure has to be
        // asked for here. Leaving by break still reaches the line that restores the chosen body.
        if (QTest::currentTestFailed()) {
            qWarning("with the %s search body", bodyName(body));
            break;
        }
    }
    find::useSearchBody(chosen);
}

} // namespace

// Qt Test runs the private slots in the order of their declaration and takes a slot whose name
// ends in _data as the table for the slot of the same name. Slots without a table, such as
// likeNullBody, run once.
class TestCriteria : public QObject
{
    Q_OBJECT

private slots:
    void readNumber_data();
    void readNumber();
    void fieldNumberOfNull();
    void fieldText_data();
    void fieldText();
    void sectionRules_data();
    void sectionRules();
    void like_data();
    void like();
    void likeNullBody();
    void literalAtEveryPlace_data();
    void literalAtEveryPlace();
    void numberCriterion_data();
    void numberCriterion();
    void errors_data();
    void errors();
};

// Blanks, tabs and line feeds are skipped even between digits, while a carriage return, a
// non-breaking space or another character that cannot continue the number ends it. What was read
// up to there counts, and the result is 0 when no number was read.
void TestCriteria::readNumber_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<double>("expected");

    // 1e999 is beyond the range of a double and is expected to give an infinity with the sign of
    // the text, not an error; 1e-999 is expected to sink to 0.
    const double inf = std::numeric_limits<double>::infinity();
    QTest::newRow("number then colon") << "12: x" << 12.0;
    QTest::newRow("blanks between digits") << " 1 2" << 12.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("no number") << "abc" << 0.0;
    QTest::newRow("negative") << "-3" << -3.0;
    QTest::newRow("plus sign") << "+5" << 5.0;
    QTest::newRow("blank after sign") << "- 3" << -3.0;
    QTest::newRow("two signs") << "--3" << 0.0;
    QTest::newRow("tab and line feed") << "\t7\n" << 7.0;
    QTest::newRow("line feed between digits") << "4\n2" << 42.0;
    QTest::newRow("carriage return stops") << "1\r2" << 1.0;
    // The carriage return comes first and ends the number, so the line feed after it cannot join 4
    // and 2 as it does in the row that reads 42.
    QTest::newRow("CR LF stops") << "4\r\n2" << 4.0;
    QTest::newRow("carriage return first") << "\r5" << 0.0;
    QTest::newRow("exponent") << "1e2" << 100.0;
    // Skipping the blanks leaves 2E-1, which is 0.2.
    QTest::newRow("exponent with blanks and sign") << "2 E - 1" << 0.2;
    // An exponent counts when digits follow it; otherwise the letter and its sign are dropped and
    // the 5 before them stands.
    QTest::newRow("exponent without digits") << "5e" << 5.0;
    QTest::newRow("exponent sign without digits") << "5e+x" << 5.0;
    QTest::newRow("decimal point") << "3.5kg" << 3.5;
    QTest::newRow("leading point") << ".5" << 0.5;
    QTest::newRow("trailing point") << "5." << 5.0;
    QTest::newRow("point alone") << "." << 0.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("minus inside stops") << "12-3" << 12.0;
    QTest::newRow("hex not read") << "&H10" << 0.0;
    QTest::newRow("non-breaking space stops") << "1\u00a02" << 1.0;
    QTest::newRow("Arabic-Indic digit is no digit") << "\u0663" << 0.0;
    QTest::newRow("too large") << "1e999" << inf;
    QTest::newRow("too large negative") << "-1e999" << -inf;
    QTest::newRow("too small") << "1e-999" << 0.0;
}

void TestCriteria::readNumber()
{
    QFETCH(QString, input);
    QFETCH(double, expected);
    // The leading :: picks the function under test; the bare name would find this method instead.
    QCOMPARE(::readNumber(input), expected);
}

void TestCriteria::fieldNumberOfNull()
{
    try {
        ::fieldNumber(FieldValue());
        // Reached when no exception came; QFAIL then marks the test as failed and returns.
        QFAIL("a Null field read as a number");
    } catch (const StoreError& e) {
        QCOMPARE(e.description(), QStringLiteral("Invalid use of Null"));
    }
    // A text field goes through the same reading rule, which skips the blanks around 73.
    QCOMPARE(::fieldNumber(text(QStringLiteral(" 73 "))), 73.0);
    QCOMPARE(::fieldNumber(number(5)), 5.0);
}

void TestCriteria::fieldText_data()
{
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("Null") << FieldValue() << "";
    QTest::newRow("empty text") << text("") << "";
    QTest::newRow("text") << text("It's") << "It's";
    QTest::newRow("whole number") << number(5) << "5";
    QTest::newRow("negative") << number(-3) << "-3";
    // Negative zero equals zero but could print with a minus sign, so it has a row of its own.
    QTest::newRow("negative zero") << number(-0.0) << "0";
    QTest::newRow("fraction") << number(2.5) << "2.5";
    QTest::newRow("tenth") << number(0.1) << "0.1";
    // One million is still written out in digits, while 1e20 takes the exponent form; both have to
    // read back as the same number.
    QTest::newRow("million") << number(1e6) << "1000000";
    QTest::newRow("large") << number(1e20) << "1e+20";
}

void TestCriteria::fieldText()
{
    QFETCH(FieldValue, value);
    QFETCH(QString, expected);
    QCOMPARE(::fieldText(value), expected);
    // The text form reads back as the same number.
    if (const auto* d = std::get_if<double>(&value))
        QCOMPARE(::readNumber(::fieldText(value)), *d);
}

void TestCriteria::sectionRules_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<bool>("arabic");
    QTest::addColumn<bool>("numbered");

    // Rows sit on both sides of each limit: 72.5 is still Arabic and 73 is not, 199 is still
    // numbered and 200 is not. The fraction shows that the Arabic range does not end at 72 itself.
    QTest::newRow("1") << 1.0 << true << true;
    QTest::newRow("72") << 72.0 << true << true;
    QTest::newRow("72.5") << 72.5 << true << true;
    QTest::newRow("73") << 73.0 << false << true;
    QTest::newRow("199") << 199.0 << false << true;
    QTest::newRow("200") << 200.0 << false << false;
}

void TestCriteria::sectionRules()
{
    QFETCH(double, value);
    QFETCH(bool, arabic);
    QFETCH(bool, numbered);
    QCOMPARE(isArabicCounter(value), arabic);
    QCOMPARE(isNumberedPassage(value), numbered);
}

// A pattern has to cover the whole field, and letter case is ignored. A star takes any run of
// characters, even an empty one, a question mark takes exactly one, and a hash takes one digit
// from 0 to 9. Brackets take one character from a list or range, or one outside it when an
// exclamation mark comes first.
void TestCriteria::like_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("body");
    QTest::addColumn<bool>("matches");

    QTest::newRow("star alone, empty body") << "*"
                                            << "" << true;
    QTest::newRow("star alone") << "*"
                                << "anything at all" << true;
    QTest::newRow("empty pattern, empty body") << ""
                                               << "" << true;
    QTest::newRow("empty pattern") << ""
                                   << "x" << false;
    QTest::newRow("whole field, not a part") << "wise"
                                             << "the wise" << false;
    QTest::newRow("contains") << "*wise*"
                              << "The WISE man" << true;
    QTest::newRow("starts with") << "the*"
                                 << "The wise" << true;
    QTest::newRow("ends with") << "*wise"
                               << "The wise." << false;
    QTest::newRow("apostrophe") << "*it's*"
                                << "It's the way" << true;
    QTest::newRow("question mark") << "c?t"
                                   << "cut" << true;
    QTest::newRow("question mark needs one") << "c?t"
                                             << "ct" << false;
    QTest::newRow("question mark takes a line break") << "a?b"
                                                      << "a\nb" << true;
    QTest::newRow("hash is a digit") << "room #"
                                     << "room 7" << true;
    QTest::newRow("hash is no letter") << "room #"
                                       << "room x" << false;
    QTest::newRow("hash is no Arabic-Indic digit") << "#"
                                                   << "\u0663" << false;
    QTest::newRow("range") << "[a-c]at"
                           << "bat" << true;
    QTest::newRow("range, other case") << "[a-c]at"
                                       << "Bat" << true;
    QTest::newRow("upper range, lower text") << "[A-C]at"
                                             << "bat" << true;
    QTest::newRow("outside range") << "[a-c]at"
                                   << "rat" << false;
    QTest::newRow("list") << "[bcr]at"
                          << "rat" << true;
    QTest::newRow("negated") << "[!a]"
                             << "b" << true;
    QTest::newRow("negated, excluded") << "[!a]"
                                       << "a" << false;
    // Case is ignored in the exclusion too: A counts as the excluded a, so the negated class
    // refuses it.
    QTest::newRow("negated, other case excluded") << "[!a]"
                                                  << "A" << false;
    QTest::newRow("negated range") << "[!a-c]x"
                                   << "dx" << true;
    QTest::newRow("bracketed star") << "a[*]b"
                                    << "a*b" << true;
    QTest::newRow("bracketed star is literal") << "a[*]b"
                                               << "axb" << false;
    QTest::newRow("bracketed question mark") << "[?]"
                                             << "?" << true;
    QTest::newRow("bracketed hash") << "[#]"
                                    << "#" << true;
    QTest::newRow("bracketed hash is literal") << "[#]"
                                               << "5" << false;
    // An opening bracket inside brackets stands for itself, so this is a class holding "["
    // followed by the letter x.
    QTest::newRow("bracketed bracket") << "[[]x"
                                       << "[x" << true;
    // An exclamation mark negates when it stands first in the brackets; after the a it is a plain
    // member of the list.
    QTest::newRow("bracketed exclamation mark") << "[a!]"
                                                << "!" << true;
    QTest::newRow("closing bracket alone") << "a]"
                                           << "a]" << true;
    QTest::newRow("exclamation mark outside") << "!"
                                              << "!" << true;
    QTest::newRow("hyphen first") << "[-a]"
                                  << "-" << true;
    QTest::newRow("hyphen last") << "[a-]"
                                 << "-" << true;
    // Empty brackets take no character, so a[]b acts like ab. In the next row the exclamation mark
    // excludes nothing, and one character of any kind is needed.
    QTest::newRow("empty brackets are nothing") << "a[]b"
                                                << "ab" << true;
    QTest::newRow("negated empty brackets are any one") << "a[!]b"
                                                        << "axb" << true;
    QTest::newRow("accented letter, other case") << "*école*"
                                                 << "L'ÉCOLE" << true;
    // By code point é lies outside À to Þ, but its capital É lies inside, so the range has to be
    // tried with letter case set aside.
    QTest::newRow("accented letter, upper range") << "[À-Þ]"
                                                  << "é" << true;
    QTest::newRow("sharp s and capital sharp s") << "straße"
                                                 << "STRAẞE" << true;
    // Letters are compared one to one: ß matches its capital ẞ, but it does not expand to two
    // letters.
    QTest::newRow("sharp s is not ss") << "strasse"
                                       << "Straße" << false;
    // The final ς and the ordinary σ share the capital Σ, so both have to match it.
    QTest::newRow("final sigma") << "λογος"
                                 << "ΛΟΓΟΣ" << true;
    // U+10400 takes two UTF-16 units in a QString but counts as one character for the question
    // mark.
    QTest::newRow("question mark takes a surrogate pair") << "a?b"
                                                          << "a\U00010400b" << true;
    QTest::newRow("surrogate pair, other case") << "*\U00010428*"
                                                << "x\U00010400" << true;
    // 0xDCD8 is a low surrogate without its partner; it has to match itself even right after a
    // letter that is compared without case.
    QTest::newRow("lone surrogate after a folded letter")
        << QStringLiteral("*Ü") + QChar(0xDCD8) << QStringLiteral("xÜ") + QChar(0xDCD8) << true;
    QTest::newRow("class before a literal") << "*[!x]bc#*"
                                            << "--abc1--" << true;
    QTest::newRow("class before a literal, excluded") << "*[!x]bc#*"
                                                      << "--xbc1--" << false;
    // The bc at index 1 follows an x and fails the class, so the search has to go on to the bc at
    // index 5, which follows an a.
    QTest::newRow("literal found again after a miss") << "*[!x]bc*"
                                                      << "xbc abc" << true;
    QTest::newRow("surrogate pair before a literal") << "*?b*"
                                                     << "\U00010400b" << true;
    // The pair is one character, so the second question mark has nothing to take, although two
    // units stand before the b.
    QTest::newRow("one surrogate pair is one character") << "*??b*"
                                                         << "\U00010400b" << false;
    // With five separate letters to place among 200000, a matcher that tried each way of splitting
    // the text would not finish in useful time. The next row adds the b at the end, so a quick
    // refusal is not enough to pass.
    QTest::newRow("many stars, no match") << "*a*a*a*a*a*b" << QString(200000, u'a') << false;
    QTest::newRow("many stars, match at the end")
        << "*a*a*a*a*a*b" << QString(200000, u'a') + u'b' << true;
    QTest::newRow("stars and question marks") << "*?a?*" << QString(100000, u'b') << false;
    // The head ab and the tail ba need four characters together; in aba they would have to share
    // the b.
    QTest::newRow("tail must not overlap head") << "ab*ba"
                                                << "aba" << false;
    QTest::newRow("tail meets head") << "ab*ba"
                                     << "abba" << true;
}

void TestCriteria::like()
{
    QFETCH(QString, pattern);
    QFETCH(QString, body);
    QFETCH(bool, matches);
    // Parsed once, outside the loop, so the same criterion has to work with whichever search body
    // is in use when matches is called.
    const Criterion c = Criterion::parse(likeCriterion(pattern));
    underEachSearchBody([&] { QCOMPARE(c.matches(text(body)), matches); });
}

void TestCriteria::likeNullBody()
{
    // Null is not text: neither the star, which takes any text, nor the empty pattern, which takes
    // the empty text, may match it.
    QVERIFY(!Criterion::parse(QStringLiteral("body LIKE '*'")).matches(FieldValue()));
    QVERIFY(!Criterion::parse(QStringLiteral("body LIKE ''")).matches(FieldValue()));
}

// "*text*" is searched several places at a time; the text must be found wherever it
// stands, and a near miss must not be taken for it.
void TestCriteria::literalAtEveryPlace_data()
{
    QTest::addColumn<QString>("needle");
    QTest::newRow("one character") << "Q";
    QTest::newRow("two characters") << "qé";
    QTest::newRow("five characters") << "ZeÉal";
    QTest::newRow("seventeen characters") << "abcdefghijklmnopQ";
    // This needle starts and ends with the filler letter z, so the text around it offers many
    // false starts.
    QTest::newRow("first and last alike") << "zaaz";
}

void TestCriteria::literalAtEveryPlace()
{
    QFETCH(QString, needle);
    const Criterion c = Criterion::parse(likeCriterion(u'*' + needle + u'*'));
    QString nearMiss = needle;
    // Breaks the middle character: zaaz becomes za-z, whose first and last letters still agree
    // with the needle. A needle of one character becomes just the hyphen.
    nearMiss[needle.size() / 2] = u'-';
    // The same answer from a text kept as Latin-1, where it can be.
    auto expect = [&c](const QString& body, bool expected) {
        QVERIFY2(c.matches(text(body)) == expected, qPrintable(body));
        // toLatin1 cannot keep characters beyond Latin-1, so the round trip below tells whether
        // the body survived. The byte array has to outlive the QLatin1String, which points into it
        // without copying.
        const QByteArray latin1 = body.toLatin1();
        if (QString::fromLatin1(latin1) == body)
            QVERIFY2(c.pattern().matches(QLatin1String(latin1)) == expected, qPrintable(body));
    };
    underEachSearchBody([&] {
        // Lengths up to 69, with the needle at each place that fits, put it at differing distances
        // from both ends of the text. A length shorter than the needle runs no check.
        for (int length = 0; length < 70; ++length) {
            for (int place = 0; place + needle.size() <= length; ++place) {
                QString body(length, u'z');
                // QString::contains gives the independent answer, here for a text of z alone.
                expect(body, body.contains(needle, Qt::CaseInsensitive));
                // The capitals take as many characters as the needle, so the body keeps its length
                // and the next replace hits the same place.
                body.replace(place, needle.size(), needle.toUpper());
                expect(body, true);
                body.replace(place, needle.size(), nearMiss);
                expect(body, body.contains(needle, Qt::CaseInsensitive));
                // A failure in expect returns from expect alone; without this test the loops would
                // go on through the remaining bodies.
                if (QTest::currentTestFailed())
                    return;
            }
        }
    });
}

void TestCriteria::numberCriterion_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<FieldValue>("value");
    QTest::addColumn<bool>("matches");

    QTest::newRow("counter jump") << "mycounter = 5" << number(5) << true;
    QTest::newRow("other number") << "mycounter = 5" << number(6) << false;
    QTest::newRow("no blanks") << "mycounter=5" << number(5) << true;
    QTest::newRow("blank before only") << "id =5" << number(5) << true;
    QTest::newRow("tabs and line breaks") << "\tid\r\n=\n5 " << number(5) << true;
    QTest::newRow("upper case name") << "ID = 12" << number(12) << true;
    QTest::newRow("mixed case name") << "MyCounter = 1" << number(1) << true;
    // The field is read by the number rule before it is compared, so the text "12: x" equals 12,
    // and "abc" further down equals 0.
    QTest::newRow("text field read as number") << "id = 12" << text("12: x") << true;
    QTest::newRow("text with blanks") << "id = 12" << text(" 1 2") << true;
    QTest::newRow("text without number is 0") << "ID = 0" << text("abc") << true;
    // Null is not read as 0, unlike the text without a number in the row above, so it does not
    // match even 0.
    QTest::newRow("Null matches no number") << "id = 0" << FieldValue() << false;
    QTest::newRow("negative") << "id = -3" << number(-3) << true;
    QTest::newRow("negative with blank") << "id = - 3" << number(-3) << true;
    QTest::newRow("fraction") << "id = 2.5" << number(2.5) << true;
    QTest::newRow("whole number with point") << "id = 5.0" << number(5) << true;
    QTest::newRow("exponent") << "id = 1e2" << number(100) << true;
}

void TestCriteria::numberCriterion()
{
    QFETCH(QString, criterion);
    QFETCH(FieldValue, value);
    QFETCH(bool, matches);
    QCOMPARE(Criterion::parse(criterion).matches(value), matches);
}

void TestCriteria::errors_data()
{
    QTest::addColumn<QString>("criterion");
    QTest::addColumn<QString>("description");

    const QString syntax = QStringLiteral("Syntax error in criterion \"%1\": %2.");
    // The criterion and the reason go into one arg call, which fills both places in a single pass,
    // so a percent sign in the criterion would not be filled in again.
    auto row = [&](const char* name, const QString& criterion, const QString& what) {
        QTest::newRow(name) << criterion << syntax.arg(criterion, what);
    };
    row("empty", "", "the criterion is empty");
    row("blanks only", "  ", "the criterion is empty");
    row("no field", "= 5", "expected a field name, found \"=\"");
    row("unknown field", "page = 5",
        "unknown field \"page\"; the fields are mycounter, id, header and body");
    row("other operator", "id <> 5", "expected \"=\" or LIKE after the field \"id\", found \"<>\"");
    // The operator characters are taken together as one word, so the message quotes "==" and not a
    // valid "=" followed by something odd.
    row("double equals", "id == 5", "expected \"=\" or LIKE after the field \"id\", found \"==\"");
    row("less than", "id < 5", "expected \"=\" or LIKE after the field \"id\", found \"<\"");
    row("NOT LIKE", "body NOT LIKE 'x'",
        "expected \"=\" or LIKE after the field \"body\", found \"NOT\"");
    row("no operator", "id 5", "expected \"=\" or LIKE after the field \"id\", found \"5\"");
    row("missing number", "id =", "expected a number after \"=\", found the end of the text");
    row("word for number", "id = five", "expected a number after \"=\", found \"five\"");
    row("number glued to word", "id = 5x", "expected a number after \"=\", found \"5x\"");
    row("quoted number", "id = '5'", "expected a number after \"=\", found \"'5'\"");
    row("trailing garbage", "mycounter = 5 AND id = 3",
        "unexpected \"AND id = 3\" after the end of the criterion");
    row("unquoted pattern", "body LIKE *x*", "expected a quoted pattern after LIKE, found \"*x*\"");
    row("double-quoted pattern", "body LIKE \"*x*\"",
        "expected a quoted pattern after LIKE, found \"\"*x*\"\"");
    row("unterminated literal", "body LIKE '*x*", "the quoted pattern has no closing quote");
    // The quote after "it" closes the literal, which leaves s*' as the unexpected rest.
    row("undoubled quote", "body LIKE '*it's*'",
        "unexpected \"s*'\" after the end of the criterion");

    // The mismatch is reported while parsing, before any field value is looked at.
    QTest::newRow("text field compared with a number")
        << "body = 5"
        << "Data type mismatch in criterion \"body = 5\": the field \"body\" holds text; match "
           "it with LIKE.";
    QTest::newRow("number field with LIKE")
        << "mycounter LIKE '5'"
        << "Data type mismatch in criterion \"mycounter LIKE '5'\": the field \"mycounter\" holds "
           "a number; compare it with \"=\".";
    // Positions count from 1 within the pattern, not within the criterion: in *[ab* the bracket is
    // character 2.
    QTest::newRow("unclosed bracket")
        << "body LIKE '*[ab*'"
        << "Invalid pattern string in criterion \"body LIKE '*[ab*'\": the \"[\" at character 2 "
           "of the pattern has no closing \"]\".";
    QTest::newRow("unclosed negated bracket")
        << "body LIKE '[!'"
        << "Invalid pattern string in criterion \"body LIKE '[!'\": the \"[\" at character 1 of "
           "the pattern has no closing \"]\".";
    QTest::newRow("backward range")
        << "body LIKE 'x[z-a]'"
        << "Invalid pattern string in criterion \"body LIKE 'x[z-a]'\": the range \"z-a\" in the "
           "brackets at character 2 of the pattern runs backwards.";
    // The start up to and including the bracket has 13 characters, so 117 - 13 = 104 letters bring
    // the quoted part to 117, and three dots follow. The full criterion has 13 + 200 + 2 = 215
    // characters.
    const QString longSearch(200, u'w');
    QTest::newRow("long criterion is shortened")
        << QStringLiteral("body LIKE '*[%1*'").arg(longSearch)
        << QStringLiteral(
               "Invalid pattern string in criterion \"body LIKE '*[%1...\": the \"[\" at "
               "character 2 of the pattern has no closing \"]\".")
               .arg(QString(117 - 13, u'w'));
}

void TestCriteria::errors()
{
    QFETCH(QString, criterion);
    QFETCH(QString, description);
    try {
        // The parsed criterion is dropped because the exception is what counts; the QFAIL below is
        // reached when parse accepts the text.
        Criterion::parse(criterion);
        QFAIL("the criterion was accepted");
    } catch (const StoreError& e) {
        QCOMPARE(e.description(), description);
    }
}

// qExec returns 0 when the tests pass and a nonzero count otherwise, which main adds to the
// results of the other groups.
int runCriteriaTests(int argc, char** argv)
{
    TestCriteria t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_criteria.moc"
