#pragma once

#include <QByteArray>

namespace zorva::mail {

// A parameter of a MIME header field value such as Content-Type's
// ("text/plain; charset=utf-8"; RFC 2045 section 5.1): attribute names
// compared without regard to case (`name` in lower case); the value a token
// or a quoted string, its quoted pairs undone and line breaks inside it
// dropped. The forms of RFC 2231 count too: an extended value "name*"
// (its charset'language' prefix dropped, percent-encoding undone) and
// continuations "name*0", "name*1*", ... joined in the order of their
// numbers up to the first one missing. The plain "name=" wins when both
// stand, then "name*", then the continuations. A null QByteArray when the
// parameter is not there; the value's bytes are not converted from its
// charset.
QByteArray parameterValue(const QByteArray &fieldValue, const QByteArray &name);

} // namespace zorva::mail
