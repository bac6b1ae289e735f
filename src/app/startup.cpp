#include "app/startup.h"

#include "app/accessibleidguard.h"
#include "app/hubbuttonaccessible.h"
#include "app/mainwindow.h"
#include "browser/tabbaraccessible.h"

#include "common/webengineenvironment.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QtGlobal>

#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace zorva {

static void reopenOnDevNull(int fd, int flags)
{
    if (fcntl(fd, F_GETFD) != -1)
        return;
    const int opened = open("/dev/null", flags);
    if (opened >= 0 && opened != fd) {
        dup2(opened, fd);
        close(opened);
    }
}

void prepareProcess()
{
    // In ascending order, so each open() fills exactly the missing number.
    reopenOnDevNull(STDIN_FILENO, O_RDONLY);
    reopenOnDevNull(STDOUT_FILENO, O_WRONLY);
    reopenOnDevNull(STDERR_FILENO, O_WRONLY);
    std::signal(SIGPIPE, SIG_IGN);
    // Under a file size limit, a save that grows a file too far fails with
    // EFBIG and is reported in the notebook, instead of ending the process
    // and every window with it.
    std::signal(SIGXFSZ, SIG_IGN);

    zorva::prepareWebEngineEnvironment();

    // Qt 5 scales only when asked to, and only before the application
    // object exists: on a 192 DPI screen every window then keeps its size in
    // logical pixels with twice as many physical ones, web views included.
    QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling);
    QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps);
}

MainWindow *showHub()
{
    // The program's own accessible interfaces, and then the guard that
    // gives every interface a name of its own, which Qt asks first.
    HubButtonAccessible::install();
    TabBarAccessible::install();
    guardAccessibleIds();
    auto *hub = new MainWindow;
    hub->setAttribute(Qt::WA_DeleteOnClose);
    hub->show();
    return hub;
}

} // namespace zorva
