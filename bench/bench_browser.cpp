// Times the browser window: building and showing a window, and loading a
// local page in its current tab through the address field. The peer is a
// bare QWebEngineView doing the same work (shown on its own, starting the
// same home page load; loading the same local page), measured in the same
// run, so the ratio is the cost of the window around the engine.
//
// Pages come from an in-process HTTP server on 127.0.0.1. Every window starts
// on the site's home page, so this refuses to run unless the build's site
// host is a loopback name (-DZORVA_SITE_HOST=zorva.localhost).

#include "benchsupport.h"

#include <siteurls.h>
#include "pageserver.h"
#include "zorvapathwick.h"

#include <zorvaconfig.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTest>
#include <QWebEngineView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

#include <unistd.h>

namespace {

const int kRounds = 15;
const int kTimeout = 15000;

struct Figures
{
    double first = 0;  // the very first round, engine start-up included
    double median = 0; // over the later rounds
    double best = 0;
};

Figures summarise(const std::vector<double> &ms)
{
    const zorva::bench::Figures rest = zorva::bench::summarise({ms.begin() + 1, ms.end()});
    return {ms.front(), rest.median, rest.best};
}

void print(const char *what, const Figures &ours, const Figures &peer)
{
    std::printf("%-34s first %8.2f ms   median %8.2f ms   best %8.2f ms\n", what, ours.first,
                ours.median, ours.best);
    std::printf("%-34s first %8.2f ms   median %8.2f ms   best %8.2f ms\n", "  peer (bare QWebEngineView)",
                peer.first, peer.median, peer.best);
    std::printf("%-34s median ratio %.2f\n", "", ours.median / peer.median);
}

double elapsedMs(const QElapsedTimer &t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

// Constructs and shows a widget, timing until the window system has exposed it.
double timeOpen(const std::function<QWidget *()> &make)
{
    QElapsedTimer t;
    t.start();
    QWidget *w = make();
    w->show();
    const bool exposed = QTest::qWaitForWindowExposed(w, kTimeout);
    const double ms = elapsedMs(t);
    delete w;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return exposed ? ms : -1;
}

// Times one load from the start call until loadFinished.
double timeLoad(QWebEngineView *view, const std::function<void()> &start)
{
    QSignalSpy finished(view, &QWebEngineView::loadFinished);
    QElapsedTimer t;
    t.start();
    start();
    if (!finished.wait(kTimeout))
        return -1;
    return elapsedMs(t);
}

bool anyFailed(const std::vector<double> &ms)
{
    return std::any_of(ms.begin(), ms.end(), [](double v) { return v < 0; });
}

} // namespace

int main(int argc, char *argv[])
{
    if (!zorva::bench::siteHostIsLoopback("bench_browser"))
        return 2;
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    PageServer server;
    if (!server.start()) {
        std::fprintf(stderr, "bench_browser: cannot listen on 127.0.0.1\n");
        return 1;
    }

    // Opening: alternate the two so that neither profits from going second.
    std::vector<double> openOurs, openPeer;
    for (int i = 0; i < kRounds; ++i) {
        openOurs.push_back(timeOpen([] { return new Zorvapathwick; }));
        openPeer.push_back(timeOpen([] {
            auto *v = new QWebEngineView;
            v->setGeometry(500, 500, 900, 500);
            v->setUrl(zorva::homePageUrl(true));
            return v;
        }));
    }

    // Loading a local page: the browser's current tab through the address
    // field and Return, against a bare view's setUrl. A query string that
    // changes every round keeps the cache out of it.
    Zorvapathwick window;
    window.show();
    auto *tab = qobject_cast<QWebEngineView *>(window.tabs->currentWidget());
    QWebEngineView bare;
    bare.setGeometry(500, 500, 900, 500);
    bare.show();
    if (!QTest::qWaitForWindowExposed(&window, kTimeout) || !QTest::qWaitForWindowExposed(&bare, kTimeout)) {
        std::fprintf(stderr, "bench_browser: the windows were not shown\n");
        return 1;
    }
    QTest::qWait(1000); // let the home page loads fail and settle

    std::vector<double> loadOurs, loadPeer;
    for (int i = 0; i < kRounds; ++i) {
        QUrl ours = server.url(QStringLiteral("/a"));
        ours.setQuery(QStringLiteral("w=%1").arg(i));
        loadOurs.push_back(timeLoad(tab, [&] {
            window.searchBar->setText(ours.toString());
            QTest::keyClick(window.searchBar, Qt::Key_Return);
        }));
        QUrl peer = server.url(QStringLiteral("/a"));
        peer.setQuery(QStringLiteral("v=%1").arg(i));
        loadPeer.push_back(timeLoad(&bare, [&] { bare.setUrl(peer); }));
    }

    if (anyFailed(openOurs) || anyFailed(openPeer) || anyFailed(loadOurs) || anyFailed(loadPeer)) {
        std::fprintf(stderr, "bench_browser: a window was not shown or a load did not finish\n");
        return 1;
    }

    std::printf("bench_browser: %d rounds each; times in wall-clock milliseconds\n", kRounds);
    print("open window (construct+show)", summarise(openOurs), summarise(openPeer));
    print("load local page", summarise(loadOurs), summarise(loadPeer));
    return 0;
}
