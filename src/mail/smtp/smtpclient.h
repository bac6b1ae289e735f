#pragma once

#include "common/usererror.h"
#include "mail/smtp/smtpreply.h"
#include "mail/wire/linechannel.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <chrono>

class QIODevice;

namespace zorva::mail {

// A blocking SMTP submission client: port 587, EHLO, STARTTLS (required:
// no credential leaves the machine without it), EHLO again, AUTH
// (CRAM-MD5, PLAIN, LOGIN, in that order among those offered), MAIL FROM,
// RCPT TO, DATA, QUIT. Every failure throws UserError; a refusal's
// description carries the server's reply code and text.
class SmtpClient
{
public:
    struct Options
    {
        quint16 port = 587;
        // Longest silence accepted from the server: connecting, the TLS
        // handshake, the greeting, each reply and each write (three
        // minutes, LineChannel::defaultSilence, which says why).
        std::chrono::milliseconds timeout = LineChannel::defaultSilence;
        // The wait for the reply to the final dot of DATA, which RFC 5321
        // section 4.5.3.2.6 gives ten minutes: the server may be checking or
        // delivering the message before it confirms.
        std::chrono::milliseconds finalReplyTimeout{600000};
        // The bounds on a reply as a whole (from its first byte, 60 s) and
        // on the pace of the message during DATA (1 KiB a second over each
        // 30 s; a dead spot of the line not counted, up to the silence
        // limit in all), so a trickling server ends in an error too.
        LineChannel::Limits limits;
        // The name given in EHLO; empty: the machine's fully qualified name,
        // or its IPv4 address in brackets when that name has no dot.
        QString localName;
    };

    SmtpClient();
    explicit SmtpClient(const Options &options);
    // Talks over a device that is already connected (a scripted
    // conversation in tests); the device must outlive the client. It stands
    // for the plain connection: STARTTLS and its reply go over it as usual,
    // only the TLS handshake is left out. send() connects nowhere then.
    SmtpClient(QIODevice *device, const Options &options);

    // Runs one whole session. reversePath may be empty (the null sender);
    // a recipient may be empty too (the server decides). Non-ASCII in the
    // user name, password or any envelope address is a failure before it
    // would be sent. Once the server has accepted the message (250 after
    // the final dot), a failure during QUIT is not reported: the message
    // has been delivered. When the whole message has been handed to the
    // network but the server never confirms it, the failure's description
    // says that whether it arrived is unknown.
    void send(const QString &host, const QString &user, const QString &password,
              const QString &reversePath, const QStringList &recipients,
              const QByteArray &message);

private:
    Options m_options;
    QIODevice *m_device = nullptr;
};

} // namespace zorva::mail
