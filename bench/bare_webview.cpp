// The peer of the hub in bench_startup: the least a WebEngine program does
// to show a window like the hub's. One top-level window of the hub's size
// and place (1360x800 at 250,200) holding an empty 250-wide column and one
// QWebEngineView, which starts loading the same page as the hub's home panel
// before the window is shown. Nothing else: no buttons, no style sheets, no
// tool windows linked in. Closing the window ends the program.

#include "common/siteurls.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QUrl>
#include <QWebEngineView>
#include <QWidget>

#include <unistd.h>

int main(int argc, char *argv[])
{
    // The same rule as the hub: Chromium refuses to start as root with its
    // sandbox on.
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");

    QApplication app(argc, argv);

    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare WebEngine view"));
    window.setGeometry(250, 200, 1360, 800);
    auto *layout = new QHBoxLayout(&window);
    layout->setSpacing(0);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *column = new QWidget(&window);
    column->setFixedWidth(250);
    layout->addWidget(column);
    auto *view = new QWebEngineView(&window);
    layout->addWidget(view);

    view->load(zorva::siteRootUrl());

    window.show();
    app.exec();
    return 0;
}
