// The SMTP client on its own: the reply reader, the login mechanisms, the
// data transparency, the EHLO name and SIZE, time limits, and the checks
// that keep credentials and commands from going where they must not. The
// conversation's faults are written out as C:/S: scripts and run in-process;
// the recording servers and the scripted peer cover what needs a real
// socket.

#include "common/usererror.h"
#include "conversationdevice.h"
#include "failureof.h"
#include "mail/mime/mimebuilder.h"
#include "mail/smtp/smtpclient.h"
#include "mail/wire/linechannel.h"
#include "paceddevice.h"
#include "smtptestsupport.h"
#include "testsupport.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTest>

using namespace zorva::mail;
using zorva::UserError;
using namespace zorva::test;
using namespace zorva::mailtest;

Q_DECLARE_METATYPE(QList<QByteArray>)

namespace {

const QString server = loopback::smtpClient.host();         // CRAM-MD5 PLAIN LOGIN
const QString plainLogin = loopback::smtpPlainLogin.host(); // PLAIN LOGIN
const QString loginOnly = loopback::smtpLoginOnly.host();   // LOGIN
const QString peer = loopback::smtpPeer.host();

const QByteArray simpleMessage = "Subject: test\r\n\r\nHello\r\n";

// Runs a whole session; the failure's description, or a null string.
QString trySend(const QString &host, const QByteArray &message = simpleMessage,
                SmtpClient::Options options = {}, const QString &user = smtpUser(),
                const QString &password = smtpPassword(),
                const QStringList &recipients = {QStringLiteral("bob@zorva.test")})
{
    return failureOf([&] { SmtpClient(options).send(host, user, password, smtpUser(), recipients, message); });
}

// The same over an in-process server (a written conversation, a paced or
// throttled device), as the user alice sending to `recipients`.
QString trySendOver(QIODevice *server, const SmtpClient::Options &options, const QByteArray &message = simpleMessage,
                    const QStringList &recipients = {QStringLiteral("bob@zorva.test")})
{
    return failureOf([&] {
        SmtpClient(server, options).send(QStringLiteral("mail.zorva.test"), smtpUser(), smtpPassword(), smtpUser(),
                                         recipients, message);
    });
}

} // namespace

class TestSmtpClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(trustTestCa()); }

    void readReply_data();
    void readReply();
    void replyDescription();
    void extensions();

    void mechanisms_data();
    void mechanisms();
    void conversations_data();
    void conversations();

    void roundTrip_data();
    void roundTrip();
    void dotsAtPieceBoundaries_data();
    void dotsAtPieceBoundaries();

    void ehloAndSize();

    void stalledServer_data();
    void stalledServer();
    void throttledDelivery_data();
    void throttledDelivery();
    void tricklingGreeting();
    void deadSpots_data();
    void deadSpots();
    void brokenDelivery_data();
    void brokenDelivery();
    void relayedLine_data();
    void relayedLine();
    void plaintextInjectedBeforeTls();
    void nonAsciiCredentials_data();
    void nonAsciiCredentials();
    void commandCharactersInAddress_data();
    void commandCharactersInAddress();
};

void TestSmtpClient::readReply_data()
{
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("code");
    QTest::addColumn<QList<QByteArray>>("lines");
    QTest::addColumn<QString>("error"); // part of the failure, or empty

    const QList<QByteArray> none;
    QTest::newRow("one line") << QByteArray("250 OK\r\n") << 250 << QList<QByteArray>{"OK"} << QString();
    QTest::newRow("multi-line") << QByteArray("250-mail.example\r\n250-SIZE 100\r\n250 HELP\r\n") << 250
                                << QList<QByteArray>{"mail.example", "SIZE 100", "HELP"} << QString();
    QTest::newRow("code only") << QByteArray("354\r\n") << 354 << QList<QByteArray>{""} << QString();
    QTest::newRow("bare LF") << QByteArray("220-a\n220 b\n") << 220 << QList<QByteArray>{"a", "b"} << QString();
    QTest::newRow("only the first reply is read")
        << QByteArray("250 first\r\n550 second\r\n") << 250 << QList<QByteArray>{"first"} << QString();
    QTest::newRow("two digits") << QByteArray("25 OK\r\n") << 0 << none << QStringLiteral("malformed");
    QTest::newRow("letters") << QByteArray("OK then\r\n") << 0 << none << QStringLiteral("malformed");
    QTest::newRow("no separator") << QByteArray("250OK\r\n") << 0 << none << QStringLiteral("malformed");
    QTest::newRow("empty line") << QByteArray("\r\n") << 0 << none << QStringLiteral("malformed");
    QTest::newRow("codes differ") << QByteArray("250-a\r\n251 b\r\n") << 0 << none << QStringLiteral("differ");
    QTest::newRow("cut short") << QByteArray("250-a\r\n250-b\r\n") << 0 << none << QStringLiteral("closed");
    QTest::newRow("nothing") << QByteArray() << 0 << none << QStringLiteral("closed");
    QTest::newRow("endless multi-line")
        << QByteArray("250-x\r\n").repeated(SmtpReply::maxLines + 5) << 0 << none << QStringLiteral("lines");
    QTest::newRow("overlong line") << QByteArray("250 ") + QByteArray(int(SmtpReply::maxLineLength) + 10, 'x') + "\r\n"
                                   << 0 << none << QStringLiteral("longer");
}

void TestSmtpClient::readReply()
{
    QFETCH(QByteArray, input);
    QFETCH(int, code);
    QFETCH(QList<QByteArray>, lines);
    QFETCH(QString, error);

    QBuffer buffer(&input);
    QVERIFY(buffer.open(QIODevice::ReadOnly));
    LineChannel channel(&buffer, std::chrono::milliseconds(1000), SmtpReply::maxLineLength);
    try {
        const SmtpReply reply = SmtpReply::read(channel);
        QVERIFY2(error.isEmpty(), "no failure");
        QCOMPARE(reply.code, code);
        QCOMPARE(reply.lines, lines);
    } catch (const UserError &e) {
        QVERIFY2(!error.isEmpty(), qPrintable(e.description()));
        QVERIFY2(e.description().contains(error, Qt::CaseInsensitive), qPrintable(e.description()));
    }
}

// What goes into a refusal's description: code and all text, nothing that
// could mess up the box.
void TestSmtpClient::replyDescription()
{
    SmtpReply reply;
    reply.code = 550;
    reply.lines = {"5.1.1 Mailbox unknown", "\x1b[31mtry another\x07"};
    QCOMPARE(reply.describe(), QStringLiteral("550 5.1.1 Mailbox unknown [31mtry another"));
    // Direction overrides and C1 controls would reorder or break the box's text.
    reply.lines = {"5.1.1 \xe2\x80\xaeresu\xe2\x81\xa6\xc2\x85unknown"};
    QCOMPARE(reply.describe(), QStringLiteral("550 5.1.1 resu unknown"));
    reply.lines = {QByteArray(5000, 'x')};
    QVERIFY(reply.describe().size() < 600);
    QVERIFY(reply.describe().startsWith(QStringLiteral("550 xxx")));
}

// EHLO keywords in any case, AUTH in its current and its old form.
void TestSmtpClient::extensions()
{
    SmtpReply reply;
    reply.code = 250;
    reply.lines = {"mail.example STARTTLS AUTH PLAIN", "size 1000", "starttls", "AUTH=login",
                   "auth cram-md5  plain", "", "8BITMIME"};
    const SmtpExtensions e = reply.extensions();
    QCOMPARE(e.value("SIZE"), QList<QByteArray>{"1000"});
    QVERIFY(e.contains("STARTTLS"));
    QVERIFY(e.contains("8BITMIME"));
    QCOMPARE(e.value("AUTH"), (QList<QByteArray>{"LOGIN", "CRAM-MD5", "PLAIN"}));
    // The greeting line names the server; its words are no extensions.
    QCOMPARE(e.size(), 4);
}

// CRAM-MD5, PLAIN and LOGIN are tried in that order among those offered;
// PLAIN and LOGIN send their first response with the command.
void TestSmtpClient::mechanisms_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QStringList>("auth");

    QTest::newRow("all three: CRAM-MD5")
        << server << QStringList{QStringLiteral("AUTH CRAM-MD5"), QStringLiteral("(AUTH response)")};
    QTest::newRow("PLAIN and LOGIN: PLAIN") << plainLogin << QStringList{QStringLiteral("AUTH PLAIN +initial-response")};
    QTest::newRow("LOGIN only")
        << loginOnly << QStringList{QStringLiteral("AUTH LOGIN +initial-response"), QStringLiteral("(AUTH response)")};
}

void TestSmtpClient::mechanisms()
{
    QFETCH(QString, host);
    QFETCH(QStringList, auth);
    SmtpSpool spool(host);
    QCOMPARE(trySend(host), QString());
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().meta.value(QStringLiteral("auth_login")).toString(), smtpUser());
    const auto session = spool.newSession();
    QVERIFY(session);
    const int at = session->indexOf(QRegularExpression(QStringLiteral("AUTH .*")));
    QVERIFY(at >= 0);
    QCOMPARE(session->mid(at, auth.size()), auth);
    QVERIFY(session->value(at + auth.size()).startsWith(QStringLiteral("MAIL FROM:")));
}

// Whole sessions against a written conversation: every line the client
// must send ("C:") and what the server answers ("S:"). The client logs in
// as alice@zorva.test with alice-587-secret, names itself
// client.zorva.test and sends simpleMessage (or the row's message) from
// alice@zorva.test. A script that ends where the client would go on is a
// server that closes the connection there.
namespace {

const QByteArray plainResponse = "AGFsaWNlQHpvcnZhLnRlc3QAYWxpY2UtNTg3LXNlY3JldA==";
const QByteArray loginUser = "YWxpY2VAem9ydmEudGVzdA==";
const QByteArray loginPassword = "YWxpY2UtNTg3LXNlY3JldA==";

// Greeting, EHLO, STARTTLS and EHLO again, the second offering `offer`
// (one extension a line).
QList<QByteArray> opening(const QList<QByteArray> &offer = {"SIZE 10000000", "AUTH CRAM-MD5 PLAIN LOGIN"})
{
    QList<QByteArray> s{"S: 220 mail.zorva.test ESMTP", "C: EHLO client.zorva.test",
                        "S: 250-mail.zorva.test greets you", "S: 250 STARTTLS",
                        "C: STARTTLS", "S: 220 Go ahead", "C: EHLO client.zorva.test"};
    s << "S: 250" + QByteArray(offer.isEmpty() ? " " : "-") + "mail.zorva.test greets you";
    for (int i = 0; i < offer.size(); ++i)
        s << "S: 250" + QByteArray(i + 1 < offer.size() ? "-" : " ") + offer.at(i);
    return s;
}

// RFC 2195's example challenge, and the answer to it for alice.
const QList<QByteArray> cramMd5 = {
    "C: AUTH CRAM-MD5", "S: 334 PDE4OTYuNjk3MTcwOTUyQG1haWwuem9ydmEudGVzdD4=",
    "C: YWxpY2VAem9ydmEudGVzdCBkM2FkNmM0YTkzYWFmNWRkMTc1OTk0ZDhlMWIwNWM2Mg==",
    "S: 235 2.7.0 Authentication successful"};

// MAIL, RCPT for bob, DATA with simpleMessage, QUIT.
QList<QByteArray> delivery(const QByteArray &mail = "C: MAIL FROM:<alice@zorva.test> SIZE=24")
{
    return {mail, "S: 250 2.1.0 Ok", "C: RCPT TO:<bob@zorva.test>", "S: 250 2.1.5 Ok",
            "C: DATA", "S: 354 End data with <CR><LF>.<CR><LF>",
            "C: Subject: test", "C: ", "C: Hello", "C: .", "S: 250 2.0.0 Ok: queued",
            "C: QUIT", "S: 221 2.0.0 Bye"};
}

} // namespace

void TestSmtpClient::conversations_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QStringList>("recipients");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error"); // part of the failure; null: delivered

    const QStringList bob{QStringLiteral("bob@zorva.test")};
    const QList<QByteArray> refused{"S: 535 5.7.8 Authentication credentials invalid"};

    // Logins: CRAM-MD5, PLAIN, LOGIN in that order among those offered;
    // each refusal moves on to the next, 503 counts as logged in.
    QTest::newRow("refused mechanisms fall back in order")
        << opening() + QList<QByteArray>{"C: AUTH CRAM-MD5"} + refused
               + QList<QByteArray>{"C: AUTH PLAIN " + plainResponse} + refused
               + QList<QByteArray>{"C: AUTH LOGIN " + loginUser, "S: 334 UGFzc3dvcmQ6", "C: " + loginPassword,
                                   "S: 235 2.7.0 Authentication successful"}
               + delivery()
        << bob << simpleMessage << QString();
    QTest::newRow("every mechanism refused: the last refusal shown, no envelope")
        << opening() + QList<QByteArray>{"C: AUTH CRAM-MD5"} + refused
               + QList<QByteArray>{"C: AUTH PLAIN " + plainResponse} + refused
               + QList<QByteArray>{"C: AUTH LOGIN " + loginUser, "S: 535 5.7.8 LOGIN refused for alice"}
        << bob << simpleMessage << QStringLiteral("The server refused the login: 535 5.7.8 LOGIN refused for alice");
    QTest::newRow("503 already authenticated")
        << opening() + QList<QByteArray>{"C: AUTH CRAM-MD5", "S: 503 5.5.1 Already authenticated"} + delivery()
        << bob << simpleMessage << QString();
    QTest::newRow("no login method in common")
        << opening({"AUTH XOAUTH2 GSSAPI"}) << bob << simpleMessage
        << QStringLiteral("(it offers: XOAUTH2 GSSAPI)");
    // EHLO keywords in lower case and AUTH in its old form count as well.
    QTest::newRow("lower-case keywords")
        << opening({"size 10000000", "auth=plain"})
               + QList<QByteArray>{"C: AUTH PLAIN " + plainResponse, "S: 235 2.7.0 Authentication successful"}
               + delivery()
        << bob << simpleMessage << QString();
    QTest::newRow("no SIZE offered: MAIL without it")
        << opening({"AUTH CRAM-MD5"}) + cramMd5 + delivery("C: MAIL FROM:<alice@zorva.test>") << bob << simpleMessage
        << QString();

    // Refusals and a lost connection at each step; a failure ends the
    // session without QUIT.
    QTest::newRow("greeting other than 220")
        << QList<QByteArray>{"S: 554 5.3.2 Too busy, try later"} << bob << simpleMessage
        << QStringLiteral("did not accept the connection: 554 5.3.2 Too busy, try later");
    QTest::newRow("connection lost after MAIL")
        << opening() + cramMd5 + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE=24"} << bob << simpleMessage
        << QStringLiteral("The server closed the connection.");
    QTest::newRow("DATA refused")
        << opening() + cramMd5 + delivery().mid(0, 5) + QList<QByteArray>{"S: 554 5.7.1 Message not accepted"} << bob
        << simpleMessage << QStringLiteral("The server refused DATA: 554 5.7.1 Message not accepted");
    // All lines of a multi-line refusal reach the user.
    QTest::newRow("message refused after the data, multi-line")
        << opening() + cramMd5 + delivery().mid(0, 10)
               + QList<QByteArray>{"S: 552-5.3.4 Message too big", "S: 552 5.3.4 The limit is 10 MB"}
        << bob << simpleMessage
        << QStringLiteral("did not accept the message: 552 5.3.4 Message too big 5.3.4 The limit is 10 MB");
    // Every byte and the final dot have left: without an answer, the
    // message may have gone out.
    QTest::newRow("connection lost after the final dot")
        << opening() + cramMd5 + delivery().mid(0, 10) << bob << simpleMessage
        << QStringLiteral("The server closed the connection. The whole message left this computer, but the server "
                          "did not confirm it: whether it arrived is unknown.");
    // A long refusal is quoted up to the box's limit, then marked cut.
    QTest::newRow("a refusal of 600 characters, quoted at 500")
        << opening() + cramMd5
               + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE=24", "S: 550 " + QByteArray(600, 'r')}
        << bob << simpleMessage
        << QStringLiteral("The server refused the sender <alice@zorva.test>: 550 ") + QString(496, QLatin1Char('r'))
               + QStringLiteral(" ...");
    // Delivered is delivered: QUIT going unanswered changes nothing.
    QTest::newRow("QUIT after 250 unanswered")
        << opening() + cramMd5 + delivery().mid(0, 12) << bob << simpleMessage << QString();

    // RCPT: a refused recipient is left out; none accepted ends the
    // envelope with RSET and no DATA.
    const QList<QByteArray> rcptRefused{"C: RCPT TO:<refused@zorva.test>",
                                        "S: 550 5.1.1 <refused@zorva.test>: Recipient address rejected"};
    QTest::newRow("one of two recipients refused")
        << opening() + cramMd5 + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE=24", "S: 250 2.1.0 Ok"}
               + rcptRefused + delivery().mid(2)
        << QStringList{QStringLiteral("refused@zorva.test"), QStringLiteral("bob@zorva.test")} << simpleMessage
        << QString();
    QTest::newRow("every recipient refused: RSET, no DATA")
        << opening() + cramMd5 + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE=24", "S: 250 2.1.0 Ok"}
               + rcptRefused + QList<QByteArray>{"C: RSET", "S: 250 2.0.0 Ok"}
        << QStringList{QStringLiteral("refused@zorva.test")} << simpleMessage
        << QStringLiteral("The server refused every recipient: <refused@zorva.test>: 550 5.1.1 <refused@zorva.test>: "
                          "Recipient address rejected");

    // Dots opening a line are doubled on the wire (the servers' spools
    // show them undone).
    QTest::newRow("dots doubled on the wire")
        << opening() + cramMd5
               + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE=16", "S: 250 2.1.0 Ok",
                                   "C: RCPT TO:<bob@zorva.test>", "S: 250 2.1.5 Ok", "C: DATA", "S: 354 Go on",
                                   "C: ..a", "C: ...b", "C: ..", "C: c.", "C: .", "S: 250 2.0.0 Ok: queued",
                                   "C: QUIT", "S: 221 2.0.0 Bye"}
        << bob << QByteArray(".a\r\n..b\r\n.\r\nc.\r\n") << QString();
}

void TestSmtpClient::conversations()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(QStringList, recipients);
    QFETCH(QByteArray, message);
    QFETCH(QString, error);

    ConversationDevice server(script);
    SmtpClient::Options options;
    options.localName = QStringLiteral("client.zorva.test");
    const QString failure = trySendOver(&server, options, message, recipients);
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QCOMPARE(server.unreached(), QList<QByteArray>());
    if (error.isNull())
        QCOMPARE(failure, QString());
    else
        QVERIFY2(failure.contains(error), qPrintable(failure));
}

// The server gets back exactly the message (after undoing the dot
// doubling), whatever dots and line ends it holds.
void TestSmtpClient::roundTrip_data()
{
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QByteArray>("received");

    QTest::newRow("plain") << QByteArray("Subject: x\r\n\r\nbody\r\n") << QByteArray("Subject: x\r\n\r\nbody\r\n");
    QTest::newRow("lines of dots")
        << QByteArray(".\r\n..\r\n.x\r\nmid.dle\r\n.") << QByteArray(".\r\n..\r\n.x\r\nmid.dle\r\n.\r\n");
    QTest::newRow("the end marker inside the text")
        << QByteArray("a\r\n.\r\nQUIT\r\nb\r\n") << QByteArray("a\r\n.\r\nQUIT\r\nb\r\n");
    QTest::newRow("no final line break") << QByteArray("a\r\nb") << QByteArray("a\r\nb\r\n");
    QTest::newRow("bare LF and CR made CR LF") << QByteArray("a\nb\rc\r\n.d\n") << QByteArray("a\r\nb\r\nc\r\n.d\r\n");

    // A body line that is a delimiter for the first boundary: ".0" is added.
    MimeBuilder::Fields f{QStringLiteral("alice@zorva.test"), QStringLiteral("bob@zorva.test"),
                          QStringLiteral("Boundary"), QStringLiteral("--===============0000000000000000042==\nafter")};
    const QByteArray b = "===============0000000000000000042==.0";
    const MimeBuilder::Origin origin{QDateTime(QDate(2026, 12, 18), QTime(22, 30), Qt::UTC), "0123456789abcdef",
                                     "0000000000000000042", QStringLiteral("host.test")};
    QTest::newRow("boundary collision") << MimeBuilder::build(f, origin)
                                        << QByteArray("Date: Fri, 18 Dec 2026 22:30:00 +0000\r\n"
                                                      "Message-ID: <20261218223000.0123456789abcdef@zorva.test>\r\n"
                                                      "Content-Type: multipart/mixed; boundary=\"" + b + "\"\r\n"
                                                      "MIME-Version: 1.0\r\n"
                                                      "From: alice@zorva.test\r\n"
                                                      "To: bob@zorva.test\r\n"
                                                      "Subject: Boundary\r\n"
                                                      "\r\n"
                                                      "--" + b + "\r\n"
                                                      "Content-Type: text/plain; charset=\"us-ascii\"\r\n"
                                                      "MIME-Version: 1.0\r\n"
                                                      "Content-Transfer-Encoding: 7bit\r\n"
                                                      "\r\n"
                                                      "--===============0000000000000000042==\r\n"
                                                      "after\r\n"
                                                      "--" + b + "--\r\n");
}

void TestSmtpClient::roundTrip()
{
    QFETCH(QByteArray, message);
    QFETCH(QByteArray, received);
    SmtpSpool spool(server);
    QCOMPARE(trySend(server, message), QString());
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().data, received);
    // The server writes the session down once it has closed; waiting for
    // that keeps it out of the next test's spool.
    QVERIFY(spool.newSession());
}

// The data goes out in pieces: a line that opens with a dot, or a line end,
// right at the end of a piece or just after it is sent as anywhere else.
void TestSmtpClient::dotsAtPieceBoundaries_data()
{
    QTest::addColumn<int>("shift"); // where the first line ends, from a piece's end
    for (int shift = -3; shift <= 2; ++shift)
        QTest::newRow(qPrintable(QStringLiteral("first line ends at the piece's end %1%2").arg(shift < 0 ? "" : "+").arg(shift)))
            << shift;
}

void TestSmtpClient::dotsAtPieceBoundaries()
{
    QFETCH(int, shift);
    const QByteArray first(LineChannel::pieceSize + shift - 2, 'a');
    const QList<QByteArray> lines{first, ".dot", "..", ".", "", "end"};
    QByteArray message;
    for (const QByteArray &line : lines)
        message += line + "\r\n";
    QList<QByteArray> script = opening() + cramMd5;
    script << "C: MAIL FROM:<alice@zorva.test> SIZE=" + QByteArray::number(message.size()) << "S: 250 2.1.0 Ok"
           << "C: RCPT TO:<bob@zorva.test>" << "S: 250 2.1.5 Ok" << "C: DATA" << "S: 354 Go on";
    for (const QByteArray &line : lines)
        script << "C: " + QByteArray(line.startsWith('.') ? "." : "") + line;
    script << "C: ." << "S: 250 2.0.0 Ok: queued" << "C: QUIT" << "S: 221 2.0.0 Bye";
    ConversationDevice server(script);
    SmtpClient::Options options;
    options.localName = QStringLiteral("client.zorva.test");
    const QString failure = trySendOver(&server, options, message);
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QCOMPARE(failure, QString());
    QCOMPARE(server.unreached(), QList<QByteArray>());
}

void TestSmtpClient::ehloAndSize()
{
    // The machine's own name, or its address in brackets.
    SmtpSpool spool(server);
    QCOMPARE(trySend(server), QString());
    auto session = spool.newSession();
    QVERIFY(session);
    const QStringList ehlo = commandsOf(*session, QStringLiteral("EHLO"));
    QCOMPARE(ehlo.size(), 2); // before and after STARTTLS
    QCOMPARE(ehlo.at(0), ehlo.at(1));
    const QString name = ehlo.at(0).mid(5);
    QVERIFY2(QRegularExpression(QStringLiteral("^(\\[127\\.[0-9]+\\.[0-9]+\\.[0-9]+\\]|[A-Za-z0-9-]+(\\.[A-Za-z0-9-]+)+)$"))
                 .match(name)
                 .hasMatch(),
             qPrintable(name));
    QCOMPARE(commandsOf(*session, QStringLiteral("MAIL")),
             QStringList{QStringLiteral("MAIL FROM:<alice@zorva.test> SIZE=%1").arg(simpleMessage.size())});

    SmtpClient::Options options;
    options.localName = QStringLiteral("client.zorva.test");
    spool.mark();
    QCOMPARE(trySend(server, simpleMessage, options), QString());
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().meta.value(QStringLiteral("helo")).toString(), options.localName);
    QVERIFY(got.first().meta.value(QStringLiteral("tls")).toBool());
}

// A server that stops answering ends the session after the time limit, at
// whatever step it stops; silence after the data is a failure, not a
// delivery.
void TestSmtpClient::stalledServer_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("greeting") << QStringLiteral("greeting");
    QTest::newRow("EHLO") << QStringLiteral("ehlo");
    QTest::newRow("TLS handshake") << QStringLiteral("starttls");
    QTest::newRow("AUTH") << QStringLiteral("auth");
    QTest::newRow("RCPT") << QStringLiteral("rcpt");
    QTest::newRow("after the data") << QStringLiteral("dot");
}

void TestSmtpClient::stalledServer()
{
    QFETCH(QString, step);
    SmtpPeer stalling(loopback::smtpPeer, {QStringLiteral("--stall-at"), step});
    QVERIFY2(stalling.start(), qPrintable(stalling.error()));
    SmtpClient::Options options;
    options.timeout = std::chrono::milliseconds(400);
    // The reply to the final dot has a limit of its own.
    options.finalReplyTimeout = std::chrono::milliseconds(1500);
    QElapsedTimer clock;
    clock.start();
    const QString failure = trySend(peer, simpleMessage, options);
    QVERIFY2(failure.contains(QStringLiteral("within")) || failure.contains(QStringLiteral("answer")), qPrintable(failure));
    // Bounded by the limit given, not by the product's default.
    QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    if (step == QLatin1String("dot")) {
        QVERIFY2(clock.elapsed() >= 1500, qPrintable(QString::number(clock.elapsed())));
        QVERIFY2(failure.contains(QStringLiteral("whether it arrived is unknown")), qPrintable(failure));
    }
    QVERIFY(stalling.log().contains(QStringLiteral("STALLED")));
}

// A server that stops taking the message part way ends the session within
// the silence limit, and nobody is told it may have been delivered; one that
// takes it all and then drops the connection may have delivered it.
void TestSmtpClient::throttledDelivery_data()
{
    QTest::addColumn<qint64>("dataTaken"); // bytes of the data taken; -1: all
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("mayBeDelivered");

    QTest::newRow("stops taking data") << qint64(100 * 1024) << QStringLiteral("The connection stopped answering: the server took no data for 0.3 seconds.")
                                       << false;
    QTest::newRow("takes it all, then drops") << qint64(-1) << QStringLiteral("The server closed the connection.")
                                              << true;
}

void TestSmtpClient::throttledDelivery()
{
    QFETCH(qint64, dataTaken);
    QFETCH(QString, error);
    QFETCH(bool, mayBeDelivered);

    const QByteArray line = "A line of the message, neither short nor long.";
    const int lines = 40000;
    const QByteArray message = (line + "\r\n").repeated(lines);
    QList<QByteArray> script = opening() + cramMd5;
    script << "C: MAIL FROM:<alice@zorva.test> SIZE=" + QByteArray::number(message.size()) << "S: 250 2.1.0 Ok"
           << "C: RCPT TO:<bob@zorva.test>" << "S: 250 2.1.5 Ok" << "C: DATA" << "S: 354 Go on";
    qint64 commands = 0;
    for (const QByteArray &l : script) {
        if (l.startsWith("C: "))
            commands += l.size() - 3 + 2;
    }
    for (int i = 0; i < lines; ++i)
        script << "C: " + line;
    script << "C: .";
    ThrottledConversation server(script, dataTaken < 0 ? std::numeric_limits<qint64>::max() : commands + dataTaken);
    SmtpClient::Options options;
    options.localName = QStringLiteral("client.zorva.test");
    options.timeout = std::chrono::milliseconds(300);
    options.finalReplyTimeout = std::chrono::milliseconds(5000);
    QElapsedTimer clock;
    clock.start();
    const QString failure = trySendOver(&server, options, message);
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QVERIFY2(failure.startsWith(error), qPrintable(failure));
    QCOMPARE(failure.contains(QStringLiteral("whether it arrived is unknown")), mayBeDelivered);
    if (!mayBeDelivered) {
        QCOMPARE(server.taken(), commands + dataTaken);
        QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));
    }
}

// A greeting that drips, a byte every 30 ms, ends within the whole-reply
// bound though no gap in it comes near the silence limit.
void TestSmtpClient::tricklingGreeting()
{
    PacedDevice server("220 " + QByteArray(300, 'x') + "\r\n", std::chrono::milliseconds(30));
    server.setCloseAtEnd(false);
    SmtpClient::Options options;
    options.timeout = std::chrono::milliseconds(300);
    options.limits.wholeReply = std::chrono::milliseconds(600);
    QElapsedTimer clock;
    clock.start();
    const QString failure = trySendOver(&server, options);
    QCOMPARE(failure, QStringLiteral("The server's reply did not come whole within 0.6 seconds."));
    QVERIFY2(clock.elapsed() < 1500, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(server.written().isEmpty());
}

// The product's own limits (SmtpClient::Options as the window has them)
// on the test's clock: a send carries on across a dead spot of a minute
// (and of the two minutes TCP's backing off can make of it), the server
// taking nothing of the message meanwhile, though its rate windows then
// see nothing go; past three minutes the send ends, saying the connection
// stopped answering, and since the final dot never left, nothing about
// the message having gone. After the dot, the wait for the server's
// confirmation is ten minutes, and then the box says what is known.
void TestSmtpClient::deadSpots_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QByteArray>("message");
    QTest::addColumn<QString>("error");  // start of the failure; null: sent
    QTest::addColumn<qint64>("endedAt"); // ms on the test's clock, of a failure

    // 25 KiB of lines: less than the floor's 30 KiB of the first window.
    QList<QByteArray> lines;
    for (int i = 0; i < 340; ++i)
        lines << "A line of the message, as long as any other line of it is, and no longer.";
    QByteArray message;
    for (const QByteArray &line : lines)
        message += line + "\r\n";
    const QList<QByteArray> before = opening() + cramMd5
                                     + QList<QByteArray>{"C: MAIL FROM:<alice@zorva.test> SIZE="
                                                             + QByteArray::number(message.size()),
                                                         "S: 250 2.1.0 Ok", "C: RCPT TO:<bob@zorva.test>",
                                                         "S: 250 2.1.5 Ok", "C: DATA", "S: 354 Go on"};
    auto dataCutBy = [&](const QByteArray &spot, const QByteArray &afterDot = QByteArray()) {
        QList<QByteArray> script = before;
        for (int i = 0; i < lines.size(); ++i) {
            if (i == 40)
                script << spot;
            script << "C: " + lines.at(i);
        }
        script << "C: .";
        if (!afterDot.isEmpty())
            script << afterDot;
        return script << "S: 250 2.0.0 Ok: queued" << "C: QUIT" << "S: 221 2.0.0 Bye";
    };
    const QString stopped =
        QStringLiteral("The connection stopped answering: the server took no data for 180 seconds.");

    QTest::newRow("a minute's dead spot in the data") << dataCutBy("~ 60000") << message << QString() << qint64(0);
    QTest::newRow("two minutes in the data") << dataCutBy("~ 120000") << message << QString() << qint64(0);
    QTest::newRow("179 s in the data") << dataCutBy("~ 179000") << message << QString() << qint64(0);
    QTest::newRow("181 s in the data") << dataCutBy("~ 181000") << message << stopped << qint64(180000);
    QTest::newRow("179 s before the greeting")
        << QList<QByteArray>{"~ 179000"} + dataCutBy("~ 0") << message << QString() << qint64(0);
    QTest::newRow("for good before the greeting")
        << QList<QByteArray>{"~ never"} + opening() << message
        << QStringLiteral("The connection stopped answering: nothing came from the server for 180 seconds.")
        << qint64(180000);
    QTest::newRow("nine minutes before the confirmation")
        << dataCutBy("~ 0", "~ 540000") << message << QString() << qint64(0);
    QTest::newRow("for good before the confirmation")
        << dataCutBy("~ 0", "~ never") << message
        << QStringLiteral("The connection stopped answering: nothing came from the server for 600 seconds. The "
                          "whole message left this computer, but the server did not confirm it: whether it "
                          "arrived is unknown. Check with the recipients before sending it again.")
        << qint64(600000);
}

void TestSmtpClient::deadSpots()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(QByteArray, message);
    QFETCH(QString, error);
    QFETCH(qint64, endedAt);

    TestClock clock;
    SmtpClient::Options options; // the product's limits
    options.localName = QStringLiteral("client.zorva.test");
    options.limits.clock = clock.source();
    ConversationDevice server(script);
    server.setClock(&clock);
    const QString failure = trySendOver(&server, options, message);
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        QCOMPARE(server.unreached(), QList<QByteArray>());
        return;
    }
    QVERIFY2(failure.startsWith(error), qPrintable(failure));
    QCOMPARE(qint64(clock.elapsed().count()), endedAt);
    QVERIFY(!server.sent().contains("QUIT"));
}

// Over a real TLS socket: the message counts as sent only once the kernel
// has every encrypted byte of it, and the end of TLS (close_notify, TCP
// kept open) ends the session at once.
void TestSmtpClient::brokenDelivery_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("error");
    QTest::addColumn<bool>("mayBeDelivered");

    const QString half = QString::number(512 * 1024);
    QTest::newRow("stops reading during the data")
        << QStringList{QStringLiteral("--stop-reading-in-data"), half}
        << QStringLiteral("The connection stopped answering: the server took no data for 0.5 seconds.") << false;
    QTest::newRow("drops during the data")
        << QStringList{QStringLiteral("--drop-in-data"), half} << QStringLiteral("The server closed the connection.")
        << false;
    QTest::newRow("TLS closed at AUTH")
        << QStringList{QStringLiteral("--close-notify-at"), QStringLiteral("auth")}
        << QStringLiteral("The server closed the connection.") << false;
    QTest::newRow("TLS closed after the final dot")
        << QStringList{QStringLiteral("--close-notify-at"), QStringLiteral("dot")}
        << QStringLiteral("The server closed the connection.") << true;
}

void TestSmtpClient::brokenDelivery()
{
    QFETCH(QStringList, args);
    QFETCH(QString, error);
    QFETCH(bool, mayBeDelivered);

    SmtpPeer broken(loopback::smtpPeer, args);
    QVERIFY2(broken.start(), qPrintable(broken.error()));
    const QByteArray line = "A line of the message, neither short nor long, of sixty-four.\r\n";
    const QByteArray message = "Subject: big\r\n\r\n" + line.repeated(28 * 1024 * 1024 / line.size());
    SmtpClient::Options options;
    options.timeout = std::chrono::milliseconds(500);
    options.finalReplyTimeout = std::chrono::milliseconds(8000);
    QElapsedTimer clock;
    clock.start();
    const QString failure = trySend(peer, message, options);
    QVERIFY2(failure.startsWith(error), qPrintable(failure));
    QCOMPARE(failure.contains(QStringLiteral("whether it arrived is unknown")), mayBeDelivered);
    // Well before the reply's ten minutes (here 8 s).
    QVERIFY2(clock.elapsed() < 6000, qPrintable(QString::number(clock.elapsed())));
}

// Over a real socket, through a relay that plays the line: a thin line
// at twice the floor carries the message, its progress seen in what the
// server's end acknowledges (the kernel takes the writer's bytes in steps
// further apart than the silence limit); a dead spot shorter than the
// silence limit is carried across, though it is longer than a rate
// window; one longer than the limit ends the send within it, and when
// the whole message was with the kernel by then, the box says only that
// it was handed to the network. The limits are shortened through the
// client's options: a floor of 8 KiB a second over each second, and a gap
// of 0.3 s standing still.
void TestSmtpClient::relayedLine_data()
{
    QTest::addColumn<QStringList>("relay");
    QTest::addColumn<int>("messageKiB");
    QTest::addColumn<int>("silenceMs");
    QTest::addColumn<QString>("error");

    const QStringList deadSpot{QStringLiteral("--silent-after"), QString::number(64 * 1024),
                               QStringLiteral("--silent-for")};
    const QString stopped =
        QStringLiteral("The connection stopped answering: the server took no data for 1.5 seconds.");
    QTest::newRow("thin line at eight times the floor")
        << QStringList{QStringLiteral("--rate"), QString::number(64 * 1024)} << 512 << 1500 << QString();
    QTest::newRow("dead spot of 2 s under a limit of 3 s")
        << deadSpot + QStringList{QStringLiteral("2")} << 8192 << 3000 << QString();
    QTest::newRow("dead spot of 6 s over a limit of 1.5 s")
        << deadSpot + QStringList{QStringLiteral("6")} << 8192 << 1500 << stopped;
    QTest::newRow("dead spot of 6 s once the kernel has the whole message")
        << deadSpot + QStringList{QStringLiteral("6")} << 128 << 1500
        << stopped + QStringLiteral(" The whole message was handed to the network, but this computer cannot tell "
                                    "whether all of it reached the server, and the server did not confirm it: "
                                    "whether it arrived is unknown. Check with the recipients before sending it "
                                    "again.");
}

void TestSmtpClient::relayedLine()
{
    QFETCH(QStringList, relay);
    QFETCH(int, messageKiB);
    QFETCH(int, silenceMs);
    QFETCH(QString, error);

    SmtpPeer server(loopback::smtpPeer, {});
    QVERIFY2(server.start(), qPrintable(server.error()));
    Relay line(loopback::smtpPeer, relay);
    QVERIFY2(line.start(), qPrintable(line.error()));
    const QByteArray text = "A line of the message, neither short nor long, of sixty-four.\r\n";
    const QByteArray message = "Subject: relayed\r\n\r\n" + text.repeated(messageKiB * 1024 / text.size());
    SmtpClient::Options options;
    options.port = loopback::smtpRelay.port;
    options.timeout = std::chrono::milliseconds(silenceMs);
    options.limits.wholeReply = std::chrono::milliseconds(2000);
    options.limits.minimumRate = 8 * 1024;
    options.limits.rateWindow = std::chrono::milliseconds(1000);
    options.limits.stillAfter = std::chrono::milliseconds(300);
    QElapsedTimer clock;
    clock.start();
    const QString failure = trySend(loopback::smtpRelay.host(), message, options);
    const QStringList log = server.log(error.isNull() ? 5000 : 0);
    if (error.isNull()) {
        QCOMPARE(failure, QString());
        QVERIFY2(log.contains(QStringLiteral("DATA-END %1").arg(message.size())), qPrintable(log.join(QLatin1Char('|'))));
        return;
    }
    QCOMPARE(failure, error);
    QVERIFY2(clock.elapsed() < 2 * silenceMs + 2000, qPrintable(QString::number(clock.elapsed())));
    QVERIFY(log.filter(QStringLiteral("DATA-END")).isEmpty());
}

// RFC 3207 section 5: a reply the server (or someone in between) put after
// the 220, before the handshake, must never be read as an encrypted one.
void TestSmtpClient::plaintextInjectedBeforeTls()
{
    SmtpPeer injecting(loopback::smtpPeer, {QStringLiteral("--inject-after-starttls")});
    QVERIFY2(injecting.start(), qPrintable(injecting.error()));
    // Taken as spoken under TLS, the injected lines would be the EHLO reply,
    // offering AUTH PLAIN, and the login would go ahead.
    const QString failure = trySend(peer);
    QCOMPARE(failure, QStringLiteral("The server sent unexpected data before the encryption began."));
    QVERIFY(injecting.log().filter(QRegularExpression(QStringLiteral("^AUTH "))).isEmpty());
}

void TestSmtpClient::nonAsciiCredentials_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::newRow("user") << QStringLiteral("alic\u00e9@zorva.test") << smtpPassword();
    QTest::newRow("password") << smtpUser() << QStringLiteral("p\u00e4ss");
}

void TestSmtpClient::nonAsciiCredentials()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    SmtpSpool spool(server);
    const QString failure = trySend(server, simpleMessage, {}, user, password);
    QVERIFY2(failure.contains(QStringLiteral("ASCII")), qPrintable(failure));
    const auto session = spool.newSession();
    QVERIFY(session);
    QVERIFY(commandsOf(*session, QStringLiteral("AUTH")).isEmpty());
}

// A line break in an address would end the command and start one of its
// own, an angle bracket would end the path and let parameters of the
// sender's choosing follow; such an address never reaches the server, and
// neither does any other of the envelope.
void TestSmtpClient::commandCharactersInAddress_data()
{
    QTest::addColumn<QString>("recipient");
    QTest::newRow("line break") << QStringLiteral("bob@zorva.test>\r\nRCPT TO:<eve@zorva.test");
    QTest::newRow("'>' and a parameter") << QStringLiteral("bob@zorva.test> NOTIFY=NEVER");
    QTest::newRow("'<'") << QStringLiteral("<bob@zorva.test");
}

void TestSmtpClient::commandCharactersInAddress()
{
    QFETCH(QString, recipient);
    SmtpSpool spool(server);
    const QString failure = trySend(server, simpleMessage, {}, smtpUser(), smtpPassword(), {recipient});
    QVERIFY2(failure.contains(QStringLiteral("is not a valid address")), qPrintable(failure));
    const auto session = spool.newSession();
    QVERIFY(session);
    QVERIFY(commandsOf(*session, QStringLiteral("MAIL")).isEmpty());
    QVERIFY(commandsOf(*session, QStringLiteral("RCPT")).isEmpty());
}

QTEST_GUILESS_MAIN(TestSmtpClient)
#include "tst_smtpclient.moc"
