#include "smtpclient.h"

#include "linechannel.h"
#include "mailchars.h"
#include "mailsocket.h"

#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QIODevice>
#include <QMap>
#include <QMessageAuthenticationCode>

#include <memory>
#include <optional>

namespace zorva::mail {

namespace {

// A domain as EHLO wants it (RFC 5321 section 4.1.2): labels of letters,
// digits and inner hyphens, at least two of them.
bool isDomain(const QString &name)
{
    const QStringList labels = name.split(QLatin1Char('.'));
    if (labels.size() < 2)
        return false;
    for (const QString &label : labels) {
        if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-'))
            || label.endsWith(QLatin1Char('-')))
            return false;
        for (QChar c : label) {
            const ushort u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '-';
            if (!ok)
                return false;
        }
    }
    return true;
}

// The machine's fully qualified name; when it has no dot (or is not a
// usable domain), the address of this end of the connection as an address
// literal (RFC 5321 section 4.1.3).
QByteArray localEhloName(const QHostAddress &local)
{
    QString name = QHostInfo::localHostName();
    if (!name.contains(QLatin1Char('.'))) {
        const QString domain = QHostInfo::localDomainName();
        if (!domain.isEmpty() && !name.isEmpty())
            name += QLatin1Char('.') + domain;
    }
    if (name.endsWith(QLatin1Char('.')))
        name.chop(1);
    if (isDomain(name))
        return name.toLatin1();
    bool isV4 = false;
    const quint32 v4 = local.toIPv4Address(&isV4);
    if (isV4)
        return '[' + QHostAddress(v4).toString().toLatin1() + ']';
    return "[IPv6:" + local.toString().toLatin1() + ']';
}

// RFC 5321 section 4.5.2: a dot opening a line is doubled. Line ends are
// made CR LF throughout (bare CR or LF may not travel, section 2.3.8), the
// data ends in CR LF, and the closing "." line follows.
QByteArray dataStream(const QByteArray &message)
{
    QByteArray out;
    out.reserve(message.size() + message.size() / 32 + 8);
    const char *p = message.constData();
    const char *const end = p + message.size();
    bool lineStart = true;
    while (p < end) {
        if (lineStart && *p == '.')
            out += '.';
        // Copy up to the next line end in one go.
        const char *stop = p;
        while (stop < end && *stop != '\r' && *stop != '\n')
            ++stop;
        out.append(p, int(stop - p));
        p = stop;
        if (p == end) {
            lineStart = false;
            break;
        }
        if (*p == '\r' && p + 1 < end && p[1] == '\n')
            p += 2;
        else
            p += 1;
        out += "\r\n";
        lineStart = true;
    }
    if (!lineStart)
        out += "\r\n";
    out += ".\r\n";
    return out;
}

class Session
{
public:
    // Over `device` when one is given, else over a socket of its own.
    Session(const SmtpClient::Options &options, QIODevice *device)
        : m_options(options), m_socket(device ? nullptr : std::make_unique<MailSocket>(options.timeout)),
          m_device(device ? device : m_socket->socket()),
          m_channel(m_device, options.timeout, SmtpReply::maxLineLength)
    {
    }

    void connect(const QString &host)
    {
        if (m_socket)
            m_socket->connectPlain(host, m_options.port);
        const SmtpReply greeting = SmtpReply::read(m_channel);
        if (greeting.code != 220)
            refused(QStringLiteral("The server at %1 did not accept the connection").arg(host), greeting);
    }

    void hello()
    {
        const QByteArray name =
            !m_options.localName.isEmpty() ? m_options.localName.toLatin1()
            : m_socket                     ? localEhloName(m_socket->socket()->localAddress())
                                           : localEhloName(QHostAddress(QHostAddress::LocalHost));
        const SmtpReply reply = command("EHLO " + name);
        if (reply.code != 250)
            refused(QStringLiteral("The server refused EHLO"), reply);
        m_extensions = reply.extensions();
    }

    // RFC 3207. Without STARTTLS the session ends here, before any credential
    // or envelope could travel in clear.
    void startTls()
    {
        if (!m_extensions.contains("STARTTLS")) {
            throw UserError(QStringLiteral(
                "The server does not offer STARTTLS, so the connection cannot be encrypted. "
                "Nothing was sent."));
        }
        const SmtpReply reply = command("STARTTLS");
        if (reply.code != 220)
            refused(QStringLiteral("The server refused STARTTLS"), reply);
        // Bytes already waiting came before the handshake and cannot be
        // trusted as part of the encrypted session (RFC 3207 section 5).
        if (m_device->bytesAvailable() > 0)
            throw UserError(QStringLiteral("The server sent unexpected data before the encryption began."));
        if (m_socket)
            m_socket->startEncryption();
        m_extensions.clear();
    }

    void login(const QString &user, const QString &password)
    {
        if (!isAscii(user) || !isAscii(password))
            throw UserError(QStringLiteral("The user name and the password may hold ASCII characters only."));
        if (!m_extensions.contains("AUTH"))
            throw UserError(QStringLiteral("The server does not offer a login (AUTH)."));
        const QList<QByteArray> offered = m_extensions.value("AUTH");
        const QByteArray u = user.toLatin1();
        const QByteArray p = password.toLatin1();

        std::optional<SmtpReply> lastRefusal;
        bool tried = false;
        for (const char *mechanism : {"CRAM-MD5", "PLAIN", "LOGIN"}) {
            if (!offered.contains(mechanism))
                continue;
            tried = true;
            SmtpReply reply;
            if (qstrcmp(mechanism, "CRAM-MD5") == 0)
                reply = cramMd5(u, p);
            else if (qstrcmp(mechanism, "PLAIN") == 0)
                reply = plain(u, p);
            else
                reply = loginMechanism(u, p);
            // 503: already authenticated (RFC 4954 section 4).
            if (reply.code == 235 || reply.code == 503)
                return;
            // 421: the server is closing the connection; nothing else can work.
            if (reply.code == 421)
                refused(QStringLiteral("The server refused the login"), reply);
            lastRefusal = reply;
        }
        if (!tried) {
            QStringList names;
            for (const QByteArray &name : offered)
                names << QString::fromLatin1(name);
            throw UserError(QStringLiteral("The server offers none of the login methods CRAM-MD5, PLAIN and LOGIN "
                                           "(it offers: %1).")
                                .arg(names.isEmpty() ? QStringLiteral("none") : names.join(QLatin1Char(' '))));
        }
        refused(QStringLiteral("The server refused the login"), *lastRefusal);
    }

    void envelope(const QString &reversePath, const QStringList &recipients, qint64 size)
    {
        checkAddress(reversePath);
        for (const QString &recipient : recipients)
            checkAddress(recipient);
        if (recipients.isEmpty())
            throw UserError(QStringLiteral("The message has no recipient."));

        QByteArray mail = "MAIL FROM:<" + reversePath.toLatin1() + '>';
        if (m_extensions.contains("SIZE"))
            mail += " SIZE=" + QByteArray::number(size);
        const SmtpReply reply = command(mail);
        if (reply.code != 250)
            refused(QStringLiteral("The server refused the sender <%1>").arg(reversePath), reply);

        QStringList refusals;
        int accepted = 0;
        for (const QString &recipient : recipients) {
            const SmtpReply r = command("RCPT TO:<" + recipient.toLatin1() + '>');
            if (r.code == 250 || r.code == 251)
                ++accepted;
            else
                refusals << QStringLiteral("<%1>: %2").arg(recipient, r.describe());
        }
        if (accepted == 0) {
            // Leave the server in a clean state; its answer no longer matters.
            try {
                command("RSET");
            } catch (const UserError &) {
            }
            throw UserError(QStringLiteral("The server refused every recipient: %1").arg(refusals.join(QStringLiteral("; "))));
        }
    }

    void data(const QByteArray &message)
    {
        const SmtpReply go = command("DATA");
        if (go.code != 354)
            refused(QStringLiteral("The server refused DATA"), go);
        // In pieces, each sent before the next is handed over, so the
        // socket's buffers never hold another copy of a large message.
        const QByteArray stream = dataStream(message);
        constexpr int piece = 64 * 1024;
        for (int at = 0; at < stream.size(); at += piece)
            m_channel.write(QByteArray::fromRawData(stream.constData() + at, qMin(piece, stream.size() - at)));
        // The server has the whole message now. Without its answer nobody
        // knows whether it went out, and a user who simply sends again may
        // deliver it twice.
        m_channel.setTimeout(m_options.finalReplyTimeout);
        SmtpReply done;
        try {
            done = SmtpReply::read(m_channel);
        } catch (const UserError &error) {
            throw UserError(error.description()
                            + QStringLiteral(" The server had received the whole message and may already have "
                                             "delivered it: check with the recipients before sending it again."));
        }
        m_channel.setTimeout(m_options.timeout);
        if (done.code != 250)
            refused(QStringLiteral("The server did not accept the message"), done);
    }

    // The message is delivered by now: whatever QUIT meets is of no concern.
    void quit() noexcept
    {
        try {
            command("QUIT");
        } catch (const UserError &) {
        }
    }

private:
    SmtpReply command(const QByteArray &line)
    {
        m_channel.write(line + "\r\n");
        return SmtpReply::read(m_channel);
    }

    [[noreturn]] static void refused(const QString &what, const SmtpReply &reply)
    {
        throw UserError(QStringLiteral("%1: %2").arg(what, reply.describe()));
    }

    static void checkAddress(const QString &address)
    {
        if (!isAscii(address))
            throw UserError(QStringLiteral("The address \"%1\" holds non-ASCII characters; it cannot be sent.").arg(address));
        if (hasControl(address) || address.contains(QLatin1Char('<')) || address.contains(QLatin1Char('>')))
            throw UserError(QStringLiteral("The address \"%1\" is not a valid address.").arg(address.simplified()));
    }

    // A 334 challenge's text, base64-decoded (RFC 4954 section 4); nothing
    // when it is not valid base64.
    static std::optional<QByteArray> challenge(const SmtpReply &reply)
    {
        const QByteArray text = reply.lines.value(0).trimmed();
        const auto decoded = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            return std::nullopt;
        return *decoded;
    }

    // Ends an exchange the client cannot go on with ("*", RFC 4954 section 4)
    // and returns the server's reply to that.
    SmtpReply cancel() { return command("*"); }

    static QByteArray initialResponse(const QByteArray &raw)
    {
        // An empty initial response is written "=" (RFC 4954 section 4).
        return raw.isEmpty() ? QByteArray("=") : raw.toBase64();
    }

    // RFC 2195.
    SmtpReply cramMd5(const QByteArray &user, const QByteArray &password)
    {
        const SmtpReply reply = command("AUTH CRAM-MD5");
        if (reply.code != 334)
            return reply;
        const auto text = challenge(reply);
        if (!text)
            return cancel();
        const QByteArray digest =
            QMessageAuthenticationCode::hash(*text, password, QCryptographicHash::Md5).toHex();
        return command((user + ' ' + digest).toBase64());
    }

    // RFC 4616, with the initial response.
    SmtpReply plain(const QByteArray &user, const QByteArray &password)
    {
        const SmtpReply reply = command("AUTH PLAIN " + initialResponse('\0' + user + '\0' + password));
        // A server that asks for more after a whole initial response is not
        // following the mechanism.
        if (reply.code == 334)
            return cancel();
        return reply;
    }

    // The user name goes with the command; the server then asks for the
    // password. A server that ignores the initial response asks for the
    // user name once more.
    SmtpReply loginMechanism(const QByteArray &user, const QByteArray &password)
    {
        SmtpReply reply = command("AUTH LOGIN " + initialResponse(user));
        if (reply.code != 334)
            return reply;
        auto prompt = challenge(reply);
        if (!prompt)
            return cancel();
        if (prompt->trimmed().toLower().startsWith("user")) {
            reply = command(user.toBase64());
            if (reply.code != 334)
                return reply;
            prompt = challenge(reply);
            if (!prompt)
                return cancel();
        }
        reply = command(password.toBase64());
        if (reply.code == 334)
            return cancel();
        return reply;
    }

    SmtpClient::Options m_options;
    std::unique_ptr<MailSocket> m_socket;
    QIODevice *m_device;
    LineChannel m_channel;
    SmtpExtensions m_extensions;
};

} // namespace

SmtpClient::SmtpClient() = default;

SmtpClient::SmtpClient(const Options &options) : m_options(options)
{
}

SmtpClient::SmtpClient(QIODevice *device, const Options &options) : m_options(options), m_device(device)
{
}

void SmtpClient::send(const QString &host, const QString &user, const QString &password,
                      const QString &reversePath, const QStringList &recipients, const QByteArray &message)
{
    Session session(m_options, m_device);
    session.connect(host.trimmed());
    session.hello();
    session.startTls();
    session.hello(); // extensions may differ once encrypted (RFC 3207 section 4.2)
    session.login(user, password);
    session.envelope(reversePath, recipients, message.size());
    session.data(message);
    session.quit();
}

} // namespace zorva::mail
