// SPDX-License-Identifier: GPL-3.0-or-later
// The settings file's INI reader and writer on arbitrary files. The input is one
// byte n, then n bytes of a value (UTF-8), then the file. Besides not crashing,
// the target checks:
// - a value written into the file by setValues reads back as the same text, under
//   the key's other spellings too, and so do the other keys set with it;
// - setting the same values again changes nothing;
// - decodeValue(encodeValue(text)) is text.

#include "ini_file.h"

#include <QString>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

void check(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const size_t valueSize = std::min<size_t>(data[0], size - 1);
    const QString value =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(valueSize));
    const QByteArray file(reinterpret_cast<const char*>(data + 1 + valueSize),
                          qsizetype(size - 1 - valueSize));

    check(IniFile::decodeValue(IniFile::encodeValue(value)) == value);

    IniFile ini(file);
    (void)ini.value("Settings", "FontName");
    (void)ini.keys("Settings");
    const QList<std::pair<QByteArray, QString>> entries{
        {"ForeColor", QStringLiteral("16777215")}, {"FontName", value}, {"FontSize", QString()}};
    ini.setValues("Settings", entries);
    check(ini.value("settings", "FONTNAME") == value);
    check(ini.value("SETTINGS", "forecolor") == QStringLiteral("16777215"));
    check(ini.value("Settings", "FontSize") == QString());

    IniFile again(ini.content());
    check(!again.setValues("Settings", entries));
    check(again.content() == ini.content());
    return 0;
}
