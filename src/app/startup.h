#pragma once

class MainWindow;

namespace zorva {

// Process set-up that must happen before the QApplication exists.
//
// Standard streams: a program started with fd 0, 1 or 2 closed would later
// hand that number to the first file it opens, and debug lines would land in
// it; each missing stream is reopened on /dev/null. SIGPIPE is ignored so a
// debug line written to a pipe whose reader has gone is a failed write, not
// the end of the process; SIGXFSZ likewise, so a file size limit fails a
// save instead of killing the program.
//
// WebEngine: its sandbox off for root, and the accessible tree of web pages
// on for screen readers (see webengineenvironment.h).
//
// High DPI: the toolkit scales windows by the screen's DPI (a factor of 2 at
// 192 DPI) and uses high-resolution pixmaps; both must be asked for before
// the QApplication is constructed.
void prepareProcess();

// Builds the one hub window and shows it. The hub is released when it is
// closed (its home panel stops with it); tool windows have no parent and
// keep the application running until the last of them is closed.
MainWindow *showHub();

} // namespace zorva
