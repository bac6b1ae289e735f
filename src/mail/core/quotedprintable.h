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

} // namespace zorva::mail
