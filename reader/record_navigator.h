// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The record navigator datVelmor: a bar with first, previous, next and last
// buttons around its caption. It opens the passage database, owns the one
// Recordset, and reports every change of the current record, whether made by
// its buttons or by code through recordset(), synchronously.

#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>

class QLabel;
class QToolButton;
class Recordset;

class RecordNavigator final : public QWidget
{
    Q_OBJECT

public:
    enum Button
    {
        First,
        Previous,
        Next,
        Last
    };

    explicit RecordNavigator(QWidget* parent = nullptr);
    ~RecordNavigator() override;

    // Called after every change of the current record, and once on opening.
    void setRecordChanged(std::function<void()> callback);

    // Opens the passage table of the file at path with its first record
    // current and reports that record. When the file cannot be read, shows
    // the store's description in a message box and stays without a recordset.
    void open(const QString& path);

    // Begins loading the file at path on a thread of its own, for the next
    // open() of the same path to take (a load begun ahead holds no window and
    // shows nothing; open() shows its failure as its own). dropLoadAhead()
    // gives up a load no open() has taken, waiting for it to end.
    static void loadAhead(const QString& path);
    static void dropLoadAhead();

    // nullptr until open() succeeds.
    Recordset* recordset() const { return m_recordset.get(); }
    // Why the last open() failed; empty after a success.
    QString openError() const { return m_openError; }

    QString caption() const;
    QToolButton* button(Button which) const { return m_buttons[which]; }

private:
    void buttonClicked(Button which);
    void notify();

    std::unique_ptr<Recordset> m_recordset;
    std::function<void()> m_recordChanged;
    QString m_openError;
    QLabel* m_caption = nullptr;
    std::array<QToolButton*, 4> m_buttons{};
};
