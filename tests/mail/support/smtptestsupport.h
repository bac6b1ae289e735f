#pragma once

// Test servers for the SMTP tests: the recording servers of the
// "smtpserver" fixture (servers/smtpfixture.sh, servers/smtpserver.py),
// whose spools show what a server received, and the scripted peer
// (SmtpPeer of mailpeer.h) for the faults that need a real socket.
// Addresses and ports come from servers/loopback.txt (loopback.h).

#include "mailpeer.h"

#include "loopback.h"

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

namespace zorva::mailtest {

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

} // namespace zorva::mailtest
