// Runs the real zorva-hq executable on this test's display, clicks its
// buttons with xdotool and reads its standard output.

#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QTest>

namespace {

QByteArray xdotool(const QStringList &args)
{
    QProcess p;
    p.start(QStringLiteral("xdotool"), args);
    if (!p.waitForFinished(10000))
        p.kill();
    return p.readAllStandardOutput().trimmed();
}

using zorva::test::visibleWindows;

// The hub window's id, once it is mapped.
QByteArray waitForHub(int timeoutMs = 30000)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < timeoutMs) {
        const QList<QByteArray> ids = visibleWindows(QStringLiteral("^Zorva HQ$"));
        if (!ids.isEmpty())
            return ids.first();
        QTest::qWait(100);
    }
    return {};
}

// Clicks the hub button at row `row` (0 = Notebook .. 5 = Exit). The column
// is 250 wide at the left (or, with a right-to-left layout, the right) of
// the 1360-wide window.
void clickHubButton(const QByteArray &hub, int row, bool rightToLeft = false)
{
    const int x = rightToLeft ? 1360 - 125 : 125;
    const int y = 100 * row + 50;
    // (No --sync: it waits for ever when the pointer is already there.)
    xdotool({QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(hub),
             QString::number(x), QString::number(y), QStringLiteral("click"), QStringLiteral("1")});
}

bool waitForOutput(QProcess &process, QByteArray &output, const QByteArray &wanted, int timeoutMs = 15000)
{
    QElapsedTimer clock;
    clock.start();
    while (!output.contains(wanted) && clock.elapsed() < timeoutMs) {
        process.waitForReadyRead(100);
        output += process.readAllStandardOutput();
    }
    return output.contains(wanted);
}

} // namespace

class TestHubProcess : public QObject
{
    Q_OBJECT

private slots:
    void exitWithNothingOpenEndsWithStatusZero();
    void repeatedClicksOpenNewWindowsAndWriteALineEach();
    void qtOptionsApplyAndUnknownArgumentsAreIgnored();
    void closedStandardOutputIsHarmless_data();
    void closedStandardOutputIsHarmless();
    void startsInTheUsersLanguage_data();
    void startsInTheUsersLanguage();
};

void TestHubProcess::exitWithNothingOpenEndsWithStatusZero()
{
    QProcess hub;
    hub.start(QStringLiteral(ZORVA_HQ_BINARY), {});
    QVERIFY(hub.waitForStarted());
    const QByteArray id = waitForHub();
    QVERIFY2(!id.isEmpty(), "the hub window never showed");

    clickHubButton(id, 5);
    QByteArray out;
    QVERIFY(waitForOutput(hub, out, "DBG: func: self.exitFunc\n"));
    QVERIFY(hub.waitForFinished(20000));
    out += hub.readAllStandardOutput();
    QCOMPARE(hub.exitStatus(), QProcess::NormalExit);
    QCOMPARE(hub.exitCode(), 0);
    QCOMPARE(out, QByteArray("DBG: func: self.exitFunc\n"));
}

void TestHubProcess::repeatedClicksOpenNewWindowsAndWriteALineEach()
{
    QProcess hub;
    hub.start(QStringLiteral(ZORVA_HQ_BINARY), {});
    QVERIFY(hub.waitForStarted());
    const QByteArray id = waitForHub();
    QVERIFY(!id.isEmpty());

    const QByteArray line = "DBG: func: self.patchesOpen\n";
    QByteArray out;
    for (int i = 1; i <= 5; ++i) {
        clickHubButton(id, 3);
        QElapsedTimer clock;
        clock.start();
        while (visibleWindows(QStringLiteral("^Zorva HQ - Patches$")).size() < i && clock.elapsed() < 15000)
            QTest::qWait(50);
        QCOMPARE(visibleWindows(QStringLiteral("^Zorva HQ - Patches$")).size(), i);
        // The line was written before the window was shown, so it is in the
        // pipe by now.
        hub.waitForReadyRead(200);
        out += hub.readAllStandardOutput();
        QCOMPARE(out, line.repeated(i));
    }

    // Exit hides the hub; the five Patches windows keep the program running.
    clickHubButton(id, 5);
    QVERIFY(waitForOutput(hub, out, "DBG: func: self.exitFunc\n"));
    QTRY_VERIFY(visibleWindows(QStringLiteral("^Zorva HQ$")).isEmpty());
    QVERIFY(!hub.waitForFinished(1500));
    QCOMPARE(hub.state(), QProcess::Running);
    QCOMPARE(visibleWindows(QStringLiteral("^Zorva HQ - Patches$")).size(), 5);
    hub.kill();
    hub.waitForFinished();
}

void TestHubProcess::qtOptionsApplyAndUnknownArgumentsAreIgnored()
{
    // -reverse is a standard Qt option: the button column moves to the right.
    QProcess hub;
    hub.start(QStringLiteral(ZORVA_HQ_BINARY),
              {QStringLiteral("--no-such-zorva-option"), QStringLiteral("stray-argument"), QStringLiteral("-reverse")});
    QVERIFY(hub.waitForStarted());
    const QByteArray id = waitForHub();
    QVERIFY(!id.isEmpty());
    clickHubButton(id, 5, true);
    QByteArray out;
    QVERIFY(waitForOutput(hub, out, "DBG: func: self.exitFunc\n"));
    QVERIFY(hub.waitForFinished(20000));
    QCOMPARE(hub.exitCode(), 0);
}

void TestHubProcess::closedStandardOutputIsHarmless_data()
{
    QTest::addColumn<QString>("script");
    QTest::newRow("stdout closed") << QStringLiteral("exec \"$0\" >&-");
    QTest::newRow("reader gone") << QStringLiteral("\"$0\" | true; exit ${PIPESTATUS[0]}");
}

void TestHubProcess::closedStandardOutputIsHarmless()
{
    QFETCH(QString, script);
    QProcess hub;
    hub.start(QStringLiteral("bash"), {QStringLiteral("-c"), script, QStringLiteral(ZORVA_HQ_BINARY)});
    QVERIFY(hub.waitForStarted());
    const QByteArray id = waitForHub();
    QVERIFY(!id.isEmpty());
    QTest::qWait(300); // the pipe's reader has surely gone by now
    clickHubButton(id, 5); // writes its debug line into the void
    QVERIFY(hub.waitForFinished(20000));
    QCOMPARE(hub.exitStatus(), QProcess::NormalExit);
    QCOMPARE(hub.exitCode(), 0);
}

void TestHubProcess::startsInTheUsersLanguage_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QString>("patchesTitle"); // a regular expression
    const QString english = QStringLiteral("^Zorva HQ - Patches$");
    // (The title's "Ä" is matched by any byte sequence: xdotool runs in the
    // C locale here.)
    const QString german = QStringLiteral("^Zorva HQ - .+nderungen$");
    QTest::newRow("C") << QStringList{"LANG=C", "LC_ALL=C", "LANGUAGE="} << english;
    QTest::newRow("de_DE") << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE="} << german;
    QTest::newRow("de_DE, LANGUAGE=en:de") << QStringList{"LANG=de_DE.UTF-8", "LC_ALL=", "LANGUAGE=en:de"} << english;
    QTest::newRow("C, LANGUAGE=de") << QStringList{"LANG=C", "LC_ALL=C", "LANGUAGE=de"} << english;
}

// The program started from its build tree finds its translation and
// speaks the language the locale asks for.
void TestHubProcess::startsInTheUsersLanguage()
{
    QFETCH(QStringList, environment);
    QFETCH(QString, patchesTitle);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LOCPATH"), qEnvironmentVariable("ZORVA_BINARY_DIR") + QStringLiteral("/tests/locale"));
    for (const QString &setting : environment)
        env.insert(setting.section(QLatin1Char('='), 0, 0), setting.section(QLatin1Char('='), 1));
    QProcess hub;
    hub.setProcessEnvironment(env);
    hub.start(QStringLiteral(ZORVA_HQ_BINARY), {});
    QVERIFY(hub.waitForStarted());
    const QByteArray id = waitForHub();
    QVERIFY(!id.isEmpty());
    clickHubButton(id, 3);
    QByteArray out;
    QVERIFY(waitForOutput(hub, out, "DBG: func: self.patchesOpen\n"));
    QTRY_COMPARE_WITH_TIMEOUT(visibleWindows(patchesTitle).size(), 1, 15000);
    hub.kill();
    hub.waitForFinished();
}

ZORVA_TEST_MAIN(TestHubProcess)
#include "tst_hubprocess.moc"
