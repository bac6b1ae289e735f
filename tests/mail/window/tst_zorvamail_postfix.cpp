// Sending from the mail window through a real MTA: the private Postfix of
// the "postfixserver" fixture (servers/postfixserver.sh), STARTTLS and SASL
// as real submission servers run them, every recipient delivered into one
// Maildir. Each delivered copy must read back as typed.

#include "mail/window/zorvamail.h"
#include "readbackcases.h"
#include "testsupport.h"

#include "loopback.h"

#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTest>
#include <QTextEdit>

using namespace zorva::test;
using namespace zorva::mailtest;
namespace loopback = zorva::test::loopback;

namespace {

const QString postfix = loopback::postfix.host();

// Maildir delivery writes a message elsewhere and moves it into new/ when complete, so a name
// listed here can be read at once.
QDir maildirNew() { return QDir(QStringLiteral(ZORVA_POSTFIX_DIR "/spool/inbox/new")); }

QStringList delivered() { return maildirNew().entryList(QDir::Files, QDir::Name); }

// The values of one header field in a delivered file (Postfix writes LF).
QStringList fieldValues(const QByteArray &message, const QByteArray &name)
{
    QStringList out;
    // Cutting at the first blank line keeps a body line that looks like a header field from being
    // counted.
    const QByteArray head = message.left(message.indexOf("\n\n"));
    for (const QByteArray &line : head.split('\n')) {
        // The match is case-sensitive and takes one physical line, so a folded value would lose
        // its continuation. For "Return-Path", 11 bytes, the value starts at byte 13.
        if (line.startsWith(name + ": "))
            out << QString::fromUtf8(line.mid(name.size() + 2).trimmed());
    }
    return out;
}

} // namespace

class TestPostfixSend : public QObject
{
    Q_OBJECT

private slots:
    // A failure here makes Qt Test skip all the rows.
    void initTestCase() { QVERIFY(trustTestCa()); }
    // The table has to supply the six columns that readBack() fetches by name.
    void readBack_data() { readBackTable(); }
    void readBack();
};

void TestPostfixSend::readBack()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QString, subject);
    QFETCH(QString, body);
    QFETCH(QStringList, fromAddresses);
    QFETCH(QStringList, toAddresses);

    ZorvaMail w;
    w.show();
    w.smtp_server->setText(postfix);
    w.from_email->setText(from);
    w.password->setText(QStringLiteral("alice-587-secret"));
    w.to_email->setText(to);
    w.subject->setText(subject);
    w.body->setPlainText(body);
    // The Maildir keeps mail from earlier rows, so this listing must precede the click: only names
    // absent from it count as this send's copies.
    const QStringList already = delivered();
    const QSet<QString> before(already.begin(), already.end());

    QPushButton *send = nullptr;
    for (auto *b : w.findChildren<QPushButton *>()) {
        if (b->text() == QLatin1String("Send Email"))
            send = b;
    }
    QVERIFY(send);
    BoxText box;
    // Taken before the click and again after the box closes, the two times bracket the send for
    // verifyReadBack().
    const QDateTime sentAfter = QDateTime::currentDateTime();
    QVERIFY(withModal([&] { send->click(); },
                      [&](QWidget *shown) {
                          box = boxText(shown);
                          shown->close();
                      },
                      60000));
    const QDateTime sentBefore = QDateTime::currentDateTime();
    QCOMPARE(box.title, QStringLiteral("Success"));
    QCOMPARE(box.text, QStringLiteral("Email sent successfully!"));

    // One copy per recipient, a moment after the 250 to the final dot.
    QStringList fresh;
    QElapsedTimer clock;
    clock.start();
    do {
        // Each round rebuilds the list from scratch, otherwise a copy seen in two rounds would
        // count twice.
        fresh.clear();
        for (const QString &name : delivered()) {
            if (!before.contains(name))
                fresh << name;
        }
        if (fresh.size() >= toAddresses.size())
            break;
        QTest::qWait(50);
    } while (clock.elapsed() < 20000);
    // The loop also stops on a surplus, so two copies for one recipient fail here, as does a
    // timeout.
    QCOMPARE(fresh.size(), toAddresses.size());

    QStringList recipients;
    for (const QString &name : fresh) {
        QFile file(maildirNew().filePath(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray message = file.readAll();
        // Comparing whole lists also demands exactly one Return-Path, the envelope sender, in each
        // copy.
        QCOMPARE(fieldValues(message, "Return-Path"), QStringList{QLatin1Char('<') + fromAddresses.first() + QLatin1Char('>')});
        recipients += fieldValues(message, "X-Original-To");
        verifyReadBack(message, sentAfter, sentBefore);
        // A failed check inside a helper returns only from that helper, so the loop has to stop
        // itself.
        if (QTest::currentTestFailed())
            return;
    }
    // File name order need not follow recipient order, so both sides are sorted; duplicates stay
    // and must match in number.
    recipients.sort();
    QStringList expected = toAddresses;
    expected.sort();
    QCOMPARE(recipients, expected);
}

ZORVA_TEST_MAIN(TestPostfixSend)
#include "tst_zorvamail_postfix.moc"
