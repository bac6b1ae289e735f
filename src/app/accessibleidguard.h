#pragma once

// Keeps assistive technology from meeting an object under a name that a
// gone object had.
//
// Qt names every accessible object by a number (the AT-SPI bridge makes the
// object's D-Bus path of it), and it hands out the number last handed out
// again when that object is gone before the next one is made. A screen
// reader keeps what it read of a path (libatspi caches an object's role):
// when the last object of a closed window or message box is gone and the
// next window's first object gets its number, the reader takes the new
// object for the old one. Orca so spoke the Patches text as an "alert"
// after a mail error box, and skipped the Credits text, taken for a frame
// of a window not active.
//
// The guard takes part in making every accessible interface made for an
// object: just before Qt registers one, it registers a stand-in of its own,
// which takes the number last handed out if that is free again, so the
// real interface gets a fresh one. The stand-in, never shown to anyone, is
// released at the next interface made, when its number can no longer come
// back. Objects without a QObject (a tab, a list row) get their numbers
// from Qt directly, as before.
namespace zorva {

// Installs the guard as Qt's first accessibility factory: call after the
// QApplication exists and after every other factory has been installed.
void guardAccessibleIds();

} // namespace zorva
