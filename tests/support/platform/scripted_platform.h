// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A platform for tests: records every message and chooser call, answers the
// choosers from queues the test fills, and turns endAtOnce into a record plus
// an EndedAtOnce exception.

#include "platform.h"

#include <QColor>
#include <QList>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <deque>
#include <functional>
#include <memory>
#include <optional>

struct ShownMessage
{
    QString text;
    MessageIcon icon = MessageIcon::None;
    QPointer<QWidget> parent;
};

struct ColorRequest
{
    QColor initial;
    bool preselect = false;
    bool showCustom = false;
};

// What the reader chooses in the printer chooser: the printer is set to write
// a PDF to outputFile with these copies and this orientation.
struct PrinterAnswer
{
    QString outputFile;
    int copies = 1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
};

// The printer as the chooser found it.
struct PrinterRequest
{
    int copies = 1;
    QPageLayout::Orientation orientation = QPageLayout::Portrait;
    QString outputFile;
};

class ScriptedPlatform final : public Platform
{
public:
    // Answers, used front first. An empty queue answers "cancelled" and warns.
    std::deque<std::optional<QColor>> colorAnswers;
    std::deque<std::optional<FontChoice>> fontAnswers;
    std::deque<std::optional<PrinterAnswer>> printerAnswers; // nullopt: Cancel

    // Called while a message is "up", after it has been recorded; may inspect
    // the windows. Messages need no answer: OK is pressed when it returns.
    std::function<void(const ShownMessage&)> onMessage;

    // What the program asked for, in order.
    QList<ShownMessage> messages;
    QList<ColorRequest> colorRequests;
    QList<FontChoice> fontRequests;
    QList<PrinterRequest> printerRequests;
    int endedAtOnce = 0; // times endAtOnce was called

    bool ended() const { return endedAtOnce > 0; }
    QStringList messageTexts() const;

    void message(QWidget* parent, const QString& text, MessageIcon icon) override;
    std::optional<QColor> chooseColor(QWidget* parent, const QColor& initial, bool preselect,
                                      bool showCustom) override;
    std::optional<FontChoice> chooseFont(QWidget* parent, const FontChoice& initial) override;
    bool choosePrinter(QWidget* parent, QPrinter& printer) override;

    // Records the end, hides every top-level widget and schedules it for
    // deletion (deleteLater, no close handling), then throws EndedAtOnce.
    // Windows the test owns must therefore be held by QPointer (or be
    // destroyed before the next event processing), never on the stack.
    [[noreturn]] void endAtOnce() override;
};

// Installs a fresh ScriptedPlatform for its lifetime and then restores the
// platform it replaced.
class ScopedScriptedPlatform
{
public:
    ScopedScriptedPlatform();
    ~ScopedScriptedPlatform();
    ScopedScriptedPlatform(const ScopedScriptedPlatform&) = delete;
    ScopedScriptedPlatform& operator=(const ScopedScriptedPlatform&) = delete;

    ScriptedPlatform& get() const { return *m_platform; }
    ScriptedPlatform* operator->() const { return m_platform; }
    ScriptedPlatform& operator*() const { return *m_platform; }

private:
    ScriptedPlatform* m_platform; // owned by the platform slot while installed
    std::unique_ptr<Platform> m_previous;
};
