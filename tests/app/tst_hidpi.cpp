// The hub on a high-DPI screen: run on an Xvfb of 192 DPI (with-xvfb.sh
// --dpi 192), after the same process set-up as the program's own main(),
// every size stays in logical pixels and the X server gets twice as many.

#include "app/mainwindow.h"
#include "app/startup.h"

#include <QApplication>
#include <QImage>
#include <QLayout>
#include <QPixmap>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QWebEnginePage>
#include <QWebEngineView>

class TestHighDpi : public QObject
{
    Q_OBJECT

private slots:
    void hubKeepsItsLogicalGeometry();
};

void TestHighDpi::hubKeepsItsLogicalGeometry()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    QVERIFY(screen);
    QCOMPARE(screen->devicePixelRatio(), 2.0);

    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QCOMPARE(hub.geometry(), QRect(250, 200, 1360, 800));

    // The window as the X server holds it: 2720 x 1600 physical pixels.
    const QImage window = screen->grabWindow(hub.winId()).toImage().convertToFormat(QImage::Format_RGB32);
    QCOMPARE(window.size(), QSize(2720, 1600));

    // Each button is 250 x 100 in the layout and 500 x 200 on the screen:
    // the X server shows the button's own drawing, at that size, in its place.
    QLayout *column = hub.centralWidget()->layout()->itemAt(0)->layout();
    for (int i = 0; i < 6; ++i) {
        auto *button = qobject_cast<QPushButton *>(column->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->geometry(), QRect(0, 100 * i, 250, 100));
        const QImage drawn = button->grab().toImage().convertToFormat(QImage::Format_RGB32);
        QCOMPARE(drawn.size(), QSize(500, 200));
        const QPoint at = button->mapTo(&hub, QPoint(0, 0)) * 2;
        QCOMPARE(window.copy(QRect(at, QSize(500, 200))), drawn);
    }

    // The home panel has a window of its own in the X server: twice its
    // logical size, in its place beside the buttons (what the hub's window
    // shows there is the panel's window).
    auto *home = hub.findChild<QWebEngineView *>();
    QVERIFY(home);
    QVERIFY(home->internalWinId());
    auto panelInPlace = [&] {
        const QImage panel =
                screen->grabWindow(home->internalWinId()).toImage().convertToFormat(QImage::Format_RGB32);
        const QImage whole = screen->grabWindow(hub.winId()).toImage().convertToFormat(QImage::Format_RGB32);
        return panel.size() == QSize(2220, 1600) && whole.copy(QRect(500, 0, 2220, 1600)) == panel;
    };
    QTRY_VERIFY_WITH_TIMEOUT(panelInPlace(), 15000);

    // The home panel's web engine renders at the same factor.
    QVariant ratio;
    home->page()->runJavaScript(QStringLiteral("window.devicePixelRatio"),
                                [&ratio](const QVariant &v) { ratio = v; });
    QTRY_VERIFY_WITH_TIMEOUT(ratio.isValid(), 15000);
    QCOMPARE(ratio.toDouble(), 2.0);
}

int main(int argc, char *argv[])
{
    zorva::prepareProcess();
    QApplication app(argc, argv);
    TestHighDpi tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_hidpi.moc"
