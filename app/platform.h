// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The platform seam: what is modal or ends the process. Production code uses
// QtPlatform; tests install a scripted implementation that records every
// message and answers the choosers.

#include <QColor>
#include <QString>

#include <memory>
#include <optional>

class QPrinter;
class QWidget;

enum class MessageIcon
{
    None,
    Information,
    Critical
};

struct FontChoice
{
    QString name;
    double pointSize = 0;
    bool bold = false;
    bool italic = false;
};

// Thrown by a scripted platform's endAtOnce so that the rest of the handler
// does not run; handleEvent() stops it at the edge of every event handler.
struct EndedAtOnce
{
};

class Platform
{
public:
    virtual ~Platform() = default;

    // A modal message box titled "Velmor" with one OK button.
    virtual void message(QWidget* parent, const QString& text, MessageIcon icon) = 0;

    // The colour chooser, starting from initial when preselect is set and with
    // its custom-colour part open when showCustom is set. nullopt: cancelled.
    virtual std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial,
                                              bool preselect, bool showCustom) = 0;

    // The font chooser. nullopt: cancelled.
    virtual std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial) = 0;

    // A scripted printer chooser; the reader's choices are left in printer.
    // false: cancelled. The program's own chooser is not here: it is Qt's,
    // shown by the printing module, which alone has Qt's print support
    // (print_module.h); the production platform answers false.
    virtual bool choosePrinter(QWidget* parent, QPrinter& printer);

    // Ends the program at once: every window is destroyed without its close
    // handling, the clipboard is handed to the desktop, the process exits.
    // Never returns; a scripted platform throws EndedAtOnce instead of exiting.
    [[noreturn]] virtual void endAtOnce() = 0;
};

// The production platform. Its colour chooser is always Qt's own dialog, whose
// custom-colour part is always open, so showCustom changes nothing there.
// endAtOnce hides every window, runs the application object's destructor in
// place (it destroys the remaining windows without their close handling and
// closes the platform connection, which hands the clipboard to the desktop's
// clipboard manager), flushes stdout and stderr and exits with status 0.
class QtPlatform final : public Platform
{
public:
    void message(QWidget* parent, const QString& text, MessageIcon icon) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial, bool preselect,
                                      bool showCustom) override;
    std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial) override;
    [[noreturn]] void endAtOnce() override;
};

// The platform in use; QtPlatform unless setPlatform() installed another.
Platform& platform();
// Installs p (tests) and returns the one it replaces (null when that was the
// QtPlatform not yet used). Installing null brings back QtPlatform.
std::unique_ptr<Platform> setPlatform(std::unique_ptr<Platform> p);

// Runs the body of an event handler. An EndedAtOnce thrown inside ends the
// handler quietly, so no exception crosses Qt's event handling.
template <typename Body> void handleEvent(Body&& body) noexcept
{
    try {
        body();
    } catch (const EndedAtOnce&) {
    }
}
