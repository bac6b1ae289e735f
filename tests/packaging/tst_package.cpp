// Builds the Debian package of this source tree as Debian builds it
// (scripts/build-deb.sh: dpkg-buildpackage on a copy of the tree, under a
// strict umask), reads its contents and control fields with dpkg-deb, checks
// the program's hardening with hardening-check, has Debian's own checkers
// judge it (lintian on the package and on the upload's .changes,
// desktop-file-validate on its desktop entry, appstreamcli on its AppStream
// metadata), and runs the program extracted from it on this test's display
// until the hub shows, then leaves through the hub's Exit button.

#include "testsupport.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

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
    void hardened_data();
    void hardened();
    void dependenciesAreRealPackages();
    void lintianFindsNothing_data();
    void lintianFindsNothing();
    void lintianOverridesGiveReasons();
    void desktopEntryValidates();
    void desktopEntryStartsThePackagedBinary();
    void desktopEntryIconIsInstalled_data();
    void desktopEntryIconIsInstalled();
    void metainfoValidates();
    void metainfoReleasesMatchTheChangelog();
    void manualPageRendersCleanly();
    void cmakeInstallGivesThePackagedFiles();
    void binaryDoesNotReachIntoTheBuildTree();
    void packagedBinaryShowsTheHub();

private:
    QString field(const QString &name) const;
    QString rootPath(const QString &relative) const { return QDir(m_root).filePath(relative); }

    QTemporaryDir m_dir;
    QString m_deb;
    QString m_changes;
    QString m_root;
};

void TestPackage::initTestCase()
{
    QVERIFY(m_dir.isValid());
    // Built under umask 077: every directory of the package must still come
    // out 0755 and every file 0644 (the program 0755), as debhelper sets
    // them; contents() checks that. The package's own program is built for
    // this build tree's site host, a loopback name, so that its run below
    // stays on the machine.
    QProcess build;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZORVA_SITE_HOST"), QStringLiteral(ZORVA_SITE_HOST_FOR_PACKAGE));
    build.setProcessEnvironment(env);
    build.setProcessChannelMode(QProcess::MergedChannels);
    build.start(QStringLiteral("sh"),
                {QStringLiteral("-c"), QStringLiteral("umask 077 && exec \"$0\" \"$@\""),
                 zorva::test::sourcePath(QStringLiteral("scripts/build-deb.sh")), QStringLiteral("--reuse"),
                 QStringLiteral(ZORVA_PACKAGE_DIR)});
    QVERIFY(build.waitForStarted());
    if (!build.waitForFinished(1500000)) {
        build.kill();
        build.waitForFinished();
        QFAIL("scripts/build-deb.sh did not finish");
    }
    const QByteArray log = build.readAll();
    QVERIFY2(build.exitStatus() == QProcess::NormalExit && build.exitCode() == 0, log.right(8000));

    const QDir packages(QStringLiteral(ZORVA_PACKAGE_DIR));
    const QStringList debs = packages.entryList({QStringLiteral("zorva-hq_*.deb")}, QDir::Files);
    QCOMPARE(debs.size(), 1);
    m_deb = packages.filePath(debs.first());
    QVERIFY2(QRegularExpression(QStringLiteral("^zorva-hq_" ZORVA_VERSION "_[a-z0-9]+\\.deb$"))
                 .match(debs.first())
                 .hasMatch(),
             qPrintable(debs.first()));
    const QStringList changes = packages.entryList({QStringLiteral("zorva-hq_*.changes")}, QDir::Files);
    QCOMPARE(changes.size(), 1);
    m_changes = packages.filePath(changes.first());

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

    // Exactly these regular files, owned by root, with these modes. Anything
    // else (a test program, a static library, a build-tree file) is a
    // packaging fault. Every directory is root's and 0755, whatever the
    // umask of the build: one left 0700 would be created so on a system
    // that lacks it, and no user could read what is inside.
    QMap<QString, QString> files;
    QStringList directories;
    for (const QByteArray &line : r.out.split('\n')) {
        const QStringList cols = QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        if (cols.size() < 6)
            continue;
        QCOMPARE(cols.at(1), QStringLiteral("root/root"));
        if (cols.last().endsWith(QLatin1Char('/'))) {
            QVERIFY2(cols.first() == QLatin1String("drwxr-xr-x"), qPrintable(cols.first() + QLatin1Char(' ') + cols.last()));
            directories << cols.last();
        } else {
            files.insert(cols.last(), cols.first());
        }
    }
    QMap<QString, QString> expected;
    expected.insert(QStringLiteral("./usr/bin/zorva-hq"), QStringLiteral("-rwxr-xr-x"));
    for (const char *data : {"applications/zorva-hq.desktop", "icons/hicolor/scalable/apps/zorva-hq.svg",
                             "icons/hicolor/48x48/apps/zorva-hq.png", "metainfo/com.example.zorva_hq.metainfo.xml",
                             "man/man1/zorva-hq.1.gz", "doc/zorva-hq/copyright", "doc/zorva-hq/changelog.gz",
                             "zorva-hq/translations/zorva-hq_de.qm"})
        expected.insert(QStringLiteral("./usr/share/") + QLatin1String(data), QStringLiteral("-rw-r--r--"));
    // dh_lintian ships the package's accepted lintian tags, where there are
    // any, so that lintian run on the installed system accepts them too.
    if (QFileInfo::exists(zorva::test::sourcePath(QStringLiteral("debian/zorva-hq.lintian-overrides"))))
        expected.insert(QStringLiteral("./usr/share/lintian/overrides/zorva-hq"), QStringLiteral("-rw-r--r--"));
    QCOMPARE(files, expected);
    QVERIFY(directories.contains(QStringLiteral("./usr/share/metainfo/")));
    QVERIFY(directories.contains(QStringLiteral("./usr/share/doc/zorva-hq/")));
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
    // Qt's own translations of its dialogs' texts, for the program's
    // translations to stand beside.
    QTest::newRow("Recommends") << "Recommends" << "^qttranslations5-l10n$";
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
    QTest::addColumn<bool>("versioned");
    // Found by dh_shlibdeps from the libraries the program links, each with
    // the least version that has every symbol it uses...
    for (const char *p : {"libqt5webenginewidgets5", "libqt5widgets5", "libqt5gui5", "libqt5network5",
                          "libqt5printsupport5", "libqt5core5a", "libstdc++6", "libc6"})
        QTest::newRow(p) << QString::fromLatin1(p) << true;
    // ...and what it needs without linking it, named in debian/control:
    // OpenSSL (which Qt Network loads for TLS) and the trusted certificates.
    QTest::newRow("libssl3") << QStringLiteral("libssl3") << false;
    QTest::newRow("ca-certificates") << QStringLiteral("ca-certificates") << false;
}

void TestPackage::depends()
{
    QFETCH(QString, package);
    QFETCH(bool, versioned);
    const QString depends = field(QStringLiteral("Depends"));
    QVERIFY2(dependencyNames(depends).contains(package), qPrintable(depends));
    if (versioned) {
        const QRegularExpression entry(QStringLiteral("(^|, )%1 \\(>= [^)]+\\)").arg(QRegularExpression::escape(package)));
        QVERIFY2(entry.match(depends).hasMatch(), qPrintable(depends));
    }
}

void TestPackage::hardened_data()
{
    // hardening-check (devscripts) reads these from the ELF file: PIE, the
    // stack protector's __stack_chk_fail, _FORTIFY_SOURCE's *_chk functions,
    // PT_GNU_RELRO, and BIND_NOW (-z now), the last from hardening=+all.
    QTest::addColumn<QString>("check");
    for (const char *check : {"Position Independent Executable", "Stack protected", "Fortify Source functions",
                              "Read-only relocations", "Immediate binding"})
        QTest::newRow(check) << QString::fromLatin1(check);
}

void TestPackage::hardened()
{
    QFETCH(QString, check);
    const Run r = run(QStringLiteral("hardening-check"), {rootPath(QStringLiteral("usr/bin/zorva-hq"))});
    QVERIFY2(r.exitCode >= 0, r.err);
    const QRegularExpression line(QStringLiteral("^ %1: (.*)$").arg(QRegularExpression::escape(check)),
                                  QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = line.match(QString::fromUtf8(r.out));
    QVERIFY2(m.hasMatch(), r.out);
    QVERIFY2(m.captured(1).startsWith(QLatin1String("yes")), qPrintable(check + QStringLiteral(": ") + m.captured(1)));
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

void TestPackage::lintianFindsNothing_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("deb") << m_deb;
    // The upload: source package, both binary packages (the program's and
    // its debug symbols') and the .buildinfo.
    QTest::newRow("changes") << m_changes;
}

void TestPackage::lintianFindsNothing()
{
    // Every tag lintian shows with --display-info and --pedantic fails:
    // errors, warnings, informational and pedantic tags alike. A tag the
    // package accepts is written in debian/zorva-hq.lintian-overrides (or
    // debian/source/lintian-overrides) with its reason; lintian then shows
    // it as overridden ("O:"), and only those lines pass.
    QFETCH(QString, file);
    const Run r = run(QStringLiteral("lintian"),
                      {QStringLiteral("--display-info"), QStringLiteral("--pedantic"),
                       QStringLiteral("--show-overrides"), QStringLiteral("--fail-on"), QStringLiteral("none"), file},
                      600000);
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QStringList unexpected;
    static const QRegularExpression tagLine(QStringLiteral("^([A-Z]): [^:]+: (\\S+)"));
    for (const QByteArray &line : r.out.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        const QRegularExpressionMatch m = tagLine.match(QString::fromUtf8(line));
        if (!m.hasMatch())
            unexpected << QStringLiteral("unreadable lintian line: ") + QString::fromUtf8(line);
        else if (m.captured(1) != QLatin1String("O"))
            unexpected << QString::fromUtf8(line);
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

void TestPackage::lintianOverridesGiveReasons()
{
    // An accepted tag without its reason is a tag nobody can judge later:
    // every override line must follow a comment that gives it.
    int overrides = 0;
    for (const char *name : {"debian/zorva-hq.lintian-overrides", "debian/source/lintian-overrides"}) {
        QFile file(zorva::test::sourcePath(QLatin1String(name)));
        if (!file.exists())
            continue;
        QVERIFY(file.open(QIODevice::ReadOnly | QIODevice::Text));
        bool reasoned = false;
        int number = 0;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'))) {
            ++number;
            const QString text = line.trimmed();
            if (text.isEmpty()) {
                reasoned = false;
            } else if (text.startsWith(QLatin1Char('#'))) {
                reasoned = true;
            } else {
                ++overrides;
                QVERIFY2(reasoned, qPrintable(QStringLiteral("%1:%2: override without a reason above it: %3")
                                                  .arg(QLatin1String(name)).arg(number).arg(text)));
            }
        }
    }
    if (overrides == 0)
        QSKIP("the package overrides no lintian tag");
}

void TestPackage::desktopEntryValidates()
{
    // Hints count too: one of them is a second main category, which puts the
    // program twice into menus.
    const Run r = run(QStringLiteral("desktop-file-validate"),
                      {rootPath(QStringLiteral("usr/share/applications/zorva-hq.desktop"))});
    QVERIFY2(r.exitCode == 0 && r.out.trimmed().isEmpty() && r.err.trimmed().isEmpty(), r.out + r.err);
}

void TestPackage::desktopEntryIconIsInstalled_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("scalable") << QStringLiteral("usr/share/icons/hicolor/scalable/apps/%1.svg");
    QTest::newRow("48x48") << QStringLiteral("usr/share/icons/hicolor/48x48/apps/%1.png");
}

void TestPackage::desktopEntryIconIsInstalled()
{
    QFETCH(QString, file);
    QFile entry(rootPath(QStringLiteral("usr/share/applications/zorva-hq.desktop")));
    QVERIFY(entry.open(QIODevice::ReadOnly | QIODevice::Text));
    const QStringList icon = QString::fromUtf8(entry.readAll()).split(QLatin1Char('\n'))
                                 .filter(QRegularExpression(QStringLiteral("^Icon=")));
    QCOMPARE(icon.size(), 1);
    // A theme icon name, looked up in the icon theme; a path would bypass it.
    const QString name = icon.first().mid(5);
    QCOMPARE(name, QStringLiteral("zorva-hq"));

    QFile image(rootPath(file.arg(name)));
    QVERIFY2(image.open(QIODevice::ReadOnly), qPrintable(image.fileName()));
    const QByteArray bytes = image.readAll();
    if (file.endsWith(QLatin1String(".png"))) {
        // The PNG signature, then the IHDR chunk: width and height big-endian
        // at offsets 16 and 20, which must match the directory's size.
        QVERIFY(bytes.startsWith("\x89PNG\r\n\x1a\n"));
        QVERIFY(bytes.size() > 24);
        QCOMPARE(bytes.mid(12, 4), QByteArray("IHDR"));
        QCOMPARE(bytes.mid(16, 8), QByteArray::fromHex("0000003000000030"));
    } else {
        QXmlStreamReader xml(bytes);
        while (!xml.atEnd() && !xml.isStartElement())
            xml.readNext();
        QCOMPARE(xml.name().toString(), QStringLiteral("svg"));
        while (!xml.atEnd())
            xml.readNext();
        QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    }
}

void TestPackage::metainfoValidates()
{
    // Informational notes accepted, each for its reason:
    // - url-not-secure, screenshot-media-url-not-secure: the maker's site is
    //   served over plain http, as the hub's home panel loads it.
    // - content-rating-missing: a web browser and a mail client show whatever
    //   pages and mail hold, so no fixed age rating would be true.
    // Every error, warning or other note fails.
    const QStringList accepted = {QStringLiteral("url-not-secure"), QStringLiteral("screenshot-media-url-not-secure"),
                                  QStringLiteral("content-rating-missing")};
    const Run r = run(QStringLiteral("appstreamcli"),
                      {QStringLiteral("validate"), QStringLiteral("--no-net"), QStringLiteral("--no-color"),
                       rootPath(QStringLiteral("usr/share/metainfo/com.example.zorva_hq.metainfo.xml"))});
    QVERIFY2(r.exitCode == 0, r.out + r.err);
    QStringList unexpected;
    static const QRegularExpression noteLine(QStringLiteral("^([A-Z]): [^:]+:[^:]*: (\\S+)"));
    for (const QByteArray &line : r.out.split('\n')) {
        if (!QRegularExpression(QStringLiteral("^[A-Z]: ")).match(QString::fromUtf8(line)).hasMatch())
            continue; // the summary and continuation lines
        const QRegularExpressionMatch m = noteLine.match(QString::fromUtf8(line));
        if (!m.hasMatch() || m.captured(1) != QLatin1String("I") || !accepted.contains(m.captured(2)))
            unexpected << QString::fromUtf8(line);
    }
    QVERIFY2(unexpected.isEmpty(), qPrintable(unexpected.join(QLatin1Char('\n'))));
}

void TestPackage::metainfoReleasesMatchTheChangelog()
{
    // The package's changelog, read back by dpkg's own parser: every entry's
    // version and date, newest first.
    const Run gunzip = run(QStringLiteral("gzip"),
                           {QStringLiteral("-dc"), rootPath(QStringLiteral("usr/share/doc/zorva-hq/changelog.gz"))});
    QCOMPARE(gunzip.exitCode, 0);
    const QString changelog = QDir(m_dir.path()).filePath(QStringLiteral("changelog"));
    {
        QFile f(changelog);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(gunzip.out);
    }
    QStringList logged;
    const Run entries = run(QStringLiteral("dpkg-parsechangelog"),
                            {QStringLiteral("-l"), changelog, QStringLiteral("--all"), QStringLiteral("--format"),
                             QStringLiteral("rfc822")});
    QVERIFY2(entries.exitCode == 0, entries.err);
    QString version;
    for (const QString &line : QString::fromUtf8(entries.out).split(QLatin1Char('\n'))) {
        if (line.startsWith(QLatin1String("Version: ")))
            version = line.mid(9);
        else if (line.startsWith(QLatin1String("Date: ")))
            logged << version + QLatin1Char(' ')
                          + QDateTime::fromString(line.mid(6), Qt::RFC2822Date).toUTC().date().toString(Qt::ISODate);
    }
    QVERIFY(!logged.isEmpty());
    // The newest entry is this build's version.
    QCOMPARE(logged.first().section(QLatin1Char(' '), 0, 0), QStringLiteral(ZORVA_VERSION));

    QFile metainfo(rootPath(QStringLiteral("usr/share/metainfo/com.example.zorva_hq.metainfo.xml")));
    QVERIFY(metainfo.open(QIODevice::ReadOnly));
    QXmlStreamReader xml(&metainfo);
    QStringList released;
    QString launchable;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("release"))
            released << xml.attributes().value(QLatin1String("version")).toString() + QLatin1Char(' ')
                            + xml.attributes().value(QLatin1String("date")).toString();
        else if (xml.name() == QLatin1String("launchable"))
            launchable = xml.readElementText();
    }
    QVERIFY2(!xml.hasError(), qPrintable(xml.errorString()));
    QCOMPARE(released, logged);
    // The metadata's desktop id is the installed desktop entry.
    QCOMPARE(launchable, QStringLiteral("zorva-hq.desktop"));
    QVERIFY(QFileInfo::exists(rootPath(QStringLiteral("usr/share/applications/") + launchable)));
}

void TestPackage::manualPageRendersCleanly()
{
    // man's own check, the one lintian runs: groff reports any roff fault on
    // standard error.
    QProcess man;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C.UTF-8"));
    env.insert(QStringLiteral("MANWIDTH"), QStringLiteral("80"));
    man.setProcessEnvironment(env);
    man.start(QStringLiteral("man"), {QStringLiteral("--warnings"), QStringLiteral("-E"), QStringLiteral("UTF-8"),
                                      QStringLiteral("-l"), QStringLiteral("-Tutf8"),
                                      rootPath(QStringLiteral("usr/share/man/man1/zorva-hq.1.gz"))});
    QVERIFY(man.waitForFinished(60000));
    const QByteArray err = man.readAllStandardError();
    // Without its pager, grotty marks bold and italics by overstriking
    // (character, backspace, character) or with SGR escapes; plain text is
    // what a reader sees.
    QString page = QString::fromUtf8(man.readAllStandardOutput());
    page.remove(QRegularExpression(QStringLiteral(".\\x08|\\x1b\\[[0-9;]*m")));
    QCOMPARE(man.exitCode(), 0);
    QVERIFY2(err.trimmed().isEmpty(), err);
    // The sections a user looks for, and the version of this build.
    for (const char *heading : {"NAME", "SYNOPSIS", "DESCRIPTION", "OPTIONS", "MAIL SERVERS", "ENVIRONMENT", "FILES",
                                "EXIT STATUS"})
        QVERIFY2(QRegularExpression(QStringLiteral("\\n%1\\n").arg(QLatin1String(heading))).match(page).hasMatch(),
                 heading);
    QVERIFY2(page.contains(QStringLiteral("Zorva HQ " ZORVA_VERSION)), qPrintable(page.right(200)));
}

void TestPackage::cmakeInstallGivesThePackagedFiles()
{
    // `cmake --install` of this build tree into a scratch root under /usr
    // installs byte for byte what the package holds (the executable apart:
    // the package's is built with Debian's flags and stripped).
    const QString dest = QDir(m_dir.path()).filePath(QStringLiteral("install"));
    const Run install = run(QStringLiteral(ZORVA_CMAKE),
                            {QStringLiteral("--install"), QStringLiteral(ZORVA_BUILD_DIR), QStringLiteral("--prefix"),
                             dest + QStringLiteral("/usr")});
    QVERIFY2(install.exitCode == 0, install.out + install.err);
    QStringList installed;
    QDirIterator it(dest, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        installed << QDir(dest).relativeFilePath(it.next());
    installed.sort();
    QStringList packaged;
    QDirIterator pt(m_root, QDir::Files, QDirIterator::Subdirectories);
    while (pt.hasNext()) {
        const QString file = QDir(m_root).relativeFilePath(pt.next());
        // The lintian overrides are the Debian package's alone.
        if (!file.startsWith(QLatin1String("usr/share/lintian/")))
            packaged << file;
    }
    packaged.sort();
    QCOMPARE(installed, packaged);
    for (const QString &file : packaged) {
        if (file == QLatin1String("usr/bin/zorva-hq"))
            continue;
        QFile a(QDir(dest).filePath(file));
        QFile b(rootPath(file));
        QVERIFY(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
        QVERIFY2(a.readAll() == b.readAll(), qPrintable(file));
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
    // Nor does the directory it was built in show in its bytes: the
    // compiler maps it away (-ffile-prefix-map), so builds in two
    // directories give the same binary.
    QVERIFY(!zorva::test::readBytes(binary).contains(QByteArray(ZORVA_PACKAGE_DIR)));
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
