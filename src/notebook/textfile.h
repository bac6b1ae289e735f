#pragma once

#include "notebook/fdio.h"
#include "notebook/textencoding.h"

#include <QString>
#include <QStringList>

#include <functional>

class QTextCodec;

// Plain text documents on disk: reading a file whole and replacing a file's
// content whole, in one text encoding (see textencoding.h), with nothing of
// the editor in them, so each rule can be tested alone. Failures carry the
// path, the system's message and its error number.
namespace zorva::notebook {

// The description of a failed open or save of `path`: what failed, the
// file, then `reason`. Every such failure is worded by these two.
QString openFailure(const QString &path, const QString &reason);
QString saveFailure(const QString &path, const QString &reason);

// Reads and decodes the file at `path`. Only regular files are read, and
// only those whose read does not wait for data (/proc/kmsg does). The open
// waits, for a bounded time, for another program's lease on the file to be
// given up, and the read for a save that writes the file in place (its
// lock) to end.
QString readTextFile(const QString &path, QTextCodec *codec);

// The calls through which a save reaches the disk, so that each step can be
// watched and made to fail. An empty one is the system call it stands for.
struct SaveCalls
{
    // pwrite(2).
    PositionedWrite write;
    // fsync(2) or fdatasync(2), as FileSync says.
    FileSync sync;
    // open(2) of the existing file under its final name (links followed).
    std::function<int(const char *name, int flags)> open;
    // rename(2) of a new file over the file's name.
    std::function<int(const char *from, const char *to)> rename;
};

// The description of a save of `path` that succeeded but for `reason`,
// which the user must know of.
QString saveNotice(const QString &path, const QString &reason);

// Encodes `text` and replaces the content of the file at `path` with it, or
// creates the file. The whole text is encoded before the file is touched,
// and a failure at any later step leaves the former content in place.
//
// The file stays the same file to everyone who uses it: a symbolic link
// stays a link (the file it leads to is written; links are followed by the
// kernel, so that its rules for them hold), and owner, group, mode
// and extended attributes (POSIX ACLs and security labels among them) are
// kept. Normally the bytes go to a new file beside it, of mode 0600 until
// it has the old one's owner, mode and attributes, synced and then renamed
// over it. Where that cannot keep the file what it was (a file with more
// than one name, a directory that takes no new file, an owner, mode or
// attribute the new file cannot be given, a file that is a mount point, a
// directory that keeps every name made in it) the file is written in place
// instead, locked against other saves: first its former content is copied
// to a new file of the file's owner (beside it, or in the user's cache
// directory, named after the file's whole path) and synced, so
// that a crash at any moment leaves the old text, the new text or that
// copy; the copy is removed once the new text is synced, or written back
// should the save fail while the file still holds what the save wrote. A
// failure description names the copy, and the file it holds, when it was
// not written back. The temporary files carry a name and a mark of their
// own (bound to the name and to the file's birth), and a later save looks
// only at those that carry both: it removes one left by a save killed
// before its text was whole, and keeps one that holds a whole text the
// file does not, as a copy it names. Anything but a
// regular file (a FIFO, a device node, a socket, a directory) is refused
// and left alone.
//
// Returns what the user must be told of a save that succeeded, each a
// description of its own (saveNotice): a directory that could not be
// synced after the rename, so that the new name may not survive a crash;
// an earlier save's text kept as a copy. A failed save tells these after
// its failure.
QStringList writeTextFile(const QString &path, const QString &text, QTextCodec *codec, const SaveCalls &calls = {});

} // namespace zorva::notebook
