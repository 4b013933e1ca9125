// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"

#include <QApplication>
#include <QColorDialog>
#include <QFont>
#include <QFontDialog>
#include <QFontInfo>
#include <QLabel>
#include <QMessageBox>
#include <QRegularExpression>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>

namespace {

std::unique_ptr<Platform>& currentPlatform()
{
    static std::unique_ptr<Platform> current;
    return current;
}

QMessageBox::Icon boxIcon(MessageIcon icon)
{
    switch (icon) {
    case MessageIcon::Information:
        return QMessageBox::Information;
    case MessageIcon::Critical:
        return QMessageBox::Critical;
    case MessageIcon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// The text as the box shows it: a line may break at a hyphen, which would cut
// an e-mail address in two; a word joiner after each hyphen of an address
// keeps it whole. Spaces stay the places to break at.
QString withAddressesWhole(const QString& text)
{
    static const QRegularExpression address(QStringLiteral("\\S+@\\S+"));
    QString shown = text;
    QRegularExpressionMatchIterator matches = address.globalMatch(text);
    qsizetype added = 0;
    while (matches.hasNext()) {
        const QRegularExpressionMatch match = matches.next();
        for (qsizetype i = match.capturedStart(); i < match.capturedEnd(); ++i) {
            if (text.at(i) == u'-' && i + 1 < match.capturedEnd())
                shown.insert(i + 1 + added++, QChar(0x2060));
        }
    }
    return shown;
}

} // namespace

void QtPlatform::message(QWidget* parent, const QString& text, MessageIcon icon)
{
    QMessageBox box(boxIcon(icon), QStringLiteral("Velmor"), withAddressesWhole(text),
                    QMessageBox::Ok, parent);
    // A screen reader reads the text as it is written.
    if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_label")))
        label->setAccessibleName(text);
    box.setWindowModality(Qt::ApplicationModal);
    // Above every other window, and with the keyboard focus. A window that
    // bypasses the window manager (the splash while the program starts) lies
    // above all the windows the manager stacks, the box included: it goes
    // to the bottom instead.
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowFlags().testFlag(Qt::X11BypassWindowManagerHint))
            window->lower();
    }
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

std::optional<QColor> QtPlatform::chooseColor(QWidget* parent, const QColor& initial,
                                              bool preselect, bool /*showCustom*/)
{
    // Qt's own dialog on every desktop, so the chooser looks and behaves alike
    // everywhere; without a preselection it starts from its default, white.
    QColorDialog dialog(parent);
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    if (preselect)
        dialog.setCurrentColor(initial);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.selectedColor();
}

std::optional<FontChoice> QtPlatform::chooseFont(QWidget* parent, const FontChoice& initial)
{
    QFont font(initial.name);
    if (initial.pointSize > 0)
        font.setPointSizeF(initial.pointSize);
    font.setBold(initial.bold);
    font.setItalic(initial.italic);
    // A stored face that is not installed under its own name ("Times New
    // Roman") is shown in the face fontconfig matches for it; the chooser
    // opens on that face, and keeps the stored name unless the reader picks
    // another face.
    const QString shownFamily = QFontInfo(font).family();
    font.setFamily(shownFamily);
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, font, parent);
    if (!ok)
        return std::nullopt;
    const QString name = chosen.family() == shownFamily ? initial.name : chosen.family();
    return FontChoice{name, chosen.pointSizeF(), chosen.bold(), chosen.italic()};
}

bool Platform::choosePrinter(QWidget*, QPrinter&)
{
    return false;
}

void QtPlatform::endAtOnce()
{
    if (QCoreApplication* app = QCoreApplication::instance()) {
        if (qobject_cast<QApplication*>(app)) {
            for (QWidget* w : QApplication::topLevelWidgets())
                w->hide();
        }
        // The application object may live on main()'s stack, so it is
        // destroyed in place rather than deleted; the process exits before
        // anything could use it again. Its destructor destroys the windows
        // without close events and shuts the platform integration down, which
        // is where the clipboard is handed over to the clipboard manager.
        app->~QCoreApplication();
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::_Exit(0);
}

Platform& platform()
{
    std::unique_ptr<Platform>& current = currentPlatform();
    if (!current)
        current = std::make_unique<QtPlatform>();
    return *current;
}

std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> p)
{
    std::unique_ptr<Platform> previous = std::move(currentPlatform());
    currentPlatform() = std::move(p);
    return previous;
}
