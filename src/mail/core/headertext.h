#pragma once

#include <QByteArray>
#include <QString>

namespace zorva::mail {

// A raw header value made readable for the inbox list: folding line breaks
// removed (RFC 5322 unfolding), RFC 2047 encoded-words decoded in any
// charset Qt knows (an undecodable word stays as it stands), and 8-bit
// bytes read as UTF-8 where they are valid UTF-8, U+FFFD otherwise.
QString displayHeader(const QByteArray &rawValue);

// Bytes read as UTF-8. Each byte that is not part of a valid UTF-8
// sequence is dropped, or becomes U+FFFD. A leading byte-order mark is
// skipped.
enum class InvalidUtf8 { Drop, Replace };
QString utf8Text(const char *data, int size, InvalidUtf8 invalid);

} // namespace zorva::mail
