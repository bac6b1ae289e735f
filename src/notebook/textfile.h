#pragma once

#include "textencoding.h"

#include <QString>

#include <sys/types.h>

class QTextCodec;

// Plain text documents on disk: reading a file whole and replacing a file's
// content whole, in one text encoding (see textencoding.h), with nothing of
// the editor in them, so each rule can be tested alone. Failures carry the
// path, the system's message and its error number.
namespace zorva::notebook {

// Reads and decodes the file at `path`. Only regular files are read.
QString readTextFile(const QString &path, QTextCodec *codec);

// Encodes `text` and replaces the content of the file at `path` with it, or
// creates the file. The whole text is encoded before the file is touched,
// and a failure at any later step leaves the former content in place.
//
// The file stays the same file to everyone who uses it: a symbolic link
// stays a link (the file it leads to is written), and owner, group, mode
// and extended attributes (POSIX ACLs among them) are kept. Normally the
// bytes go to a new file beside it, synced and then renamed over it. A file
// with more than one name, in a directory that takes no new file, or whose
// owner or mode a new file could not be given, is written in place instead.
// Anything but a regular file (a FIFO, a device node, a socket, a
// directory) is refused and left alone.
void writeTextFile(const QString &path, const QString &text, QTextCodec *codec);

namespace testing {

// The positioned write with which a file written in place receives its new
// content (pwrite unless a test puts another here to break a write off
// midway); nullptr puts pwrite back.
using InPlaceWrite = ssize_t (*)(int fd, const void *data, size_t size, off_t offset);
void setInPlaceWrite(InPlaceWrite call);

} // namespace testing

} // namespace zorva::notebook
