// The mail window against servers written as C:/S: conversations, run
// in-process through the window's connection seam: what a load or a send
// leaves in the window when the server refuses, drops or is never reached,
// and when something other than a server fails. Needs no server and no
// root. (Certificates, the real Dovecot and the recording SMTP servers are
// in tst_zorvamail_inbox and tst_zorvamail_send.)

#include "common/usererror.h"
#include "conversationdevice.h"
#include "mail/mime/mimemessage.h"
#include "mail/window/zorvamail.h"
#include "testsupport.h"

#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextCodec>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <new>
#include <stdexcept>

using namespace zorva::test;
using namespace zorva::mailtest;

namespace {

// One server as a conversation, and what the window did with it: where it
// asked to connect, and whether it said exactly what the script expects.
struct Conversation
{
    explicit Conversation(const QList<QByteArray> &lines = {}) : script(lines) {}

    QList<QByteArray> script;
    QStringList connections; // "host:port" of each connection asked for
    QString mismatch;        // set when the window's device was released
    QList<QByteArray> unreached;
    bool released = false;
};

// The device the window talks over; on release it leaves its findings in
// the conversation, which outlives it.
class RecordedConversation : public ConversationDevice
{
public:
    explicit RecordedConversation(Conversation &c) : ConversationDevice(c.script), m_c(c) {}
    ~RecordedConversation() override
    {
        m_c.mismatch = mismatch();
        m_c.unreached = unreached();
        m_c.released = true;
    }

private:
    Conversation &m_c;
};

// Short limits: nothing here should wait at all, and a wait that did
// would end quickly.
MailServerAccess shortLimits()
{
    MailServerAccess access;
    access.imap.timeout = std::chrono::milliseconds(1000);
    access.smtp.timeout = std::chrono::milliseconds(1000);
    access.smtp.finalReplyTimeout = std::chrono::milliseconds(1000);
    access.smtp.localName = QStringLiteral("client.test");
    return access;
}

MailServerAccess accessTo(Conversation &c)
{
    MailServerAccess access = shortLimits();
    access.connect = [&c](const QString &host, quint16 port) -> std::unique_ptr<QIODevice> {
        c.connections << host + QLatin1Char(':') + QString::number(port);
        return std::make_unique<RecordedConversation>(c);
    };
    return access;
}

// A connection that fails before any byte: `thrower` throws what the test
// wants the slot to meet.
MailServerAccess failingWith(const std::function<void()> &thrower, int *calls)
{
    MailServerAccess access = shortLimits();
    access.connect = [thrower, calls](const QString &, quint16) -> std::unique_ptr<QIODevice> {
        ++*calls;
        thrower();
        return nullptr;
    };
    return access;
}

QByteArray numberedMessage(int n)
{
    return QStringLiteral("From: Sender %1 <sender%1@example.test>\r\nSubject: Message %1\r\n"
                          "Message-ID: <peer%1@example.test>\r\n\r\nBody of message %1.\r\n")
        .arg(n)
        .toLatin1();
}

QStringList numberedRows(int from, int downTo)
{
    QStringList rows;
    for (int n = from; n >= downTo; --n)
        rows << QStringLiteral("Sender %1 <sender%1@example.test> | Message %1").arg(n);
    return rows;
}

QByteArray tag(int n)
{
    return QByteArray("Z") + QByteArray::number(n).rightJustified(4, '0');
}

// The server's side of an inbox load up to its SEARCH: a greeting, LOGIN
// of user@zorva.test with "pw", SELECT granted read-write, SEARCH listing
// 1..count.
QList<QByteArray> searched(int count)
{
    QByteArray numbers;
    for (int n = 1; n <= count; ++n)
        numbers += ' ' + QByteArray::number(n);
    return {"S: * OK [CAPABILITY IMAP4rev1] ready",
            "C: Z0001 LOGIN user@zorva.test \"pw\"",
            "S: Z0001 OK Logged in",
            "C: Z0002 SELECT \"INBOX\"",
            "S: * " + QByteArray::number(count) + " EXISTS",
            "S: Z0002 OK [READ-WRITE] Select completed.",
            "C: Z0003 SEARCH ALL",
            "S: * SEARCH" + numbers,
            "S: Z0003 OK Search completed."};
}

QByteArray fetchResponse(int n, const QByteArray &message)
{
    return "S: * " + QByteArray::number(n) + " FETCH (RFC822 {" + QByteArray::number(message.size()) + "}\r\n"
           + message + " FLAGS (\\Seen))";
}

// FETCH of message n under tag t, answered with `message`.
QList<QByteArray> fetched(int t, int n, const QByteArray &message)
{
    return {"C: " + tag(t) + " FETCH " + QByteArray::number(n) + " (RFC822)", fetchResponse(n, message),
            "S: " + tag(t) + " OK Fetch completed."};
}

QList<QByteArray> loggedOut(int t)
{
    return {"C: " + tag(t) + " LOGOUT", "S: * BYE Logging out", "S: " + tag(t) + " OK Logout completed."};
}

// A whole load of these messages (numbered from 1), newest first.
QList<QByteArray> inbox(const QList<QByteArray> &messages)
{
    QList<QByteArray> script = searched(messages.size());
    int t = 4;
    for (int n = messages.size(); n >= 1; --n)
        script += fetched(t++, n, messages.at(n - 1));
    return script + loggedOut(t);
}

QList<QByteArray> numberedInbox(int count)
{
    QList<QByteArray> messages;
    for (int n = 1; n <= count; ++n)
        messages << numberedMessage(n);
    return inbox(messages);
}

struct Outcome
{
    bool boxShown = false;
    BoxText box;
    bool cursorRestored = false; // no override cursor while the box showed
};

Outcome clickAndCloseBox(QPushButton *button)
{
    Outcome o;
    o.boxShown = withModal([&] { button->click(); },
                           [&](QWidget *box) {
                               o.box = boxText(box);
                               o.cursorRestored = QApplication::overrideCursor() == nullptr;
                               box->close();
                           },
                           5000);
    return o;
}

QStringList rowsOf(const ZorvaMail &w)
{
    QStringList rows;
    for (int i = 0; i < w.mail_list->count(); ++i)
        rows << w.mail_list->item(i)->text();
    return rows;
}

Outcome load(ZorvaMail &w, const QString &host = QStringLiteral("imap.zorva.test"),
             const QString &user = QStringLiteral("user@zorva.test"))
{
    w.imap_server->setText(host);
    w.from_email->setText(user);
    w.password->setText(QStringLiteral("pw"));
    return clickAndCloseBox(w.inbox_btn);
}

QPushButton *sendButton(ZorvaMail &w)
{
    for (auto *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Send Email"))
            return b;
    }
    return nullptr;
}

void clickRow(ZorvaMail &w, int row)
{
    QListWidgetItem *item = w.mail_list->item(row);
    w.mail_list->scrollToItem(item);
    QTest::mouseClick(w.mail_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w.mail_list->visualItemRect(item).center());
}

// What the message view shows for a text: the same text through the same
// kind of widget, with its own line separators.
QString asShown(const QString &text)
{
    QTextEdit view;
    view.setPlainText(text);
    return view.toPlainText();
}

// The server's side of a send up to the login, as user@zorva.test with
// "pw": greeting, EHLO, STARTTLS (over the conversation the handshake is
// left out), EHLO again, AUTH PLAIN with its first response.
QList<QByteArray> smtpUpToLogin()
{
    return {"S: 220 smtp.zorva.test ESMTP",
            "C: EHLO client.test",
            "S: 250-smtp.zorva.test",
            "S: 250 STARTTLS",
            "C: STARTTLS",
            "S: 220 Ready to start TLS",
            "C: EHLO client.test",
            "S: 250-smtp.zorva.test",
            "S: 250 AUTH PLAIN",
            "C: AUTH PLAIN " + QByteArray("\0user@zorva.test\0pw", 19).toBase64()};
}

QList<QByteArray> smtpLoggedIn()
{
    return smtpUpToLogin() + QList<QByteArray>{"S: 235 2.7.0 Authentication successful"};
}

// A To text that does not read as one address per comma-separated item:
// the single empty recipient, which this server refuses; then RSET, and
// the connection closes without QUIT.
QList<QByteArray> emptyRecipientRefused()
{
    return smtpLoggedIn()
           + QList<QByteArray>{"C: MAIL FROM:<user@zorva.test>", "S: 250 2.1.0 Ok", "C: RCPT TO:<>",
                               "S: 501 5.1.3 Bad recipient address syntax", "C: RSET", "S: 250 2.0.0 Ok"};
}

#define VERIFY_CONVERSATION_COMPLETE(c)                                                     \
    do {                                                                                    \
        QVERIFY((c).released);                                                              \
        QVERIFY2((c).mismatch.isEmpty(), qPrintable((c).mismatch));                         \
        QCOMPARE((c).unreached, QList<QByteArray>());                                       \
    } while (0)

} // namespace

Q_DECLARE_METATYPE(std::function<void()>)

class TestZorvaMailConversation : public QObject
{
    Q_OBJECT

private slots:
    void loadOverTheSeam();
    void loadFailures_data();
    void loadFailures();
    void dropDuringFifthMessage();
    void deadLine_data();
    void deadLine();
    void emptyImapHost_data();
    void emptyImapHost();
    void slotFailures_data();
    void loadFailsOnAnyException();
    void loadFailsOnAnyException_data() { slotFailures_data(); }
    void sendFailsOnAnyException();
    void sendFailsOnAnyException_data() { slotFailures_data(); }
    void outOfMemoryMidwayKeepsRowsInStep();
    void readingShowsWhatTheReaderGives_data();
    void readingShowsWhatTheReaderGives();
    void readingOutOfMemoryShowsTheBox();
    void keyboardOnTheCurrentRow_data();
    void keyboardOnTheCurrentRow();
    void rowFieldsAreCut_data();
    void rowFieldsAreCut();
    void windowsAreIndependent();
    void noServerGiven_data();
    void noServerGiven();
    void sendRefusals_data();
    void sendRefusals();
};

// The seam itself: the host as typed (trimmed) and port 993, the whole
// conversation, rows newest first, no box.
void TestZorvaMailConversation::loadOverTheSeam()
{
    Conversation c{numberedInbox(3)};
    ZorvaMail w(accessTo(c));
    w.show();
    const Outcome o = load(w, QStringLiteral("  imap.zorva.test "));
    QVERIFY2(!o.boxShown, qPrintable(o.box.text));
    QCOMPARE(c.connections, QStringList{QStringLiteral("imap.zorva.test:993")});
    VERIFY_CONVERSATION_COMPLETE(c);
    QCOMPARE(rowsOf(w), numberedRows(3, 1));
    QCOMPARE(w.messages.size(), size_t(3));
}

// Refusals as the box shows them: the server's text as it stands, never as
// rich text, and the rows that came before the failure kept.
void TestZorvaMailConversation::loadFailures_data()
{
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");

    QTest::newRow("greeting not OK, markup in it")
        << QList<QByteArray>{"S: * BYE Too many <b>connections</b> from your address"} << QStringList()
        << "The IMAP server refused the connection: Too many <b>connections</b> from your address";
    QTest::newRow("second FETCH refused")
        << (searched(8) + fetched(4, 8, numberedMessage(8))
            + QList<QByteArray>{"C: Z0005 FETCH 7 (RFC822)",
                                "S: Z0005 NO [UNAVAILABLE] Message 7 is not available right now"})
        << numberedRows(8, 8) << "The IMAP server refused FETCH: [UNAVAILABLE] Message 7 is not available right now";
}

void TestZorvaMailConversation::loadFailures()
{
    QFETCH(QList<QByteArray>, script);
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    Conversation c{script};
    ZorvaMail w(accessTo(c));
    w.show();
    const Outcome o = load(w);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, text);
    QCOMPARE(o.box.format, Qt::PlainText);
    QVERIFY(o.cursorRestored);
    VERIFY_CONVERSATION_COMPLETE(c);
    QCOMPARE(rowsOf(w), rows);
    QCOMPARE(w.messages.size(), size_t(rows.size()));
}

// The connection ends halfway through the fifth message: four rows, four
// messages, each readable; the message view keeps its text.
void TestZorvaMailConversation::dropDuringFifthMessage()
{
    QList<QByteArray> script = searched(8);
    for (int t = 4, n = 8; n >= 5; ++t, --n)
        script += fetched(t, n, numberedMessage(n));
    const QByteArray cut = fetchResponse(4, numberedMessage(4));
    script += QList<QByteArray>{"C: Z0008 FETCH 4 (RFC822)", cut.left(cut.size() - 20)};
    Conversation c{script};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.mail_view->setPlainText(QStringLiteral("before the load"));
    const Outcome o = load(w);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, QStringLiteral("The server closed the connection."));
    VERIFY_CONVERSATION_COMPLETE(c);
    QCOMPARE(rowsOf(w), numberedRows(8, 5));
    QCOMPARE(w.messages.size(), size_t(4));
    QCOMPARE(w.mail_view->toPlainText(), QStringLiteral("before the load"));
    for (int row = 0; row < 4; ++row) {
        clickRow(w, row);
        QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message %1.").arg(8 - row));
    }
}

// The window as the user has it (the clients' own limits), on a clock the
// test moves: a minute's dead spot in the middle of a load is carried
// across, and a line that never comes back ends the load in one box after
// three minutes of silence, the rows loaded before it kept.
void TestZorvaMailConversation::deadLine_data()
{
    QTest::addColumn<QByteArray>("spot");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text"); // null: no box

    QTest::newRow("a minute's dead spot") << QByteArray("~ 60000") << numberedRows(4, 1) << QString();
    QTest::newRow("the line never comes back")
        << QByteArray("~ never") << numberedRows(4, 3)
        << QStringLiteral("The connection stopped answering: nothing came from the server for 180 seconds.");
}

void TestZorvaMailConversation::deadLine()
{
    QFETCH(QByteArray, spot);
    QFETCH(QStringList, rows);
    QFETCH(QString, text);

    // After the second message's FETCH goes out, before its answer.
    QList<QByteArray> script = numberedInbox(4);
    script.insert(script.indexOf("C: Z0006 FETCH 2 (RFC822)") + 1, spot);
    Conversation c{script};
    TestClock clock;
    MailServerAccess access; // the product's limits, the test's clock
    access.imap.limits.clock = clock.source();
    access.connect = [&c, &clock](const QString &, quint16) -> std::unique_ptr<QIODevice> {
        auto device = std::make_unique<RecordedConversation>(c);
        device->setClock(&clock);
        return device;
    };
    ZorvaMail w(access);
    w.show();
    const Outcome o = load(w);
    QCOMPARE(rowsOf(w), rows);
    QCOMPARE(w.messages.size(), size_t(rows.size()));
    if (text.isNull()) {
        QVERIFY2(!o.boxShown, qPrintable(o.box.text));
        VERIFY_CONVERSATION_COMPLETE(c);
        return;
    }
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, text);
    QVERIFY(o.cursorRestored);
    QVERIFY(c.released);
    QCOMPARE(clock.elapsed(), std::chrono::milliseconds(180000));
}

// An empty host field reaches no server, and the rows of an earlier load
// are gone.
void TestZorvaMailConversation::emptyImapHost_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
}

void TestZorvaMailConversation::emptyImapHost()
{
    QFETCH(QString, host);
    Conversation c{numberedInbox(3)};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(!load(w).boxShown);
    QCOMPARE(w.mail_list->count(), 3);
    const Outcome o = load(w, host);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, QStringLiteral("No IMAP server given: enter the host name of your IMAP server."));
    QVERIFY(o.cursorRestored);
    QCOMPARE(c.connections.size(), 1); // only the first load's
    QVERIFY(rowsOf(w).isEmpty());
    QVERIFY(w.messages.empty());
}

// Whatever a load or a send meets on its way ends in the window's box,
// never in the event loop; `thrower` throws it where the connection would
// be made.
void TestZorvaMailConversation::slotFailures_data()
{
    QTest::addColumn<std::function<void()>>("thrower");
    QTest::addColumn<QString>("loadText");
    QTest::addColumn<QString>("sendText");

    QTest::newRow("UserError")
        << std::function<void()>([] { throw zorva::UserError(QStringLiteral("Could not connect to x.test port 1: no")); })
        << "Could not connect to x.test port 1: no"
        << "Could not connect to x.test port 1: no";
    QTest::newRow("std::bad_alloc") << std::function<void()>([] { throw std::bad_alloc(); })
                                    << "Not enough memory to hold the messages of this inbox."
                                    << "Not enough memory to send this message.";
    QTest::newRow("other std::exception")
        << std::function<void()>([] { throw std::runtime_error("the resolver broke"); })
        << "the resolver broke" << "the resolver broke";
    QTest::newRow("not a std::exception") << std::function<void()>([] { throw 42; })
                                          << "An unexpected failure ended the operation."
                                          << "An unexpected failure ended the operation.";
}

void TestZorvaMailConversation::loadFailsOnAnyException()
{
    QFETCH(std::function<void()>, thrower);
    QFETCH(QString, loadText);
    int calls = 0;
    ZorvaMail w(failingWith(thrower, &calls));
    w.show();
    const Outcome o = load(w);
    QCOMPARE(calls, 1);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, loadText);
    QVERIFY(o.cursorRestored);
    QVERIFY(rowsOf(w).isEmpty());
    QVERIFY(w.messages.empty());
}

void TestZorvaMailConversation::sendFailsOnAnyException()
{
    QFETCH(std::function<void()>, thrower);
    QFETCH(QString, sendText);
    int calls = 0;
    ZorvaMail w(failingWith(thrower, &calls));
    w.show();
    w.smtp_server->setText(QStringLiteral("smtp.zorva.test"));
    w.from_email->setText(QStringLiteral("user@zorva.test"));
    w.to_email->setText(QStringLiteral("bob@zorva.test"));
    w.body->setPlainText(QStringLiteral("Hi Bob"));
    const Outcome o = clickAndCloseBox(sendButton(w));
    QCOMPARE(calls, 1);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Error"));
    QCOMPARE(o.box.text, sendText);
    QVERIFY(o.cursorRestored);
    QCOMPARE(w.body->toPlainText(), QStringLiteral("Hi Bob"));
}

// A device that runs out of memory when the third FETCH goes out: the two
// rows before it stay, each with its message.
void TestZorvaMailConversation::outOfMemoryMidwayKeepsRowsInStep()
{
    class OutOfMemoryAtThirdFetch : public ConversationDevice
    {
    public:
        using ConversationDevice::ConversationDevice;

    protected:
        qint64 writeData(const char *data, qint64 size) override
        {
            if (QByteArray::fromRawData(data, int(size)).startsWith("Z0006 FETCH"))
                throw std::bad_alloc();
            return ConversationDevice::writeData(data, size);
        }
    };
    MailServerAccess access = shortLimits();
    access.connect = [](const QString &, quint16) -> std::unique_ptr<QIODevice> {
        return std::make_unique<OutOfMemoryAtThirdFetch>(numberedInbox(8));
    };
    ZorvaMail w(access);
    w.show();
    const Outcome o = load(w);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(o.box.text, QStringLiteral("Not enough memory to hold the messages of this inbox."));
    QCOMPARE(rowsOf(w), numberedRows(8, 7));
    QCOMPARE(w.messages.size(), size_t(2));
    QCOMPARE(w.messages.back().header("Subject"), QByteArray("Message 7"));
}

// The view shows what the message reader makes of the clicked message
// (the reader's own rules are tst_mimemessage's): one fixture whose text
// is deep in its tree, one whose HTML comes first.
void TestZorvaMailConversation::readingShowsWhatTheReaderGives_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::newRow("forwarded message inside multipart/mixed") << "rfc822-in-mixed.eml";
    QTest::newRow("alternative, HTML first") << "alternative-html-first.eml";
}

void TestZorvaMailConversation::readingShowsWhatTheReaderGives()
{
    QFETCH(QString, fixture);
    const QByteArray bytes = readBytes(sourcePath(QStringLiteral("tests/mail/fixtures/messages/") + fixture));
    const QString text = zorva::mail::readableText(zorva::mail::MimeEntity::parse(bytes));
    QVERIFY(!text.trimmed().isEmpty());
    // The fixture between two others: the click shows its row's message.
    Conversation c{inbox({numberedMessage(1), bytes, numberedMessage(3)})};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!load(w).boxShown);
    QCOMPARE(w.mail_list->count(), 3);
    clickRow(w, 1);
    QCOMPARE(w.mail_view->toPlainText(), asShown(text));
    clickRow(w, 0);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 3."));
}

// A click whose text cannot be made, for want of memory, shows the
// reading box, and the view keeps what it showed. The text runs out of memory in a character set of the
// test's own, whose decoder throws as an allocation that failed would.
void TestZorvaMailConversation::readingOutOfMemoryShowsTheBox()
{
    class OutOfMemoryCodec : public QTextCodec
    {
    public:
        QByteArray name() const override { return "x-zorva-out-of-memory"; }
        int mibEnum() const override { return 3999; }

    protected:
        QString convertToUnicode(const char *, int, ConverterState *) const override { throw std::bad_alloc(); }
        QByteArray convertFromUnicode(const QChar *, int, ConverterState *) const override { return QByteArray(); }
    };
    // Qt keeps every codec made until the application ends.
    static auto *codec = new OutOfMemoryCodec;
    QVERIFY(QTextCodec::codecForName("x-zorva-out-of-memory") == codec);

    const QByteArray unshowable = "From: a@example.test\r\nSubject: too big\r\n"
                                  "Content-Type: text/plain; charset=x-zorva-out-of-memory\r\n\r\nBody.\r\n";
    Conversation c{inbox({numberedMessage(1), unshowable})};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!load(w).boxShown);
    QCOMPARE(w.mail_list->count(), 2);
    clickRow(w, 1);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 1."));

    BoxText box;
    const bool shown = withModal([&] { clickRow(w, 0); },
                                 [&](QWidget *b) {
                                     box = boxText(b);
                                     b->close();
                                 },
                                 5000);
    QVERIFY(shown);
    QCOMPARE(box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(box.text, QStringLiteral("Not enough memory to show this message."));
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 1."));
}

// Each field of a row is cut at MaxRowFieldLength characters, the cut
// marked "..."; the store keeps the whole field, and the view the whole
// text.
void TestZorvaMailConversation::rowFieldsAreCut_data()
{
    const int max = ZorvaMail::MaxRowFieldLength;
    QTest::addColumn<QByteArray>("from");
    QTest::addColumn<QByteArray>("subject");
    QTest::addColumn<QString>("row");

    const QByteArray full(max, 's');
    QTest::newRow("subject as long as a row field: whole")
        << QByteArray("a@example.test") << full << QStringLiteral("a@example.test | ") + QString::fromLatin1(full);
    QTest::newRow("one character longer: cut")
        << QByteArray("a@example.test") << full + 't'
        << QStringLiteral("a@example.test | ") + QString::fromLatin1(full) + QStringLiteral("...");
    QTest::newRow("a million-character subject")
        << QByteArray("a@example.test") << QByteArray(1000000, 'm')
        << QStringLiteral("a@example.test | ") + QString(max, QLatin1Char('m')) + QStringLiteral("...");
    QTest::newRow("a long sender, a short subject")
        << QByteArray(5000, 'n') + " <n@example.test>" << QByteArray("Hi")
        << QString(max, QLatin1Char('n')) + QStringLiteral("... | Hi");
    // Counted in characters after decoding, not in bytes.
    QTest::newRow("encoded-words: cut after decoding")
        << QByteArray("a@example.test")
        << QByteArray("=?utf-8?b?") + QString(max + 5, QChar(0x00e9)).toUtf8().toBase64() + "?="
        << QStringLiteral("a@example.test | ") + QString(max, QChar(0x00e9)) + QStringLiteral("...");
}

void TestZorvaMailConversation::rowFieldsAreCut()
{
    QFETCH(QByteArray, from);
    QFETCH(QByteArray, subject);
    QFETCH(QString, row);
    const QByteArray body = QByteArray("word ").repeated(2000) + "end\r\n";
    const QByteArray message = "From: " + from + "\r\nSubject: " + subject + "\r\n\r\n" + body;
    Conversation c{inbox({message})};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    const Outcome o = load(w);
    QVERIFY2(!o.boxShown, qPrintable(o.box.text));
    QCOMPARE(rowsOf(w), QStringList{row});
    QCOMPARE(w.messages.front().header("Subject"), subject);
    clickRow(w, 0);
    QCOMPARE(w.mail_view->toPlainText(), asShown(QString::fromLatin1(body)));
}

// From the keyboard, Return or Enter on the current row reads its message
// as a click does, and again when pressed again; the arrows and Space move
// or select without reading.
void TestZorvaMailConversation::keyboardOnTheCurrentRow_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("row");      // current after the key
    QTest::addColumn<QString>("shown"); // the view's text after it
    QTest::newRow("Return") << int(Qt::Key_Return) << 1 << "Body of message 2.";
    QTest::newRow("Enter") << int(Qt::Key_Enter) << 1 << "Body of message 2.";
    QTest::newRow("Down") << int(Qt::Key_Down) << 2 << "";
    QTest::newRow("Up") << int(Qt::Key_Up) << 0 << "";
    QTest::newRow("Space") << int(Qt::Key_Space) << 1 << "";
}

void TestZorvaMailConversation::keyboardOnTheCurrentRow()
{
    QFETCH(int, key);
    QFETCH(int, row);
    QFETCH(QString, shown);
    Conversation c{numberedInbox(3)};
    ZorvaMail w(accessTo(c));
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QVERIFY(!load(w).boxShown);
    QCOMPARE(w.mail_list->count(), 3);
    w.activateWindow();
    w.mail_list->setFocus(Qt::TabFocusReason);
    QVERIFY(QTest::qWaitForWindowActive(&w));
    w.mail_list->setCurrentRow(1);
    QTest::keyClick(w.mail_list, Qt::Key(key));
    QCOMPARE(w.mail_list->currentRow(), row);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), shown);
    if (!shown.isEmpty()) {
        // Pressed again on another row, it reads that one.
        w.mail_list->setCurrentRow(0);
        QTest::keyClick(w.mail_list, Qt::Key(key));
        QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 3."));
    }
}

// Two windows each with their own fields, store and connection: a load in
// one leaves the other as it was.
void TestZorvaMailConversation::windowsAreIndependent()
{
    Conversation first{numberedInbox(3)};
    Conversation second{numberedInbox(8)};
    ZorvaMail w(accessTo(first));
    ZorvaMail other(accessTo(second));
    w.show();
    other.show();
    QVERIFY(!load(other, QStringLiteral("other.zorva.test")).boxShown);
    const Outcome o = load(w);
    QVERIFY2(!o.boxShown, qPrintable(o.box.text));
    QCOMPARE(rowsOf(w), numberedRows(3, 1));
    QCOMPARE(rowsOf(other), numberedRows(8, 1));
    QCOMPARE(other.messages.size(), size_t(8));
    QCOMPARE(other.imap_server->text(), QStringLiteral("other.zorva.test"));
    QCOMPARE(first.connections, QStringList{QStringLiteral("imap.zorva.test:993")});
    QCOMPARE(second.connections, QStringList{QStringLiteral("other.zorva.test:993")});
}

// An empty SMTP server field: the box says what to do, no connection is
// asked for, and every field keeps what was typed.
void TestZorvaMailConversation::noServerGiven_data()
{
    QTest::addColumn<QString>("host");
    QTest::newRow("empty") << "";
    QTest::newRow("blanks") << "   ";
}

void TestZorvaMailConversation::noServerGiven()
{
    QFETCH(QString, host);
    Conversation c;
    ZorvaMail w(accessTo(c));
    w.show();
    w.smtp_server->setText(host);
    w.from_email->setText(QStringLiteral("user@zorva.test"));
    w.password->setText(QStringLiteral("pw"));
    w.to_email->setText(QStringLiteral("bob@zorva.test"));
    w.subject->setText(QStringLiteral("Hello"));
    w.body->setPlainText(QStringLiteral("Hi Bob"));
    const Outcome o = clickAndCloseBox(sendButton(w));
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Error"));
    QCOMPARE(o.box.text, QStringLiteral("No SMTP server given: type the host name of your mail server into the "
                                        "smtpserver field."));
    QVERIFY(o.cursorRestored);
    QVERIFY(c.connections.isEmpty());
    QCOMPARE(w.smtp_server->text(), host);
    QCOMPARE(w.from_email->text(), QStringLiteral("user@zorva.test"));
    QCOMPARE(w.password->text(), QStringLiteral("pw"));
    QCOMPARE(w.to_email->text(), QStringLiteral("bob@zorva.test"));
    QCOMPARE(w.subject->text(), QStringLiteral("Hello"));
    QCOMPARE(w.body->toPlainText(), QStringLiteral("Hi Bob"));
}

// Sends the server refuses, or the window ends itself, as the box shows
// them; the conversation shows what went over the wire and that nothing
// more did (no credential before STARTTLS, no envelope after a refusal, no
// QUIT after a failure).
void TestZorvaMailConversation::sendRefusals_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<QList<QByteArray>>("script");
    QTest::addColumn<QString>("text");

    QTest::newRow("no STARTTLS: nothing after EHLO")
        << "bob@zorva.test"
        << QList<QByteArray>{"S: 220 smtp.zorva.test ESMTP", "C: EHLO client.test", "S: 250-smtp.zorva.test",
                             "S: 250 AUTH PLAIN"}
        << "The server does not offer STARTTLS, so the connection cannot be encrypted. Nothing was sent.";
    QTest::newRow("wrong password: the server's code and text")
        << "bob@zorva.test"
        << (smtpUpToLogin() + QList<QByteArray>{"S: 535 5.7.8 Authentication credentials invalid"})
        << "The server refused the login: 535 5.7.8 Authentication credentials invalid";
    const QString refused = QStringLiteral("The server refused every recipient: <>: 501 5.1.3 Bad recipient address syntax");
    QTest::newRow("empty To") << "" << emptyRecipientRefused() << refused;
    QTest::newRow("To with a trailing comma") << "bob@zorva.test," << emptyRecipientRefused() << refused;
    QTest::newRow("To with a semicolon") << "bob@zorva.test; carol@zorva.test" << emptyRecipientRefused()
                                         << refused;
    QTest::newRow("To of two addresses, only a blank between")
        << "bob@zorva.test carol@zorva.test" << emptyRecipientRefused() << refused;
    // Checked after the login, before MAIL FROM: the server sees no envelope.
    QTest::newRow("non-ASCII recipient") << QStringLiteral("bob@zorva.test, b\u00f8b@zorva.test") << smtpLoggedIn()
                                         << QStringLiteral("The address \"b\u00f8b@zorva.test\" holds non-ASCII "
                                                           "characters; it cannot be sent.");
}

void TestZorvaMailConversation::sendRefusals()
{
    QFETCH(QString, to);
    QFETCH(QList<QByteArray>, script);
    QFETCH(QString, text);
    Conversation c(script);
    ZorvaMail w(accessTo(c));
    w.show();
    w.smtp_server->setText(QStringLiteral("smtp.zorva.test"));
    w.from_email->setText(QStringLiteral("user@zorva.test"));
    w.password->setText(QStringLiteral("pw"));
    w.to_email->setText(to);
    w.subject->setText(QStringLiteral("Hello"));
    w.body->setPlainText(QStringLiteral("Hi Bob"));
    const Outcome o = clickAndCloseBox(sendButton(w));
    QCOMPARE(c.connections, QStringList{QStringLiteral("smtp.zorva.test:587")});
    VERIFY_CONVERSATION_COMPLETE(c);
    QVERIFY(o.boxShown);
    QCOMPARE(o.box.title, QStringLiteral("Error"));
    QCOMPARE(o.box.text, text);
    QCOMPARE(o.box.format, Qt::PlainText);
    QVERIFY(o.cursorRestored);
    QCOMPARE(w.to_email->text(), to);
    QCOMPARE(w.password->text(), QStringLiteral("pw"));
    QCOMPARE(w.body->toPlainText(), QStringLiteral("Hi Bob"));
}

ZORVA_TEST_MAIN(TestZorvaMailConversation)
#include "tst_zorvamail_conversation.moc"
