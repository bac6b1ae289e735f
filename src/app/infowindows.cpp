#include "app/infowindows.h"

#include "common/placewindow.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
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

// The context string must stay equal to the class name, because tr() in patchesWindow looks the
// text up under that name; without a match the English shows.
const char patchesText[] = QT_TRANSLATE_NOOP("patchesWindow",
                                             "Version: 4\n"
                                             "\n"
                                             "Bug Fixes:\n"
                                             "- http/https bug fixed\n"
                                             "\n"
                                             "Changed:\n"
                                             "- New tabs added to Pathwick");

// The information window of the other kind that is open with its content
// exactly where `window`'s is, if there is one.
const QWidget *otherInfoWindowAt(const QWidget *window)
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *other : windows) {
        const bool info = qobject_cast<const creditsWindow *>(other) || qobject_cast<const patchesWindow *>(other);
        if (info && other->metaObject() != window->metaObject() && other->isVisible() &&
            other->geometry() == window->geometry())
            return other;
    }
    return nullptr;
}

// Both windows ask for the same place. Credits opening where Patches is open
// (or the reverse) would cover it exactly, and opening both would look like
// opening one; the later one opens a title bar's height lower and further
// right instead (or higher and further left, where the screen has no room
// there), so both title bars show.
void placeInfoWindow(QMainWindow *window)
{
    zorva::placeWindow(window, QRect(500, 500, 500, 500));
    const QWidget *under = otherInfoWindowAt(window);
    if (!under)
        return;
    int step = under->geometry().top() - under->frameGeometry().top();
    if (step <= 0)
        step = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QRect place = under->geometry();
    zorva::placeWindow(window, place.translated(step, step));
    const QRect moved = window->geometry();
    if (moved.top() - place.top() < step || moved.left() - place.left() < step)
        zorva::placeWindow(window, place.translated(-step, -step));
}

void buildInfoWindow(QMainWindow *window, const QString &title, const QString &text)
{
    window->setWindowTitle(title);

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
    placeInfoWindow(window);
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
