// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Options dialog: the reader's display settings (paragraphs per page,
// font, text and background colour) edited in a working copy with a live
// sample, and put into effect by "&Ok".

#include "globals.h"

#include <QDialog>
#include <QString>

#include <array>
#include <functional>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The common chooser of the dialog, used both as the colour chooser and as the
// font chooser; it keeps its properties from one use to the next while the
// dialog is open. Colours are RGB references (red in the lowest byte).
class FontColorChooser
{
public:
    qint32 Color = 0;
    // Font chooser: 3 = screen and printer fonts. Colour chooser: bit 0
    // starts from Color, bit 1 opens the custom-colour part.
    int Flags = 0;
    QString FontName = QStringLiteral("Arial");
    double FontSize = 9;
    bool FontBold = false;
    bool FontItalic = false;
    bool CancelError = true; // a cancel is reported as a failure

    // Each returns false when the chooser fails, or is cancelled while
    // CancelError is set; the properties are then unchanged.
    [[nodiscard]] bool ShowColor(QWidget* parent);
    [[nodiscard]] bool ShowFont(QWidget* parent);
};

class frmoptions final : public QDialog
{
public:
    // settings: the program's record (gSettings). applySettings: applies the
    // record to the main window's text area and redraws the page.
    // setParaCheck(k): moves the main window's paragraphs-per-page check mark
    // to item k.
    frmoptions(SettingsRecord& settings, std::function<void()> applySettings,
               std::function<void(int)> setParaCheck, QWidget* parent = nullptr);

    // Takes a fresh working copy of the settings record and shows it.
    void SetControls();
    // Shows the working copy's font and colours in the sample.
    void FormatSample();

protected:
    // Escape presses "&Cancel", the cancel button.
    void reject() override;
    void closeEvent(QCloseEvent* event) override;

private:
    void buildControls();
    void cboParagraphsPerPage_Click(int position);
    void cmdChangeFont_Click();
    void chooseColor(qint32 SettingsRecord::*field);
    void cmdOptions_Click(int index);

    SettingsRecord& m_settings;
    std::function<void()> m_applySettings;
    std::function<void(int)> m_setParaCheck;
    SettingsRecord m_working;
    FontColorChooser cdlFont;

    QGroupBox* famFont = nullptr;
    QPushButton* cmdChangeFont = nullptr;
    QPushButton* cmdColor = nullptr;
    QPushButton* cmdBackColor = nullptr;
    QLineEdit* txtSample = nullptr;
    QGroupBox* famGeneral = nullptr;
    QLabel* Label1 = nullptr;
    QComboBox* cboParagraphsPerPage = nullptr;
    std::array<QPushButton*, 2> cmdOptions{};
};
