// Nothing the program does depends on the user's language. CTest runs this
// test twice, under LANG=C and under LANG=de_DE.UTF-8, each time with the
// translators that start-up installs: the mail sent, the inbox rows shown
// and the file saved must be the very bytes below in both runs. The sent
// Date keeps RFC 5322's English names of days and months, and what goes
// over the wire stays ASCII, whatever the locale.

#include "app/userlanguage.h"
#include "conversationdevice.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"
#include "scriptdevice.h"

#include "testsupport.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

using namespace zorva::test;

namespace {

// An SMTP server that takes any message: it answers each command as a
// willing server does and keeps the message's lines, unstuffed, between
// DATA and the final dot. (Over the window's test connection STARTTLS has
// no handshake.)
class SmtpSink : public zorva::mailtest::ScriptDevice
{
public:
    // In SMTP the server speaks first, so the greeting is queued as soon as the device exists. The
    // buffer is borrowed, not owned, and has to outlive the device.
    explicit SmtpSink(QByteArray *message) : m_message(message) { serve("220 smtp.zorva.test ESMTP\r\n"); }

protected:
    // One write may hold part of a line or several lines. Bytes gather in m_in, each complete line
    // is cut off with its CRLF and answered in turn, and an unfinished tail waits for the next
    // write. All bytes count as accepted, hence the return of size.
    qint64 writeData(const char *data, qint64 size) override
    {
        m_in.append(data, int(size));
        int end;
        while ((end = m_in.indexOf("\r\n")) >= 0) {
            const QByteArray line = m_in.left(end);
            m_in.remove(0, end + 2);
            answer(line);
        }
        return size;
    }

private:
    void answer(const QByteArray &line)
    {
        // After DATA every line is content, even one that looks like a command, until a lone dot
        // ends the message. A leading double dot loses one dot, so "..x" is kept as ".x".
        if (m_inData) {
            if (line == ".") {
                m_inData = false;
                serve("250 2.0.0 queued\r\n");
            } else {
                *m_message += (line.startsWith("..") ? line.mid(1) : line) + "\r\n";
            }
            return;
        }
        // Only the first word decides, whatever its case. A command without a branch of its own,
        // such as MAIL or RCPT, falls through to the plain 250 at the end.
        const QByteArray verb = line.split(' ').value(0).toUpper();
        if (verb == "EHLO") {
            serve("250-smtp.zorva.test\r\n250-STARTTLS\r\n250 AUTH PLAIN\r\n");
        } else if (verb == "STARTTLS") {
            serve("220 2.0.0 ready\r\n");
        } else if (verb == "AUTH") {
            serve("235 2.7.0 accepted\r\n");
        } else if (verb == "DATA") {
            // The state changes before the reply is served, so anything the client writes in
            // response is already taken as content.
            m_inData = true;
            serve("354 go ahead\r\n");
        } else if (verb == "QUIT") {
            serve("221 2.0.0 bye\r\n");
        } else {
            serve("250 2.0.0 ok\r\n");
        }
    }

    // Appended to and never cleared here, so a second message through the same buffer would follow
    // the first.
    QByteArray *m_message;
    QByteArray m_in;
    bool m_inData = false;
};

// A message's varying parts replaced by fixed words: its Date, its
// Message-ID and its MIME boundary.
QByteArray fixed(const QByteArray &message)
{
    // Latin-1 maps each byte to one character and back, so the round trip through QString changes
    // nothing but the replaced parts.
    QString text = QString::fromLatin1(message);
    const auto line = QRegularExpression::MultilineOption;
    // The pattern stops before the carriage return, which leaves the line ending in place for the
    // caller's comparison.
    text.replace(QRegularExpression(QStringLiteral("^Date: [^\r]*"), line), QStringLiteral("Date: DATE"));
    text.replace(QRegularExpression(QStringLiteral("^Message-ID: [^\r]*"), line), QStringLiteral("Message-ID: ID"));
    // The boundary is read from the header parameter, then replaced wherever it occurs, so the
    // delimiter lines have to carry the same value as the header to compare equal.
    const QString boundary =
        QRegularExpression(QStringLiteral("boundary=\"([^\"]+)\"")).match(text).captured(1);
    // Replacing an empty string would insert the word around every character, so a message without
    // a boundary is left as it is.
    if (!boundary.isEmpty())
        text.replace(boundary, QStringLiteral("BOUNDARY"));
    return text.toLatin1();
}

} // namespace

class TestLanguageNeutral : public QObject
{
    Q_OBJECT

private slots:
    // Runs once before the other slots, because the windows they build and the strings they look
    // up need the translators in place. Under de_DE "Exit" has to come back translated. Otherwise
    // the source text is expected, which translate() also returns when no translator knows the
    // string.
    void initTestCase()
    {
        zorva::applyUserLanguages();
        // The run is in the language CTest meant for it.
        const QString exit = QCoreApplication::translate("MainWindow", "Exit");
        if (QLocale::system().name() == QLatin1String("de_DE"))
            QCOMPARE(exit, QStringLiteral("Beenden"));
        else
            QCOMPARE(exit, QStringLiteral("Exit"));
        qInfo("locale %s", qPrintable(QLocale::system().name()));
    }

    // Fills in the mail window, sends through SmtpSink and compares the whole message, header
    // order included. Name, subject and body contain non-ASCII characters, so each of them needs
    // encoding.
    void mailSent()
    {
        // Declared before the window because the connect function, and each sink it makes, refers
        // to it.
        QByteArray message;
        MailServerAccess access;
        access.smtp.localName = QStringLiteral("client.test");
        access.connect = [&message](const QString &, quint16) -> std::unique_ptr<QIODevice> {
            return std::make_unique<SmtpSink>(&message);
        };
        ZorvaMail w(access);
        w.smtp_server->setText(QStringLiteral("smtp.zorva.test"));
        w.from_email->setText(QStringLiteral("user@zorva.test"));
        w.password->setText(QStringLiteral("pw"));
        w.to_email->setText(QStringLiteral("Jürgen Weiß <juergen@zorva.test>"));
        w.subject->setText(QStringLiteral("Grüße aus Köln"));
        w.body->setPlainText(QStringLiteral("Hallo Jürgen,\n\n1.234,5 € für Straße 7.\n"));
        // The button is found by its translated label, since the text on it depends on the
        // language of the run.
        QPushButton *send = nullptr;
        for (auto *b : w.findChildren<QPushButton *>()) {
            if (b->text() == QCoreApplication::translate("ZorvaMail", "Send Email"))
                send = b;
        }
        QVERIFY(send);
        // Title and text are copied while the box is still open, because the checks come after it
        // has been closed.
        BoxText box;
        QVERIFY(withModal([&] { send->click(); },
                          [&](QWidget *modal) {
                              box = boxText(modal);
                              modal->close();
                          }));
        QVERIFY2(box.title == QCoreApplication::translate("ZorvaMail", "Success"), qPrintable(box.text));

        // Where char is signed, the byte 0xC3 would be -61 and pass the comparison. As uchar it is
        // 195 and fails.
        for (const char c : message)
            QVERIFY2(uchar(c) < 0x80, "a byte of the message is not ASCII");
        // The date's form is checked on the raw message, since fixed() wipes its value. A German
        // day name such as "Fr" does not match. The carriage return is spelled out because in
        // multiline mode $ matches just before the line feed.
        static const QRegularExpression date(QStringLiteral(
            "^Date: (Mon|Tue|Wed|Thu|Fri|Sat|Sun), [0-9]{2} (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
            "[0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2} [+-][0-9]{4}\r$"),
            QRegularExpression::MultilineOption);
        QVERIFY2(date.match(QString::fromLatin1(message)).hasMatch(), message.constData());
        // The editor's line feeds are expected as CRLF. That makes 47 bytes of UTF-8 and 64 base64
        // characters, below MIME's limit of 76 a line, so the expected body needs no line break.
        const QByteArray body = QStringLiteral("Hallo Jürgen,\r\n\r\n1.234,5 € für Straße 7.\r\n").toUtf8().toBase64();
        QCOMPARE(fixed(message), "Date: DATE\r\n"
                                 "Message-ID: ID\r\n"
                                 "Content-Type: multipart/mixed; boundary=\"BOUNDARY\"\r\n"
                                 "MIME-Version: 1.0\r\n"
                                 "From: user@zorva.test\r\n"
                                 "To: =?utf-8?b?" + QStringLiteral("Jürgen Weiß").toUtf8().toBase64()
                                     + "?= <juergen@zorva.test>\r\n"
                                       "Subject: =?utf-8?b?" + QStringLiteral("Grüße aus Köln").toUtf8().toBase64()
                                     + "?=\r\n"
                                       "\r\n"
                                       "--BOUNDARY\r\n"
                                       "Content-Type: text/plain; charset=\"utf-8\"\r\n"
                                       "MIME-Version: 1.0\r\n"
                                       "Content-Transfer-Encoding: base64\r\n"
                                       "\r\n"
                                     + body + "\r\n"
                                       "--BOUNDARY--\r\n");
    }

    void rowsShown()
    {
        // The headers use Q encoding, where an underscore is a space, while the body is raw UTF-8.
        // The last literal is split after \x9f because the following "e" would otherwise be read
        // as another hex digit.
        const QByteArray stored = "From: =?UTF-8?Q?J=C3=BCrgen_Wei=C3=9F?= <juergen@zorva.test>\r\n"
                                  "Subject: =?UTF-8?Q?Gr=C3=BC=C3=9Fe_aus_K=C3=B6ln?=\r\n"
                                  "Date: Fri, 18 Dec 2026 22:30:00 +0100\r\n"
                                  "Content-Type: text/plain; charset=UTF-8\r\n"
                                  "Content-Transfer-Encoding: 8bit\r\n\r\n"
                                  "1.234,5 \xe2\x82\xac f\xc3\xbcr Stra\xc3\x9f" "e 7.\r\n";
        // S lines come from the server and C lines are what the client has to send, with tags
        // counting up by command. The literal's length is taken from the stored message, so
        // editing that text keeps the script consistent.
        const QList<QByteArray> script{
            "S: * OK [CAPABILITY IMAP4rev1] ready",
            "C: Z0001 LOGIN user@zorva.test \"pw\"",
            "S: Z0001 OK Logged in",
            "C: Z0002 SELECT \"INBOX\"",
            "S: * 1 EXISTS",
            "S: Z0002 OK [READ-WRITE] Select completed.",
            "C: Z0003 SEARCH ALL",
            "S: * SEARCH 1",
            "S: Z0003 OK Search completed.",
            "C: Z0004 FETCH 1 (RFC822)",
            "S: * 1 FETCH (RFC822 {" + QByteArray::number(stored.size()) + "}\r\n" + stored + ")",
            "S: Z0004 OK Fetch completed.",
            "C: Z0005 LOGOUT",
            "S: * BYE Logging out",
            "S: Z0005 OK Logout completed.",
        };
        // Starts out as a failure, so a load that never opens a connection is caught too.
        QString mismatch = QStringLiteral("no connection");
        MailServerAccess access;
        access.connect = [&](const QString &, quint16) -> std::unique_ptr<QIODevice> {
            class Recorded : public zorva::mailtest::ConversationDevice
            {
            public:
                Recorded(const QList<QByteArray> &s, QString &m) : ConversationDevice(s), m_m(m) {}
                // The mail code owns the device, so the result is copied out as the device goes.
                // The check after load_inbox() therefore relies on the connection having been
                // destroyed by then.
                ~Recorded() override { m_m = mismatch(); }
                QString &m_m;
            };
            return std::make_unique<Recorded>(script, mismatch);
        };
        ZorvaMail w(access);
        w.imap_server->setText(QStringLiteral("imap.zorva.test"));
        w.from_email->setText(QStringLiteral("user@zorva.test"));
        w.password->setText(QStringLiteral("pw"));
        w.load_inbox();
        QVERIFY2(mismatch.isEmpty(), qPrintable(mismatch));
        QCOMPARE(w.mail_list->count(), 1);
        QCOMPARE(w.mail_list->item(0)->text(),
                 QStringLiteral("Jürgen Weiß <juergen@zorva.test> | Grüße aus Köln"));
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        QListWidgetItem *row = w.mail_list->item(0);
        // Item rectangles are in viewport coordinates, so the click goes to the viewport and not
        // to the list itself.
        QTest::mouseClick(w.mail_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                          w.mail_list->visualItemRect(row).center());
        QCOMPARE(w.mail_view->toPlainText(), QStringLiteral("1.234,5 € für Straße 7.\n"));
    }

    // The same bytes under both locales: an ASCII text, saved in each
    // locale's own encoding (ASCII is the same in both), and read back.
    void fileSaved()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString file = dir.filePath(QStringLiteral("notes.txt"));
        ZorvaNoteBook w;
        w.editor->setPlainText(QStringLiteral("Total: 1,234.5 (Fri, 18 Dec 2026)\nnext line\n"));
        w._save_to_path(file);
        QCOMPARE(readBytes(file), QByteArray("Total: 1,234.5 (Fri, 18 Dec 2026)\nnext line\n"));
        QCOMPARE(w.windowTitle(), QCoreApplication::translate("ZorvaNoteBook", "%1 - Zorva Notebook")
                                      .arg(QStringLiteral("notes.txt")));
        // A second window starts without the text, so what it shows can only have come from the
        // file.
        ZorvaNoteBook other;
        other._load_from_path(file);
        QCOMPARE(other.editor->toPlainText(), w.editor->toPlainText());
    }
};

ZORVA_TEST_MAIN(TestLanguageNeutral)
#include "tst_languageneutral.moc"
