#include "app/infowindows.h"

#include "testsupport.h"

#include <QApplication>
#include <QLabel>
#include <QLayout>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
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
    void secondWindowOffset_data();
    void secondWindowOffset();
};

void TestInfoWindows::window_data()
{
    QTest::addColumn<bool>("credits");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("lines"); // lines the label lays out

    // The line count is the number of line feeds plus one. The credits text has five, the last at
    // its very end, which gives six lines; the patches text has six and gives seven.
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
    // The search goes through findChild because QMainWindow's menuBar() and statusBar() create a
    // bar when there is none, and the check would then defeat itself.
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
    // Without margin and frame, what remains is the height of the text. It may be off by less than
    // one line: at a line height of 20, six lines should give 120, and 101 to 139 pass, while five
    // lines (100) or seven (140) fail.
    const int textHeight = label->sizeHint().height() - 2 * label->margin() - 2 * label->frameWidth();
    QVERIFY2(qAbs(textHeight - lines * lineHeight) < lineHeight,
             qPrintable(QStringLiteral("height %1 for %2 lines of %3").arg(textHeight).arg(lines).arg(lineHeight)));
}

// The text is centred inside the label, so it stays centred in the window as long as the label
// fills the whole area within the layout's margins.
void TestInfoWindows::textStaysCentredWhenResized()
{
    creditsWindow w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    auto *label = w.findChild<QLabel *>();
    QVERIFY(label);

    // One size is larger and one smaller than the 500 x 500 the window opens with. The waiting
    // comparisons allow for the window system and the layout to catch up.
    for (const QSize size : {QSize(900, 700), QSize(320, 260)}) {
        w.resize(size);
        QTRY_COMPARE(w.size(), size);
        QTRY_COMPARE(label->geometry(), w.centralWidget()->contentsRect().marginsRemoved(
                                            w.centralWidget()->layout()->contentsMargins()));
        QCOMPARE(label->alignment(), Qt::Alignment(Qt::AlignCenter));
    }
}

namespace {

std::unique_ptr<QMainWindow> infoWindow(bool credits)
{
    if (credits)
        return std::make_unique<creditsWindow>();
    return std::make_unique<patchesWindow>();
}

} // namespace

void TestInfoWindows::secondWindowOffset_data()
{
    QTest::addColumn<bool>("firstCredits");
    QTest::addColumn<bool>("secondCredits");
    QTest::addColumn<bool>("offset");

    QTest::newRow("credits over patches") << false << true << true;
    QTest::newRow("patches over credits") << true << false << true;
    // A second window of the same kind opens where the first one is.
    QTest::newRow("credits over credits") << true << true << false;
}

// Opened while the other one is shown at the same place, an information
// window opens a title bar's height lower and further right (here, with no
// window manager and so no frame, the style's title bar height), so the
// first one's title bar and left edge still show.
void TestInfoWindows::secondWindowOffset()
{
    QFETCH(bool, firstCredits);
    QFETCH(bool, secondCredits);
    QFETCH(bool, offset);

    const QRect place(500, 500, 500, 500);
    const std::unique_ptr<QMainWindow> first = infoWindow(firstCredits);
    first->show();
    QVERIFY(QTest::qWaitForWindowExposed(first.get()));
    QCOMPARE(QRect(first->mapToGlobal(QPoint(0, 0)), first->size()), place);

    const std::unique_ptr<QMainWindow> second = infoWindow(secondCredits);
    second->show();
    QVERIFY(QTest::qWaitForWindowExposed(second.get()));
    const int step = offset ? second->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, second.get()) : 0;
    QVERIFY(!offset || step > 0);
    QCOMPARE(QRect(second->mapToGlobal(QPoint(0, 0)), second->size()), place.translated(step, step));

    // The later one covers the other where they overlap, as the window
    // system stacks them; the first one's top and left edges stay in sight
    // when it is offset.
    QTRY_COMPARE(QApplication::topLevelAt(place.center()), static_cast<QWidget *>(second.get()));
    QTRY_COMPARE(QApplication::topLevelAt(place.topLeft() + QPoint(2, 2)),
                 static_cast<QWidget *>(offset ? first.get() : second.get()));
}

ZORVA_TEST_MAIN(TestInfoWindows)
#include "tst_infowindows.moc"
