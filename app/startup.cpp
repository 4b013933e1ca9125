// SPDX-License-Identifier: GPL-3.0-or-later
#include "startup.h"

#include "database_location.h"
#include "frm_splash.h"
#include "globals.h"
#include "icons.h"
#include "main_window.h"
#include "maker.h"
#include "platform.h"
#include "record_navigator.h"
#include "settings.h"

#include <QAction>
#include <QApplication>
#include <QFontDatabase>
#include <QImageReader>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScopeGuard>

#include <future>
#include <memory>
#include <stdexcept>
#include <system_error>

QString startUpFailureMessage()
{
    return QStringLiteral("Error:\r\n\r\nYou need Sarvanex in order for this program to work. "
                          "Get it by calling ") +
           QLatin1String(kMakerPhone);
}

namespace {

// Fills Qt's font database and loads its image-format plugins on a thread of
// their own while the splash, which needs neither, is made and painted. Both
// are Qt's own, shared by every thread and guarded there; the main window
// waits for them where it needs them, and they are needed: the windows'
// fonts, and the style's pictures (the menu bar's extension arrow, the
// frames), whose reader asks every plugin. Without a thread the windows load
// them as before.
std::future<void> prepareSharedResources()
{
    try {
        return std::async(std::launch::async, [] {
            QFontDatabase::families();
            QImageReader::supportedImageFormats();
        });
    } catch (const std::system_error&) {
        return {};
    }
}

void prepareMainWindow(frmMain& main)
{
    // The option's click handler fills the list; its jump does nothing while
    // gStartingUp is set, so the first record stays current.
    main.optSection[0]->setChecked(true);

    const int perPage = gSettings.ParagraphsPerPage;
    if (perPage < 1 || perPage >= int(main.mnuPara.size()) || !main.mnuPara[perPage])
        throw std::out_of_range("no paragraphs-per-page item for the stored value");
    main.mnuPara[perPage]->setChecked(true);

    main.txtFind->setFocus();
    main.ApplySettings();
}

} // namespace

frmMain* StartUp()
{
    QPointer<frmMain> main;
    // The windows that belong to no other window, the fatal messages among
    // them, show the program's icon.
    QApplication::setWindowIcon(velmorIcon(VelmorIcon::Sun));
    handleEvent([&] {
        // The book loads while the splash and the main window are made; the
        // main window's navigator takes the load when it opens the book, and
        // shows what failed then.
        RecordNavigator::loadAhead(locateDatabase());
        const auto dropLoad = qScopeGuard([] { RecordNavigator::dropLoadAhead(); });
        const std::future<void> shared = prepareSharedResources();
        gStartingUp = true;
        std::unique_ptr<frmSplash> splash;
        try {
            splash = std::make_unique<frmSplash>();
            splash->showPainted();

            LoadSettings();

            main = new frmMain;
            main->setAttribute(Qt::WA_DeleteOnClose);
            main->show();
            prepareMainWindow(*main);
        } catch (const EndedAtOnce&) {
            throw;
        } catch (...) {
            platform().message(nullptr, startUpFailureMessage(), MessageIcon::Critical);
            platform().endAtOnce();
        }
        gStartingUp = false;
    });
    return main;
}
