#include "jet_reader.h"
#include "passages.h"

#include <algorithm>
#include <cmath>

namespace {

const QString kBookTable = QStringLiteral("tblMain");

// A passage field as the rest of the store sees it: numbers as numbers, texts
// as texts. A truth value is -1 or 0 as Access gives it, a date its text, and
// the byte types (which a book never holds) Null.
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
            else if constexpr (std::is_same_v<T, JetDate>)
                return jetDateText(x);
            else if constexpr (std::is_same_v<T, QString>)
                return x;
            else
                return std::monostate{};
        },
        v);
}

// mycounter as a sort key; Null and texts that are no number sort last.
std::optional<double> counterKey(const FieldValue& v)
{
    if (const double* d = std::get_if<double>(&v))
        return std::isnan(*d) ? std::nullopt : std::optional<double>(*d);
    if (const QString* s = std::get_if<QString>(&v)) {
        bool ok = false;
        const double d = s->trimmed().toDouble(&ok);
        if (ok && !std::isnan(d))
            return d;
    }
    return std::nullopt;
}

} // namespace

std::optional<PassageTable> loadPassageTable(const QString& path, QString& error)
{
    JetDatabase db;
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
        error = QStringLiteral("The table \"%1\" in \"%2\" has %3 columns; it needs at least %4.")
                    .arg(kBookTable, path)
                    .arg(fields.size())
                    .arg(kPassageFieldCount);
        return std::nullopt;
    }
    PassageTable rows;
    const bool ok = db.scanRows(kBookTable, fields, [&](const JetRow& row) {
        PassageRow passage;
        for (int i = 0; i < kPassageFieldCount; ++i)
            passage.fields[i] = passageValue(row[i]);
        rows.push_back(std::move(passage));
        return true;
    });
    if (!ok) {
        error = db.errorString();
        return std::nullopt;
    }
    std::stable_sort(rows.begin(), rows.end(), [](const PassageRow& a, const PassageRow& b) {
        const std::optional<double> x = counterKey(a.fields[FieldCounter]);
        const std::optional<double> y = counterKey(b.fields[FieldCounter]);
        if (x && y)
            return *x < *y;
        return x.has_value() && !y.has_value();
    });
    error.clear();
    return rows;
}
