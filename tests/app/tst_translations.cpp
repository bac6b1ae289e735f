// The windows' texts go through the translator: with a translator
// installed that marks every text it is asked for with its context, each
// text a user sees or hears comes out marked, under the class that shows
// it, the notebook's failure texts under the file rules' contexts and the
// mail failure texts under the mail classes'.

#include "app/infowindows.h"
#include "app/mainwindow.h"
#include "browser/zorvapathwick.h"
#include "conversationdevice.h"
#include "failureof.h"
#include "mail/imap/imapclient.h"
#include "mail/smtp/smtpclient.h"
#include "mail/window/zorvamail.h"
#include "mail/wire/linechannel.h"
#include "mail/wire/mailsocket.h"
#include "notebook/textfile.h"
#include "notebook/zorvanotebook.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QAction>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCodec>
#include <QToolBar>
#include <QTranslator>

#include <memory>

#include <sys/stat.h>

namespace {

// Answers every lookup with "{context:source}".
class MarkingTranslator : public QTranslator
{
public:
    // The two-argument arg() fills both places in one pass, so a "%1" within the source text
    // survives for the caller to fill later. A marked text put into another then shows as nested
    // braces, which the failure tests rely on.
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("{%1:%2}").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    // A QTranslator with no file loaded calls itself empty, and installTranslator() returns false
    // for an empty one, which would fail initTestCase().
    bool isEmpty() const override { return false; }
};

// Builds the expected side in the same form as MarkingTranslator, for comparison with what a
// window shows.
QString marked(const char *context, const QString &source)
{
    return QStringLiteral("{%1:%2}").arg(QString::fromLatin1(context), source);
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    // installTranslator() does not take ownership, so the translator is a member that lives
    // through all the tests until cleanupTestCase() removes it.
    MarkingTranslator translator;

private slots:
    // Installed before any test creates a window, because the tests read the texts a window has
    // right after its construction.
    void initTestCase() { QVERIFY(QCoreApplication::installTranslator(&translator)); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&translator); }

    // The whole list is compared, so an additional button, a missing one or another order in which
    // findChildren() meets them fails as well as an unmarked label.
    void hub()
    {
        MainWindow hub;
        QCOMPARE(hub.windowTitle(), marked("MainWindow", QStringLiteral("Zorva HQ")));
        QStringList labels;
        for (QPushButton *b : hub.findChildren<QPushButton *>())
            labels << b->text();
        QCOMPARE(labels, (QStringList{marked("MainWindow", QStringLiteral("Notebook")),
                                      marked("MainWindow", QStringLiteral("Pathwick")),
                                      marked("MainWindow", QStringLiteral("Mail")),
                                      marked("MainWindow", QStringLiteral("Patches")),
                                      marked("MainWindow", QStringLiteral("Credits")),
                                      marked("MainWindow", QStringLiteral("Exit"))}));
    }

    void infoWindows_data()
    {
        QTest::addColumn<bool>("credits");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        // The entire text is one marked unit, line breaks included: a window that put it together
        // from separately translated lines would show several pairs of braces and fail.
        QTest::newRow("credits")
            << true << marked("creditsWindow", QStringLiteral("Zorva HQ - Credits"))
            << marked("creditsWindow",
                      QStringLiteral("CEO: Ambrel\nDeveloper: Ambrel\nAdvertisement/Media: Ambrel\n\nVersion: 4\n"));
        QTest::newRow("patches")
            << false << marked("patchesWindow", QStringLiteral("Zorva HQ - Patches"))
            << marked("patchesWindow", QStringLiteral("Version: 4\n\nBug Fixes:\n- http/https bug fixed\n\n"
                                                      "Changed:\n- New tabs added to Pathwick"));
    }

    void infoWindows()
    {
        QFETCH(bool, credits);
        QFETCH(QString, title);
        QFETCH(QString, text);
        // Both windows are held through their common base; the virtual destructor of QObject makes
        // deleting them through it correct.
        std::unique_ptr<QMainWindow> w;
        if (credits)
            w = std::make_unique<creditsWindow>();
        else
            w = std::make_unique<patchesWindow>();
        QCOMPARE(w->windowTitle(), title);
        auto *label = w->findChild<QLabel *>();
        QVERIFY(label);
        QCOMPARE(label->text(), text);
    }

    void browser()
    {
        Zorvapathwick w;
        const char *const context = "Zorvapathwick";
        // The page of the first tab has no title yet.
        QCOMPARE(w.windowTitle(), marked(context, QStringLiteral(" - Zorva Pathwick")));
        QCOMPARE(w.tabs->tabText(0), marked(context, QStringLiteral("Pathwick Homepage")));
        QCOMPARE(w.searchBar->accessibleName(), marked(context, QStringLiteral("Address")));

        auto *bar = w.findChild<QToolBar *>();
        QVERIFY(bar);
        QCOMPARE(bar->accessibleName(), marked(context, QStringLiteral("Navigation")));
        // The loop below checks the first four actions against the glyphs and words at the same
        // positions, so a change in the order of the toolbar needs the same change in both lists.
        // The fifth action only counts towards the size.
        const QList<QAction *> actions = bar->actions();
        QCOMPARE(actions.size(), 5);
        const QStringList glyphs{QStringLiteral("\u2190"), QStringLiteral("\u2192"), QStringLiteral("\u21BB"),
                                 QStringLiteral("\u2709")};
        const QStringList words{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"),
                                QStringLiteral("Open mail")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(actions[i]->text(), marked(context, glyphs[i]));
            // The visible text is just a glyph, so the word has to reach the user through the
            // button's tooltip and, for a screen reader, through its accessible name; both are
            // checked on the widget the toolbar made for the action.
            QCOMPARE(bar->widgetForAction(actions[i])->toolTip(), marked(context, words[i]));
            QCOMPARE(bar->widgetForAction(actions[i])->accessibleName(), marked(context, words[i]));
        }

        // Called without arguments, it appends a second tab, index 1, which carries the default
        // label.
        w.add_new_tab();
        QCOMPARE(w.tabs->tabText(1), marked(context, QStringLiteral("Blank")));
    }

    void notebook()
    {
        ZorvaNoteBook w;
        const char *const context = "ZorvaNoteBook";
        // The title is built from two texts: the document's name and the
        // program's.
        QCOMPARE(w.windowTitle(),
                 marked(context, QStringLiteral("%1 - Zorva Notebook")).arg(marked(context, QStringLiteral("Untitled"))));
        // Only actions whose parent is the window itself are collected, not those belonging to its
        // child widgets. Two status tips are looked for as samples; the order and the other tips
        // do not matter here.
        QStringList tips;
        for (QAction *a : w.findChildren<QAction *>(QString(), Qt::FindDirectChildrenOnly))
            tips << a->statusTip();
        QVERIFY(tips.contains(marked(context, QStringLiteral("Save current page to specified file"))));
        QVERIFY(tips.contains(marked(context, QStringLiteral("Check to wrap text to window"))));
    }

    // Each piece of a failure text the notebook shows is translated under
    // the file rules' contexts, the pieces put in their places.
    void notebookFailures_data()
    {
        // The number selects the case in notebookFailures(), and '@' in an expected text stands
        // for the temporary directory, whose path is known only at run time.
        QTest::addColumn<int>("failure");
        QTest::addColumn<QString>("expected");
        // Nested braces show which piece was translated on its own: the reason is looked up first
        // and then put into the sentence around it, both under the TextFile context.
        QTest::newRow("open a directory")
            << 0 << QStringLiteral("{TextFile:Cannot open \"@/folder\": {TextFile:Is a directory (errno 21)}}");
        QTest::newRow("open a FIFO")
            << 1 << QStringLiteral("{TextFile:Cannot open \"@/pipe\": "
                                   "{TextFile:it is {TextFile:a FIFO (named pipe)}, not a regular file}}");
        QTest::newRow("save in no folder")
            << 2 << QStringLiteral("{TextFile:Cannot save \"@/none/new.txt\": "
                                   "{TextFile:No such file or directory (errno 2)}}");
        QTest::newRow("open an ill-formed file")
            << 3 << QStringLiteral("{TextFile:Cannot open \"@/bad.txt\": {TextEncoding:byte 0xFF at "
                                   "{TextEncoding:offset 1 (line 1, column 2)} is not valid in the UTF-8 "
                                   "encoding: {TextEncoding:it cannot begin a character}}}");
        QTest::newRow("save an unencodable text")
            << 4 << QStringLiteral("{TextFile:Cannot save \"@/new.txt\": {TextEncoding:the character "
                                   "U+20AC (\u20AC) at line 2, column 1 cannot be represented in the "
                                   "ISO-8859-1 encoding}}");
    }

    void notebookFailures()
    {
        QFETCH(int, failure);
        QFETCH(QString, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString base = dir.path();
        QVERIFY(QDir(base).mkdir(QStringLiteral("folder")));
        // The pipe has no writer. A plain blocking open for reading would wait for one, so this
        // row also depends on readTextFile() turning the pipe down without waiting.
        QVERIFY(::mkfifo(QFile::encodeName(base + QStringLiteral("/pipe")).constData(), 0600) == 0);
        QFile bad(base + QStringLiteral("/bad.txt"));
        QVERIFY(bad.open(QIODevice::WriteOnly) && bad.write("a\xff") == 2);
        bad.close();
        QTextCodec *utf8 = QTextCodec::codecForName("UTF-8");
        QTextCodec *latin1 = QTextCodec::codecForName("ISO-8859-1");
        QVERIFY(utf8 && latin1);

        // Stays empty when nothing is thrown, so an operation that wrongly succeeds fails the
        // comparison at the end.
        QString description;
        try {
            switch (failure) {
            case 0: zorva::notebook::readTextFile(base + QStringLiteral("/folder"), utf8); break;
            case 1: zorva::notebook::readTextFile(base + QStringLiteral("/pipe"), utf8); break;
            // The folder "none" is not created above, which is what makes this save fail.
            case 2:
                zorva::notebook::writeTextFile(base + QStringLiteral("/none/new.txt"), QStringLiteral("text"), utf8);
                break;
            case 3: zorva::notebook::readTextFile(base + QStringLiteral("/bad.txt"), utf8); break;
            default:
                zorva::notebook::writeTextFile(base + QStringLiteral("/new.txt"), QStringLiteral("price\n\u20AC 5"),
                                               latin1);
                break;
            }
        } catch (const zorva::UserError &e) {
            description = e.description();
        }
        // The directory is put in after the failure has been caught, which turns "@/pipe" into the
        // full path that the message quotes.
        QCOMPARE(description, QString(expected).replace(QLatin1Char('@'), base));
    }

    // A failure of each mail layer, run in-process over a written
    // conversation (or refused by a loopback port nobody listens on), is
    // translated under the class that finds it; the pieces it quotes (the
    // server's words, the toolkit's reason) are put in their places after.
    void mailFailures_data()
    {
        QTest::addColumn<int>("failure");
        // Lines starting with "S: " are what the server says and those with "C: " what the client
        // is expected to send; the device reports a departure from them through mismatch().
        QTest::addColumn<QList<QByteArray>>("script");
        QTest::addColumn<QString>("expected"); // '@' stands for the refused port
        QTest::newRow("wire: connection closed")
            << 0 << QList<QByteArray>() << QStringLiteral("{LineChannel:The server closed the connection.}");
        // The limit of 10 bytes in the expected text is the one case 1 hands to LineChannel, so
        // the two have to change together.
        QTest::newRow("wire: line too long")
            << 1 << QList<QByteArray>{"S: * OK a line of more than ten bytes"}
            << QStringLiteral("{LineChannel:The server sent a line longer than 10 bytes.}");
        // The reason inside comes from the toolkit and is therefore marked with the toolkit's own
        // context, not with MailSocket.
        QTest::newRow("wire: connection refused")
            << 2 << QList<QByteArray>() << QStringLiteral("{MailSocket:Could not connect to 127.0.0.1 port @: "
                                   "{QNativeSocketEngine:Connection refused}}");
        QTest::newRow("IMAP: no OK greeting")
            << 3 << QList<QByteArray>{"S: * BAD go away"}
            << QStringLiteral("{ImapClient:The IMAP server did not greet with OK: * BAD go away}");
        QTest::newRow("IMAP: login refused")
            << 4 << QList<QByteArray>{"S: * OK ready", "C: Z0001 LOGIN user \"pw\"", "S: Z0001 NO wrong"}
            << QStringLiteral("{ImapClient:The IMAP server refused LOGIN: wrong}");
        // Case 5 searches without logging in, so SEARCH is the first command and carries the tag
        // Z0001, as LOGIN does in the row above. The "x" after the 1 is what makes the response
        // unreadable as numbers.
        QTest::newRow("IMAP: SEARCH not numbers")
            << 5 << QList<QByteArray>{"S: * OK ready", "C: Z0001 SEARCH ALL", "S: * SEARCH 1 x", "S: Z0001 OK done"}
            << QStringLiteral("{ImapResponse:The IMAP server sent a SEARCH response that is not a list of numbers: "
                              "* SEARCH 1 x}");
        // This row and the two after it share number 6, which ends in the default case: the call
        // is the same each time and only the script decides how it fails.
        QTest::newRow("SMTP: greeting refused")
            << 6 << QList<QByteArray>{"S: 554 no service"}
            << QStringLiteral("{SmtpClient:{SmtpClient:The server at mail.zorva.test did not accept the connection}: "
                              "554 no service}");
        // The reply to EHLO is a single line that names no extension, so the client has to stop
        // before it sends a login or the message; the script has no further lines for either.
        QTest::newRow("SMTP: no STARTTLS")
            << 6 << QList<QByteArray>{"S: 220 ready", "C: EHLO client.test", "S: 250 hi"}
            << QStringLiteral("{SmtpClient:The server does not offer STARTTLS, so the connection cannot be encrypted. "
                              "Nothing was sent.}");
        QTest::newRow("SMTP: malformed reply")
            << 6 << QList<QByteArray>{"S: hello"}
            << QStringLiteral("{SmtpReply:The server sent a malformed reply: \"hello\"}");
    }

    void mailFailures()
    {
        using namespace zorva::mail;
        using std::chrono::milliseconds;
        QFETCH(int, failure);
        QFETCH(QList<QByteArray>, script);
        QFETCH(QString, expected);
        // Declared outside the lambda so that it outlives the clients, which hold a pointer to it,
        // and can still be asked for a mismatch afterwards.
        zorva::mailtest::ConversationDevice server(script);
        quint16 refusedPort = 0;
        const QString description = zorva::mailtest::failureOf([&] {
            switch (failure) {
            case 0: LineChannel(&server, milliseconds(1000)).readLine(); break;
            case 1: LineChannel(&server, milliseconds(1000), 10).readLine(); break;
            case 2: {
                // The system picks a free port for the listener, and closing it leaves a port
                // number that nobody listens on, so the connection is refused at once.
                QTcpServer listener;
                // Inside the lambda a failed QVERIFY returns from the lambda only; the test
                // function goes on to the checks below.
                QVERIFY(listener.listen(QHostAddress::LocalHost));
                // Has to be read before close(), after which the listener no longer reports a
                // port.
                refusedPort = listener.serverPort();
                listener.close();
                MailSocket(milliseconds(5000)).connectPlain(QStringLiteral("127.0.0.1"), refusedPort);
                break;
            }
            case 3: ImapClient(&server, ImapClient::Options()).readGreeting(); break;
            case 4: {
                ImapClient imap(&server, ImapClient::Options());
                imap.readGreeting();
                imap.login(QStringLiteral("user"), QStringLiteral("pw"));
                break;
            }
            case 5: {
                ImapClient imap(&server, ImapClient::Options());
                imap.readGreeting();
                imap.searchAll();
                break;
            }
            default: {
                SmtpClient::Options options;
                // This name is what the client gives in EHLO, so it has to agree with the "C: EHLO
                // client.test" line of the script.
                options.localName = QStringLiteral("client.test");
                SmtpClient(&server, options)
                    .send(QStringLiteral("mail.zorva.test"), QStringLiteral("user"), QStringLiteral("pw"),
                          QStringLiteral("user@zorva.test"), {QStringLiteral("bob@zorva.test")},
                          "Subject: test\r\n\r\nHello\r\n");
                break;
            }
            }
        });
        // Checked before the text: if the client strayed from the script, the mismatch tells more
        // than the wrong description that follows from it.
        QVERIFY2(server.mismatch().isEmpty(), qPrintable(server.mismatch()));
        // Only the row for the refused connection has an '@' in its expected text; for the others
        // refusedPort stays 0 and nothing is replaced.
        expected.replace(QLatin1Char('@'), QString::number(refusedPort));
        QCOMPARE(description, expected);
    }

    // Nothing shown in these windows escapes the translator; the toolkit's
    // own texts (a tab's close button) come marked under the toolkit's
    // classes.
    void nothingUntranslated_data()
    {
        // The number selects the window in nothingUntranslated(), where 5 is handled by the
        // default case.
        QTest::addColumn<int>("window");
        QTest::newRow("hub") << 0;
        QTest::newRow("credits") << 1;
        QTest::newRow("patches") << 2;
        QTest::newRow("browser") << 3;
        QTest::newRow("mail") << 4;
        QTest::newRow("notebook") << 5;
    }

    void nothingUntranslated()
    {
        QFETCH(int, window);
        std::unique_ptr<QMainWindow> w;
        switch (window) {
        case 0: w = std::make_unique<MainWindow>(); break;
        case 1: w = std::make_unique<creditsWindow>(); break;
        case 2: w = std::make_unique<patchesWindow>(); break;
        case 3: w = std::make_unique<Zorvapathwick>(); break;
        case 4: w = std::make_unique<ZorvaMail>(); break;
        default: w = std::make_unique<ZorvaNoteBook>(); break;
        }
        const QStringList texts = zorva::test::shownTexts(w.get());
        // With no texts found the loop below would pass without having checked one.
        QVERIFY(!texts.isEmpty());
        // Both ends are tested, so a plain piece added before or after a marked one, such as
        // "{A:b} x", is caught. Text inside the braces is not examined, since a marked text may
        // rightly hold a file name or a number.
        for (const QString &text : texts)
            QVERIFY2(text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')), qPrintable(text));
    }
};

ZORVA_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
