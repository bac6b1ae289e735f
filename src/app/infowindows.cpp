#include "infowindows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The credits end with a line feed (the label lays out an empty last line);
// the release notes do not.
const char creditsText[] = "CEO: Ambrel\n"
                           "Developer: Ambrel\n"
                           "Advertisement/Media: Ambrel\n"
                           "\n"
                           "Version: 4\n";

const char patchesText[] = "Version: 4\n"
                           "\n"
                           "Bug Fixes:\n"
                           "- http/https bug fixed\n"
                           "\n"
                           "Changed:\n"
                           "- New tabs added to Pathwick";

void buildInfoWindow(QMainWindow *window, const char *title, const char *text)
{
    window->setWindowTitle(QString::fromUtf8(title));
    window->setGeometry(500, 500, 500, 500);

    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(QString::fromUtf8(text), central);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    layout->addWidget(label);
    window->setCentralWidget(central);
}

} // namespace

creditsWindow::creditsWindow()
{
    buildInfoWindow(this, "Zorva HQ - Credits", creditsText);
}

patchesWindow::patchesWindow()
{
    buildInfoWindow(this, "Zorva HQ - Patches", patchesText);
}
