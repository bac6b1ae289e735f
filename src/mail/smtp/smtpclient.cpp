#include "mail/smtp/smtpclient.h"

#include "mail/codecs/mailchars.h"
#include "mail/wire/linechannel.h"
#include "mail/wire/mailsocket.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QHostAddress>
#include <QHostInfo>
#include <QIODevice>
#include <QMap>
#include <QMessageAuthenticationCode>

#include <cstring>
#include <memory>
#include <optional>
#include <utility>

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
            if (!isLetterDigitHyphen(c))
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

// The message as DATA carries it (RFC 5321 section 4.5.2), made a piece
// at a time so that no second copy of a large message is ever held: a dot
// opening a line is doubled, line ends are made CR LF throughout (bare CR
// or LF may not travel, section 2.3.8), the data ends in CR LF, and the
// closing "." line follows.
class DataStream
{
public:
    explicit DataStream(const QByteArray &message)
        : m_p(message.constData()), m_end(message.constData() + message.size())
    {
    }

    // The next piece, of about `size` bytes; empty once the closing dot
    // has been given.
    QByteArray next(int size)
    {
        QByteArray out;
        if (m_done)
            return out;
        out.reserve(size + 8);
        while (m_p < m_end && out.size() < size) {
            if (m_lineStart && *m_p == '.')
                out += '.';
            const char *const limit = m_p + qMin<qint64>(m_end - m_p, size - out.size());
            // Lines that already end in CR LF, with no other CR and no dot
            // opening the next, go as they are, in one copy.
            const char *run = m_p;
            for (;;) {
                const auto *lf = static_cast<const char *>(memchr(run, '\n', size_t(limit - run)));
                if (!lf || lf == run || lf[-1] != '\r' || memchr(run, '\r', size_t(lf - 1 - run)))
                    break;
                run = lf + 1;
                if (run == limit || *run == '.')
                    break;
            }
            if (run > m_p) {
                out.append(m_p, int(run - m_p));
                m_p = run;
                m_lineStart = true;
                continue;
            }
            // Else up to the next line end, or as much as the piece holds.
            const char *stop = m_p;
            while (stop < limit && *stop != '\r' && *stop != '\n')
                ++stop;
            out.append(m_p, int(stop - m_p));
            m_lineStart = false;
            m_p = stop;
            if (m_p == m_end || (*m_p != '\r' && *m_p != '\n'))
                continue; // the piece is full, or the message ends inside a line
            m_p += (*m_p == '\r' && m_p + 1 < m_end && m_p[1] == '\n') ? 2 : 1;
            out += "\r\n";
            m_lineStart = true;
        }
        if (m_p == m_end) {
            if (!m_lineStart)
                out += "\r\n";
            out += ".\r\n";
            m_done = true;
        }
        return out;
    }

private:
    const char *m_p;
    const char *const m_end;
    bool m_lineStart = true;
    bool m_done = false;
};

// One submission session, step by step in the order of run(). Each step
// sends its commands, reads the replies and throws UserError when the
// session cannot go on.
class Session
{
public:
    // Over `device` when one is given, else over a socket of its own.
    Session(const SmtpClient::Options &options, QIODevice *device)
        : m_options(options), m_socket(device ? nullptr : std::make_unique<MailSocket>(options.timeout)),
          m_device(device ? device : m_socket->socket()),
          m_channel(m_device, options.timeout, SmtpReply::maxLineLength)
    {
        m_channel.setLimits(options.limits);
    }

    void run(const QString &host, const QString &user, const QString &password, const QString &reversePath,
             const QStringList &recipients, const QByteArray &message)
    {
        greeting(host);
        ehlo();
        startTls();
        ehlo(); // extensions may differ once encrypted (RFC 3207 section 4.2)
        authenticate(user, password);
        checkEnvelope(reversePath, recipients);
        mailFrom(reversePath, message.size());
        rcptTo(recipients);
        data(message);
        quit();
    }

private:
    void greeting(const QString &host)
    {
        if (m_socket)
            m_socket->connectPlain(host, m_options.port);
        const SmtpReply reply = SmtpReply::read(m_channel);
        if (reply.code != 220)
            refused(
                QCoreApplication::translate("SmtpClient", "The server at %1 did not accept the connection").arg(host),
                reply);
    }

    void ehlo()
    {
        const QByteArray name =
            !m_options.localName.isEmpty() ? m_options.localName.toLatin1()
            : m_socket                     ? localEhloName(m_socket->socket()->localAddress())
                                           : localEhloName(QHostAddress(QHostAddress::LocalHost));
        const SmtpReply reply = command("EHLO " + name);
        if (reply.code != 250)
            refused(QCoreApplication::translate("SmtpClient", "The server refused EHLO"), reply);
        m_extensions = reply.extensions();
    }

    // RFC 3207. Without STARTTLS the session ends here, before any credential
    // or envelope could travel in clear.
    void startTls()
    {
        if (!m_extensions.contains("STARTTLS")) {
            throw UserError(QCoreApplication::translate(
                "SmtpClient", "The server does not offer STARTTLS, so the connection cannot be encrypted. "
                              "Nothing was sent."));
        }
        const SmtpReply reply = command("STARTTLS");
        if (reply.code != 220)
            refused(QCoreApplication::translate("SmtpClient", "The server refused STARTTLS"), reply);
        // Bytes already waiting came before the handshake and cannot be
        // trusted as part of the encrypted session (RFC 3207 section 5).
        if (m_device->bytesAvailable() > 0)
            throw UserError(QCoreApplication::translate(
                "SmtpClient", "The server sent unexpected data before the encryption began."));
        if (m_socket)
            m_socket->startEncryption();
        m_extensions.clear();
    }

    // AUTH (RFC 4954): CRAM-MD5, PLAIN, LOGIN in that order among those
    // offered; a refusal moves on to the next.
    void authenticate(const QString &user, const QString &password)
    {
        if (!isAscii(user) || !isAscii(password))
            throw UserError(QCoreApplication::translate(
                "SmtpClient", "The user name and the password may hold ASCII characters only."));
        if (!m_extensions.contains("AUTH"))
            throw UserError(QCoreApplication::translate("SmtpClient", "The server does not offer a login (AUTH)."));
        const QList<QByteArray> offered = m_extensions.value("AUTH");
        const QByteArray u = user.toLatin1();
        const QByteArray p = password.toLatin1();

        using Mechanism = SmtpReply (Session::*)(const QByteArray &, const QByteArray &);
        const std::pair<const char *, Mechanism> mechanisms[] = {
            {"CRAM-MD5", &Session::cramMd5}, {"PLAIN", &Session::plain}, {"LOGIN", &Session::loginMechanism}};
        std::optional<SmtpReply> lastRefusal;
        for (const auto &[name, mechanism] : mechanisms) {
            if (!offered.contains(name))
                continue;
            const SmtpReply reply = (this->*mechanism)(u, p);
            // 503: already authenticated (RFC 4954 section 4).
            if (reply.code == 235 || reply.code == 503)
                return;
            // 421: the server is closing the connection; nothing else can work.
            if (reply.code == 421)
                refused(QCoreApplication::translate("SmtpClient", "The server refused the login"), reply);
            lastRefusal = reply;
        }
        if (!lastRefusal) {
            QStringList names;
            for (const QByteArray &name : offered)
                names << QString::fromLatin1(name);
            throw UserError(QCoreApplication::translate(
                                "SmtpClient", "The server offers none of the login methods CRAM-MD5, PLAIN and LOGIN "
                                              "(it offers: %1).")
                                .arg(names.isEmpty() ? QCoreApplication::translate("SmtpClient", "none")
                                                     : names.join(QLatin1Char(' '))));
        }
        refused(QCoreApplication::translate("SmtpClient", "The server refused the login"), *lastRefusal);
    }

    // Every address is checked before the first of them is sent.
    static void checkEnvelope(const QString &reversePath, const QStringList &recipients)
    {
        checkAddress(reversePath);
        for (const QString &recipient : recipients)
            checkAddress(recipient);
        if (recipients.isEmpty())
            throw UserError(QCoreApplication::translate("SmtpClient", "The message has no recipient."));
    }

    void mailFrom(const QString &reversePath, qint64 size)
    {
        QByteArray mail = "MAIL FROM:<" + reversePath.toLatin1() + '>';
        if (m_extensions.contains("SIZE"))
            mail += " SIZE=" + QByteArray::number(size);
        const SmtpReply reply = command(mail);
        if (reply.code != 250)
            refused(QCoreApplication::translate("SmtpClient", "The server refused the sender <%1>").arg(reversePath),
                    reply);
    }

    // A refused recipient is left out; none accepted ends the session.
    void rcptTo(const QStringList &recipients)
    {
        QStringList refusals;
        int accepted = 0;
        for (const QString &recipient : recipients) {
            const SmtpReply r = command("RCPT TO:<" + recipient.toLatin1() + '>');
            if (r.code == 250 || r.code == 251)
                ++accepted;
            else
                refusals << QCoreApplication::translate("SmtpClient", "<%1>: %2").arg(recipient, r.describe());
        }
        if (accepted == 0) {
            // Leave the server in a clean state; its answer no longer matters.
            try {
                command("RSET");
            } catch (const UserError &) {
            }
            throw UserError(QCoreApplication::translate("SmtpClient", "The server refused every recipient: %1")
                                .arg(refusals.join(QStringLiteral("; "))));
        }
    }

    void data(const QByteArray &message)
    {
        const SmtpReply go = command("DATA");
        if (go.code != 354)
            refused(QCoreApplication::translate("SmtpClient", "The server refused DATA"), go);
        // One piece at a time, each handed to the kernel before the next is
        // made; a server that stops taking them ends the session within the
        // ordinary limit, and nobody is told the message may have gone: its
        // final dot never left.
        DataStream stream(message);
        m_channel.writeStream([&stream] { return stream.next(LineChannel::pieceSize); });
        // All of it, the dot too, is with the kernel now, which may still be
        // sending it: the message has left this computer only once the
        // server's end has acknowledged every byte. Until then a line that
        // dies leaves it unknown whether the server got it all.
        try {
            m_channel.awaitAcknowledged();
        } catch (const UserError &error) {
            throw UserError(QCoreApplication::translate(
                                "SmtpClient", "%1 The whole message was handed to the network, but this computer "
                                              "cannot tell whether all of it reached the server, and the server did "
                                              "not confirm it: whether it arrived is unknown. Check with the "
                                              "recipients before sending it again.")
                                .arg(error.description()));
        }
        finalReply();
    }

    // Every byte and the final dot have left. Without the server's answer
    // nobody knows whether the message went out, and a user who simply
    // sends again may deliver it twice.
    void finalReply()
    {
        m_channel.setTimeout(m_options.finalReplyTimeout);
        SmtpReply done;
        try {
            done = SmtpReply::read(m_channel);
        } catch (const UserError &error) {
            throw UserError(QCoreApplication::translate(
                                "SmtpClient", "%1 The whole message left this computer, but the server did not "
                                              "confirm it: whether it arrived is unknown. Check with the recipients "
                                              "before sending it again.")
                                .arg(error.description()));
        }
        m_channel.setTimeout(m_options.timeout);
        if (done.code != 250)
            refused(QCoreApplication::translate("SmtpClient", "The server did not accept the message"), done);
    }

    // The message is delivered by now: whatever QUIT meets is of no concern.
    void quit() noexcept
    {
        try {
            command("QUIT");
        } catch (const UserError &) {
        }
    }

    SmtpReply command(const QByteArray &line)
    {
        m_channel.write(line + "\r\n");
        return SmtpReply::read(m_channel);
    }

    [[noreturn]] static void refused(const QString &what, const SmtpReply &reply)
    {
        throw UserError(QCoreApplication::translate("SmtpClient", "%1: %2").arg(what, reply.describe()));
    }

    static void checkAddress(const QString &address)
    {
        if (!isAscii(address))
            throw UserError(QCoreApplication::translate(
                                "SmtpClient", "The address \"%1\" holds non-ASCII characters; it cannot be sent.")
                                .arg(address));
        if (hasControl(address) || address.contains(QLatin1Char('<')) || address.contains(QLatin1Char('>')))
            throw UserError(QCoreApplication::translate("SmtpClient", "The address \"%1\" is not a valid address.")
                                .arg(address.simplified()));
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
    Session(m_options, m_device).run(host.trimmed(), user, password, reversePath, recipients, message);
}

} // namespace zorva::mail
