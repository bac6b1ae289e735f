// The message-format fuzz targets' seed corpora and kept crash inputs,
// replayed through the same checks the fuzzers make (fuzz/mailformatchecks.h).

#include "mailformatchecks.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Replays each stored fuzz input as one row of a data-driven Qt test. replay_data lists the files
// under fuzz/corpus and fuzz/regressions for three targets, and replay reads one file and uses the
// row's target name to pick the check that gets the bytes.
class TestMailFormatRegressions : public QObject
{
    Q_OBJECT

private slots:
    void replay_data();
    void replay();
};

void TestMailFormatRegressions::replay_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("path");
    int rows = 0;
    for (const QString &target : {QStringLiteral("fuzz_mimemessage"), QStringLiteral("fuzz_addresslist"),
                                  QStringLiteral("fuzz_mimeroundtrip")}) {
        for (const QString &kind : {QStringLiteral("corpus"), QStringLiteral("regressions")}) {
            const QDir dir(zorva::test::sourcePath(QStringLiteral("fuzz/%1/%2").arg(kind, target)));
            for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
                if (file.fileName().startsWith(QLatin1Char('.')) || file.fileName() == QLatin1String("README.md"))
                    continue;
                QTest::newRow(qPrintable(kind + "/" + target + "/" + file.fileName())) << target << file.filePath();
                ++rows;
            }
        }
    }
    // Listing a missing directory just yields no entries, so a wrong source path would otherwise
    // go unnoticed. The count spans all targets: a single empty directory is accepted.
    if (rows == 0)
        qFatal("no corpus found under %s", qPrintable(zorva::test::sourcePath("fuzz")));
}

void TestMailFormatRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // Whatever is neither of the two named targets goes to the address check, so a target added to
    // replay_data needs its own branch here.
    if (target == QLatin1String("fuzz_mimemessage"))
        QVERIFY(zorva::fuzz::checkMessage(bytes));
    else if (target == QLatin1String("fuzz_mimeroundtrip"))
        QVERIFY(zorva::fuzz::checkRoundTrip(bytes));
    else
        QVERIFY(zorva::fuzz::checkAddressText(bytes));
}

QTEST_GUILESS_MAIN(TestMailFormatRegressions)
#include "tst_mailformat_regressions.moc"
