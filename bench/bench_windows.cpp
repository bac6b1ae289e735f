// Opening each tool window from the hub: the time from the click on the
// hub's button until the new window is shown, against a bare window with
// the same widgets opened by a click the same way, in the same run and the
// same process. The ratio is what each window's own code costs on top of
// the toolkit's cost of those widgets.
//
// "Shown" is the end of the window's first expose: the window system has
// mapped it, Qt has delivered the expose event and painted the window in
// answer to it (the expose event's handling includes that first paint). An
// event filter on the application spots the expose; the clock stops when
// the event loop comes back from handling it.
//
// The bare windows carry the real windows' widget trees (kinds, counts,
// texts, geometry; the browser's one web view starting the same page) with
// nothing connected to them: no handlers, no window slots, no title logic.
// They follow the windows as they are built at the time of writing; when a
// window gains or loses widgets, its bare twin here must follow. The real
// browser's page view has a native window of its own; the twin's view is a
// plain child widget, as the toolkit makes it, so the cost of that window
// shows in the ratio.
//
// Every window starts on the site's home page or the hub's, so this refuses
// to run unless the build's site host is a loopback name
// (-DZORVA_SITE_HOST=zorva.localhost). Run it on a display, e.g.
//   tests/support/with-xvfb.sh build/bench/bench_windows

#include "benchsupport.h"

#include "app/infowindows.h"
#include "app/mainwindow.h"
#include "browser/zorvapathwick.h"
#include "common/siteurls.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"

#include "common/zorvaconfig.h"

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFontDatabase>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWindow>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

const int kTimeoutMs = 30000;

// --- bare twins of the tool windows ------------------------------------------

QMainWindow *bareNotebook()
{
    auto *w = new QMainWindow;
    w->setGeometry(100, 100, 600, 400);
    auto *editor = new QPlainTextEdit;
    QFont fixedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixedFont.setPointSize(12);
    editor->setFont(fixedFont);
    auto *layout = new QVBoxLayout;
    layout->addWidget(editor);
    auto *container = new QWidget;
    container->setLayout(layout);
    w->setCentralWidget(container);
    w->setStatusBar(new QStatusBar);

    QToolBar *fileBar = w->addToolBar(QStringLiteral("File"));
    QMenu *fileMenu = w->menuBar()->addMenu(QStringLiteral("&File"));
    const char *const fileActions[][2] = {{"Open file", "Open file"},
                                          {"Save", "Save current page"},
                                          {"Save As", "Save current page to specified file"},
                                          {"Print", "Print current page"}};
    for (const auto &text : fileActions) {
        auto *a = new QAction(QString::fromLatin1(text[0]), w);
        a->setStatusTip(QString::fromLatin1(text[1]));
        fileMenu->addAction(a);
        fileBar->addAction(a);
    }
    QToolBar *editBar = w->addToolBar(QStringLiteral("Edit"));
    QMenu *editMenu = w->menuBar()->addMenu(QStringLiteral("&Edit"));
    const char *const editActions[][2] = {{"Undo", "Undo last change"},         {"Redo", "Redo last change"},
                                          {"Cut", "Cut selected text"},         {"Copy", "Copy selected text"},
                                          {"Paste", "Paste from clipboard"},    {"Select all", "Select all text"}};
    for (const auto &text : editActions) {
        auto *a = new QAction(QString::fromLatin1(text[0]), w);
        a->setStatusTip(QString::fromLatin1(text[1]));
        editBar->addAction(a);
        editMenu->addAction(a);
    }
    auto *wrap = new QAction(QStringLiteral("Wrap text to window"), w);
    wrap->setStatusTip(QStringLiteral("Check to wrap text to window"));
    wrap->setCheckable(true);
    wrap->setChecked(true);
    editMenu->addAction(wrap);
    w->setWindowTitle(QStringLiteral("Untitled - Zorva Notebook"));
    return w;
}

QMainWindow *barePathwick()
{
    auto *w = new QMainWindow;
    w->setGeometry(500, 500, 900, 500);
    auto *tabs = new QTabWidget(w);
    tabs->setDocumentMode(true);
    tabs->setTabsClosable(true);
    w->setCentralWidget(tabs);
    auto *bar = new QToolBar(w);
    w->addToolBar(bar);
    for (const char *glyph : {"\u2190", "\u2192", "\u21BB", "\u2709"})
        bar->addAction(new QAction(QString::fromUtf8(glyph), w));
    bar->addWidget(new QLineEdit(w));
    auto *view = new QWebEngineView;
    view->setUrl(zorva::homePageUrl(true));
    tabs->addTab(view, QStringLiteral("Pathwick Homepage"));
    return w;
}

QMainWindow *bareMail()
{
    auto *w = new QMainWindow;
    w->setWindowTitle(QStringLiteral("Zorva - Mail Client"));
    w->setGeometry(400, 300, 600, 500);
    auto *central = new QWidget(w);
    auto *layout = new QVBoxLayout(central);
    auto label = [&](const char *text) { layout->addWidget(new QLabel(QString::fromUtf8(text), central)); };
    auto line = [&](const char *placeholder) {
        auto *edit = new QLineEdit(central);
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        layout->addWidget(edit);
        return edit;
    };
    label("Imap Server");
    line("Imap server (imap.gmail.com)");
    layout->addWidget(new QPushButton(QStringLiteral("Load Inbox"), central));
    label("Inbox");
    layout->addWidget(new QListWidget(central));
    label("Message");
    auto *view = new QTextEdit(central);
    view->setReadOnly(true);
    layout->addWidget(view);
    label("smtpserver");
    line("Smtp server (smtp.gmail.com)");
    label("From");
    line("From (your email)");
    label("Password");
    line("Email password / app password")->setEchoMode(QLineEdit::Password);
    label("To");
    line("To");
    label("Subject");
    line("Subject");
    label("Message");
    auto *body = new QTextEdit(central);
    body->setPlaceholderText(QStringLiteral("Write your message..."));
    layout->addWidget(body);
    layout->addWidget(new QPushButton(QStringLiteral("Send Email"), central));
    w->setCentralWidget(central);
    return w;
}

// An information window's twin shows the same text, read off a real one.
template <typename Info>
std::function<QMainWindow *()> bareInfo()
{
    QString title, text;
    {
        Info real;
        title = real.windowTitle();
        if (auto *label = real.template findChild<QLabel *>())
            text = label->text();
    }
    return [title, text] {
        auto *w = new QMainWindow;
        w->setWindowTitle(title);
        w->setGeometry(500, 500, 500, 500);
        auto *central = new QWidget(w);
        auto *layout = new QVBoxLayout(central);
        auto *label = new QLabel(text, central);
        label->setTextFormat(Qt::PlainText);
        label->setAlignment(Qt::AlignCenter);
        layout->addWidget(label);
        w->setCentralWidget(central);
        return w;
    };
}

// --- timing -----------------------------------------------------------------

// Sees the expose events of all windows and ends a wait once the awaited
// window has been exposed.
class ExposeWatch : public QObject
{
public:
    ExposeWatch() { qApp->installEventFilter(this); }
    ~ExposeWatch() override { qApp->removeEventFilter(this); }

    QPointer<QWindow> awaited;
    bool seen = false;
    QEventLoop *loop = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && awaited && watched == awaited && awaited->isExposed()) {
            seen = true;
            // Returns once this event (and the paint it causes) is done.
            if (loop)
                loop->quit();
        }
        return false;
    }
};

// Clicks `button`, takes the window that `opened` then names, and returns
// the milliseconds until that window's first expose has been handled; -1
// when no window opened or it was not shown in time. Closes the window.
double clickToShown(ExposeWatch &watch, QPushButton *button, const std::function<QWidget *()> &opened)
{
    watch.seen = false;
    watch.awaited = nullptr;
    QEventLoop loop;
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(button, Qt::LeftButton);
    QPointer<QWidget> window = opened();
    if (!window || !window->windowHandle())
        return -1;
    watch.awaited = window->windowHandle();
    if (!window->windowHandle()->isExposed()) {
        watch.loop = &loop;
        QTimer::singleShot(kTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
        watch.loop = nullptr;
    }
    const double ms = watch.seen || window->windowHandle()->isExposed() ? double(clock.nsecsElapsed()) / 1e6 : -1;

    window->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Let the hub repaint where the window was, and a closed web view's
    // renderer go, before the next round.
    QTest::qWait(300);
    return ms;
}

using zorva::bench::Spread;
using zorva::bench::spread;

QPushButton *hubButton(MainWindow &hub, const char *label)
{
    for (QPushButton *b : hub.findChildren<QPushButton *>())
        if (b->text() == QLatin1String(label))
            return b;
    return nullptr;
}

} // namespace

int main(int argc, char *argv[])
{
    int runs = 21;
    bool raw = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc && std::atoi(argv[i + 1]) >= 5) {
            runs = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--raw") == 0) {
            raw = true;
        } else {
            std::fprintf(stderr, "usage: %s [--runs N] [--raw]   (N >= 5, default 21; --raw prints every run)\n",
                         argv[0]);
            return 2;
        }
    }
    if (!zorva::bench::siteHostIsLoopback("bench_windows"))
        return 2;
    // The figures go to a copy of standard output; the openers' debug lines
    // go to /dev/null, so they neither clutter the report nor wait on a
    // terminal.
    FILE *report = fdopen(dup(STDOUT_FILENO), "w");
    const int devNull = open("/dev/null", O_WRONLY);
    if (!report || devNull < 0 || dup2(devNull, STDOUT_FILENO) < 0) {
        std::perror("bench_windows: standard output");
        return 1;
    }
    close(devNull);

    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);

    MainWindow hub;
    hub.show();
    if (!QTest::qWaitForWindowExposed(&hub, kTimeoutMs)) {
        std::fprintf(stderr, "bench_windows: the hub was not shown\n");
        return 1;
    }
    QTest::qWait(1000); // the home panel's load fails and settles

    // The bare windows open from a button of their own in the hub window:
    // a checkable 250x100 button like the hub's, placed in the empty part of
    // the button column (under Exit), outside the hub's layout, which stays
    // as it is. A click repaints the clicked button (its checked look), and
    // in a window holding a web view every repaint is composed with the
    // view's content; clicking in the same window, both sides pay the same
    // for that, so the ratio compares the windows and nothing else.
    auto *bareButton = new QPushButton(QStringLiteral("Bare"), hub.centralWidget());
    bareButton->setCheckable(true);
    bareButton->setStyleSheet(QStringLiteral("padding: 0px;"));
    bareButton->setGeometry(0, 600, 250, 100);
    bareButton->show();
    QTest::qWait(200);
    QPointer<QMainWindow> bareWindow;
    std::function<QMainWindow *()> makeBare;
    QObject::connect(bareButton, &QPushButton::clicked, [&] {
        bareWindow = makeBare();
        bareWindow->setAttribute(Qt::WA_DeleteOnClose);
        bareWindow->show();
    });

    const struct {
        const char *label;
        std::function<QWidget *()> opened;
        std::function<QMainWindow *()> bare;
    } kinds[] = {
        {"Notebook", [&] { return static_cast<QWidget *>(hub.notebook_window.data()); }, bareNotebook},
        {"Pathwick", [&] { return static_cast<QWidget *>(hub.pathwick_window.data()); }, barePathwick},
        {"Mail", [&] { return static_cast<QWidget *>(hub.mail_window.data()); }, bareMail},
        {"Patches", [&] { return static_cast<QWidget *>(hub.patches_window.data()); }, bareInfo<patchesWindow>()},
        {"Credits", [&] { return static_cast<QWidget *>(hub.credits_window.data()); }, bareInfo<creditsWindow>()},
    };

    ExposeWatch watch;
    std::fprintf(report, "bench_windows: click to shown (first expose handled, window painted); %d runs each after one "
                "warm-up; wall-clock ms\n",
                runs);
    std::fprintf(report, "%-10s %30s %30s %8s\n", "window", "ours median [q1 q3] (min)", "bare median [q1 q3] (min)",
                 "ratio");
    bool ok = true;
    for (const auto &kind : kinds) {
        QPushButton *button = hubButton(hub, kind.label);
        if (!button) {
            std::fprintf(stderr, "bench_windows: the hub has no button \"%s\"\n", kind.label);
            return 1;
        }
        makeBare = kind.bare;
        std::vector<double> ours, bare;
        for (int round = 0; round <= runs; ++round) {
            // Alternate which goes first, so neither profits from going second.
            double o = 0, b = 0;
            if (round % 2) {
                o = clickToShown(watch, button, kind.opened);
                b = clickToShown(watch, bareButton, [&] { return static_cast<QWidget *>(bareWindow.data()); });
            } else {
                b = clickToShown(watch, bareButton, [&] { return static_cast<QWidget *>(bareWindow.data()); });
                o = clickToShown(watch, button, kind.opened);
            }
            if (o < 0 || b < 0) {
                std::fprintf(stderr, "bench_windows: a %s window was not shown\n", kind.label);
                ok = false;
                break;
            }
            if (round > 0) {
                ours.push_back(o);
                bare.push_back(b);
            }
        }
        if (!ok)
            break;
        if (raw) {
            for (size_t i = 0; i < ours.size(); ++i)
                std::fprintf(report, "  %-8s run %2zu   ours %8.2f   bare %8.2f\n", kind.label, i + 1, ours[i], bare[i]);
        }
        const Spread so = spread(ours), sb = spread(bare);
        std::fprintf(report, "%-10s %7.2f [%6.2f %6.2f] (%6.2f) %7.2f [%6.2f %6.2f] (%6.2f) %8.3f\n", kind.label,
                     so.median, so.q1, so.q3, so.min, sb.median, sb.q1, sb.q3, sb.min, so.median / sb.median);
        std::fflush(report);
    }
    std::fprintf(report, "target: ratio <= 1.10 for each window\n");
    return ok ? 0 : 1;
}
