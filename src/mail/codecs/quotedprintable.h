#pragma once

#include <QByteArray>

namespace zorva::mail {

// Which quoted-printable a decoder reads.
enum class QuotedPrintableRules {
    // A transfer-encoded body (RFC 2045 section 6.7): "=XX" escapes back to
    // bytes (lower-case hex digits accepted), "=" at the end of a line is a
    // soft line break, blanks at the end of a line were added in transport
    // and go. A stray "=" stays.
    Body,
    // The encoded text of an RFC 2047 "Q" encoded-word (section 4.2): "=XX"
    // escapes, "_" for a space; the text holds no lines, and a stray "="
    // stays wherever it stands.
    EncodedWord,
};

// The bytes of the quoted-printable text [data, data + size). Never fails.
QByteArray decodeQuotedPrintable(const char *data, int size,
                                 QuotedPrintableRules rules = QuotedPrintableRules::Body);

// The data in quoted-printable (RFC 2045 section 6.7). Each CR LF pair is
// a hard line break and stays one; every other byte outside printable
// ASCII, and "=", becomes "=XX", as do a blank or tab before a line end and
// the "F" of a line that would begin "From " (mbox stores would take it for
// a message separator). Lines are at most 76 characters, soft line breaks
// ("=" CR LF) included. decodeQuotedPrintable gives the data back.
QByteArray encodeQuotedPrintable(const QByteArray &data);

} // namespace zorva::mail
