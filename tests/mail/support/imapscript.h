#pragma once

// Replays a server's bytes to the IMAP client: one whole inbox session
// (greeting, LOGIN, SELECT, SEARCH, up to twenty FETCHes, LOGOUT) read from
// a buffer instead of a socket. Shared by the fuzz target and the test
// that replays its corpus and crash inputs.

#include "failureof.h"
#include "mail/imap/imapclient.h"
#include "scriptdevice.h"

#include <QByteArray>
#include <QString>


namespace zorva::mailtest {

struct ScriptResult
{
    int fetched = 0;        // messages fetched before the end
    qint64 fetchedBytes = 0;
    bool loggedOut = false; // the whole session went through
    QString error;          // the UserError that ended it, if one did
};

inline ScriptResult runImapScript(const QByteArray &serverBytes, qint64 maxLiteral = 1 << 20)
{
    ScriptResult r;
    ScriptDevice device(serverBytes);
    mail::ImapClient::Options options;
    options.maxLiteral = maxLiteral;
    mail::ImapClient imap(&device, options);
    r.error = failureOf([&] {
        imap.readGreeting();
        imap.login(QStringLiteral("user@example.test"), QStringLiteral("pass\"word"));
        imap.selectInbox();
        imap.fetchNewest([&](const QByteArray &message) {
            r.fetchedBytes += message.size();
            ++r.fetched;
        });
        imap.logout();
        r.loggedOut = true;
    });
    return r;
}

} // namespace zorva::mailtest
