#include "app/infowindows.h"

#include <QLabel>
#include <QVBoxLayout>

namespace {

// The credits end with a line feed (the label lays out an empty last line);
// the release notes do not. Each is translated in its window's context.
const char creditsText[] = QT_TRANSLATE_NOOP("creditsWindow",
                                             "CEO: Ambrel\n"
                                             "Developer: Ambrel\n"
                                             "Advertisement/Media: Ambrel\n"
                                             "\n"
                                             "Version: 4\n");

const char patchesText[] = QT_TRANSLATE_NOOP("patchesWindow",
                                             "Version: 4\n"
                                             "\n"
                                             "Bug Fixes:\n"
                                             "- http/https bug fixed\n"
                                             "\n"
                                             "Changed:\n"
                                             "- New tabs added to Pathwick");

void buildInfoWindow(QMainWindow *window, const QString &title, const QString &text)
{
    window->setWindowTitle(title);
    window->setGeometry(500, 500, 500, 500);

    auto *central = new QWidget(window);
    auto *layout = new QVBoxLayout(central);
    auto *label = new QLabel(text, central);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    // The text takes the keyboard focus (Tab, or a click), so a screen
    // reader's focus reaches it and reads it out. It is not made selectable:
    // a selectable label lays its text out as a text document does, with
    // taller lines than the plain label draws, and the window would no
    // longer look as it does.
    label->setFocusPolicy(Qt::StrongFocus);
    layout->addWidget(label);
    window->setCentralWidget(central);
}

} // namespace

creditsWindow::creditsWindow()
{
    buildInfoWindow(this, tr("Zorva HQ - Credits"), tr(creditsText));
}

patchesWindow::patchesWindow()
{
    buildInfoWindow(this, tr("Zorva HQ - Patches"), tr(patchesText));
}
