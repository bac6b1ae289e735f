// Where a window opens on the screens there are: one table of screens
// (sizes, work areas with a panel, a scaled screen in its logical pixels,
// two monitors) and of the windows' own requests and minimums, each row
// with the content area the window gets. The frame is room for a title bar
// of 25 pixels over an 8-pixel border, as the windows allow for one.
#include "common/windowplacement.h"

#include <QTest>

using zorva::ScreenArea;

Q_DECLARE_METATYPE(QVector<zorva::ScreenArea>)

namespace {

const QMargins frame(8, 33, 8, 8);

// One screen at `geometry`, its work area `panel` pixels shorter at the
// bottom.
ScreenArea screen(const QRect &geometry, int panel = 0)
{
    return {geometry, geometry.adjusted(0, 0, 0, -panel)};
}

QVector<ScreenArea> one(int width, int height, int panel = 0)
{
    return {screen(QRect(0, 0, width, height), panel)};
}

// What each window asks for, and the minimum its widgets need.
const QRect hub(250, 200, 1360, 800);
const QSize hubMinimum(850, 600);
const QRect notebook(100, 100, 600, 400);
const QSize notebookMinimum(185, 165);
const QRect pathwick(500, 500, 900, 500);
const QSize pathwickMinimum(127, 69);
const QRect mail(400, 300, 600, 500);
const QSize mailMinimum(99, 698);        // the three views at the toolkit's minimum
const QSize mailCompactMinimum(99, 560); // the views at two lines each
const QRect info(500, 500, 500, 500);
const QSize infoMinimum(212, 120);

} // namespace

class TestWindowPlacement : public QObject
{
    Q_OBJECT

private slots:
    void placement_data();
    void placement();
    void contentArea_data();
    void contentArea();
};

void TestWindowPlacement::placement_data()
{
    QTest::addColumn<QVector<ScreenArea>>("screens");
    QTest::addColumn<int>("primary");
    QTest::addColumn<QRect>("requested");
    QTest::addColumn<QSize>("minimum");
    QTest::addColumn<QRect>("placed");

    // Large screens: every window where it asks to be, as it always was;
    // the mail window's 500 stays its request (Qt makes it as tall as its
    // minimum when it is shown).
    for (const auto &size : {QSize(1920, 1080), QSize(1920, 1200)}) {
        const QByteArray name = QByteArray::number(size.width()) + "x" + QByteArray::number(size.height());
        const QVector<ScreenArea> large = one(size.width(), size.height());
        QTest::newRow(name + " hub") << large << 0 << hub << hubMinimum << hub;
        QTest::newRow(name + " notebook") << large << 0 << notebook << notebookMinimum << notebook;
        QTest::newRow(name + " pathwick") << large << 0 << pathwick << pathwickMinimum << pathwick;
        QTest::newRow(name + " mail") << large << 0 << mail << mailMinimum << mail;
        QTest::newRow(name + " info") << large << 0 << info << infoMinimum << info;
    }
    // Already inside: unchanged, even where the request is smaller than the
    // minimum, and however close to the edges the frame comes.
    QTest::newRow("inside, below its minimum") << one(1920, 1080) << 0 << QRect(100, 100, 50, 50)
                                               << notebookMinimum << QRect(100, 100, 50, 50);
    QTest::newRow("inside, frame on every edge") << one(1366, 768) << 0 << QRect(8, 33, 1350, 727) << hubMinimum
                                                 << QRect(8, 33, 1350, 727);
    QTest::newRow("one pixel too far down") << one(1366, 768) << 0 << QRect(8, 34, 1350, 727) << hubMinimum
                                            << QRect(8, 33, 1350, 727);

    // A 1366x768 laptop: the hub shrinks to the screen (its minimum is
    // smaller), the others move just far enough up and left.
    QTest::newRow("1366x768 hub") << one(1366, 768) << 0 << hub << hubMinimum << QRect(8, 33, 1350, 727);
    QTest::newRow("1366x768 notebook") << one(1366, 768) << 0 << notebook << notebookMinimum << notebook;
    QTest::newRow("1366x768 pathwick") << one(1366, 768) << 0 << pathwick << pathwickMinimum
                                       << QRect(458, 260, 900, 500);
    QTest::newRow("1366x768 mail") << one(1366, 768) << 0 << mail << mailMinimum << QRect(400, 62, 600, 698);
    QTest::newRow("1366x768 info") << one(1366, 768) << 0 << info << infoMinimum << QRect(500, 260, 500, 500);

    // The same laptop with a 48-pixel panel: a 720-pixel work area. The
    // mail window's natural minimum cannot fit: it keeps its title bar on
    // the screen. With its views at two lines it fits whole.
    QTest::newRow("1366x720 hub") << one(1366, 768, 48) << 0 << hub << hubMinimum << QRect(8, 33, 1350, 679);
    QTest::newRow("1366x720 mail") << one(1366, 768, 48) << 0 << mail << mailMinimum << QRect(400, 33, 600, 698);
    QTest::newRow("1366x720 mail, compact") << one(1366, 768, 48) << 0 << mail << mailCompactMinimum
                                            << QRect(400, 152, 600, 560);
    QTest::newRow("1366x720 info") << one(1366, 768, 48) << 0 << info << infoMinimum << QRect(500, 212, 500, 500);

    QTest::newRow("1280x720 hub") << one(1280, 720) << 0 << hub << hubMinimum << QRect(8, 33, 1264, 679);
    QTest::newRow("1280x720 pathwick") << one(1280, 720) << 0 << pathwick << pathwickMinimum
                                       << QRect(372, 212, 900, 500);
    QTest::newRow("1280x720 mail, compact") << one(1280, 720) << 0 << mail << mailCompactMinimum
                                            << QRect(400, 152, 600, 560);

    QTest::newRow("1024x768 hub") << one(1024, 768) << 0 << hub << hubMinimum << QRect(8, 33, 1008, 727);
    QTest::newRow("1024x768 pathwick") << one(1024, 768) << 0 << pathwick << pathwickMinimum
                                       << QRect(116, 260, 900, 500);
    QTest::newRow("1024x768 mail") << one(1024, 768) << 0 << mail << mailMinimum << QRect(400, 62, 600, 698);

    // 1920x1080 at a scale of 1.5 is 1280x720 logical pixels; at 2 it is
    // 960x540, below the hub's minimum height: the hub keeps that minimum
    // and its title bar on the screen.
    QTest::newRow("scale 1.5 hub") << one(1280, 720) << 0 << hub << hubMinimum << QRect(8, 33, 1264, 679);
    QTest::newRow("scale 1.5 info") << one(1280, 720) << 0 << info << infoMinimum << QRect(500, 212, 500, 500);
    QTest::newRow("scale 2 hub") << one(960, 540) << 0 << hub << hubMinimum << QRect(8, 33, 944, 600);

    // Partly off the top left: moved in, not shrunk.
    QTest::newRow("off the top left") << one(1920, 1080) << 0 << QRect(-100, -50, 600, 400) << notebookMinimum
                                      << QRect(8, 33, 600, 400);

    // Two monitors, the primary on the right. A rectangle opens on the
    // screen that holds most of it, moved to fit there.
    const QVector<ScreenArea> twoRight{screen(QRect(0, 312, 1366, 768), 48), screen(QRect(1366, 0, 1920, 1080))};
    QTest::newRow("two screens, on the primary") << twoRight << 1 << QRect(1500, 100, 600, 400) << notebookMinimum
                                                 << QRect(1500, 100, 600, 400);
    QTest::newRow("two screens, mostly on the left") << twoRight << 1 << QRect(250, 400, 1360, 800) << hubMinimum
                                                     << QRect(8, 345, 1350, 679);
    // On no screen (above the lower left one): on the primary, at the same
    // offset from its corner.
    QTest::newRow("two screens, on none") << twoRight << 1 << QRect(100, 50, 600, 200) << notebookMinimum
                                          << QRect(1466, 50, 600, 200);
    QTest::newRow("two screens, on none, moved to fit") << twoRight << 1 << QRect(1100, 250, 200, 50)
                                                        << hubMinimum << QRect(2428, 250, 850, 600);
    // The primary on the right at the origin, the other left of it.
    const QVector<ScreenArea> leftNegative{screen(QRect(-1366, 0, 1366, 768)), screen(QRect(0, 0, 1920, 1080))};
    QTest::newRow("two screens, primary at the origin") << leftNegative << 1 << hub << hubMinimum << hub;

    // No screen known: nothing to fit into.
    QTest::newRow("no screen") << QVector<ScreenArea>() << -1 << hub << hubMinimum << hub;
}

void TestWindowPlacement::placement()
{
    QFETCH(QVector<ScreenArea>, screens);
    QFETCH(int, primary);
    QFETCH(QRect, requested);
    QFETCH(QSize, minimum);
    QFETCH(QRect, placed);

    const QRect result = zorva::placedWindowRect(requested, minimum, frame, screens, primary);
    QCOMPARE(result, placed);
    QVERIFY(result.width() >= qMin(requested.width(), minimum.width()));
    QVERIFY(result.height() >= qMin(requested.height(), minimum.height()));
    // Placing again changes nothing.
    QCOMPARE(zorva::placedWindowRect(result, minimum, frame, screens, primary), result);
}

void TestWindowPlacement::contentArea_data()
{
    QTest::addColumn<QVector<ScreenArea>>("screens");
    QTest::addColumn<int>("primary");
    QTest::addColumn<QRect>("requested");
    QTest::addColumn<QRect>("area");

    QTest::newRow("1366x768, panel of 48") << one(1366, 768, 48) << 0 << mail << QRect(8, 33, 1350, 679);
    QTest::newRow("1920x1080") << one(1920, 1080) << 0 << mail << QRect(8, 33, 1904, 1039);
    const QVector<ScreenArea> twoRight{screen(QRect(0, 312, 1366, 768), 48), screen(QRect(1366, 0, 1920, 1080))};
    QTest::newRow("two screens, on none") << twoRight << 1 << QRect(100, 50, 600, 200)
                                          << QRect(1374, 33, 1904, 1039);
    QTest::newRow("two screens, on the left") << twoRight << 1 << QRect(100, 400, 600, 400)
                                              << QRect(8, 345, 1350, 679);
    QTest::newRow("no screen") << QVector<ScreenArea>() << -1 << mail << QRect();
}

void TestWindowPlacement::contentArea()
{
    QFETCH(QVector<ScreenArea>, screens);
    QFETCH(int, primary);
    QFETCH(QRect, requested);
    QFETCH(QRect, area);
    QCOMPARE(zorva::contentArea(requested, frame, screens, primary), area);
}

QTEST_APPLESS_MAIN(TestWindowPlacement)
#include "tst_windowplacement.moc"
