// Sending from the mail window (send_mail) to real SMTP servers on
// loopback addresses: what the server received, byte for byte; the
// envelope; and the box every failure ends in.

#include "readbackcases.h"
#include "smtptestsupport.h"
#include "testsupport.h"
#include "zorvamail.h"

#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextEdit>

using namespace zorva::test;

namespace {

const QString server = loopback::smtpSend.host();            // normal
const QString plainServer = loopback::smtpNoStartTls.host(); // no STARTTLS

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
           && w.to_email->text() == f.to && w.subject->text() == f.subject && w.body->toPlainText() == f.body;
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
    void unreadableTo_data();
    void unreadableTo();
    void nonAsciiEnvelopeAddress();

    void noStartTls();
    void wrongPassword();
    void noServerGiven();
    void faults_data();
    void faults();
    void slowReplyToTheFinalDot();
};

// What the server received through the window, byte for byte.
void TestSmtpSend::message_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("body");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("ascii text, line breaks as CR LF")
        << QStringLiteral("Plans") << QStringLiteral("Hello Bob,\nsee you at 5.\n-- \nAlice") << QByteArray("us-ascii")
        << QByteArray("Hello Bob,\r\nsee you at 5.\r\n-- \r\nAlice");
    QTest::newRow("'From ' lines get '>', other near-misses do not")
        << QStringLiteral("Quote")
        << QStringLiteral("From here\nfrom lower case\n From after a blank\nFromage\nFrom\nFrom  two blanks")
        << QByteArray("us-ascii")
        << QByteArray(">From here\r\nfrom lower case\r\n From after a blank\r\nFromage\r\nFrom\r\n>From  two blanks");
    QTest::newRow("one accented letter: utf-8 in base64 of CR LF lines, no '>'")
        << QStringLiteral("Cafe") << QStringLiteral("From here, caf\u00e9\nFrom there") << QByteArray("utf-8")
        << QByteArray("RnJvbSBoZXJlLCBjYWbDqQ0KRnJvbSB0aGVyZQ==");
    QTest::newRow("longer utf-8 text: base64 lines of 76")
        << QStringLiteral("Gruss") << QStringLiteral("Gr\u00fc\u00dfe aus K\u00f6ln!\n").repeated(5) << QByteArray("utf-8")
        << QByteArray("R3LDvMOfZSBhdXMgS8O2bG4hDQpHcsO8w59lIGF1cyBLw7ZsbiENCkdyw7zDn2UgYXVzIEvDtmxu\r\n"
                      "IQ0KR3LDvMOfZSBhdXMgS8O2bG4hDQpHcsO8w59lIGF1cyBLw7ZsbiENCg==");
    QTest::newRow("empty subject and empty body") << QString() << QString() << QByteArray("us-ascii") << QByteArray();
    QTest::newRow("lines starting with dots survive the transparency")
        << QStringLiteral("Dots") << QStringLiteral(".hidden\n..two\n.\nend.\n.") << QByteArray("us-ascii")
        << QByteArray(".hidden\r\n..two\r\n.\r\nend.\r\n.");
    QTest::newRow("trailing line break kept")
        << QStringLiteral("Trail") << QStringLiteral("line\n") << QByteArray("us-ascii") << QByteArray("line\r\n");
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

// Header fields whose lines are the builder's to choose within the rules:
// checked line by line, then the message is compared whole with that field
// put back as one plain line.
void TestSmtpSend::headerField_data()
{
    QTest::addColumn<QString>("field"); // "From", "To" or "Subject"
    QTest::addColumn<QString>("value");
    // "fold", "comma-fold", "b", "q"; "name-b", "name-q": the display name
    // as encoded-words, the address as typed
    QTest::addColumn<QString>("form");

    QTest::newRow("long ascii subject folded at blanks")
        << QStringLiteral("Subject")
        << QStringLiteral("The quarterly report on the northern warehouse, with the figures for "
                          "April, May and June, and what we plan to change before the winter")
        << QStringLiteral("fold");
    QStringList many;
    for (const char *name : {"bob", "carol", "dave", "erin", "frank", "grace", "heidi", "ivan"})
        many << QStringLiteral("%1@zorva.test").arg(QLatin1String(name));
    QTest::newRow("long To folded after commas")
        << QStringLiteral("To") << many.join(QStringLiteral(", ")) << QStringLiteral("comma-fold");
    QTest::newRow("non-ascii subject, B shorter")
        << QStringLiteral("Subject") << QStringLiteral("\u03a9\u03bc\u03ad\u03b3\u03b1 \u03ba\u03b1\u03b9 \u0386\u03bb\u03c6\u03b1")
        << QStringLiteral("b");
    QTest::newRow("non-ascii subject, Q shorter")
        << QStringLiteral("Subject") << QStringLiteral("Caf\u00e9 au lait on Friday afternoon") << QStringLiteral("q");
    QTest::newRow("long non-ascii subject, several words")
        << QStringLiteral("Subject")
        << QStringLiteral("\u041f\u0440\u0438\u0432\u0435\u0442 ").repeated(12).trimmed() << QStringLiteral("b");
    QTest::newRow("non-ascii display name: only the name encoded, B")
        << QStringLiteral("From")
        << QStringLiteral("\u0396\u03c9\u03ae \u03a0\u03b1\u03c0\u03b1\u03b4\u03bf\u03c0\u03bf\u03cd\u03bb\u03bf\u03c5 <alice@zorva.test>")
        << QStringLiteral("name-b");
    QTest::newRow("non-ascii display name: only the name encoded, Q")
        << QStringLiteral("From") << QStringLiteral("Ren\u00e9e Dubois-Fontaine of Accounts <alice@zorva.test>")
        << QStringLiteral("name-q");
}

void TestSmtpSend::headerField()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, form);

    ZorvaMail w;
    w.show();
    Fields f;
    if (field == QLatin1String("From"))
        f.from = value;
    else if (field == QLatin1String("To"))
        f.to = value;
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

    QByteArray unfolded;
    QByteArray decoded;
    for (int i = first; i <= last; ++i) {
        QByteArray line = lines.at(i);
        QVERIFY(line.endsWith("\r\n"));
        line.chop(2);
        QVERIFY2(line.size() <= 78, line.constData());
        unfolded += line;
        if (form.startsWith(QLatin1String("name-"))) {
            QVERIFY2(i == first || line.startsWith(' '), line.constData());
        } else if (form == QLatin1String("b") || form == QLatin1String("q")) {
            // One encoded-word on each line, nothing else.
            const QByteArray word = i == first ? line.mid(name.size()) : line.mid(1);
            QVERIFY2(i == first || (line.startsWith(' ') && !word.startsWith(' ')), line.constData());
            const auto bytes = decodeWord(word, form.at(0).toLatin1());
            QVERIFY2(bytes, word.constData());
            // A word never splits a character.
            QVERIFY2(QString::fromUtf8(*bytes).toUtf8() == *bytes && !QString::fromUtf8(*bytes).contains(QChar(0xfffd)),
                     word.constData());
            decoded += *bytes;
        } else if (form == QLatin1String("comma-fold") && i < last) {
            QVERIFY2(line.endsWith(','), line.constData());
        }
    }
    if (form.startsWith(QLatin1String("name-"))) {
        // Encoded-words a blank apart, then the address in its brackets.
        const QByteArray unfoldedValue = unfolded.mid(name.size());
        const int angle = value.indexOf(QLatin1String(" <"));
        const QByteArray address = value.mid(angle).toLatin1();
        QVERIFY2(unfoldedValue.endsWith(address), unfoldedValue.constData());
        for (const QByteArray &word : unfoldedValue.chopped(address.size()).split(' ')) {
            const auto bytes = decodeWord(word, form.at(5).toLatin1());
            QVERIFY2(bytes, word.constData());
            decoded += *bytes;
        }
        QCOMPARE(QString::fromUtf8(decoded), value.left(angle));
    } else if (form == QLatin1String("b") || form == QLatin1String("q")) {
        QCOMPARE(QString::fromUtf8(decoded), value);
    } else {
        QVERIFY2(last > first, "the value was not folded");
        QCOMPARE(unfolded, name + value.toLatin1());
    }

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

// A To text that does not read as one address per comma-separated item
// becomes the single empty recipient, which the server refuses.
void TestSmtpSend::unreadableTo_data()
{
    QTest::addColumn<QString>("to");
    QTest::newRow("empty") << QString();
    QTest::newRow("trailing comma") << QStringLiteral("bob@zorva.test,");
    QTest::newRow("semicolon") << QStringLiteral("bob@zorva.test; carol@zorva.test");
    QTest::newRow("two addresses, only a blank between")
        << QStringLiteral("bob@zorva.test carol@zorva.test");
}

void TestSmtpSend::unreadableTo()
{
    QFETCH(QString, to);
    ZorvaMail w;
    Fields f;
    f.to = to;
    fill(w, f);
    SmtpSpool spool(server);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QVERIFY(unchanged(w, f));
    // The server's own refusal, code and text.
    QVERIFY2(o.text.contains(QRegularExpression(QStringLiteral("\\b5[0-9][0-9] .*(Syntax|address)"))), qPrintable(o.text));
    const auto session = spool.newSession();
    QVERIFY(session);
    QCOMPARE(commandsOf(*session, QStringLiteral("AUTH")).size(), 1);
    QCOMPARE(commandsOf(*session, QStringLiteral("RCPT")), QStringList{QStringLiteral("RCPT TO:<>")});
    QCOMPARE(commandsOf(*session, QStringLiteral("RSET")).size(), 1);
    QVERIFY(commandsOf(*session, QStringLiteral("DATA")).isEmpty());
    QVERIFY(commandsOf(*session, QStringLiteral("QUIT")).isEmpty());
    QVERIFY(spool.newMessages().isEmpty());
}

// Checked after the login, before MAIL FROM: the server sees no envelope.
void TestSmtpSend::nonAsciiEnvelopeAddress()
{
    ZorvaMail w;
    Fields f;
    f.to = QStringLiteral("bob@zorva.test, b\u00f8b@zorva.test");
    fill(w, f);
    SmtpSpool spool(server);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QVERIFY2(o.text.contains(QStringLiteral("b\u00f8b@zorva.test")), qPrintable(o.text));
    const auto session = spool.newSession();
    QVERIFY(session);
    QCOMPARE(commandsOf(*session, QStringLiteral("AUTH")).size(), 1);
    QVERIFY(commandsOf(*session, QStringLiteral("MAIL")).isEmpty());
    QVERIFY(spool.newMessages().isEmpty());
}

// No credential leaves the machine without encryption.
void TestSmtpSend::noStartTls()
{
    ZorvaMail w;
    Fields f;
    f.smtp = plainServer;
    fill(w, f);
    SmtpSpool spool(plainServer);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QVERIFY(unchanged(w, f));
    QVERIFY2(o.text.contains(QStringLiteral("STARTTLS")), qPrintable(o.text));
    const auto session = spool.newSession();
    QVERIFY(session);
    // EHLO, and then nothing: no AUTH, no envelope.
    QCOMPARE(session->size(), 1);
    QVERIFY(session->first().startsWith(QStringLiteral("EHLO ")));
    QVERIFY(spool.newMessages().isEmpty());
}

void TestSmtpSend::wrongPassword()
{
    ZorvaMail w;
    Fields f;
    f.password = QStringLiteral("not-the-password");
    fill(w, f);
    SmtpSpool spool(server);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QVERIFY(unchanged(w, f));
    QVERIFY2(o.text.contains(QStringLiteral("535 5.7.8 Authentication credentials invalid")), qPrintable(o.text));
    QVERIFY(!o.text.contains(f.password));
    const auto session = spool.newSession();
    QVERIFY(session);
    QVERIFY(commandsOf(*session, QStringLiteral("MAIL")).isEmpty());
    QVERIFY(spool.newMessages().isEmpty());
}

void TestSmtpSend::noServerGiven()
{
    ZorvaMail w;
    Fields f;
    f.smtp = QStringLiteral("   ");
    fill(w, f);
    const Outcome o = send(w);
    VERIFY_ERROR(o);
    QVERIFY(unchanged(w, f));
    QVERIFY(!o.text.isEmpty());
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
// 4.5.3.2.6); one that answers after longer than every other wait allows
// (30 seconds) still counts as having taken it.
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
