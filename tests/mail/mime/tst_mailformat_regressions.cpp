// The message-format fuzz targets' seed corpora and kept crash inputs,
// replayed through the same checks the fuzzers make (support/mailformatchecks.h).

#include "mailformatchecks.h"
#include "testsupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

// Runs stored input files through the checks in the zorva::mailtest namespace, one test row per
// file. replay_data lists the folders and notes for each file which target it belongs to; replay
// reads the bytes and picks the check by that name. A new input needs only to be put into one of
// the folders, but a new target needs an entry in the table and a branch in replay.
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
    // Each target's corpus and kept crash inputs; the message parser's
    // corpus also holds the test suite's real messages, kept in one place.
    const struct
    {
        const char *target;
        const char *folder;
    } sources[] = {
        {"fuzz_mimemessage", "fuzz/corpus/fuzz_mimemessage"},
        {"fuzz_mimemessage", "tests/mail/fixtures/messages"},
        {"fuzz_mimemessage", "fuzz/regressions/fuzz_mimemessage"},
        {"fuzz_addresslist", "fuzz/corpus/fuzz_addresslist"},
        {"fuzz_addresslist", "fuzz/regressions/fuzz_addresslist"},
        {"fuzz_mimeroundtrip", "fuzz/corpus/fuzz_mimeroundtrip"},
        {"fuzz_mimeroundtrip", "fuzz/regressions/fuzz_mimeroundtrip"},
    };
    int rows = 0;
    for (const auto &source : sources) {
        const QString folder = QString::fromLatin1(source.folder);
        const QDir dir(zorva::test::sourcePath(folder));
        // A folder that is missing or empty adds no rows and raises no error here. Only the total
        // is checked, after the loop.
        for (const QFileInfo &file : dir.entryInfoList(QDir::Files)) {
            if (file.fileName().startsWith(QLatin1Char('.')) || file.fileName() == QLatin1String("README.md"))
                continue;
            QTest::newRow(qPrintable(folder + "/" + file.fileName())) << QString::fromLatin1(source.target)
                                                                       << file.filePath();
            ++rows;
        }
    }
    // Without this stop a wrong source path would leave nothing to replay, and no input would have
    // been checked.
    if (rows == 0)
        qFatal("no corpus found under %s", qPrintable(zorva::test::sourcePath("fuzz")));
}

void TestMailFormatRegressions::replay()
{
    QFETCH(QString, target);
    QFETCH(QString, path);
    QFile file(path);
    // A file that was listed but cannot be opened fails its row instead of passing as empty input.
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    if (target == QLatin1String("fuzz_mimemessage"))
        QVERIFY(zorva::mailtest::checkMessage(bytes));
    else if (target == QLatin1String("fuzz_mimeroundtrip"))
        QVERIFY(zorva::mailtest::checkRoundTrip(bytes));
    else
        QVERIFY(zorva::mailtest::checkAddressText(bytes));
}

QTEST_GUILESS_MAIN(TestMailFormatRegressions)
#include "tst_mailformat_regressions.moc"
