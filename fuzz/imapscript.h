#pragma once

// Replays a server's bytes to the IMAP client: one whole inbox session
// (greeting, LOGIN, SELECT, SEARCH, up to twenty FETCHes, LOGOUT) read from
// a buffer instead of a socket. Shared by the fuzz target and the test
// that replays its corpus and crash inputs.

#include "imapclient.h"
#include "mailerror.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstring>

namespace zorva::fuzz {

// A sequential device that reads from fixed bytes and swallows writes, as
// a connection to a server that has said all it will say.
class ScriptDevice : public QIODevice
{
public:
    explicit ScriptDevice(const QByteArray &serverBytes) : m_data(serverBytes)
    {
        open(QIODevice::ReadWrite | QIODevice::Unbuffered);
    }

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return qint64(m_data.size() - m_pos) + QIODevice::bytesAvailable(); }
    bool canReadLine() const override { return m_data.indexOf('\n', m_pos) >= 0 || QIODevice::canReadLine(); }

protected:
    qint64 readData(char *data, qint64 maxSize) override
    {
        const qint64 n = qMin(maxSize, qint64(m_data.size() - m_pos));
        if (n > 0)
            memcpy(data, m_data.constData() + m_pos, size_t(n));
        m_pos += int(n);
        return n;
    }
    qint64 readLineData(char *data, qint64 maxSize) override
    {
        const int end = m_data.indexOf('\n', m_pos);
        const qint64 line = end < 0 ? qint64(m_data.size() - m_pos) : qint64(end - m_pos + 1);
        return readData(data, qMin(maxSize, line));
    }
    qint64 writeData(const char *, qint64 size) override { return size; }

private:
    QByteArray m_data;
    int m_pos = 0;
};

struct ScriptResult
{
    int fetched = 0;        // messages fetched before the end
    qint64 fetchedBytes = 0;
    bool loggedOut = false; // the whole session went through
    QString error;          // the MailError that ended it, if one did
};

inline ScriptResult runImapScript(const QByteArray &serverBytes, qint64 maxLiteral = 1 << 20)
{
    ScriptResult r;
    ScriptDevice device(serverBytes);
    mail::ImapClient::Options options;
    options.maxLiteral = maxLiteral;
    mail::ImapClient imap(&device, options);
    try {
        imap.readGreeting();
        imap.login(QStringLiteral("user@example.test"), QStringLiteral("pass\"word"));
        imap.selectInbox();
        imap.fetchNewest([&](const QByteArray &message) {
            r.fetchedBytes += message.size();
            ++r.fetched;
        });
        imap.logout();
        r.loggedOut = true;
    } catch (const mail::MailError &e) {
        r.error = e.description();
    }
    return r;
}

} // namespace zorva::fuzz
