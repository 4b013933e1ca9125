// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The reader window: the framed page text above, the search, paging and
// section-jump frames below, the menu bar, and the record navigator that owns
// the one passage recordset.
//
// Control arrays keep the array's name as objectName and carry their index in
// the dynamic property "index" (cmdFind, optSection and every mnu* array);
// arrays whose indexes have gaps hold nullptr there.

#include "twips_layout.h"

#include <QMainWindow>
#include <QPointer>
#include <QString>

#include <array>

class QAction;
class QComboBox;
class QGroupBox;
class QKeyEvent;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollBar;
class Recordset;
class RecordNavigator;
class frmAbout;
class frmHeaders;
class frmTempWindow;
class frmoptions;

class frmMain : public QMainWindow
{
    Q_OBJECT

public:
    // Builds the controls and menus, then runs Load: centres the window, lays
    // it out once and opens datVelmor on the database that locateDatabase()
    // names (its opening raises the record-changed notification once).
    explicit frmMain(QWidget* parent = nullptr);
    ~frmMain() override;

    // Draws the page that begins at the current record (and the caption).
    // A failure unloads the window, shows the fatal message and ends the
    // program at once.
    void WriteTextToScreen();
    // Applies gSettings to txtVelmor (bold, size, face, italic, text colour,
    // background colour, in that order), then WriteTextToScreen().
    void ApplySettings();
    // Clears the marks of mnuPara(1..10) in that order and checks mnuPara(k);
    // does nothing for k outside 1..10.
    void setParaCheck(int k);

    // The recordset of datVelmor; nullptr when the database could not be opened.
    Recordset* recordset() const;
    // The text of txtVelmor with CR LF line breaks: the page as built, or,
    // once the reader has typed into it, the text as it now stands.
    QString pageText() const;

    // The twips rectangle last given to a control of this window (relative to
    // its container; the client area for the window's own controls).
    static QRectF twipsGeometry(const QWidget* control);
    // The client area (the part below the menu bar) in twips.
    QSizeF clientSizeTwips() const;

    QPlainTextEdit* txtVelmor = nullptr;
    QLineEdit* txtFind = nullptr;
    std::array<QPushButton*, 4> cmdFind{};
    std::array<QRadioButton*, 2> optSection{};
    QComboBox* cboSection = nullptr;
    QScrollBar* hsbVelmor = nullptr;
    RecordNavigator* datVelmor = nullptr;
    QPushButton* cmdExit = nullptr;
    QWidget* StatBar = nullptr;
    QGroupBox* famJump = nullptr;
    QGroupBox* famMove = nullptr;
    QGroupBox* famTextToLookFor = nullptr;
    QGroupBox* famVelmor = nullptr;

    std::array<QAction*, 5> mnuMain{};
    std::array<QAction*, 2> mnuFile{};
    std::array<QAction*, 1> mnuEdit{};
    std::array<QAction*, 2> mnuView{};
    std::array<QAction*, 4> mnuTools{}; // indexes 1 to 3
    std::array<QAction*, 11> mnuPara{}; // indexes 1 to 10
    std::array<QAction*, 5> mnuFont{};
    std::array<QAction*, 1> mnuHelp{};

signals:
    // After every successful drawing of the page.
    void pageDrawn();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // layout.cpp
    void createControls();
    void placeControl(QWidget* control, const QRectF& twips);
    void dockStatBar();
    void fitOptionCaptions();
    void Form_Resize();
    // menus.cpp
    void createMenus();
    void createKeyboard();
    bool isMenuShortcut(const QKeyEvent& key) const;
    // rendering.cpp
    void datVelmor_Reposition();
    void unloadForFailure();
    void showPage(const QString& text);
    void selectInPage(qsizetype start, qsizetype length);
    QString selectedText() const;
    // paging.cpp
    void connectPaging();
    void hsbVelmor_Change();
    void hsbVelmor_Scroll(int position);
    // Left and Right on the focused scroll bar: true when the key was one of them.
    bool hsbVelmor_KeyDown(const QKeyEvent& key);
    void counterJump(int value);
    void mnuPara_Click(int index);
    // search.cpp
    void connectSearch();
    void cmdFind_Click(int index);
    // jump.cpp
    void connectJump();
    void optSection_Click(int index);
    void cboSection_Click();
    // commands.cpp
    void mnuFile_Click(int index);
    void mnuEdit_Click(int index);
    void mnuView_Click(int index);
    void mnuTools_Click(int index);
    void mnuFont_Click(int index);
    void mnuHelp_Click(int index);
    void cmdExit_Click();
    void printCommand();
    void exitCommand();
    void copyCommand();
    void openTempWindow();
    void openHeaders();
    void openOptions();
    void openAbout();

    QWidget* m_client = nullptr;
    QString m_pageText;
    bool m_unloaded = false;
    // Which option's toggle already ran the click handler for the press in progress.
    int m_optionToggled = -1;
    // The list entry whose index change already jumped; its activation is the same selection.
    int m_entryJumped = -1;
    // The list's popup view and its viewport, watched for the reader's input.
    QObject* m_listView = nullptr;

    QPointer<frmTempWindow> m_tempWindow;
    QPointer<frmHeaders> m_headers;
    QPointer<frmoptions> m_options;
    QPointer<frmAbout> m_about;
};
