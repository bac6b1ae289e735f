#pragma once

#include <QMargins>
#include <QRect>
#include <QSize>
#include <QVector>

namespace zorva {

// One screen as a window is placed on it: the whole screen and the part
// that windows may take (without panels and docks), in logical pixels of
// the virtual desktop.
struct ScreenArea
{
    QRect geometry;
    QRect available;
};

// The index of the screen a window asked for at `requested` (its content
// area) opens on: the screen that holds the largest part of the rectangle,
// or `primary` when it lies on none.
int screenForRect(const QRect &requested, const QVector<ScreenArea> &screens, int primary);

// The content area a window opens with when it asks for `requested`, can be
// no smaller than `minimum` and is drawn with a frame of `frame` around it:
//
// - a rectangle that lies on no screen keeps its offset from the corner of
//   the virtual desktop, taken from the corner of the primary screen;
// - when the frame around the rectangle, grown to the minimum, lies inside
//   the screen's available area, the rectangle is used unchanged;
// - otherwise it is moved just far enough to lie inside, and shrunk (never
//   below the minimum) only along a side where moving cannot make it fit;
//   a window whose minimum alone is larger than the area keeps its title
//   bar and left edge on the screen.
//
// `screens` may be empty (no screen known): the rectangle is kept as it is.
QRect placedWindowRect(const QRect &requested, const QSize &minimum, const QMargins &frame,
                       const QVector<ScreenArea> &screens, int primary);

// The space a content area has on the screen `requested` opens on: the
// available area of that screen without the frame. Empty when no screen is
// known.
QRect contentArea(const QRect &requested, const QMargins &frame, const QVector<ScreenArea> &screens,
                  int primary);

} // namespace zorva
