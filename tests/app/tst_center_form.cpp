// SPDX-License-Identifier: GPL-3.0-or-later
#include "center_form.h"
#include "tests.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>
#include <QWidget>

class TestCenterForm : public QObject
{
    Q_OBJECT

private slots:
    void twipsArithmetic_data()
    {
        QTest::addColumn<double>("screenWidth");
        QTest::addColumn<double>("screenHeight");
        QTest::addColumn<double>("windowWidth");
        QTest::addColumn<double>("windowHeight");
        QTest::addColumn<double>("left");
        QTest::addColumn<double>("top");
        // Half of what is left over: (12000 - 6000) / 2 = 3000 and (9000 - 2325) / 2 = 3337.5.
        QTest::newRow("splash on 800x600")
            << 12000.0 << 9000.0 << 6000.0 << 2325.0 << 3000.0 << 3337.5;
        QTest::newRow("odd twips stay exact")
            << 12000.0 << 9000.0 << 11999.0 << 1.0 << 0.5 << 4499.5;
        // Not clamped to the screen: (12000 - 15000) / 2 = -1500.
        QTest::newRow("larger than the screen")
            << 12000.0 << 9000.0 << 15000.0 << 10005.0 << -1500.0 << -502.5;
        QTest::newRow("same size") << 12000.0 << 9000.0 << 12000.0 << 9000.0 << 0.0 << 0.0;
    }

    void twipsArithmetic()
    {
        QFETCH(double, screenWidth);
        QFETCH(double, screenHeight);
        QFETCH(double, windowWidth);
        QFETCH(double, windowHeight);
        QFETCH(double, left);
        QFETCH(double, top);
        const TwipsPosition pos =
            centeredPosition(screenWidth, screenHeight, windowWidth, windowHeight);
        QCOMPARE(pos.left, left);
        QCOMPARE(pos.top, top);
    }

    // Offsets relative to the screen's corner, so the rows hold on any screen size.
    void placesRealWindow_data()
    {
        // The window's outer size minus the screen's size, in pixels; once the
        // window is shown its frame is part of the outer size.
        QTest::addColumn<int>("extraWidth");
        QTest::addColumn<int>("extraHeight");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<int>("left");
        QTest::addColumn<int>("top");
        QTest::newRow("smaller") << -200 << -100 << false << 100 << 50;
        QTest::newRow("smaller, shown") << -200 << -100 << true << 100 << 50;
        // A window larger than the screen starts at its top-left corner
        // rather than off the screen.
        QTest::newRow("larger: at the corner") << 200 << 100 << false << 0 << 0;
        QTest::newRow("larger, shown") << 200 << 100 << true << 0 << 0;
        QTest::newRow("only taller") << -200 << 100 << false << 100 << 0;
        QTest::newRow("half pixels round away from zero") << -3 << -5 << false << 2 << 3;
    }

    void placesRealWindow()
    {
        QFETCH(int, extraWidth);
        QFETCH(int, extraHeight);
        QFETCH(bool, shown);
        QFETCH(int, left);
        QFETCH(int, top);

        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        QWidget window;
        QSize frame(0, 0); // what the frame adds, once the window is shown
        if (shown) {
            window.show();
            // The frame can be measured once the window is on screen, so the test waits for that
            // first.
            QVERIFY(QTest::qWaitForWindowExposed(&window));
            frame = window.frameGeometry().size() - window.size();
        }
        // resize() sets the size without the frame, so the frame is taken off to make the outer
        // size exactly the screen plus the extras.
        window.resize(QSize(screen.width() + extraWidth, screen.height() + extraHeight) - frame);
        // Read back rather than computed, so the last check shows that centring itself did not
        // resize the window.
        const QSize size = window.size();
        CenterForm(window);
        // The primary screen need not start at 0,0 on a desktop with several screens, so its
        // corner is added.
        QCOMPARE(window.frameGeometry().topLeft(), screen.topLeft() + QPoint(left, top));
        QCOMPARE(window.size(), size);
    }
};

int runCenterFormTests(int argc, char** argv)
{
    TestCenterForm t;
    return QTest::qExec(&t, argc, argv);
}

#include "tst_center_form.moc"
