// SPDX-License-Identifier: GPL-3.0-or-later
// Finds on the passage recordset beside SQLite scanning the same rows in the same
// run, from 160 to 1 000 000 rows; and the hand-written LIKE matcher beside the same
// patterns translated to QRegularExpression. bench/README.md has the commands and
// the figures.

#include "like_pattern.h"
#include "recordset.h"

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <map>
#include <memory>
#include <random>

namespace {

// Only the last row holds this word, written in another case than the search.
constexpr char16_t kMarker[] = u"ZephyrQuill";
const QString kLikeCriterion = QStringLiteral("body LIKE '*zephyrquill*'");
// ?1 is the rowid to start after: 1 begins the scan behind the first row, to pair with a findNext
// from bookmark 0. LIMIT ends it at the first match in row order.
constexpr char kSqliteLike[] = "SELECT mycounter FROM tblMain WHERE rowid > ?1 AND body LIKE "
                               "'%zephyrquill%' ORDER BY rowid LIMIT 1";
// tblMain has no index on mycounter, so this reads rows until the counter turns up, for the last
// one the whole table.
constexpr char kSqliteCounter[] = "SELECT rowid FROM tblMain WHERE mycounter = ?1 LIMIT 1";

// sqlite3_close refuses while a statement of the connection is not finalized, so a SqliteStatement
// must end before its SqliteDb. The databases lie in the static map of book() and outlive the
// benchmarks' statements.
struct SqliteClose
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct SqliteFinalize
{
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using SqliteDb = std::unique_ptr<sqlite3, SqliteClose>;
using SqliteStatement = std::unique_ptr<sqlite3_stmt, SqliteFinalize>;

// Row i of rows, counted from 0, is rowid i + 1 in db and has i + 1 as its mycounter. The
// benchmarks' checks rest on this: in a book of 160 the marker is at position 159 and at counter
// 160.
struct Book
{
    PassageTable rows;
    SqliteDb db;
    QStringList bodies; // the bodies as texts too, for the matcher benchmarks
};

// Bodies of 300 to 400 characters from a fixed word list with some non-ASCII words,
// the same for every run.
QString makeBody(std::mt19937& random, bool last)
{
    const QStringList words = {
        QStringLiteral("the"),     QStringLiteral("wise"),     QStringLiteral("Velmor"),
        QStringLiteral("words"),   QStringLiteral("of"),       QStringLiteral("patience"),
        QStringLiteral("river"),   QStringLiteral("école"),    QStringLiteral("Straße"),
        QStringLiteral("naïve"),   QStringLiteral("déjà"),     QStringLiteral("über"),
        QStringLiteral("Σοφία"),   QStringLiteral("and"),      QStringLiteral("light"),
        QStringLiteral("quiet"),   QStringLiteral("mountain"), QStringLiteral("it's"),
        QStringLiteral("garden"),  QStringLiteral("silence"),  QStringLiteral("friend"),
        QStringLiteral("morning"), QStringLiteral("a"),        QStringLiteral("is"),
        QStringLiteral("Ærø"),     QStringLiteral("heart"),    QStringLiteral("sky"),
        QStringLiteral("seven"),   QStringLiteral("7"),        QStringLiteral("zeal"),
        QStringLiteral("quill"),   QStringLiteral("lamp"),
    };
    std::uniform_int_distribution<int> pick(0, int(words.size()) - 1);
    std::uniform_int_distribution<int> length(300, 400);
    QString body;
    const int target = length(random);
    while (body.size() < target) {
        if (!body.isEmpty())
            body += u' ';
        // The marker goes in once, just after the middle: with a target of 320, as soon as the
        // body is longer than 160. The longest listed word has eight letters, so the second half
        // always has room for it.
        if (last && body.size() > target / 2 && !body.contains(kMarker))
            body += kMarker;
        else
            body += words[pick(random)];
    }
    body += u'.';
    return body;
}

// The same rows as a PassageTable and in an in-memory SQLite table.
Book makeBook(int count)
{
    Book book;
    sqlite3* raw = nullptr;
    sqlite3_open(":memory:", &raw);
    book.db.reset(raw);
    sqlite3_exec(raw,
                 "CREATE TABLE tblMain (mycounter INTEGER, id INTEGER, header TEXT, body TEXT);"
                 "BEGIN;",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* rawInsert = nullptr;
    sqlite3_prepare_v2(raw, "INSERT INTO tblMain VALUES (?1, ?2, ?3, ?4)", -1, &rawInsert, nullptr);
    SqliteStatement insert(rawInsert);
    // The fixed seed repeats the bodies from run to run, and one generator serves the rows in
    // order: a small book's rows, but for its last, are also the first rows of a larger one.
    std::mt19937 random(20261222);
    for (int i = 0; i < count; ++i) {
        const QString header = QStringLiteral("Header %1").arg(i + 1);
        const QString body = makeBody(random, i == count - 1);
        book.rows.push_back({{FieldValue(double(i + 1)), FieldValue(double(i % 200 + 1)),
                              FieldValue(header), FieldValue(body)}});
        // The matcher benchmarks use the book of 10 000 rows; larger books leave bodies empty.
        if (count <= 10000)
            book.bodies.append(body);
        const QByteArray header8 = header.toUtf8();
        const QByteArray body8 = body.toUtf8();
        sqlite3_bind_int64(rawInsert, 1, i + 1);
        sqlite3_bind_int64(rawInsert, 2, i % 200 + 1);
        // SQLITE_TRANSIENT makes SQLite copy the bytes: a binding stays after the reset, but
        // header8 and body8 end with this turn of the loop.
        sqlite3_bind_text(rawInsert, 3, header8.constData(), int(header8.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(rawInsert, 4, body8.constData(), int(body8.size()), SQLITE_TRANSIENT);
        sqlite3_step(rawInsert);
        sqlite3_reset(rawInsert);
    }
    sqlite3_exec(raw, "COMMIT;", nullptr, nullptr, nullptr);
    book.rows.shrinkToFit();
    return book;
}

// Builds a book at its first request and keeps it until the program ends, so benchmarks of one
// size share the same rows. A std::map does not move its elements, so references given out earlier
// stay valid when another book is added.
const Book& book(int count)
{
    static std::map<int, Book> books;
    auto it = books.find(count);
    if (it == books.end())
        it = books.emplace(count, makeBook(count)).first;
    return it->second;
}

SqliteStatement prepare(sqlite3* db, const char* sql)
{
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db, sql, -1, &raw, nullptr);
    return SqliteStatement(raw);
}

// One query that yields one integer, or -1.
sqlite3_int64 runQuery(sqlite3_stmt* statement, sqlite3_int64 parameter)
{
    sqlite3_bind_int64(statement, 1, parameter);
    sqlite3_int64 result = -1;
    if (sqlite3_step(statement) == SQLITE_ROW)
        result = sqlite3_column_int64(statement, 0);
    // The value is read before this, since a reset ends the row; it also readies the statement for
    // the next call's bind.
    sqlite3_reset(statement);
    return result;
}

// findNext from the first row with a pattern only the last row matches, after a
// first find has compiled the criterion.
void BM_FindNextLike(benchmark::State& state)
{
    const int n = int(state.range(0));
    Recordset rs(book(n).rows);
    rs.findNext(kLikeCriterion);
    if (rs.position() != n - 1)
        state.SkipWithError("the marker was not found in the last row");
    for (auto _ : state) {
        // Without the return to row 0, the second turn would begin at the match in the last row.
        // The cost of the return is part of the time.
        rs.setBookmark(Recordset::Bookmark{0});
        rs.findNext(kLikeCriterion);
        benchmark::DoNotOptimize(rs.position());
    }
    state.SetComplexityN(n);
}

// findPrevious from the last row: no row before it matches, so the whole table is
// scanned backwards.
void BM_FindPreviousLike(benchmark::State& state)
{
    const int n = int(state.range(0));
    Recordset rs(book(n).rows);
    for (auto _ : state) {
        rs.setBookmark(Recordset::Bookmark{n - 1});
        rs.findPrevious(kLikeCriterion);
        benchmark::DoNotOptimize(rs.noMatch());
    }
    if (!rs.noMatch())
        state.SkipWithError("a row before the last matched");
    state.SetComplexityN(n);
}

// The same find as the first one on a new recordset.
void BM_FindNextLikeFirstTime(benchmark::State& state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        // A fresh recordset has not seen the criterion yet, so each turn pays for compiling it.
        // Making and destroying the recordset are kept out of the time.
        state.PauseTiming();
        auto rs = std::make_unique<Recordset>(book(n).rows);
        state.ResumeTiming();
        rs->findNext(kLikeCriterion);
        benchmark::DoNotOptimize(rs->position());
        state.PauseTiming();
        rs.reset();
        state.ResumeTiming();
    }
    state.SetComplexityN(n);
}

void BM_SqliteLike(benchmark::State& state)
{
    const int n = int(state.range(0));
    SqliteStatement statement = prepare(book(n).db.get(), kSqliteLike);
    if (runQuery(statement.get(), 1) != n)
        state.SkipWithError("SQLite did not find the marker in the last row");
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuery(statement.get(), 1));
    state.SetComplexityN(n);
}

// The counter jump to the last row.
void BM_CounterJump(benchmark::State& state)
{
    const int n = int(state.range(0));
    Recordset rs(book(n).rows);
    const QString criterion = QStringLiteral("mycounter = %1").arg(n);
    rs.findFirst(criterion);
    if (rs.position() != n - 1)
        state.SkipWithError("the last counter was not found");
    for (auto _ : state) {
        rs.setBookmark(Recordset::Bookmark{0});
        rs.findFirst(criterion);
        benchmark::DoNotOptimize(rs.position());
    }
    state.SetComplexityN(n);
}

void BM_SqliteCounter(benchmark::State& state)
{
    const int n = int(state.range(0));
    SqliteStatement statement = prepare(book(n).db.get(), kSqliteCounter);
    if (runQuery(statement.get(), n) != n)
        state.SkipWithError("SQLite did not find the last counter");
    for (auto _ : state)
        benchmark::DoNotOptimize(runQuery(statement.get(), n));
    state.SetComplexityN(n);
}

// A LIKE pattern as QRegularExpression: the other way to evaluate it.
QRegularExpression likeToRegex(const QString& pattern)
{
    QString re = QStringLiteral("\\A(?:");
    for (qsizetype i = 0; i < pattern.size(); ++i) {
        const QChar c = pattern[i];
        if (c == u'*') {
            re += QStringLiteral(".*");
        } else if (c == u'?') {
            re += u'.';
        } else if (c == u'#') {
            // Not \d, which under UseUnicodePropertiesOption would take the digits of other
            // scripts too.
            re += QStringLiteral("[0-9]");
        } else if (c == u'[') {
            // A '[' needs its ']' further on, as in kMatchPatterns: close is also where the loop
            // goes on.
            const qsizetype close = pattern.indexOf(u']', i + 1);
            QString inside = pattern.mid(i + 1, close - i - 1);
            re += u'[';
            if (inside.startsWith(u'!')) {
                re += u'^';
                inside.remove(0, 1);
            }
            // A '-' stays bare to keep its meaning as a range, as in q-r; other characters are
            // escaped so that none acts as class syntax.
            for (QChar d : inside)
                re += (d == u'-') ? QString(d) : QRegularExpression::escape(QString(d));
            re += u']';
            i = close;
        } else {
            re += QRegularExpression::escape(QString(c));
        }
    }
    re += QStringLiteral(")\\z");
    // DotMatchesEverythingOption lets '.' take line breaks, so that '*' and '?' cross them.
    return QRegularExpression(re, QRegularExpression::CaseInsensitiveOption |
                                      QRegularExpression::DotMatchesEverythingOption |
                                      QRegularExpression::UseUnicodePropertiesOption);
}

// The index is the benchmark's argument. In the bodies, the first pattern needs the marker, the
// second a "quill" followed by "7", the third a start with "the" and a later "wise" with a
// character after it, which the closing full stop always supplies.
const QStringList kMatchPatterns = {
    QStringLiteral("*zephyrquill*"),
    QStringLiteral("*[q-r]uill #*"),
    QStringLiteral("the*wise*?"),
};

// Every body of 10 000 rows against one pattern, by hand and by QRegularExpression.
void BM_MatchByHand(benchmark::State& state)
{
    QString error;
    const auto pattern = LikePattern::compile(kMatchPatterns[state.range(0)], error);
    const QStringList& bodies = book(10000).bodies;
    for (auto _ : state) {
        int matches = 0;
        for (const QString& body : bodies)
            matches += pattern->matches(body);
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel(kMatchPatterns[state.range(0)].toStdString());
}

void BM_MatchByRegex(benchmark::State& state)
{
    const QRegularExpression re = likeToRegex(kMatchPatterns[state.range(0)]);
    // Compiles the pattern now; otherwise the first timed match would do it.
    re.optimize();
    const QStringList& bodies = book(10000).bodies;
    for (auto _ : state) {
        int matches = 0;
        for (const QString& body : bodies)
            matches += re.match(body).hasMatch();
        benchmark::DoNotOptimize(matches);
    }
    state.SetLabel(kMatchPatterns[state.range(0)].toStdString());
}

// Many stars against a text that almost matches ("b" then a run of "a"): a
// backtracking matcher tries every way to place the stars.
const QString kManyStars = QStringLiteral("*a*a*a*a*a*b");

// kManyStars wants five a's and then a final b, but this text ends in a, so it cannot match. The b
// in front keeps a mere search for a b from settling that. At length 16 there are 4368 ways to
// place the five a's, and the number grows about with the fifth power of the length.
QString almostMatching(qsizetype length)
{
    return u'b' + QString(length, u'a');
}

void BM_ManyStarsByHand(benchmark::State& state)
{
    QString error;
    const auto pattern = LikePattern::compile(kManyStars, error);
    const QString text = almostMatching(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(pattern->matches(text));
    state.SetComplexityN(state.range(0));
}

void BM_ManyStarsByRegex(benchmark::State& state)
{
    const QRegularExpression re = likeToRegex(kManyStars);
    const QString text = almostMatching(state.range(0));
    for (auto _ : state)
        benchmark::DoNotOptimize(re.match(text).hasMatch());
    state.SetComplexityN(state.range(0));
}

// The shared sizes let a Recordset time be read beside the SQLite time for the same rows. oN fits
// the times to a straight line in the N that each benchmark passes to SetComplexityN.
void tableSizes(benchmark::internal::Benchmark* b)
{
    for (int n : {160, 10000, 100000, 1000000})
        b->Arg(n);
    b->Unit(benchmark::kMicrosecond)->Complexity(benchmark::oN);
}

} // namespace

BENCHMARK(BM_FindNextLike)->Apply(tableSizes);
BENCHMARK(BM_SqliteLike)->Apply(tableSizes);
BENCHMARK(BM_FindPreviousLike)->Apply(tableSizes);
BENCHMARK(BM_FindNextLikeFirstTime)->Apply(tableSizes);
BENCHMARK(BM_CounterJump)->Apply(tableSizes);
BENCHMARK(BM_SqliteCounter)->Apply(tableSizes);
// 0 to 2 are the indexes into kMatchPatterns; a further pattern needs a higher upper bound here
// and in the next line.
BENCHMARK(BM_MatchByHand)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchByRegex)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
// The lengths are 16, 64, 256 and 1024. Complexity without an argument picks the curve that fits
// the times best.
BENCHMARK(BM_ManyStarsByHand)->RangeMultiplier(4)->Range(16, 1024)->Complexity();
BENCHMARK(BM_ManyStarsByRegex)->RangeMultiplier(4)->Range(16, 1024)->Complexity();

BENCHMARK_MAIN();
