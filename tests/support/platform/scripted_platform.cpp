// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_platform.h"

#include <QApplication>
#include <QPrinter>
#include <QtDebug>

// Stands in for the user in tests: calls are logged in order, and the choosers take their answers
// from the front of queues. A request is logged before its answer is looked up, so it is recorded
// even when the queue is empty and the call counts as cancelled. ScopedScriptedPlatform installs
// such a platform and puts the previous one back when it goes out of scope.
QStringList ScriptedPlatform::messageTexts() const
{
    QStringList texts;
    for (const ShownMessage& m : messages)
        texts << m.text;
    return texts;
}

void ScriptedPlatform::message(QWidget* parent, const QString& text, MessageIcon icon)
{
    messages.append({text, icon, parent});
    // The message is already in the list, so the callback can also look it up there.
    if (onMessage)
        onMessage(messages.last());
}

std::optional<QColor> ScriptedPlatform::chooseColor(QWidget*, const QColor& initial, bool preselect,
                                                    bool showCustom)
{
    colorRequests.append({initial, preselect, showCustom});
    if (colorAnswers.empty()) {
        qWarning("ScriptedPlatform: no colour answer scripted; cancelling");
        return std::nullopt;
    }
    const std::optional<QColor> answer = colorAnswers.front();
    colorAnswers.pop_front();
    return answer;
}

std::optional<FontChoice> ScriptedPlatform::chooseFont(QWidget*, const FontChoice& initial)
{
    fontRequests.append(initial);
    if (fontAnswers.empty()) {
        qWarning("ScriptedPlatform: no font answer scripted; cancelling");
        return std::nullopt;
    }
    const std::optional<FontChoice> answer = fontAnswers.front();
    fontAnswers.pop_front();
    return answer;
}

bool ScriptedPlatform::choosePrinter(QWidget*, QPrinter& printer)
{
    // Copies the settings before an answer overwrites them below.
    printerRequests.append(
        {printer.copyCount(), printer.pageLayout().orientation(), printer.outputFileName()});
    if (printerAnswers.empty()) {
        qWarning("ScriptedPlatform: no printer answer scripted; cancelling");
        return false;
    }
    const std::optional<PrinterAnswer> answer = printerAnswers.front();
    printerAnswers.pop_front();
    // A scripted Cancel: unlike an empty queue it gives no warning, and the printer stays as it
    // was.
    if (!answer)
        return false;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(answer->outputFile);
    printer.setCopyCount(answer->copies);
    printer.setPageOrientation(answer->orientation);
    return true;
}

void ScriptedPlatform::endAtOnce()
{
    ++endedAtOnce;
    // Widgets exist only under a QApplication; with a plain QCoreApplication there is nothing to
    // hide.
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            w->hide();
            // A window with a parent (a list's popup) goes with its parent;
            // deleting it first would leave the parent with a dangling popup.
            if (!w->parentWidget())
                w->deleteLater();
        }
    }
    // Control must not return to the caller, so the exception unwinds to the test.
    throw EndedAtOnce{};
}

ScopedScriptedPlatform::ScopedScriptedPlatform()
{
    auto scripted = std::make_unique<ScriptedPlatform>();
    // Taken before the move below, which leaves scripted empty.
    m_platform = scripted.get();
    m_previous = setPlatform(std::move(scripted));
}

ScopedScriptedPlatform::~ScopedScriptedPlatform()
{
    setPlatform(std::move(m_previous));
}
