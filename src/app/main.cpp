#include "app/startup.h"

#include <QApplication>
// Linking QtWebEngineWidgets registers its start-up routine, which sets the
// web engine up while the QApplication is constructed; the hub's home panel
// is a QWebEngineView, so the module is always linked in.
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    zorva::prepareProcess();

    QApplication app(argc, argv);

    zorva::showHub();

    app.exec();
    return 0;
}
