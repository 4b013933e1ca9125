// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The all-headers window: every passage header of the book in database order,
// under two section headings; a double-click or Enter on a row moves the main
// window's recordset to that passage and closes the window.

#include "recordset.h"

#include <QWidget>

#include <functional>
#include <optional>

class QGroupBox;
class QListWidget;
class QPushButton;

class frmHeaders final : public QWidget
{
    Q_OBJECT

public:
    // recordset: returns the main window's recordset, or nullptr when there is
    // none (database absent, or the main window has gone). Creating the window
    // fills the list (its Load step); it deletes itself when closed.
    explicit frmHeaders(std::function<Recordset*()> recordset, QWidget* parent = nullptr);

    // Centres the window and fills lstAll anew from the recordset, leaving the
    // recordset on the record it was on. gBusy is set throughout, so the walk
    // never redraws the main window. Shows no message whatever fails.
    void SetupScreen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Form_Load();
    void lstAll_DblClick();
    void lstAll_KeyUp(int keyCode);
    void cmdAll_Click();

    Recordset* currentRecordset() const;
    // Fills the list; the row of the record shown, or -1 when it is not listed.
    int fillFrom(Recordset& recordset, const std::optional<Recordset::Bookmark>& shown);
    int selectedRow() const;

    std::function<Recordset*()> m_recordset;
    QGroupBox* famVelmor;
    QListWidget* lstAll;
    QPushButton* cmdAll;
};
