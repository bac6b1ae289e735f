// The mail window's inbox: load_inbox against the private Dovecot and the
// scripted peer, read_mail through real clicks on the loaded rows.

#include "imaptestsupport.h"
#include "mimemessage.h"
#include "testsupport.h"
#include "zorvamail.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include <memory>

using namespace zorva::test;

namespace {

const QString peerIp = loopback::inboxPeer.host();
const QString byeGreetingIp = loopback::inboxByeGreeting.host();
const QString rogueIp = loopback::inboxRogue.host();
const QString wrongNameIp = loopback::inboxWrongName.host();

struct LoadResult
{
    bool boxShown = false;
    BoxText box;
    bool cursorRestored = false; // no override cursor while the box showed
    QStringList rows;
};

QStringList rowsOf(const ZorvaMail &w)
{
    QStringList rows;
    for (int i = 0; i < w.mail_list->count(); ++i)
        rows << w.mail_list->item(i)->text();
    return rows;
}

// Fills the server and login fields and clicks "Load Inbox"; an error box,
// if one comes, is read and closed.
LoadResult load(ZorvaMail &w, const QString &host, const QString &user, const QString &password)
{
    w.imap_server->setText(host);
    w.from_email->setText(user);
    w.password->setText(password);
    LoadResult r;
    r.boxShown = withModal([&] { w.inbox_btn->click(); },
                           [&](QWidget *box) {
                               r.box = boxText(box);
                               r.cursorRestored = QApplication::overrideCursor() == nullptr;
                               box->close();
                           });
    r.rows = rowsOf(w);
    return r;
}

void clickRow(ZorvaMail &w, int row)
{
    QListWidgetItem *item = w.mail_list->item(row);
    w.mail_list->scrollToItem(item);
    QTest::mouseClick(w.mail_list->viewport(), Qt::LeftButton, Qt::NoModifier,
                      w.mail_list->visualItemRect(item).center());
}

QStringList numberedRows(int from, int downTo)
{
    QStringList rows;
    for (int n = from; n >= downTo; --n)
        rows << QStringLiteral("Sender %1 <sender%1@example.test> | Message %1").arg(n);
    return rows;
}

int dovecotLogins(const QString &user)
{
    QFile log(QDir(imapServerDir()).filePath(QStringLiteral("dovecot.log")));
    if (!log.open(QIODevice::ReadOnly))
        return -1;
    return log.readAll().count(QStringLiteral("Login: user=<%1>").arg(user).toUtf8());
}

// Dovecot writes its log through a process of its own, a little after the
// fact: true once the log shows exactly `count` logins of the user.
bool waitForLogins(const QString &user, int count)
{
    QElapsedTimer clock;
    clock.start();
    while (dovecotLogins(user) < count && clock.elapsed() < 5000)
        QTest::qWait(50);
    return dovecotLogins(user) == count;
}

} // namespace

class TestZorvaMailInbox : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void newestTwentyFetchedAndSeen();
    void rows_data();
    void rows();
    void wrongPassword();
    void emptyHost();
    void twoLoadsInARow();
    void readingFixtures();
    void readingShowsTheRightText_data();
    void readingShowsTheRightText();
    void failures_data();
    void failures();
    void dropDuringFifthMessage();
    void windowsAreIndependent();

private:
    std::unique_ptr<ScriptedPeer> m_peer, m_bye, m_rogue, m_wrongName;
    std::unique_ptr<ZorvaMail> m_window;
};

void TestZorvaMailInbox::initTestCase()
{
    QVERIFY(trustTestCa());
    m_peer = std::make_unique<ScriptedPeer>(loopback::inboxPeer);
    m_bye = std::make_unique<ScriptedPeer>(loopback::inboxByeGreeting, QStringLiteral("server"),
                                           QStringLiteral("* BYE Too many <b>connections</b> from your address"));
    m_rogue = std::make_unique<ScriptedPeer>(loopback::inboxRogue, QStringLiteral("rogue"));
    m_wrongName = std::make_unique<ScriptedPeer>(loopback::inboxWrongName, QStringLiteral("wrongname"));
    for (ScriptedPeer *p : {m_peer.get(), m_bye.get(), m_rogue.get(), m_wrongName.get()})
        QVERIFY2(p->start(), qPrintable(p->address() + QStringLiteral(": ") + p->error()));
}

void TestZorvaMailInbox::cleanupTestCase()
{
    m_peer.reset();
    m_bye.reset();
    m_rogue.reset();
    m_wrongName.reset();
}

void TestZorvaMailInbox::init()
{
    m_window = std::make_unique<ZorvaMail>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
}

void TestZorvaMailInbox::cleanup()
{
    m_window.reset();
}

// 25 messages: rows 25 down to 6, and exactly those twenty are \Seen on the
// server afterwards.
void TestZorvaMailInbox::newestTwentyFetchedAndSeen()
{
    const QString user = QStringLiteral("many@zorva.test");
    QVERIFY(clearSeen(user));
    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, imapServerAddress(), user, QStringLiteral("many-secret"));
    QVERIFY2(!r.boxShown, qPrintable(r.box.text));
    QCOMPARE(r.rows, numberedRows(25, 6));
    QCOMPARE(w.messages.size(), size_t(20));
    QCOMPARE(w.messages.front().header("Subject"), QByteArray("Message 25"));
    QCOMPARE(w.messages.back().header("Subject"), QByteArray("Message 6"));

    const QMap<int, QStringList> flags = inboxFlags(user);
    QCOMPARE(flags.size(), 25);
    for (int n = 1; n <= 25; ++n)
        QVERIFY2(flags.value(n).contains(QStringLiteral("\\Seen")) == (n >= 6), qPrintable(QString::number(n)));
}

void TestZorvaMailInbox::rows_data()
{
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("three messages") << "three@zorva.test" << numberedRows(3, 1);
    QTest::newRow("empty inbox") << "empty@zorva.test" << QStringList();
    // The same login name as a send: the address, not the whole From text.
    QTest::newRow("display name in From: logs in with the address")
        << "Three Person <three@zorva.test>" << numberedRows(3, 1);
    // Newest first; the fixture's header cases in reverse order of delivery.
    QTest::newRow("header cases") << "headers@zorva.test"
                                  << QStringList{
                                         // A line break and a right-to-left override
                                         // inside encoded-words: blanks, and dropped.
                                         QStringLiteral("Mallory  <m@example.test> | two  lines"),
                                         QStringLiteral("lower@example.test | Field names in any case"),
                                         QStringLiteral("Ren\u00e9e <renee@example.test> | Caf\u00e9 cr\u00e8me"),
                                         QStringLiteral("Ann <ann@example.test> | A folded subject line"),
                                         QStringLiteral("J\u00f6rg M\u00fcller <joerg@example.test> | Gr\u00fc\u00dfe aus K\u00f6ln"),
                                         QStringLiteral(" | Empty sender"),
                                         QStringLiteral("Ann <ann@example.test> | "),
                                         QStringLiteral("(Unknown) | (No Subject)"),
                                         QStringLiteral("(Unknown) | No sender field"),
                                         QStringLiteral("Ann <ann@example.test> | (No Subject)"),
                                     };
}

void TestZorvaMailInbox::rows()
{
    QFETCH(QString, user);
    QFETCH(QStringList, rows);
    ZorvaMail &w = *m_window;
    const QString address = user.contains(QLatin1Char('<')) ? user.section(QLatin1Char('<'), 1).section(QLatin1Char('>'), 0, 0) : user;
    const QString password = address.section(QLatin1Char('@'), 0, 0) + QStringLiteral("-secret");
    const LoadResult r = load(w, imapServerAddress(), user, password);
    QVERIFY2(!r.boxShown, qPrintable(r.box.text));
    QCOMPARE(r.rows, rows);
    QCOMPARE(w.messages.size(), size_t(rows.size()));
    QCOMPARE(w.mail_list->currentRow(), -1); // a load selects no row
}

void TestZorvaMailInbox::wrongPassword()
{
    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, imapServerAddress(), QStringLiteral("three@zorva.test"), QStringLiteral("wrong"));
    QVERIFY(r.boxShown);
    QCOMPARE(r.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(r.box.text, QStringLiteral("The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] Authentication failed."));
    QVERIFY(r.cursorRestored);
    QVERIFY(r.rows.isEmpty());
    QVERIFY(w.messages.empty());
    // The fields keep what the user typed.
    QCOMPARE(w.imap_server->text(), imapServerAddress());
    QCOMPARE(w.from_email->text(), QStringLiteral("three@zorva.test"));
    QCOMPARE(w.password->text(), QStringLiteral("wrong"));
}

// An empty host field reaches no server, and the rows of an earlier load
// are gone.
void TestZorvaMailInbox::emptyHost()
{
    ZorvaMail &w = *m_window;
    const QString user = QStringLiteral("three@zorva.test");
    const int logins = dovecotLogins(user) + 1;
    QCOMPARE(load(w, imapServerAddress(), user, QStringLiteral("three-secret")).rows.size(), 3);
    QVERIFY(waitForLogins(user, logins));
    const LoadResult r = load(w, QString(), QStringLiteral("three@zorva.test"), QStringLiteral("three-secret"));
    QVERIFY(r.boxShown);
    QCOMPARE(r.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(r.box.text, QStringLiteral("No IMAP server given: enter the host name of your IMAP server."));
    QVERIFY(r.rows.isEmpty());
    QVERIFY(w.messages.empty());
    QTest::qWait(300);
    QCOMPARE(dovecotLogins(user), logins);
}

// The same rows twice, each from a login of its own; the message view
// keeps its text over the second load, and only a click changes it.
void TestZorvaMailInbox::twoLoadsInARow()
{
    ZorvaMail &w = *m_window;
    const QString user = QStringLiteral("three@zorva.test");
    const int before = dovecotLogins(user);
    QVERIFY(before >= 0);
    const LoadResult first = load(w, imapServerAddress(), user, QStringLiteral("three-secret"));
    QVERIFY2(!first.boxShown, qPrintable(first.box.text));
    clickRow(w, 1);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 2."));

    const LoadResult second = load(w, imapServerAddress(), user, QStringLiteral("three-secret"));
    QVERIFY2(!second.boxShown, qPrintable(second.box.text));
    QCOMPARE(second.rows, numberedRows(3, 1));
    QCOMPARE(second.rows, first.rows);
    QCOMPARE(w.messages.size(), size_t(3));
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 2."));

    QVERIFY(waitForLogins(user, before + 2));

    // Moving the current row with the keyboard shows nothing new.
    w.mail_list->setFocus();
    w.mail_list->setCurrentRow(2);
    QTest::keyClick(w.mail_list, Qt::Key_Up);
    QCOMPARE(w.mail_list->currentRow(), 1);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 2."));
    clickRow(w, 0);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message 3."));
}

// Every reading fixture, seeded in name order into reading@zorva.test:
// row i holds the newest-but-i fixture, and a click on it shows the text
// written here for that file.
void TestZorvaMailInbox::readingFixtures()
{
    const QList<QPair<QString, QString>> shown = {
        {"alternative-html-first.eml", "Plain text second."},
        {"alternative-plain-first.eml", "Plain text first."},
        {"base64-broken.eml", "VHJ1bmNhdGVkIGF0dGFjaG1lbnQgdGV4dCwgY3V0IHNob3J0IGluIHRyYW5za"},
        {"base64.eml", QStringLiteral("Gr\u00fc\u00dfe aus Z\u00fcrich.\r\nZweite Zeile.\r\n")},
        {"digest.eml", "First digest item."},
        {"html-only-multipart.eml", ""},
        {"latin1-charset.eml", QStringLiteral("Caf\u00e9 cr\u00e8me, \u00e0 bient\u00f4t.\r\n")},
        {"latin1-no-charset.eml", "Caf crme,  bientt.\r\n"},
        {"missing-blank-line.eml", "This body has no blank line before it.\r\nSecond line.\r\n"},
        {"mixed-nested-alternative.eml", "Inside the alternative, plain."},
        {"multipart-no-boundary.eml",
         "--whatever\r\nContent-Type: text/plain\r\n\r\nSome text.\r\n--whatever--\r\n"},
        {"quoted-printable.eml",
         QStringLiteral("This line is long and was broken by the sender with a soft line break, which the "
                        "reader joins. Caf\u00e9 and na\u00efve. \r\nTrailing blanks added in transit go.\r\n"
                        "Last line")},
        {"rfc2231-boundary.eml", QStringLiteral("Signed text, caf\u00e9 included.")},
        {"rfc822-in-mixed.eml", "Text of the forwarded message."},
        {"single-html.eml", "<html><body><p>Only <b>HTML</b> here.</p></body></html>\r\n"},
        {"text-attachment-first.eml", "Attached notes come first."},
        {"unclosed-boundary.eml", "The boundary never closes.\r\n"},
        {"utf8-no-content-type.eml", QStringLiteral("\u00dcn\u00efc\u00f6d\u00e9 without any Content-Type.\r\n")},
        {"uuencode-broken.eml",
         "begin 644 greeting.txt\r\n"
         "K2&5L;&\\@9G)O;2!A('5U96YC;V1E9\"!B;V1Y+@T*4V5C;VYD(&QI;F4L(   \r\n"
         "@;&]N9R!E;F]U9V@@=&\\@=&%K92!T=V\\@;&EN97,N#0H \r\n"},
        {"uuencode.eml", "Hello from a uuencoded body.\r\nSecond line, long enough to take two lines.\r\n"},
    };
    QDir dir(sourcePath(QStringLiteral("tests/mail/fixtures/messages")));
    QStringList files = dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name);
    files = files.mid(qMax(0, files.size() - 20));
    QStringList named;
    for (const auto &entry : shown)
        named << entry.first;
    // A fixture added or renamed needs its text here.
    QCOMPARE(files, named.mid(qMax(0, named.size() - 20)));

    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, imapServerAddress(), QStringLiteral("reading@zorva.test"), QStringLiteral("reading-secret"));
    QVERIFY2(!r.boxShown, qPrintable(r.box.text));
    QCOMPARE(r.rows.size(), files.size());
    for (int row = 0; row < files.size(); ++row) {
        const auto &[name, text] = shown.at(shown.size() - 1 - row);
        QFile f(dir.filePath(name));
        QVERIFY(f.open(QIODevice::ReadOnly));
        // The row holds that file (Message-ID), whose text the view shows.
        const zorva::mail::MimeEntity file = zorva::mail::MimeEntity::parse(f.readAll());
        QCOMPARE(w.messages.at(size_t(row)).header("Message-ID"), file.header("Message-ID"));
        clickRow(w, row);
        QCOMPARE(w.mail_list->currentRow(), row);
        // The view's own line separators: the same text through the same
        // kind of widget.
        QTextEdit plain;
        plain.setPlainText(text);
        QVERIFY2(w.mail_view->toPlainText() == plain.toPlainText(),
                 qPrintable(name + QStringLiteral(": ") + w.mail_view->toPlainText()));
    }
}

// A few fixtures with the text a reader must see, whatever the parser's
// internals.
void TestZorvaMailInbox::readingShowsTheRightText_data()
{
    QTest::addColumn<QString>("subject");
    QTest::addColumn<QString>("shown");
    QTest::newRow("HTML source, not rendered") << "Single-part HTML"
                                               << "<html><body><p>Only <b>HTML</b> here.</p></body></html>";
    QTest::newRow("HTML only: nothing") << "HTML only, with an image" << "";
    QTest::newRow("plain part of alternative") << "Alternative, HTML first" << "Plain text second.";
    QTest::newRow("Latin-1 through its charset") << "Latin-1 with its charset"
                                                 << QStringLiteral("Caf\u00e9 cr\u00e8me, \u00e0 bient\u00f4t.");
}

void TestZorvaMailInbox::readingShowsTheRightText()
{
    QFETCH(QString, subject);
    QFETCH(QString, shown);
    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, imapServerAddress(), QStringLiteral("reading@zorva.test"), QStringLiteral("reading-secret"));
    QVERIFY2(!r.boxShown, qPrintable(r.box.text));
    int row = -1;
    for (int i = 0; i < r.rows.size(); ++i) {
        if (r.rows.at(i).endsWith(QStringLiteral(" | ") + subject))
            row = i;
    }
    QVERIFY2(row >= 0, qPrintable(QStringLiteral("no row for the fixture with subject ") + subject));
    clickRow(w, row);
    QCOMPARE(w.mail_view->toPlainText().trimmed(), shown);
}

void TestZorvaMailInbox::failures_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("text");
    QTest::newRow("refused FETCH") << peerIp << "refusefetch@zorva.test" << numberedRows(8, 8)
                                   << "The IMAP server refused FETCH: [UNAVAILABLE] Message 7 is not available right now";
    QTest::newRow("read-only SELECT") << peerIp << "readonly@zorva.test" << QStringList()
                                      << "The IMAP server opened INBOX read-only: [READ-ONLY] Select completed (read-only).";
    QTest::newRow("greeting not OK") << byeGreetingIp << "any@zorva.test" << QStringList()
                                     << "The IMAP server refused the connection: Too many <b>connections</b> from your address";
    QTest::newRow("untrusted certificate")
        << rogueIp << "any@zorva.test" << QStringList()
        << QStringLiteral("TLS with %1 failed: The issuer certificate of a locally looked up certificate could not be found")
               .arg(rogueIp);
    QTest::newRow("certificate for another name")
        << wrongNameIp << "any@zorva.test" << QStringList()
        << QStringLiteral("TLS with %1 failed: The host name did not match any of the valid hosts for this certificate")
               .arg(wrongNameIp);
}

void TestZorvaMailInbox::failures()
{
    QFETCH(QString, host);
    QFETCH(QString, user);
    QFETCH(QStringList, rows);
    QFETCH(QString, text);
    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, host, user, QStringLiteral("pw"));
    QVERIFY(r.boxShown);
    QCOMPARE(r.box.title, QStringLiteral("Inbox Error"));
    QVERIFY2(r.box.text.startsWith(text), qPrintable(r.box.text));
    // What the server said is shown as it stands, never as rich text.
    QCOMPARE(r.box.format, Qt::PlainText);
    QVERIFY(r.cursorRestored);
    QCOMPARE(r.rows, rows);
    QCOMPARE(w.messages.size(), size_t(rows.size()));
}

// The connection drops while the fifth message comes in: four rows, four
// messages, each readable.
void TestZorvaMailInbox::dropDuringFifthMessage()
{
    ZorvaMail &w = *m_window;
    w.mail_view->setPlainText(QStringLiteral("before the load"));
    const LoadResult r = load(w, peerIp, QStringLiteral("drop@zorva.test"), QStringLiteral("pw"));
    QVERIFY(r.boxShown);
    QCOMPARE(r.box.title, QStringLiteral("Inbox Error"));
    QCOMPARE(r.box.text, QStringLiteral("The server closed the connection."));
    QCOMPARE(r.rows, numberedRows(8, 5));
    QCOMPARE(w.messages.size(), size_t(4));
    QCOMPARE(w.mail_view->toPlainText(), QStringLiteral("before the load"));
    for (int row = 0; row < 4; ++row) {
        clickRow(w, row);
        QCOMPARE(w.mail_view->toPlainText().trimmed(), QStringLiteral("Body of message %1.").arg(8 - row));
    }
}

void TestZorvaMailInbox::windowsAreIndependent()
{
    ZorvaMail &w = *m_window;
    ZorvaMail other;
    other.show();
    QVERIFY(QTest::qWaitForWindowExposed(&other));
    QCOMPARE(load(other, imapServerAddress(), QStringLiteral("three@zorva.test"), QStringLiteral("three-secret")).rows.size(), 3);
    const LoadResult r = load(w, peerIp, QStringLiteral("well@zorva.test"), QStringLiteral("pw"));
    QVERIFY2(!r.boxShown, qPrintable(r.box.text));
    QCOMPARE(r.rows, numberedRows(8, 1));
    QCOMPARE(rowsOf(other), numberedRows(3, 1));
    QCOMPARE(other.messages.size(), size_t(3));
    QCOMPARE(other.imap_server->text(), imapServerAddress());
}

ZORVA_TEST_MAIN(TestZorvaMailInbox)
#include "tst_zorvamail_inbox.moc"
