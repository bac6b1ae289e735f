#include "mainwindow.h"
#include "startup.h"

#include <QApplication>
// Linking QtWebEngineWidgets registers its start-up routine, which sets the
// web engine up while the QApplication is constructed; the hub's home panel
// is a QWebEngineView, so the module is always linked in.
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    zorva::prepareProcess();

    QApplication app(argc, argv);

    // The hub is released when it is closed (its home panel stops with it);
    // tool windows have no parent and keep the application running until the
    // last of them is closed.
    auto *hub = new MainWindow;
    hub->setAttribute(Qt::WA_DeleteOnClose);
    hub->show();

    app.exec();
    return 0;
}
