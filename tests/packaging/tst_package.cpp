// Builds the Debian package of this build tree (cpack -G DEB into a scratch
// directory), reads its contents and control fields with dpkg-deb, and runs
// the program extracted from it on this test's display until the hub shows,
// then leaves through the hub's Exit button.

#include <testsupport.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

namespace {

struct Run
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

Run run(const QString &program, const QStringList &args, int timeoutMs = 60000)
{
    Run r;
    QProcess p;
    p.start(program, args);
    if (!p.waitForStarted()) {
        r.err = "cannot start " + program.toLocal8Bit();
        return r;
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        r.err = program.toLocal8Bit() + " did not finish";
        return r;
    }
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return r;
}

using zorva::test::visibleWindows;

// The names of the packages a Depends field requires: for each entry, the
// first of its alternatives, without version constraint.
QStringList dependencyNames(const QString &depends)
{
    QStringList names;
    for (const QString &entry : depends.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QString first = entry.split(QLatin1Char('|')).first().trimmed();
        names << first.section(QLatin1Char(' '), 0, 0).section(QLatin1Char(':'), 0, 0);
    }
    return names;
}

} // namespace

class TestPackage : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void contents();
    void controlFields_data();
    void controlFields();
    void depends_data();
    void depends();
    void dependenciesAreRealPackages();
    void desktopEntryStartsThePackagedBinary();
    void binaryDoesNotReachIntoTheBuildTree();
    void packagedBinaryShowsTheHub();

private:
    QString field(const QString &name) const;

    QTemporaryDir m_dir;
    QString m_deb;
    QString m_root;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    const Run cpack = run(QStringLiteral(ZORVA_CPACK),
                          {QStringLiteral("-G"), QStringLiteral("DEB"), QStringLiteral("--config"),
                           QStringLiteral(ZORVA_CPACK_CONFIG), QStringLiteral("-B"), m_dir.path()},
                          240000);
    QVERIFY2(cpack.exitCode == 0, cpack.out + cpack.err);

    const QStringList debs = QDir(m_dir.path()).entryList({QStringLiteral("*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = QDir(m_dir.path()).filePath(debs.first());
    QVERIFY2(QRegularExpression(QStringLiteral("^zorva-hq_" ZORVA_VERSION "_[a-z0-9]+\\.deb$"))
                 .match(debs.first())
                 .hasMatch(),
             qPrintable(debs.first()));

    m_root = QDir(m_dir.path()).filePath(QStringLiteral("root"));
    const Run extract = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-x"), m_deb, m_root});
    QVERIFY2(extract.exitCode == 0, extract.err);
}

QString TestPackage::field(const QString &name) const
{
    const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("-f"), m_deb, name});
    return r.exitCode == 0 ? QString::fromUtf8(r.out).trimmed() : QString();
}

void TestPackage::contents()
{
    const Run r = run(QStringLiteral("dpkg-deb"), {QStringLiteral("--contents"), m_deb});
    QCOMPARE(r.exitCode, 0);

    // Regular files only (directories end with a slash): exactly the program
    // and its desktop entry, owned by root, with these modes. Anything else
    // (a test program, a static library, a build-tree file) is a packaging
    // fault.
    QMap<QString, QString> files;
    for (const QByteArray &line : r.out.split('\n')) {
        const QStringList cols = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.size() < 6 || cols.last().endsWith(QLatin1Char('/')))
            continue;
        QCOMPARE(cols.at(1), QStringLiteral("root/root"));
        files.insert(cols.last(), cols.first());
    }
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("./usr/bin/zorva-hq"), QStringLiteral("-rwxr-xr-x"));
    expected.insert(QStringLiteral("./usr/share/applications/zorva-hq.desktop"), QStringLiteral("-rw-r--r--"));
    QCOMPARE(files, expected);
}

void TestPackage::controlFields_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("pattern");

    const Run arch = run(QStringLiteral("dpkg"), {QStringLiteral("--print-architecture")});
    QTest::newRow("Package") << "Package" << "^zorva-hq$";
    QTest::newRow("Version") << "Version" << "^" ZORVA_VERSION "$";
    QTest::newRow("Architecture") << "Architecture"
                                  << QStringLiteral("^%1$").arg(QString::fromLatin1(arch.out.trimmed()));
    QTest::newRow("Maintainer") << "Maintainer" << "^[^<>]+ <[^<>@ ]+@[^<>@ ]+>$";
    QTest::newRow("Section") << "Section" << "^utils$";
    QTest::newRow("Priority") << "Priority" << "^optional$";
    // A summary line, then a long description, each continuation line
    // indented by one space as dpkg requires.
    QTest::newRow("Description") << "Description" << "^\\S[^\\n]{0,79}(\\n [^\\n]+)+$";
}

void TestPackage::controlFields()
{
    QFETCH(QString, name);
    QFETCH(QString, pattern);
    const QString value = field(name);
    QVERIFY2(QRegularExpression(pattern).match(value).hasMatch(), qPrintable(name + QStringLiteral(": ") + value));
}

void TestPackage::depends_data()
{
    QTest::addColumn<QString>("package");
    // Found by dpkg-shlibdeps from the libraries the program links...
    for (const char *p : {"libqt5webenginewidgets5", "libqt5widgets5", "libqt5gui5", "libqt5network5",
                          "libqt5printsupport5", "libqt5core5a", "libstdc++6", "libc6"})
        QTest::newRow(p) << QString::fromLatin1(p);
    // ...and what it needs without linking it: OpenSSL (which Qt Network
    // loads for TLS) and the trusted certificates.
    QTest::newRow("libssl3") << QStringLiteral("libssl3");
    QTest::newRow("ca-certificates") << QStringLiteral("ca-certificates");
}

void TestPackage::depends()
{
    QFETCH(QString, package);
    const QString depends = field(QStringLiteral("Depends"));
    QVERIFY2(dependencyNames(depends).contains(package), qPrintable(depends));
}

void TestPackage::dependenciesAreRealPackages()
{
    // This machine built and runs the program, so every package the package
    // requires must be installed here; a misspelt or made-up name is not.
    const QStringList names = dependencyNames(field(QStringLiteral("Depends")));
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        const Run q = run(QStringLiteral("dpkg-query"), {QStringLiteral("-W"), QStringLiteral("-f=${Status}"), name});
        QVERIFY2(q.exitCode == 0 && q.out.contains("install ok installed"), qPrintable(name));
    }
}

void TestPackage::desktopEntryStartsThePackagedBinary()
{
    QFile entry(QDir(m_root).filePath(QStringLiteral("usr/share/applications/zorva-hq.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList lines = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'));
    QCOMPARE(lines.first(), QStringLiteral("[Desktop Entry]"));
    QVERIFY(lines.contains(QStringLiteral("Type=Application")));
    QVERIFY(lines.contains(QStringLiteral("Name=Zorva HQ")));
    // Exec names a program found on PATH: the one the package puts in /usr/bin.
    const QStringList exec = lines.filter(QRegularExpression(QStringLiteral("^Exec=")));
    QCOMPARE(exec.size(), 1);
    const QString program = exec.first().mid(5).section(QLatin1Char(' '), 0, 0);
    QVERIFY2(!program.contains(QLatin1Char('/')), qPrintable(program));
    QVERIFY(QFileInfo(QDir(m_root).filePath(QStringLiteral("usr/bin/") + program)).isExecutable());
}

void TestPackage::binaryDoesNotReachIntoTheBuildTree()
{
    // A build-tree RPATH left in the installed binary would make it load
    // libraries from wherever it was built.
    const QString binary = QDir(m_root).filePath(QStringLiteral("usr/bin/zorva-hq"));
    const Run r = run(QStringLiteral("readelf"), {QStringLiteral("-d"), binary});
    QCOMPARE(r.exitCode, 0);
    QVERIFY2(!r.out.contains("RPATH") && !r.out.contains("RUNPATH"), r.out);
    const Run ldd = run(QStringLiteral("ldd"), {binary});
    QCOMPARE(ldd.exitCode, 0);
    QVERIFY2(!ldd.out.contains("not found"), ldd.out);
    QVERIFY2(!ldd.out.contains(ZORVA_BUILD_DIR), ldd.out);
}

void TestPackage::packagedBinaryShowsTheHub()
{
    QVERIFY(visibleWindows(QStringLiteral("^Zorva HQ$")).isEmpty());

    QProcess hub;
    hub.setWorkingDirectory(m_dir.path());
    hub.start(QDir(m_root).filePath(QStringLiteral("usr/bin/zorva-hq")), {});
    QVERIFY(hub.waitForStarted());

    QByteArray id;
    QElapsedTimer clock;
    clock.start();
    while (id.isEmpty() && clock.elapsed() < 60000 && hub.state() == QProcess::Running) {
        const QList<QByteArray> ids = visibleWindows(QStringLiteral("^Zorva HQ$"));
        if (!ids.isEmpty())
            id = ids.first();
        else
            QTest::qWait(100);
    }
    QVERIFY2(!id.isEmpty(), hub.readAllStandardError().right(4000));

    // The window belongs to the process started from the scratch root.
    const Run pid = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowpid"), QString::fromLatin1(id)});
    QCOMPARE(pid.out.trimmed().toLongLong(), hub.processId());

    // Exit, the sixth button of the 250-wide column, ends the program with
    // status 0.
    run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QStringLiteral("--window"), QString::fromLatin1(id),
                                    QStringLiteral("125"), QStringLiteral("550"), QStringLiteral("click"),
                                    QStringLiteral("1")});
    QVERIFY(hub.waitForFinished(30000));
    QCOMPARE(hub.exitStatus(), QProcess::NormalExit);
    QCOMPARE(hub.readAllStandardOutput(), QByteArray("DBG: func: self.exitFunc\n"));
    QCOMPARE(hub.exitCode(), 0);
}

ZORVA_TEST_MAIN(TestPackage)
#include "tst_package.moc"
