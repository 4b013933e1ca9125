// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The value layer of the Jet reader: a column's stored bytes as a value. Text in
// the file's code page (Jet 3) or in UTF-16, plain or compressed (Jet 4), fixed
// numbers, Decimals, GUIDs and dates, memo and OLE values gathered from their
// long-value rows, and the results calculated columns keep in a wrapper.

#include "jet_pages.h"

#include <QStringDecoder>

#include <optional>

namespace jet {

class Values
{
public:
    explicit Values(Pages& pages) : m_pages(pages) {}

    // Picks the text decoding for the open file's format and code page.
    void start();
    void reset();
    // Set when Jet 3 text is read as Latin-1 because its code page cannot be decoded.
    QString textNote() const { return m_textNote; }

    QString text(const uchar* s, qsizetype n) const;
    // Fails on Jet 4 text whose bytes hold part of a UTF-16 character (a whole
    // value, or a run of a compressed one); column names it.
    void checkText(const uchar* s, qsizetype n, const QString& column) const;
    // A value of the type from its stored bytes (a memo's bytes once gathered);
    // scale is a Decimal column's.
    JetValue decode(JetFieldType type, const uchar* s, qsizetype n, int scale = 0) const;
    // The bytes of a memo or OLE value from its 12-byte reference in a row;
    // column names it in messages.
    QByteArray longValue(const uchar* ref, qsizetype n, const QString& column);
    // The value of a calculated column (ACE) whose result has the type `result`,
    // from its bytes in a row; column names it in messages.
    JetValue calculated(JetFieldType result, const uchar* s, qsizetype n, const QString& column);

private:
    // A long value's reference against the bytes its row gives it, and the
    // bytes of its long-value rows against its length; what() names it.
    static void checkReference(quint32 head, qsizetype n, const std::function<QString()>& what);
    static void checkGathered(qint64 gathered, qint64 length, quint32 next,
                              const std::function<QString()>& what);
    JetValue calculatedDecimal(const uchar* s, qsizetype n, const QString& column) const;

    Pages& m_pages;
    bool m_jet3 = false;
    bool m_cp1252 = true;
    QString m_textNote;
    mutable std::optional<QStringDecoder> m_decoder; // Jet 3 code pages other than 1252
};

} // namespace jet
