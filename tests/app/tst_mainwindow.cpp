/*
 * Drives the hub window with real clicks and keys and checks its layout, its tool windows and how
 * the program ends. Buttons are addressed by their place in one list of labels, which the helper
 * lookups and the data rows share. Most slots build a hub on the stack; the two about exiting take
 * it from showHub(), because it has to delete itself while an event loop runs. Tool windows have
 * no parent and outlive the hub, so cleanup() closes what a slot leaves open.
 */
#include "app/mainwindow.h"

#include "app/infowindows.h"
#include "app/startup.h"
#include "browser/zorvapathwick.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"

#include "common/zorvaconfig.h"
#include "testsupport.h"

#include <QLayout>
#include <QMenuBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <memory>

namespace {

// The order is the column's order from top to bottom, and tests use the index directly: 0 is
// Notebook, 5 is Exit. Moving an entry shifts the numbers in openers_data() and in the click
// tests.
const char *const labels[] = {"Notebook", "Pathwick", "Mail", "Patches", "Credits", "Exit"};

// The outer loop runs over the labels, so the result follows their order and not that of the child
// objects. A label without a button is skipped, which would shift every later index.
QList<QPushButton *> hubButtons(MainWindow &hub)
{
    QList<QPushButton *> buttons;
    for (const char *label : labels) {
        for (QPushButton *b : hub.findChildren<QPushButton *>())
            if (b->text() == QLatin1String(label))
                buttons << b;
    }
    return buttons;
}

// inherits() also accepts subclasses. Hidden windows are left out, so a closed window that is not
// yet deleted does not count.
QList<QWidget *> visibleWindowsOf(const char *className)
{
    QList<QWidget *> found;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isVisible() && w->inherits(className))
            found << w;
    return found;
}

// Records, each time a window of one class is shown, what had been written
// to standard output by then.
class ShowRecorder : public QObject
{
public:
    // Installed on the application, the filter sees the events of all widgets. Both arguments are
    // kept by pointer or reference and have to outlive the recorder.
    ShowRecorder(const char *className, zorva::test::StdoutCapture &capture)
        : m_className(className), m_capture(capture)
    {
        qApp->installEventFilter(this);
    }
    ~ShowRecorder() override { qApp->removeEventFilter(this); }

    QByteArray written;             // everything captured so far
    QList<QByteArray> writtenAtShow; // what had been written when each window showed

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Child widgets receive Show events too, hence the test for a window. The filter runs
        // before the widget gets the event, so the text taken here was written before the window
        // handled being shown.
        if (event->type() == QEvent::Show && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->isWindow() && watched->inherits(m_className)) {
            written += m_capture.take();
            writtenAtShow << written;
        }
        // Returning false passes the event on, so the window is shown as usual.
        return false;
    }

private:
    const char *m_className;
    zorva::test::StdoutCapture &m_capture;
};

} // namespace

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void window();
    void buttons();
    void homePanel();
    void minimumSize();
    void tabRunsDownTheButtons();
    void openers_data();
    void openers();
    void checkedStateAlternates();
    void closedToolWindowIsReleased();
    void exitWithoutToolWindowsEndsTheLoop();
    void exitKeepsRunningWhileToolWindowsAreOpen();
    void unreachableSiteStillGivesAWorkingHub();
};

// Runs after every test function and after each data row, so windows left by one do not add to the
// counts of the next.
void TestMainWindow::cleanup()
{
    zorva::test::closeMainWindows();
}

void TestMainWindow::window()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QCOMPARE(hub.windowTitle(), QStringLiteral("Zorva HQ"));
    QCOMPARE(hub.geometry(), QRect(250, 200, 1360, 800));
    QVERIFY(!hub.isMaximized());
    // menuWidget() only looks, whereas menuBar() would create a menu bar if there were none.
    QVERIFY(!hub.menuWidget());
    QVERIFY(!hub.findChild<QStatusBar *>());
    QVERIFY(!hub.findChild<QToolBar *>());
    QVERIFY(!hub.notebook_window && !hub.pathwick_window && !hub.mail_window && !hub.patches_window
            && !hub.credits_window);

    auto *mainLayout = qobject_cast<QHBoxLayout *>(hub.centralWidget()->layout());
    QVERIFY(mainLayout);
    QCOMPARE(mainLayout->spacing(), 0);
    QCOMPARE(mainLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(mainLayout->count(), 2);
    auto *buttonsLayout = qobject_cast<QVBoxLayout *>(mainLayout->itemAt(0)->layout());
    QVERIFY(buttonsLayout);
    QCOMPARE(buttonsLayout->spacing(), 0);
    QCOMPARE(buttonsLayout->contentsMargins(), QMargins(0, 0, 0, 0));
    QCOMPARE(buttonsLayout->count(), 7); // six buttons and the stretch
    QVERIFY(buttonsLayout->itemAt(6)->spacerItem());
    QVERIFY(qobject_cast<QWebEngineView *>(mainLayout->itemAt(1)->widget()));
}

void TestMainWindow::buttons()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    auto *buttonsLayout = hub.centralWidget()->layout()->itemAt(0)->layout();
    for (int i = 0; i < 6; ++i) {
        auto *button = qobject_cast<QPushButton *>(buttonsLayout->itemAt(i)->widget());
        QVERIFY(button);
        QCOMPARE(button->text(), QLatin1String(labels[i]));
        QVERIFY(button->isCheckable());
        QVERIFY(!button->isChecked());
        QCOMPARE(button->styleSheet(), QStringLiteral("padding: 0px;"));
        // Equal minimum and maximum fix the width, so extra room goes to the home panel.
        QCOMPARE(button->minimumWidth(), 250);
        QCOMPARE(button->maximumWidth(), 250);
        QCOMPARE(button->minimumHeight(), 100);
        // Six buttons fill the top 600 of the column without gaps.
        QCOMPARE(button->geometry(), QRect(0, 100 * i, 250, 100));
    }
}

void TestMainWindow::homePanel()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    auto *home = hub.findChild<QWebEngineView *>();
    QVERIFY(home);
    QCOMPARE(home->minimumWidth(), 600);
    // The panel gets what the button column leaves: 1360 - 250 = 1110 wide, at the full height of
    // 800.
    QCOMPARE(home->geometry(), QRect(250, 0, 1110, 800));

    QUrl site;
    site.setScheme(QStringLiteral("http"));
    site.setAuthority(QString::fromUtf8(zorva::siteHost));
    // The request is made during construction; the view reports it once the
    // navigation has started.
    QUrl root = site;
    root.setPath(QStringLiteral("/")); // how the engine reports an empty path
    QTRY_VERIFY2(home->url() == site || home->url() == root, qPrintable(home->url().toString()));
}

void TestMainWindow::minimumSize()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    hub.resize(300, 200);
    // The request is too small and gets clamped. The width is the column's 250 plus the panel's
    // minimum of 600, and the height is six buttons of 100.
    QTRY_COMPARE(hub.size(), QSize(850, 600));
}

void TestMainWindow::tabRunsDownTheButtons()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    // Keyboard focus belongs to the active window, so without this focusWidget() would not settle
    // on a button.
    hub.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&hub));

    // The column as the user sees it, from top to bottom.
    QList<QPushButton *> column = hub.findChildren<QPushButton *>();
    // Sorted by position in the hub's coordinates, not by creation order, so the walk below checks
    // the tab chain against what is on screen.
    std::sort(column.begin(), column.end(), [&](QPushButton *a, QPushButton *b) {
        return a->mapTo(&hub, QPoint()).y() < b->mapTo(&hub, QPoint()).y();
    });
    QStringList seen;
    for (QPushButton *b : column)
        seen << b->text();
    QStringList expected;
    for (const char *label : labels)
        expected << QLatin1String(label);
    QCOMPARE(seen, expected);

    // Keys go in through the window, to whatever has the focus; the window
    // hands its focus on activation to the first stop of its chain.
    QWindow *window = hub.windowHandle();
    QTRY_COMPARE(QApplication::focusWidget(), column.first());
    for (int i = 1; i < column.size(); ++i) {
        QTest::keyClick(window, Qt::Key_Tab);
        QTRY_COMPARE(QApplication::focusWidget(), column[i]);
    }
    // The forward walk ended on the last button, index 5, so the first step back has to land on
    // index 4.
    for (int i = column.size() - 2; i >= 0; --i) {
        QTest::keyClick(window, Qt::Key_Backtab, Qt::ShiftModifier);
        QTRY_COMPARE(QApplication::focusWidget(), column[i]);
    }
}

// Each row gives the button's index in labels, the class it opens and the exact line its opener
// prints. Exit has no row, as it opens nothing.
void TestMainWindow::openers_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<QByteArray>("windowClass");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("notebook") << 0 << QByteArray("ZorvaNoteBook") << QByteArray("DBG: func: self.notebookOpen\n");
    QTest::newRow("pathwick") << 1 << QByteArray("Zorvapathwick") << QByteArray("DBG: func: self.pathwickOpen\n");
    QTest::newRow("mail") << 2 << QByteArray("ZorvaMail") << QByteArray("DBG: func: self.mailOpen\n");
    QTest::newRow("patches") << 3 << QByteArray("patchesWindow") << QByteArray("DBG: func: self.patchesOpen\n");
    QTest::newRow("credits") << 4 << QByteArray("creditsWindow") << QByteArray("DBG: func: self.creditsOpen\n");
}

void TestMainWindow::openers()
{
    QFETCH(int, button);
    QFETCH(QByteArray, windowClass);
    QFETCH(QByteArray, line);

    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QPushButton *b = hubButtons(hub)[button];

    // Reads the hub's pointer afresh on each call, since every click replaces it.
    auto slotOf = [&]() -> QMainWindow * {
        switch (button) {
        case 0: return hub.notebook_window;
        case 1: return hub.pathwick_window;
        case 2: return hub.mail_window;
        case 3: return hub.patches_window;
        default: return hub.credits_window;
        }
    };

    // Capturing starts once the hub is up, so only output from the clicks is compared. The capture
    // is declared before the recorder, which refers to it and is destroyed first.
    zorva::test::StdoutCapture capture;
    ShowRecorder recorder(windowClass.constData(), capture);
    const int clicks = 3;
    QList<QMainWindow *> opened;
    for (int i = 1; i <= clicks; ++i) {
        QTest::mouseClick(b, Qt::LeftButton);
        QMainWindow *window = slotOf();
        QVERIFY(window);
        QVERIFY(!opened.contains(window)); // a fresh window every time, never the earlier one
        QCOMPARE(window->metaObject()->className(), windowClass.constData());
        QVERIFY(window->isVisible());
        QVERIFY(window->isWindow());
        QVERIFY(!window->parentWidget());
        opened << window;
    }
    // Collects whatever was printed after the last window showed, so a surplus line makes the
    // comparison fail.
    recorder.written += capture.take();

    // One line per click, each written before its window was shown.
    QCOMPARE(recorder.written, line.repeated(clicks));
    // The recorded text is cumulative: with three clicks the entries hold one, two and three
    // lines.
    QCOMPARE(recorder.writtenAtShow.size(), clicks);
    for (int i = 0; i < clicks; ++i)
        QCOMPARE(recorder.writtenAtShow[i], line.repeated(i + 1));

    // Earlier windows stay open; the slot holds the last one.
    QCOMPARE(visibleWindowsOf(windowClass.constData()).size(), clicks);
    QCOMPARE(slotOf(), opened.last());
}

// The buttons are checkable, so clicks 1 and 3 leave the button checked and 2 and 4 unchecked. A
// window has to open each time, whatever the state.
void TestMainWindow::checkedStateAlternates()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QPushButton *patches = hubButtons(hub)[3];
    for (int i = 1; i <= 4; ++i) {
        QTest::mouseClick(patches, Qt::LeftButton);
        QCOMPARE(patches->isChecked(), i % 2 == 1);
        QCOMPARE(visibleWindowsOf("patchesWindow").size(), i); // opens in either state
    }
}

void TestMainWindow::closedToolWindowIsReleased()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QTest::mouseClick(hubButtons(hub)[4], Qt::LeftButton);
    // A QPointer turns null when its object is deleted, which is how the release is observed
    // without touching freed memory.
    QPointer<QMainWindow> first = hub.credits_window.data();
    QTest::mouseClick(hubButtons(hub)[4], Qt::LeftButton);
    QVERIFY(first && hub.credits_window && first != hub.credits_window);

    // The replaced window stays open until the user closes it, then goes.
    QVERIFY(first->isVisible());
    first->close();
    // The deletion may only happen once control is back in the event loop, which the retrying
    // check keeps running.
    QTRY_VERIFY(!first);
    // Closing the replaced window must leave the slot alone, since it already refers to the second
    // one.
    QVERIFY(hub.credits_window && hub.credits_window->isVisible());
    hub.credits_window->close();
    QTRY_VERIFY(!hub.credits_window);
}

// Runs the real event loop with `steps` scheduled on it; returns the loop's
// result, or -1 when it had to be stopped by the watchdog.
static int runLoop(const std::function<void()> &steps)
{
    // A zero timer fires only once the loop is running, so the steps act inside exec() and a quit
    // they cause ends that loop.
    QTimer::singleShot(0, steps);
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, [] { QCoreApplication::exit(-1); });
    // After 30 seconds the loop is ended with -1, so a program that fails to quit gives a failed
    // comparison and not a hang. The timer is local and cannot fire into a later loop.
    watchdog.start(30000);
    return QCoreApplication::exec();
}

void TestMainWindow::exitWithoutToolWindowsEndsTheLoop()
{
    // The hub as the program builds and shows it.
    MainWindow *hub = zorva::showHub();
    // The hub was not created on this stack, and the test never deletes it. The guard shows when
    // it has gone.
    QPointer<MainWindow> guard = hub;
    QVERIFY(QTest::qWaitForWindowExposed(hub));

    zorva::test::StdoutCapture capture;
    const int result = runLoop([hub] { QTest::mouseClick(hubButtons(*hub)[5], Qt::LeftButton); });
    QCOMPARE(result, 0);
    QCOMPARE(capture.take(), QByteArray("DBG: func: self.exitFunc\n"));
    QTRY_VERIFY(!guard); // released with its home panel
}

void TestMainWindow::exitKeepsRunningWhileToolWindowsAreOpen()
{
    MainWindow *hub = zorva::showHub();
    QPointer<MainWindow> guard = hub;
    QVERIFY(QTest::qWaitForWindowExposed(hub));
    QTest::mouseClick(hubButtons(*hub)[0], Qt::LeftButton);
    QTest::mouseClick(hubButtons(*hub)[2], Qt::LeftButton);
    QPointer<QMainWindow> notebook = hub->notebook_window.data();
    QPointer<QMainWindow> mail = hub->mail_window.data();
    QVERIFY(notebook && mail);
    QVERIFY(QTest::qWaitForWindowExposed(mail));

    // The results are stored in flags and checked after the loop, because a failing QVERIFY inside
    // a lambda would leave only the lambda and not the test.
    bool runningAfterExit = false;
    bool hubReleasedAfterExit = false;
    bool runningAfterNotebook = false;
    // Exit is clicked first, the notebook closes about 500 ms later and the mail window about 500
    // ms after that. From the first delay on only the guard is consulted, as hub may be dangling.
    // The loop should end with 0 only when the last window closes.
    const int result = runLoop([&] {
        QTest::mouseClick(hubButtons(*hub)[5], Qt::LeftButton);
        QTimer::singleShot(500, [&] {
            runningAfterExit = notebook && notebook->isVisible() && mail && mail->isVisible();
            hubReleasedAfterExit = guard.isNull();
            notebook->close();
            QTimer::singleShot(500, [&] {
                runningAfterNotebook = mail && mail->isVisible();
                mail->close();
            });
        });
    });
    QCOMPARE(result, 0);
    QVERIFY(runningAfterExit);
    // The tool windows outlive the hub, which went when it was closed.
    QVERIFY(hubReleasedAfterExit);
    QVERIFY(runningAfterNotebook);
}

void TestMainWindow::unreachableSiteStillGivesAWorkingHub()
{
    // The test build's site host is a loopback name with nothing listening.
    MainWindow hub;
    auto *home = hub.findChild<QWebEngineView *>();
    // The spy is attached before any event loop has run, so the result of the load begun during
    // construction cannot be missed.
    QSignalSpy finished(home, &QWebEngineView::loadFinished);
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    // The signal's argument tells whether the load succeeded, and here it has to report failure.
    QCOMPARE(finished.first().first().toBool(), false);

    const QList<QPushButton *> buttons = hubButtons(hub);
    // Stops before index 5, because Exit would close the hub whose slots are checked next.
    for (int i = 0; i < 5; ++i)
        QTest::mouseClick(buttons[i], Qt::LeftButton);
    QVERIFY(hub.notebook_window && hub.pathwick_window && hub.mail_window && hub.patches_window
            && hub.credits_window);
    QVERIFY(hub.credits_window->isVisible());
}

ZORVA_TEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
