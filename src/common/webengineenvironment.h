#pragma once

#include <QtGlobal>

#include <unistd.h>

namespace zorva {

// What the web engine reads from the environment when it starts: to be
// called before the QApplication exists.
//
// Sandbox: Chromium refuses to start as root with its sandbox on, so the
// sandbox is turned off when (and only when) the effective user is root.
//
// Accessibility: on Linux the engine builds the accessible tree of a page
// (what a screen reader reads of it) only when
// QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY is set; without it every web view
// reaches assistive technology as an empty document. With it set the tree is
// still built only once Qt's accessibility is active, that is while a
// screen reader or another assistive tool listens on the accessibility bus,
// so nothing is spent on it otherwise. A value the user set is left alone.
inline void prepareWebEngineEnvironment()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    if (!qEnvironmentVariableIsSet("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY"))
        qputenv("QTWEBENGINE_ENABLE_LINUX_ACCESSIBILITY", "1");
}

} // namespace zorva
