// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The borderless print window: its one text box holds the text to print, and
// the window's image is what goes to the printer.

#include <QWidget>

class QPlainTextEdit;

class frmPrint final : public QWidget
{
    Q_OBJECT

public:
    explicit frmPrint(QWidget* parent = nullptr);

    QPlainTextEdit& txtPrint() const { return *m_txtPrint; }

private:
    QPlainTextEdit* m_txtPrint;
};
