#pragma once

#include <QByteArray>

namespace zorva::mail {

// Uudecoding of the lines between the begin line ("begin <octal mode>
// <file name>") and the end line, into `out` (replacing what it held). A
// line cut short (trailing blanks lost in transit) is read as if padded
// with zero characters; characters past the line's declared length are
// ignored. False, with `out` empty, on a missing begin or end line or a
// character outside the uuencode range.
bool decodeUuencode(const char *data, int size, QByteArray &out);

} // namespace zorva::mail
