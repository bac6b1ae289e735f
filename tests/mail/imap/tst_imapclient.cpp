// The IMAP client against the private Dovecot (what a real server does),
// against written C:/S: conversations run in-process (faults a real server
// will not produce), and against the scripted peer for what needs a real
// socket (certificates, a stall).

#include "common/usererror.h"
#include "conversationdevice.h"
#include "failureof.h"
#include "imaptestsupport.h"
#include "mail/imap/imapclient.h"
#include "paceddevice.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QTest>

#include <memory>

using zorva::mail::ImapClient;
using zorva::UserError;
using namespace zorva::test;
using namespace zorva::mailtest;

namespace {

// Runs ImapClient through sessions and compares the message numbers, bytes and error texts that
// come back. The two runSession overloads share runInbox: one connects to a host, the other reads
// the greeting from a ConversationDevice. A UserError thrown on the way ends the session and is
// kept as text in Session::error, so refusals can be compared like any other result. Written
// conversations are joined from pieces such as loggedIn, selected and fetched, whose command tags
// must run on without a gap. The scripted peers are started once in initTestCase and serve the
// certificate and stall tests.
const QString peerIp = loopback::imapPeer.host();
const QString rogueIp = loopback::imapRogue.host();
const QString wrongNameIp = loopback::imapWrongName.host();
const QString nobodyIp = loopback::imapNobody.host(); // nothing listens here

// Message n of the conversations.
QByteArray peerMessage(int n)
{
    // arg replaces every %1, so peerMessage(2) carries a 2 in sender, subject, Message-ID and
    // body, and two different messages never compare equal. With a one-digit n the message is 115
    // bytes long, which the size and budget rows below build on.
    return QStringLiteral("From: Sender %1 <sender%1@example.test>\r\nSubject: Message %1\r\n"
                          "Message-ID: <peer%1@example.test>\r\n\r\nBody of message %1.\r\n")
        .arg(n)
        .toLatin1();
}

// The fixture's numbered message n, as imapserver.sh seeds it.
QByteArray seededMessage(int n)
{
    // fetchIsTheWholeMessage compares these bytes exactly, so any change here must be made in the
    // fixture too. The seconds are n % 60 in two digits: message 5 is dated 22:13:05.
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
    // As the server listed them, and passed back unchanged as the argument of each fetch.
    QList<QByteArray> numbers;
    // In the order fetched, so the highest number comes first. After a failure it still holds the
    // messages that arrived before it.
    QList<QByteArray> fetched;
    QString error; // null when the whole session succeeded
};

// Needs a client that has already read the greeting. It fills s step by step, so when a call
// throws, the caller keeps what came before: the "refused FETCH" row expects message 2 as well as
// the error. LOGOUT is sent only if everything before it succeeded.
void runInbox(ImapClient &imap, Session &s, const QString &user, const QString &password)
{
    imap.login(user, password);
    imap.selectInbox();
    s.numbers = imap.searchAll();
    // For the numbers 1 2 this sends FETCH 2 and then FETCH 1, the order the scripts are written
    // in. An empty inbox starts at -1 and goes straight to LOGOUT.
    for (int i = s.numbers.size() - 1; i >= 0; --i)
        s.fetched << imap.fetchMessage(s.numbers.at(i));
    imap.logout();
}

Session runSession(const QString &host, const QString &user, const QString &password,
                   const ImapClient::Options &options = ImapClient::Options())
{
    Session s;
    s.error = failureOf([&] {
        ImapClient imap(options);
        imap.connectToServer(host);
        runInbox(imap, s, user, password);
    });
    return s;
}

// The same session over a written conversation, as user@zorva.test with
// the password "pw".
Session runSession(ConversationDevice &server, const ImapClient::Options &options)
{
    Session s;
    s.error = failureOf([&] {
        ImapClient imap(&server, options);
        imap.readGreeting();
        runInbox(imap, s, QStringLiteral("user@zorva.test"), QStringLiteral("pw"));
    });
    return s;
}

// Pieces of the conversations: greeting and LOGIN, SELECT of an inbox of
// two, SEARCH, FETCH of message n under tag Z000t, LOGOUT.
const QList<QByteArray> loggedIn = {"S: * OK [CAPABILITY IMAP4rev1] Zorva scripted peer ready.",
                                    "C: Z0001 LOGIN user@zorva.test \"pw\"", "S: Z0001 OK Logged in"};
// Tags count the client's commands, so SELECT after LOGIN is always Z0002. The READ-WRITE code
// matters: the "read-only SELECT" row shows that READ-ONLY ends the session despite the OK.
const QList<QByteArray> selected = {"C: Z0002 SELECT \"INBOX\"", "S: * FLAGS (\\Seen \\Answered)",
                                    "S: * 2 EXISTS", "S: Z0002 OK [READ-WRITE] Select completed."};
const QList<QByteArray> searched = {"C: Z0003 SEARCH ALL", "S: * SEARCH 1 2", "S: Z0003 OK Search completed."};
// The fixed "Z000" prefix gives a four-digit tag only for tags 1 to 9. fetchCommand(4, 2) is "C:
// Z0004 FETCH 2 (RFC822)".
QByteArray fetchCommand(int tag, int n)
{
    return "C: Z000" + QByteArray::number(tag) + " FETCH " + QByteArray::number(n) + " (RFC822)";
}
// An IMAP literal: the byte count in braces, a line break, then exactly that many bytes.
// literal("abc") is "{3}", CRLF, "abc". The count must match the data, or the client would read
// the rest of the reply at the wrong place.
QByteArray literal(const QByteArray &bytes)
{
    return '{' + QByteArray::number(bytes.size()) + "}\r\n" + bytes;
}
// Three entries: the command, the data with its literal, and the tagged completion.
// loadBudget_data cuts the list with mid(0, 2) to stop before the completion, so their number and
// order matter. The flags after the literal make the client read on past the message to the
// closing parenthesis.
QList<QByteArray> fetched(int tag, int n)
{
    return {fetchCommand(tag, n), "S: * " + QByteArray::number(n) + " FETCH (RFC822 " + literal(peerMessage(n)) + " FLAGS (\\Seen))",
            "S: Z000" + QByteArray::number(tag) + " OK Fetch completed."};
}
// BYE is the regular answer to LOGOUT and must not be reported as a failure, unlike the same
// response during FETCH.
QList<QByteArray> loggedOut(int tag)
{
    return {"C: Z000" + QByteArray::number(tag) + " LOGOUT", "S: * BYE Logging out",
            "S: Z000" + QByteArray::number(tag) + " OK Logout completed."};
}

// Counts from 1, as IMAP message numbers do: numbersUpTo(3) is "1", "2", "3", and 0 gives an empty
// list.
QList<QByteArray> numbersUpTo(int n)
{
    QList<QByteArray> list;
    for (int i = 1; i <= n; ++i)
        list << QByteArray::number(i);
    return list;
}

} // namespace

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
    void conversations_data();
    void conversations();
    void loadBudget_data();
    void loadBudget();
    void certificateRefused_data();
    void certificateRefused();
    void stalledServerEndsInTime();
    void tricklingServerEndsInTime_data();
    void tricklingServerEndsInTime();
    void deadSpots_data();
    void deadSpots();
    void unreachableServer();

private:
    // One peer for each kind of certificate the tests need: one used for ordinary sessions, one
    // with an untrusted issuer and one with the wrong host name.
    std::unique_ptr<ScriptedPeer> m_peer, m_rogue, m_wrongName;
};

// A failed check here makes Qt Test skip the test slots, so none of them runs against a peer that
// did not start.
void TestImapClient::initTestCase()
{
    QVERIFY(trustTestCa());
    m_peer = std::make_unique<ScriptedPeer>(loopback::imapPeer);
    m_rogue = std::make_unique<ScriptedPeer>(loopback::imapRogue, QStringLiteral("rogue"));
    m_wrongName = std::make_unique<ScriptedPeer>(loopback::imapWrongName, QStringLiteral("wrongname"));
    // The loop only borrows the pointers; the members keep ownership. The address in the message
    // tells which of the three failed.
    for (ScriptedPeer *p : {m_peer.get(), m_rogue.get(), m_wrongName.get()})
        QVERIFY2(p->start(), qPrintable(p->address() + QStringLiteral(": ") + p->error()));
}

// Resetting an empty pointer does nothing, so this also works when initTestCase stopped before
// creating all peers.
void TestImapClient::cleanupTestCase()
{
    m_peer.reset();
    m_rogue.reset();
    m_wrongName.reset();
}

void TestImapClient::loginToDovecot_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("count");
    // The count is the number of messages in that user's inbox, which the test expects SEARCH to
    // list as 1 to count.
    QTest::newRow("atom user") << "client@zorva.test" << "client-secret" << 5;
    // Blank and parentheses force a quoted user name; the password holds
    // a blank, double quotes and a backslash, all of which need escaping.
    QTest::newRow("quoted user, escaped password") << "odd user (x)@zorva.test" << "pa ss \"w\"\\x" << 3;
}

void TestImapClient::loginToDovecot()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(int, count);
    ImapClient imap;
    QList<QByteArray> found;
    QCOMPARE(failureOf([&] {
        imap.connectToServer(imapServerAddress());
        imap.login(user, password);
        imap.selectInbox();
        found = imap.searchAll();
        imap.logout();
    }), QString());
    QCOMPARE(found, numbersUpTo(count));
}

// The user name goes out bare when it is a plain atom and in double quotes otherwise; the password
// is quoted in every row. Inside quotes, a backslash goes before each double quote and each
// backslash, so p"w\x becomes "p\"w\\x".
void TestImapClient::loginWireForm_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QByteArray>("wire");
    QTest::newRow("atom") << "user@zorva.test" << "secret" << QByteArray("user@zorva.test \"secret\"");
    QTest::newRow("blank") << "a user@zorva.test" << "pw" << QByteArray("\"a user@zorva.test\" \"pw\"");
    QTest::newRow("quote and backslash") << "user\"q\\@zorva.test" << "p\"w\\x"
                                         << QByteArray("\"user\\\"q\\\\@zorva.test\" \"p\\\"w\\\\x\"");
    QTest::newRow("parenthesis") << "user(1)" << "pw" << QByteArray("\"user(1)\" \"pw\"");
    QTest::newRow("list wildcards") << "user%*" << "pw" << QByteArray("\"user%*\" \"pw\"");
    // Braces announce a literal in IMAP, so this name must not go out bare.
    QTest::newRow("brace") << "user{3}" << "pw" << QByteArray("\"user{3}\" \"pw\"");
    // IMAP's grammar would let this bracket stand in a bare argument. The client quotes it all the
    // same, and the row holds it to that.
    QTest::newRow("bracket") << "user]" << "pw" << QByteArray("\"user]\" \"pw\"");
    // The empty password still needs its pair of quotes, or LOGIN would have only one argument.
    QTest::newRow("empty password") << "user" << "" << QByteArray("user \"\"");
    QTest::newRow("atom-like password still quoted") << "user" << "abc" << QByteArray("user \"abc\"");
}

// LOGIN as it goes over the wire: the conversation expects exactly `wire`.
void TestImapClient::loginWireForm()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QByteArray, wire);
    ConversationDevice server({"S: * OK ready", "C: Z0001 LOGIN " + wire, "S: Z0001 OK Logged in"});
    ImapClient imap(&server, ImapClient::Options());
    const QString failure = failureOf([&] {
        imap.readGreeting();
        imap.login(user, password);
    });
    QVERIFY2(failure.isNull(), qPrintable(failure + QStringLiteral(" / ") + server.mismatch()));
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QCOMPARE(server.unreached(), QList<QByteArray>());
}

// The last column names the argument the error must blame. With the line break let through, the
// rest of that password would reach the server as a command of its own.
void TestImapClient::loginRefusesWhatItCannotSend_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("what");
    QTest::newRow("non-ASCII user") << QStringLiteral("zo\u00eb@zorva.test") << "pw" << "user name";
    QTest::newRow("non-ASCII password") << "user" << QStringLiteral("p\u00e4sswort") << "password";
    QTest::newRow("line break in password") << "user" << "pw\r\nZ9 LOGOUT" << "password";
    QTest::newRow("NUL in user") << QStringLiteral("user") + QChar(0) << "pw" << "user name";
}

void TestImapClient::loginRefusesWhatItCannotSend()
{
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, what);
    // Nothing of the refused login reaches the server: the next LOGIN is
    // the first line it gets, under the first tag.
    ConversationDevice server({"S: * OK ready", "C: Z0001 LOGIN user \"ok\"", "S: Z0001 OK Logged in"});
    ImapClient imap(&server, ImapClient::Options());
    QCOMPARE(failureOf([&] { imap.readGreeting(); }), QString());
    const QString refused = failureOf([&] { imap.login(user, password); });
    QVERIFY2(refused.contains(what) && refused.contains(QLatin1String("ASCII")),
             qPrintable(refused.isNull() ? QStringLiteral("login accepted text it cannot send") : refused));
    // The description is shown to the user: never the password.
    if (!password.isEmpty() && what == QLatin1String("password"))
        QVERIFY(!refused.contains(password));
    QVERIFY(server.sent().isEmpty());
    const QString failure = failureOf([&] { imap.login(QStringLiteral("user"), QStringLiteral("ok")); });
    QVERIFY2(failure.isNull(), qPrintable(failure + QStringLiteral(" / ") + server.mismatch()));
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
}

// The error is the client's own prefix followed by the server's text, with the bracketed response
// code kept.
void TestImapClient::wrongPasswordCarriesRefusal()
{
    const Session s = runSession(imapServerAddress(), QStringLiteral("client@zorva.test"), QStringLiteral("wrong"));
    QCOMPARE(s.error, QStringLiteral("The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] Authentication failed."));
}

// Dovecot's FETCH n (RFC822): exactly the bytes seeded, and every message
// fetched becomes \Seen.
void TestImapClient::fetchIsTheWholeMessage()
{
    const QString user = QStringLiteral("client@zorva.test");
    // Flags left by an earlier session would let the \Seen check below pass without this fetch
    // having set them.
    QVERIFY(clearSeen(user));
    const Session s = runSession(imapServerAddress(), user, QStringLiteral("client-secret"));
    QVERIFY2(s.error.isNull(), qPrintable(s.error));
    QCOMPARE(s.numbers, numbersUpTo(5));
    QCOMPARE(s.fetched.size(), 5);
    // The messages come newest first: entry 0 is compared with seeded message 5 and entry 4 with
    // message 1.
    for (int i = 0; i < 5; ++i)
        QCOMPARE(s.fetched.at(i), seededMessage(5 - i));
    const QMap<int, QStringList> flags = inboxFlags(user);
    // Without this count an empty map would skip the loop and pass.
    QCOMPARE(flags.size(), 5);
    for (auto it = flags.begin(); it != flags.end(); ++it)
        QVERIFY2(it.value().contains(QStringLiteral("\\Seen")), qPrintable(QString::number(it.key())));
}

// Whole inbox sessions against written conversations (see runSession):
// what the client fetched and how it ended.
void TestImapClient::conversations_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<qint64>("maxLiteral");
    QTest::addColumn<QList<QByteArray>>("fetched");
    QTest::addColumn<QString>("error");

    const qint64 big = ImapClient::Options().maxLiteral;
    const QList<QByteArray> both{peerMessage(2), peerMessage(1)};
    const QList<QByteArray> opened = loggedIn + selected + searched;

    QTest::newRow("well-behaved") << opened + fetched(4, 2) + fetched(5, 1) + loggedOut(6) << big << both << QString();
    // Unsolicited responses, a FETCH for another message first, a status
    // text that ends in "{n}" (a line: no literal stands in status text), a
    // decoy literal before the RFC822 one, SEARCH in two parts, lower case.
    const QByteArray head = "Subject: decoy\r\n";
    QList<QByteArray> noisy = loggedIn;
    noisy << "C: Z0002 SELECT \"INBOX\"" << "S: * 2 EXISTS" << "S: * ok [UIDVALIDITY 7] UIDs valid"
          << "S: Z0002 ok [READ-WRITE] select done"
          << "C: Z0003 SEARCH ALL" << "S: * 3 EXISTS" << "S: * SEARCH 1" << "S: * search 2"
          << "S: Z0003 OK Search completed.";
    for (int n : {2, 1}) {
        const QByteArray tag = n == 2 ? "Z0004" : "Z0005";
        noisy << fetchCommand(n == 2 ? 4 : 5, n) << "S: * " + QByteArray::number(3 - n) + " FETCH (FLAGS (\\Seen))"
              << "S: * OK [ALERT] {5}"
              << "S: * " + QByteArray::number(n) + " fetch (FLAGS (\\Seen) BODY[HEADER.FIELDS (SUBJECT)] "
                     + literal(head) + " rfc822 " + literal(peerMessage(n)) + " UID 10" + QByteArray::number(n) + ")"
              << "S: * 3 EXISTS" << "S: " + tag + " ok fetch done";
    }
    QTest::newRow("noisy but valid") << noisy + loggedOut(6) << big << both << QString();
    // The whole of another message, literal and all, before the one asked
    // for: the message kept is the one asked for.
    QTest::newRow("another message's FETCH first, with its literal")
        << opened
               + QList<QByteArray>{fetchCommand(4, 2), "S: * 1 FETCH (RFC822 " + literal(peerMessage(1)) + ")",
                                   "S: * 2 FETCH (RFC822 " + literal(peerMessage(2)) + ")", "S: Z0004 OK done"}
               + fetched(5, 1) + loggedOut(6)
        << big << both << QString();
    QTest::newRow("quoted-string message")
        << opened
               + QList<QByteArray>{fetchCommand(4, 2), "S: * 2 FETCH (RFC822 \"Subject: quoted \\\"2\\\"\")",
                                   "S: Z0004 OK done", fetchCommand(5, 1),
                                   "S: * 1 FETCH (RFC822 \"Subject: quoted \\\"1\\\"\")", "S: Z0005 OK done"}
               + loggedOut(6)
        << big << QList<QByteArray>{"Subject: quoted \"2\"", "Subject: quoted \"1\""} << QString();
    QTest::newRow("close after BYE on LOGOUT")
        << opened + fetched(4, 2) + fetched(5, 1) + QList<QByteArray>{"C: Z0006 LOGOUT", "S: * BYE Logging out"} << big
        << both << QString();

    QTest::newRow("greeting BYE") << QList<QByteArray>{"S: * BYE Too many connections from your address"} << big
                                  << QList<QByteArray>()
                                  << "The IMAP server refused the connection: Too many connections from your address";
    QTest::newRow("greeting PREAUTH") << QList<QByteArray>{"S: * PREAUTH Logged in as nobody"} << big
                                      << QList<QByteArray>()
                                      << "The IMAP server did not greet with OK: * PREAUTH Logged in as nobody";
    QTest::newRow("read-only SELECT")
        << loggedIn
               + QList<QByteArray>{"C: Z0002 SELECT \"INBOX\"", "S: * 2 EXISTS",
                                   "S: Z0002 OK [READ-ONLY] Select completed (read-only)."}
        << big << QList<QByteArray>()
        << "The IMAP server opened INBOX read-only: [READ-ONLY] Select completed (read-only).";
    QTest::newRow("refused FETCH")
        << opened + fetched(4, 2)
               + QList<QByteArray>{fetchCommand(5, 1), "S: Z0005 NO [UNAVAILABLE] Message 1 is not available right now"}
        << big << both.mid(0, 1) << "The IMAP server refused FETCH: [UNAVAILABLE] Message 1 is not available right now";
    QTest::newRow("FETCH without data")
        << opened + QList<QByteArray>{fetchCommand(4, 2), "S: Z0004 OK Fetch completed."} << big << QList<QByteArray>()
        << "The IMAP server answered FETCH 2 without the message text.";
    QTest::newRow("BYE during FETCH")
        << opened + fetched(4, 2)
               + QList<QByteArray>{fetchCommand(5, 1), "S: * BYE Server shutting down for maintenance"}
        << big << both.mid(0, 1) << "The IMAP server ended the session during FETCH: Server shutting down for maintenance";
    const QByteArray one = peerMessage(1);
    QTest::newRow("cut off inside a literal")
        << opened + fetched(4, 2)
               + QList<QByteArray>{fetchCommand(5, 1), "S: * 1 FETCH (RFC822 {" + QByteArray::number(one.size()) + "}\r\n"
                                                            + one.left(one.size() / 2)}
        << big << both.mid(0, 1) << "The server closed the connection.";
    QByteArray flood = QByteArray("* OK [ALERT] " + QByteArray(1000, 'x') + "\r\n").repeated(18000);
    flood.chop(2);
    QTest::newRow("replies without end")
        << loggedIn + QList<QByteArray>{"C: Z0002 SELECT \"INBOX\"", "S: " + flood} << qint64(1000000)
        << QList<QByteArray>() << "The IMAP server sent more than 17777216 bytes in reply to SELECT.";
    // Each literal within the limit, and each response, but no end to them:
    // their bytes count against the command's room.
    QByteArray literalFlood;
    for (int i = 0; i < 19; ++i)
        literalFlood += "* " + QByteArray::number(i + 1) + " FETCH (BODY[] " + literal(QByteArray(950000, 'l')) + ")\r\n";
    literalFlood.chop(2);
    QTest::newRow("untagged literals without end")
        << loggedIn + QList<QByteArray>{"C: Z0002 SELECT \"INBOX\"", "S: " + literalFlood} << qint64(1000000)
        << QList<QByteArray>() << "The IMAP server sent more than 17777216 bytes in reply to SELECT.";
    QTest::newRow("literal over the limit")
        << opened + QList<QByteArray>{fetchCommand(4, 2), "S: * 2 FETCH (RFC822 {5000000}\r\n" + QByteArray(1000, 'x')}
        << qint64(1000000) << QList<QByteArray>()
        << "The server announced 5000000 bytes, more than the 1000000 bytes this client accepts.";
    QTest::newRow("literal size beyond any integer")
        << opened + QList<QByteArray>{fetchCommand(4, 2), "S: * 2 FETCH (RFC822 {99999999999999999999999}"} << big
        << QList<QByteArray>()
        << QStringLiteral("The server announced %1 bytes, more than the %2 bytes this client accepts.")
               .arg(std::numeric_limits<qint64>::max())
               .arg(big);
}

void TestImapClient::conversations()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(qint64, maxLiteral);
    QFETCH(QList<QByteArray>, fetched);
    QFETCH(QString, error);
    ImapClient::Options options;
    options.maxLiteral = maxLiteral;
    ConversationDevice server(script);
    const Session s = runSession(server, options);
    // Checked first, because once the client leaves the script, a wrong error or message list is
    // only a consequence.
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QCOMPARE(server.unreached(), QList<QByteArray>());
    QCOMPARE(s.error, error);
    QCOMPARE(s.fetched, fetched);
}

// One load's literals together stay within its budget: past it the load
// ends before the literal that would pass it is read, and what arrived
// before stays handed over.
void TestImapClient::loadBudget_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<qint64>("budget");
    QTest::addColumn<QList<QByteArray>>("fetched");
    QTest::addColumn<QString>("error");

    // The two messages together hold 115 + 115 = 230 bytes.
    const qint64 both = peerMessage(2).size() + peerMessage(1).size();
    const QList<QByteArray> opened = loggedIn + selected + searched;
    // The first arg fills in the budget, the second the number of messages handed over before the
    // stop.
    const QString stopped = QStringLiteral("The newest messages of INBOX hold more than the %1 bytes one load may take; "
                                           "the load stopped after %2 of them.");
    // A budget that is used up exactly is still enough: the limit is passed only by more than 230
    // bytes.
    QTest::newRow("both fit") << opened + fetched(4, 2) + fetched(5, 1) + loggedOut(6) << both
                              << QList<QByteArray>{peerMessage(2), peerMessage(1)} << QString();
    // The conversation stops where the load does: at the announcement of
    // the literal that no longer fits.
    QTest::newRow("the second passes it") << opened + fetched(4, 2) + fetched(5, 1).mid(0, 2) << both - 1
                                          << QList<QByteArray>{peerMessage(2)} << stopped.arg(both - 1).arg(1);
    // The first message already exceeds 10 bytes, so none is handed over and the count in the
    // error is 0.
    QTest::newRow("none fits") << opened + fetched(4, 2).mid(0, 2) << qint64(10) << QList<QByteArray>()
                               << stopped.arg(10).arg(0);
    // A decoy literal before the message counts too.
    const QByteArray head = "Subject: decoy\r\n";
    // The budget equals the message's 115 bytes, but the decoy takes 16 of them first. With 99
    // left, the message no longer fits.
    QTest::newRow("every literal counts")
        << opened
               + QList<QByteArray>{fetchCommand(4, 2), "S: * 2 FETCH (BODY[HEADER] " + literal(head) + " RFC822 "
                                                            + literal(peerMessage(2)) + ")"}
        << qint64(peerMessage(2).size()) << QList<QByteArray>() << stopped.arg(peerMessage(2).size()).arg(0);
}

void TestImapClient::loadBudget()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(qint64, budget);
    QFETCH(QList<QByteArray>, fetched);
    QFETCH(QString, error);
    ConversationDevice server(script);
    ImapClient::Options options;
    options.loadBudget = budget;
    ImapClient imap(&server, options);
    QList<QByteArray> got;
    int count = -1;
    const QString failure = failureOf([&] {
        imap.readGreeting();
        imap.login(QStringLiteral("user@zorva.test"), QStringLiteral("pw"));
        imap.selectInbox();
        count = imap.fetchNewest([&](const QByteArray &m) { got << m; });
        imap.logout();
    });
    if (count >= 0)
        QCOMPARE(count, fetched.size());
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    QCOMPARE(server.unreached(), QList<QByteArray>());
    QCOMPARE(failure, error);
    QCOMPARE(got, fetched);
}

// The reasons are Qt's own texts for these TLS errors, so a Qt that words them differently fails
// these rows.
void TestImapClient::certificateRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("reason");
    QTest::newRow("untrusted CA") << rogueIp << "The issuer certificate of a locally looked up certificate could not be found";
    QTest::newRow("wrong host name") << wrongNameIp << "The host name did not match any of the valid hosts for this certificate";
}

void TestImapClient::certificateRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, reason);
    ImapClient imap;
    const QString failure = failureOf([&] { imap.connectToServer(host); });
    QVERIFY2(!failure.isNull(), "certificate accepted");
    QVERIFY2(failure.startsWith(QStringLiteral("TLS with %1 failed: ").arg(host)), qPrintable(failure));
    QVERIFY2(failure.contains(reason), qPrintable(failure));
}

void TestImapClient::stalledServerEndsInTime()
{
    ImapClient::Options options;
    options.timeout = std::chrono::milliseconds(1000);
    QElapsedTimer clock;
    clock.start();
    const Session s = runSession(peerIp, QStringLiteral("stall@zorva.test"), QStringLiteral("pw"), options);
    QCOMPARE(s.error, QStringLiteral("The connection stopped answering: nothing came from the server for 1 seconds."));
    QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
}

// A server that sends a byte now and then never falls silent for the time
// limit, yet the client's limits (here short) end the session: a line must
// come whole soon after its first byte, a literal at a minimum rate. The
// same bytes at once make a working session.
void TestImapClient::tricklingServerEndsInTime_data()
{
    QTest::addColumn<QByteArray>("server");
    QTest::addColumn<int>("burst");
    QTest::addColumn<QString>("error");

    const QByteArray greeting = "* OK " + QByteArray(200, 'g') + "\r\n";
    const QByteArray login = "Z0001 OK Logged in\r\n";
    const QByteArray select = "* 1 EXISTS\r\nZ0002 OK [READ-WRITE] Selected\r\n";
    const QByteArray search = "* SEARCH 1\r\nZ0003 OK Search done\r\n";
    const QByteArray body(64 * 1024, 'm');
    const QByteArray fetch = "* 1 FETCH (RFC822 {" + QByteArray::number(body.size()) + "}\r\n" + body
                             + ")\r\nZ0004 OK Fetched\r\n";
    QTest::newRow("greeting a byte at a time") << greeting << 1
                                               << QStringLiteral("The server's reply did not come whole within");
    QTest::newRow("literal at a trickle") << greeting + login + select + search + fetch << 200
                                          << QStringLiteral("The connection was too slow: less than 16 KiB a second came "
                                                            "from the server");
}

void TestImapClient::tricklingServerEndsInTime()
{
    QFETCH(QByteArray, server);
    QFETCH(int, burst);
    QFETCH(QString, error);

    ImapClient::Options options;
    options.timeout = std::chrono::milliseconds(300);
    options.limits.wholeReply = std::chrono::milliseconds(600);
    options.limits.minimumRate = 16 * 1024;
    options.limits.rateWindow = std::chrono::milliseconds(500);

    // Each burst 20 ms after the last: never near the silence limit.
    PacedDevice paced(server, std::chrono::milliseconds(20), burst);
    paced.setCloseAtEnd(false);
    QElapsedTimer clock;
    clock.start();
    const QString failure = failureOf([&] {
        ImapClient imap(&paced, options);
        imap.readGreeting();
        imap.login(QStringLiteral("u"), QStringLiteral("p"));
        imap.selectInbox();
        imap.fetchNewest([](const QByteArray &) {});
    });
    QVERIFY2(failure.startsWith(error), qPrintable(failure));
    QVERIFY2(clock.elapsed() < 3000, qPrintable(QString::number(clock.elapsed())));

    // The same bytes at once: the session works with the same limits.
    PacedDevice prompt(server, std::chrono::milliseconds(0), server.size());
    prompt.setCloseAtEnd(false);
    ImapClient imap(&prompt, options);
    imap.readGreeting();
    if (server.contains("FETCH")) {
        imap.login(QStringLiteral("u"), QStringLiteral("p"));
        imap.selectInbox();
        QByteArray got;
        QCOMPARE(imap.fetchNewest([&](const QByteArray &m) { got = m; }), 1);
        QCOMPARE(got.size(), 64 * 1024);
    }
}

// The product's own limits (ImapClient::Options as the window has them)
// on the test's clock: a load carries on across a dead spot of a minute
// (and of the two minutes that TCP's backing off can make of it) wherever
// it falls, a FETCH literal cut by it included, though the reply then
// takes longer than its whole-reply bound and its rate windows see
// nothing come; past three minutes of silence the load ends, saying the
// connection stopped answering, three minutes after the last byte.
void TestImapClient::deadSpots_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QString>("error");  // null: the load goes through
    QTest::addColumn<qint64>("endedAt"); // ms on the test's clock, of a failure

    const QByteArray cut = "~ 60000";
    // A message of 30 KiB, less than a minute at the floor: its reply
    // comes whole only after the dead spot and one more second.
    QByteArray body;
    while (body.size() < 30 * 1024)
        body += "A line of the message, as long as any other line of it is.\r\n";
    const QByteArray message = "Subject: far\r\n\r\n" + body;
    auto fetchCutBy = [&](const QByteArray &spot) {
        const int half = message.indexOf("\r\n", message.size() / 2) + 2;
        const QByteArray first = message.left(half);
        const QByteArray second = message.mid(half);
        QList<QByteArray> lines{fetchCommand(4, 2),
                                "S: * 2 FETCH (RFC822 {" + QByteArray::number(message.size()) + "}"};
        for (const QByteArray &line : first.split('\n').mid(0, first.count('\n')))
            lines << "S: " + line.chopped(1);
        lines << spot;
        const QList<QByteArray> rest = second.split('\n');
        for (int i = 0; i < rest.size() - 1; ++i) {
            lines << "S: " + rest.at(i).chopped(1);
            if (i == rest.size() / 2)
                lines << "~ 1000";
        }
        return lines << "S:  FLAGS (\\Seen))" << "S: Z0004 OK Fetch completed.";
    };
    const QList<QByteArray> opened = loggedIn + selected + searched;
    const QList<QByteArray> end = fetched(5, 1) + loggedOut(6);
    const QString stopped =
        QStringLiteral("The connection stopped answering: nothing came from the server for 180 seconds.");

    QTest::newRow("a minute's dead spot in a literal") << opened + fetchCutBy(cut) + end << QString() << qint64(0);
    QTest::newRow("two minutes in a literal") << opened + fetchCutBy("~ 120000") + end << QString() << qint64(0);
    QTest::newRow("179 s in a literal") << opened + fetchCutBy("~ 179000") + end << QString() << qint64(0);
    QTest::newRow("181 s in a literal") << opened + fetchCutBy("~ 181000") + end << stopped << qint64(180000);
    QTest::newRow("179 s before the greeting")
        << QList<QByteArray>{"~ 179000"} + opened + fetched(4, 2) + end << QString() << qint64(0);
    QTest::newRow("for good before the greeting")
        << QList<QByteArray>{"~ never"} + opened << stopped << qint64(180000);
    QTest::newRow("179 s before a FETCH's answer")
        << opened + QList<QByteArray>{fetchCommand(4, 2), "~ 179000"} + fetched(4, 2).mid(1) + end << QString()
        << qint64(0);
    // A server that drips its literal, a line after each gap longer than
    // the dead-spot rule's five seconds, gains only what the rule allows:
    // the rest of each gap stops the reply's clock until the allowance of
    // one silence limit is spent, then the rate's first check, at the
    // reply's 60 s, ends it. Gaps of 10 s: the first 5 s of each counts, so
    // that check comes 5 s into the twelfth gap, at 115 s. Gaps of 90 s:
    // the allowance of 180 s is gone 10 s after the still part of the third
    // gap begins, and the check comes at 60 + 180 s, the four minutes that
    // the manual page gives a dripping server.
    auto dripping = [&](const QByteArray &gap) {
        QList<QByteArray> lines{fetchCommand(4, 2),
                                "S: * 2 FETCH (RFC822 {" + QByteArray::number(message.size()) + "}"};
        for (const QByteArray &line : message.split('\n').mid(0, message.count('\n')))
            lines << "S: " + line.chopped(1) << gap;
        return lines;
    };
    const QString tooSlow =
        QStringLiteral("The connection was too slow: less than 1 KiB a second came from the server over 60 seconds.");
    QTest::newRow("a literal dripping after gaps of 10 s")
        << opened + dripping("~ 10000")
        << tooSlow << qint64(115000);
    QTest::newRow("a literal dripping after gaps of 90 s") << opened + dripping("~ 90000") << tooSlow << qint64(240000);
    // The LOGIN command cannot go out during the dead spot: the write
    // waits as a read does.
    QTest::newRow("for good as LOGIN goes out")
        << QList<QByteArray>{loggedIn.first(), "~ never"} + loggedIn.mid(1)
        << QStringLiteral("The connection stopped answering: the server took no data for 180 seconds.")
        << qint64(180000);
}

void TestImapClient::deadSpots()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(QString, error);
    QFETCH(qint64, endedAt);

    TestClock clock;
    ImapClient::Options options; // the product's limits
    options.limits.clock = clock.source();
    ConversationDevice server(script);
    server.setClock(&clock);
    const Session s = runSession(server, options);
    QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
    if (error.isNull()) {
        QCOMPARE(s.error, QString());
        QCOMPARE(s.fetched.size(), 2);
        QCOMPARE(server.unreached(), QList<QByteArray>());
        return;
    }
    QVERIFY2(s.error.startsWith(error), qPrintable(s.error));
    QCOMPARE(qint64(clock.elapsed().count()), endedAt);
}

void TestImapClient::unreachableServer()
{
    const Session s = runSession(nobodyIp, QStringLiteral("u"), QStringLiteral("p"));
    // Only the start is compared, since the reason after the colon comes from the failed
    // connection and may be worded differently between systems.
    QVERIFY2(s.error.startsWith(QStringLiteral("Could not connect to %1 port %2: ").arg(nobodyIp).arg(loopback::imapNobody.port)), qPrintable(s.error));
}

QTEST_GUILESS_MAIN(TestImapClient)
#include "tst_imapclient.moc"
