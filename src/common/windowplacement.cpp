#include "common/windowplacement.h"

#include <QtGlobal>

namespace zorva {

namespace {

qint64 areaOf(const QRect &r)
{
    return r.isEmpty() ? 0 : qint64(r.width()) * r.height();
}

// A rectangle that lies on no screen moves with the primary screen's
// corner: its offset from the virtual desktop's origin is kept.
QRect onItsScreen(const QRect &requested, const QVector<ScreenArea> &screens, int primary, int screen)
{
    if (screen != primary || areaOf(requested & screens[primary].geometry) > 0)
        return requested;
    return requested.translated(screens[primary].geometry.topLeft());
}

// One axis of the placement: the start and the length of the content
// along it, within [areaStart, areaStart + areaLength) with `before` and
// `after` pixels of frame around it.
void fitAxis(int *start, int *length, int minimum, int before, int after, int areaStart, int areaLength)
{
    const int room = areaLength - before - after;
    if (*length > room)
        *length = qMax(minimum, room);
    const int end = *start + *length + after;
    if (end > areaStart + areaLength)
        *start -= end - (areaStart + areaLength);
    if (*start - before < areaStart)
        *start = areaStart + before;
}

} // namespace

int screenForRect(const QRect &requested, const QVector<ScreenArea> &screens, int primary)
{
    int best = primary;
    qint64 bestArea = 0;
    for (int i = 0; i < screens.size(); ++i) {
        const qint64 area = areaOf(requested & screens[i].geometry);
        if (area > bestArea) {
            best = i;
            bestArea = area;
        }
    }
    return best;
}

QRect placedWindowRect(const QRect &requested, const QSize &minimum, const QMargins &frame,
                       const QVector<ScreenArea> &screens, int primary)
{
    if (screens.isEmpty() || primary < 0 || primary >= screens.size())
        return requested;
    const int screen = screenForRect(requested, screens, primary);
    const QRect wanted = onItsScreen(requested, screens, primary, screen);
    const QRect area = screens[screen].available;

    const QRect grown(wanted.topLeft(), wanted.size().expandedTo(minimum));
    if (area.contains(grown.marginsAdded(frame)))
        return wanted;

    int x = grown.x(), y = grown.y(), width = grown.width(), height = grown.height();
    fitAxis(&x, &width, minimum.width(), frame.left(), frame.right(), area.x(), area.width());
    fitAxis(&y, &height, minimum.height(), frame.top(), frame.bottom(), area.y(), area.height());
    return QRect(x, y, width, height);
}

QRect contentArea(const QRect &requested, const QMargins &frame, const QVector<ScreenArea> &screens,
                  int primary)
{
    if (screens.isEmpty() || primary < 0 || primary >= screens.size())
        return QRect();
    return screens[screenForRect(requested, screens, primary)].available.marginsRemoved(frame);
}

} // namespace zorva
