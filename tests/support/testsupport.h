#pragma once

#include <QApplication>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

namespace zorva::test {

// Call before the QApplication exists: Chromium will not start as root with
// its sandbox on (the product does the same in its own main()).
void prepareTestProcess();

// Runs `action` (which opens a modal dialog or message box and blocks until
// it closes) while a timer polls for the active modal widget and hands it
// to `handle`, which must close it. Returns false when no modal widget
// showed up within timeoutMs (the watcher then gives up; `action` is left
// to return on its own).
bool withModal(const std::function<void()> &action, const std::function<void(QWidget *)> &handle,
               int timeoutMs = 10000);

// Waits for a modal widget to appear (e.g. after a non-blocking show()).
QWidget *waitForModal(int timeoutMs = 5000);

// A message box's title and text, read through its properties.
struct BoxText
{
    QString title;
    QString text;
    Qt::TextFormat format = Qt::AutoText;
};
BoxText boxText(QWidget *box);

// The ids of the windows mapped on the display whose name matches the
// regular expression (xdotool search --onlyvisible --name), in xdotool's
// order; none when xdotool fails.
QList<QByteArray> visibleWindows(const QString &namePattern);

// Every non-empty text of a window and its widgets and actions that a user
// sees or a screen reader reads: titles (the window's, its menus', its tool
// bars'), labels, button texts, tab labels, placeholders, tool tips, status
// tips, accessible names and descriptions.
QStringList shownTexts(QWidget *window);

// Deletes every top-level main window still open (tool windows a test left
// behind), with the menus and boxes each owns.
void closeMainWindows();

// A file's bytes; "<unreadable>" when it cannot be read, which no test
// expects to find.
QByteArray readBytes(const QString &path);
// Writes bytes to path, replacing what was there. False when that failed.
bool writeBytes(const QString &path, const QByteArray &bytes);

// Path of a file in the source tree, from ZORVA_SOURCE_DIR.
QString sourcePath(const QString &relative);

// Path of a file made by tests/mail/servers/pki.sh (ZORVA_TEST_PKI), e.g.
// "ca.pem", "server.pem", "rogue.pem".
QString pkiPath(const QString &name);

// Adds the test CA to Qt's default SSL configuration, as the system's
// trusted certificates would be for a user; the product code is unchanged.
// Call before any socket is made. Fails the test (returns false) when the
// CA file is missing.
bool trustTestCa();

// Captures what the process writes to standard output (fd 1) while it
// lives, through a pipe; restores the former standard output on
// destruction. take() returns what has been written since the last take().
class StdoutCapture
{
public:
    StdoutCapture();
    ~StdoutCapture();
    StdoutCapture(const StdoutCapture &) = delete;
    StdoutCapture &operator=(const StdoutCapture &) = delete;

    QByteArray take();

private:
    int m_saved = -1;
    int m_read = -1;
};

} // namespace zorva::test

// Like QTEST_MAIN, with the sandbox rule applied first.
#define ZORVA_TEST_MAIN(TestObject)                                                                \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        zorva::test::prepareTestProcess();                                                         \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }
