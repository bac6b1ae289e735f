#pragma once

#include "mail/imap/imapclient.h"
#include "mail/smtp/smtpclient.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// How a mail window reaches its servers: the options of its IMAP and SMTP
// clients and how a connection is made. The defaults are the window as the
// user has it: ports 993 and 587, the clients' own limits, a TLS socket of
// the client's own for each load and each send.
struct MailServerAccess
{
    zorva::mail::ImapClient::Options imap;
    zorva::mail::SmtpClient::Options smtp;

    // When set, a load or a send asks it for its connection instead of
    // opening a socket: it gets the host as typed (trimmed, never empty) and
    // the port of the options above, and returns a device that is already
    // connected, or throws. The client talks over that device as over the
    // plain connection, without any TLS handshake, and the device lives
    // until the load or send is over. For tests, which play a server as a
    // written conversation.
    std::function<std::unique_ptr<QIODevice>(const QString &host, quint16 port)> connect;
};
