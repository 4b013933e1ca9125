#pragma once
// The settings store: gSettings to and from
// $XDG_CONFIG_HOME/Velmor/Velmor.ini (default ~/.config/Velmor/Velmor.ini),
// section [Settings]. Key names are matched without regard to letter case;
// keys and sections the program does not know are kept by a save.

#include "globals.h"

#include <QString>
#include <QStringView>

#include <optional>
#include <stdexcept>

// A stored text that does not convert to its field's integer type.
class SettingsError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// The settings file, found from XDG_CONFIG_HOME as it is at the time of the call.
QString settingsFilePath();

// A stored number: blanks around it allowed, an optional sign, decimal digits
// with an optional '.' fraction (".5" and "5." too) and an optional exponent
// ("1e1"). A fraction is rounded to the nearest whole number, halves to the
// even neighbour; the result must lie in minimum..maximum. nullopt otherwise,
// also for "" and for hexadecimal, thousands separators or non-ASCII digits.
std::optional<qint32> storedTextToInteger(QStringView text, qint32 minimum, qint32 maximum);

// Reads the record from file. A missing file, section or key gives the
// defaults, and so does a path that holds no plain file (a named pipe is not
// opened). Throws SettingsError; never writes the file.
SettingsRecord readSettings(const QString& filePath);

// Writes all seven keys of record to file, replacing any letter-case variant
// of each. false when the file cannot be written (or the path holds no plain
// file); the file is then unchanged.
[[nodiscard]] bool writeSettings(const QString& filePath, const SettingsRecord& record);

// gSettings := readSettings(settingsFilePath()). On SettingsError gSettings
// keeps its value and the exception propagates to the caller.
void LoadSettings();

// writeSettings(settingsFilePath(), gSettings). A failure is quiet; it is
// kept for lastSaveSucceeded().
void SaveSettings();
bool lastSaveSucceeded();
