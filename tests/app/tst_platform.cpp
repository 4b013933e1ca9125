// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"
#include "print_module.h"
#include "scripted_platform.h"
#include "tests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QJsonObject>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPluginLoader>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <functional>

namespace {

// Runs check on the modal dialog once it is up, then accepts or rejects it.
void whenModalIsUp(std::function<void(QDialog*)> check, bool accept = true)
{
    // Must be called before the dialog is opened: the zero timer fires when an event loop next
    // runs, which is then the dialog's nested one. The check is moved into the lambda because this
    // function has returned by that time.
    QTimer::singleShot(0, qApp, [check = std::move(check), accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no modal dialog is up");
            return;
        }
        // A failing QVERIFY or QCOMPARE inside the check returns from the check alone, so the
        // dialog is still closed and the test does not hang.
        check(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// Counts close events, so that a test can tell a window that was closed from one that was merely
// hidden.
class ClosingWindow : public QWidget
{
public:
    int closeEvents = 0;

protected:
    void closeEvent(QCloseEvent* event) override
    {
        ++closeEvents;
        QWidget::closeEvent(event);
    }
};

// How a scratch folder or file is set up: its mode, and whether it belongs
// to another user.
struct Place
{
    QString path;
    int mode = 0755;
    bool otherUser = false;
};

// What a planted module file holds: a copy of the module as built, or as
// another build or another program would have made it.
enum class Planted
{
    Genuine,
    Relative, // the genuine module, named by a relative path
    OtherBuild,
    OtherInterface,
    NewerQt, // made for a later Qt than the one running
    NotAPlugin,
    Nothing
};

constexpr uid_t kNobody = 65534;

const QString& builtModule()
{
    static const QString file =
        QStringLiteral(VELMOR_BINARY_DIR "/lib/velmor/") + QLatin1StringView(kPrintModuleFile);
    return file;
}

// Writes a module file at path, its metadata changed as planted says: the
// same bytes with another build key, another interface id or a later Qt; or
// the bytes of a program that is no plugin at all.
bool plant(const QString& path, Planted planted)
{
    QFile genuine(planted == Planted::NotAPlugin ? QCoreApplication::applicationFilePath()
                                                 : builtModule());
    if (!genuine.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = genuine.readAll();
    if (planted == Planted::OtherBuild) {
        const QByteArray key = QPluginLoader(builtModule())
                                   .metaData()
                                   .value(QLatin1StringView("MetaData"))
                                   .toObject()
                                   .value(QLatin1StringView("buildKey"))
                                   .toString()
                                   .toLatin1();
        if (key.isEmpty() || !bytes.contains(key))
            return false;
        QByteArray other = key;
        std::reverse(other.begin(), other.end());
        other[0] = other[0] == '0' ? '1' : '0';
        bytes.replace(key, other);
    } else if (planted == Planted::OtherInterface) {
        const QByteArray iid(VELMOR_PRINT_MODULE_IID);
        if (!bytes.contains(iid))
            return false;
        QByteArray other = iid;
        other[other.size() - 1] = other.back() == '9' ? '8' : '9';
        bytes.replace(iid, other);
    } else if (planted == Planted::NewerQt) {
        // The metadata note's header: its format, then Qt's major and minor
        // version the module was made with.
        const QByteArray note("qt-project!\0", 12);
        const qsizetype header = bytes.indexOf(note) + note.size();
        if (header < note.size() || bytes.at(header + 1) != char(QT_VERSION_MAJOR))
            return false;
        bytes[header + 2] = char(QT_VERSION_MINOR + 1);
    }
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// Whether file is mapped into this process, as a loaded library is.
bool mapped(const QString& file)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(file));
}

} // namespace

Q_DECLARE_METATYPE(Place)
Q_DECLARE_METATYPE(Planted)
Q_DECLARE_METATYPE(MessageIcon)

class TestPlatform : public QObject
{
    Q_OBJECT

private slots:
    void messageBox_data()
    {
        QTest::addColumn<MessageIcon>("icon");
        QTest::addColumn<int>("boxIcon");
        QTest::newRow("none") << MessageIcon::None << int(QMessageBox::NoIcon);
        QTest::newRow("information") << MessageIcon::Information << int(QMessageBox::Information);
        QTest::newRow("critical") << MessageIcon::Critical << int(QMessageBox::Critical);
    }

    void messageBox()
    {
        QFETCH(MessageIcon, icon);
        QFETCH(int, boxIcon);
        // Shows that the check ran. Without it the test would pass with no comparison made if no
        // dialog came up.
        bool seen = false;
        whenModalIsUp([&](QDialog* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            seen = true;
            QCOMPARE(box->windowTitle(), QStringLiteral("Velmor"));
            QCOMPARE(box->text(), QStringLiteral("Error:\r\n\r\nline"));
            QCOMPARE(int(box->icon()), boxIcon);
            QCOMPARE(box->buttons().size(), 1);
            QCOMPARE(box->standardButton(box->buttons().first()), QMessageBox::Ok);
        });
        QtPlatform().message(nullptr, QStringLiteral("Error:\r\n\r\nline"), icon);
        QVERIFY(seen);
    }

    void colorChooser_data()
    {
        QTest::addColumn<bool>("preselect");
        QTest::addColumn<bool>("accept");
        QTest::addColumn<QColor>("expected"); // invalid: cancelled
        // All rows pass the colour 0x12, 0x34, 0x56. The second row expects white all the same, as
        // the passed colour must not count without preselect.
        QTest::newRow("preselected") << true << true << QColor(0x12, 0x34, 0x56);
        QTest::newRow("not preselected starts from white") << false << true << QColor(Qt::white);
        QTest::newRow("cancelled") << true << false << QColor();
    }

    void colorChooser()
    {
        QFETCH(bool, preselect);
        QFETCH(bool, accept);
        QFETCH(QColor, expected);
        whenModalIsUp([](QDialog* dialog) { QVERIFY(qobject_cast<QColorDialog*>(dialog)); },
                      accept);
        const std::optional<QColor> chosen =
            QtPlatform().chooseColor(nullptr, QColor(0x12, 0x34, 0x56), preselect, true);
        QCOMPARE(chosen.has_value(), expected.isValid());
        // rgb() leaves out the alpha value and the form in which the colour is stored, both of
        // which QColor's own comparison takes into account.
        if (chosen)
            QCOMPARE(chosen->rgb(), expected.rgb());
    }

    // Where a planted module must not be taken from, and what else it must
    // be to be taken: each case lays a module out in a scratch folder. None
    // refused is ever mapped into the process, so none of its code ran: Qt
    // checks the Qt version in the metadata before it maps the file.
    void printModuleRefusal_data()
    {
        QTest::addColumn<QString>("file"); // under the scratch folder
        QTest::addColumn<QList<Place>>("places");
        QTest::addColumn<Planted>("planted");
        QTest::addColumn<QString>("refusal"); // empty: taken; %1: the scratch folder

        const QString module = QLatin1StringView(kPrintModuleFile);
        const QString own = QStringLiteral("own/") + module;
        const QString deep = QStringLiteral("tmp/lib/x86_64-linux-gnu/velmor/") + module;
        QTest::newRow("a folder of its own") << QStringLiteral("own/lib/velmor/") + module
                                             << QList<Place>() << Planted::Genuine << QString();
        QTest::newRow("a relative path") << own << QList<Place>() << Planted::Relative
                                         << QStringLiteral("is not an absolute path");
        QTest::newRow("no such file")
            << own << QList<Place>() << Planted::Nothing << QStringLiteral("No such file");
        QTest::newRow("a folder anyone may write")
            << QStringLiteral("open/") + module << QList<Place>{{"open", 0777}} << Planted::Genuine
            << QStringLiteral("%1/open may be changed by other users.");
        QTest::newRow("a folder its group may write")
            << QStringLiteral("open/") + module << QList<Place>{{"open", 0775}} << Planted::Genuine
            << QStringLiteral("%1/open may be changed by other users.");
        QTest::newRow("a folder above anyone may write")
            << QStringLiteral("open/lib/velmor/") + module << QList<Place>{{"open", 0777}}
            << Planted::Genuine << QStringLiteral("%1/open may be changed by other users.");
        QTest::newRow("a module file others may write")
            << own << QList<Place>{{own, 0666}} << Planted::Genuine
            << QStringLiteral("%1/own/%2 may be changed by other users.");
        QTest::newRow("a sticky folder anyone may write, itself the module's")
            << QStringLiteral("tmp/") + module << QList<Place>{{"tmp", 01777}} << Planted::Genuine
            << QStringLiteral("%1/tmp may be changed by other users.");
        QTest::newRow("a sticky temporary folder, every entry the user's")
            << deep << QList<Place>{{"tmp", 01777}} << Planted::Genuine << QString();
        // A build folder right under the temporary folder, and lib/ beside it
        // made by another user.
        QTest::newRow("a sticky temporary folder, lib/ another user's")
            << deep << QList<Place>{{"tmp", 01777}, {"tmp/lib", 0755, true}} << Planted::Genuine
            << QStringLiteral("%1/tmp/lib belongs to another user.");
        QTest::newRow("a module file of another user")
            << own << QList<Place>{{own, 0644, true}} << Planted::Genuine
            << QStringLiteral("%1/own/%2 belongs to another user.");
        QTest::newRow("a module of another build")
            << own << QList<Place>() << Planted::OtherBuild
            << QStringLiteral("%1/own/%2 is from another build of Velmor.");
        QTest::newRow("another program's plugin")
            << own << QList<Place>() << Planted::OtherInterface
            << QStringLiteral("%1/own/%2 is not Velmor's printing module.");
        QTest::newRow("a module for a later Qt") << own << QList<Place>() << Planted::NewerQt
                                                 << QStringLiteral("uses incompatible Qt library");
        QTest::newRow("not a Qt plugin")
            << own << QList<Place>() << Planted::NotAPlugin << QStringLiteral("not a Qt plugin");
    }

    void printModuleRefusal()
    {
        QFETCH(QString, file);
        QFETCH(QList<Place>, places);
        QFETCH(Planted, planted);
        QFETCH(QString, refusal);

        QTemporaryDir scratch;
        QVERIFY(scratch.isValid());
        const QString root = QFileInfo(scratch.path()).canonicalFilePath();
        const QString path = root + QLatin1Char('/') + file;
        if (planted != Planted::Nothing)
            QVERIFY(plant(path, planted));
        for (const Place& place : std::as_const(places)) {
            if (place.otherUser && geteuid() != 0)
                QSKIP("giving a file to another user needs root");
            QVERIFY(QDir().mkpath(root + QLatin1Char('/') + place.path) ||
                    QFileInfo::exists(root + QLatin1Char('/') + place.path));
            const QByteArray name = QFile::encodeName(root + QLatin1Char('/') + place.path);
            QCOMPARE(chmod(name.constData(), mode_t(place.mode)), 0);
            if (place.otherUser)
                QCOMPARE(chown(name.constData(), kNobody, kNobody), 0);
        }
        const QString previous = QDir::currentPath();
        if (planted == Planted::Relative)
            QVERIFY(QDir::setCurrent(root));

        // A module that may be taken is only checked, so that no copy of it
        // is loaded; one that may not goes through the loader itself.
        const QString given = planted == Planted::Relative ? file : path;
        QString resolved;
        QString said;
        if (refusal.isEmpty())
            said = ::printModuleRefusal(given, &resolved);
        else
            QVERIFY(!loadPrintModule(given, &said));
        QDir::setCurrent(previous);
        if (refusal.isEmpty()) {
            QVERIFY2(said.isEmpty(), qPrintable(said));
            QCOMPARE(resolved, path);
        } else {
            const QString expected =
                QString(refusal)
                    .replace(QStringLiteral("%1"), root)
                    .replace(QStringLiteral("%2"), QLatin1StringView(kPrintModuleFile));
            QVERIFY2(said.contains(expected), qPrintable(said));
        }
        QVERIFY(!mapped(path));
    }

    // The one place a program takes its module from, whatever the environment.
    void printModulePath_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QString>("module"); // empty: nowhere
        const QString built =
            QStringLiteral(VELMOR_BINARY_DIR "/lib/velmor/") + QLatin1StringView(kPrintModuleFile);
        QTest::newRow("the build's program")
            << QStringLiteral(VELMOR_BINARY_DIR "/velmor") << built;
        QTest::newRow("a test in the build") << QCoreApplication::applicationFilePath() << built;
        QTest::newRow("an installed program")
            << QStringLiteral("/opt/velmor/bin/velmor") << QStringLiteral("/opt/velmor/lib/");
        QTest::newRow("a relative program") << QStringLiteral("bin/velmor") << QString();
    }

    void printModulePath()
    {
        QFETCH(QString, program);
        QFETCH(QString, module);
        // An empty entry of the library path is the current folder to the
        // dynamic loader; here the current folder holds a module.
        QTemporaryDir cwd;
        QVERIFY(cwd.isValid() &&
                plant(cwd.filePath(QLatin1StringView(kPrintModuleFile)), Planted::Genuine));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        const QByteArray libraryPath = qgetenv("LD_LIBRARY_PATH");
        qputenv("LD_LIBRARY_PATH", ":");
        const QString path = ::printModulePath(program);
        qputenv("LD_LIBRARY_PATH", libraryPath);
        QDir::setCurrent(previous);

        if (module.isEmpty()) {
            QCOMPARE(path, QString());
        } else {
            QVERIFY2(path.startsWith(module), qPrintable(path));
            QVERIFY2(
                path.endsWith(QStringLiteral("/velmor/") + QLatin1StringView(kPrintModuleFile)),
                qPrintable(path));
            QVERIFY2(QDir::cleanPath(path) == path, qPrintable(path));
        }
    }

    // The program's own loader, with an empty library path entry and a module
    // in the current folder: it takes the build's module, and only that one.
    void loadsTheBuiltModuleOnly()
    {
        QTemporaryDir cwd;
        const QString planted = QFileInfo(cwd.path()).canonicalFilePath() + QLatin1Char('/') +
                                QLatin1StringView(kPrintModuleFile);
        QVERIFY(cwd.isValid() && plant(planted, Planted::Genuine));
        const QString previous = QDir::currentPath();
        QVERIFY(QDir::setCurrent(cwd.path()));
        const QByteArray libraryPath = qgetenv("LD_LIBRARY_PATH");
        qputenv("LD_LIBRARY_PATH", ":");
        QString error;
        PrintModule* module = printModule(&error);
        qputenv("LD_LIBRARY_PATH", libraryPath);
        QDir::setCurrent(previous);

        QVERIFY2(module, qPrintable(error));
        QVERIFY(mapped(QFileInfo(QStringLiteral(VELMOR_BINARY_DIR "/lib/velmor/") +
                                 QLatin1StringView(kPrintModuleFile))
                           .canonicalFilePath()));
        QVERIFY(!mapped(planted));
    }

    // Other tests rely on this: the windows vanish without close handling, the
    // rest of the handler does not run, and the windows are deleted later.
    void scriptedEndAtOnce()
    {
        Platform* production = &platform();
        // QPointer turns null when the window is deleted, which tells a hidden window from a
        // deleted one below.
        QPointer<ClosingWindow> window = new ClosingWindow;
        window->show();
        bool after = false;
        {
            ScopedScriptedPlatform scripted;
            QCOMPARE(&platform(), &scripted.get());
            // handleEvent bounds what endAtOnce cuts short: the rest of the lambda is skipped, yet
            // control comes back here and the test goes on.
            handleEvent([&] {
                platform().endAtOnce();
                after = true;
            });
            QCOMPARE(scripted->endedAtOnce, 1);
        }
        QVERIFY(!after);
        QVERIFY(window);
        QVERIFY(!window->isVisible());
        QCOMPARE(window->closeEvents, 0);
        // No event loop runs here, so the pending deletion is delivered by hand. The window must
        // still exist before this call and be gone after it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!window);
        QCOMPARE(&platform(), production);
    }

    // In a process of its own: the helper ends at once from a key handler. On
    // X11 a stand-in clipboard manager checks that the clipboard was handed over.
    void productionEndAtOnce_data()
    {
        QTest::addColumn<bool>("x11");
        QTest::newRow("offscreen") << false;
        QTest::newRow("x11 with a clipboard manager") << true;
    }

    void productionEndAtOnce()
    {
        QFETCH(bool, x11);
        // The helper gets the path of this empty folder. A file named closed, after or returned in
        // it would show that code ran which must not run.
        QTemporaryDir markers;
        QVERIFY(markers.isValid());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        QString program = QStringLiteral(END_AT_ONCE_HELPER);
        QStringList arguments{markers.path()};
        QProcess xserver;
        if (x11) {
            const QString manager = QStringLiteral(CLIPBOARD_MANAGER_HELPER);
            const QString xvfb = QStandardPaths::findExecutable(QStringLiteral("Xvfb"));
            if (manager.isEmpty() || xvfb.isEmpty() ||
                !QFile::exists(QLibraryInfo::path(QLibraryInfo::PluginsPath) +
                               QStringLiteral("/platforms/libqxcb.so")))
                QSKIP("needs Xvfb, the xcb headers and Qt's xcb platform plugin");
            // The server picks a free display and writes its number to stdout.
            xserver.start(xvfb, {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                 QStringLiteral("-nolisten"), QStringLiteral("tcp")});
            QByteArray display;
            // One read may bring just a part of the number, so reading goes on up to the line
            // break. It gives up when nothing comes for 20 seconds or the server ends. A line of
            // 99 makes the display name :99.
            while (!display.endsWith('\n') && xserver.waitForReadyRead(20000))
                display += xserver.readAllStandardOutput();
            QVERIFY2(!display.trimmed().isEmpty(), "Xvfb did not start");
            env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display.trimmed());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            // The clipboard manager is started in place of the helper and gets the helper's path
            // as its first argument, with the marker folder after it.
            arguments.prepend(program);
            program = manager;
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(program, arguments);
        const bool finished = helper.waitForFinished(90000);
        // The server is stopped before the checks, because the first check that fails leaves the
        // function.
        if (x11) {
            xserver.terminate();
            xserver.waitForFinished(10000);
        }
        QVERIFY(finished);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const QByteArray out = helper.readAllStandardOutput();
        // Without this line of output the missing marker files would prove nothing, as the helper
        // might not have got that far.
        QVERIFY2(out.startsWith("ending at once"), out.constData());
        if (x11)
            QVERIFY2(out.contains("\nsaved: a copied passage\n"), out.constData());
        QVERIFY2(!QFile::exists(markers.filePath(QStringLiteral("closed"))), "close handling ran");
        QVERIFY2(!QFile::exists(markers.filePath(QStringLiteral("after"))),
                 "code after endAtOnce ran");
        QVERIFY2(!QFile::exists(markers.filePath(QStringLiteral("returned"))),
                 "the event loop returned");
    }
};

// Returns 0 when no test failed and another number otherwise, as qExec does.
int runPlatformTests(int argc, char** argv)
{
    TestPlatform t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_platform.moc"
