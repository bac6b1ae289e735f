#pragma once

// Test servers for the SMTP tests: the recording servers of the
// "smtpserver" fixture (servers/smtpfixture.sh, servers/smtpserver.py),
// whose spools show what a server received, and the scripted peer
// (servers/smtppeer.py) for the faults that need a real socket. Addresses
// and ports come from servers/loopback.txt (loopback.h).

#include "testsupport.h"

#include <loopback.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

namespace zorva::test {

// Every fixture server knows this one user.
inline QString smtpUser() { return QStringLiteral("alice@zorva.test"); }
inline QString smtpPassword() { return QStringLiteral("alice-587-secret"); }

// The spool of a fixture server: what it received, one file pair per
// message and one file per connection.
class SmtpSpool
{
public:
    explicit SmtpSpool(const QString &address)
        : m_dir(QStringLiteral(ZORVA_SMTP_FIXTURE_DIR "/") + address)
    {
        mark();
    }

    // Forgets what is there now: later calls see only what comes after.
    void mark()
    {
        m_seen.clear();
        for (const QString &name : entries())
            m_seen.insert(name);
    }

    struct Message
    {
        QByteArray data;  // DATA as the server restored it
        QJsonObject meta; // envelope, login, TLS, EHLO name, MAIL parameters
    };

    // The messages received since the mark, oldest first.
    QList<Message> newMessages() const
    {
        QList<Message> out;
        for (const QString &name : newEntries(QStringLiteral("[0-9][0-9][0-9][0-9].json"))) {
            Message m;
            m.meta = readJson(name);
            QFile eml(m_dir.filePath(name.left(4) + QStringLiteral(".eml")));
            if (eml.open(QIODevice::ReadOnly))
                m.data = eml.readAll();
            out << m;
        }
        return out;
    }

    // The command lines of the first connection that ended since the mark;
    // a connection is written down when it closes, so this waits a little.
    std::optional<QStringList> newSession(int timeoutMs = 5000) const
    {
        QElapsedTimer clock;
        clock.start();
        do {
            const QStringList found = newEntries(QStringLiteral("session-*.json"));
            if (!found.isEmpty()) {
                QStringList lines;
                for (const QJsonValue &c : readJson(found.first()).value(QStringLiteral("commands")).toArray())
                    lines << c.toObject().value(QStringLiteral("line")).toString();
                return lines;
            }
            QTest::qWait(20);
        } while (clock.elapsed() < timeoutMs);
        return std::nullopt;
    }

private:
    QStringList entries(const QString &pattern = QStringLiteral("*.json")) const
    {
        return m_dir.entryList({pattern}, QDir::Files, QDir::Name);
    }
    QStringList newEntries(const QString &pattern) const
    {
        QStringList out;
        for (const QString &name : entries(pattern)) {
            if (!m_seen.contains(name))
                out << name;
        }
        return out;
    }
    QJsonObject readJson(const QString &name) const
    {
        QFile f(m_dir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QJsonDocument::fromJson(f.readAll()).object();
    }

    QDir m_dir;
    QSet<QString> m_seen;
};

// Command lines that start with `verb` ("AUTH", "MAIL", "RCPT", ...).
inline QStringList commandsOf(const QStringList &session, const QString &verb)
{
    QStringList out;
    for (const QString &line : session) {
        if (line.startsWith(verb, Qt::CaseInsensitive))
            out << line;
    }
    return out;
}

// A scripted SMTP peer (servers/smtppeer.py) on an entry of the loopback
// table for the life of this object. `cert` names one of pki.sh's certificates ("server",
// "rogue", "wrongname"); `args` are the peer's fault options.
class SmtpPeer
{
public:
    SmtpPeer(const loopback::Endpoint &at, const QStringList &args, const QString &cert = QStringLiteral("server"))
        : m_ip(at.host()), m_port(at.port), m_args(args), m_cert(cert)
    {
    }
    ~SmtpPeer() { stop(); }
    SmtpPeer(const SmtpPeer &) = delete;
    SmtpPeer &operator=(const SmtpPeer &) = delete;

    bool start()
    {
        if (!m_dir.isValid()) {
            m_error = QStringLiteral("no temporary directory");
            return false;
        }
        QStringList args{QStringLiteral(ZORVA_SMTP_PEER),
                         QStringLiteral("--host"), m_ip,
                         QStringLiteral("--port"), QString::number(m_port),
                         QStringLiteral("--cert"), pkiPath(m_cert + QStringLiteral(".pem")),
                         QStringLiteral("--key"), pkiPath(m_cert + QStringLiteral(".key")),
                         QStringLiteral("--log"), m_dir.filePath(QStringLiteral("log"))};
        args += m_args;
        if (!m_peer.start(args)) {
            m_error = m_peer.error();
            return false;
        }
        return true;
    }

    void stop() { m_peer.stop(); }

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

    QString error() const { return m_error; }

private:
    QString m_ip;
    quint16 m_port;
    QStringList m_args;
    QString m_cert;
    QTemporaryDir m_dir;
    PeerProcess m_peer;
    QString m_error;
};

} // namespace zorva::test
