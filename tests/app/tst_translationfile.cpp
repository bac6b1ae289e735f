// The translation files themselves: every language's file complete and
// faithful to its sources (each placeholder, accelerator, tag, line break
// and product name kept), and the template and the language files current
// with the sources (lupdate run over them again changes nothing but line
// numbers).

#include "testsupport.h"
#include "tsfile.h"

#include <QDir>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace zorva::test;

namespace {

// The list is taken by value, so the caller's own stays in its order. Two sorted lists compare
// equal when they hold the same entries equally often, wherever each stood: "%2 of %1" matches "%1
// of %2", but "%1 %1" does not match "%1".
QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

// Collects each whole match from left to right and keeps repeats, so callers can compare how often
// something occurs as well as whether it does.
QStringList matches(const QString &text, const QRegularExpression &pattern)
{
    QStringList found;
    auto it = pattern.globalMatch(text);
    while (it.hasNext())
        found << it.next().captured(0);
    return found;
}

// The mnemonic markers of a text: an '&' before a character, "&&" being a
// plain ampersand.
int accelerators(QString text)
{
    // The pairs have to go before the count: in "A&&B" the second '&' stands before a letter and
    // would be counted as a mnemonic, while the text left here, "AB", counts none.
    text.remove(QStringLiteral("&&"));
    return int(matches(text, QRegularExpression(QStringLiteral("&[^\\s&]"))).size());
}

// What a translation of `m` loses or breaks; empty when it is sound.
QStringList faultsOf(const TsMessage &m)
{
    // Each check runs whatever the ones before it found, so one message can collect several
    // faults; an empty translation of "Open %1" is both "not translated" and "placeholders
    // differ". The order of the checks is the order of the list, which rules() compares exactly.
    QStringList faults;
    if (!m.type.isEmpty())
        faults << QStringLiteral("marked %1").arg(m.type);
    if (m.translation.isEmpty())
        faults << QStringLiteral("not translated");
    // "%L1" and "%1" are different matches, so a translation that drops the L is reported too. The
    // sorted comparison lets a language put its placeholders in another order.
    static const QRegularExpression placeholder(QStringLiteral("%L?[0-9]{1,2}"));
    if (sorted(matches(m.source, placeholder)) != sorted(matches(m.translation, placeholder)))
        faults << QStringLiteral("placeholders differ");
    // Only the number of mnemonics has to agree; the letter that carries one may change with the
    // word.
    if (accelerators(m.source) != accelerators(m.translation))
        faults << QStringLiteral("accelerators differ");
    // A letter must follow "<" or "</", so the sign in "a < b" is not taken for a tag. The match
    // runs to the closing ">", attributes included, so a changed attribute counts as a difference.
    static const QRegularExpression tag(QStringLiteral("</?[A-Za-z][^>]*>"));
    if (sorted(matches(m.source, tag)) != sorted(matches(m.translation, tag)))
        faults << QStringLiteral("markup differs");
    if (m.source.count(QLatin1Char('\n')) != m.translation.count(QLatin1Char('\n')))
        faults << QStringLiteral("line breaks differ");
    // "Zorva" is also found inside "Zorva HQ", so the longer name needs its own entry: a
    // translation that shortens "Zorva HQ" to "Zorva" keeps the count of the short name at 1 and
    // is caught only by the long one.
    for (const char *name : {"Zorva HQ", "Zorva", "Pathwick"}) {
        if (m.source.count(QLatin1String(name)) != m.translation.count(QLatin1String(name)))
            faults << QStringLiteral("\"%1\" not kept").arg(QLatin1String(name));
    }
    return faults;
}

// The underscore in the pattern keeps the template, zorva-hq.ts, out of the list; current() adds
// it by hand.
QStringList languageFiles()
{
    return QDir(sourcePath(QStringLiteral("translations")))
        .entryList({QStringLiteral("zorva-hq_*.ts")}, QDir::Files, QDir::Name);
}

// A .ts file without its <location> lines, which lupdate rewrites with
// every edit of the sources.
QByteArray withoutLocations(const QByteArray &ts)
{
    // Every kept piece gets a newline, the last one too, so the result can end in one newline more
    // than the file. Both sides of the comparison in current() pass through here, so that does not
    // show as a difference.
    QByteArray out;
    for (const QByteArray &line : ts.split('\n')) {
        if (!line.trimmed().startsWith("<location"))
            out += line + '\n';
    }
    return out;
}

} // namespace

class TestTranslationFile : public QObject
{
    Q_OBJECT

private slots:
    // The rules catch what they are for.
    void rules_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<QString>("translation");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("sound") << "Cannot open %1: %2" << "%1 kann nicht geöffnet werden: %2" << QString()
                               << QStringList{};
        QTest::newRow("unfinished") << "Save" << "Speichern" << "unfinished" << QStringList{"marked unfinished"};
        QTest::newRow("obsolete") << "Save" << "Speichern" << "obsolete" << QStringList{"marked obsolete"};
        QTest::newRow("empty") << "Save" << QString() << QString() << QStringList{"not translated"};
        QTest::newRow("placeholder lost") << "Cannot open %1: %2" << "Kann %1 nicht öffnen" << QString()
                                          << QStringList{"placeholders differ"};
        // The set of placeholders is the same here and only the count differs, one "%1" against
        // two, so this row fails if the comparison ever ignores repeats.
        QTest::newRow("placeholder doubled") << "%1 s" << "%1 %1 s" << QString() << QStringList{"placeholders differ"};
        QTest::newRow("accelerator lost") << "&File" << "Datei" << QString() << QStringList{"accelerators differ"};
        QTest::newRow("ampersand is no accelerator")
            << "Fish && Chips" << "Fisch && Pommes" << QString() << QStringList{};
        QTest::newRow("markup lost") << "<b>Bold</b> text" << "Fetter Text" << QString() << QStringList{"markup differs"};
        QTest::newRow("line break lost") << "Version: 4\nBug Fixes:" << "Version: 4 Fehlerbehebungen:" << QString()
                                         << QStringList{"line breaks differ"};
        QTest::newRow("product name translated")
            << "Pathwick Homepage" << "Pfadwicht-Startseite" << QString() << QStringList{"\"Pathwick\" not kept"};
    }

    void rules()
    {
        QFETCH(QString, source);
        QFETCH(QString, translation);
        QFETCH(QString, type);
        QFETCH(QStringList, faults);
        TsMessage m;
        m.source = source;
        m.translation = translation;
        m.type = type;
        QCOMPARE(faultsOf(m), faults);
    }

    // Every language's file: its language named, every text of the
    // template translated soundly, nothing more.
    void languages_data()
    {
        QTest::addColumn<QString>("file");
        const QStringList files = languageFiles();
        // Without a known file in the list, a wrong directory or pattern would yield no rows and
        // so check no language at all.
        QVERIFY(files.contains(QStringLiteral("zorva-hq_de.ts")));
        for (const QString &f : files)
            QTest::newRow(qPrintable(f)) << f;
    }

    void languages()
    {
        QFETCH(QString, file);
        const TsFile ts = readTsFile(sourcePath(QStringLiteral("translations/") + file));
        QVERIFY2(ts.error.isEmpty(), qPrintable(ts.error));
        // The prefix "zorva-hq_" has 9 characters and ".ts" has 3, hence 12: "zorva-hq_de.ts" has
        // 14, so 2 characters from position 9 give "de".
        const QString language = file.mid(9, file.size() - 12); // zorva-hq_<language>.ts
        // The file may name the bare language or add a territory: for "de" both "de" and "de_DE"
        // pass, while "den" does not because the underscore is required.
        QVERIFY2(ts.language == language || ts.language.startsWith(language + QLatin1Char('_')),
                 qPrintable(ts.language));

        const TsFile templ = readTsFile(sourcePath(QStringLiteral("translations/zorva-hq.ts")));
        QVERIFY2(templ.error.isEmpty(), qPrintable(templ.error));
        // Context and source together identify a text, since two classes may use the same words.
        // Comparing sorted lists makes a missing, an extra and a doubled entry fail alike.
        QStringList wanted, have;
        for (const TsMessage &m : templ.messages)
            wanted << m.context + QLatin1Char('|') + m.source;
        for (const TsMessage &m : ts.messages)
            have << m.context + QLatin1Char('|') + m.source;
        QCOMPARE(sorted(have), sorted(wanted));

        // The faults of the whole file are gathered before the check, so one run reports them all.
        QStringList faults;
        for (const TsMessage &m : ts.messages) {
            // The three texts go into a single arg() call, which fills its places in one pass;
            // chained calls would replace a "%1" that belongs to the quoted source text.
            for (const QString &fault : faultsOf(m))
                faults << QStringLiteral("line %1 (%2: \"%3\"): %4").arg(m.line).arg(m.context, m.source, fault);
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    }

    // lupdate over the sources leaves every file as it is, line numbers
    // aside: no text of the sources is missing from them, none is left over.
    void current()
    {
        // lupdate rewrites the files it is given, so it works on copies and the source tree stays
        // untouched.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QStringList files = QStringList{QStringLiteral("zorva-hq.ts")} + languageFiles();
        QStringList copies;
        for (const QString &f : files) {
            QVERIFY(QFile::copy(sourcePath(QStringLiteral("translations/") + f), dir.filePath(f)));
            copies << dir.filePath(f);
        }
        QProcess lupdate;
        lupdate.setProcessChannelMode(QProcess::MergedChannels);
        // With -no-obsolete, entries whose text has left the sources are dropped from the copy, so
        // leftovers show up as a difference. What follows -ts is the list of files to update, so
        // the copies have to come last.
        lupdate.start(QStringLiteral(ZORVA_LUPDATE),
                      QStringList{QStringLiteral("-recursive"), QStringLiteral("-extensions"), QStringLiteral("cpp,h"),
                                  QStringLiteral("-locations"), QStringLiteral("relative"), QStringLiteral("-no-obsolete"),
                                  QStringLiteral("-source-language"), QStringLiteral("en"),
                                  sourcePath(QStringLiteral("src")), QStringLiteral("-ts")}
                          + copies);
        QVERIFY(lupdate.waitForFinished(120000));
        QVERIFY2(lupdate.exitCode() == 0, lupdate.readAll().constData());
        for (const QString &f : files) {
            const QByteArray before = withoutLocations(readBytes(sourcePath(QStringLiteral("translations/") + f)));
            const QByteArray after = withoutLocations(readBytes(dir.filePath(f)));
            QVERIFY2(before == after, qPrintable(f + QStringLiteral(" is not current: run the zorva_lupdate target")));
        }
    }
};

ZORVA_TEST_MAIN(TestTranslationFile)
#include "tst_translationfile.moc"
