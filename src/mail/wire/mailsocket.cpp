/*
 * Opens a TCP connection with blocking Qt waits and brings it under TLS, either straight away or
 * through a later call. Both connect paths store the host, which the error texts and the later
 * upgrade use, so startEncryption() needs a successful connectPlain() before it. Each wait that
 * fails gathers its reason, aborts the socket and throws UserError.
 */
#include "mail/wire/mailsocket.h"

#include "common/usererror.h"
#include "mail/wire/secondstext.h"

#include <QCoreApplication>
#include <QSslConfiguration>
#include <QStringList>

namespace zorva::mail {

MailSocket::MailSocket(std::chrono::milliseconds timeout) : m_timeout(timeout)
{
    // The client always checks the server: chain against the system's
    // trusted certificates (Qt's default configuration) and the host name.
    m_socket.setPeerVerifyMode(QSslSocket::VerifyPeer);
}

MailSocket::~MailSocket()
{
    m_socket.abort();
}

void MailSocket::connectPlain(const QString &host, quint16 port)
{
    m_host = host;
    m_socket.connectToHost(host, port);
    waitForConnection(port);
}

void MailSocket::connectEncrypted(const QString &host, quint16 port)
{
    m_host = host;
    m_socket.setPeerVerifyName(host);
    // connectToHostEncrypted sends the host name as SNI and verifies it.
    m_socket.connectToHostEncrypted(host, port);
    // Each of the two waits gets the full limit, so with 30000 ms this call can take about 60 s
    // before it fails.
    waitForConnection(port);
    waitForEncryption();
}

void MailSocket::waitForConnection(quint16 port)
{
    if (m_socket.waitForConnected(int(m_timeout.count())))
        return;
    // Taken before abort(), because closing a QIODevice clears its error string.
    const QString reason = failureReason();
    m_socket.abort();
    throw UserError(QCoreApplication::translate("MailSocket", "Could not connect to %1 port %2: %3")
                        .arg(m_host)
                        .arg(port)
                        .arg(reason));
}

QString MailSocket::failureReason() const
{
    return m_socket.error() == QAbstractSocket::SocketTimeoutError
               ? QCoreApplication::translate("MailSocket", "no answer within %1 s").arg(secondsText(m_timeout))
               : m_socket.errorString();
}

void MailSocket::startEncryption()
{
    m_socket.setPeerVerifyName(m_host);
    m_socket.startClientEncryption();
    waitForEncryption();
}

void MailSocket::waitForEncryption()
{
    if (m_socket.waitForEncrypted(int(m_timeout.count())))
        return;
    QStringList reasons;
    for (const QSslError &error : m_socket.sslHandshakeErrors())
        reasons << error.errorString();
    // A timeout or a dropped connection brings no certificate errors, so the list is empty and the
    // socket's own error gives the reason.
    if (reasons.isEmpty())
        reasons << failureReason();
    m_socket.abort();
    throw UserError(QCoreApplication::translate("MailSocket", "TLS with %1 failed: %2")
                        .arg(m_host, reasons.join(QStringLiteral("; "))));
}

void MailSocket::abort()
{
    m_socket.abort();
}

} // namespace zorva::mail
