// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings.h"

#include "database_location.h"
#include "ini_file.h"
#include "platform.h"
#include "settings_files.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSaveFile>
#include <QSysInfo>

#include <cerrno>
#include <limits>
#include <string>
#include <type_traits>

namespace {

const QByteArray kSection = QByteArrayLiteral("Settings");

// A save waits this long for another copy's lock. A lock older than the
// stale time is taken to be left behind (an empty one by a copy killed as it
// took it): saving takes milliseconds, so a live copy never holds it that
// long. A lock whose owner is not running is stale at once.
constexpr int kLockWaitMs = 3000;
constexpr int kStaleLockMs = 2000;

// A settings file is a few hundred bytes, hand-edited a few thousand: one
// larger than this is no settings file, and is neither read nor rewritten.
constexpr qint64 kMostSettingsBytes = 4 * 1024 * 1024;
// A lock holds a process number, the program's and the machine's names.
constexpr qint64 kMostLockBytes = 64 * 1024;

bool lastSaveOk = true;
// Set by a load that could not read the file; the run leaves the file alone.
bool leaveFileAlone = false;

QString leftLock(const QString& lockPath)
{
    return QStringLiteral("its lock file %1 was left behind and could not be removed")
        .arg(lockPath);
}

QString lockReason(const QLockFile& lock, const QString& lockPath)
{
    if (lock.error() != QLockFile::LockFailedError) {
        // QLockFile does not say why it could not write its file; the disk can.
        if (const int refusal = diskRefusal(QFileInfo(lockPath).absolutePath()))
            return QStringLiteral("its lock file %1 could not be created: %2")
                .arg(lockPath, reasonFor(refusal));
    }
    if (lock.error() == QLockFile::PermissionError)
        return QStringLiteral("you do not have permission to create its lock file %1")
            .arg(lockPath);
    if (lock.error() == QLockFile::LockFailedError) {
        // A lock still there after the wait is either held by a running
        // process (of whatever program: the number alone does not tell) or
        // left behind by one that ended and could not be removed.
        qint64 pid = 0;
        QString host;
        QString application;
        const bool held = lock.getLockInfo(&pid, &host, &application) && pid > 0 &&
                          (host != QSysInfo::machineHostName() || processRuns(pid));
        if (held)
            return QStringLiteral("its lock file %1 is held by another process").arg(lockPath);
        return leftLock(lockPath);
    }
    return QStringLiteral("its lock file %1 could not be created").arg(lockPath);
}

bool isAsciiDigit(char c)
{
    return c >= '0' && c <= '9';
}

// A number's parts as written: "-12.50e3" is negative, digits "1250", exponent 3
// less the two fraction digits. The exponent saturates, so a huge one stays huge.
struct DecimalText
{
    bool negative = false;
    std::string digits;
    long long exponent = 0;
};

// Checks the accepted grammar on a trimmed ASCII text (from_chars and strtod
// would also take "inf", "nan" and hexadecimal).
std::optional<DecimalText> parseDecimal(const std::string& s)
{
    DecimalText d;
    std::size_t i = 0;
    const std::size_t n = s.size();
    if (i < n && (s[i] == '+' || s[i] == '-'))
        d.negative = s[i++] == '-';
    while (i < n && isAsciiDigit(s[i]))
        d.digits += s[i++];
    if (i < n && s[i] == '.') {
        ++i;
        while (i < n && isAsciiDigit(s[i])) {
            d.digits += s[i++];
            --d.exponent;
        }
    }
    if (d.digits.empty())
        return std::nullopt;
    if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        bool negativeExponent = false;
        if (i < n && (s[i] == '+' || s[i] == '-'))
            negativeExponent = s[i++] == '-';
        constexpr long long kHuge = 1'000'000'000'000LL;
        long long e = 0;
        std::size_t exponentDigits = 0;
        while (i < n && isAsciiDigit(s[i])) {
            e = std::min(kHuge, e * 10 + (s[i++] - '0'));
            ++exponentDigits;
        }
        if (exponentDigits == 0)
            return std::nullopt;
        d.exponent += negativeExponent ? -e : e;
    }
    if (i != n)
        return std::nullopt;
    return d;
}

} // namespace

QString settingsFilePath()
{
    return xdgBaseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config")) +
           QStringLiteral("/Velmor/Velmor.ini");
}

std::optional<qint32> storedTextToInteger(QStringView text, qint32 minimum, qint32 maximum)
{
    const QString trimmed = text.trimmed().toString();
    for (const QChar c : trimmed) {
        if (c.unicode() > 0x7f)
            return std::nullopt;
    }
    const std::optional<DecimalText> d = parseDecimal(trimmed.toStdString());
    if (!d)
        return std::nullopt;
    // The value is 0.digits * 10^point once leading zeros are gone.
    const std::size_t first = d->digits.find_first_not_of('0');
    if (first == std::string::npos)
        return 0;
    const std::string digits = d->digits.substr(first);
    const long long point = static_cast<long long>(digits.size()) + d->exponent;
    constexpr long long kMostDigits = 10; // 2147483648 has ten
    if (point > kMostDigits)
        return std::nullopt;
    long long whole = 0;
    for (long long i = 0; i < point; ++i)
        whole = whole * 10 + (i < static_cast<long long>(digits.size()) ? digits[i] - '0' : 0);
    // The first dropped digit decides; a 5 with nothing after it is a half.
    if (point >= 0 && point < static_cast<long long>(digits.size())) {
        const char next = digits[std::size_t(point)];
        const bool beyond =
            digits.find_first_not_of('0', std::size_t(point) + 1) != std::string::npos;
        if (next > '5' || (next == '5' && (beyond || whole % 2 != 0)))
            ++whole;
    }
    const long long value = d->negative ? -whole : whole;
    if (value < minimum || value > maximum)
        return std::nullopt;
    return static_cast<qint32>(value);
}

namespace {

std::optional<qint32> storedInteger(const QString& text, bool sixteenBit)
{
    return sixteenBit ? storedTextToInteger(text, -32768, 32767)
                      : storedTextToInteger(text, std::numeric_limits<qint32>::min(),
                                            std::numeric_limits<qint32>::max());
}

template <typename Field> constexpr bool kSixteenBit = std::is_same_v<Field, qint16>;

// The field of key in record, from its stored text.
template <typename Field> void readField(const IniFile& ini, const SettingKey& key, Field& field)
{
    const QString text =
        ini.value(kSection, key.readKey).value_or(QString::fromLatin1(key.defaultText));
    if constexpr (std::is_same_v<Field, QString>) {
        field = text;
    } else {
        const std::optional<qint32> value = storedInteger(text, kSixteenBit<Field>);
        if (!value)
            throw SettingsError(
                QStringLiteral("The setting %1 = \"%2\" is not a %3-bit whole number.")
                    .arg(QString::fromLatin1(key.writtenKey), text,
                         kSixteenBit<Field> ? QStringLiteral("16") : QStringLiteral("32"))
                    .toStdString());
        field = Field(*value);
    }
}

// The text a save stores for field. A stored number that already reads as
// the value ("12.0", "+12") keeps its text, so its line stays as the reader
// wrote it.
template <typename Field>
QString storedText(const IniFile& ini, const SettingKey& key, const Field& field)
{
    if constexpr (std::is_same_v<Field, QString>) {
        return field;
    } else {
        const std::optional<QString> stored = ini.value(kSection, key.writtenKey);
        if (stored && storedInteger(*stored, kSixteenBit<Field>) == field)
            return *stored;
        return QString::number(field);
    }
}

} // namespace

SettingsRecord readSettings(const QString& filePath, QString* whyNot)
{
    QByteArray bytes;
    QString reason;
    if (readWholeFile(filePath, kMostSettingsBytes, bytes, reason) == FileRead::Failed) {
        if (whyNot)
            *whyNot = reason;
        return defaultSettings();
    }
    const IniFile ini(std::move(bytes));
    SettingsRecord r;
    for (const SettingKey& key : settingKeys())
        std::visit([&](auto member) { readField(ini, key, r.*member); }, key.field);
    return r;
}

bool writeSettings(const QString& filePath, const SettingsRecord& record, QString* whyNot)
{
    const auto fail = [whyNot](const QString& reason) {
        if (whyNot)
            *whyNot = reason;
        return false;
    };
    const QString folder = QFileInfo(filePath).absolutePath();
    if (const int error = makeFolders(folder))
        return fail(
            QStringLiteral("its folder %1 could not be made: %2").arg(folder, reasonFor(error)));

    // QLockFile reads whatever lies at its path, whole: a named pipe, a link
    // to a device or a huge file there would hold the close.
    const QString lockPath = filePath + QStringLiteral(".lock");
    switch (lockFileKind(lockPath, kMostLockBytes)) {
    case LockFileKind::Folder:
        return fail(QStringLiteral("its lock file %1 is a folder").arg(lockPath));
    case LockFileKind::NotALock:
        return fail(leftLock(lockPath));
    case LockFileKind::None:
    case LockFileKind::Lock:
        break;
    }
    QLockFile lock(lockPath);
    lock.setStaleLockTime(kStaleLockMs);
    if (!lock.tryLock(kLockWaitMs))
        return fail(lockReason(lock, lockPath));

    // Read again under the lock: what the reader or another copy wrote since
    // the start is kept.
    QByteArray bytes;
    QString reason;
    const FileRead found = readWholeFile(filePath, kMostSettingsBytes, bytes, reason);
    if (found == FileRead::Failed)
        return fail(reason);
    IniFile ini(std::move(bytes));
    QList<std::pair<QByteArray, QString>> entries(settingKeys().size());
    for (const SettingKey& key : settingKeys()) {
        std::visit(
            [&](auto member) {
                entries[key.savePosition] = {QByteArray(key.writtenKey),
                                             storedText(ini, key, record.*member)};
            },
            key.field);
    }
    const bool changed = ini.setValues(kSection, entries);
    if (!changed && found == FileRead::Read)
        return true;

    // QSaveFile writes a temporary file beside the old one and renames it
    // over the old one only after every byte is on the disk.
    QSaveFile file(filePath);
    errno = 0;
    if (!file.open(QIODevice::WriteOnly))
        return fail(errno != 0 ? reasonFor(errno) : file.errorString());
    if (const int error = writeAndSync(int(file.handle()), ini.content()))
        return fail(reasonFor(error)); // file, never committed, removes its temporary file
    errno = 0;
    if (!file.commit())
        return fail(errno != 0 ? reasonFor(errno) : file.errorString());
    // The rename itself reaches the disk with the folder.
    syncFolder(folder);
    return true;
}

QString settingsNotReadMessage(const QString& filePath, const QString& reason)
{
    return QStringLiteral("Velmor could not read your settings from\r\n%1\r\nbecause %2.\r\n\r\n"
                          "It starts with the standard settings and leaves that file as it is.")
        .arg(filePath, reason);
}

QString settingsNotSavedMessage(const QString& filePath, const QString& reason)
{
    return QStringLiteral("Velmor could not save your settings in\r\n%1\r\nbecause %2.\r\n\r\n"
                          "The file was left as it was.")
        .arg(filePath, reason);
}

void LoadSettings()
{
    const QString path = settingsFilePath();
    QString whyNot;
    gSettings = readSettings(path, &whyNot);
    leaveFileAlone = !whyNot.isEmpty();
    if (leaveFileAlone)
        platform().message(nullptr, settingsNotReadMessage(path, whyNot), MessageIcon::Critical);
}

void SaveSettings()
{
    if (leaveFileAlone) {
        lastSaveOk = false;
        return;
    }
    const QString path = settingsFilePath();
    QString whyNot;
    lastSaveOk = writeSettings(path, gSettings, &whyNot);
    if (!lastSaveOk)
        platform().message(nullptr, settingsNotSavedMessage(path, whyNot), MessageIcon::Critical);
}

bool lastSaveSucceeded()
{
    return lastSaveOk;
}
