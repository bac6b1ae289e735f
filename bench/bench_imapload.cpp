// Inbox loading from a private Dovecot over TLS, fetched and parsed the way
// the mail window's load does it, next to peers sending the same commands
// to the same server in the same run:
//   floor    a minimal client on OpenSSL (bench/imapfloor.h): the same
//            commands one at a time, 1 MiB reads, no parsing;
//   curl     one curl process fetching the same messages over one
//            connection;
//   imaplib  Python's imaplib with the same commands (small mailboxes).
// Prints the medians, ours / floor, ours / curl, ours / imaplib, the time
// of a click on the newest message (its text found), and our peak memory
// against the bytes of the messages.
//
//   bench_imapload [--mailbox NAME]... [--rounds N]
//
// Mailboxes: small-20, small-1000, small-10000 (messages of about 1 KB),
// large-20 (20 of about 5 MB; the default), one-50mb, or all of them.
//
// Needs root (Dovecot on benchImap of tests/mail/servers/loopback.txt),
// dovecot-imapd, openssl, curl and Debian's python3.

#include "benchsupport.h"
#include "imapfloor.h"

#include "common/usererror.h"
#include "mail/imap/imapclient.h"
#include "mail/mime/mimemessage.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "loopback.h"

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <vector>

namespace {

const auto endpoint = zorva::test::loopback::benchImap;
const QString host = endpoint.host();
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
    double clickSeconds = 0; // the text of the newest message found, as a click on its row does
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
        if (!store.empty()) {
            const qint64 clickStart = clock.nsecsElapsed();
            const QString text = zorva::mail::readableText(store.front());
            r.clickSeconds = (clock.nsecsElapsed() - clickStart) / 1e9;
            if (text.isEmpty())
                r.clickSeconds = -1;
        }
        r.peakDeltaKb = statusKb("VmHWM") - before;
    }
    return r;
}

// One curl for all of them, so it keeps one connection as we do; the
// newest twenty by their sequence numbers (1..count, the last twenty).
double curlLoad(const QString &ca, int count)
{
    QElapsedTimer clock;
    clock.start();
    if (!run(QStringLiteral("curl"),
             {QStringLiteral("-sS"), QStringLiteral("--fail"), QStringLiteral("--cacert"), ca, QStringLiteral("--user"),
              user + QLatin1Char(':') + password,
              QStringLiteral("imaps://%1/INBOX;MAILINDEX=[%2-%3]").arg(host).arg(qMax(1, count - 19)).arg(count)}))
        return -1;
    return clock.nsecsElapsed() / 1e9;
}

// Python's imaplib, timed by the script itself from the connection to the
// end of LOGOUT (the interpreter's start is not counted).
double imaplibLoad(const QString &ca)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"),
            {QStringLiteral(ZORVA_BENCH_SOURCE_DIR "/imaplib_load.py"), host, user, password, ca});
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return -1;
    return p.readAllStandardOutput().split(' ').value(0).toDouble();
}

struct Mailbox
{
    const char *name;
    const char *profile; // of tests/mail/servers/imapserver.sh
    int count;           // messages in INBOX
    bool imaplib;        // Python's imaplib as a peer too (small messages)
    const char *what;
};

const Mailbox mailboxes[] = {
    {"small-20", "bench-small-20", 20, true, "20 messages of about 1 KB"},
    {"small-1000", "bench-small-1000", 1000, true, "1,000 messages of about 1 KB (the newest 20 loaded)"},
    {"small-10000", "bench-small-10000", 10000, true, "10,000 messages of about 1 KB (the newest 20 loaded)"},
    {"large-20", "bench", 20, false, "20 messages of about 5 MB"},
    {"one-50mb", "bench-one-50mb", 1, false, "one message of about 50 MB (attachment before the text)"},
};

using zorva::bench::median;

int benchMailbox(const Mailbox &box, int rounds, const QString &pki, const QString &server)
{
    const QString ca = pki + QStringLiteral("/ca.pem");
    std::printf("\n== %s: %s; starting Dovecot on %s:%d\n", box.name, box.what, qPrintable(host), endpoint.port);
    std::fflush(stdout);
    if (!run(QStringLiteral(ZORVA_SERVERS_DIR "/imapserver.sh"),
             {QStringLiteral("start"), server, pki, QStringLiteral("benchImap"),
              QString::fromLatin1(box.profile)}))
        return 1;
    int status = 0;
    try {
        std::vector<double> ours, floors, curls, imaplibs, clicks;
        // A first pass for each, not counted: Dovecot builds its indexes
        // and the page cache fills, which would favour whoever comes second.
        const OurLoad first = ourLoad();
        const zorva::bench::FloorLoad floorFirst = zorva::bench::floorLoad(
            host.toStdString(), ca.toStdString(), user.toStdString(), password.toStdString());
        if (curlLoad(ca, box.count) < 0 || (box.imaplib && imaplibLoad(ca) < 0))
            throw zorva::UserError(QStringLiteral("a peer failed"));
        for (int round = 0; round < rounds; ++round) {
            // Who goes first turns from round to round.
            double c = -1, f = -1, py = box.imaplib ? -1 : 0;
            OurLoad r;
            const int peers = 4;
            for (int k = 0; k < peers; ++k) {
                switch ((k + round) % peers) {
                case 0:
                    r = ourLoad();
                    break;
                case 1:
                    f = zorva::bench::floorLoad(host.toStdString(), ca.toStdString(), user.toStdString(),
                                                password.toStdString())
                            .seconds;
                    break;
                case 2:
                    c = curlLoad(ca, box.count);
                    break;
                case 3:
                    if (box.imaplib)
                        py = imaplibLoad(ca);
                    break;
                }
            }
            if (c < 0 || py < 0)
                throw zorva::UserError(QStringLiteral("a peer failed"));
            ours.push_back(r.seconds);
            floors.push_back(f);
            curls.push_back(c);
            clicks.push_back(r.clickSeconds);
            if (box.imaplib)
                imaplibs.push_back(py);
            std::printf("round %d: ours %.4f s (parsing %.4f s; %.4f s of CPU), floor %.4f s, curl %.4f s", round + 1,
                        r.seconds, r.parseSeconds, r.cpuSeconds, f, c);
            if (box.imaplib)
                std::printf(", imaplib %.4f s", py);
            std::printf("\n");
        }
        const double mb = first.messageBytes / 1e6;
        const double peakMb = first.peakDeltaKb * 1024 / 1e6;
        std::printf("messages loaded: %d, %.2f MB in all (floor read %.2f MB of replies)\n", first.count, mb,
                    floorFirst.messageBytes / 1e6);
        std::printf("ours    (ImapClient + MimeEntity::parse): median %8.4f s\n", median(ours));
        std::printf("floor   (OpenSSL, 1 MiB reads, no parse):  median %8.4f s\n", median(floors));
        std::printf("curl    (one connection):                  median %8.4f s\n", median(curls));
        if (box.imaplib)
            std::printf("imaplib (Python, same commands):           median %8.4f s\n", median(imaplibs));
        std::printf("ratio ours/floor %.3fx (target <= 1.05x), ours/curl %.3fx (target <= 1.0x)", median(ours) / median(floors),
                    median(ours) / median(curls));
        if (box.imaplib)
            std::printf(", ours/imaplib %.3fx (target <= 1.0x)", median(ours) / median(imaplibs));
        std::printf("\nclick on the newest message: median %.2f ms (target < 20 ms)\n", median(clicks) * 1e3);
        // For a few KB of mail the peak is the client's own fixed cost (TLS,
        // buffers), not a multiple of the messages: only large loads say it.
        if (mb >= 10)
            std::printf("peak memory during the load: %.1f MB = %.2fx the message bytes (target <= 1.5x)\n", peakMb,
                        peakMb / mb);
        else
            std::printf("peak memory during the load: %.1f MB (fixed costs; the messages are %.2f MB)\n", peakMb, mb);
    } catch (const zorva::UserError &e) {
        std::fprintf(stderr, "bench_imapload: %s\n", qPrintable(e.description()));
        status = 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "bench_imapload: %s\n", e.what());
        status = 1;
    }
    run(QStringLiteral(ZORVA_SERVERS_DIR "/imapserver.sh"), {QStringLiteral("stop"), server});
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    int rounds = 5;
    std::vector<const Mailbox *> chosen;
    const QStringList args = app.arguments().mid(1);
    for (int i = 0; i < args.size(); ++i) {
        if (args.at(i) == QLatin1String("--rounds") && i + 1 < args.size()) {
            rounds = qMax(1, args.at(++i).toInt());
        } else if (args.at(i) == QLatin1String("--mailbox") && i + 1 < args.size()) {
            const QString name = args.at(++i);
            bool known = false;
            for (const Mailbox &box : mailboxes) {
                if (name == QLatin1String("all") || name == QLatin1String(box.name)) {
                    chosen.push_back(&box);
                    known = true;
                }
            }
            if (!known) {
                std::fprintf(stderr, "bench_imapload: no mailbox %s\n", qPrintable(name));
                return 2;
            }
        } else {
            std::fprintf(stderr, "usage: bench_imapload [--mailbox small-20|small-1000|small-10000|large-20|one-50mb|all]... [--rounds N]\n");
            return 2;
        }
    }
    if (chosen.empty())
        chosen.push_back(&mailboxes[3]);

    const QString work = QStringLiteral(ZORVA_BENCH_DIR);
    const QString pki = work + QStringLiteral("/pki");
    const QString server = work + QStringLiteral("/server");
    QDir().mkpath(work);
    if (!run(QStringLiteral(ZORVA_SERVERS_DIR "/pki.sh"), {pki}))
        return 1;

    // The test CA, as the system's trusted certificates would hold it.
    QSslConfiguration config = QSslConfiguration::defaultConfiguration();
    config.addCaCertificates(QSslCertificate::fromPath(pki + QStringLiteral("/ca.pem")));
    QSslConfiguration::setDefaultConfiguration(config);

    std::printf("bench_imapload: %d rounds after one warm-up each; wall-clock seconds\n", rounds);
    int status = 0;
    for (const Mailbox *box : chosen)
        status |= benchMailbox(*box, rounds, pki, server);
    return status;
}
