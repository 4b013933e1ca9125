#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// The splash window shown while the program starts: no border, caption or
// system menu, centred, with the splash picture over a button that is never seen.
class frmSplash final : public QWidget
{
    Q_OBJECT

public:
    explicit frmSplash(QWidget* parent = nullptr);

    QLabel* Picture1 = nullptr;
    QPushButton* Command1 = nullptr;
};
