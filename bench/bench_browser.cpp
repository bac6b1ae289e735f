// Times the browser window against two peers in the same run: a bare
// QWebEngineView shown as a window of its own ("top-level view"), and a
// plain QMainWindow holding one QWebEngineView as its central widget ("view
// in a window"), as a web view sits in any real window. The ratio against
// the view in a window is the cost of Pathwick's window around the engine.
//
// Three figures (and, for comparison, what one repaint of the address field
// or the tab bar costs in Pathwick's window):
//   open       construct and show a window (each starting the home page
//              load, as Pathwick's first tab does) until it is exposed;
//   load       a local page: from the load's trigger (Return in Pathwick's
//              address field, setUrl for the peers) until loadFinished;
//   on screen  from the same trigger until the first frame on the X server
//              that shows the page: the page fills its view with a colour
//              (one of two, taking turns, so every load changes it), and a
//              thread of this program with an X connection of its own reads
//              a few pixels in the middle of the view after every drawing
//              there (DAMAGE) until they have the page's colour.
//
// To keep each side from paying for the others' leftover work, every load
// and every open waits until the screen has gone idle first (nothing drawn
// anywhere for a while), and the three sides take turns at going first. The
// address is typed into Pathwick's field before the clock starts: only
// Return is timed. The three windows stand side by side, none covering
// another.
//
// Pages come from an in-process HTTP server on 127.0.0.1. Every window starts
// on the site's home page, so this refuses to run unless the build's site
// host is a loopback name (-DZORVA_SITE_HOST=zorva.localhost). Run it on an
// X server of at least 1900x1180 without a window manager, e.g.
//   tests/support/with-xvfb.sh build-test/bench/bench_browser [--rounds N] [--raw]

#include "benchsupport.h"

#include "browser/zorvapathwick.h"
#include "common/siteurls.h"
#include "common/webengineenvironment.h"
#include "pageserver.h"

#include "common/zorvaconfig.h"

#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QRect>
#include <QScreen>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QWebEngineView>

#include <xcb/damage.h>
#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include <poll.h>
#include <unistd.h>

namespace {

const int kTimeoutMs = 15000;
// The screen counts as idle once nothing has been drawn for this long.
const int kQuietMs = 150;
// A settle never waits longer than this (a blinking cursor keeps drawing).
const int kSettleLimitMs = 3000;

using zorva::bench::Spread;
using zorva::bench::spread;

qint64 nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
}

double msBetween(qint64 from, qint64 to)
{
    return double(to - from) / 1e6;
}

// Runs the event loop until a condition holds, looked at whenever poke() is
// called (from this thread or, queued, from another), or until a time-out.
class Waiter : public QObject
{
public:
    bool waitFor(const std::function<bool()> &done, int timeoutMs)
    {
        if (done())
            return true;
        QEventLoop loop;
        m_loop = &loop;
        m_done = done;
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        m_loop = nullptr;
        m_done = nullptr;
        return done();
    }

    void poke()
    {
        if (m_loop && m_done && m_done())
            m_loop->quit();
    }

private:
    QEventLoop *m_loop = nullptr;
    std::function<bool()> m_done;
};

// Watches the X server from a thread of its own: the time of the last drawing
// anywhere on the screen, and, once armed, the first moment a small rectangle
// of the screen shows a wanted colour.
class ScreenWatch
{
public:
    explicit ScreenWatch(Waiter &waiter) : m_waiter(waiter) {}

    ~ScreenWatch()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_conn)
            xcb_disconnect(m_conn);
    }

    bool start()
    {
        int screenNumber = 0;
        m_conn = xcb_connect(nullptr, &screenNumber);
        if (xcb_connection_has_error(m_conn)) {
            std::fprintf(stderr, "bench_browser: cannot connect to the X display\n");
            return false;
        }
        xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_conn));
        for (int i = 0; i < screenNumber; ++i)
            xcb_screen_next(&it);
        m_root = it.data->root;
        if (it.data->root_depth != 24) {
            std::fprintf(stderr, "bench_browser: the screen must have depth 24 (it has %d)\n",
                         it.data->root_depth);
            return false;
        }
        const xcb_query_extension_reply_t *damage = xcb_get_extension_data(m_conn, &xcb_damage_id);
        if (!damage || !damage->present) {
            std::fprintf(stderr, "bench_browser: the X server has no DAMAGE extension\n");
            return false;
        }
        m_damageNotify = uint8_t(damage->first_event + XCB_DAMAGE_NOTIFY);
        free(xcb_damage_query_version_reply(m_conn, xcb_damage_query_version(m_conn, 1, 1), nullptr));
        // Raw rectangles on the root: every drawing anywhere, child windows
        // included, as it happens.
        xcb_damage_create(m_conn, xcb_generate_id(m_conn), m_root, XCB_DAMAGE_REPORT_LEVEL_RAW_RECTANGLES);
        xcb_flush(m_conn);
        if (xcb_connection_has_error(m_conn))
            return false;
        m_lastDrawing = nowNs();
        m_thread = std::thread([this] { run(); });
        return true;
    }

    // From now on, the first moment `probe` (root coordinates) shows `rgb`
    // is recorded; seenAt() is 0 until then.
    void arm(const QRect &probe, QRgb rgb)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_probe = probe;
        m_rgb = rgb;
        m_seenAt = 0;
        m_armed = true;
    }

    void disarm()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_armed = false;
    }

    qint64 seenAt() const { return m_seenAt; }
    qint64 lastDrawing() const { return m_lastDrawing; }

private:
    void run()
    {
        qint64 lastLook = 0;
        while (!m_stop) {
            pollfd pfd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            poll(&pfd, 1, 2);
            const qint64 at = nowNs();
            QRect probe;
            bool armed = false;
            {
                std::lock_guard<std::mutex> lock(m_mutex);
                armed = m_armed;
                probe = m_probe;
            }
            bool drawnOnProbe = false;
            while (xcb_generic_event_t *e = xcb_poll_for_event(m_conn)) {
                if ((e->response_type & 0x7f) == m_damageNotify) {
                    m_lastDrawing = at;
                    auto *d = reinterpret_cast<xcb_damage_notify_event_t *>(e);
                    if (QRect(d->area.x, d->area.y, d->area.width, d->area.height).intersects(probe))
                        drawnOnProbe = true;
                }
                free(e);
            }
            if (xcb_connection_has_error(m_conn)) {
                std::fprintf(stderr, "bench_browser: lost the X connection\n");
                std::abort();
            }
            // Looks after every drawing on the probe, and every 10 ms besides
            // in case a drawing went unreported.
            if (armed && (drawnOnProbe || at - lastLook > 10'000'000)) {
                lastLook = at;
                if (probeShows(probe)) {
                    {
                        std::lock_guard<std::mutex> lock(m_mutex);
                        if (!m_armed)
                            continue;
                        m_armed = false;
                        m_seenAt = at;
                    }
                    QMetaObject::invokeMethod(&m_waiter, [this] { m_waiter.poke(); }, Qt::QueuedConnection);
                }
            }
        }
    }

    bool probeShows(const QRect &probe)
    {
        QRgb rgb;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            rgb = m_rgb;
        }
        xcb_get_image_reply_t *image = xcb_get_image_reply(
                m_conn,
                xcb_get_image(m_conn, XCB_IMAGE_FORMAT_Z_PIXMAP, m_root, int16_t(probe.x()), int16_t(probe.y()),
                              uint16_t(probe.width()), uint16_t(probe.height()), ~0u),
                nullptr);
        if (!image)
            return false;
        const int length = xcb_get_image_data_length(image);
        const uint8_t *data = xcb_get_image_data(image);
        bool all = length == probe.width() * probe.height() * 4;
        // 32 bits a pixel, blue first.
        for (int i = 0; all && i + 3 < length; i += 4) {
            all = std::abs(data[i] - qBlue(rgb)) <= 2 && std::abs(data[i + 1] - qGreen(rgb)) <= 2 &&
                  std::abs(data[i + 2] - qRed(rgb)) <= 2;
        }
        free(image);
        return all;
    }

    Waiter &m_waiter;
    xcb_connection_t *m_conn = nullptr;
    xcb_window_t m_root = XCB_NONE;
    uint8_t m_damageNotify = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<qint64> m_lastDrawing{0};
    std::atomic<qint64> m_seenAt{0};
    std::mutex m_mutex;
    bool m_armed = false;
    QRect m_probe;
    QRgb m_rgb = 0;
};

// Waits until nothing has been drawn on the screen for kQuietMs (at least
// that long, at most kSettleLimitMs), running the event loop meanwhile.
void settle(const ScreenWatch &watch)
{
    const qint64 start = nowNs();
    QTest::qWait(kQuietMs);
    while (msBetween(watch.lastDrawing(), nowNs()) < kQuietMs && msBetween(start, nowNs()) < kSettleLimitMs)
        QTest::qWait(10);
}

// One side of the comparison: a shown window and the view whose loads are timed.
struct Side
{
    const char *name;
    QWidget *window;
    QWebEngineView *view;
    std::function<void(const QUrl &)> prepare; // before the clock: typing the address
    std::function<void(const QUrl &)> trigger; // timed: what starts the load
    std::vector<double> load, shown;
};

// 8x8 pixels in the middle of the view, in root (screen) coordinates.
QRect probeOf(QWebEngineView *view)
{
    const QPoint centre = view->mapToGlobal(view->rect().center());
    return {centre - QPoint(4, 4), QSize(8, 8)};
}

// Times one load of `colour`'s page in `side`; false if it did not finish
// or never showed.
bool timeLoad(Waiter &waiter, ScreenWatch &watch, PageServer &server, Side &side, int round, bool keep)
{
    const char *colours[] = {"3366cc", "cc6633"};
    const char *colour = colours[round % 2];
    QUrl url = server.url(QStringLiteral("/colour"));
    url.setQuery(QStringLiteral("c=%1&r=%2").arg(QLatin1String(colour)).arg(round));

    side.prepare(url);
    settle(watch);

    qint64 finishedAt = 0;
    const auto connection = QObject::connect(side.view, &QWebEngineView::loadFinished, &waiter, [&] {
        if (!finishedAt)
            finishedAt = nowNs();
        waiter.poke();
    });
    watch.arm(probeOf(side.view), QRgb(0xff000000u | std::strtoul(colour, nullptr, 16)));
    const qint64 start = nowNs();
    side.trigger(url);
    const bool done = waiter.waitFor([&] { return finishedAt && watch.seenAt(); }, kTimeoutMs);
    watch.disarm();
    QObject::disconnect(connection);
    if (!done) {
        std::fprintf(stderr, "bench_browser: %s: the page %s\n", side.name,
                     finishedAt ? "finished loading but never showed" : "did not finish loading");
        return false;
    }
    if (keep) {
        side.load.push_back(msBetween(start, finishedAt));
        side.shown.push_back(msBetween(start, watch.seenAt()));
    }
    return true;
}

// Constructs and shows a window, timing until the window system has exposed
// it; -1 if it was not. Destroys the window.
double timeOpen(const std::function<QWidget *()> &make)
{
    const qint64 start = nowNs();
    QWidget *w = make();
    w->show();
    const bool exposed = QTest::qWaitForWindowExposed(w, kTimeoutMs);
    const double ms = msBetween(start, nowNs());
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exposed ? ms : -1;
}

QMainWindow *viewInWindow(const QRect &geometry, QWebEngineView **view = nullptr)
{
    auto *w = new QMainWindow;
    w->setGeometry(geometry);
    auto *v = new QWebEngineView;
    w->setCentralWidget(v);
    if (view)
        *view = v;
    return w;
}

void printRow(const char *what, const std::vector<double> &ms)
{
    const Spread s = spread(ms);
    std::printf("  %-26s %8.2f %8.2f %8.2f %8.2f %8.2f\n", what, s.median, s.q1, s.q3, s.min, s.max);
}

void printRatios(double ours, double embedded, double topLevel)
{
    std::printf("  %-26s %8.3f x the view in a window, %.3f x the top-level view\n", "ratio of medians",
                ours / embedded, ours / topLevel);
}

void printRaw(const char *what, const std::vector<double> (&sides)[3])
{
    for (size_t i = 0; i < sides[0].size(); ++i)
        std::printf("  %-10s round %2zu   %8.2f %8.2f %8.2f\n", what, i + 1, sides[0][i], sides[1][i],
                    sides[2][i]);
}

} // namespace

int main(int argc, char *argv[])
{
    int rounds = 25;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 5) {
            rounds = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            std::fprintf(stderr,
                         "usage: %s [--rounds N] [--raw]   (N >= 5, default 25; --raw prints every round)\n",
                         argv[0]);
            return 2;
        }
    }
    if (!zorva::bench::siteHostIsLoopback("bench_browser"))
        return 2;
    // The engine starts as in the program itself.
    zorva::prepareWebEngineEnvironment();
    QApplication app(argc, argv);

    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    if (screen.width() < 1900 || screen.height() < 1180 || QGuiApplication::primaryScreen()->devicePixelRatio() != 1) {
        std::fprintf(stderr, "bench_browser: needs a screen of at least 1900x1180 at scale 1 (this one is %dx%d)\n",
                     screen.width(), screen.height());
        return 2;
    }

    PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_browser: cannot listen on 127.0.0.1\n");
        return 1;
    }
    Waiter waiter;
    ScreenWatch watch(waiter);
    if (!watch.start())
        return 1;

    // Side by side, none covering another: Pathwick, the view in a window,
    // the top-level view. All three are 900x500 (Pathwick's own size).
    const QRect oursAt(20, 40, 900, 500), embeddedAt(980, 40, 900, 500), topLevelAt(20, 640, 900, 500);

    // Opening: one warm-up round (the engine's start), then the rounds, the
    // three sides taking turns at going first.
    const std::function<QWidget *()> makers[3] = {
        [] { return new Zorvapathwick; },
        [&] {
            QWebEngineView *v = nullptr;
            QMainWindow *w = viewInWindow(embeddedAt, &v);
            v->setUrl(zorva::homePageUrl(true));
            return w;
        },
        [&] {
            auto *v = new QWebEngineView;
            v->setGeometry(topLevelAt);
            v->setUrl(zorva::homePageUrl(true));
            return v;
        },
    };
    std::vector<double> open[3];
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            const int which = (round + k) % 3;
            settle(watch);
            const double ms = timeOpen(makers[which]);
            if (ms < 0) {
                std::fprintf(stderr, "bench_browser: a window was not shown\n");
                return 1;
            }
            if (round > 0)
                open[which].push_back(ms);
        }
    }

    // Loading: the three windows shown at once, each settled on its failed
    // home page load before the first round.
    Zorvapathwick window;
    window.setGeometry(oursAt);
    window.show();
    QWebEngineView *embeddedView = nullptr;
    std::unique_ptr<QMainWindow> embedded(viewInWindow(embeddedAt, &embeddedView));
    embeddedView->setUrl(zorva::homePageUrl(true));
    embedded->show();
    QWebEngineView topLevel;
    topLevel.setGeometry(topLevelAt);
    topLevel.setUrl(zorva::homePageUrl(true));
    topLevel.show();
    if (!QTest::qWaitForWindowExposed(&window, kTimeoutMs) || !QTest::qWaitForWindowExposed(embedded.get(), kTimeoutMs) ||
        !QTest::qWaitForWindowExposed(&topLevel, kTimeoutMs)) {
        std::fprintf(stderr, "bench_browser: the windows were not shown\n");
        return 1;
    }
    QTest::qWait(1000);

    auto *tab = qobject_cast<QWebEngineView *>(window.tabs->currentWidget());
    const auto noTyping = [](const QUrl &) {};
    Side sides[3] = {
        {"Pathwick", &window, tab, [&](const QUrl &url) { window.searchBar->setText(url.toString()); },
         [&](const QUrl &) { QTest::keyClick(window.searchBar, Qt::Key_Return); }, {}, {}},
        {"view in a window", embedded.get(), embeddedView, noTyping,
         [&](const QUrl &url) { embeddedView->setUrl(url); }, {}, {}},
        {"top-level view", &topLevel, &topLevel, noTyping, [&](const QUrl &url) { topLevel.setUrl(url); }, {}, {}},
    };
    for (int round = 0; round <= rounds; ++round) {
        for (int k = 0; k < 3; ++k) {
            Side &side = sides[(round + k) % 3];
            if (!timeLoad(waiter, watch, server, side, round, round > 0))
                return 1;
        }
    }

    // What one repaint of a part of Pathwick's window costs: painted and
    // flushed to the X server at once (QWidget::repaint), with the screen
    // idle before each. For comparison, not a target: where the page view
    // shares the window's surface, each flush composes the whole window.
    std::vector<double> repaintField, repaintTabs;
    for (int round = 0; round <= rounds; ++round) {
        for (auto *pair : {&repaintField, &repaintTabs}) {
            QWidget *part = pair == &repaintField ? static_cast<QWidget *>(window.searchBar)
                                                  : static_cast<QWidget *>(window.tabs->tabBar());
            settle(watch);
            const qint64 start = nowNs();
            part->repaint();
            if (round > 0)
                pair->push_back(msBetween(start, nowNs()));
        }
    }

    std::printf("bench_browser: %d rounds after one warm-up; wall-clock ms; the screen idle (nothing drawn for "
                "%d ms) before every turn\n",
                rounds, kQuietMs);
    std::printf("  %-26s %8s %8s %8s %8s %8s\n", "", "median", "q1", "q3", "min", "max");
    std::printf("open window (construct + show until exposed)\n");
    printRow("Pathwick", open[0]);
    printRow("view in a window", open[1]);
    printRow("top-level view", open[2]);
    printRatios(spread(open[0]).median, spread(open[1]).median, spread(open[2]).median);
    std::printf("load local page (Return / setUrl until loadFinished)\n");
    for (const Side &s : sides)
        printRow(s.name, s.load);
    printRatios(spread(sides[0].load).median, spread(sides[1].load).median, spread(sides[2].load).median);
    std::printf("page on screen (Return / setUrl until the first frame showing it)\n");
    for (const Side &s : sides)
        printRow(s.name, s.shown);
    printRatios(spread(sides[0].shown).median, spread(sides[1].shown).median, spread(sides[2].shown).median);
    std::printf("one repaint in Pathwick's window (painted and flushed at once)\n");
    printRow("address field", repaintField);
    printRow("tab bar", repaintTabs);
    if (raw) {
        std::printf("every round (Pathwick, view in a window, top-level view)\n");
        printRaw("open", open);
        const std::vector<double> load[3] = {sides[0].load, sides[1].load, sides[2].load};
        const std::vector<double> shown[3] = {sides[0].shown, sides[1].shown, sides[2].shown};
        printRaw("load", load);
        printRaw("on screen", shown);
    }
    std::printf("targets: load and on screen <= 1.05 x the view in a window\n");
    return 0;
}
