#pragma once

#include "common/windowplacement.h"

#include <QApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

namespace zorva {

// The screens as windows are placed on them, and the index of the primary
// screen in `*primary` (-1 when there is none).
inline QVector<ScreenArea> screenAreas(int *primary)
{
    QVector<ScreenArea> areas;
    *primary = -1;
    const QList<QScreen *> screens = QGuiApplication::screens();
    for (QScreen *screen : screens) {
        if (screen == QGuiApplication::primaryScreen())
            *primary = areas.size();
        areas.append({screen->geometry(), screen->availableGeometry()});
    }
    if (*primary < 0 && !areas.isEmpty())
        *primary = 0;
    return areas;
}

// Room for the frame the window manager will draw around a window that is
// not yet shown, whose own frame nobody knows yet: a title bar of the
// style's height over 8 pixels of border on every side (more than the usual
// window managers draw: openbox's 1 and its 5-pixel handle below, xfwm4's
// few), or the largest frame a window of ours already shown has, where that
// is larger.
inline QMargins frameAllowance(const QWidget *window)
{
    const int border = 8;
    const int title = window->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    QMargins room(border, title + border, border, border);
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (const QWidget *shown : windows) {
        if (shown == window || !shown->isVisible())
            continue;
        const QRect inner = shown->geometry(), outer = shown->frameGeometry();
        room.setLeft(qMax(room.left(), inner.left() - outer.left()));
        room.setTop(qMax(room.top(), inner.top() - outer.top()));
        room.setRight(qMax(room.right(), outer.right() - inner.right()));
        room.setBottom(qMax(room.bottom(), outer.bottom() - inner.bottom()));
    }
    return room;
}

// The space `window`'s content area would have on the screen `requested`
// lies on, its frame left out.
inline QRect contentAreaFor(const QWidget *window, const QRect &requested)
{
    int primary = -1;
    const QVector<ScreenArea> screens = screenAreas(&primary);
    return contentArea(requested, frameAllowance(window), screens, primary);
}

// Gives a top-level window the geometry it asks for, `requested` (its
// content area), wherever that fits on its screen with the frame around it,
// and otherwise the nearest that does (see placedWindowRect). Called once
// the window's widgets are built, so their minimum size counts. The window
// manager is only asked: one that places windows where they ask (openbox)
// then shows the whole window.
inline void placeWindow(QWidget *window, const QRect &requested)
{
    int primary = -1;
    const QVector<ScreenArea> screens = screenAreas(&primary);
    const QSize minimum = window->minimumSizeHint().expandedTo(window->minimumSize());
    window->setGeometry(placedWindowRect(requested, minimum, frameAllowance(window), screens, primary));
}

} // namespace zorva
