#include "platform.h"
#include "scripted_platform.h"
#include "tests.h"

#include <QAbstractButton>
#include <QApplication>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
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

    void productionEndAtOnce()
    {
        QTemporaryDir markers;
        QVERIFY(markers.isValid());
        QProcess helper;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        helper.setProcessEnvironment(env);
        helper.start(QStringLiteral(END_AT_ONCE_HELPER), {markers.path()});
        QVERIFY(helper.waitForFinished(60000));
        QCOMPARE(helper.exitStatus(), QProcess::NormalExit);
        QCOMPARE(helper.exitCode(), 0);
        QCOMPARE(helper.readAllStandardOutput(), QByteArray("ending at once"));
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
