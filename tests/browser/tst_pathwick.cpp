// The browser window against real QtWebEngine, with pages from an in-process
// HTTP server on 127.0.0.1.

#include "app/mainwindow.h"
#include "browser/zorvapathwick.h"
#include "mail/window/zorvamail.h"
#include "pageserver.h"
#include "testsupport.h"

#include "common/zorvaconfig.h"

#include <QAction>
#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QScreen>
#include <QPointer>
#include <QSet>
#include <QSignalSpy>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTcpServer>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>


#include <memory>

namespace {

const int kLoadTimeout = 15000;
const QString kSuffix = QStringLiteral(" - Zorva Pathwick");

QWebEngineView *viewAt(Zorvapathwick &w, int i)
{
    return qobject_cast<QWebEngineView *>(w.tabs->widget(i));
}

QWebEngineView *lastView(Zorvapathwick &w)
{
    return viewAt(w, w.tabs->count() - 1);
}

// Presses a toolbar button the way a user does, by clicking its widget.
bool pressToolButton(Zorvapathwick &w, const QString &text)
{
    auto *bar = w.findChild<QToolBar *>();
    if (!bar)
        return false;
    for (QAction *action : bar->actions()) {
        if (action->text() == text) {
            QWidget *button = bar->widgetForAction(action);
            if (!button)
                return false;
            QTest::mouseClick(button, Qt::LeftButton);
            return true;
        }
    }
    return false;
}

// Clicks the close button of tab i.
bool pressCloseButton(Zorvapathwick &w, int i)
{
    QTabBar *bar = w.tabs->tabBar();
    const auto side = static_cast<QTabBar::ButtonPosition>(
        bar->style()->styleHint(QStyle::SH_TabBar_CloseButtonPosition, nullptr, bar));
    QWidget *button = bar->tabButton(i, side);
    if (!button || !button->isVisible())
        return false;
    QTest::mouseClick(button, Qt::LeftButton);
    return true;
}

void clickTab(Zorvapathwick &w, int i)
{
    QTabBar *bar = w.tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(i).center());
}

bool waitLoaded(QSignalSpy &spy)
{
    return !spy.isEmpty() || spy.wait(kLoadTimeout);
}

// A port on 127.0.0.1 with nobody listening.
quint16 refusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress(QHostAddress::LocalHost), 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return port;
}

QStringList debugLines(const QByteArray &out)
{
    QStringList lines;
    for (const QByteArray &line : out.split('\n'))
        if (line.startsWith("DBG:"))
            lines << QString::fromLatin1(line);
    return lines;
}

// Counts the paint events that a widget receives.
class PaintCounter : public QObject
{
public:
    explicit PaintCounter(QWidget *widget) { widget->installEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++count;
        return false;
    }
};

// The colour at a point of what the X server shows of a top-level window.
QRgb shownAt(QWidget *window, const QPoint &at)
{
    const QImage shot = window->screen()->grabWindow(window->winId()).toImage();
    return shot.pixel(at) & 0xffffff;
}

QSet<ZorvaMail *> openMailWindows()
{
    QSet<ZorvaMail *> found;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (auto *mail = qobject_cast<ZorvaMail *>(top))
            if (mail->isVisible())
                found.insert(mail);
    return found;
}

} // namespace

class TestPathwick : public QObject
{
    Q_OBJECT

private:
    PageServer server;

    // A shown window whose first tab has finished its (failing) home page
    // load, so that no late relabel of that tab falls into a test.
    std::unique_ptr<Zorvapathwick> settledWindow()
    {
        auto w = std::make_unique<Zorvapathwick>();
        QSignalSpy first(viewAt(*w, 0), &QWebEngineView::loadFinished);
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get()) || !waitLoaded(first))
            return nullptr;
        return w;
    }

    // Opens a tab on one of the server's pages; waits for its load unless told not to.
    QWebEngineView *openTab(Zorvapathwick &w, const QString &path, const QString &label,
                            bool wait = true)
    {
        w.add_new_tab(server.url(path), label);
        QWebEngineView *view = lastView(w);
        if (wait) {
            QSignalSpy loaded(view, &QWebEngineView::loadFinished);
            if (!waitLoaded(loaded))
                return nullptr;
        }
        return view;
    }

    // Opens a tab on the page filled with colour `rgb` (six hex digits).
    QWebEngineView *openColourTab(Zorvapathwick &w, const char *rgb)
    {
        QUrl url = server.url(QStringLiteral("/colour"));
        url.setQuery(QStringLiteral("c=") + QLatin1String(rgb));
        w.add_new_tab(url, QString::fromLatin1(rgb));
        QWebEngineView *view = lastView(w);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        return waitLoaded(loaded) ? view : nullptr;
    }

    // Types a URL into the field and presses Return, then waits for the load.
    bool browseTo(Zorvapathwick &w, const QUrl &url)
    {
        QSignalSpy loaded(viewAt(w, w.tabs->currentIndex()), &QWebEngineView::loadFinished);
        w.searchBar->setText(url.toString());
        QTest::keyClick(w.searchBar, Qt::Key_Return);
        return waitLoaded(loaded);
    }

private slots:
    void initTestCase()
    {
        // Every window starts on the site's home page; the test build points
        // the site at a loopback name so nothing leaves the machine.
        const QString host =
            QUrl(QStringLiteral("http://") + QString::fromUtf8(zorva::siteHost)).host();
        if (host != QLatin1String("localhost") && !host.endsWith(QLatin1String(".localhost")) &&
            !host.startsWith(QLatin1String("127.")))
            QSKIP("the site host is not a loopback name; configure with "
                  "-DZORVA_SITE_HOST=zorva.localhost");
        QVERIFY(server.start());
        // Some address rows load URLs of unknown schemes; never hand those to
        // the desktop's URL opener.
        QWebEngineProfile::defaultProfile()->settings()->setUnknownUrlSchemePolicy(
            QWebEngineSettings::DisallowUnknownUrlSchemes);
    }

    void constructorBuildsFirstTab()
    {
        Zorvapathwick w;
        QCOMPARE(w.centralWidget(), w.tabs);
        QCOMPARE(w.tabs->count(), 1);
        QCOMPARE(w.tabs->currentIndex(), 0);
        QCOMPARE(w.tabs->tabText(0), QStringLiteral("Pathwick Homepage"));
        QVERIFY(w.tabs->documentMode());
        QVERIFY(w.tabs->tabsClosable());
        QVERIFY(!w.tabs->tabBar()->isMovable());
        QVERIFY(!w.isVisible());
        QVERIFY(w.mail_window.isNull());

        QUrl home;
        home.setScheme(QStringLiteral("http"));
        home.setAuthority(QStringLiteral("www.") + QString::fromUtf8(zorva::siteHost));
        home.setPath(QStringLiteral("/search.html"));
        QCOMPARE(viewAt(w, 0)->url(), home);
        // The field shows the address of the tab in front from the start.
        QCOMPARE(w.searchBar->text(), home.toString());
        QCOMPARE(w.tabs->tabToolTip(0), QStringLiteral("Pathwick Homepage"));
        // The page's load has only begun, so its title is still empty.
        QCOMPARE(w.windowTitle(), kSuffix);

        // The toolbar: the four buttons in order, the address field last.
        auto *bar = w.findChild<QToolBar *>();
        QVERIFY(bar);
        const QList<QAction *> actions = bar->actions();
        QCOMPARE(actions.size(), 5);
        QStringList texts;
        for (int i = 0; i < 4; ++i)
            texts << actions.at(i)->text();
        QCOMPARE(texts, (QStringList{QStringLiteral("\u2190"), QStringLiteral("\u2192"),
                                     QStringLiteral("\u21BB"), QStringLiteral("\u2709")}));
        QCOMPARE(bar->widgetForAction(actions.at(4)), w.searchBar);

        // The buttons keep their glyphs; their tool tips are words.
        QStringList tips;
        for (int i = 0; i < 4; ++i)
            tips << bar->widgetForAction(actions.at(i))->toolTip();
        QCOMPARE(tips, (QStringList{QStringLiteral("Back"), QStringLiteral("Forward"),
                                    QStringLiteral("Reload"), QStringLiteral("Open mail")}));

        // Untitled: nothing would name it in a list of toolbars.
        QVERIFY(bar->windowTitle().isEmpty());
    }

    // The toolbar cannot be dragged off its place: not to another edge of
    // the window, nor out of it to float on its own. The drag starts where a
    // movable toolbar has its grip, before the first button.
    void toolbarStaysPut_data()
    {
        QTest::addColumn<QPoint>("drop"); // in the window's coordinates
        QTest::newRow("left edge") << QPoint(4, 300);
        QTest::newRow("bottom edge") << QPoint(450, 496);
        QTest::newRow("out of the window") << QPoint(450, 640);
    }

    void toolbarStaysPut()
    {
        QFETCH(QPoint, drop);
        auto w = settledWindow();
        QVERIFY(w);
        auto *bar = w->findChild<QToolBar *>();
        QVERIFY(bar);
        const QRect before = bar->geometry();
        QWidget *first = bar->widgetForAction(bar->actions().first());
        QVERIFY(first && first->x() > 1);
        const QPoint grip = bar->mapTo(w.get(), QPoint(first->x() / 2, bar->height() / 2));

        // Through the window, as the pointer would: press, move a step at a
        // time past the drag distance, release at the drop point.
        QWindow *window = w->windowHandle();
        QTest::mousePress(window, Qt::LeftButton, Qt::NoModifier, grip);
        const int steps = 12;
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(window, grip + (drop - grip) * i / steps, 20);
        QTest::mouseRelease(window, Qt::LeftButton, Qt::NoModifier, drop, 20);
        QTest::qWait(300);

        QVERIFY(!bar->isFloating());
        QVERIFY(!bar->isWindow());
        QCOMPARE(bar->parentWidget(), w.get());
        QCOMPARE(w->toolBarArea(bar), Qt::TopToolBarArea);
        QCOMPARE(bar->geometry(), before);
        QVERIFY(bar->isVisible());
    }

    // A right-click on the toolbar, or on one of its buttons, must not offer
    // to hide it: the window has no menu bar that could bring it back. The
    // click goes in through the window, so the toolkit routes it as it would
    // a user's: to the widget under the pointer and up through its parents
    // to the window's own toolbar menu. When a menu does pop up, the user
    // picks its first entry (the toolbar's unlabelled toggle, where one is
    // offered).
    void toolbarStaysAfterContextMenu_data()
    {
        QTest::addColumn<int>("target"); // -1, -2: the toolbar's left, right end; else a button's action index
        QTest::newRow("toolbar, left end") << -1;
        QTest::newRow("toolbar, right end") << -2;
        QTest::newRow("back button") << 0;
        QTest::newRow("mail button") << 3;
    }

    void toolbarStaysAfterContextMenu()
    {
        QFETCH(int, target);
        auto w = settledWindow();
        QVERIFY(w);
        auto *bar = w->findChild<QToolBar *>();
        QVERIFY(bar && bar->isVisible());
        QPoint at; // in the toolbar's coordinates
        if (target == -1)
            at = QPoint(1, bar->height() / 2);
        else if (target == -2)
            at = QPoint(bar->width() - 2, bar->height() / 2);
        else
            at = bar->widgetForAction(bar->actions().at(target))->geometry().center();
        QCOMPARE(bar->childAt(at) == nullptr, target < 0); // the toolbar itself, or a button, is hit

        bool menuShown = false;
        QTimer chooser;
        connect(&chooser, &QTimer::timeout, [&] {
            if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
                menuShown = true;
                const QList<QAction *> entries = menu->actions();
                if (!entries.isEmpty())
                    entries.first()->trigger();
                menu->close();
            }
        });
        chooser.start(50);
        QTest::mouseClick(w->windowHandle(), Qt::RightButton, Qt::NoModifier, bar->mapTo(w.get(), at));
        QTest::qWait(200);
        chooser.stop();

        QVERIFY(!menuShown);
        QVERIFY(bar->isVisible());
        QVERIFY(w->searchBar->isVisible());
        QCOMPARE(bar->parentWidget(), w.get());
    }

    void closeDownToOne()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QPointer<QWebEngineView> a = openTab(*w, QStringLiteral("/a"), QStringLiteral("A"));
        QPointer<QWebEngineView> b = openTab(*w, QStringLiteral("/b"), QStringLiteral("B"));
        QVERIFY(a && b);
        QCOMPARE(w->tabs->count(), 3);

        QVERIFY(pressCloseButton(*w, 2));
        QCOMPARE(w->tabs->count(), 2);
        QVERIFY(pressCloseButton(*w, 0));
        QCOMPARE(w->tabs->count(), 1);
        QCOMPARE(w->tabs->widget(0), a.data());

        // The last tab stays, whichever way the close is asked for.
        QVERIFY(pressCloseButton(*w, 0));
        w->close_current_tab(0);
        QCOMPARE(w->tabs->count(), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(a);
        QCOMPARE(w->tabs->widget(0), a.data());
        QCOMPARE(w->tabs->currentIndex(), 0);
        QCOMPARE(w->tabs->tabText(0), QStringLiteral("Page A"));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);

        // A closed tab's view is destroyed once it is out of the tab widget.
        QTRY_VERIFY(b.isNull());
    }

    void closeNonCurrentTab()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *home = viewAt(*w, 0);
        const QString homeLabel = w->tabs->tabText(0);
        QPointer<QWebEngineView> a = openTab(*w, QStringLiteral("/a"), QStringLiteral("A"));
        QWebEngineView *b = openTab(*w, QStringLiteral("/b"), QStringLiteral("B"));
        QVERIFY(a && b);
        QCOMPARE(w->tabs->currentWidget(), b);

        QVERIFY(pressCloseButton(*w, 1));
        QCOMPARE(w->tabs->count(), 2);
        QCOMPARE(w->tabs->currentWidget(), b);
        QCOMPARE(w->tabs->widget(0), home);
        QCOMPARE(w->tabs->tabText(0), homeLabel);
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Page B"));
        QCOMPARE(b->url(), server.url(QStringLiteral("/b")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page B") + kSuffix);
        QTRY_VERIFY(a.isNull());

        // Closing the current tab lets the tab widget pick another one, and
        // the window title follows it.
        QVERIFY(pressCloseButton(*w, 1));
        QCOMPARE(w->tabs->count(), 1);
        QCOMPARE(w->tabs->currentWidget(), home);
        QCOMPARE(w->windowTitle(), home->page()->title() + kSuffix);
        QCOMPARE(w->searchBar->text(), home->url().toString());
    }

    void doubleClickTabBar()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QTabBar *bar = w->tabs->tabBar();

        // On a tab: nothing opens.
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
        QCOMPARE(w->tabs->count(), 1);

        // On the empty part of the bar: a new current last tab on the home
        // page without "www.".
        const QPoint empty(bar->width() - 10, bar->height() / 2);
        QCOMPARE(bar->tabAt(empty), -1);
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, empty);
        QCOMPARE(w->tabs->count(), 2);
        QCOMPARE(w->tabs->currentIndex(), 1);
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Blank"));
        QUrl home;
        home.setScheme(QStringLiteral("http"));
        home.setAuthority(QString::fromUtf8(zorva::siteHost));
        home.setPath(QStringLiteral("/search.html"));
        QCOMPARE(viewAt(*w, 1)->url(), home);
        QCOMPARE(w->windowTitle(), kSuffix);

        // On the new tab: still nothing.
        QTest::mouseDClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
        QCOMPARE(w->tabs->count(), 2);
    }

    void loadRelabelsItsTabAfterLeftTabsClose()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QVERIFY(openTab(*w, QStringLiteral("/a"), QStringLiteral("A")));
        QVERIFY(openTab(*w, QStringLiteral("/b"), QStringLiteral("B")));
        QWebEngineView *slow = openTab(*w, QStringLiteral("/slow"), QStringLiteral("Waiting"), false);
        QSignalSpy loaded(slow, &QWebEngineView::loadFinished);
        QCOMPARE(w->tabs->indexOf(slow), 3);

        // Close the two leftmost tabs while the slow page is still on its way.
        QVERIFY(pressCloseButton(*w, 0));
        QVERIFY(pressCloseButton(*w, 0));
        QCOMPARE(w->tabs->count(), 2);
        QVERIFY(loaded.isEmpty());
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Waiting"));

        QVERIFY(waitLoaded(loaded));
        QCOMPARE(w->tabs->indexOf(slow), 1);
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Slow Page"));
        QCOMPARE(w->tabs->tabText(0), QStringLiteral("Page B"));
    }

    void closedViewRelabelsNothing()
    {
        auto w = settledWindow();
        QVERIFY(w);
        const QString homeLabel = w->tabs->tabText(0);
        const int slowBefore = server.served(QStringLiteral("/slow"));
        const int askedBefore = server.requested(QStringLiteral("/slow"));
        QPointer<QWebEngineView> slow =
            openTab(*w, QStringLiteral("/slow"), QStringLiteral("Waiting"), false);
        QVERIFY(openTab(*w, QStringLiteral("/a"), QStringLiteral("A")));
        QTRY_VERIFY(server.requested(QStringLiteral("/slow")) > askedBefore);

        // The slow tab goes; the page A tab moves into its place.
        QVERIFY(pressCloseButton(*w, 1));
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Page A"));
        const QString field = w->searchBar->text();

        // Let the slow answer fall due and give a late notification time to arrive.
        QTRY_VERIFY_WITH_TIMEOUT(server.served(QStringLiteral("/slow")) > slowBefore, kLoadTimeout);
        QTest::qWait(500);
        QVERIFY(slow.isNull());
        QCOMPARE(w->tabs->count(), 2);
        QCOMPARE(w->tabs->tabText(0), homeLabel);
        QCOMPARE(w->tabs->tabText(1), QStringLiteral("Page A"));
        QCOMPARE(w->searchBar->text(), field);
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);
    }

    void failedLoadRelabels()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QUrl refused(QStringLiteral("http://127.0.0.1/nothing"));
        refused.setPort(refusedPort());
        w->add_new_tab(refused, QStringLiteral("Pending"));
        QWebEngineView *view = lastView(*w);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        QVERIFY(waitLoaded(loaded));
        QCOMPARE(loaded.first().first().toBool(), false);
        QVERIFY(w->tabs->tabText(1) != QLatin1String("Pending"));
        QCOMPARE(w->tabs->tabText(1), view->page()->title());
    }

    // A finished load relabels its tab only when the page's title has
    // changed: setting the same label again repaints the whole tab bar for
    // nothing (on every reload, for one). The tab bar's paint events show
    // whether it was touched.
    void relabelsOnlyOnNewTitle_data()
    {
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("repaints");
        QTest::newRow("same title") << QStringLiteral("/a") << QStringLiteral("Page A") << false;
        QTest::newRow("new title") << QStringLiteral("/b") << QStringLiteral("Page B") << true;
    }

    void relabelsOnlyOnNewTitle()
    {
        QFETCH(QString, next);
        QFETCH(QString, label);
        QFETCH(bool, repaints);
        auto w = settledWindow();
        QVERIFY(w);
        QVERIFY(browseTo(*w, server.url(QStringLiteral("/a"))));
        QCOMPARE(w->tabs->tabText(0), QStringLiteral("Page A"));
        QTest::qWait(300); // the first relabel has been painted

        PaintCounter paints(w->tabs->tabBar());
        QUrl url = server.url(next);
        url.setQuery(QStringLiteral("again"));
        QVERIFY(browseTo(*w, url));
        QTest::qWait(300); // time for a repaint to be delivered
        QCOMPARE(w->tabs->tabText(0), label);
        QCOMPARE(w->tabs->tabToolTip(0), label);
        QCOMPARE(paints.count > 0, repaints);
    }

    // What the X server shows of the window: the page of the tab in front
    // fills its view, switching tabs brings the other page onto the screen,
    // and the tab bar and the toolbar's buttons look on the screen as they
    // draw themselves.
    void pagesShowOnScreen()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QVERIFY(openColourTab(*w, "3366cc"));
        QWebEngineView *orange = openColourTab(*w, "cc6633");
        QVERIFY(orange);
        const QPoint middle = orange->mapTo(w.get(), orange->rect().center());
        QTRY_COMPARE_WITH_TIMEOUT(shownAt(w.get(), middle), QRgb(0xcc6633), kLoadTimeout);

        clickTab(*w, 1);
        QTRY_COMPARE_WITH_TIMEOUT(shownAt(w.get(), middle), QRgb(0x3366cc), kLoadTimeout);
        clickTab(*w, 2);
        QTRY_COMPARE_WITH_TIMEOUT(shownAt(w.get(), middle), QRgb(0xcc6633), kLoadTimeout);

        QTest::qWait(200); // the tab bar's last repaint is on the screen
        const QImage shot = w->screen()->grabWindow(w->winId()).toImage().convertToFormat(QImage::Format_RGB32);
        auto *bar = w->findChild<QToolBar *>();
        QVERIFY(bar);
        for (QWidget *widget : {static_cast<QWidget *>(w->tabs->tabBar()), static_cast<QWidget *>(bar)}) {
            QImage own = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
            QImage onScreen = shot.copy(QRect(widget->mapTo(w.get(), QPoint(0, 0)), own.size()));
            // The address field's cursor blinks: its place is left out.
            if (widget == bar) {
                const QRect field(w->searchBar->mapTo(bar, QPoint(0, 0)), w->searchBar->size());
                QPainter(&own).fillRect(field, Qt::black);
                QPainter(&onScreen).fillRect(field, Qt::black);
            }
            QCOMPARE(onScreen, own);
        }
    }

    void addressField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("handed");

        QTest::newRow("scheme kept") << "http://127.0.0.1:9/kept?q=1#top"
                                     << "http://127.0.0.1:9/kept?q=1#top";
        QTest::newRow("other scheme kept, no http added") << "about:blank"
                                                          << "about:blank";
        QTest::newRow("bare host becomes the path") << "zorva.localhost"
                                                    << "http:zorva.localhost";
        QTest::newRow("bare host with path") << "zorva.localhost/docs/a.html"
                                             << "http:zorva.localhost/docs/a.html";
        QTest::newRow("empty field") << ""
                                     << "http:";
        QTest::newRow("host:port with path") << "localhost:8080/x"
                                             << "http://localhost:8080/x";
        QTest::newRow("host:port") << "zorva.localhost:8080"
                                   << "http://zorva.localhost:8080";
        QTest::newRow("address:port with path") << "127.0.0.1:8080/a/b"
                                                << "http://127.0.0.1:8080/a/b";
        QTest::newRow("not a port: scheme kept") << "localhost:80a"
                                                 << "localhost:80a";
        QTest::newRow("colon after the path starts") << "zorva.localhost/a:8080"
                                                     << "http:zorva.localhost/a:8080";
        QTest::newRow("host:port with query") << "zorva.localhost:8080?q=1"
                                              << "http://zorva.localhost:8080?q=1";
        QTest::newRow("host:port with fragment") << "zorva.localhost:8080#top"
                                                 << "http://zorva.localhost:8080#top";
        QTest::newRow("host:port with path, trailing blank") << "zorva.localhost:8080/a "
                                                             << "http://zorva.localhost:8080/a";
        QTest::newRow("scheme, blanks around") << "  http://127.0.0.1:9/x\t"
                                               << "http://127.0.0.1:9/x";
        QTest::newRow("bare host, trailing blank") << "zorva.localhost "
                                                   << "http:zorva.localhost";
        QTest::newRow("only blanks") << "   "
                                     << "http:";
    }

    void addressField()
    {
        QFETCH(QString, typed);
        QFETCH(QString, handed);

        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *other = openTab(*w, QStringLiteral("/a"), QStringLiteral("A"));
        QVERIFY(other);
        // The first tab is the current one; the page A tab must not move.
        clickTab(*w, 0);
        QCOMPARE(w->tabs->currentIndex(), 0);

        w->searchBar->setText(typed);
        QTest::keyClick(w->searchBar, Qt::Key_Return);
        QCOMPARE(viewAt(*w, 0)->url().toString(), handed);
        QCOMPARE(other->url(), server.url(QStringLiteral("/a")));
    }

    // Typed with blanks around it, an address still loads its page from the
    // server, and the field and the label show what came.
    void typedAddressLoadsPage_data()
    {
        QTest::addColumn<QString>("typed"); // %1: the page server's port
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("label");

        QTest::newRow("host:port with path, trailing blank") << "127.0.0.1:%1/a " << "/a" << "Page A";
        QTest::newRow("scheme, leading blank") << " http://127.0.0.1:%1/b" << "/b" << "Page B";
    }

    void typedAddressLoadsPage()
    {
        QFETCH(QString, typed);
        QFETCH(QString, path);
        QFETCH(QString, label);

        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *view = viewAt(*w, 0);
        const int before = server.requested(path);
        QSignalSpy loaded(view, &QWebEngineView::loadFinished);
        w->searchBar->setText(typed.arg(server.url(path).port()));
        QTest::keyClick(w->searchBar, Qt::Key_Return);
        QVERIFY(waitLoaded(loaded));

        QCOMPARE(loaded.first().first().toBool(), true);
        QCOMPARE(server.requested(path), before + 1);
        QCOMPARE(view->url(), server.url(path));
        QCOMPARE(w->tabs->tabText(0), label);
        QCOMPARE(w->searchBar->text(), server.url(path).toString());
    }

    void urlChangeInOtherTabKeepsTyping()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *moving =
            openTab(*w, QStringLiteral("/redirect-later"), QStringLiteral("R"), false);
        clickTab(*w, 0);
        QCOMPARE(w->tabs->currentIndex(), 0);

        // The user is typing when the other tab's page moves on.
        w->searchBar->setFocus();
        w->searchBar->clear();
        QTest::keyClicks(w->searchBar, QStringLiteral("half-typed"));
        QCOMPARE(w->searchBar->text(), QStringLiteral("half-typed"));

        const QUrl target = server.url(QStringLiteral("/b"));
        QTRY_COMPARE_WITH_TIMEOUT(moving->url(), target, kLoadTimeout);
        QTest::qWait(200);
        QCOMPARE(w->searchBar->text(), QStringLiteral("half-typed"));
        QCOMPARE(w->tabs->currentIndex(), 0);

        // Brought to the front, the moved tab shows where it went.
        clickTab(*w, 1);
        QCOMPARE(w->searchBar->text(), target.toString());
    }

    void switchingTabsShowsItsAddressAndRetitles()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *home = viewAt(*w, 0);
        const QString a = server.url(QStringLiteral("/a")).toString();
        const QString b = server.url(QStringLiteral("/b")).toString();
        QVERIFY(openTab(*w, QStringLiteral("/a"), QStringLiteral("A")));
        QVERIFY(openTab(*w, QStringLiteral("/b"), QStringLiteral("B")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page B") + kSuffix);
        QCOMPARE(w->searchBar->text(), b);
        w->searchBar->setText(QStringLiteral("typed, not sent"));

        clickTab(*w, 1);
        QCOMPARE(w->tabs->currentIndex(), 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);
        QCOMPARE(w->searchBar->text(), a);

        // Return now loads the shown address into the tab in front, not the
        // address of the tab that was in front before.
        QSignalSpy reloaded(viewAt(*w, 1), &QWebEngineView::loadFinished);
        QTest::keyClick(w->searchBar, Qt::Key_Return);
        QVERIFY(waitLoaded(reloaded));
        QCOMPARE(viewAt(*w, 1)->url().toString(), a);

        clickTab(*w, 0);
        QCOMPARE(w->windowTitle(), home->page()->title() + kSuffix);
        QCOMPARE(w->searchBar->text(), home->url().toString());
        clickTab(*w, 2);
        QCOMPARE(w->windowTitle(), QStringLiteral("Page B") + kSuffix);
        QCOMPARE(w->searchBar->text(), b);

        // A new tab that has no address yet empties the field.
        w->searchBar->setText(QStringLiteral("typed again"));
        w->add_new_tab(QUrl(), QStringLiteral("Nothing"));
        QCOMPARE(w->tabs->currentIndex(), 3);
        QCOMPARE(w->searchBar->text(), QString());
    }

    void emptyPageTitle()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QVERIFY(openTab(*w, QStringLiteral("/a"), QStringLiteral("A")));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);
        // A new tab becomes current while its page has no title yet.
        w->add_new_tab(server.url(QStringLiteral("/b")), QStringLiteral("B"));
        QCOMPARE(lastView(*w)->page()->title(), QString());
        QCOMPARE(w->windowTitle(), kSuffix);

        // A page without a <title>, once loaded: the engine then reports a
        // title of its own for it (the page's address), and the label and
        // the window title show what it reports, never the tab's old label.
        QWebEngineView *untitled = openTab(*w, QStringLiteral("/untitled"), QStringLiteral("U"));
        QVERIFY(untitled);
        const QString reported = untitled->page()->title();
        QTRY_COMPARE(w->windowTitle(), reported + kSuffix);
        QCOMPARE(w->tabs->tabText(w->tabs->indexOf(untitled)), reported);
        QCOMPARE(w->tabs->tabToolTip(w->tabs->indexOf(untitled)), reported);
    }

    // A long page title is elided in its tab, within a maximum width; the
    // tool tip and the window title keep it whole.
    void longTitleIsElided_data()
    {
        QTest::addColumn<bool>("newTab");
        QTest::newRow("the only tab") << false;
        QTest::newRow("a second tab") << true;
    }

    void longTitleIsElided()
    {
        QFETCH(bool, newTab);
        auto w = settledWindow();
        QVERIFY(w);
        const QString title = QStringLiteral("Wide").repeated(75);
        int at = 0;
        if (newTab) {
            QVERIFY(openTab(*w, QStringLiteral("/long"), QStringLiteral("L")));
            at = 1;
        } else {
            QVERIFY(browseTo(*w, server.url(QStringLiteral("/long"))));
        }
        QCOMPARE(w->tabs->tabText(at), title);
        QCOMPARE(w->tabs->tabToolTip(at), title);
        QCOMPARE(w->windowTitle(), title + kSuffix);

        QTabBar *bar = w->tabs->tabBar();
        QTRY_VERIFY(bar->tabRect(at).width() <= Zorvapathwick::max_tab_width);
        QVERIFY(bar->tabRect(at).right() < w->width());
        QVERIFY(bar->sizeHint().width() < w->width());
    }

    void titleFollowsCurrentPage()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QVERIFY(openTab(*w, QStringLiteral("/a"), QStringLiteral("A")));
        QWebEngineView *page = openTab(*w, QStringLiteral("/retitle"), QStringLiteral("R"));
        QVERIFY(page);
        // The tab became current before its load finished; the title caught up.
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("Before") + kSuffix);

        page->page()->runJavaScript(QStringLiteral("document.title = 'After'"));
        QTRY_COMPARE(w->windowTitle(), QStringLiteral("After") + kSuffix);

        // A page that is not shown does not retitle the window.
        clickTab(*w, 1);
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);
        QSignalSpy retitled(page, &QWebEngineView::titleChanged);
        page->page()->runJavaScript(QStringLiteral("document.title = 'Hidden'"));
        QVERIFY(retitled.wait(kLoadTimeout));
        QCOMPARE(w->windowTitle(), QStringLiteral("Page A") + kSuffix);
    }

    void backAndForwardActOnCurrentTab()
    {
        auto w = settledWindow();
        QVERIFY(w);
        const QUrl a = server.url(QStringLiteral("/a"));
        const QUrl b = server.url(QStringLiteral("/b"));
        QWebEngineView *x = openTab(*w, QStringLiteral("/a"), QStringLiteral("X"));
        QVERIFY(x);
        QVERIFY(browseTo(*w, b));
        QWebEngineView *y = openTab(*w, QStringLiteral("/a"), QStringLiteral("Y"));
        QVERIFY(y);
        QVERIFY(browseTo(*w, b));
        QCOMPARE(x->url(), b);
        QCOMPARE(y->url(), b);

        clickTab(*w, 1);
        QVERIFY(pressToolButton(*w, QStringLiteral("\u2190")));
        QTRY_COMPARE_WITH_TIMEOUT(x->url(), a, kLoadTimeout);
        QCOMPARE(y->url(), b);

        clickTab(*w, 2);
        QVERIFY(pressToolButton(*w, QStringLiteral("\u2190")));
        QTRY_COMPARE_WITH_TIMEOUT(y->url(), a, kLoadTimeout);
        QVERIFY(pressToolButton(*w, QStringLiteral("\u2192")));
        QTRY_COMPARE_WITH_TIMEOUT(y->url(), b, kLoadTimeout);
        QCOMPARE(x->url(), a);

        clickTab(*w, 1);
        QVERIFY(pressToolButton(*w, QStringLiteral("\u2192")));
        QTRY_COMPARE_WITH_TIMEOUT(x->url(), b, kLoadTimeout);
        QCOMPARE(y->url(), b);
    }

    void reloadActsOnCurrentTab()
    {
        auto w = settledWindow();
        QVERIFY(w);
        QWebEngineView *x = openTab(*w, QStringLiteral("/counter"), QStringLiteral("X"));
        QWebEngineView *y = openTab(*w, QStringLiteral("/counter"), QStringLiteral("Y"));
        QVERIFY(x && y);
        const QString xTitle = x->page()->title();
        const QString yTitle = y->page()->title();
        QVERIFY(xTitle.startsWith(QLatin1String("Hit ")));
        QVERIFY(xTitle != yTitle);
        const int hits = server.requested(QStringLiteral("/counter"));

        clickTab(*w, 1);
        QSignalSpy reloaded(x, &QWebEngineView::loadFinished);
        QVERIFY(pressToolButton(*w, QStringLiteral("\u21BB")));
        QVERIFY(waitLoaded(reloaded));
        QCOMPARE(server.requested(QStringLiteral("/counter")), hits + 1);
        QCOMPARE(x->page()->title(), QStringLiteral("Hit %1").arg(hits + 1));
        QCOMPARE(w->tabs->tabText(1), x->page()->title());
        QCOMPARE(y->page()->title(), yTitle);
    }

    void mailButtonTwice()
    {
        auto w = settledWindow();
        QVERIFY(w);
        const QSet<ZorvaMail *> before = openMailWindows();

        auto capture = std::make_unique<zorva::test::StdoutCapture>();

        // Nothing may fail while standard output is captured: the test log
        // writes there too.
        const bool pressedFirst = pressToolButton(*w, QStringLiteral("\u2709"));
        const QStringList afterFirst = debugLines(capture->take());
        const QSet<ZorvaMail *> one = openMailWindows() - before;
        ZorvaMail *slotAfterFirst = w->mail_window.data();
        const bool pressedSecond = pressToolButton(*w, QStringLiteral("\u2709"));
        const QStringList afterSecond = debugLines(capture->take());
        const QSet<ZorvaMail *> two = openMailWindows() - before;
        capture.reset();
        QVERIFY(pressedFirst && pressedSecond);

        const QStringList line{QStringLiteral("DBG: func: self.mailOpen")};
        QCOMPARE(afterFirst, line);
        QCOMPARE(afterSecond, line);

        QCOMPARE(one.size(), 1);
        QCOMPARE(two.size(), 2);
        QVERIFY(two.contains(*one.begin()));
        ZorvaMail *first = *one.begin();
        ZorvaMail *second = *(two - one).begin();
        QCOMPARE(slotAfterFirst, first);
        QCOMPARE(w->mail_window.data(), second);
        for (ZorvaMail *mail : two) {
            QVERIFY(mail->isWindow());
            QCOMPARE(mail->parentWidget(), nullptr);
            QVERIFY(mail->testAttribute(Qt::WA_DeleteOnClose));
        }

        // Both stay open on their own; closing releases them and empties the slot.
        QPointer<ZorvaMail> firstAlive(first);
        second->close();
        QTRY_VERIFY(w->mail_window.isNull());
        QVERIFY(firstAlive && firstAlive->isVisible());
        firstAlive->close();
        QTRY_VERIFY(firstAlive.isNull());
    }

    // Windows opened the way the user opens them, the browser by the hub's
    // opener and a mail window by the browser's mail button, are released
    // with all they hold once closed.
    void closedWindowReleasesViews()
    {
        MainWindow hub;
        auto capture = std::make_unique<zorva::test::StdoutCapture>();
        hub.pathwickOpen();
        capture.reset();
        QPointer<Zorvapathwick> window = hub.pathwick_window.data();
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        QPointer<QWebEngineView> first = viewAt(*window, 0);
        QPointer<QWebEngineView> second = openTab(*window, QStringLiteral("/a"), QStringLiteral("A"));
        QVERIFY(first && second);

        capture = std::make_unique<zorva::test::StdoutCapture>();
        const bool pressed = pressToolButton(*window, QStringLiteral("\u2709"));
        capture.reset();
        QVERIFY(pressed);
        QPointer<ZorvaMail> mail = window->mail_window.data();
        QVERIFY(mail && mail->isVisible());
        QPointer<QTextEdit> mailView = mail->mail_view;
        mail->close();
        QTRY_VERIFY(mail.isNull());
        QVERIFY(mailView.isNull());
        QVERIFY(window->mail_window.isNull());

        window->close();
        QTRY_VERIFY(window.isNull());
        QVERIFY(first.isNull());
        QVERIFY(second.isNull());
        QVERIFY(hub.pathwick_window.isNull());
    }
};

ZORVA_TEST_MAIN(TestPathwick)

#include "tst_pathwick.moc"
