#include "app/startup.h"
#include "app/userlanguage.h"

#include <QApplication>
// Linking QtWebEngineWidgets registers its start-up routine, which sets the
// web engine up while the QApplication is constructed; the hub's home panel
// is a QWebEngineView, so the module is always linked in.
#include <QWebEngineView>

int main(int argc, char *argv[])
{
    zorva::prepareProcess();

    QApplication app(argc, argv);

    // Qt's texts and the program's in the user's language, before any
    // window is built.
    zorva::applyUserLanguages();

    zorva::showHub();

    app.exec();
    return 0;
}
