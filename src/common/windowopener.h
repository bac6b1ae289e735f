#pragma once

#include "common/debugline.h"

#include <QPointer>
#include <Qt>

namespace zorva {

// The opener of a tool window: writes the handler's debug line, builds a new
// Window, stores it in the window slot (replacing what the slot held) and
// shows it. The window has no parent: it is a top-level window of its own,
// and it is released with everything it holds once the user closes it, after
// which the slot reads as empty.
//
// Window is a QWidget subclass; only the widget libraries instantiate this,
// so the header itself needs nothing beyond Qt Core.
template <typename Window>
Window *openToolWindow(QPointer<Window> &slot, const char *handler)
{
    debugLine(handler);
    auto *window = new Window;
    window->setAttribute(Qt::WA_DeleteOnClose);
    slot = window;
    slot->show();
    return window;
}

} // namespace zorva
