#pragma once

#include "common/usererror.h"
#include "mail/wire/linechannel.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <chrono>
#include <functional>
#include <limits>
#include <memory>

class QIODevice;

namespace zorva::mail {

class MailSocket;
struct ImapResponse;

// A blocking IMAP4rev1 client for the few commands the inbox needs:
// implicit TLS, LOGIN, SELECT, SEARCH ALL, FETCH n (RFC822), LOGOUT.
// One command at a time; every failure (refused command, lost connection,
// a wait that runs out) throws UserError. A refusal's description carries
// the server's reply text.
class ImapClient
{
public:
    struct Options
    {
        quint16 port = 993;
        // Longest silence accepted from the server: connecting, the TLS
        // handshake, the greeting, each reply and each write (three
        // minutes, LineChannel::defaultSilence, which says why).
        std::chrono::milliseconds timeout = LineChannel::defaultSilence;
        qint64 maxLiteral = LineChannel::defaultMaxLiteral;
        // The bounds on the reply to one command as a whole, its untagged
        // responses and their literals with it: whole within 60 s of its
        // first byte unless it keeps coming at 1 KiB a second, judged over
        // each 30 s after that (a dead spot of the line not counted, up to
        // the silence limit in all). A trickling server, or one that sends
        // an untagged line now and then instead of its answer, ends in an
        // error too.
        LineChannel::Limits limits;
        // All the literals of one fetchNewest() together: the messages it
        // hands over and whatever else its FETCH replies carry.
        qint64 loadBudget = defaultLoadBudget();
    };

    // 2 GiB, or the machine's physical memory when that is less.
    static qint64 defaultLoadBudget();

    // How many messages a load takes: the newest.
    static constexpr int NewestCount = 20;

    ImapClient();
    explicit ImapClient(const Options &options);
    // Talks over a device that is already connected (a buffer in tests and
    // fuzz targets); the device must outlive the client. Call readGreeting()
    // first, as connectToServer() would.
    ImapClient(QIODevice *device, const Options &options);
    ~ImapClient();

    ImapClient(const ImapClient &) = delete;
    ImapClient &operator=(const ImapClient &) = delete;

    // Connects over TLS (host name verified) and reads the greeting, which
    // must be OK.
    void connectToServer(const QString &host);
    // The user name goes as an atom where it can, else quoted; the password
    // always quoted. Both must be ASCII.
    void login(const QString &user, const QString &password);
    // SELECT "INBOX"; a read-only grant is a failure.
    void selectInbox();
    // SEARCH ALL: the last `keep` sequence numbers of all SEARCH responses,
    // in the order the server listed them (all of them when there are
    // fewer). Every number is checked; only the last `keep` are held.
    QList<QByteArray> searchAll(int keep = NewestCount);
    // FETCH n (RFC822): the literal of the first FETCH response.
    QByteArray fetchMessage(const QByteArray &sequenceNumber);
    // The newest messages of the selected mailbox: SEARCH ALL, then the
    // last `NewestCount` numbers as the server listed them (all of them
    // when there are fewer), each fetched whole from the last one back, one
    // command at a time. `arrived` gets each message text before the next
    // FETCH goes out, so a failure midway leaves what arrived before it
    // handed over. Past the load budget the load ends with UserError
    // before the literal that would pass it is read, keeping what arrived.
    // Returns how many messages arrived.
    int fetchNewest(const std::function<void(const QByteArray &message)> &arrived);
    // LOGOUT, then the connection is closed.
    void logout();

    // Reads the server's greeting, which must be OK (part of
    // connectToServer()).
    void readGreeting();

private:
    // One response, paced as part of `reply` (all of one command's).
    ImapResponse readResponse(LineChannel::Reply &reply);
    // Sends one command and reads up to its tagged reply, handing each
    // untagged response to `untagged`. Throws on NO, BAD, BYE or a lost
    // connection; returns the text of the tagged OK.
    QByteArray command(const QByteArray &name, const QByteArray &arguments,
                       const std::function<void(ImapResponse &)> &untagged = {});
    void requireChannel() const;
    void openChannel(QIODevice *device);

    Options m_options;
    std::unique_ptr<MailSocket> m_socket;
    std::unique_ptr<LineChannel> m_channel;
    int m_tagCounter = 0;
    // While fetchNewest() runs: what its literals may still take, and how
    // many messages it has handed over.
    qint64 m_loadRoom = std::numeric_limits<qint64>::max();
    int m_loadArrived = 0;
};

} // namespace zorva::mail
