// Inbox loading: twenty messages of about 5 MB each (a base64 attachment)
// from a private Dovecot, fetched and parsed the way the mail window's load
// does it, next to curl fetching the same twenty messages from the same
// server in the same run. Prints both times, their ratio and our peak
// memory against the bytes of the messages.
//
//   bench_imapload [rounds]
//
// Needs root (Dovecot on 127.0.0.9:993), dovecot-imapd, openssl and curl.

#include "benchsupport.h"

#include "imapclient.h"
#include "mailerror.h"
#include "mimemessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

const QString host = QStringLiteral("127.0.0.9");
const QString user = QStringLiteral("bench@zorva.test");
const QString password = QStringLiteral("bench-secret");

bool run(const QString &program, const QStringList &args, int timeoutMs = 120000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        std::fprintf(stderr, "bench_imapload: %s failed\n", qPrintable(program));
        return false;
    }
    return true;
}

// A line of /proc/self/status in kB ("VmHWM", "VmRSS").
qint64 statusKb(const char *field)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n')) {
        if (line.startsWith(field) && line.at(int(qstrlen(field))) == ':')
            return line.mid(int(qstrlen(field)) + 1).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Makes VmHWM start again from the current RSS (Linux 4.0 and later).
void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

struct OurLoad
{
    double seconds = 0;
    qint64 messageBytes = 0;
    qint64 peakDeltaKb = 0;
    int count = 0;
    double parseSeconds = 0;
    double cpuSeconds = 0; // of this process, to tell our work from waiting on the server
};

double processCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + t.tv_nsec / 1e9;
}

// As the window's load: the newest twenty, each parsed and kept.
OurLoad ourLoad()
{
    OurLoad r;
    resetPeak();
    const qint64 before = statusKb("VmRSS");
    const double cpuStart = processCpuSeconds();
    QElapsedTimer clock;
    clock.start();
    {
        std::vector<zorva::mail::MimeEntity> store;
        zorva::mail::ImapClient imap;
        imap.connectToServer(host);
        imap.login(user, password);
        imap.selectInbox();
        store.reserve(zorva::mail::ImapClient::NewestCount);
        imap.fetchNewest([&](const QByteArray &bytes) {
            r.messageBytes += bytes.size();
            const qint64 parseStart = clock.nsecsElapsed();
            store.push_back(zorva::mail::MimeEntity::parse(bytes));
            r.parseSeconds += (clock.nsecsElapsed() - parseStart) / 1e9;
        });
        imap.logout();
        r.seconds = clock.nsecsElapsed() / 1e9;
        r.cpuSeconds = processCpuSeconds() - cpuStart;
        r.count = int(store.size());
        r.peakDeltaKb = statusKb("VmHWM") - before;
    }
    return r;
}

double curlLoad(const QString &ca)
{
    QElapsedTimer clock;
    clock.start();
    // One curl for all twenty, so it keeps one connection as we do.
    if (!run(QStringLiteral("curl"),
             {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), ca, QStringLiteral("--user"),
              user + QLatin1Char(':') + password,
              QStringLiteral("imaps://%1/INBOX;MAILINDEX=[1-20]").arg(host)}))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

using zorva::bench::median;

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const QString work = QStringLiteral(ZORVA_BENCH_DIR);
    const QString pki = work + QStringLiteral("/pki");
    const QString server = work + QStringLiteral("/server");
    QDir().mkpath(work);

    std::printf("bench_imapload: making 20 messages of about 5 MB and starting Dovecot on %s:993\n", qPrintable(host));
    if (!run(QStringLiteral(ZORVA_SERVERS_DIR "/pki.sh"), {pki})
        || !run(QStringLiteral(ZORVA_SERVERS_DIR "/imapserver.sh"),
                {QStringLiteral("start"), server, pki, QStringLiteral(ZORVA_SOURCE_DIR), host, QStringLiteral("bench")}))
        return 1;

    // The test CA, as the system's trusted certificates would hold it.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(pki + QStringLiteral("/ca.pem")));
    QSslConfiguration::setDefaultConfiguration(config);

    int status = 0;
    try {
        std::vector<double> ours, theirs;
        // A first pass for each, not counted: Dovecot builds its indexes
        // and the page cache fills, which would favour whoever comes second.
        const OurLoad first = ourLoad();
        if (curlLoad(pki + QStringLiteral("/ca.pem")) < 0)
            throw zorva::mail::MailError(QStringLiteral("curl failed"));
        for (int round = 0; round < rounds; ++round) {
            // Who goes first alternates from round to round.
            double c = -1;
            if (round % 2)
                c = curlLoad(pki + QStringLiteral("/ca.pem"));
            const OurLoad r = ourLoad();
            if (round % 2 == 0)
                c = curlLoad(pki + QStringLiteral("/ca.pem"));
            if (c < 0)
                throw zorva::mail::MailError(QStringLiteral("curl failed"));
            ours.push_back(r.seconds);
            theirs.push_back(c);
            std::printf("round %d: ours %.3f s (parsing %.3f s of it; %.3f s of CPU), curl %.3f s\n", round + 1,
                        r.seconds, r.parseSeconds, r.cpuSeconds, c);
        }
        const double mb = first.messageBytes / 1e6;
        const double peakMb = first.peakDeltaKb * 1024 / 1e6;
        std::printf("messages: %d, %.1f MB in all\n", first.count, mb);
        std::printf("ours (ImapClient + MimeEntity::parse): median %.3f s (%.0f MB/s)\n", median(ours),
                    mb / median(ours));
        std::printf("curl (one connection, 20 URLs):       median %.3f s (%.0f MB/s)\n", median(theirs),
                    mb / median(theirs));
        std::printf("ratio ours/curl: %.2fx (target <= 1.0x)\n", median(ours) / median(theirs));
        std::printf("peak memory during the load: %.1f MB = %.2fx the message bytes (target <= 1.5x)\n", peakMb,
                    peakMb / mb);
    } catch (const zorva::mail::MailError &e) {
        std::fprintf(stderr, "bench_imapload: %s\n", qPrintable(e.description()));
        status = 1;
    }
    run(QStringLiteral(ZORVA_SERVERS_DIR "/imapserver.sh"), {QStringLiteral("stop"), server});
    return status;
}
