// Every window the hub opens, on a small screen under a window manager
// that puts each window exactly where it asks to be (openbox) and beside a
// panel that takes a strip of the screen: run by tests/CMakeLists.txt on
// with-xvfb.sh --size WxH and with-openbox.sh --panel N. What the window
// system shows is read back from the X server, not from Qt: each window's
// frame (its content area as xwininfo gives it, with the frame openbox
// draws, _NET_FRAME_EXTENTS) lies wholly inside the work area of the root
// window (_NET_WORKAREA), and a pointer click through the X server
// (xdotool) reaches the mail window's Send Email and the hub's Exit.
#include "app/infowindows.h"
#include "app/mainwindow.h"
#include "browser/zorvapathwick.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"

#include "testsupport.h"

#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTest>
#include <QWindow>

#include <functional>

namespace {

// Runs an X tool to its end (bounded) and tells whether it succeeded;
// what it printed goes to `output`.
bool runTool(const QString &program, const QStringList &args, QString *output = nullptr)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(10000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

// What an X tool prints; empty when it fails.
QString xTool(const QString &program, const QStringList &args)
{
    QString output;
    runTool(program, args, &output);
    return output;
}

// The numbers of an xprop line "NAME = a, b, c, ...".
QList<int> cardinals(const QString &xpropLine)
{
    QList<int> values;
    const int equals = xpropLine.indexOf(QLatin1Char('='));
    if (equals < 0)
        return values;
    for (const QString &v : xpropLine.mid(equals + 1).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const int n = v.trimmed().toInt(&ok);
        if (!ok)
            return {};
        values << n;
    }
    return values;
}

// The work area of the current desktop, in the X server's pixels.
QRect workArea()
{
    const QList<int> v = cardinals(xTool(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-notype"),
                                                                   QStringLiteral("_NET_WORKAREA")}));
    return v.size() >= 4 ? QRect(v[0], v[1], v[2], v[3]) : QRect();
}

// A window's frame on the screen, in the X server's pixels: its content
// area where the server has it, grown by the frame openbox announces.
// Null until openbox has framed the window.
QRect frameOnScreen(QWidget *window)
{
    const QString id = QString::number(window->winId());
    const QList<int> extents = cardinals(xTool(QStringLiteral("xprop"), {QStringLiteral("-id"), id, QStringLiteral("-notype"),
                                                                         QStringLiteral("_NET_FRAME_EXTENTS")}));
    const QString info = xTool(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id});
    auto field = [&](const char *name) {
        const QRegularExpression re(QStringLiteral("%1:\\s*(-?\\d+)").arg(QLatin1String(name)));
        const QRegularExpressionMatch m = re.match(info);
        return m.hasMatch() ? m.captured(1).toInt() : -1;
    };
    const QRect content(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
    if (extents.size() != 4 || content.width() <= 0 || content.height() <= 0)
        return QRect();
    // left, right, top, bottom
    return content.adjusted(-extents[0], -extents[2], extents[1], extents[3]);
}

// Where a point of a widget is in the X server's pixels.
QPoint onScreen(QWidget *widget, QPoint at)
{
    return widget->mapToGlobal(at) * widget->window()->windowHandle()->devicePixelRatio();
}

bool click(const QPoint &at)
{
    return runTool(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                                               QStringLiteral("click"), QStringLiteral("1")});
}

QPushButton *buttonOf(QWidget *window, const QString &text)
{
    for (QPushButton *b : window->findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

} // namespace

class TestSmallScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void everyWindowInsideTheWorkArea();
    void sendEmailClickable();
    void exitClickable();

private:
    bool framedInside(QWidget *window, QRect *frame);
    QRect m_workArea;
};

void TestSmallScreen::initTestCase()
{
    m_workArea = workArea();
    QVERIFY2(m_workArea.isValid(), "no _NET_WORKAREA on the root window: is openbox running?");
    qInfo("work area %d,%d %dx%d", m_workArea.x(), m_workArea.y(), m_workArea.width(), m_workArea.height());
    // Qt reads the same work area as the screen's available part.
    QScreen *screen = QGuiApplication::primaryScreen();
    QTRY_COMPARE(QRect(screen->availableGeometry().topLeft() * screen->devicePixelRatio(),
                       screen->availableGeometry().size() * screen->devicePixelRatio()),
                 m_workArea);
}

void TestSmallScreen::cleanup()
{
    zorva::test::closeMainWindows();
}

// Waits until openbox has framed `window` and tells whether the frame lies
// in the work area.
bool TestSmallScreen::framedInside(QWidget *window, QRect *frame)
{
    if (!QTest::qWaitForWindowExposed(window))
        return false;
    QElapsedTimer clock;
    clock.start();
    do {
        *frame = frameOnScreen(window);
        if (frame->isValid() && m_workArea.contains(*frame))
            return true;
        QTest::qWait(50);
    } while (clock.elapsed() < 10000);
    return false;
}

void TestSmallScreen::everyWindowInsideTheWorkArea()
{
    MainWindow hub;
    hub.show();
    QRect frame;
    const bool inside = framedInside(&hub, &frame);
    const QString where = QStringLiteral("hub: frame %1,%2 %3x%4")
                              .arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height());
    QVERIFY2(inside, qPrintable(where));
    qInfo("%s", qPrintable(where));

    struct Opening {
        const char *button;
        std::function<QWidget *()> window;
    };
    const Opening openings[] = {
        {"Notebook", [&] { return static_cast<QWidget *>(hub.notebook_window.data()); }},
        {"Pathwick", [&] { return static_cast<QWidget *>(hub.pathwick_window.data()); }},
        {"Mail", [&] { return static_cast<QWidget *>(hub.mail_window.data()); }},
        {"Patches", [&] { return static_cast<QWidget *>(hub.patches_window.data()); }},
        {"Credits", [&] { return static_cast<QWidget *>(hub.credits_window.data()); }},
    };
    for (const Opening &o : openings) {
        QPushButton *button = buttonOf(&hub, QLatin1String(o.button));
        QVERIFY(button);
        button->click();
        QWidget *window = o.window();
        QVERIFY2(window, o.button);
        const bool inside = framedInside(window, &frame);
        const QString where = QStringLiteral("%1: frame %2,%3 %4x%5")
                                  .arg(QLatin1String(o.button)).arg(frame.x()).arg(frame.y())
                                  .arg(frame.width()).arg(frame.height());
        QVERIFY2(inside, qPrintable(where));
        qInfo("%s", qPrintable(where));
    }

    // Every control of the mail form is on the screen, Send Email included.
    for (QWidget *control : hub.mail_window->centralWidget()->findChildren<QWidget *>()) {
        const QRect shown(onScreen(control, QPoint(0, 0)), onScreen(control, QPoint(control->width() - 1, control->height() - 1)));
        QVERIFY2(m_workArea.contains(shown), control->metaObject()->className());
    }

    // Credits opened over Patches: a title bar lower and further right, or
    // where the screen has no room for that, higher and further left, so
    // both title bars show; the title bar is the one openbox draws on
    // Patches.
    const int titleBar = hub.patches_window->geometry().top() - hub.patches_window->frameGeometry().top();
    QVERIFY(titleBar > 0);
    const QRect patches = hub.patches_window->geometry(), credits = hub.credits_window->geometry();
    QVERIFY2(credits == patches.translated(titleBar, titleBar) || credits == patches.translated(-titleBar, -titleBar),
             qPrintable(QStringLiteral("Patches at %1,%2, Credits at %3,%4")
                            .arg(patches.x()).arg(patches.y()).arg(credits.x()).arg(credits.y())));
}

// With the mail window open over the hub, a click on Send Email does what
// it does with any empty form: the "Error" box about the empty server field.
void TestSmallScreen::sendEmailClickable()
{
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    hub.mailOpen();
    QRect frame;
    QVERIFY(framedInside(hub.mail_window, &frame));
    QPushButton *send = buttonOf(hub.mail_window, QStringLiteral("Send Email"));
    QVERIFY(send);
    const QPoint at = onScreen(send, send->rect().center());
    QVERIFY(m_workArea.contains(at));

    bool clicked = false;
    zorva::test::BoxText box;
    const bool seen = zorva::test::withModal(
        [&] {
            clicked = click(at);
            // The click arrives through the event loop, which the box's own
            // loop then runs until the watcher closes it.
            for (int i = 0; i < 200 && box.title.isEmpty(); ++i)
                QTest::qWait(50);
        },
        [&](QWidget *modal) {
            box = zorva::test::boxText(modal);
            modal->close();
        });
    QVERIFY(clicked);
    QVERIFY(seen);
    QCOMPARE(box.title, QStringLiteral("Error"));
}

// A click on Exit closes the hub.
void TestSmallScreen::exitClickable()
{
    MainWindow hub;
    hub.show();
    QRect frame;
    QVERIFY(framedInside(&hub, &frame));
    QPushButton *exit = buttonOf(&hub, QStringLiteral("Exit"));
    QVERIFY(exit);
    const QPoint at = onScreen(exit, exit->rect().center());
    QVERIFY(m_workArea.contains(at));
    QVERIFY(click(at));
    QTRY_VERIFY(!hub.isVisible());
}

ZORVA_TEST_MAIN(TestSmallScreen)
#include "tst_smallscreen.moc"
