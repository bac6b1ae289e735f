#pragma once

#include <QByteArray>
#include <QString>

namespace zorva::mail {

// The outgoing message: multipart/mixed enclosing one text/plain part,
// CR LF throughout, no line over 998 octets. Plain ASCII text goes as
// us-ascii/7bit (">" before lines beginning "From "), or quoted-printable
// when a line is too long for 7bit; any other text as utf-8/base64 of its
// CR LF form. Header values are folded within 78 characters; non-ASCII
// ones are written as RFC 2047 encoded-words: in From and To only the
// display names, item by item, where the text is a plain address list.
class MimeBuilder
{
public:
    struct Fields
    {
        QString from;
        QString to;
        QString subject;
        QString body;
    };

    // The boundary's nineteen digits come from the system's random source.
    static QByteArray build(const Fields &fields);
    // The same with given digits (19 decimal digits), for tests.
    static QByteArray build(const Fields &fields, const QByteArray &boundaryDigits);
};

} // namespace zorva::mail
