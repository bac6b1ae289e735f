#include "mail/mime/headertext.h"

#include "mail/codecs/encodedword.h"
#include "mail/codecs/mailchars.h"

namespace zorva::mail {

namespace {

// RFC 5322 section 2.2.3: unfolding removes each CRLF (or bare LF) that is
// followed by a blank.
QByteArray unfold(const QByteArray &raw)
{
    QByteArray out;
    out.reserve(raw.size());
    const int n = raw.size();
    for (int i = 0; i < n; ++i) {
        if (raw[i] == '\r' && i + 2 < n && raw[i + 1] == '\n' && isBlank(raw[i + 2])) {
            ++i;
            continue;
        }
        if (raw[i] == '\n' && i + 1 < n && isBlank(raw[i + 1]))
            continue;
        out += raw[i];
    }
    return out;
}

} // namespace

QString displayHeader(const QByteArray &rawValue)
{
    const QString text = decodeWords(unfold(rawValue));
    // An encoded-word can carry line breaks, other controls or a
    // right-to-left override: the row shows none of them, and no field
    // reorders its neighbour in the row.
    return cleanedText(text);
}

} // namespace zorva::mail
