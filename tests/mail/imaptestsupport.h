#pragma once

// Test servers for the IMAP tests: the scripted peer (servers/imappeer.py)
// for what needs a real socket (certificates, a stall), and doveadm against the private
// Dovecot of the "imapserver" fixture (servers/imapserver.sh) to see what
// the server holds. Addresses and ports come from servers/loopback.txt
// (loopback.h).

#include "testsupport.h"

#include <loopback.h>

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zorva::test {

// The private Dovecot of the "imapserver" fixture.
inline QString imapServerAddress() { return loopback::dovecot.host(); }
inline QString imapServerDir() { return QStringLiteral(ZORVA_IMAP_DIR); }

// A scripted IMAP peer listening on an entry of the loopback table with one
// of pki.sh's certificates ("server", "rogue", "wrongname"), started for the
// life of this object.
class ScriptedPeer
{
public:
    explicit ScriptedPeer(const loopback::Endpoint &at, const QString &cert = QStringLiteral("server"))
        : m_ip(at.host()), m_port(at.port), m_cert(cert)
    {
    }
    ~ScriptedPeer() { stop(); }
    ScriptedPeer(const ScriptedPeer &) = delete;
    ScriptedPeer &operator=(const ScriptedPeer &) = delete;

    // Starts the peer and waits for it to listen. False (see error()) when
    // it did not.
    bool start()
    {
        const QStringList args{QStringLiteral(ZORVA_IMAP_PEER), QStringLiteral("--listen"), m_ip,
                               QStringLiteral("--port"), QString::number(m_port),
                               QStringLiteral("--cert"), pkiPath(m_cert + QStringLiteral(".pem")),
                               QStringLiteral("--key"), pkiPath(m_cert + QStringLiteral(".key"))};
        return m_peer.start(args);
    }

    void stop() { m_peer.stop(); }

    QString error() const { return m_peer.error(); }
    QString address() const { return m_ip; }

private:
    QString m_ip;
    quint16 m_port;
    QString m_cert;
    PeerProcess m_peer;
};

// Runs doveadm on the fixture's Dovecot. False when it failed; its
// standard output in *out.
inline bool doveadm(const QStringList &args, QString *out = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("doveadm"),
            QStringList{QStringLiteral("-c"), QDir(imapServerDir()).filePath(QStringLiteral("dovecot.conf"))} + args);
    if (!p.waitForFinished(20000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (out)
        *out = QString::fromUtf8(p.readAllStandardOutput());
    return true;
}

// Sequence number to flags of every message in the user's INBOX, read by
// doveadm (which peeks: it changes no flag).
inline QMap<int, QStringList> inboxFlags(const QString &user)
{
    QMap<int, QStringList> flags;
    QString out;
    if (!doveadm({QStringLiteral("fetch"), QStringLiteral("-u"), user, QStringLiteral("seq flags"),
                  QStringLiteral("mailbox"), QStringLiteral("INBOX"), QStringLiteral("all")},
                 &out))
        return flags;
    int seq = -1;
    for (const QString &line : out.split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("seq: ")))
            seq = line.mid(5).trimmed().toInt();
        else if (line.startsWith(QLatin1String("flags:")) && seq > 0)
            flags[seq] = line.mid(6).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    }
    return flags;
}

// Clears \Seen on every message of the user's INBOX.
inline bool clearSeen(const QString &user)
{
    return doveadm({QStringLiteral("flags"), QStringLiteral("remove"), QStringLiteral("-u"), user,
                    QStringLiteral("\\Seen"), QStringLiteral("mailbox"), QStringLiteral("INBOX"),
                    QStringLiteral("all")});
}

} // namespace zorva::test
