// SPDX-License-Identifier: GPL-3.0-or-later
#include "desktop_windows.h"
#include "test_windows.h"

#include "fixtures.h"
#include "main_window.h"
#include "scripted_platform.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QSet>
#include <QTest>

// Sets up a temporary directory holding a generated book file, makes it the working directory and
// installs the scripted platform, so that application windows can be opened against known data.
// The ready flag is set only after every step succeeds; an earlier return leaves an error text
// instead. The main window has to be opened before a menu item can be triggered, and the
// destructor undoes the setup. Two free functions turn captions and objects into readable text.
DesktopWindows::DesktopWindows() : m_previousDir(QDir::currentPath())
{
    if (!m_dir.isValid()) {
        m_error = QStringLiteral("cannot make a temporary directory");
        return;
    }
    const QString written = writeBookFile(m_dir.path(), standardBookRows(), JetVersion::Jet4);
    if (written.isEmpty()) {
        m_error = QStringLiteral("the writer did not write VELMOR.MDB");
        return;
    }
    QDir::setCurrent(m_dir.path());
    m_platform = std::make_unique<ScopedScriptedPlatform>();
    m_ready = true;
}

DesktopWindows::~DesktopWindows()
{
    // Windows go first, while the scripted platform and the temporary working directory are still
    // in place.
    deleteAllWindows();
    m_platform.reset();
    QDir::setCurrent(m_previousDir);
}

frmMain* DesktopWindows::openMainWindow()
{
    m_main = new frmMain;
    m_main->show();
    if (!QTest::qWaitForWindowExposed(m_main))
        return nullptr;
    return m_main;
}

QWidget* DesktopWindows::openFromMenu(const QString& menuCaption)
{
    if (!m_main)
        return nullptr;
    QAction* item = nullptr;
    for (QAction* action : m_main->findChildren<QAction*>()) {
        // The match is exact, access-key ampersands included, and the last matching action wins.
        if (action->text() == menuCaption)
            item = action;
    }
    if (!item)
        return nullptr;
    const QWidgetList before = QApplication::topLevelWidgets();
    // Hidden top-level windows are recorded too, so a window that is merely shown again does not
    // count as opened and the wait ends in null.
    const QSet<QWidget*> known(before.cbegin(), before.cend());
    item->trigger();
    QWidget* opened = nullptr;
    const bool appeared = QTest::qWaitFor([&] {
        for (QWidget* window : QApplication::topLevelWidgets()) {
            if (!known.contains(window) && window->isVisible() && !window->inherits("QMenu"))
                opened = window;
        }
        return opened != nullptr;
    });
    if (!appeared || !QTest::qWaitForWindowExposed(opened))
        return nullptr;
    return opened;
}

QString withoutAccessKeys(const QString& caption)
{
    QString text;
    text.reserve(caption.size());
    for (qsizetype i = 0; i < caption.size(); ++i) {
        if (caption.at(i) == QLatin1Char('&')) {
            // A doubled ampersand stands for a literal one: "A && &B" becomes "A & B". A lone
            // trailing one is dropped.
            if (i + 1 < caption.size() && caption.at(i + 1) == QLatin1Char('&'))
                text += caption.at(++i);
            continue;
        }
        text += caption.at(i);
    }
    return text;
}

QString describeWidget(const QObject* object)
{
    if (!object)
        return QStringLiteral("(no object)");
    QStringList path;
    // Prepending while climbing the parents puts the outermost object first.
    for (const QObject* o = object; o; o = o->parent())
        path.prepend(o->objectName().isEmpty() ? QStringLiteral("?") : o->objectName());
    return QStringLiteral("%1 (%2)").arg(path.join(QLatin1Char('/')),
                                         QString::fromLatin1(object->metaObject()->className()));
}
