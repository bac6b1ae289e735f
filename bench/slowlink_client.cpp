// The mail window's own clients on one lane of bench/slowlink.sh: a send
// through SmtpClient or an inbox load through ImapClient, with the product's
// default bounds, to a server given by address, verifying its certificate
// against the test CA (added to Qt's default SSL configuration, as the
// system's trusted certificates would be). Prints one line: "ok SECONDS"
// (and what arrived) or "failed SECONDS: TEXT", TEXT being what the
// window's box would say.
//
//   bench_slowlink_client message FILE BYTES
//       writes a text message of about BYTES as the mail window builds it
//   bench_slowlink_client send HOST CA FILE USER PASSWORD
//       sends FILE from USER to bob@zorva.test over STARTTLS on port 587
//   bench_slowlink_client load HOST CA USER PASSWORD
//       loads the newest messages of the inbox over TLS on port 993

#include "common/usererror.h"
#include "mail/imap/imapclient.h"
#include "mail/mime/mimebuilder.h"
#include "mail/smtp/smtpclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <cstdio>

using namespace zorva::mail;
using zorva::UserError;

namespace {

int usage()
{
    std::fprintf(stderr, "usage: bench_slowlink_client message FILE BYTES\n"
                         "       bench_slowlink_client send HOST CA FILE USER PASSWORD\n"
                         "       bench_slowlink_client load HOST CA USER PASSWORD\n");
    return 2;
}

void trust(const QString &caFile)
{
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(caFile));
    QSslConfiguration::setDefaultConfiguration(config);
}

// Ordinary text lines (servers refuse lines over 998 bytes).
int writeMessage(const QString &file, qint64 bytes)
{
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs away. 0123\n");
    QString body;
    body.reserve(int(bytes + line.size()));
    while (body.size() < bytes)
        body += line;
    const QByteArray message = MimeBuilder::build(
        {QStringLiteral("alice@zorva.test"), QStringLiteral("bob@zorva.test"), QStringLiteral("Thin line"), body});
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size()) {
        std::fprintf(stderr, "bench_slowlink_client: cannot write %s\n", qPrintable(file));
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() == 3 && args[0] == QLatin1String("message"))
        return writeMessage(args[1], args[2].toLongLong());
    const bool send = args.size() == 6 && args[0] == QLatin1String("send");
    const bool load = args.size() == 5 && args[0] == QLatin1String("load");
    if (!send && !load)
        return usage();
    trust(args[2]);

    QElapsedTimer clock;
    clock.start();
    try {
        if (send) {
            QFile f(args[3]);
            if (!f.open(QIODevice::ReadOnly)) {
                std::fprintf(stderr, "bench_slowlink_client: cannot read %s\n", qPrintable(args[3]));
                return 2;
            }
            const QByteArray message = f.readAll();
            SmtpClient().send(args[1], args[4], args[5], args[4], {QStringLiteral("bob@zorva.test")}, message);
            std::printf("ok %.1f s, %lld bytes sent\n", clock.nsecsElapsed() / 1e9,
                        static_cast<long long>(message.size()));
        } else {
            ImapClient imap;
            imap.connectToServer(args[1]);
            imap.login(args[3], args[4]);
            imap.selectInbox();
            qint64 bytes = 0;
            const int count = imap.fetchNewest([&](const QByteArray &m) { bytes += m.size(); });
            imap.logout();
            std::printf("ok %.1f s, %d messages, %lld bytes\n", clock.nsecsElapsed() / 1e9, count,
                        static_cast<long long>(bytes));
        }
    } catch (const UserError &e) {
        std::printf("failed %.1f s: %s\n", clock.nsecsElapsed() / 1e9, qPrintable(e.description()));
        return 1;
    }
    std::fflush(stdout);
    return 0;
}
