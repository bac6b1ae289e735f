#pragma once

#include <QByteArray>
#include <QString>

namespace zorva::mail {

// A raw header value made readable for the inbox list: folding line breaks
// removed (RFC 5322 unfolding), RFC 2047 encoded-words decoded in any
// charset Qt knows (an undecodable word stays as it stands), and 8-bit
// bytes read as UTF-8 where they are valid UTF-8, U+FFFD otherwise; then
// cleaned as cleanedText() does (controls to blanks, bidirectional
// embeddings, overrides and isolates dropped), so the text stays within
// its field of the row.
QString displayHeader(const QByteArray &rawValue);

} // namespace zorva::mail
