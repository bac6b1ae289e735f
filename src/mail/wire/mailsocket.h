#pragma once

#include <QSslSocket>
#include <QString>

#include <chrono>

namespace zorva::mail {

// One TCP connection to a mail server, with TLS either from the start
// (implicit TLS, IMAPS) or upgraded later (STARTTLS). Every wait is bounded
// by the time limit given at construction; a wait that runs out, a refused
// connection or a failed handshake throws UserError with a description for
// the user.
//
// TLS always uses Qt's default SSL configuration: the system's trusted
// certificates, the peer's chain and host name verified, the host name sent
// as SNI. Certificate errors are never ignored.
class MailSocket
{
public:
    explicit MailSocket(std::chrono::milliseconds timeout);
    ~MailSocket();

    MailSocket(const MailSocket &) = delete;
    MailSocket &operator=(const MailSocket &) = delete;

    // Connects and completes the TLS handshake before returning.
    void connectEncrypted(const QString &host, quint16 port);
    // Connects without TLS (for STARTTLS).
    void connectPlain(const QString &host, quint16 port);
    // Upgrades a plain connection to TLS, verifying the host given to
    // connectPlain.
    void startEncryption();

    // Drops the connection at once (no goodbye to the server).
    void abort();

    QSslSocket *socket() { return &m_socket; }
    std::chrono::milliseconds timeout() const { return m_timeout; }

private:
    void waitForConnection(quint16 port);
    void waitForEncryption();
    QString failureReason() const;

    QSslSocket m_socket;
    QString m_host;
    std::chrono::milliseconds m_timeout;
};

} // namespace zorva::mail
