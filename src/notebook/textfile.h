#pragma once

#include "textencoding.h"

#include <QString>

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
void writeTextFile(const QString &path, const QString &text, QTextCodec *codec);

} // namespace zorva::notebook
