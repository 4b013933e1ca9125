// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The temporary window: a scratch copy of the page the main window showed when
// it was opened, in the reader's font, to select, edit and copy from.

#include <QString>
#include <QWidget>

#include <array>

class QPlainTextEdit;
class QPushButton;

class frmTempWindow final : public QWidget
{
public:
    // pageText: the whole page text of the main window, with CR LF line breaks.
    explicit frmTempWindow(const QString& pageText, QWidget* parent = nullptr);

    // Centres the window, sets the text box's font from gSettings and fills
    // it with the page text.
    void ScreenSetup();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void cmdTemp_Click(int index);
    void copySelection();
    void selectAll();

    QString m_pageText;
    QPlainTextEdit* txtTempWindow = nullptr;
    std::array<QPushButton*, 3> cmdTemp{};
};
