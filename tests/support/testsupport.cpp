#include "testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QTimer>

#include <unistd.h>

namespace zorva::test {

void prepareTestProcess()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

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

BoxText boxText(QWidget *box)
{
    BoxText t;
    t.title = box->windowTitle();
    if (auto *mb = qobject_cast<QMessageBox *>(box))
        t.text = mb->text();
    return t;
}

QString sourcePath(const QString &relative)
{
    return QDir(QString::fromLocal8Bit(qgetenv("ZORVA_SOURCE_DIR"))).filePath(relative);
}

} // namespace zorva::test
