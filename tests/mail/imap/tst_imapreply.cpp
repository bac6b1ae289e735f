// Server bytes replayed to the IMAP client's reply reader: the fuzz seed
// corpus with what each must give, and every crash input the fuzzer ever
// found, which must now end cleanly.

#include "imapscript.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QMap>
#include <QTest>

using zorva::mailtest::runImapScript;
using zorva::mailtest::ScriptResult;

class TestImapReply : public QObject
{
    Q_OBJECT

private slots:
    void seeds_data();
    void seeds();
    void crashInputs_data();
    void crashInputs();
    void hugeLiteralWithinLimit();
};

void TestImapReply::seeds_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("fetched");
    QTest::addColumn<qint64>("fetchedBytes");
    QTest::addColumn<QString>("error");
    // The seeds noisy, readonly, bigliteral, truncated and byegreeting show
    // behaviours that the conversation table of tst_imapclient holds as
    // rows (noisy but valid, read-only SELECT, literal over the limit, cut
    // off inside a literal, greeting BYE); they stay in the corpus for the
    // fuzzer and are not checked twice here.
    QTest::newRow("session") << "session.txt" << 3 << qint64(18 + 5 + 12) << QString();
    QTest::newRow("login refused") << "loginrefused.txt" << 0 << qint64(0)
                                   << "The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] nope";
    QTest::newRow("login refused, text with overrides and controls")
        << "loginrefused-controls.txt" << 0 << qint64(0)
        << "The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] epon try  again";
    QTest::newRow("continuation") << "continuation.txt" << 0 << qint64(0)
                                  << "The IMAP server sent an unexpected continuation request during LOGIN: go on";
    // Status texts are free text: a "{n}" at their end announces nothing,
    // in a greeting, an untagged status, a tagged reply or a continuation.
    QTest::newRow("greeting ending in braces") << "greetingbraces.txt" << 0 << qint64(0) << QString();
    QTest::newRow("status texts ending in braces") << "statusbraces.txt" << 1 << qint64(2) << QString();
    QTest::newRow("refusal ending in braces") << "loginbraces.txt" << 0 << qint64(0)
                                              << "The IMAP server refused LOGIN: [AUTHENTICATIONFAILED] try again {1}";
    QTest::newRow("continuation ending in braces")
        << "continuationbraces.txt" << 0 << qint64(0)
        << "The IMAP server sent an unexpected continuation request during LOGIN: go on {2}";
}

void TestImapReply::seeds()
{
    QFETCH(QString, file);
    QFETCH(int, fetched);
    QFETCH(qint64, fetchedBytes);
    QFETCH(QString, error);
    const QByteArray bytes = zorva::test::readBytes(zorva::test::sourcePath(QStringLiteral("fuzz/corpus/fuzz_imapreply/") + file));
    QVERIFY(!bytes.isEmpty());
    const ScriptResult r = runImapScript(bytes);
    QCOMPARE(r.error, error);
    QCOMPARE(r.fetched, fetched);
    QCOMPARE(r.fetchedBytes, fetchedBytes);
    QCOMPARE(r.loggedOut, error.isNull());
}

// Every kept crash input with the end it must now come to. A file in the
// folder without an entry here fails, so each new one gets its expectation
// written down.
void TestImapReply::crashInputs_data()
{
    struct Expected
    {
        int fetched;
        QString error; // null: the session went through
    };
    const QMap<QString, Expected> expected{
        {QStringLiteral("literal-size-at-qint64-max.txt"),
         {0, QStringLiteral("The server announced 9223372036854775807 bytes, more than the 1048576 bytes this client accepts.")}},
        {QStringLiteral("literal-size-past-uint64.txt"),
         {0, QStringLiteral("The server announced 9223372036854775807 bytes, more than the 1048576 bytes this client accepts.")}},
    };

    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("known");
    QTest::addColumn<int>("fetched");
    QTest::addColumn<QString>("error");
    const QDir dir(zorva::test::sourcePath(QStringLiteral("fuzz/regressions/fuzz_imapreply")));
    const QStringList files = dir.entryList(QDir::Files, QDir::Name);
    for (const QString &f : files) {
        const auto it = expected.constFind(f);
        QTest::newRow(qPrintable(f)) << dir.filePath(f) << (it != expected.constEnd())
                                     << (it != expected.constEnd() ? it->fetched : 0)
                                     << (it != expected.constEnd() ? it->error : QString());
    }
    // And every entry has its file.
    for (auto it = expected.constBegin(); it != expected.constEnd(); ++it) {
        if (!files.contains(it.key()))
            QTest::newRow(qPrintable(it.key() + QStringLiteral(" (missing)"))) << dir.filePath(it.key()) << true
                                                                              << it->fetched << it->error;
    }
}

void TestImapReply::crashInputs()
{
    QFETCH(QString, path);
    QFETCH(bool, known);
    QFETCH(int, fetched);
    QFETCH(QString, error);
    QVERIFY2(known, "no expected end written for this input");
    const QByteArray bytes = zorva::test::readBytes(path);
    QVERIFY2(!bytes.isEmpty(), qPrintable(path));
    const ScriptResult r = runImapScript(bytes);
    QCOMPARE(r.error, error);
    QCOMPARE(r.fetched, fetched);
    QCOMPARE(r.loggedOut, error.isNull());
}

// A literal as large as the limit allows is read whole, in one piece.
void TestImapReply::hugeLiteralWithinLimit()
{
    const int size = 8 * 1024 * 1024;
    QByteArray script = "* OK\r\nZ0001 OK\r\nZ0002 OK [READ-WRITE]\r\n* SEARCH 1\r\nZ0003 OK\r\n* 1 FETCH (RFC822 {"
                        + QByteArray::number(size) + "}\r\n";
    script += QByteArray(size, 'x');
    script += ")\r\nZ0004 OK\r\nZ0005 OK\r\n";
    const ScriptResult r = runImapScript(script, size);
    QVERIFY2(r.error.isNull(), qPrintable(r.error));
    QCOMPARE(r.fetchedBytes, qint64(size));
    QCOMPARE(runImapScript(script, size - 1).error,
             QStringLiteral("The server announced %1 bytes, more than the %2 bytes this client accepts.")
                 .arg(size)
                 .arg(size - 1));
}

QTEST_GUILESS_MAIN(TestImapReply)
#include "tst_imapreply.moc"
