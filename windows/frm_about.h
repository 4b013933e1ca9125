// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The About box: the title, a notice with the maker's web address, telephone
// number and e-mail address, and "&Close".

#include <QDialog>
#include <QString>

class QGroupBox;
class QLabel;
class QPushButton;

class frmAbout final : public QDialog
{
public:
    explicit frmAbout(QWidget* parent = nullptr);

    // The notice paragraph shown in lblAbout.
    static QString noticeText();

protected:
    // Escape presses "&Close", the cancel button.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    QGroupBox* famabout = nullptr;
    QLabel* lbl1800 = nullptr;
    QLabel* lblHTTP = nullptr;
    QLabel* lblAbout = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblTitle = nullptr;
};
