#pragma once

// The scripted servers of the mail tests (the Python peers in
// tests/mail/servers, run with Debian's interpreter) for the life of an
// object. MailPeer is the one launcher: it runs a peer on an entry of the
// loopback table (servers/loopback.txt, loopback.h) with one of pki.sh's
// certificates ("server", "rogue", "wrongname") and waits for the line
// starting "READY" that the peer prints once it listens. The peers of the
// tests are named after their scripts:
//
// - ScriptedPeer: imappeer.py, an IMAP server for what needs a real socket
//   (certificates, a stall);
// - SmtpPeer: smtppeer.py, an SMTP server with the faults its arguments
//   ask for, which logs what it saw;
// - TlsPeer: tlspeer.py, a TLS server that closes, stops reading or drops
//   as its mode says;
// - Relay: relay.py, a thin line with a dead spot in front of another
//   peer.

#include "testsupport.h"

#include "loopback.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

namespace zorva::mailtest {

class MailPeer
{
public:
    // `script` is a file name in tests/mail/servers; `args` the peer's own
    // options after the address, port, certificate and key.
    MailPeer(const QString &script, const zorva::test::loopback::Endpoint &at, const QStringList &args = {},
             const QString &cert = QStringLiteral("server"))
        : m_script(QStringLiteral(ZORVA_MAIL_SERVERS "/") + script), m_ip(at.host()), m_port(at.port), m_args(args),
          m_cert(cert)
    {
    }
    ~MailPeer() { stop(); }
    MailPeer(const MailPeer &) = delete;
    MailPeer &operator=(const MailPeer &) = delete;

    // Starts the peer, `more` after its options, and waits for it to
    // listen. False (see error()) when it did not.
    bool start(const QStringList &more = {})
    {
        const QStringList args = QStringList{m_script,
                                             QStringLiteral("--host"), m_ip,
                                             QStringLiteral("--port"), QString::number(m_port),
                                             QStringLiteral("--cert"), zorva::test::pkiPath(m_cert + QStringLiteral(".pem")),
                                             QStringLiteral("--key"), zorva::test::pkiPath(m_cert + QStringLiteral(".key"))}
                                 + m_args + more;
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral("/usr/bin/python3"), args);
        if (!m_process.waitForStarted(5000)) {
            m_error = m_process.errorString();
            return false;
        }
        QByteArray out;
        while (!out.contains('\n')) {
            if (!m_process.waitForReadyRead(10000)) {
                m_error = QStringLiteral("no READY from the peer: ")
                          + QString::fromLocal8Bit(m_process.readAllStandardError());
                return false;
            }
            out += m_process.readAllStandardOutput();
        }
        if (!out.startsWith("READY")) {
            m_error = QString::fromLocal8Bit(out + m_process.readAllStandardError());
            return false;
        }
        return true;
    }

    void stop()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.closeWriteChannel();
        m_process.terminate();
        if (!m_process.waitForFinished(3000)) {
            m_process.kill();
            m_process.waitForFinished(3000);
        }
    }

    QString error() const { return m_error; }
    QString address() const { return m_ip; }

protected:
    void setError(const QString &error) { m_error = error; }

private:
    QString m_script;
    QString m_ip;
    quint16 m_port;
    QStringList m_args;
    QString m_cert;
    QProcess m_process;
    QString m_error;
};

// imappeer.py: call start(), then connect.
class ScriptedPeer : public MailPeer
{
public:
    explicit ScriptedPeer(const zorva::test::loopback::Endpoint &at, const QString &cert = QStringLiteral("server"))
        : MailPeer(QStringLiteral("imappeer.py"), at, {}, cert)
    {
    }
};

// smtppeer.py with its fault options `args`: call start(), then connect;
// log() tells what the peer saw.
class SmtpPeer : public MailPeer
{
public:
    SmtpPeer(const zorva::test::loopback::Endpoint &at, const QStringList &args,
             const QString &cert = QStringLiteral("server"))
        : MailPeer(QStringLiteral("smtppeer.py"), at, args, cert)
    {
    }

    bool start()
    {
        if (!m_dir.isValid()) {
            setError(QStringLiteral("no temporary directory"));
            return false;
        }
        return MailPeer::start({QStringLiteral("--log"), m_dir.filePath(QStringLiteral("log"))});
    }

    // What the peer saw, one event a line ("EHLO ...", "TLS-OK",
    // "AUTH PLAIN +initial-response", "DATA-END 123", "CLOSED", ...). Waits
    // up to timeoutMs for the connection's "CLOSED".
    QStringList log(int timeoutMs = 5000) const
    {
        QElapsedTimer clock;
        clock.start();
        QStringList lines;
        do {
            QFile f(m_dir.filePath(QStringLiteral("log")));
            if (f.open(QIODevice::ReadOnly))
                lines = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
            if (lines.contains(QStringLiteral("CLOSED")))
                break;
            QTest::qWait(20);
        } while (clock.elapsed() < timeoutMs);
        return lines;
    }

private:
    QTemporaryDir m_dir;
};

// tlspeer.py on wirePeer of the table with its options `args`, started
// here: ok() says whether it listens.
class TlsPeer : public MailPeer
{
public:
    explicit TlsPeer(const QStringList &args)
        : MailPeer(QStringLiteral("tlspeer.py"), zorva::test::loopback::wirePeer, args)
    {
        m_ok = start();
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

// relay.py on smtpRelay of the table, in front of `to`, with its options
// `args` (--rate, --silent-after, --silent-for): call start(), then
// connect to smtpRelay's address and port.
class Relay : public MailPeer
{
public:
    Relay(const zorva::test::loopback::Endpoint &to, const QStringList &args)
        : MailPeer(QStringLiteral("relay.py"), zorva::test::loopback::smtpRelay,
                   QStringList{QStringLiteral("--to"), to.host() + QLatin1Char(':') + QString::number(to.port)} + args)
    {
    }
};

} // namespace zorva::mailtest
