#include "settings.h"

#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

namespace {

const QString kSection = QStringLiteral("Settings");

// The foreground colour is read as "Forecolor" and written as "ForeColor";
// with keys matched regardless of case both name one entry.
const QString kFontName = QStringLiteral("FontName");
const QString kFontSize = QStringLiteral("FontSize");
const QString kFontBold = QStringLiteral("FontBold");
const QString kFontItalic = QStringLiteral("FontItalic");
const QString kParagraphsPerPage = QStringLiteral("ParagraphsPerPage");
const QString kForeColorRead = QStringLiteral("Forecolor");
const QString kForeColorWritten = QStringLiteral("ForeColor");
const QString kBackColor = QStringLiteral("BackColor");

bool lastSaveOk = true;

// Something stands at the path that is not a plain file (a named pipe, a
// device): opening it could wait for ever, so it is treated as unreadable.
bool isNoPlainFile(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isFile() && !info.isDir();
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Checks the accepted grammar on a trimmed ASCII text; from_chars alone
// would also take "inf", "nan" and hexadecimal floats.
bool isPlainNumber(const std::string& s)
{
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        ++i;
    std::size_t digits = 0;
    while (i < n && isAsciiDigit(s[i])) {
        ++i;
        ++digits;
    }
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            ++i;
            ++digits;
        }
    }
    if (digits == 0)
        return false;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            ++i;
        std::size_t exponentDigits = 0;
        while (i < n && isAsciiDigit(s[i])) {
            ++i;
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return false;
    }
    return i == n;
}

double roundHalfToEven(double x)
{
    const double lower = std::floor(x);
    const double fraction = x - lower;
    if (fraction < 0.5)
        return lower;
    if (fraction > 0.5)
        return lower + 1;
    return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

// The group's keys, case variants included, as QSettings reports them
// (sorted by code point).
class SettingsGroup
{
public:
    explicit SettingsGroup(QSettings& settings) : m_settings(settings)
    {
        m_settings.beginGroup(kSection);
        m_keys = m_settings.childKeys();
    }
    ~SettingsGroup() { m_settings.endGroup(); }
    SettingsGroup(const SettingsGroup&) = delete;
    SettingsGroup& operator=(const SettingsGroup&) = delete;

    // Of several case variants of a key, the one spelt as the program writes
    // it wins, else the first in code-point order ("FONTSIZE" before
    // "fontsize"), so the choice does not depend on the file's line order,
    // which QSettings does not keep.
    QString text(const QString& key, const QString& writtenSpelling,
                 const QString& defaultText) const
    {
        const QString* found = nullptr;
        for (const QString& k : m_keys) {
            if (k.compare(key, Qt::CaseInsensitive) != 0)
                continue;
            if (k == writtenSpelling) {
                found = &k;
                break;
            }
            if (!found)
                found = &k;
        }
        if (!found)
            return defaultText;
        // An unquoted comma makes QSettings split a value into a list.
        return m_settings.value(*found).toStringList().join(QLatin1Char(','));
    }

    void write(const QString& key, const QString& text)
    {
        for (const QString& k : std::as_const(m_keys)) {
            if (k.compare(key, Qt::CaseInsensitive) == 0)
                m_settings.remove(k);
        }
        m_settings.setValue(key, text);
    }

private:
    QSettings& m_settings;
    QStringList m_keys;
};

qint32 readInteger(const SettingsGroup& group, const QString& key, const QString& writtenSpelling,
                   const QString& defaultText, bool sixteenBit)
{
    const QString text = group.text(key, writtenSpelling, defaultText);
    const qint32 minimum = sixteenBit ? -32768 : std::numeric_limits<qint32>::min();
    const qint32 maximum = sixteenBit ? 32767 : std::numeric_limits<qint32>::max();
    if (const std::optional<qint32> value = storedTextToInteger(text, minimum, maximum))
        return *value;
    throw SettingsError(
        QStringLiteral("The setting %1 = \"%2\" is not a %3-bit whole number.")
            .arg(writtenSpelling, text, sixteenBit ? QStringLiteral("16") : QStringLiteral("32"))
            .toStdString());
}

qint16 readInteger16(const SettingsGroup& group, const QString& key, const QString& defaultText)
{
    return static_cast<qint16>(readInteger(group, key, key, defaultText, true));
}

} // namespace

QString settingsFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Velmor/Velmor.ini");
}

std::optional<qint32> storedTextToInteger(QStringView text, qint32 minimum, qint32 maximum)
{
    const QString trimmed = text.trimmed().toString();
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    std::string s = trimmed.toStdString();
    if (!isPlainNumber(s))
        return std::nullopt;
    const char* begin = s.data();
    if (*begin == '+')
        ++begin;
    double value = 0;
    const auto [end, ec] = std::from_chars(begin, s.data() + s.size(), value);
    if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value))
        return std::nullopt;
    const double rounded = roundHalfToEven(value);
    if (rounded < minimum || rounded > maximum)
        return std::nullopt;
    return static_cast<qint32>(rounded);
}

SettingsRecord readSettings(const QString& filePath)
{
    if (isNoPlainFile(filePath))
        return defaultSettings();
    QSettings settings(filePath, QSettings::IniFormat);
    const SettingsGroup group(settings);
    SettingsRecord r;
    r.FontName = group.text(kFontName, kFontName, QStringLiteral("Times New Roman"));
    r.FontSize = readInteger16(group, kFontSize, QStringLiteral("12"));
    r.FontBold = readInteger16(group, kFontBold, QStringLiteral("0"));
    r.FontItalic = readInteger16(group, kFontItalic, QStringLiteral("0"));
    r.ParagraphsPerPage = readInteger16(group, kParagraphsPerPage, QStringLiteral("1"));
    r.ForeColor =
        readInteger(group, kForeColorRead, kForeColorWritten, QStringLiteral("16777215"), false);
    r.BackColor = readInteger(group, kBackColor, kBackColor, QStringLiteral("16711680"), false);
    return r;
}

bool writeSettings(const QString& filePath, const SettingsRecord& record)
{
    if (isNoPlainFile(filePath))
        return false;
    QSettings settings(filePath, QSettings::IniFormat);
    {
        SettingsGroup group(settings);
        group.write(kForeColorWritten, QString::number(record.ForeColor));
        group.write(kBackColor, QString::number(record.BackColor));
        group.write(kFontName, record.FontName);
        group.write(kFontSize, QString::number(record.FontSize));
        group.write(kFontBold, QString::number(record.FontBold));
        group.write(kFontItalic, QString::number(record.FontItalic));
        group.write(kParagraphsPerPage, QString::number(record.ParagraphsPerPage));
    }
    // QSettings writes through a temporary file renamed into place, so a
    // failed write leaves the old file whole.
    // A FormatError only says that the old file held something unreadable,
    // which the write has replaced.
    settings.sync();
    return settings.status() != QSettings::AccessError;
}

void LoadSettings()
{
    gSettings = readSettings(settingsFilePath());
}

void SaveSettings()
{
    lastSaveOk = writeSettings(settingsFilePath(), gSettings);
}

bool lastSaveSucceeded()
{
    return lastSaveOk;
}
