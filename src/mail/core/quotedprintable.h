#pragma once

#include <QByteArray>

namespace zorva::mail {

// RFC 2045 section 6.7 encoding. Each CR LF pair of the data is a hard line
// break and stays one; every other byte outside the printable ASCII range
// (and "=") becomes "=XX", as do a blank or tab before a line end and the
// "F" of a line that would begin "From " (mbox stores would take it for a
// message separator). Lines are at most 76 characters, soft line breaks
// ("=" CR LF) included.
QByteArray encodeQuotedPrintable(const QByteArray &data);

} // namespace zorva::mail
