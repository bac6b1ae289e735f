#pragma once

// Test servers for the IMAP tests: the scripted peer (ScriptedPeer of
// mailpeer.h) for what needs a real socket (certificates, a stall), and
// doveadm against the private Dovecot of the "imapserver" fixture
// (servers/imapserver.sh) to see what the server holds. Addresses and
// ports come from servers/loopback.txt (loopback.h).

#include "mailpeer.h"

#include "loopback.h"

#include <QDir>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace zorva::mailtest {

// The private Dovecot of the "imapserver" fixture.
inline QString imapServerAddress() { return zorva::test::loopback::dovecot.host(); }
inline QString imapServerDir() { return QStringLiteral(ZORVA_IMAP_DIR); }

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

} // namespace zorva::mailtest
