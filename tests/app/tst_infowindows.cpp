#include "app/infowindows.h"

#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>

#include <memory>

class TestInfoWindows : public QObject
{
    Q_OBJECT

private slots:
    void window_data();
    void window();
    void textStaysCentredWhenResized();
    void creditsAndPatchesOverlap();
};

void TestInfoWindows::window_data()
{
    QTest::addColumn<bool>("credits");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // lines the label lays out

    QTest::newRow("credits") << true << "Zorva HQ - Credits"
                             << "CEO: Ambrel\nDeveloper: Ambrel\nAdvertisement/Media: Ambrel\n\nVersion: 4\n" << 6;
    QTest::newRow("patches") << false << "Zorva HQ - Patches"
                             << "Version: 4\n\nBug Fixes:\n- http/https bug fixed\n\nChanged:\n- New tabs added to Pathwick"
                             << 7;
}

void TestInfoWindows::window()
{
    QFETCH(bool, credits);
    QFETCH(QString, title);
    QFETCH(QString, text);
    QFETCH(int, lines);

    std::unique_ptr<QMainWindow> w;
    if (credits)
        w = std::make_unique<creditsWindow>();
    else
        w = std::make_unique<patchesWindow>();

    // The constructor builds but does not show: the hub's opener does.
    QVERIFY(!w->isVisible());
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QCOMPARE(w->windowTitle(), title);
    QCOMPARE(w->geometry(), QRect(500, 500, 500, 500));
    QVERIFY(!w->findChild<QMenuBar *>());
    QVERIFY(!w->findChild<QStatusBar *>());
    QVERIFY(!w->findChild<QToolBar *>());

    QWidget *central = w->centralWidget();
    QVERIFY(central);
    auto *layout = qobject_cast<QVBoxLayout *>(central->layout());
    QVERIFY(layout);
    QCOMPARE(layout->count(), 1);
    // Toolkit defaults, not zero margins.
    QVERIFY(layout->contentsMargins() != QMargins(0, 0, 0, 0));

    auto *label = qobject_cast<QLabel *>(layout->itemAt(0)->widget());
    QVERIFY(label);
    QCOMPARE(label->text(), text);
    QCOMPARE(label->textFormat(), Qt::PlainText);
    QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
    QVERIFY(!label->wordWrap());
    QVERIFY(!(label->textInteractionFlags() & Qt::TextSelectableByMouse));

    // A trailing line feed makes the label lay out one more (empty) line.
    const int lineHeight = label->fontMetrics().lineSpacing();
    const int textHeight = label->sizeHint().height() - 2 * label->margin() - 2 * label->frameWidth();
    QVERIFY2(qAbs(textHeight - lines * lineHeight) < lineHeight,
             qPrintable(QStringLiteral("height %1 for %2 lines of %3").arg(textHeight).arg(lines).arg(lineHeight)));
}

void TestInfoWindows::textStaysCentredWhenResized()
{
    creditsWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *label = w.findChild<QLabel *>();
    QVERIFY(label);

    for (const QSize size : {QSize(900, 700), QSize(320, 260)}) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        QTRY_COMPARE(label->geometry(), w.centralWidget()->contentsRect().marginsRemoved(
                                            w.centralWidget()->layout()->contentsMargins()));
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
    }
}

void TestInfoWindows::creditsAndPatchesOverlap()
{
    creditsWindow credits;
    patchesWindow patches;
    credits.show();
    QVERIFY(QTest::qWaitForWindowExposed(&credits));
    patches.show();
    QVERIFY(QTest::qWaitForWindowExposed(&patches));

    // Where the window system put each content area.
    const QRect place(500, 500, 500, 500);
    for (QMainWindow *w : {static_cast<QMainWindow *>(&credits), static_cast<QMainWindow *>(&patches)})
        QCOMPARE(QRect(w->mapToGlobal(QPoint(0, 0)), w->size()), place);

    // The one opened later covers the other everywhere, as the window
    // system stacks them.
    for (const QPoint at : {place.center(), place.topLeft() + QPoint(2, 2), place.bottomRight() - QPoint(2, 2)})
        QTRY_COMPARE(QApplication::topLevelAt(at), static_cast<QWidget *>(&patches));
}

ZORVA_TEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
