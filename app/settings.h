// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The settings store: gSettings to and from
// $XDG_CONFIG_HOME/Velmor/Velmor.ini (default ~/.config/Velmor/Velmor.ini),
// section [Settings]. The file is the reader's too: section and key names are
// matched without regard to letter case, a value is the text after '=' (see
// IniFile), and a save rewrites only the lines of the seven keys it owns.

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

// The settings file, found from XDG_CONFIG_HOME as it is at the time of the
// call (a relative one is ignored, as the XDG rules say).
QString settingsFilePath();

// A stored number: blanks around it allowed, an optional sign, decimal digits
// with an optional '.' fraction (".5" and "5." too) and an optional exponent
// ("1e1"). A fraction is rounded to the nearest whole number, halves to the
// even neighbour, from the decimal text itself (so "0.50000000000000001" is
// 1); the result must lie in minimum..maximum. nullopt otherwise, also for ""
// and for hexadecimal, thousands separators or non-ASCII digits.
std::optional<qint32> storedTextToInteger(QStringView text, qint32 minimum, qint32 maximum);

// Reads the record from file. A missing file, section or key gives the
// defaults. A file that is there but cannot be read (no permission, a folder,
// a named pipe, which is never waited on, or a file of more than a few MiB,
// which no settings file is) gives the defaults too, and why, in
// words for the reader, in *whyNot. Throws SettingsError; never writes.
SettingsRecord readSettings(const QString& filePath, QString* whyNot = nullptr);

// Writes all seven keys of record to file, keeping every other byte of it.
// Atomic (the old file whole or the new one whole, whatever happens) and
// locked against another copy of the program saving at the same moment; the
// lock is waited for a few seconds at most, and anything at its path but a
// small plain file is a lock that cannot be taken. false when the file could not be
// written, with why in *whyNot; the file is then exactly as it was.
[[nodiscard]] bool writeSettings(const QString& filePath, const SettingsRecord& record,
                                 QString* whyNot = nullptr);

// gSettings := readSettings(settingsFilePath()). A file that cannot be read is
// reported to the reader (critical-stop message), and the run goes on with the
// defaults and leaves that file alone: SaveSettings then writes nothing (and
// lastSaveSucceeded() is false). On
// SettingsError gSettings keeps its value and the exception propagates.
void LoadSettings();

// writeSettings(settingsFilePath(), gSettings). A failure is reported to the
// reader (critical-stop message) and kept for lastSaveSucceeded().
void SaveSettings();
bool lastSaveSucceeded();

// The messages of a failed load and save; reason as from readSettings and writeSettings.
QString settingsNotReadMessage(const QString& filePath, const QString& reason);
QString settingsNotSavedMessage(const QString& filePath, const QString& reason);
