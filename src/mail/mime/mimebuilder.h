#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace zorva::mail {

// The outgoing message: multipart/mixed enclosing one text/plain part,
// CR LF throughout, no line over 998 octets. Its header starts with the
// origination date and a Message-ID (RFC 5322 sections 3.3, 3.6.4), as a
// submission server adds neither for every client. Plain ASCII text goes
// as us-ascii/7bit (">" before lines beginning "From "), or
// quoted-printable when a line is too long for 7bit; any other text as
// utf-8/base64 of its CR LF form. Header values are folded within 78
// characters; non-ASCII ones are written as RFC 2047 encoded-words: in From
// and To only the display names and the text of comments, item by item, in
// place, where the text is a plain address list; else the whole value.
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

    // What makes one message unlike every other: when it was written, the
    // random parts of its Message-ID and boundary, and the machine's name.
    struct Origin
    {
        // Written in the Date field as it stands, with its own offset from
        // UTC ("Fri, 18 Dec 2026 22:30:00 +0100"); the Message-ID carries
        // it in UTC.
        QDateTime date;
        // The random part of the Message-ID: letters and digits.
        QByteArray idRandom;
        // The boundary's random number: 19 decimal digits.
        QByteArray boundaryDigits;
        // The Message-ID's domain when the From text has no address with
        // a usable domain.
        QString localHost;
    };

    // Now in local time, 16 random hexadecimal digits and 19 random decimal
    // ones from the system's random source, and the machine's host name.
    static Origin freshOrigin();

    static QByteArray build(const Fields &fields);
    // The same with a given origin, for tests.
    static QByteArray build(const Fields &fields, const Origin &origin);
};

} // namespace zorva::mail
