// The mail window's inbox against the private Dovecot (what the server
// holds and marks), read_mail through real clicks on the loaded rows, and
// the certificates a load must refuse, from scripted peers on real
// sockets. The conversation's faults run in-process in
// tst_zorvamail_conversation.

#include "imaptestsupport.h"
#include "mail/window/zorvamail.h"
#include "testsupport.h"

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
using namespace zorva::mailtest;

namespace {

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
    void twoLoadsInARow();
    void certificateRefused_data();
    void certificateRefused();

private:
    std::unique_ptr<ScriptedPeer> m_rogue, m_wrongName;
    std::unique_ptr<ZorvaMail> m_window;
};

void TestZorvaMailInbox::initTestCase()
{
    QVERIFY(trustTestCa());
    m_rogue = std::make_unique<ScriptedPeer>(loopback::inboxRogue, QStringLiteral("rogue"));
    m_wrongName = std::make_unique<ScriptedPeer>(loopback::inboxWrongName, QStringLiteral("wrongname"));
    for (ScriptedPeer *p : {m_rogue.get(), m_wrongName.get()})
        QVERIFY2(p->start(), qPrintable(p->address() + QStringLiteral(": ") + p->error()));
}

void TestZorvaMailInbox::cleanupTestCase()
{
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

// A load through the window's own TLS socket refuses a certificate that
// does not verify.
void TestZorvaMailInbox::certificateRefused_data()
{
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("text");
    QTest::newRow("untrusted certificate")
        << rogueIp
        << QStringLiteral("TLS with %1 failed: The issuer certificate of a locally looked up certificate could not be found")
               .arg(rogueIp);
    QTest::newRow("certificate for another name")
        << wrongNameIp
        << QStringLiteral("TLS with %1 failed: The host name did not match any of the valid hosts for this certificate")
               .arg(wrongNameIp);
}

void TestZorvaMailInbox::certificateRefused()
{
    QFETCH(QString, host);
    QFETCH(QString, text);
    ZorvaMail &w = *m_window;
    const LoadResult r = load(w, host, QStringLiteral("any@zorva.test"), QStringLiteral("pw"));
    QVERIFY(r.boxShown);
    QCOMPARE(r.box.title, QStringLiteral("Inbox Error"));
    QVERIFY2(r.box.text.startsWith(text), qPrintable(r.box.text));
    QVERIFY(r.cursorRestored);
    QVERIFY(r.rows.isEmpty());
    QVERIFY(w.messages.empty());
}

ZORVA_TEST_MAIN(TestZorvaMailInbox)
#include "tst_zorvamail_inbox.moc"
