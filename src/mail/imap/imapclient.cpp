#include "mail/imap/imapclient.h"

#include "mail/codecs/mailchars.h"
#include "mail/imap/imapresponse.h"
#include "mail/wire/linechannel.h"
#include "mail/wire/mailsocket.h"

#include <QCoreApplication>
#include <QIODevice>

#include <unistd.h>

#include <limits>

namespace zorva::mail {

namespace {

// IMAP atom characters (RFC 3501 section 9: ATOM-CHAR).
bool isAtom(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        const uchar u = uchar(c);
        if (u <= 0x20 || u >= 0x7f)
            return false;
        if (QByteArrayLiteral("(){%*\"\\]").contains(c))
            return false;
    }
    return true;
}

QByteArray quoted(const QByteArray &s)
{
    QByteArray out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    out += '"';
    return out;
}

// Text that can go into a quoted string: ASCII without NUL, CR or LF
// (RFC 3501 section 9: TEXT-CHAR). Anything else cannot be sent in LOGIN.
bool sendableAscii(const QString &s)
{
    return isAscii(s) && !s.contains(QChar(0)) && !s.contains(QLatin1Char('\r'))
        && !s.contains(QLatin1Char('\n'));
}

} // namespace

qint64 ImapClient::defaultLoadBudget()
{
    qint64 budget = 2LL * 1024 * 1024 * 1024;
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0 && pages <= std::numeric_limits<qint64>::max() / pageSize)
        budget = qMin(budget, qint64(pages) * pageSize);
    return budget;
}

ImapClient::ImapClient() : ImapClient(Options()) {}

ImapClient::ImapClient(const Options &options) : m_options(options) {}

ImapClient::ImapClient(QIODevice *device, const Options &options) : m_options(options)
{
    openChannel(device);
}

// The channel of the session over `device`, with this client's limits.
void ImapClient::openChannel(QIODevice *device)
{
    m_channel = std::make_unique<LineChannel>(device, m_options.timeout, LineChannel::defaultMaxLine,
                                              m_options.maxLiteral);
    m_channel->setLimits(m_options.limits);
}

ImapClient::~ImapClient() = default;

void ImapClient::requireChannel() const
{
    if (!m_channel)
        throw UserError(QCoreApplication::translate("ImapClient", "Not connected to an IMAP server."));
}

void ImapClient::connectToServer(const QString &host)
{
    const QString name = host.trimmed();
    m_channel.reset();
    m_socket = std::make_unique<MailSocket>(m_options.timeout);
    m_socket->connectEncrypted(name, m_options.port);
    openChannel(m_socket->socket());
    m_tagCounter = 0;
    readGreeting();
}

ImapResponse ImapClient::readResponse(LineChannel::Reply &reply)
{
    requireChannel();
    ImapResponse::Limits limits;
    limits.maxLiteral = m_options.maxLiteral;
    return ImapResponse::read(*m_channel, limits, [this](qint64 size) {
        // Within a load, every literal counts against what the load may
        // still hold, before any of it is read.
        if (size > m_loadRoom)
            throw UserError(QCoreApplication::translate(
                                "ImapClient",
                                "The newest messages of INBOX hold more than the %1 bytes one load may take; "
                                "the load stopped after %2 of them.")
                                .arg(m_options.loadBudget)
                                .arg(m_loadArrived));
        m_loadRoom -= size;
    }, &reply);
}

void ImapClient::readGreeting()
{
    LineChannel::Reply reply;
    const ImapResponse greeting = readResponse(reply);
    if (greeting.isUntagged() && greeting.status() == "OK")
        return;
    if (greeting.isUntagged() && greeting.status() == "BYE")
        throw UserError(QCoreApplication::translate("ImapClient", "The IMAP server refused the connection: %1")
                            .arg(ImapResponse::describe(greeting.textAfter(2))));
    throw UserError(QCoreApplication::translate("ImapClient", "The IMAP server did not greet with OK: %1")
                        .arg(ImapResponse::describe(greeting.text)));
}

QByteArray ImapClient::command(const QByteArray &name, const QByteArray &arguments,
                               const std::function<void(ImapResponse &)> &untagged)
{
    requireChannel();
    const QByteArray tag = "Z" + QByteArray::number(++m_tagCounter).rightJustified(4, '0');
    QByteArray line = tag + ' ' + name;
    if (!arguments.isEmpty())
        line += ' ' + arguments;
    m_channel->write(line + "\r\n");

    const bool loggingOut = name == "LOGOUT";
    bool saidBye = false;
    // A server that never stops sending untagged responses would keep the
    // window frozen for ever: one command's replies get the room of one
    // largest literal and one longest line, no more.
    const qint64 budget = m_options.maxLiteral + LineChannel::defaultMaxLine;
    qint64 received = 0;
    // All that answers the command is one reply to the channel: bounded as
    // a whole from its first byte and held to the minimum rate, so a server
    // that sends an untagged line now and then, and never its tagged
    // answer, ends within that bound.
    LineChannel::Reply reply;
    for (;;) {
        ImapResponse response;
        try {
            response = readResponse(reply);
        } catch (const UserError &) {
            // After its BYE to our LOGOUT a server may close without the
            // tagged OK (RFC 3501 section 6.1.3): the end we asked for.
            if (saidBye)
                return QByteArray();
            throw;
        }
        received += response.text.size() + 2;
        for (const QByteArray &literal : response.literals)
            received += literal.size();
        if (received > budget)
            throw UserError(
                QCoreApplication::translate("ImapClient", "The IMAP server sent more than %1 bytes in reply to %2.")
                    .arg(budget)
                    .arg(QString::fromLatin1(name)));
        if (response.isUntagged()) {
            if (response.status() == "BYE") {
                if (loggingOut) {
                    saidBye = true;
                    continue;
                }
                throw UserError(
                    QCoreApplication::translate("ImapClient", "The IMAP server ended the session during %1: %2")
                        .arg(QString::fromLatin1(name), ImapResponse::describe(response.textAfter(2))));
            }
            if (untagged)
                untagged(response);
            continue;
        }
        if (response.isContinuation()) {
            // This client never sends literals, so it never asked to go on.
            throw UserError(QCoreApplication::translate(
                                "ImapClient", "The IMAP server sent an unexpected continuation request during %1: %2")
                                .arg(QString::fromLatin1(name), ImapResponse::describe(response.textAfter(1))));
        }
        if (response.hasTag(tag)) {
            const QByteArray status = response.status();
            if (status == "OK")
                return response.textAfter(2);
            if (status == "NO" || status == "BAD")
                throw UserError(QCoreApplication::translate("ImapClient", "The IMAP server refused %1: %2")
                                    .arg(QString::fromLatin1(name), ImapResponse::describe(response.textAfter(2))));
        }
        throw UserError(QCoreApplication::translate("ImapClient",
                                                    "The IMAP server sent a reply this client does not understand: %1")
                            .arg(ImapResponse::describe(response.text)));
    }
}

void ImapClient::login(const QString &user, const QString &password)
{
    if (!sendableAscii(user))
        throw UserError(QCoreApplication::translate(
            "ImapClient", "The user name can only hold ASCII characters (no line breaks) for IMAP login."));
    if (!sendableAscii(password))
        throw UserError(QCoreApplication::translate(
            "ImapClient", "The password can only hold ASCII characters (no line breaks) for IMAP login."));
    const QByteArray name = user.toLatin1();
    const QByteArray userArg = isAtom(name) ? name : quoted(name);
    command("LOGIN", userArg + ' ' + quoted(password.toLatin1()));
}

void ImapClient::selectInbox()
{
    const QByteArray ok = command("SELECT", "\"INBOX\"");
    // RFC 3501 section 6.3.1: a server that grants only read access says so
    // in the tagged OK. Fetching would then not mark anything seen.
    if (ok.startsWith('[') && qstrnicmp(ok.constData(), "[READ-ONLY]", 11) == 0)
        throw UserError(QCoreApplication::translate("ImapClient", "The IMAP server opened INBOX read-only: %1")
                            .arg(ImapResponse::describe(ok)));
}

QList<QByteArray> ImapClient::searchAll(int keep)
{
    ImapSearchNumbers numbers(keep);
    bool seen = false;
    command("SEARCH", "ALL", [&](ImapResponse &response) {
        if (!response.isData("SEARCH"))
            return;
        seen = true;
        numbers.add(response);
    });
    if (!seen)
        throw UserError(
            QCoreApplication::translate("ImapClient", "The IMAP server answered SEARCH without a SEARCH response."));
    return numbers.numbers();
}

QByteArray ImapClient::fetchMessage(const QByteArray &sequenceNumber)
{
    if (!isImapDigits(sequenceNumber))
        throw UserError(QCoreApplication::translate("ImapClient", "Not a message sequence number: %1")
                            .arg(ImapResponse::describe(sequenceNumber)));
    QByteArray message;
    bool found = false;
    command("FETCH", sequenceNumber + " (RFC822)", [&](ImapResponse &response) {
        // Other FETCH responses (flag changes of other messages) may come
        // first; the first one for this number that carries it counts.
        if (!found && response.isFetchOf(sequenceNumber))
            found = response.takeMessage(&message);
    });
    if (!found)
        throw UserError(
            QCoreApplication::translate("ImapClient", "The IMAP server answered FETCH %1 without the message text.")
                .arg(QString::fromLatin1(sequenceNumber)));
    return message;
}

int ImapClient::fetchNewest(const std::function<void(const QByteArray &message)> &arrived)
{
    const QList<QByteArray> numbers = searchAll(NewestCount);
    // Every literal of the load's FETCH replies counts against its budget
    // (see readResponse); outside a load nothing does.
    struct LoadRoom
    {
        ImapClient *client;
        ~LoadRoom()
        {
            client->m_loadRoom = std::numeric_limits<qint64>::max();
            client->m_loadArrived = 0;
        }
    } room{this};
    m_loadRoom = qMax<qint64>(0, m_options.loadBudget);
    m_loadArrived = 0;
    for (int i = numbers.size() - 1; i >= 0; --i) {
        arrived(fetchMessage(numbers.at(i)));
        ++m_loadArrived;
    }
    return m_loadArrived;
}

void ImapClient::logout()
{
    // The connection is closed whether or not the server agreed.
    struct Close
    {
        ImapClient *client;
        ~Close()
        {
            client->m_channel.reset();
            if (client->m_socket) {
                client->m_socket->socket()->disconnectFromHost();
                client->m_socket.reset();
            }
        }
    } close{this};
    command("LOGOUT", QByteArray());
}

} // namespace zorva::mail
