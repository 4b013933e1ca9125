// SPDX-License-Identifier: GPL-3.0-or-later
#include "passage_loader.h"

#include "jet_reader.h"

#include <QScopeGuard>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

namespace {

const QString kBookTable = QStringLiteral("tblMain");
// A part of a quarter of a megabyte: a small book is read on the calling thread
// alone, a big one by a few threads.
constexpr int kPagesPerPart = 64;
// Reads of a file that changes while it is read, before the load gives up.
constexpr int kReadings = 2;

std::function<void(PassageLoadPoint)> gLoadPause;

void pauseAt(PassageLoadPoint point)
{
    if (gLoadPause)
        gLoadPause(point);
}

// A passage field as the rest of the store sees it: numbers as numbers, texts
// as texts. A truth value is -1 or 0 as Access gives it, a Decimal the number
// its text reads as, a date or GUID its text, and the byte types (which a book
// never holds) Null.
FieldValue passageValue(const JetValue& v)
{
    return std::visit(
        [](const auto& x) -> FieldValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, bool>)
                return x ? -1.0 : 0.0;
            else if constexpr (std::is_same_v<T, qint64> || std::is_same_v<T, float> ||
                               std::is_same_v<T, double>)
                return double(x);
            else if constexpr (std::is_same_v<T, JetCurrency>)
                return double(x.tenThousandths) / 10000.0;
            else if constexpr (std::is_same_v<T, JetDecimal>)
                return readNumber(jetDecimalText(x));
            else if constexpr (std::is_same_v<T, JetDate>)
                return jetDateText(x);
            else if constexpr (std::is_same_v<T, JetExtendedDate>)
                return jetExtendedDateText(x);
            else if constexpr (std::is_same_v<T, JetGuid>)
                return jetGuidText(x);
            else if constexpr (std::is_same_v<T, QString>)
                return x;
            else
                return std::monostate{};
        },
        v);
}

// mycounter as a sort key: a number as it is, a text read as the finds read it
// (so " 7 3" sorts as 73); Null and NaN sort last.
double counterKey(const FieldValue& v)
{
    if (const auto* number = std::get_if<double>(&v))
        return *number;
    if (const auto* text = std::get_if<QString>(&v))
        return readNumber(*text);
    return std::numeric_limits<double>::quiet_NaN();
}

bool sortsBefore(double a, double b)
{
    if (std::isnan(b))
        return !std::isnan(a);
    return a < b;
}

// One reading of the table; changed tells whether the file changed meanwhile,
// in which case the rows and the error may be of neither version of it.
std::optional<PassageTable> readPassageTable(const QString& path, QString& error, bool& changed)
{
    pauseAt(PassageLoadPoint::Opening);
    JetDatabase db;
    // Asked once the last part is read (or the reading failed).
    const auto noteChange = qScopeGuard([&] { changed = db.fileChangedSinceOpen(); });
    if (!db.open(path)) {
        error = db.errorString();
        return std::nullopt;
    }
    std::vector<JetField> fields;
    if (!db.readFields(kBookTable, fields)) {
        error = db.errorString();
        return std::nullopt;
    }
    if (fields.size() < std::size_t(kPassageFieldCount)) {
        // One arg() for all four, so a "%1" in the path stays as it is.
        error = QStringLiteral("The table \"%1\" in \"%2\" has %3 columns; it needs at least %4.")
                    .arg(kBookTable, path, QString::number(fields.size()),
                         QString::number(kPassageFieldCount));
        return std::nullopt;
    }
    // Each part of the table's pages is read into a table of its own, on the
    // thread that reads it, and joined to the rows before it once read; a part
    // is freed as soon as it is joined, so the book hardly stands in memory twice.
    struct Part
    {
        PassageTable rows;
        std::vector<double> keys;
    };
    std::vector<Part> parts;
    PassageTable rows;
    std::vector<double> keys;
    const bool ok = db.scanRowsInParts(
        kBookTable, fields, kPagesPerPart, [&](std::size_t count) { parts.resize(count); },
        [&](std::size_t k, const JetRow& row) {
            // Part 0's rows come first, from one thread.
            if (k == 0 && parts[0].rows.empty())
                pauseAt(PassageLoadPoint::FirstRowRead);
            PassageRow passage;
            for (int i = 0; i < kPassageFieldCount; ++i)
                passage.fields[i] = passageValue(row[i]);
            parts[k].keys.push_back(counterKey(passage.fields[FieldCounter]));
            parts[k].rows.push_back(passage);
        },
        [&](std::size_t k) {
            rows.append(std::move(parts[k].rows));
            keys.insert(keys.end(), parts[k].keys.begin(), parts[k].keys.end());
            parts[k] = Part{};
        });
    if (!ok) {
        error = db.errorString();
        return std::nullopt;
    }
    bool inOrder = true;
    for (std::size_t i = 1; i < keys.size() && inOrder; ++i)
        inOrder = !sortsBefore(keys[i], keys[i - 1]);
    rows.shrinkToFit();
    if (!inOrder) {
        std::vector<std::size_t> order(rows.size());
        std::iota(order.begin(), order.end(), std::size_t(0));
        std::stable_sort(order.begin(), order.end(), [&keys](std::size_t a, std::size_t b) {
            return sortsBefore(keys[a], keys[b]);
        });
        rows = rows.reordered(order);
    }
    error.clear();
    return rows;
}

} // namespace

std::optional<PassageTable> loadPassageTable(const QString& path, QString& error)
{
    for (int reading = 0; reading < kReadings; ++reading) {
        bool changed = false;
        std::optional<PassageTable> rows = readPassageTable(path, error, changed);
        if (!changed)
            return rows;
    }
    error = QStringLiteral("The file \"%1\" was changed while it was being read, so it could not "
                           "be read as one version of itself.")
                .arg(path);
    return std::nullopt;
}

void setPassageLoadPause(std::function<void(PassageLoadPoint)> pause)
{
    gLoadPause = std::move(pause);
}

PassageTableLoad::PassageTableLoad(const QString& path)
    : m_path(path), m_result(std::async(std::launch::async, [path] {
          Result r;
          r.rows = loadPassageTable(path, r.error);
          return r;
      }))
{}

PassageTableLoad::~PassageTableLoad() = default;

std::optional<PassageTable> PassageTableLoad::take(QString& error)
{
    Result r = m_result.get();
    error = r.error;
    return std::move(r.rows);
}
