#pragma once

#include "mailerror.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <chrono>

namespace zorva::mail {

class LineChannel;

// One server reply (RFC 5321 section 4.2): its code and the text of each of
// its lines, in order.
struct SmtpReply
{
    int code = 0;
    QList<QByteArray> lines;

    // "535 5.7.8 Authentication credentials invalid": the code and the text
    // of all lines, control characters dropped, cut when very long.
    QString describe() const;
};

// The extensions of an EHLO reply (RFC 5321 section 4.1.1.1): keyword (upper
// case) to parameters; AUTH's mechanisms in upper case.
using SmtpExtensions = QMap<QByteArray, QList<QByteArray>>;

// A blocking SMTP submission client: port 587, EHLO, STARTTLS (required:
// no credential leaves the machine without it), EHLO again, AUTH
// (CRAM-MD5, PLAIN, LOGIN, in that order among those offered), MAIL FROM,
// RCPT TO, DATA, QUIT. Every failure throws MailError; a refusal's
// description carries the server's reply code and text.
class SmtpClient
{
public:
    struct Options
    {
        quint16 port = 587;
        // Longest silence accepted from the server: connecting, the TLS
        // handshake and each reply.
        std::chrono::milliseconds timeout{30000};
        // The wait for the reply to the final dot of DATA, which RFC 5321
        // section 4.5.3.2.6 gives ten minutes: the server may be checking or
        // delivering the message before it confirms.
        std::chrono::milliseconds finalReplyTimeout{600000};
        // The name given in EHLO; empty: the machine's fully qualified name,
        // or its IPv4 address in brackets when that name has no dot.
        QString localName;
    };

    SmtpClient();
    explicit SmtpClient(const Options &options);

    // Runs one whole session. reversePath may be empty (the null sender);
    // a recipient may be empty too (the server decides). Non-ASCII in the
    // user name, password or any envelope address is a failure before it
    // would be sent. Once the server has accepted the message (250 after
    // the final dot), a failure during QUIT is not reported: the message
    // has been delivered. When no reply to the final dot comes, the
    // failure's description says the message may have been delivered.
    void send(const QString &host, const QString &user, const QString &password,
              const QString &reversePath, const QStringList &recipients,
              const QByteArray &message);

    // Reads one reply, single or multi-line. A malformed reply, too many
    // lines, a closed connection or silence beyond the channel's limit
    // throws MailError. Public for the tests and the fuzz target.
    static SmtpReply readReply(LineChannel &channel);
    // Reads the extensions from an EHLO reply; never fails.
    static SmtpExtensions parseExtensions(const SmtpReply &ehloReply);

    // The most lines one reply may have; a server that sends more is
    // treated as broken rather than filling memory.
    static constexpr int maxReplyLines = 1000;
    // The longest reply line accepted (RFC 5321 allows 512 octets).
    static constexpr qint64 maxReplyLine = 64 * 1024;

private:
    Options m_options;
};

} // namespace zorva::mail
