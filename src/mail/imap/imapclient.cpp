#include "imapclient.h"

#include "linechannel.h"
#include "mailchars.h"
#include "mailsocket.h"

#include <QIODevice>

#include <limits>

namespace zorva::mail {

// One server response (RFC 3501 section 7): its lines, joined, with each
// literal taken out. literalEnds[i] is the length of `text` at the point
// where literal i stood, just after its "{size}" announcement.
struct ImapResponse
{
    QByteArray text;
    std::vector<QByteArray> literals;
    std::vector<int> literalEnds;
};

namespace {

// The server's words for the user: made safe to show, long replies cut.
QString replyText(const QByteArray &raw)
{
    return cleanedText(QString::fromUtf8(raw.left(4 * maxQuotedReply + 4)), maxQuotedReply).trimmed();
}

bool startsWithWord(const QByteArray &text, int at, const char *word)
{
    const int n = int(qstrlen(word));
    if (text.size() < at + n || qstrnicmp(text.constData() + at, word, uint(n)) != 0)
        return false;
    return text.size() == at + n || text.at(at + n) == ' ';
}

// What follows the first `words` space-separated words of a line.
QByteArray afterWords(const QByteArray &text, int words)
{
    int at = 0;
    for (int i = 0; i < words; ++i) {
        const int space = text.indexOf(' ', at);
        if (space < 0)
            return QByteArray();
        at = space + 1;
    }
    return text.mid(at);
}

bool isDigits(const QByteArray &s)
{
    if (s.isEmpty())
        return false;
    for (char c : s) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

// A line ends with a literal's announcement "{size}" (RFC 3501 section
// 4.3; "{size+}" tolerated). Returns the size, or -1 when there is none.
// A size beyond what qint64 holds counts as too large, not as no literal.
qint64 announcedLiteral(const QByteArray &line)
{
    if (!line.endsWith('}'))
        return -1;
    const int open = line.lastIndexOf('{');
    if (open < 0)
        return -1;
    QByteArray digits = line.mid(open + 1, line.size() - open - 2);
    if (digits.endsWith('+'))
        digits.chop(1);
    if (!isDigits(digits))
        return -1;
    qint64 size = 0;
    for (char c : digits) {
        if (size > (std::numeric_limits<qint64>::max() - 9) / 10)
            return std::numeric_limits<qint64>::max();
        size = size * 10 + (c - '0');
    }
    return size;
}

// Whether a response's first line starts an untagged data response, the
// only kind whose grammar holds literals: "* " followed by anything but a
// status condition (RFC 3501 section 7.1).
bool isDataResponse(const QByteArray &line)
{
    if (!startsWithWord(line, 0, "*"))
        return false;
    for (const char *status : {"OK", "NO", "BAD", "BYE", "PREAUTH"}) {
        if (startsWithWord(line, 2, status))
            return false;
    }
    return true;
}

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

// The end of an IMAP quoted string starting at text[at] == '"', or -1.
int quotedEnd(const QByteArray &text, int at)
{
    for (int i = at + 1; i < text.size(); ++i) {
        if (text.at(i) == '\\')
            ++i;
        else if (text.at(i) == '"')
            return i;
    }
    return -1;
}

QByteArray unquote(const QByteArray &text, int open, int close)
{
    QByteArray out;
    out.reserve(close - open);
    for (int i = open + 1; i < close; ++i) {
        if (text.at(i) == '\\' && i + 1 < close)
            ++i;
        out += text.at(i);
    }
    return out;
}

// Whether text[0..end) ends with the data item name RFC822 followed by one
// blank, as a token of its own.
bool endsWithRfc822Item(const QByteArray &text, int end)
{
    static const QByteArray item = QByteArrayLiteral("RFC822 ");
    const int start = end - item.size();
    if (start < 0 || qstrnicmp(text.constData() + start, item.constData(), uint(item.size())) != 0)
        return false;
    return start == 0 || text.at(start - 1) == '(' || text.at(start - 1) == ' ';
}

// The message text of a FETCH response: the RFC822 item's value, a literal
// or a quoted string. False when the response does not carry it.
bool rfc822Value(ImapResponse &response, QByteArray *message)
{
    for (size_t i = 0; i < response.literals.size(); ++i) {
        const int end = response.literalEnds[i];
        const int open = response.text.lastIndexOf('{', end - 1);
        if (open >= 0 && endsWithRfc822Item(response.text, open)) {
            *message = std::move(response.literals[i]);
            return true;
        }
    }
    // Outside literals: RFC822 "..." (a server may send a short message
    // as a quoted string). Quoted strings are skipped while looking, so an
    // RFC822 inside one does not count.
    const QByteArray &t = response.text;
    for (int i = 0; i < t.size(); ++i) {
        if (t.at(i) == '"') {
            const int close = quotedEnd(t, i);
            if (close < 0)
                return false;
            if (endsWithRfc822Item(t, i)) {
                *message = unquote(t, i, close);
                return true;
            }
            i = close;
        }
    }
    return false;
}

} // namespace

ImapClient::ImapClient() : ImapClient(Options()) {}

ImapClient::ImapClient(const Options &options) : m_options(options) {}

ImapClient::ImapClient(QIODevice *device, const Options &options)
    : m_options(options),
      m_channel(std::make_unique<LineChannel>(device, options.timeout, LineChannel::defaultMaxLine,
                                              options.maxLiteral))
{
}

ImapClient::~ImapClient() = default;

void ImapClient::requireChannel() const
{
    if (!m_channel)
        throw UserError(QStringLiteral("Not connected to an IMAP server."));
}

void ImapClient::connectToServer(const QString &host)
{
    const QString name = host.trimmed();
    m_channel.reset();
    m_socket = std::make_unique<MailSocket>(m_options.timeout);
    m_socket->connectEncrypted(name, m_options.port);
    m_channel = std::make_unique<LineChannel>(m_socket->socket(), m_options.timeout,
                                              LineChannel::defaultMaxLine, m_options.maxLiteral);
    m_tagCounter = 0;
    readGreeting();
}

ImapResponse ImapClient::readResponse()
{
    requireChannel();
    ImapResponse response;
    qint64 literalBytes = 0;
    QByteArray line = m_channel->readLine();
    // Only untagged data responses (FETCH, SEARCH, ...) may carry literals.
    // A greeting, an untagged OK/NO/BAD/BYE/PREAUTH, a tagged reply and a
    // continuation request end with free text (RFC 3501 section 9:
    // resp-text), so a "{5}" at their end is text, not an announcement.
    const bool mayCarryLiterals = isDataResponse(line);
    for (;;) {
        if (response.text.size() + qint64(line.size()) > LineChannel::defaultMaxLine)
            throw UserError(QStringLiteral("The server sent a reply longer than this client accepts."));
        response.text += line;
        const qint64 size = mayCarryLiterals ? announcedLiteral(line) : -1;
        if (size < 0)
            return response;
        // All literals of one response together are held to the same limit
        // as a single one, so a reply cannot grow without bound.
        if (size > m_options.maxLiteral - literalBytes) {
            throw UserError(QStringLiteral("The server announced %1 bytes, more than the %2 bytes this client accepts.")
                                .arg(size)
                                .arg(m_options.maxLiteral));
        }
        response.literalEnds.push_back(response.text.size());
        response.literals.push_back(m_channel->readBytes(size));
        literalBytes += size;
        line = m_channel->readLine();
    }
}

void ImapClient::readGreeting()
{
    const ImapResponse greeting = readResponse();
    if (startsWithWord(greeting.text, 0, "*") && startsWithWord(greeting.text, 2, "OK"))
        return;
    if (startsWithWord(greeting.text, 0, "*") && startsWithWord(greeting.text, 2, "BYE"))
        throw UserError(QStringLiteral("The IMAP server refused the connection: %1")
                            .arg(replyText(afterWords(greeting.text, 2))));
    throw UserError(QStringLiteral("The IMAP server did not greet with OK: %1").arg(replyText(greeting.text)));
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
    for (;;) {
        ImapResponse response;
        try {
            response = readResponse();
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
            throw UserError(QStringLiteral("The IMAP server sent more than %1 bytes in reply to %2.")
                                .arg(budget)
                                .arg(QString::fromLatin1(name)));
        const QByteArray &text = response.text;
        if (startsWithWord(text, 0, "*")) {
            if (startsWithWord(text, 2, "BYE")) {
                if (loggingOut) {
                    saidBye = true;
                    continue;
                }
                throw UserError(QStringLiteral("The IMAP server ended the session during %1: %2")
                                    .arg(QString::fromLatin1(name), replyText(afterWords(text, 2))));
            }
            if (untagged)
                untagged(response);
            continue;
        }
        if (startsWithWord(text, 0, "+")) {
            // This client never sends literals, so it never asked to go on.
            throw UserError(QStringLiteral("The IMAP server sent an unexpected continuation request during %1: %2")
                                .arg(QString::fromLatin1(name), replyText(afterWords(text, 1))));
        }
        if (startsWithWord(text, 0, tag.constData())) {
            const int at = tag.size() + 1;
            if (startsWithWord(text, at, "OK"))
                return afterWords(text, 2);
            if (startsWithWord(text, at, "NO") || startsWithWord(text, at, "BAD"))
                throw UserError(QStringLiteral("The IMAP server refused %1: %2")
                                    .arg(QString::fromLatin1(name), replyText(afterWords(text, 2))));
        }
        throw UserError(QStringLiteral("The IMAP server sent a reply this client does not understand: %1")
                            .arg(replyText(text)));
    }
}

void ImapClient::login(const QString &user, const QString &password)
{
    if (!sendableAscii(user))
        throw UserError(QStringLiteral("The user name can only hold ASCII characters (no line breaks) for IMAP login."));
    if (!sendableAscii(password))
        throw UserError(QStringLiteral("The password can only hold ASCII characters (no line breaks) for IMAP login."));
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
        throw UserError(QStringLiteral("The IMAP server opened INBOX read-only: %1").arg(replyText(ok)));
}

QList<QByteArray> ImapClient::searchAll()
{
    QList<QByteArray> numbers;
    bool seen = false;
    command("SEARCH", "ALL", [&](ImapResponse &response) {
        if (!startsWithWord(response.text, 2, "SEARCH"))
            return;
        seen = true;
        const QByteArray list = afterWords(response.text, 2);
        for (const QByteArray &n : list.split(' ')) {
            if (n.isEmpty())
                continue;
            // These numbers go back into FETCH commands: only plain
            // numbers may.
            if (!isDigits(n) || n.count('0') == n.size() || n.size() > 10)
                throw UserError(QStringLiteral("The IMAP server sent a SEARCH response that is not a list of numbers: %1")
                                    .arg(replyText(response.text)));
            numbers << n;
        }
    });
    if (!seen)
        throw UserError(QStringLiteral("The IMAP server answered SEARCH without a SEARCH response."));
    return numbers;
}

QByteArray ImapClient::fetchMessage(const QByteArray &sequenceNumber)
{
    if (!isDigits(sequenceNumber))
        throw UserError(QStringLiteral("Not a message sequence number: %1").arg(replyText(sequenceNumber)));
    QByteArray message;
    bool found = false;
    command("FETCH", sequenceNumber + " (RFC822)", [&](ImapResponse &response) {
        if (found)
            return;
        // "* n FETCH (...)" for the number asked for (RFC 3501 section
        // 7.4.2); other FETCH responses (flag changes of other messages)
        // may come first.
        const QList<QByteArray> words = response.text.left(64).split(' ');
        if (words.size() < 3 || words.at(1).toULongLong() != sequenceNumber.toULongLong()
            || qstricmp(words.at(2).constData(), "FETCH") != 0)
            return;
        found = rfc822Value(response, &message);
    });
    if (!found)
        throw UserError(QStringLiteral("The IMAP server answered FETCH %1 without the message text.")
                            .arg(QString::fromLatin1(sequenceNumber)));
    return message;
}

int ImapClient::fetchNewest(const std::function<void(const QByteArray &message)> &arrived)
{
    const QList<QByteArray> numbers = searchAll();
    const int first = qMax(0, numbers.size() - NewestCount);
    int count = 0;
    for (int i = numbers.size() - 1; i >= first; --i) {
        arrived(fetchMessage(numbers.at(i)));
        ++count;
    }
    return count;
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
