/*
 * Lets tests drive Qt dialogs and windows, read what they show, and reach files, certificates and
 * standard output. Dialogs are found by polling for the active modal widget, either from a timer
 * while a blocking call runs or in a loop that keeps events moving. Source and certificate paths
 * come from environment variables, read anew at each call. Trusting the test CA and capturing
 * stdout change state of the whole process, so their order against the code under test matters.
 */
#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMainWindow>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QToolBar>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zorva::test {

void prepareTestProcess()
{
    // Chromium refuses to run its sandbox as root, so this must be set before the web engine
    // starts.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

// The action may block in a dialog's own event loop; the timer keeps firing inside that loop and
// hands the dialog to the handler. The handler has to close the dialog, or the action does not
// return. The timeout only ends the polling and does not interrupt the action. The result is false
// if no visible modal was met.
bool withModal(const std::function<void()> &action, const std::function<void(QWidget *)> &handle,
               int timeoutMs)
{
    bool seen = false;
    QElapsedTimer clock;
    clock.start();
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible()) {
            // Stopped before the handler runs: if it spins the event loop, another tick would
            // handle the same dialog again.
            poll.stop();
            seen = true;
            handle(modal);
        } else if (clock.elapsed() > timeoutMs) {
            poll.stop();
        }
    });
    poll.start();
    action();
    poll.stop();
    return seen;
}

QWidget *waitForModal(int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        QWidget *modal = QApplication::activeModalWidget();
        if (modal && modal->isVisible())
            return modal;
        QTest::qWait(20);
    }
    return nullptr;
}

void closeMainWindows()
{
    // Deleting one window can delete others it owns, hence the guarded
    // pointers.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget() && qobject_cast<QMainWindow *>(w))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
}

// Texts of hidden widgets are included; only actions are filtered by visibility. Duplicates stay,
// for instance an action without a tooltip of its own reports its text there too.
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    auto add = [&](const QString &text) {
        if (!text.isEmpty())
            texts << text;
    };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    // findChildren() leaves out the window itself.
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (w->isWindow() || qobject_cast<QToolBar *>(w))
            add(w->windowTitle());
        add(w->toolTip());
        add(w->accessibleName());
        add(w->accessibleDescription());
        if (auto *menu = qobject_cast<QMenu *>(w))
            add(menu->title());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(button->text());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(label->text());
        if (auto *field = qobject_cast<QLineEdit *>(w))
            add(field->placeholderText());
        if (auto *edit = qobject_cast<QTextEdit *>(w))
            add(edit->placeholderText());
        if (auto *edit = qobject_cast<QPlainTextEdit *>(w))
            add(edit->placeholderText());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
                add(tabs->tabToolTip(i));
            }
        }
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->isVisible()) {
            add(action->text());
            add(action->toolTip());
            add(action->statusTip());
        }
    }
    return texts;
}

BoxText boxText(QWidget *box)
{
    BoxText t;
    t.title = box->windowTitle();
    if (auto *mb = qobject_cast<QMessageBox *>(box)) {
        t.text = mb->text();
        t.format = mb->textFormat();
    }
    return t;
}

QList<QByteArray> visibleWindows(const QString &namePattern)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                        QStringLiteral("--name"), namePattern});
    if (!p.waitForFinished(10000))
        p.kill();
    const QByteArray ids = p.readAllStandardOutput().trimmed();
    // Splitting empty output would give a list with one empty id, which callers would take for a
    // window.
    return ids.isEmpty() ? QList<QByteArray>() : ids.split('\n');
}

QByteArray readBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

bool writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

QString sourcePath(const QString &relative)
{
    return QDir(QString::fromLocal8Bit(qgetenv("ZORVA_SOURCE_DIR"))).filePath(relative);
}

QString pkiPath(const QString &name)
{
    return QDir(QString::fromLocal8Bit(qgetenv("ZORVA_TEST_PKI"))).filePath(name);
}

bool trustTestCa()
{
    const QList<QSslCertificate> ca = QSslCertificate::fromPath(pkiPath(QStringLiteral("ca.pem")));
    if (ca.isEmpty())
        return false;
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(ca);
    // Only connections configured after this call pick up the new default.
    QSslConfiguration::setDefaultConfiguration(config);
    return true;
}

StdoutCapture::StdoutCapture()
{
    int fds[2];
    if (pipe(fds) != 0)
        qFatal("StdoutCapture: pipe failed");
    // Text buffered earlier goes to the real stdout, not into the capture.
    std::fflush(stdout);
    m_saved = dup(STDOUT_FILENO);
    dup2(fds[1], STDOUT_FILENO);
    close(fds[1]);
    m_read = fds[0];
    // Non-blocking, so that take() returns once the pipe is empty. Writers still block when the
    // pipe is full, so long output needs a take() in between.
    fcntl(m_read, F_SETFL, fcntl(m_read, F_GETFL) | O_NONBLOCK);
}

StdoutCapture::~StdoutCapture()
{
    // Flushed while stdout is still the pipe, so text not taken is dropped with it instead of
    // reaching the real stdout.
    std::fflush(stdout);
    dup2(m_saved, STDOUT_FILENO);
    close(m_saved);
    close(m_read);
}

QByteArray StdoutCapture::take()
{
    std::fflush(stdout);
    QByteArray data;
    char buffer[4096];
    for (;;) {
        // With 5000 bytes waiting, the reads give 4096, then 904, then -1 for the empty pipe,
        // which ends the loop.
        const ssize_t n = read(m_read, buffer, sizeof buffer);
        if (n <= 0)
            break;
        data.append(buffer, int(n));
    }
    return data;
}

} // namespace zorva::test
