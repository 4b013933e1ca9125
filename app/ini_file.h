// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// An INI file that is also the reader's: it is kept as the bytes it was read
// from, and a change rewrites only the lines of the entries it changes, so
// comments, blank lines, other sections, spellings, the encoding, a byte order
// mark and the line endings stay exactly as they were.
//
// Lines end in LF, CR LF or CR. "[name]" starts a section; "key = value" is an
// entry; a line whose first non-blank character is ';' or '#' is a comment;
// anything else is kept and otherwise ignored. Section and key names are
// matched without regard to ASCII letter case, and all sections of one name
// make up one section. Of several entries of one key, the last one counts;
// but where headers of the section are spelt differently, an entry under one
// spelt exactly as asked counts over the others (the older version read only
// "[Settings]", and added it to a file whose reader had written "[settings]").
//
// A value is the text after the first '=' with the blanks (spaces, tabs)
// around it removed, and its double quotes removed where it is written in
// them ("  a, b "). Nothing else is interpreted, except in a value that is
// exactly what the older version, through QSettings, wrote for some text: the
// escapes it wrote (\\ \" \t \n \r \0 \a \b \f \v, \x and hexadecimal digits,
// inside quotes or not) stand for their characters. And as QSettings wrote a
// text that begins with '@' with one '@' more, "@@x" is "@x". Values are
// UTF-8; bytes that are not become U+FFFD when read, and are never rewritten
// unless the value itself changes.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

// Not for use from several threads at once (const lookups share a cache).
class IniFile
{
public:
    explicit IniFile(QByteArray content = {});

    // The value of key in section; nullopt when the section has no such key.
    std::optional<QString> value(QByteArrayView section, QByteArrayView key) const;

    // The keys of section's entries as they are spelt, in file order, each
    // spelling once.
    QList<QByteArray> keys(QByteArrayView section) const;

    // Sets every key of entries and builds the new file in one pass. For each key the
    // line value() reads is rewritten as "key=value" (kept byte for byte when
    // it is spelt as key and already holds value; an unchanged value keeps its
    // bytes under a new spelling too), the key's other lines in the section
    // go, and a missing key is added after the last entry of the section (of
    // its last header spelt as asked, if any; else in a new section at the end
    // of the file), in the order of entries.
    // false when nothing had to change.
    bool setValues(QByteArrayView section, const QList<std::pair<QByteArray, QString>>& entries);

    const QByteArray& content() const { return m_content; }

    // The text a value stands for, as described above. raw is everything
    // after the '='.
    static QString decodeValue(QByteArrayView raw);
    // A value as it is written: the text itself, with the escapes above for
    // control characters, '"' and '\\', one '@' more before "@@", and in double
    // quotes when it begins or ends with a space.
    static QByteArray encodeValue(const QString& text);

private:
    // The lines after one header of a section, up to the next header.
    struct Body
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        bool spelt = false; // the header is spelt exactly as asked
    };

    // One entry line of a section: [begin, end) holds the line without its
    // ending, lineEnd is just after the ending.
    struct Entry
    {
        qsizetype begin = 0;
        qsizetype end = 0;
        qsizetype lineEnd = 0;
        QByteArrayView key;
        QByteArrayView rawValue;
        bool spelt = false; // under a header spelt exactly as asked
    };

    // The bodies of every header of section, found in one pass and kept for
    // the last section asked for (only headers of that name are kept, so a
    // file of many sections costs no memory).
    const QList<Body>& bodies(QByteArrayView section) const;
    // key null: every entry of the section.
    QList<Entry> entries(QByteArrayView section, QByteArrayView key) const;
    // Which of a key's entries counts, as described above.
    static qsizetype counted(const QList<Entry>& found);
    QByteArray lineEnding(qsizetype lineEnd) const;
    // Where lines added to body go, the text that adds them there, and a new
    // section of them at the end of the file.
    qsizetype additionPoint(const Body& body) const;
    QByteArray linesAddedAt(qsizetype at, const QList<QByteArray>& lines) const;
    QByteArray newSection(QByteArrayView name, const QList<QByteArray>& lines) const;

    QByteArray m_content;
    qsizetype m_start = 0; // after a UTF-8 byte order mark
    mutable bool m_haveBodies = false;
    mutable QByteArray m_bodiesOf;
    mutable QList<Body> m_bodies;
};
