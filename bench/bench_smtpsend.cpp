// Sending: a message with a 10 MB text body, and one of 28 MB, through
// STARTTLS, login and DATA to the recording test server, the way the mail
// window sends it, next to curl uploading the same message bytes to the
// same server in the same run. Prints both times (median of the rounds)
// and their ratio, and for the 28 MB message how much the resident memory
// grew during our sends at most (target: the message plus 1 MiB).
//
//   bench_smtpsend [rounds]
//
// Needs root (the server listens on benchSmtp of
// tests/mail/servers/loopback.txt, beside the test fixtures' servers), python3-aiosmtpd, openssl and curl.

#include "benchsupport.h"

#include "common/usererror.h"
#include "mail/mime/mimebuilder.h"
#include "mail/smtp/smtpclient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QThread>

#include "loopback.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

using namespace zorva::mail;
using zorva::UserError;

namespace {

const auto endpoint = zorva::test::loopback::benchSmtp;
const QString host = endpoint.host();
const QString user = QStringLiteral("alice@zorva.test");
const QString password = QStringLiteral("alice-587-secret");
const QString recipient = QStringLiteral("bob@zorva.test");

using zorva::bench::median;

// The server received the message whole: one new .eml of the expected size.
bool delivered(QDir spool, qint64 bytes)
{
    const QStringList files = spool.entryList({QStringLiteral("*.eml")}, QDir::Files);
    bool ok = files.size() == 1 && QFileInfo(spool.filePath(files.first())).size() == bytes;
    for (const QString &name : spool.entryList(QDir::Files))
        spool.remove(name);
    return ok;
}

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM"); -1 unknown.
qint64 statusBytes(const char *field)
{
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ':';
    while (std::getline(status, line)) {
        if (line.compare(0, key.size(), key) == 0)
            return std::stoll(line.substr(key.size())) * 1024;
    }
    return -1;
}

// Restarts the peak of the resident memory (VmHWM) at the present size.
bool resetPeak()
{
    std::ofstream clearRefs("/proc/self/clear_refs");
    clearRefs << "5";
    clearRefs.close();
    return bool(clearRefs);
}

// A message of about `bytes` as the mail window builds it: ordinary text
// lines (servers refuse lines over 998 bytes).
QByteArray textMessage(qint64 bytes)
{
    const QString line = QStringLiteral("The quick brown fox jumps over the lazy dog, and then it runs away. 0123\n");
    QString body;
    body.reserve(int(bytes + line.size()));
    while (body.size() < bytes)
        body += line;
    return MimeBuilder::build({user, recipient, QStringLiteral("Benchmark"), body});
}

struct Figures
{
    double ours = 0, curl = 0;
    qint64 growth = -1; // the most the resident memory grew during a send
};

// Rounds of our send and curl's upload of `message`; false (said why on
// standard error) when one did not arrive whole.
bool measure(const QByteArray &message, int rounds, const QString &pki, const QDir &dir, QDir spool, Figures *out)
{
    const QString file = dir.filePath(QStringLiteral("message.eml"));
    {
        QFile f(file);
        if (!f.open(QIODevice::WriteOnly) || f.write(message) != message.size()) {
            std::fprintf(stderr, "bench_smtpsend: cannot write %s\n", qPrintable(file));
            return false;
        }
    }
    // What the server keeps: the message, ending in CR LF.
    const qint64 stored = message.size() + (message.endsWith("\r\n") ? 0 : 2);

    std::vector<double> ours, curls;
    for (int round = 0; round < rounds; ++round) {
        QElapsedTimer clock;
        const bool peak = resetPeak();
        const qint64 before = statusBytes("VmRSS");
        clock.start();
        try {
            SmtpClient().send(host, user, password, user, {recipient}, message);
        } catch (const UserError &e) {
            std::fprintf(stderr, "bench_smtpsend: %s\n", qPrintable(e.description()));
            return false;
        }
        ours.push_back(clock.nsecsElapsed() / 1e9);
        if (peak && before >= 0)
            out->growth = std::max(out->growth, statusBytes("VmHWM") - before);
        if (!delivered(spool, stored)) {
            std::fprintf(stderr, "bench_smtpsend: our message did not arrive whole\n");
            return false;
        }

        QProcess curl;
        curl.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        curl.setStandardOutputFile(QProcess::nullDevice());
        clock.restart();
        curl.start(QStringLiteral("curl"),
                   {QStringLiteral("-sS"), QStringLiteral("smtp://%1:%2").arg(host).arg(endpoint.port), QStringLiteral("--ssl-reqd"),
                    QStringLiteral("--cacert"), pki + QStringLiteral("/ca.pem"), QStringLiteral("--mail-from"), user,
                    QStringLiteral("--mail-rcpt"), recipient, QStringLiteral("-T"), file, QStringLiteral("--user"),
                    user + QLatin1Char(':') + password});
        if (!curl.waitForFinished(300000) || curl.exitStatus() != QProcess::NormalExit || curl.exitCode() != 0) {
            std::fprintf(stderr, "bench_smtpsend: curl failed\n");
            return false;
        }
        curls.push_back(clock.nsecsElapsed() / 1e9);
        if (!delivered(spool, stored)) {
            std::fprintf(stderr, "bench_smtpsend: curl's message did not arrive whole\n");
            return false;
        }
        std::printf("  round %d: ours %.3f s, curl %.3f s\n", round + 1, ours.back(), curls.back());
    }
    out->ours = median(ours);
    out->curl = median(curls);
    return true;
}

void report(const char *label, const QByteArray &message, int rounds, const Figures &f)
{
    std::printf("bench_smtpsend: message %lld bytes (%s), %d rounds\n", static_cast<long long>(message.size()), label,
                rounds);
    std::printf("  ours (SmtpClient, STARTTLS + AUTH + DATA): %.3f s median\n", f.ours);
    std::printf("  curl SMTP upload, same server and bytes:   %.3f s median\n", f.curl);
    std::printf("  ratio ours/curl: %.2fx (target <= 1.0x)\n", f.curl > 0 ? f.ours / f.curl : 0.0);
    if (f.growth >= 0) {
        std::printf("  resident memory growth during our send: %.2f MiB at most (target <= message + 1 MiB = %.2f MiB)\n",
                    f.growth / 1048576.0, (message.size() + 1048576) / 1048576.0);
    } else {
        std::printf("  resident memory growth: not measured (no /proc/self/clear_refs)\n");
    }
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 5;
    const QDir dir(QStringLiteral(ZORVA_BENCH_DIR));
    QDir().mkpath(dir.path());
    const QString pki = dir.filePath(QStringLiteral("pki"));
    QDir spool(dir.filePath(QStringLiteral("spool")));
    QDir().mkpath(spool.path());
    for (const QString &name : spool.entryList(QDir::Files))
        spool.remove(name);

    if (QProcess::execute(QStringLiteral("/bin/sh"), {QStringLiteral(ZORVA_SERVERS_DIR "/pki.sh"), pki}) != 0) {
        std::fprintf(stderr, "bench_smtpsend: pki.sh failed\n");
        return 1;
    }
    // The bench's own CA, as the system's trusted certificates would be.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(pki + QStringLiteral("/ca.pem")));
    QSslConfiguration::setDefaultConfiguration(config);

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral(ZORVA_SERVERS_DIR "/smtpserver.py"), QStringLiteral("--host"), host, QStringLiteral("--port"), QString::number(endpoint.port),
                  QStringLiteral("--cert"), pki + QStringLiteral("/server.pem"), QStringLiteral("--key"),
                  pki + QStringLiteral("/server.key"), QStringLiteral("--spool"), spool.path(),
                  QStringLiteral("--user"), user, QStringLiteral("--password"), password});
    if (!server.waitForReadyRead(15000) || !server.readAllStandardOutput().startsWith("READY")) {
        std::fprintf(stderr, "bench_smtpsend: the SMTP server did not start on %s:%d\n", qPrintable(host),
                     endpoint.port);
        return 1;
    }

    const QByteArray tenMb = textMessage(10 * 1024 * 1024);
    Figures ten;
    std::printf("10 MB body:\n");
    if (!measure(tenMb, rounds, pki, dir, spool, &ten))
        return 1;
    // 28 MB (28 MiB) as sent, the size of the largest attachments mail
    // services take.
    const qint64 big = 28 * 1024 * 1024;
    QByteArray bigMessage = textMessage(big);
    bigMessage = textMessage(big * big / bigMessage.size());
    Figures large;
    std::printf("28 MB message:\n");
    if (!measure(bigMessage, rounds, pki, dir, spool, &large))
        return 1;

    server.terminate();
    server.waitForFinished(5000);

    report("10 MB body", tenMb, rounds, ten);
    report("28 MB message", bigMessage, rounds, large);
    return 0;
    return 0;
}
