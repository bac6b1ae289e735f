// The IMAP client against the private Dovecot (what a real server does) and
// against the scripted peer (faults a real server will not produce).

#include "imapclient.h"
#include "imaptestsupport.h"
#include "mailerror.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using zorva::mail::ImapClient;
using zorva::mail::MailError;
using namespace zorva::test;

namespace {

// Runs ImapClient over real TLS connections, through whole sessions and single steps, and compares
// the commands' effects and the error texts a user would see. initTestCase() makes the test CA
// trusted and starts five scripted peers that stay up until cleanupTestCase(). connectToServer()
// takes a host but no port, so each peer listens on a loopback address of its own. On the main
// peer the user name given to login() selects the behaviour, such as "noisy" or "drop". Most
// sessions go through runSession(), which turns a MailError into text, so a test can check the
// error together with what had arrived before it.
const QString peerIp = QStringLiteral("127.0.0.10");
const QString byeGreetingIp = QStringLiteral("127.0.0.11");
const QString preauthGreetingIp = QStringLiteral("127.0.0.12");
const QString rogueIp = QStringLiteral("127.0.0.13");
const QString wrongNameIp = QStringLiteral("127.0.0.14");
const QString nobodyIp = QStringLiteral("127.0.0.19"); // nothing listens here

// The scripted peer's message n, as it sends it.
QByteArray peerMessage(int n)
{
    // One arg() call fills in every %1 at once. The result is compared byte for byte with what the
    // client fetched, so it has to match the peer's text, line ends included.
    return QStringLiteral("From: Sender %1 <sender%1@example.test>\r\nSubject: Message %1\r\n"
                          "Message-ID: <peer%1@example.test>\r\n\r\nBody of message %1.\r\n")
        .arg(n)
        .toLatin1();
}

// The fixture's numbered message n, as imapserver.sh seeds it.
QByteArray seededMessage(int n)
{
    // The seconds follow the number, so message 5 is dated 22:13:05. Any change here must be made
    // in the seeding script too, as the tests compare whole messages.
    return QString::asprintf("From: Sender %d <sender%d@example.test>\r\nTo: reader@zorva.test\r\n"
                             "Subject: Message %d\r\nDate: Tue, 14 Nov 2023 22:13:%02d +0000\r\n"
                             "Message-ID: <msg%d@example.test>\r\nMIME-Version: 1.0\r\n"
                             "Content-Type: text/plain; charset=utf-8\r\n\r\nBody of message %d.\r\n",
                             n, n, n, n % 60, n, n)
        .toLatin1();
}

// What one inbox load gets from a server, as the window runs it: every
// message fetched from the last number back, then LOGOUT.
struct Session
{
    // In the order the server's SEARCH gave them, while "fetched" runs the other way, from the
    // last number to the first.
    QList<QByteArray> numbers;
    // After a failure this still holds the messages that were complete before it, which is how a
    // test sees at which FETCH a session broke.
    QList<QByteArray> fetched;
    QString error; // null when the whole session succeeded
};

// Stops at the first MailError and keeps what the session had gathered so far. Other exceptions
// are not caught.
Session runSession(const QString &host, const QString &user, const QString &password,
                   const ImapClient::Options &options = ImapClient::Options())
{
    Session s;
    try {
        ImapClient imap(options);
        imap.connectToServer(host);
        imap.login(user, password);
        imap.selectInbox();
        s.numbers = imap.searchAll();
        // With numbers 1 to 5, fetched.at(0) is message 5 and fetched.at(4) is message 1.
        for (int i = s.numbers.size() - 1; i >= 0; --i)
            s.fetched << imap.fetchMessage(s.numbers.at(i));
        // Inside the try block, so a logout that throws counts as a failed session even though all
        // messages arrived.
        imap.logout();
    } catch (const MailError &e) {
        s.error = e.description();
    }
    return s;
}

// numbersUpTo(3) gives "1", "2", "3": decimal text, the form in which searchAll() returns message
// numbers.
QList<QByteArray> numbersUpTo(int n)
{
    QList<QByteArray> list;
    for (int i = 1; i <= n; ++i)
        list << QByteArray::number(i);
    return list;
}

} // namespace

// Qt Test calls initTestCase() before the first test and cleanupTestCase() after the last, so the
// tests share the running peers. What the tests do on a connection is their own: each makes a new
// ImapClient.
class TestImapClient : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void loginToDovecot_data();
    void loginToDovecot();
    void loginWireForm_data();
    void loginWireForm();
    void loginRefusesWhatItCannotSend_data();
    void loginRefusesWhatItCannotSend();
    void wrongPasswordCarriesRefusal();
    void fetchIsTheWholeMessage();
    void peerSessions_data();
    void peerSessions();
    void greetingMustBeOk_data();
    void greetingMustBeOk();
    void certificateRefused_data();
    void certificateRefused();
    void stalledServerEndsInTime();
    void emptyHostConnectsNowhere_data();
    void emptyHostConnectsNowhere();
    void unreachableServer();

private:
    // Empty until initTestCase() fills them. The tests reach the peers by address and never
    // through these pointers.
    std::unique_ptr<ScriptedPeer> m_peer, m_bye, m_preauth, m_rogue, m_wrongName;
};

// If a check fails here, Qt Test runs none of the tests, which spares a row of misleading
// connection errors.
void TestImapClient::initTestCase()
{
    // Must succeed before any client connects, as the test servers' certificates would otherwise
    // be refused.
    QVERIFY(trustTestCa());
    m_peer = std::make_unique<ScriptedPeer>(peerIp);
    // The second argument picks the peer's certificate, the third replaces its greeting. This peer
    // and the next use the ordinary certificate, so the client gets past TLS and has to judge the
    // greeting.
    m_bye = std::make_unique<ScriptedPeer>(byeGreetingIp, QStringLiteral("server"),
                                           QStringLiteral("* BYE Too many connections from your address"));
    m_preauth = std::make_unique<ScriptedPeer>(preauthGreetingIp, QStringLiteral("server"),
                                               QStringLiteral("* PREAUTH Logged in as nobody"));
    // This peer and the next differ from the main one just in their certificate;
    // certificateRefused() expects the client to stop at the handshake.
    m_rogue = std::make_unique<ScriptedPeer>(rogueIp, QStringLiteral("rogue"));
    m_wrongName = std::make_unique<ScriptedPeer>(wrongNameIp, QStringLiteral("wrongname"));
    // The address is part of the failure text because the five starts share one check.
    for (ScriptedPeer *p : {m_peer.get(), m_bye.get(), m_preauth.get(), m_rogue.get(), m_wrongName.get()})
        QVERIFY2(p->start(), qPrintable(p->address() + QStringLiteral(": ") + p->error()));
}

// Qt Test calls this even after initTestCase() failed. Resetting a pointer that was never filled
// does nothing, so a partial start needs no special case.
void TestImapClient::cleanupTestCase()
{
    m_peer.reset();
    m_bye.reset();
    m_preauth.reset();
    m_rogue.reset();
    m_wrongName.reset();
}

void TestImapClient::loginToDovecot_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    // The number of messages in that user's inbox, which shows that the login opened the right
    // mailbox.
    QTest::addColumn<int>("count");
    QTest::newRow("atom user") << "client@zorva.test" << "client-secret" << 5;
    // Blank and parentheses force a quoted user name; the password holds
    // a blank, double quotes and a backslash, all of which need escaping.
    QTest::newRow("quoted user, escaped password") << "odd user (x)@zorva.test" << "pa ss \"w\"\\x" << 3;
}

// Fetches nothing, so it sets no \Seen flags in the mailbox that fetchIsTheWholeMessage() also
// uses.
void TestImapClient::loginToDovecot()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, count);
    ImapClient imap;
    try {
        imap.connectToServer(imapServerAddress());
        imap.login(user, password);
        imap.selectInbox();
        QCOMPARE(imap.searchAll(), numbersUpTo(count));
        imap.logout();
    } catch (const MailError &e) {
        // QFAIL leaves the test method, and reporting the description here says which step the
        // server or client objected to.
        QFAIL(qPrintable(e.description()));
    }
}

// "wire" is what should follow LOGIN on the line. A user name goes bare if it is a plain atom and
// quoted otherwise; a password is quoted in every row.
void TestImapClient::loginWireForm_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("wire");
    QTest::newRow("atom") << "echo@zorva.test" << "secret" << "echo@zorva.test \"secret\"";
    QTest::newRow("blank") << "echo user@zorva.test" << "pw" << "\"echo user@zorva.test\" \"pw\"";
    // Inside quotes a backslash goes before each quote and backslash: the user echo"q\@zorva.test
    // must arrive as "echo\"q\\@zorva.test".
    QTest::newRow("quote and backslash") << "echo\"q\\@zorva.test" << "p\"w\\x"
                                         << "\"echo\\\"q\\\\@zorva.test\" \"p\\\"w\\\\x\"";
    QTest::newRow("parenthesis") << "echo(1)" << "pw" << "\"echo(1)\" \"pw\"";
    // % and * are wildcards in IMAP's LIST and so may not stand in an atom.
    QTest::newRow("list wildcards") << "echo%*" << "pw" << "\"echo%*\" \"pw\"";
    // Unquoted, {3} could be taken for the announcement of a three-byte literal.
    QTest::newRow("brace") << "echo{3}" << "pw" << "\"echo{3}\" \"pw\"";
    QTest::newRow("bracket") << "echo]" << "pw" << "\"echo]\" \"pw\"";
    // An empty password must still be sent as a pair of quotes, or LOGIN would be one argument
    // short.
    QTest::newRow("empty password") << "echo" << "" << "echo \"\"";
    QTest::newRow("atom-like password still quoted") << "echo" << "abc" << "echo \"abc\"";
}

// The scripted peer refuses LOGIN and quotes back the arguments it got.
void TestImapClient::loginWireForm()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, wire);
    ImapClient imap;
    try {
        imap.connectToServer(peerIp);
        imap.login(user, password);
        // The peer answers each login with a refusal, so reaching this line means the client took
        // a NO for success.
        QFAIL("LOGIN was not refused");
    } catch (const MailError &e) {
        QCOMPARE(e.description(),
                 QStringLiteral("The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] received: ") + wire);
    }
}

// A quoted string cannot carry these characters, so the client has to refuse them itself, naming
// the argument at fault.
void TestImapClient::loginRefusesWhatItCannotSend_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("what");
    QTest::newRow("non-ASCII user") << QStringLiteral("zo\u00eb@zorva.test") << "pw" << "user name";
    QTest::newRow("non-ASCII password") << "echo" << QStringLiteral("p\u00e4sswort") << "password";
    // Sent as it stands, the line break would end the LOGIN line and the rest would reach the
    // server as a second command, tagged Z9.
    QTest::newRow("line break in password") << "echo" << "pw\r\nZ9 LOGOUT" << "password";
    // The NUL is appended as a QChar because a string literal would end at it.
    QTest::newRow("NUL in user") << QStringLiteral("echo") + QChar(0) << "pw" << "user name";
}

void TestImapClient::loginRefusesWhatItCannotSend()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, what);
    ImapClient imap;
    // Connecting has a try block of its own, so that a connection error cannot pass for the
    // refusal the next block waits for.
    try {
        imap.connectToServer(peerIp);
    } catch (const MailError &e) {
        QFAIL(qPrintable(e.description()));
    }
    try {
        imap.login(user, password);
        QFAIL("login accepted text it cannot send");
    } catch (const MailError &e) {
        QVERIFY2(e.description().contains(what) && e.description().contains(QLatin1String("ASCII")),
                 qPrintable(e.description()));
        // The description is shown to the user: never the password.
        if (!password.isEmpty() && what == QLatin1String("password"))
            QVERIFY(!e.description().contains(password));
    }
    // Nothing reached the server: the session is still usable.
    try {
        // Uses the same connection. Had any part of the refused command been sent, the peer would
        // have seen it in front of this one and could not quote back exactly echo "ok".
        imap.login(QStringLiteral("echo"), QStringLiteral("ok"));
        QFAIL("the echo peer accepted LOGIN");
    } catch (const MailError &e) {
        QVERIFY2(e.description().endsWith(QLatin1String("received: echo \"ok\"")), qPrintable(e.description()));
    }
}

void TestImapClient::wrongPasswordCarriesRefusal()
{
    // The session ends at login, so the server's refusal is the first and only error, passed on
    // with its response code.
    const Session s = runSession(imapServerAddress(), QStringLiteral("client@zorva.test"), QStringLiteral("wrong"));
    QCOMPARE(s.error, QStringLiteral("The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] Authentication failed."));
}

// Dovecot's FETCH n (RFC822): exactly the bytes seeded, and every message
// fetched becomes \Seen.
void TestImapClient::fetchIsTheWholeMessage()
{
    const QString user = QStringLiteral("client@zorva.test");
    // Clears flags left from earlier fetches; otherwise the check at the end could pass without
    // this session having set any.
    QVERIFY(clearSeen(user));
    const Session s = runSession(imapServerAddress(), user, QStringLiteral("client-secret"));
    QVERIFY2(s.error.isNull(), qPrintable(s.error));
    QCOMPARE(s.numbers, numbersUpTo(5));
    QCOMPARE(s.fetched.size(), 5);
    // Messages arrive from the last to the first, so index 0 is compared with message 5 and index
    // 4 with message 1.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(s.fetched.at(i), seededMessage(5 - i));
    // Read after the session is over. The size check matters, as the loop below would pass on an
    // empty map.
    const QMap<int, QStringList> flags = inboxFlags(user);
    QCOMPARE(flags.size(), 5);
    for (auto it = flags.begin(); it != flags.end(); ++it)
        QVERIFY2(it.value().contains(QStringLiteral("\\Seen")), qPrintable(QString::number(it.key())));
}

void TestImapClient::peerSessions_data()
{
    QTest::addColumn<QString>("user");
    // The literal limit given to the client. Most rows keep the client's default; two lower it so
    // that a peer can exceed it with less data.
    QTest::addColumn<qint64>("maxLiteral");
    QTest::addColumn<QList<QByteArray>>("fetched");
    QTest::addColumn<QString>("error");

    const qint64 big = ImapClient::Options().maxLiteral;
    QList<QByteArray> all;
    // From 8 down to 1, the order in which runSession() fetches. all.mid(0, 4) is therefore
    // messages 8, 7, 6 and 5.
    for (int n = 8; n >= 1; --n)
        all << peerMessage(n);

    QTest::newRow("well-behaved") << "well" << big << all << QString();
    // Unsolicited responses, a FETCH for another message first, a decoy
    // literal before the RFC822 one, SEARCH in two parts, lower case.
    QTest::newRow("noisy but valid") << "noisy" << big << all << QString();
    // These messages come as quoted strings instead of literals. Their text contains quotes, so
    // the client must undo the escaping to get Subject: quoted "8".
    QList<QByteArray> quoted;
    for (int n = 8; n >= 1; --n)
        quoted << QStringLiteral("Subject: quoted \"%1\"").arg(n).toLatin1();
    QTest::newRow("quoted-string message") << "quoted" << big << quoted << QString();
    // A server may close the connection right after its BYE to LOGOUT. That is a normal end and
    // must leave the error null.
    QTest::newRow("close after BYE on LOGOUT") << "byeclose" << big << all << QString();

    // The server accepts the SELECT, but the client treats a read-only inbox as a failure, and
    // nothing is fetched.
    QTest::newRow("read-only SELECT") << "readonly" << big << QList<QByteArray>()
                                      << "The IMAP server opened INBOX read-only: [READ-ONLY] Select completed (read-only).";
    // Message 8 arrives and 7 is refused. The session ends there, without trying 6, and the
    // message already received is kept.
    QTest::newRow("refused FETCH") << "refusefetch" << big << all.mid(0, 1)
                                   << "The IMAP server refused FETCH: [UNAVAILABLE] Message 7 is not available right now";
    // The first FETCH is for message 8. The server reports it as done without having sent the
    // text, which must not pass for an empty message.
    QTest::newRow("FETCH without data") << "nodata" << big << QList<QByteArray>()
                                        << "The IMAP server answered FETCH 8 without the message text.";
    QTest::newRow("BYE during FETCH") << "bye" << big << all.mid(0, 1)
                                      << "The IMAP server ended the session during FETCH: Server shutting down for maintenance";
    // Four messages are whole when the connection drops within message 4. The part received of
    // that one must not appear in the list.
    QTest::newRow("dropped in fifth literal") << "drop" << big << all.mid(0, 4) << "The server closed the connection.";
    // No single literal is too big here; it is the reply that never ends. The expected limit,
    // 17777216, equals this row's maxLiteral of 1000000 plus 16777216, so changing the one means
    // changing the text.
    QTest::newRow("replies without end") << "flood" << qint64(1000000) << QList<QByteArray>()
                                         << "The IMAP server sent more than 17777216 bytes in reply to SELECT.";
    // The error quotes the announced size, 5000000, so the client judges a literal by its
    // announcement.
    QTest::newRow("literal over the limit") << "big" << qint64(1000000) << QList<QByteArray>()
                                            << "The server announced 5000000 bytes, more than the 1000000 bytes this client accepts.";
    // A size that does not fit a qint64 must be held at the largest value, not wrap round to a
    // small or negative one that would pass the limit. The message shows that largest value.
    QTest::newRow("literal size beyond any integer")
        << "huge" << big << QList<QByteArray>()
        << QStringLiteral("The server announced %1 bytes, more than the %2 bytes this client accepts.")
               .arg(std::numeric_limits<qint64>::max())
               .arg(big);
}

void TestImapClient::peerSessions()
{
    QFETCH(QString, user);
    QFETCH(qint64, maxLiteral);
    QFETCH(QList<QByteArray>, fetched);
    QFETCH(QString, error);
    ImapClient::Options options;
    options.maxLiteral = maxLiteral;
    const Session s = runSession(peerIp, user + QStringLiteral("@zorva.test"), QStringLiteral("pw"), options);
    // The error is compared first because a failed QCOMPARE ends the test, and the error text
    // explains more than a list of messages that differs.
    QCOMPARE(s.error, error);
    QCOMPARE(s.fetched, fetched);
}

void TestImapClient::greetingMustBeOk_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("error");
    // A BYE greeting is reported by its text alone, while any other greeting that is not OK is
    // quoted as the whole line.
    QTest::newRow("BYE") << byeGreetingIp << "The IMAP server refused the connection: Too many connections from your address";
    // PREAUTH means that the server regards the session as logged in already, so the user's own
    // LOGIN could not follow.
    QTest::newRow("PREAUTH") << preauthGreetingIp << "The IMAP server did not greet with OK: * PREAUTH Logged in as nobody";
}

void TestImapClient::greetingMustBeOk()
{
    QFETCH(QString, host);
    QFETCH(QString, error);
    ImapClient imap;
    try {
        // The greeting is judged inside connectToServer(), so a refused server never gets to see a
        // user name or password.
        imap.connectToServer(host);
        QFAIL("greeting accepted");
    } catch (const MailError &e) {
        QCOMPARE(e.description(), error);
    }
}

void TestImapClient::certificateRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    // The reasons are Qt's own wording for the certificate errors, so they depend on the Qt and
    // TLS library in use.
    QTest::newRow("untrusted CA") << rogueIp << "The issuer certificate of a locally looked up certificate could not be found";
    QTest::newRow("wrong host name") << wrongNameIp << "The host name did not match any of the valid hosts for this certificate";
}

void TestImapClient::certificateRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, reason);
    ImapClient imap;
    try {
        imap.connectToServer(host);
        QFAIL("certificate accepted");
    } catch (const MailError &e) {
        // Only the start and the reason are checked, which leaves room for further details in the
        // description.
        QVERIFY2(e.description().startsWith(QStringLiteral("TLS with %1 failed: ").arg(host)),
                 qPrintable(e.description()));
        QVERIFY2(e.description().contains(reason), qPrintable(e.description()));
    }
}

void TestImapClient::stalledServerEndsInTime()
{
    ImapClient::Options options;
    // One second instead of the default keeps the test short. The expected error names the same
    // value, so the two change together.
    options.timeout = std::chrono::milliseconds(1000);
    QElapsedTimer clock;
    clock.start();
    const Session s = runSession(peerIp, QStringLiteral("stall@zorva.test"), QStringLiteral("pw"), options);
    QCOMPARE(s.error, QStringLiteral("The server did not answer within 1 seconds."));
    // The limit is well above one second to allow for a slow machine, but still shows that the
    // timeouts of several steps do not add up.
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

void TestImapClient::emptyHostConnectsNowhere_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty") << "";
    // Blanks count as no host at all and must not be passed on to a name lookup.
    QTest::newRow("blanks") << "   ";
}

void TestImapClient::emptyHostConnectsNowhere()
{
    QFETCH(QString, host);
    ImapClient imap;
    try {
        imap.connectToServer(host);
        QFAIL("connected to an empty host");
    } catch (const MailError &e) {
        QCOMPARE(e.description(), QStringLiteral("No IMAP server given: enter the host name of your IMAP server."));
    }
    // And no connection is left to talk over.
    try {
        // The failed connect must leave the client in a state where login() reports the missing
        // connection and sends nothing.
        imap.login(QStringLiteral("a"), QStringLiteral("b"));
        QFAIL("login without a connection");
    } catch (const MailError &e) {
        QCOMPARE(e.description(), QStringLiteral("Not connected to an IMAP server."));
    }
}

void TestImapClient::unreachableServer()
{
    const Session s = runSession(nobodyIp, QStringLiteral("u"), QStringLiteral("p"));
    // Port 993 is IMAP over TLS. What follows the colon is the system's own reason, which varies,
    // so only the start is compared.
    QVERIFY2(s.error.startsWith(QStringLiteral("Could not connect to 127.0.0.19 port 993: ")), qPrintable(s.error));
}

ZORVA_TEST_MAIN(TestImapClient)
#include "tst_imapclient.moc"
