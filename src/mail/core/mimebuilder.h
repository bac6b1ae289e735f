#pragma once

#include <QByteArray>
#include <QString>

namespace zorva::mail {

// The outgoing message: multipart/mixed enclosing one text/plain part,
// CR LF throughout. Plain ASCII text goes as us-ascii/7bit (">" before
// lines beginning "From "); any other text as utf-8/base64. Header values
// are folded within 78 characters, or written as RFC 2047 encoded-words
// when they hold non-ASCII characters.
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
