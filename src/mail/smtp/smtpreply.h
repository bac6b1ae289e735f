#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

namespace zorva::mail {

class LineChannel;

// The extensions of an EHLO reply (RFC 5321 section 4.1.1.1): keyword (upper
// case) to parameters; AUTH's mechanisms in upper case.
using SmtpExtensions = QMap<QByteArray, QList<QByteArray>>;

// One server reply (RFC 5321 section 4.2): its code and the text of each of
// its lines, in order. Read by the SMTP client, its tests and the fuzz
// target alike.
struct SmtpReply
{
    int code = 0;
    QList<QByteArray> lines;

    // "535 5.7.8 Authentication credentials invalid": the code and the text
    // of all lines, control characters dropped, cut when very long.
    QString describe() const;

    // Reads the extensions from an EHLO reply; never fails.
    SmtpExtensions extensions() const;

    // Reads one reply, single or multi-line, bounded in time as a whole.
    // A malformed reply, too many lines, a closed connection, silence
    // beyond the channel's limit or a reply that does not come whole in
    // time throws UserError.
    static SmtpReply read(LineChannel &channel);

    // The most lines one reply may have; a server that sends more is
    // treated as broken rather than filling memory.
    static constexpr int maxLines = 1000;
    // The longest reply line accepted (RFC 5321 allows 512 octets).
    static constexpr qint64 maxLineLength = 64 * 1024;
};

} // namespace zorva::mail
