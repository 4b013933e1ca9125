// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform.h"
#include "print_module.h"
#include "scripted_platform.h"
#include "tests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <functional>

namespace {

// Runs check on the modal dialog once it is up, then accepts or rejects it.
void whenModalIsUp(std::function<void(QDialog*)> check, bool accept = true)
{
    QTimer::singleShot(0, qApp, [check = std::move(check), accept] {
        auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialog) {
            qWarning("no modal dialog is up");
            return;
        }
        check(dialog);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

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

} // namespace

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
        if (chosen)
            QCOMPARE(chosen->rgb(), expected.rgb());
    }

    // The printing module as the program loads it, and what it is told
    // when a file is missing or is not the module.
    void printModuleLoading_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("error"); // empty: loaded
        QTest::newRow("the module as built")
            << QStringLiteral(VELMOR_BINARY_DIR "/lib/velmor/libvelmor-print.so") << QString();
        QTest::newRow("no such file")
            << QStringLiteral("/nonexistent/libvelmor-print.so")
            << QStringLiteral("/nonexistent/libvelmor-print.so: cannot open shared object file");
        QTest::newRow("a library that is not the module")
            << QStringLiteral("libz.so.1")
            << QStringLiteral("libz.so.1 has no entry point velmorPrintModule.");
    }

    void printModuleLoading()
    {
        QFETCH(QString, file);
        QFETCH(QString, error);
        QString said;
        const PrintModule* module = loadPrintModule(QFile::encodeName(file).constData(), &said);
        if (error.isEmpty()) {
            QVERIFY2(module, qPrintable(said));
            QCOMPARE(module->abi, kPrintModuleAbi);
            QVERIFY(module->printPage && module->choosePrinter);
        } else {
            QVERIFY(!module);
            QVERIFY2(said.startsWith(error), qPrintable(said));
        }
    }

    // Other tests rely on this: the windows vanish without close handling, the
    // rest of the handler does not run, and the windows are deleted later.
    void scriptedEndAtOnce()
    {
        Platform* production = &platform();
        QPointer<ClosingWindow> window = new ClosingWindow;
        window->show();
        bool after = false;
        {
            ScopedScriptedPlatform scripted;
            QCOMPARE(&platform(), &scripted.get());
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
            while (!display.endsWith('\n') && xserver.waitForReadyRead(20000))
                display += xserver.readAllStandardOutput();
            QVERIFY2(!display.trimmed().isEmpty(), "Xvfb did not start");
            env.insert(QStringLiteral("DISPLAY"), QLatin1Char(':') + display.trimmed());
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
            arguments.prepend(program);
            program = manager;
        } else {
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }
        QProcess helper;
        helper.setProcessEnvironment(env);
        helper.start(program, arguments);
        const bool finished = helper.waitForFinished(90000);
        if (x11) {
            xserver.terminate();
            xserver.waitForFinished(10000);
        }
        QVERIFY(finished);
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        const QByteArray out = helper.readAllStandardOutput();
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

int runPlatformTests(int argc, char** argv)
{
    TestPlatform t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_platform.moc"
