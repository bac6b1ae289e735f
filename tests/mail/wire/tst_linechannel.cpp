// The line channel's rules, under both mail protocols: a reply bounded as a
// whole from its first byte, a long read or write held to a minimum rate,
// writes counted only once they have left, and the end of a TLS session
// seen while TCP stays up. The time rules run over in-process devices with
// short limits; what needs a real TLS socket runs against
// servers/tlspeer.py.

#include "common/usererror.h"
#include "failureof.h"
#include "mail/imap/imapclient.h"
#include "mail/smtp/smtpclient.h"
#include "mail/smtp/smtpreply.h"
#include "mail/wire/linechannel.h"
#include "mail/wire/mailsocket.h"
#include "mailpeer.h"
#include "paceddevice.h"
#include "testsupport.h"

#include "loopback.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

#include <cstring>

using namespace zorva::mail;
using zorva::UserError;
using namespace zorva::test;
using namespace zorva::mailtest;
using std::chrono::milliseconds;

namespace {

// The tests' limits: 300 ms of silence, a reply whole within 600 ms, at
// least 64 KiB a second over each 500 ms.
constexpr milliseconds silence{300};

LineChannel::Limits shortLimits()
{
    LineChannel::Limits limits;
    limits.wholeReply = milliseconds(600);
    limits.minimumRate = 64 * 1024;
    limits.rateWindow = milliseconds(500);
    return limits;
}

// The limits of a link row: the product's minimum rate over short windows
// (a reply whole within 600 ms, the rate judged over each 500 ms), so a
// row's rate is the rate of a real line and its time a short one.
LineChannel::Limits linkLimits()
{
    LineChannel::Limits limits;
    limits.wholeReply = milliseconds(600);
    limits.rateWindow = milliseconds(500);
    return limits;
}

} // namespace

class TestLineChannel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(trustTestCa()); }

    void pacedReply_data();
    void pacedReply();
    void pacedLiteral_data();
    void pacedLiteral();
    void pacedWrite_data();
    void pacedWrite();
    void slowLinks_data();
    void slowLinks();
    void lineLimit_data();
    void lineLimit();

    void linesInPieces_data();
    void linesInPieces();

    void defaultsAsTheManualSays();

    void tlsCloseHeldOpen();
    void writesCountOnlyOnceSent_data();
    void writesCountOnlyOnceSent();
};

// A reply that comes whole in time is read, however it is cut up; one
// that drips ends within the whole-reply bound, though no gap in it
// reaches the silence limit.
void TestLineChannel::pacedReply_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("burst");
    QTest::addColumn<bool>("smtp");  // read as one SMTP reply, else as one line
    QTest::addColumn<QString>("error"); // part of the failure; null: read whole
    QTest::addColumn<int>("boundMs");   // the failure comes before this

    const QByteArray line = "* OK " + QByteArray(200, 'x') + "\r\n";
    QTest::newRow("line at once") << line << 1000 << line.size() << false << QString() << 0;
    QTest::newRow("line a byte each 20 ms")
        << line << 20 << 1 << false << QStringLiteral("did not come whole within 0.6 seconds") << 1200;
    // Long, but above the minimum rate: it may take longer than the bound.
    QTest::newRow("long line at a working rate")
        << "* " + QByteArray(96 * 1024, 'y') + "\r\n" << 100 << 12 * 1024 << false << QString() << 0;
    QTest::newRow("long line below the rate")
        << "* " + QByteArray(96 * 1024, 'y') + "\r\n" << 100 << 2 * 1024 << false
        << QStringLiteral("did not come whole within 0.6 seconds") << 1200;
    // Each line in time, the reply as a whole not.
    QTest::newRow("SMTP reply a line each 50 ms")
        << QByteArray("250-x\r\n").repeated(40) + "250 end\r\n" << 50 << 7 << true
        << QStringLiteral("did not come whole within 0.6 seconds") << 1200;
    QTest::newRow("SMTP reply in two parts")
        << QByteArray("250-first\r\n250 second\r\n") << 200 << 11 << true << QString() << 0;
}

void TestLineChannel::pacedReply()
{
    QFETCH(QByteArray, server);
    QFETCH(int, intervalMs);
    QFETCH(int, burst);
    QFETCH(bool, smtp);
    QFETCH(QString, error);
    QFETCH(int, boundMs);

    PacedDevice device(server, milliseconds(intervalMs), burst);
    LineChannel channel(&device, silence);
    channel.setLimits(shortLimits());
    QElapsedTimer clock;
    clock.start();
    QByteArray got;
    const QString failure = failureOf([&] {
        if (smtp) {
            for (const QByteArray &l : SmtpReply::read(channel).lines)
                got += "250 " + l + "\r\n";
        } else {
            got = channel.readLine() + "\r\n";
        }
    });
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        if (!smtp)
            QCOMPARE(got, server);
        return;
    }
    QVERIFY2(failure.contains(error), qPrintable(failure));
    QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
}

// A literal (IMAP's counted block) at a working rate loads in full; one
// that trickles ends within a window or two of the rate.
void TestLineChannel::pacedLiteral_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("intervalMs");
    QTest::addColumn<int>("burst");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("boundMs");

    QTest::newRow("at once") << 1024 * 1024 << 1000 << 1024 * 1024 << QString() << 0;
    // 160 KiB a second for 1.6 s: longer than any other limit.
    QTest::newRow("slow but working") << 256 * 1024 << 50 << 8 * 1024 << QString() << 0;
    // 20 KiB a second, no gap near the silence limit.
    QTest::newRow("trickle") << 64 * 1024 << 50 << 1024 << QStringLiteral("The connection was too slow") << 1500;
    QTest::newRow("stops") << 64 * 1024 << 100000 << 1024 << QStringLiteral("nothing came from the server for") << 1500;
}

void TestLineChannel::pacedLiteral()
{
    QFETCH(int, size);
    QFETCH(int, intervalMs);
    QFETCH(int, burst);
    QFETCH(QString, error);
    QFETCH(int, boundMs);

    QByteArray server(size, 'z');
    for (int i = 0; i < size; i += 997)
        server[i] = char('a' + i % 26);
    PacedDevice device(server, milliseconds(intervalMs), burst);
    device.setCloseAtEnd(false);
    LineChannel channel(&device, silence);
    channel.setLimits(shortLimits());
    QElapsedTimer clock;
    clock.start();
    QByteArray got;
    const QString failure = failureOf([&] { got = channel.readBytes(size); });
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        QVERIFY(got == server);
        return;
    }
    QVERIFY2(failure.contains(error), qPrintable(failure));
    QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
}

// A write ends when the server stops taking data, or takes it too slowly;
// a server that takes it at a working rate gets all of it.
void TestLineChannel::pacedWrite_data()
{
    QTest::addColumn<qint64>("capacity"); // the bytes taken in all; -1: no end
    QTest::addColumn<int>("pace");        // bytes taken each 50 ms; 0: no limit
    QTest::addColumn<QString>("error");

    QTest::newRow("all taken") << qint64(-1) << 0 << QString();
    // 640 KiB a second for 1.7 s.
    QTest::newRow("taken at a working rate") << qint64(-1) << 32 * 1024 << QString();
    QTest::newRow("stops reading part way") << qint64(100 * 1024) << 0
                                            << QStringLiteral("the server took no data for 0.3 seconds");
    // 40 KiB a second, never still for long.
    QTest::newRow("taken too slowly") << qint64(-1) << 2 * 1024
                                      << QStringLiteral("went to the server over 0.5 seconds");
}

void TestLineChannel::pacedWrite()
{
    QFETCH(qint64, capacity);
    QFETCH(int, pace);
    QFETCH(QString, error);

    PacedDevice device(QByteArray(), milliseconds(1000));
    device.setWriteCapacity(capacity);
    if (pace > 0)
        device.setWritePace(pace, milliseconds(50));
    LineChannel channel(&device, silence);
    channel.setLimits(shortLimits());
    const QByteArray data = QByteArray("0123456789abcdef\r\n").repeated(60000);
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf([&] { channel.write(data); });
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        QVERIFY(device.written() == data);
        return;
    }
    QVERIFY2(failure.contains(error), qPrintable(failure));
    if (capacity >= 0)
        QCOMPARE(device.written().size(), int(capacity));
    QVERIFY(device.written() == data.left(device.written().size()));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
}

// Links at the product's minimum rate, over short windows (linkLimits()):
// a line just above the floor, or a 64 kbit/s one, carries a literal, a
// DATA stream and a long SEARCH line to their end, though each takes
// several windows and far longer than a reply's bound; under the floor a
// transfer ends at a check, saying the connection was too slow, and a
// byte a second ends at the first check. A server that answers a command
// with an untagged line now and then, each in time, and never with its
// tagged reply, ends within the command's bound: the reply to a command
// is paced as a whole.
void TestLineChannel::slowLinks_data()
{
    // literal, stream, line, slowing line, drip (an IMAP SEARCH), fetch
    // (a FETCH reply read by the IMAP client) or tiny literals (the same
    // with a literal of one byte after each of its lines)
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("size");     // of the transfer; for drip, the lines sent
    QTest::addColumn<QString>("error"); // the whole failure; null: carried whole
    QTest::addColumn<int>("boundMs");   // the failure comes before this

    const int floor = int(LineChannel::Limits().minimumRate);
    const int justAbove = floor * 3 / 2;
    const int modem = 8000; // 64 kbit/s
    const int under = floor / 4;
    const QString cameSlowly =
        QStringLiteral("The connection was too slow: less than 1 KiB a second came from the server over %1 seconds.");
    const QString wentSlowly =
        QStringLiteral("The connection was too slow: less than 1 KiB a second went to the server over 0.5 seconds.");
    const QString notWhole = QStringLiteral("The server's reply did not come whole within 0.6 seconds.");

    QTest::newRow("literal just above the floor") << "literal" << justAbove << 3 * justAbove << QString() << 0;
    QTest::newRow("DATA stream just above the floor") << "stream" << justAbove << 3 * justAbove << QString() << 0;
    QTest::newRow("SEARCH line just above the floor") << "line" << justAbove << 3 * justAbove << QString() << 0;
    QTest::newRow("literal over 64 kbit/s") << "literal" << modem << 2 * modem << QString() << 0;
    QTest::newRow("DATA stream over 64 kbit/s") << "stream" << modem << 2 * modem << QString() << 0;
    QTest::newRow("SEARCH line over 64 kbit/s") << "line" << modem << 2 * modem << QString() << 0;

    QTest::newRow("literal under the floor") << "literal" << under << 4 * floor << cameSlowly.arg(0.5) << 1200;
    QTest::newRow("DATA stream under the floor") << "stream" << under << 4 * floor << wentSlowly << 1200;
    QTest::newRow("SEARCH line under the floor") << "line" << under << 4 * floor << notWhole << 1200;
    // 2400 bytes a second for half a second, then a fifth of that, under
    // the floor: the bytes that came before do not carry the windows after.
    QTest::newRow("SEARCH line that slows under the floor")
        << "slowing line" << 2400 << 4 * 2400 << cameSlowly.arg(0.5) << 1700;
    QTest::newRow("literal at a byte a second, scaled") << "literal" << 10 << 4 * floor << cameSlowly.arg(0.5) << 900;
    // A client that takes 100 ms for each read, while a working link
    // (4 KiB a second, then 1.3 KiB) keeps data waiting for three windows:
    // those windows' bytes all count where the reads found them, and the
    // first read that finds nothing judges all three together.
    QTest::newRow("literal read by a busy client") << "busy literal" << 4096 << 8000 << QString() << 0;
    // The IMAP client reads a FETCH reply, its literal and the line that
    // closes it, coming in a later burst, as one reply: over a link just
    // above the floor it takes five times the reply's bound and comes
    // whole. Were the literal paced on its own, the reply's first check
    // would find only the opening line counted when the closing line
    // comes, and end a working load.
    QTest::newRow("FETCH literal, its closing line later, just above the floor")
        << "fetch" << justAbove << 3 * justAbove << QString() << 0;
    // A FETCH response of one-byte literals, each after its line, coming
    // at an eighth of the floor: the literals are part of the reply, and
    // none of them starts its clock again, so the reply ends at its bound.
    QTest::newRow("tiny literals far under the floor")
        << "tiny literals" << floor / 8 << 400 << notWhole << 1200;
    // "* OK still searching" every 200 ms for 8 s: each line in time.
    QTest::newRow("untagged lines drip, no tagged reply") << "drip" << 0 << 40 << notWhole << 1500;
    // The same lines, longer, just above the floor for about three
    // windows, then the SEARCH response and the tagged reply: a reply that
    // keeps coming at a working rate ends well, however long it lasts.
    QTest::newRow("untagged lines at a working rate, then the answer")
        << "answered drip" << justAbove << 40 << QString() << 0;
}

void TestLineChannel::slowLinks()
{
    QFETCH(QString, kind);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, size);
    QFETCH(QString, error);
    QFETCH(int, boundMs);

    // Bursts every 50 ms at the row's rate, the first at once.
    const milliseconds every(50);
    const int burst = qMax(1, bytesPerSecond / 20);
    const milliseconds interval = bytesPerSecond >= 20 ? every : milliseconds(1000 / qMax(1, bytesPerSecond));

    const bool slowing = kind == QLatin1String("slowing line");
    if (slowing)
        kind = QStringLiteral("line");
    const bool busy = kind == QLatin1String("busy literal");
    if (busy)
        kind = QStringLiteral("literal");
    const bool fetch = kind == QLatin1String("fetch") || kind == QLatin1String("tiny literals");
    const bool answered = kind == QLatin1String("answered drip");
    if (answered)
        kind = QStringLiteral("drip");
    const QByteArray untagged = answered ? QByteArray("* OK still searching through the mailbox, one line at a time\r\n")
                                         : QByteArray("* OK still searching\r\n");
    QByteArray sent;
    if (kind == QLatin1String("line")) {
        sent = "* SEARCH";
        for (int n = 1; sent.size() < size - 2; ++n)
            sent += ' ' + QByteArray::number(n);
        sent = sent.left(size - 2) + "\r\n";
    } else if (kind == QLatin1String("fetch")) {
        // The opening line and the literal fill whole bursts: the closing
        // line comes in the burst after the literal's last byte.
        const QByteArray opening = "* 1 FETCH (RFC822 {0000}\r\n";
        const int literalSize = (size / burst) * burst - opening.size();
        QByteArray literal(literalSize, 'f');
        for (int i = 0; i < literalSize; i += 53)
            literal[i] = '\n';
        sent = "* 1 FETCH (RFC822 {" + QByteArray::number(literalSize).rightJustified(4, '0') + "}\r\n" + literal
               + ")\r\nZ0001 OK FETCH completed\r\n";
    } else if (kind == QLatin1String("tiny literals")) {
        sent = "* 1 FETCH (";
        for (int n = 1; n <= size; ++n)
            sent += "BODY[" + QByteArray::number(n) + "] {1}\r\n" + char('a' + n % 26) + ' ';
        sent += "RFC822 {1}\r\nm)\r\nZ0001 OK FETCH completed\r\n";
    } else if (kind == QLatin1String("drip")) {
        sent = untagged.repeated(size);
        if (answered)
            sent += "* SEARCH 1 2 3\r\nZ0001 OK SEARCH completed\r\n";
    } else {
        sent = QByteArray(size, 'm');
        for (int i = 0; i < size; i += 61)
            sent[i] = char('a' + i % 26);
    }

    QByteArray got;
    PacedDevice device(kind == QLatin1String("stream") ? QByteArray() : sent,
                       kind != QLatin1String("drip") ? interval
                       : answered                    ? milliseconds(untagged.size() * 1000 / bytesPerSecond)
                                                     : milliseconds(200),
                       kind == QLatin1String("drip") ? untagged.size() : burst);
    device.setCloseAtEnd(false);
    if (slowing)
        device.setSlowAfter(bytesPerSecond / 2, milliseconds(250));
    if (busy) {
        device.setSlowAfter(bytesPerSecond * 3 / 2, milliseconds(150));
        device.setReadCost(milliseconds(100));
    }
    if (kind == QLatin1String("stream"))
        device.setWritePace(burst, interval);
    QElapsedTimer clock;
    clock.start();
    QString failure;
    if (fetch) {
        ImapClient::Options options;
        options.timeout = silence;
        options.limits = linkLimits();
        ImapClient imap(&device, options);
        failure = failureOf([&] { got = imap.fetchMessage("1"); });
        // What the FETCH carries: its literal.
        const int open = sent.indexOf("}\r\n") + 3;
        sent = sent.mid(open, sent.indexOf(")\r\nZ0001") - open);
    } else if (kind == QLatin1String("drip")) {
        ImapClient::Options options;
        options.timeout = silence;
        options.limits = linkLimits();
        ImapClient imap(&device, options);
        failure = failureOf([&] { got = imap.searchAll().join(' '); });
        if (answered)
            sent = "1 2 3"; // what the answer says
    } else {
        LineChannel channel(&device, silence);
        channel.setLimits(linkLimits());
        failure = failureOf([&] {
            if (kind == QLatin1String("literal")) {
                got = channel.readBytes(size);
            } else if (kind == QLatin1String("line")) {
                got = channel.readLine() + "\r\n";
            } else {
                int at = 0;
                // DATA goes in pieces, as the SMTP client hands it on.
                channel.writeStream([&] {
                    const QByteArray piece = sent.mid(at, 1000);
                    at += piece.size();
                    return piece;
                });
                got = device.written();
            }
        });
    }
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        QVERIFY(got == sent);
        return;
    }
    QCOMPARE(failure, error);
    QVERIFY2(clock.elapsed() < boundMs, qPrintable(QString::number(clock.elapsed())));
}

// A line of exactly the longest length is read whole, whatever its line
// end and however it is cut up (the CR alone at the end of a piece
// included); one byte more is refused.
void TestLineChannel::lineLimit_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<qint64>("piece");

    QTest::newRow("the limit, CR LF") << 1000 << QByteArray("\r\n") << qint64(1 << 20);
    QTest::newRow("the limit, bare LF") << 1000 << QByteArray("\n") << qint64(1 << 20);
    QTest::newRow("the limit, its LF in the next piece") << 1000 << QByteArray("\r\n") << qint64(1001);
    QTest::newRow("the limit, in small pieces") << 1000 << QByteArray("\r\n") << qint64(7);
    QTest::newRow("one byte more") << 1001 << QByteArray("\r\n") << qint64(1 << 20);
    QTest::newRow("one byte more, bare LF") << 1001 << QByteArray("\n") << qint64(1 << 20);
    QTest::newRow("one byte more, in small pieces") << 1001 << QByteArray("\r\n") << qint64(7);
}

void TestLineChannel::lineLimit()
{
    QFETCH(int, length);
    QFETCH(QByteArray, lineEnd);
    QFETCH(qint64, piece);

    const QByteArray line = "* " + QByteArray(length - 2, 'n');
    PiecedDevice device(line + lineEnd + "next\r\n", piece);
    LineChannel channel(&device, milliseconds(1000), 1000);
    QByteArray got;
    const QString failure = failureOf([&] { got = channel.readLine(); });
    if (length <= 1000) {
        QCOMPARE(failure, QString());
        QCOMPARE(got, line);
        QCOMPARE(channel.readLine(), QByteArray("next"));
    } else {
        QCOMPARE(failure, QStringLiteral("The server sent a line longer than 1000 bytes."));
    }
}

// However a line is cut up, it is read whole, the literal after it is left
// for readBytes(), and each byte is looked at about once: looking through
// all that has come at each piece costs the square of the line's length.
void TestLineChannel::linesInPieces_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::addColumn<qint64>("piece");

    const QByteArray mebibyte = QByteArray("* 1 FETCH (BODY[] {56}") + QByteArray(1024 * 1024, 'a');
    QTest::newRow("1 MiB line in 4 KiB pieces") << mebibyte << QByteArray("\r\n") << qint64(4096);
    QTest::newRow("1 MiB line in 1 KiB pieces, bare LF") << mebibyte << QByteArray("\n") << qint64(1024);
    QTest::newRow("CR and LF in two pieces") << QByteArray("* OK ab") << QByteArray("\r\n") << qint64(8);
    QTest::newRow("line and literal in one piece") << QByteArray("* OK") << QByteArray("\r\n") << qint64(1 << 20);
    QTest::newRow("one byte at a time") << QByteArray("+ go ahead") << QByteArray("\r\n") << qint64(1);
}

void TestLineChannel::linesInPieces()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, lineEnd);
    QFETCH(qint64, piece);

    const QByteArray literal = QByteArray("x\r\ny\n").repeated(8) + QByteArray(16, 'z');
    const QByteArray bytes = line + lineEnd + literal + "next\r\n";
    PiecedDevice device(bytes, piece);
    LineChannel channel(&device, milliseconds(1000), 2 * 1024 * 1024);

    QCOMPARE(channel.readLine(), line);
    QCOMPARE(channel.readBytes(literal.size()), literal);
    QCOMPARE(channel.readLine(), QByteArray("next"));
    QVERIFY2(device.scanned() <= 2 * bytes.size(),
             qPrintable(QStringLiteral("%1 bytes looked through for %2").arg(device.scanned()).arg(bytes.size())));
}

// The figures the manual page gives for the mail connections are the
// clients' own defaults, as the window uses them: the silence limit of
// every wait, the reply's bound, the rate floor and its window, the gap
// that counts as the line standing still, how soon a dripping server ends
// and the wait for the server's confirmation of a message.
void TestLineChannel::defaultsAsTheManualSays()
{
    QString manual = QString::fromUtf8(readBytes(sourcePath(QStringLiteral("packaging/zorva-hq.1"))));
    manual = manual.mid(manual.indexOf(QLatin1String(".SH \"MAIL SERVERS\"")));
    manual = manual.left(manual.indexOf(QLatin1String("\n.SH "), 1));
    manual.replace(QLatin1String("\\-"), QLatin1String("-"));
    manual = manual.simplified();
    QVERIFY2(manual.size() > 100, "no MAIL SERVERS section in the manual page");
    auto figure = [&](const QString &pattern, int at = 1) {
        const QRegularExpressionMatch m = QRegularExpression(pattern).match(manual);
        if (!m.hasMatch())
            qWarning("the manual page has no \"%s\"", qPrintable(pattern));
        return m.hasMatch() ? m.captured(at).toLongLong() : -1;
    };
    using std::chrono::minutes;
    using std::chrono::seconds;
    const ImapClient::Options imap;
    const SmtpClient::Options smtp;
    const LineChannel::Limits &limits = imap.limits;

    QCOMPARE(imap.timeout, LineChannel::defaultSilence);
    QCOMPARE(smtp.timeout, LineChannel::defaultSilence);
    QCOMPARE(figure(QStringLiteral("stays silent for (\\d+) minutes")),
             std::chrono::duration_cast<minutes>(LineChannel::defaultSilence).count());
    QCOMPARE(LineChannel::defaultSilence % minutes(1), milliseconds(0));
    QCOMPARE(figure(QStringLiteral("for up to the (\\d+) minutes in all")),
             std::chrono::duration_cast<minutes>(LineChannel::defaultSilence).count());

    for (const LineChannel::Limits &l : {imap.limits, smtp.limits}) {
        QCOMPARE(l.wholeReply, limits.wholeReply);
        QCOMPARE(l.minimumRate, limits.minimumRate);
        QCOMPARE(l.rateWindow, limits.rateWindow);
        QCOMPARE(l.stillAfter, limits.stillAfter);
    }
    QCOMPARE(figure(QStringLiteral("not come whole within (\\d+) minute")),
             std::chrono::duration_cast<minutes>(limits.wholeReply).count());
    QCOMPARE(limits.wholeReply % minutes(1), milliseconds(0));
    QCOMPARE(figure(QStringLiteral("has come at less than (\\d+) KiB a second")) * 1024, limits.minimumRate);
    QCOMPARE(figure(QStringLiteral("moves at less than (\\d+) KiB a second over (\\d+) seconds")) * 1024,
             limits.minimumRate);
    QCOMPARE(figure(QStringLiteral("moves at less than (\\d+) KiB a second over (\\d+) seconds"), 2),
             std::chrono::duration_cast<seconds>(limits.rateWindow).count());
    QCOMPARE(figure(QStringLiteral("nothing at all moves for more than (\\d+) seconds")),
             std::chrono::duration_cast<seconds>(limits.stillAfter).count());
    QCOMPARE(figure(QStringLiteral("drips ends within (\\d+) minutes of its first byte")),
             std::chrono::duration_cast<minutes>(limits.wholeReply + LineChannel::defaultSilence).count());
    QCOMPARE(figure(QStringLiteral("end of a sent message may take (\\d+) minutes")),
             std::chrono::duration_cast<minutes>(smtp.finalReplyTimeout).count());
}

// TLS close_notify with TCP kept open is the end of the connection: the
// wait ends at once, not when the silence limit runs out.
void TestLineChannel::tlsCloseHeldOpen()
{
    TlsPeer peer({QStringLiteral("--mode"), QStringLiteral("close-notify")});
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    MailSocket socket(milliseconds(5000));
    socket.connectEncrypted(loopback::wirePeer.host(), loopback::wirePeer.port);
    LineChannel channel(socket.socket(), milliseconds(5000));
    QCOMPARE(channel.readLine(), QByteArray("* OK hello"));
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf([&] { channel.readLine(); });
    QCOMPARE(failure, QStringLiteral("The server closed the connection."));
    QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
}

// A write has gone only once the kernel has it, encrypted bytes included:
// to a peer that stops reading, or drops the connection, after 512 KiB of
// 28 MiB, the write fails; it never returns as if all had left.
void TestLineChannel::writesCountOnlyOnceSent_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("error");
    QTest::newRow("peer stops reading") << QStringLiteral("stop-reading") << QStringLiteral("the server took no data");
    QTest::newRow("peer drops") << QStringLiteral("drop") << QStringLiteral("closed the connection");
}

void TestLineChannel::writesCountOnlyOnceSent()
{
    QFETCH(QString, mode);
    QFETCH(QString, error);
    TlsPeer peer({QStringLiteral("--mode"), mode, QStringLiteral("--bytes"), QString::number(512 * 1024)});
    QVERIFY2(peer.ok(), qPrintable(peer.error()));
    MailSocket socket(milliseconds(5000));
    socket.connectEncrypted(loopback::wirePeer.host(), loopback::wirePeer.port);
    LineChannel channel(socket.socket(), milliseconds(500));
    const QByteArray data = QByteArray("0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcd\r\n")
                                .repeated(28 * 1024 * 1024 / 64);
    const QString failure = failureOf([&] {
        int at = 0;
        channel.writeStream([&] {
            const QByteArray piece = QByteArray::fromRawData(data.constData() + at, qMin(LineChannel::pieceSize, data.size() - at));
            at += piece.size();
            return piece;
        });
    });
    QVERIFY2(failure.contains(error),
             qPrintable(failure.isNull() ? QStringLiteral("the write returned; %1 encrypted bytes still queued")
                                                    .arg(socket.socket()->encryptedBytesToWrite())
                                         : failure));
}

QTEST_GUILESS_MAIN(TestLineChannel)
#include "tst_linechannel.moc"
