// Sending from the mail window (send_mail) to real SMTP servers on
// loopback addresses: what the server received, byte for byte; the
// envelope; and the failures only a real socket shows. The conversation's
// refusals, and a send that never reaches a server, run in-process in
// tst_zorvamail_conversation.

#include "common/documenttext.h"
#include "mail/window/zorvamail.h"
#include "readbackcases.h"
#include "smtptestsupport.h"
#include "testsupport.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

using namespace zorva::test;
using namespace zorva::mailtest;

namespace {

const QString server = loopback::smtpSend.host();

struct Fields
{
    QString smtp = server;
    QString from = smtpUser();
    QString password = smtpPassword();
    QString to = QStringLiteral("bob@zorva.test");
    QString subject = QStringLiteral("Hello");
    QString body = QStringLiteral("Hi Bob");
};

void fill(ZorvaMail &w, const Fields &f)
{
    w.smtp_server->setText(f.smtp);
    w.from_email->setText(f.from);
    w.password->setText(f.password);
    w.to_email->setText(f.to);
    w.subject->setText(f.subject);
    w.body->setPlainText(f.body);
}

// Every field still holds what was typed.
bool unchanged(const ZorvaMail &w, const Fields &f)
{
    return w.smtp_server->text() == f.smtp && w.from_email->text() == f.from && w.password->text() == f.password
           && w.to_email->text() == f.to && w.subject->text() == f.subject
           && zorva::documentText(*w.body->document()) == f.body;
}

struct Outcome
{
    bool boxShown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    bool parentIsWindow = false;
    bool cursorRestored = false;
    int boxes = 0;
};

// Clicks "Send Email" and closes the box that follows, noting what it was.
Outcome send(ZorvaMail &w)
{
    Outcome o;
    auto *button = w.findChild<QPushButton *>();
    for (auto *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Send Email"))
            button = b;
    }
    o.boxShown = withModal([&] { button->click(); },
                           [&](QWidget *box) {
                               ++o.boxes;
                               const BoxText t = boxText(box);
                               o.title = t.title;
                               o.text = t.text;
                               if (auto *mb = qobject_cast<QMessageBox *>(box))
                                   o.icon = mb->icon();
                               o.modal = box->isModal();
                               o.parentIsWindow = box->parentWidget() == &w;
                               o.cursorRestored = QApplication::overrideCursor() == nullptr;
                               box->close();
                           },
                           60000);
    return o;
}

#define VERIFY_SUCCESS(outcome)                                                                          \
    do {                                                                                           \
        const Outcome &o_ = (outcome); /* evaluated once: it may be a send */                       \
        QVERIFY2(o_.boxShown, "no box after sending");                                            \
        QCOMPARE(o_.title, QStringLiteral("Success"));                                            \
        QCOMPARE(o_.text, QStringLiteral("Email sent successfully!"));                            \
        QCOMPARE(o_.icon, QMessageBox::Information);                                              \
        QVERIFY(o_.parentIsWindow);                                                               \
        QVERIFY(o_.cursorRestored);                                                               \
    } while (0)

#define VERIFY_ERROR(outcome)                                                                            \
    do {                                                                                           \
        const Outcome &o_ = (outcome); /* evaluated once: it may be a send */                       \
        QVERIFY2(o_.boxShown, "no box after sending");                                            \
        QCOMPARE(o_.title, QStringLiteral("Error"));                                              \
        QCOMPARE(o_.icon, QMessageBox::Critical);                                                 \
        QVERIFY(o_.modal);                                                                        \
        QVERIFY(o_.parentIsWindow);                                                               \
        QVERIFY(o_.cursorRestored);                                                               \
    } while (0)

// The boundary is "=" x15, nineteen digits, "==" (36 characters).
const QRegularExpression boundaryLine(
    QStringLiteral("^Content-Type: multipart/mixed; boundary=\"(={15}[0-9]{19}==)\"\r\n"));

// Date and Message-ID, the first two lines of every message; their values
// are the read-back table's to check (standardReader).
const QRegularExpression originLines(QStringLiteral("^Date: [^\r\n]+\r\nMessage-ID: <[^\r\n]+>\r\n"));

// The message without those two lines; nothing when they are not there.
QByteArray withoutOrigin(const QByteArray &message)
{
    const auto m = originLines.match(QString::fromLatin1(message));
    return m.hasMatch() ? message.mid(m.capturedLength()) : QByteArray();
}

// The whole message as it must arrive, from its parts.
QByteArray expected(const QByteArray &boundary, const QByteArray &from, const QByteArray &to,
                    const QByteArray &subject, const QByteArray &charset, const QByteArray &content)
{
    const QByteArray cte = charset == "us-ascii" ? "7bit" : "base64";
    return "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n"
           "MIME-Version: 1.0\r\n"
           "From: " + from + "\r\n"
           "To: " + to + "\r\n"
           "Subject: " + subject + "\r\n"
           "\r\n"
           "--" + boundary + "\r\n"
           "Content-Type: text/plain; charset=\"" + charset + "\"\r\n"
           "MIME-Version: 1.0\r\n"
           "Content-Transfer-Encoding: " + cte + "\r\n"
           "\r\n"
           + content + "\r\n"
           "--" + boundary + "--\r\n";
}

QByteArray boundaryOf(const QByteArray &message)
{
    const auto m = boundaryLine.match(QString::fromLatin1(withoutOrigin(message)));
    return m.hasMatch() ? m.captured(1).toLatin1() : QByteArray();
}

// RFC 2047 encoded-words of one header line, decoded; nothing when the
// line is not exactly one lower-case utf-8 word of the given encoding.
std::optional<QByteArray> decodeWord(const QByteArray &word, char encoding)
{
    const QByteArray prefix = QByteArray("=?utf-8?") + encoding + '?';
    if (!word.startsWith(prefix) || !word.endsWith("?=") || word.size() < prefix.size() + 2)
        return std::nullopt;
    const QByteArray text = word.mid(prefix.size(), word.size() - prefix.size() - 2);
    if (text.contains('?') || text.contains(' '))
        return std::nullopt;
    if (encoding == 'b') {
        const auto r = QByteArray::fromBase64Encoding(text, QByteArray::AbortOnBase64DecodingErrors);
        return r ? std::optional<QByteArray>(*r) : std::nullopt;
    }
    QByteArray out;
    for (int i = 0; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c == '_') {
            out += ' ';
        } else if (c == '=') {
            if (i + 2 >= text.size())
                return std::nullopt;
            out += QByteArray::fromHex(text.mid(i + 1, 2));
            i += 2;
        } else {
            out += c;
        }
    }
    return out;
}

// Splits a message into its header block (lines with CR LF) and the rest.
QList<QByteArray> headerLines(const QByteArray &message, QByteArray *rest)
{
    QList<QByteArray> lines;
    int at = 0;
    for (;;) {
        const int end = message.indexOf("\r\n", at);
        if (end < 0)
            break;
        const QByteArray line = message.mid(at, end + 2 - at);
        at = end + 2;
        if (line == "\r\n") {
            *rest = line + message.mid(at);
            return lines;
        }
        lines << line;
    }
    *rest = message.mid(at);
    return lines;
}

} // namespace

class TestSmtpSend : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QVERIFY(trustTestCa()); }

    void message_data();
    void message();
    void headerField_data();
    void headerField();
    void sendAgain();
    void standardReader_data() { readBackTable(); }
    void standardReader();

    void recipientsInOrder();
    void displayNameFrom();

    void faults_data();
    void faults();
    void slowReplyToTheFinalDot();
};

// What the server received through the window, byte for byte: the Subject
// and the text of the Message field as the builder gets them from the
// widgets (the builder's own rules, such as the "From " quoting and the
// base64 lines, are tst_mimebuilder's exactBytes).
void TestSmtpSend::message_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("ascii text, line breaks as CR LF")
        << QStringLiteral("Plans") << QStringLiteral("Hello Bob,\nsee you at 5.\n-- \nAlice") << QByteArray("us-ascii")
        << QByteArray("Hello Bob,\r\nsee you at 5.\r\n-- \r\nAlice");
    QTest::newRow("one accented letter: utf-8 in base64 of CR LF lines, no '>'")
        << QStringLiteral("Cafe") << QStringLiteral("From here, caf\u00e9\nFrom there") << QByteArray("utf-8")
        << QByteArray("RnJvbSBoZXJlLCBjYWbDqQ0KRnJvbSB0aGVyZQ==");
    QTest::newRow("empty subject and empty body") << QString() << QString() << QByteArray("us-ascii") << QByteArray();
    QTest::newRow("trailing line break kept")
        << QStringLiteral("Trail") << QStringLiteral("line\n") << QByteArray("us-ascii") << QByteArray("line\r\n");
    // The editor's own characters, not its plain-text rendering: a
    // no-break space stays one, a line separator is no line break.
    QTest::newRow("no-break space and line separator as typed")
        << QStringLiteral("Typed") << QStringLiteral("a\u00a0b\u2028c") << QByteArray("utf-8")
        << QByteArray("YcKgYuKAqGM=");
    const QString longLine = QStringLiteral("word ").repeated(60).trimmed();
    QTest::newRow("a long line is not rewrapped")
        << QStringLiteral("Long") << longLine << QByteArray("us-ascii") << longLine.toLatin1();
}

void TestSmtpSend::message()
{
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QByteArray, charset);
    QFETCH(QByteArray, content);

    ZorvaMail w;
    w.show();
    Fields f;
    f.subject = subject;
    f.body = body;
    fill(w, f);
    SmtpSpool spool(server);

    const Outcome o = send(w);
    VERIFY_SUCCESS(o);
    QVERIFY(unchanged(w, f));

    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    const QByteArray &data = got.first().data;
    const QByteArray boundary = boundaryOf(data);
    QVERIFY2(!boundary.isEmpty(), data.left(120).constData());
    QCOMPARE(withoutOrigin(data), expected(boundary, f.from.toLatin1(), f.to.toLatin1(), subject.toLatin1(), charset, content));
}

// A typed field that the builder must encode reaches the header whole: the
// field, unfolded and its encoded-words decoded, reads as typed, and the
// rest of the message is as for plain fields. How the builder folds and
// encodes (line lengths, B or Q, commas) is tst_mimebuilder's table.
void TestSmtpSend::headerField_data()
{
    QTest::addColumn<QString>("field"); // "From" or "Subject"
    QTest::addColumn<QString>("value");

    QTest::newRow("non-ascii Subject")
        << QStringLiteral("Subject") << QStringLiteral("\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ba\u03b1\u03b9 \u0386\u03bb\u03c6\u03b1");
    QTest::newRow("non-ascii display name in From")
        << QStringLiteral("From") << QStringLiteral("Ren\u00e9e Dubois-Fontaine of Accounts <alice@zorva.test>");
}

void TestSmtpSend::headerField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);

    ZorvaMail w;
    w.show();
    Fields f;
    if (field == QLatin1String("From"))
        f.from = value;
    else
        f.subject = value;
    fill(w, f);
    SmtpSpool spool(server);

    const Outcome o = send(w);
    VERIFY_SUCCESS(o);
    QVERIFY(unchanged(w, f));
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    const QByteArray data = got.first().data;

    QByteArray rest;
    const QList<QByteArray> lines = headerLines(data, &rest);
    const QByteArray name = field.toLatin1() + ": ";
    int first = -1;
    for (int i = 0; i < lines.size(); ++i) {
        if (lines.at(i).startsWith(name))
            first = i;
    }
    QVERIFY2(first >= 0, data.constData());
    int last = first;
    while (last + 1 < lines.size() && (lines.at(last + 1).startsWith(' ') || lines.at(last + 1).startsWith('\t')))
        ++last;

    // Unfolded, then read as a reader would: each encoded-word decoded, the
    // blank between two encoded-words dropped, anything else as it stands.
    QByteArray unfolded;
    for (int i = first; i <= last; ++i)
        unfolded += lines.at(i).chopped(2);
    QByteArray read;
    bool afterWord = false;
    for (const QByteArray &token : unfolded.mid(name.size()).split(' ')) {
        const char encoding = token.startsWith("=?utf-8?b?") ? 'b' : token.startsWith("=?utf-8?q?") ? 'q' : 0;
        const auto word = encoding ? decodeWord(token, encoding) : std::nullopt;
        QVERIFY2(!encoding || word, token.constData());
        if (!read.isEmpty() && !(word && afterWord))
            read += ' ';
        read += word ? *word : token;
        afterWord = bool(word);
    }
    QVERIFY2(read != unfolded.mid(name.size()), "the value went into the header unencoded");
    QCOMPARE(QString::fromUtf8(read), value);

    // The rest of the message, exactly.
    const QByteArray boundary = boundaryOf(data);
    QVERIFY(!boundary.isEmpty());
    QByteArray normalized;
    for (int i = 0; i < lines.size(); ++i) {
        if (i == first)
            normalized += name + value.toUtf8() + "\r\n";
        else if (i < first || i > last)
            normalized += lines.at(i);
    }
    normalized += rest;
    QCOMPARE(withoutOrigin(normalized),
             expected(boundary, f.from.toUtf8(), f.to.toUtf8(), f.subject.toUtf8(), "us-ascii", "Hi Bob"));
}

// The read-back table through the window and the recording server: the
// envelope, the wire form (CR LF only, no line over 998 octets) and what a
// standard reader makes of the message as it arrived.
void TestSmtpSend::standardReader()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, fromAddresses);
    QFETCH(QStringList, toAddresses);

    ZorvaMail w;
    w.show();
    Fields f;
    f.from = from;
    f.to = to;
    f.subject = subject;
    f.body = body;
    fill(w, f);
    SmtpSpool spool(server);
    const QDateTime sentAfter = QDateTime::currentDateTime();
    VERIFY_SUCCESS(send(w));
    const QDateTime sentBefore = QDateTime::currentDateTime();
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    const QByteArray &data = got.first().data;
    QCOMPARE(got.first().meta.value(QStringLiteral("mail_from")).toString(), fromAddresses.first());
    QCOMPARE(got.first().meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), toAddresses);
    QCOMPARE(data.count('\n'), data.count("\r\n"));
    QCOMPARE(data.count('\r'), data.count("\r\n"));
    for (const QByteArray &line : data.split('\n'))
        QVERIFY2(line.size() <= 998 + 1, line.left(80).constData());
    verifyReadBack(data, sentAfter, sentBefore);
}

// "Send Email" again sends the same message again, with a new boundary,
// date line and Message-ID.
void TestSmtpSend::sendAgain()
{
    ZorvaMail w;
    w.show();
    Fields f;
    fill(w, f);
    SmtpSpool spool(server);
    VERIFY_SUCCESS(send(w));
    VERIFY_SUCCESS(send(w));
    QVERIFY(unchanged(w, f));
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 2);
    const QByteArray b0 = boundaryOf(got.at(0).data);
    const QByteArray b1 = boundaryOf(got.at(1).data);
    QVERIFY(!b0.isEmpty() && !b1.isEmpty());
    QVERIFY(b0 != b1);
    QCOMPARE(withoutOrigin(QByteArray(got.at(1).data).replace(b1, b0)), withoutOrigin(got.at(0).data));
}

void TestSmtpSend::recipientsInOrder()
{
    ZorvaMail w;
    Fields f;
    f.to = QStringLiteral("carol@zorva.test, Bob Example <bob@zorva.test>");
    fill(w, f);
    SmtpSpool spool(server);
    VERIFY_SUCCESS(send(w));
    const auto session = spool.newSession();
    QVERIFY(session);
    QCOMPARE(commandsOf(*session, QStringLiteral("RCPT")),
             QStringList({QStringLiteral("RCPT TO:<carol@zorva.test>"), QStringLiteral("RCPT TO:<bob@zorva.test>")}));
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().meta.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(),
             QStringList({QStringLiteral("carol@zorva.test"), QStringLiteral("bob@zorva.test")}));
    // The To field keeps the text as typed.
    QVERIFY(got.first().data.contains("\r\nTo: carol@zorva.test, Bob Example <bob@zorva.test>\r\n"));
}

void TestSmtpSend::displayNameFrom()
{
    ZorvaMail w;
    Fields f;
    f.from = QStringLiteral("Alice Example <alice@zorva.test>");
    fill(w, f);
    SmtpSpool spool(server);
    VERIFY_SUCCESS(send(w));
    QVERIFY(unchanged(w, f));
    const auto got = spool.newMessages();
    QCOMPARE(got.size(), 1);
    QCOMPARE(got.first().meta.value(QStringLiteral("mail_from")).toString(), QStringLiteral("alice@zorva.test"));
    // The login is the address; the From field keeps the whole text.
    QCOMPARE(got.first().meta.value(QStringLiteral("auth_login")).toString(), smtpUser());
    QVERIFY(got.first().data.contains("\r\nFrom: Alice Example <alice@zorva.test>\r\n"));
}

// Failures only a real socket shows: certificates the client must refuse,
// and no server at all. Each case with a peer starts its own on the given
// address. (The conversation's refusals run in-process in tst_smtpclient.)
void TestSmtpSend::faults_data()
{
    QTest::addColumn<loopback::Endpoint>("at");
    QTest::addColumn<QString>("cert"); // empty: no peer at all
    QTest::addColumn<QString>("textPart");

    QTest::newRow("untrusted certificate") << loopback::sendRogue << QStringLiteral("rogue") << QStringLiteral("TLS");
    QTest::newRow("certificate for another name") << loopback::sendWrongName << QStringLiteral("wrongname")
                                                  << QStringLiteral("host name");
    QTest::newRow("nothing listening") << loopback::smtpNobody << QString() << loopback::smtpNobody.host();
}

void TestSmtpSend::faults()
{
    QFETCH(loopback::Endpoint, at);
    QFETCH(QString, cert);
    QFETCH(QString, textPart);

    std::unique_ptr<SmtpPeer> peer;
    if (!cert.isEmpty()) {
        peer = std::make_unique<SmtpPeer>(at, QStringList(), cert);
        QVERIFY2(peer->start(), qPrintable(peer->error()));
    }
    ZorvaMail w;
    Fields f;
    f.smtp = at.host();
    fill(w, f);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QCOMPARE(o.boxes, 1);
    QVERIFY(unchanged(w, f));
    QVERIFY2(o.text.contains(textPart, Qt::CaseInsensitive), qPrintable(o.text));
    if (peer) {
        const QStringList log = peer->log();
        // The handshake failed: no login and no QUIT went over it.
        QVERIFY(log.filter(QRegularExpression(QStringLiteral("^AUTH "))).isEmpty());
        QVERIFY(!log.contains(QStringLiteral("QUIT")));
    }
}

// A server may take minutes to confirm the message (RFC 5321 section
// 4.5.3.2.6); one that answers after half a minute still counts as having
// taken it. (Nine minutes, beyond every other wait's three, are run on a
// clock of the test's own in tst_smtpclient.)
void TestSmtpSend::slowReplyToTheFinalDot()
{
    SmtpPeer peer(loopback::sendSlowDot, {QStringLiteral("--delay"), QStringLiteral("dot=32")});
    QVERIFY2(peer.start(), qPrintable(peer.error()));
    ZorvaMail w;
    Fields f;
    f.smtp = loopback::sendSlowDot.host();
    fill(w, f);
    const Outcome o = send(w);
    VERIFY_SUCCESS(o);
    QVERIFY(!peer.log().filter(QStringLiteral("DATA-END")).isEmpty());
}

ZORVA_TEST_MAIN(TestSmtpSend)
#include "tst_zorvamail_send.moc"
