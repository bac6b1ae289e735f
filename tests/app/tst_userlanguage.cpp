// How the program picks its languages: which of the user's languages are
// looked for in translations, what web sites are asked for, where the .qm
// files are found, and which translators get installed.

#include "app/userlanguage.h"

#include "testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>

class TestUserLanguage : public QObject
{
    Q_OBJECT

private slots:
    // The C locale keeps the program English, whatever LANGUAGE says (the
    // harness runs this test under LANG=C LC_ALL=C); a real locale gives
    // its UI languages.
    void userLanguages()
    {
        QVERIFY(zorva::userLanguages(QLocale::c()).isEmpty());
        QVERIFY(zorva::userLanguages(QLocale::system()).isEmpty());
        QCOMPARE(zorva::userLanguages(QLocale(QStringLiteral("de_DE"))), QLocale(QStringLiteral("de_DE")).uiLanguages());
    }

    void translationLanguages_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("wanted");
        QTest::newRow("German") << QStringList{"de-DE", "de", "de-Latn-DE"} << QStringList{"de-DE", "de", "de-Latn-DE"};
        QTest::newRow("French, then German")
            << QStringList{"fr", "fr-FR", "de"} << QStringList{"fr", "fr-FR", "de"};
        // English is the source: what the user lists after it is not wanted
        // over the program's own texts.
        QTest::newRow("English, then German") << QStringList{"en", "en-US", "de"} << QStringList{};
        QTest::newRow("French, British English, German")
            << QStringList{"fr", "en-GB", "de"} << QStringList{"fr"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void translationLanguages()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, wanted);
        QCOMPARE(zorva::translationLanguages(languages), wanted);
    }

    void acceptLanguage_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QByteArray>("value");
        // LANG=de_DE.UTF-8, as QLocale::system() lists it.
        QTest::newRow("German") << QStringList{"de-DE", "de", "de-Latn-DE"} << QByteArray("de-DE,de;q=0.9,en;q=0.8");
        // LANG=de_AT.UTF-8: the region's form alone, so the plain language
        // follows it.
        QTest::newRow("Austrian") << QStringList{"de-AT", "de-Latn-AT"} << QByteArray("de-AT,de;q=0.9,en;q=0.8");
        QTest::newRow("LANGUAGE=fr:en_GB:de")
            << QStringList{"fr", "fr-FR", "fr-Latn-FR", "en-GB", "en-Latn-GB", "de", "de-DE", "de-Latn-DE"}
            << QByteArray("fr,fr-FR;q=0.9,en-GB;q=0.8,en;q=0.7,de;q=0.6,de-DE;q=0.5");
        QTest::newRow("English") << QStringList{"en-US", "en", "en-Latn-US"} << QByteArray("en-US,en;q=0.9");
        QTest::newRow("C locale") << QStringList{} << QByteArray("en");
        QTest::newRow("repeats") << QStringList{"de", "DE", "de"} << QByteArray("de,en;q=0.9");
        // Nothing but language tags goes into the header: no line break,
        // no parameter of its own.
        QTest::newRow("not tags")
            << QStringList{"de\r\nX-Injected: 1", "fr;q=1", "", "-", "d", "1234", "it"} << QByteArray("it,en;q=0.9");
        // At most ten tags, q from 1 down to 0.1: the tenth is kept, the
        // eleventh dropped.
        const QStringList eleven{"aa", "ab", "af", "ak", "am", "an", "ar", "as", "av", "ay", "az"};
        QTest::newRow("ten") << eleven.mid(0, 9) + QStringList{"en"}
                             << QByteArray("aa,ab;q=0.9,af;q=0.8,ak;q=0.7,am;q=0.6,an;q=0.5,ar;q=0.4,as;q=0.3,"
                                           "av;q=0.2,en;q=0.1");
        QTest::newRow("eleven") << eleven
                                << QByteArray("aa,ab;q=0.9,af;q=0.8,ak;q=0.7,am;q=0.6,an;q=0.5,ar;q=0.4,as;q=0.3,"
                                              "av;q=0.2,ay;q=0.1");
    }

    void acceptLanguage()
    {
        QFETCH(QStringList, languages);
        QFETCH(QByteArray, value);
        QCOMPARE(zorva::acceptLanguage(languages), value);
    }

    // The installed layout (<prefix>/bin beside <prefix>/share) comes
    // first; the build tree's translations/ is found from the program's
    // folder there, src/app; a program in neither finds none.
    void translationsDirectory()
    {
        QTemporaryDir prefix;
        QVERIFY(prefix.isValid());
        const QString installed = prefix.path() + QStringLiteral("/share/zorva-hq/translations");
        QVERIFY(QDir().mkpath(installed));
        QVERIFY(QDir().mkpath(prefix.path() + QStringLiteral("/bin")));
        QCOMPARE(zorva::translationsDirectory(prefix.path() + QStringLiteral("/bin")),
                 QFileInfo(installed).canonicalFilePath());

        const QString build = QString::fromLocal8Bit(qgetenv("ZORVA_BINARY_DIR"));
        QVERIFY(!build.isEmpty());
        QCOMPARE(zorva::translationsDirectory(build + QStringLiteral("/src/app")),
                 QFileInfo(build + QStringLiteral("/translations")).canonicalFilePath());
        QVERIFY(QFileInfo::exists(zorva::translationsDirectory(build + QStringLiteral("/src/app"))
                                  + QStringLiteral("/zorva-hq_de.qm")));

        QTemporaryDir elsewhere;
        QVERIFY(QDir().mkpath(elsewhere.path() + QStringLiteral("/a/b")));
        QCOMPARE(zorva::translationsDirectory(elsewhere.path() + QStringLiteral("/a/b")), QString());
    }

    // Each catalogue comes from the first language that has it: with French
    // first, Qt's widgets in French; its web engine, which has no French,
    // and the program, likewise, in German.
    void installTranslators_data()
    {
        QTest::addColumn<QStringList>("languages");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("German") << QStringList{"de-DE", "de"}
                                << QStringList{"qt:qtbase_de.qm", "qt:qtwebengine_de.qm", "zorva:zorva-hq_de.qm"};
        QTest::newRow("Austrian German") << QStringList{"de-AT"}
                                         << QStringList{"qt:qtbase_de.qm", "qt:qtwebengine_de.qm",
                                                        "zorva:zorva-hq_de.qm"};
        QTest::newRow("French, then German")
            << QStringList{"fr", "de"} << QStringList{"qt:qtbase_fr.qm", "qt:qtwebengine_de.qm", "zorva:zorva-hq_de.qm"};
        QTest::newRow("none") << QStringList{} << QStringList{};
    }

    void installTranslators()
    {
        QFETCH(QStringList, languages);
        QFETCH(QStringList, files);
        const QString qt = QLibraryInfo::location(QLibraryInfo::TranslationsPath);
        const QString ours = QString::fromLocal8Bit(qgetenv("ZORVA_BINARY_DIR")) + QStringLiteral("/translations");
        for (QString &f : files) {
            f.replace(QStringLiteral("qt:"), qt + QLatin1Char('/'));
            f.replace(QStringLiteral("zorva:"), ours + QLatin1Char('/'));
            f = QFileInfo(f).canonicalFilePath();
            QVERIFY2(!f.isEmpty(), "a translation file is missing (qttranslations5-l10n installed?)");
        }
        QStringList loaded = zorva::installTranslators(languages, ours);
        for (QString &f : loaded)
            f = QFileInfo(f).canonicalFilePath();
        QCOMPARE(loaded, files);
        // What is installed answers: the hub's Exit in the program's
        // language, Qt's Cancel in Qt's.
        const QString exit = QCoreApplication::translate("MainWindow", "Exit");
        const QString cancel = QCoreApplication::translate("QPlatformTheme", "Cancel");
        for (QTranslator *t : QCoreApplication::instance()->findChildren<QTranslator *>(
                 QString(), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(t);
            delete t;
        }
        if (languages.isEmpty()) {
            QCOMPARE(exit, QStringLiteral("Exit"));
        } else {
            QCOMPARE(exit, QStringLiteral("Beenden"));
            QCOMPARE(cancel, languages.first() == QLatin1String("fr") ? QStringLiteral("Annuler")
                                                                      : QStringLiteral("Abbrechen"));
        }
    }
};

ZORVA_TEST_MAIN(TestUserLanguage)
#include "tst_userlanguage.moc"
