#pragma once

#include <QByteArray>

namespace zorva::mail {

// Which base64 a decoder reads.
enum class Base64Rules {
    // A transfer-encoded body (RFC 2045 section 6.8), leniently: line
    // breaks and every other character outside the alphabet are skipped;
    // padding ends a quantum (senders that pad every line are read as
    // meant) and missing padding at the end is supplied.
    Body,
    // The encoded text of an RFC 2047 "B" encoded-word: only alphabet
    // characters, then padding and nothing else; missing padding supplied.
    EncodedWord,
};

// Decodes the base64 in [data, data + size) into `out` (replacing what it
// held). False when it cannot be decoded: a quantum of a single character
// (no padding can make that decodable), or, for an encoded-word, a
// character that does not belong there; `out` is then empty.
bool decodeBase64(const char *data, int size, QByteArray &out, Base64Rules rules = Base64Rules::Body);

} // namespace zorva::mail
