// The program as a German user meets it: run under LANG=de_DE.UTF-8 (the
// locale compiled by the build under LOCPATH), with the translators that
// start-up installs. Every window shows German texts and still fits at its
// size; a mail failure box is German; Qt's own dialogs and menus are
// German; web sites are asked for German first.

#include "app/infowindows.h"
#include "app/mainwindow.h"
#include "app/userlanguage.h"
#include "browser/zorvapathwick.h"
#include "loopback.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"
#include "pageserver.h"

#include "testsupport.h"
#include "tsfile.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSet>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <clocale>
#include <memory>

using namespace zorva::test;

namespace {

// The test tables carry these values as plain int and makeWindow() maps them back. Patches has no
// case of its own there, so a value added here without a case would silently test the Patches
// window instead.
enum Window { Hub, Notebook, Browser, Mail, Credits, Patches };

// Every call builds a fresh window that the caller owns, so no row sees what another row left
// behind. Deleting through the base pointer is sound because QObject's destructor is virtual.
std::unique_ptr<QMainWindow> makeWindow(int which)
{
    switch (which) {
    case Hub: return std::make_unique<MainWindow>();
    case Notebook: return std::make_unique<ZorvaNoteBook>();
    case Browser: return std::make_unique<Zorvapathwick>();
    case Mail: return std::make_unique<ZorvaMail>();
    case Credits: return std::make_unique<creditsWindow>();
    default: return std::make_unique<patchesWindow>();
    }
}

// Where `w` lies in its window's coordinates.
QRect inWindow(const QWidget *w)
{
    // The result can be compared with the window's own rect(), which also starts at 0,0. A button
    // at (0, 100) in a central widget that sits at (0, 30) gives (0, 130).
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QString describe(const QWidget *w)
{
    // The two-argument arg() fills both markers in one pass, so a percent sign in a widget's name
    // is not taken for a marker. The object name stands in when there is no accessible name.
    return QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()),
                                          w->accessibleName().isEmpty() ? w->objectName() : w->accessibleName());
}

} // namespace

// QtTest runs initTestCase() first, and the other slots rely on the translators it installs.
// windows() also needs the set it fills. If a check in it fails, the remaining tests do not run.
class TestGerman : public QObject
{
    Q_OBJECT

private:
    // The English texts of the program whose German differs.
    QSet<QString> english;

private slots:
    void initTestCase()
    {
        // The locale really is German: a test that fell back to C would
        // see English and prove nothing.
        QCOMPARE(QLocale::system().name(), QStringLiteral("de_DE"));
        // With a null pointer setlocale() only asks for the current locale and changes nothing.
        // QLocale goes by the environment, so it can report de_DE even when the C library failed
        // to load that locale; hence both checks.
        const char *ctype = std::setlocale(LC_CTYPE, nullptr);
        QVERIFY2(ctype && QByteArray(ctype) == "de_DE.UTF-8",
                 "the de_DE.UTF-8 locale did not load: the build compiles it from the sources of Debian's locales package");

        // What the program does at start-up, from the build tree.
        zorva::applyUserLanguages();

        // The translation source is read rather than a list kept here, so texts added to the
        // program later are covered without touching this test.
        const TsFile ts = readTsFile(sourcePath(QStringLiteral("translations/zorva-hq_de.ts")));
        QVERIFY2(ts.error.isEmpty(), qPrintable(ts.error));
        for (const TsMessage &m : ts.messages) {
            // A text that is the same in both languages, such as a name, must stay out of the set,
            // or windows() would reject it as left in English. An empty translation differs from
            // its source and so does go in.
            if (m.translation != m.source)
                english << m.source;
        }
        // With an empty set the second loop of windows() would pass whatever a window shows.
        // Duplicate sources count once here, since this is a set.
        QVERIFY(english.size() > 100);
    }

    // Each window shows German, and no text of it is left in English.
    void windows_data()
    {
        // Column names and types must match the QFETCH lines in windows(), which is why the rows
        // cast the enum to int.
        QTest::addColumn<int>("window");
        QTest::addColumn<QStringList>("german");
        QTest::newRow("hub") << int(Hub)
                             << QStringList{QStringLiteral("Zorva HQ"), QStringLiteral("Notizbuch"),
                                            QStringLiteral("Pathwick"), QStringLiteral("E-Mail"),
                                            QStringLiteral("Änderungen"), QStringLiteral("Mitwirkende"),
                                            QStringLiteral("Beenden")};
        // Entries are compared as whole strings: "&Datei" with its mnemonic and plain "Datei" are
        // two separate demands, and "Speichern unter" does not satisfy "Speichern".
        QTest::newRow("notebook")
            << int(Notebook)
            << QStringList{QStringLiteral("Unbenannt - Zorva Notizbuch"),
                           QStringLiteral("&Datei"),
                           QStringLiteral("&Bearbeiten"),
                           QStringLiteral("Datei öffnen"),
                           QStringLiteral("Speichern"),
                           QStringLiteral("Speichern unter"),
                           QStringLiteral("Aktuelle Seite in einer gewählten Datei speichern"),
                           QStringLiteral("Drucken"),
                           QStringLiteral("Rückgängig"),
                           QStringLiteral("Wiederholen"),
                           QStringLiteral("Ausschneiden"),
                           QStringLiteral("Kopieren"),
                           QStringLiteral("Einfügen"),
                           QStringLiteral("Alles auswählen"),
                           QStringLiteral("Zeilen am Fensterrand umbrechen"),
                           QStringLiteral("Datei"),
                           QStringLiteral("Bearbeiten")};
        QTest::newRow("browser") << int(Browser)
                                 << QStringList{QStringLiteral("Pathwick-Startseite"), QStringLiteral("Zurück"),
                                                QStringLiteral("Vor"), QStringLiteral("Neu laden"),
                                                QStringLiteral("E-Mail öffnen"), QStringLiteral("Adresse"),
                                                QStringLiteral("Navigation"), QStringLiteral("Tab schließen")};
        QTest::newRow("mail") << int(Mail)
                              << QStringList{QStringLiteral("Zorva - E-Mail-Programm"),
                                             QStringLiteral("IMAP-Server"),
                                             QStringLiteral("IMAP-Server (imap.gmail.com)"),
                                             QStringLiteral("Posteingang laden"),
                                             QStringLiteral("Posteingang"),
                                             QStringLiteral("Nachricht"),
                                             QStringLiteral("SMTP-Server"),
                                             QStringLiteral("SMTP-Server (smtp.gmail.com)"),
                                             QStringLiteral("Von"),
                                             QStringLiteral("Von (Ihre E-Mail-Adresse)"),
                                             QStringLiteral("Passwort"),
                                             QStringLiteral("E-Mail-Passwort / App-Passwort"),
                                             QStringLiteral("An"),
                                             QStringLiteral("Betreff"),
                                             QStringLiteral("Schreiben Sie Ihre Nachricht..."),
                                             QStringLiteral("Zu sendende Nachricht"),
                                             QStringLiteral("E-Mail senden")};
        // The body is a single text, so its line breaks, the last one included, must match
        // exactly. The version number stands in this row and in the next.
        QTest::newRow("credits") << int(Credits)
                                 << QStringList{QStringLiteral("Zorva HQ - Mitwirkende"),
                                                QStringLiteral("Geschäftsführung: Ambrel\nEntwicklung: Ambrel\n"
                                                               "Werbung/Medien: Ambrel\n\nVersion: 4\n")};
        QTest::newRow("patches") << int(Patches)
                                 << QStringList{QStringLiteral("Zorva HQ - Änderungen"),
                                                QStringLiteral("Version: 4\n\nFehlerbehebungen:\n- http/https-Fehler "
                                                               "behoben\n\nGeändert:\n- Neue Tabs in Pathwick")};
    }

    // Checks both ways: each listed text must appear, and whatever else appears must not be a
    // known English source. The lists therefore need not be complete.
    void windows()
    {
        QFETCH(int, window);
        QFETCH(QStringList, german);
        const std::unique_ptr<QMainWindow> w = makeWindow(window);
        // The window is never shown in this test; the texts are taken from the widgets as the
        // constructor left them.
        const QStringList shown = shownTexts(w.get());
        for (const QString &text : german)
            QVERIFY2(shown.contains(text), qPrintable(QStringLiteral("not shown: ") + text));
        // Only a whole text equal to an English source is caught, not an English word inside a
        // longer German one.
        for (const QString &text : shown)
            QVERIFY2(!english.contains(text), qPrintable(QStringLiteral("left in English: ") + text));
    }

    // German texts run longer than English ones. At its own size every
    // window still shows each control whole, inside the window, and every
    // tool bar all its buttons (none put away behind its "Mehr" button).
    void windowsFit_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("hub") << int(Hub);
        QTest::newRow("notebook") << int(Notebook);
        QTest::newRow("browser") << int(Browser);
        QTest::newRow("mail") << int(Mail);
        QTest::newRow("credits") << int(Credits);
        QTest::newRow("patches") << int(Patches);
    }

    void windowsFit()
    {
        QFETCH(int, window);
        const std::unique_ptr<QMainWindow> w = makeWindow(window);
        // Layouts settle their sizes only for a shown window, so measuring has to wait for the
        // exposure and for the events still queued after it.
        w->show();
        QVERIFY(QTest::qWaitForWindowExposed(w.get()));
        QCoreApplication::processEvents();

        for (QWidget *c : w->findChildren<QWidget *>()) {
            // Hidden controls have no meaningful place. Children that are windows themselves, such
            // as menus, are skipped because inWindow() would measure them against themselves.
            if (!c->isVisibleTo(w.get()) || c->isWindow())
                continue;
            // In a window 800 wide, a control at x = 700 with a width of 120 would end at 820 and
            // fail.
            QVERIFY2(w->rect().contains(inWindow(c)), qPrintable(describe(c) + " lies outside its window"));
            // For buttons and labels this hint grows with the text and font, so a longer
            // translation raises it: a button 180 wide with a hint of 200 counts as cut.
            const QSize least = c->minimumSizeHint();
            if (qobject_cast<QAbstractButton *>(c) || qobject_cast<QLabel *>(c)) {
                QVERIFY2(c->width() >= least.width() && c->height() >= least.height(),
                         qPrintable(QStringLiteral("%1 is cut: %2x%3 of %4x%5")
                                        .arg(describe(c))
                                        .arg(c->width())
                                        .arg(c->height())
                                        .arg(least.width())
                                        .arg(least.height())));
            }
            // A line edit's size hint takes no account of its placeholder, so that text is
            // measured separately in the field's own font.
            if (auto *field = qobject_cast<QLineEdit *>(c)) {
                const int needed = field->fontMetrics().horizontalAdvance(field->placeholderText());
                // Eight pixels of the width are held back: in a field 200 wide the placeholder may
                // take at most 191. An empty placeholder measures 0 and passes in any field wider
                // than 8.
                QVERIFY2(needed < field->width() - 8, qPrintable(describe(c) + " cuts its placeholder"));
            }
        }
        // A tool bar hides the buttons it has no room for, and the loop above skips hidden
        // widgets, so they must be looked for through the actions.
        for (QToolBar *bar : w->findChildren<QToolBar *>()) {
            for (QAction *a : bar->actions()) {
                QWidget *button = bar->widgetForAction(a);
                // isVisible() is true only while the window itself is on screen, so this too
                // depends on the show() above. An action without a widget fails as well.
                QVERIFY2(button && button->isVisible(),
                         qPrintable(QStringLiteral("the tool bar \"%1\" has no room for \"%2\"")
                                        .arg(bar->windowTitle(), a->text())));
            }
        }
    }

    // A failure box of the mail window: its title and the failure, Qt's
    // own part of it (the socket's reason) included, are German.
    void inboxErrorBox()
    {
        ZorvaMail w;
        // Only the host is entered; the port in the expected message has to be the one the window
        // connects to by itself.
        w.imap_server->setText(loopback::imapNobody.host());
        w.from_email->setText(QStringLiteral("user@zorva.test"));
        w.password->setText(QStringLiteral("pw"));
        BoxText box;
        QVERIFY(withModal([&] { w.inbox_btn->click(); },
                          [&](QWidget *modal) {
                              // The texts are copied before the box is closed, because the checks
                              // run after withModal() has returned and must not touch the widget
                              // then.
                              box = boxText(modal);
                              modal->close();
                          },
                          30000));
        QCOMPARE(box.title, QStringLiteral("Fehler im Posteingang"));
        // Each arg() fills the lowest marker left, so the host goes into %1 and then the port into
        // %2.
        QCOMPARE(box.text, QStringLiteral("Verbindung zu %1, Port %2 fehlgeschlagen: Verbindung verweigert")
                               .arg(loopback::imapNobody.host())
                               .arg(loopback::imapNobody.port));
    }

    // The notebook's file dialog is Qt's own: German labels and buttons
    // around the notebook's German title and filters.
    void fileDialog()
    {
        ZorvaNoteBook w;
        QStringList texts;
        QStringList filters;
        QString title;
        QVERIFY(withModal([&] { w.file_open(); },
                          [&](QWidget *modal) {
                              title = modal->windowTitle();
                              texts = shownTexts(modal);
                              // This is the object name inside Qt's own dialog widget. If it is
                              // not found, the filter list stays empty and the last comparison
                              // fails instead of a null pointer being used.
                              if (auto *types = modal->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"))) {
                                  for (int i = 0; i < types->count(); ++i)
                                      filters << types->itemText(i);
                              }
                              // Rejecting ends the dialog with no file chosen, which lets
                              // file_open() return.
                              static_cast<QDialog *>(modal)->reject();
                          }));
        QCOMPARE(title, QStringLiteral("Datei öffnen"));
        for (const QString &text : {QStringLiteral("Suchen in:"), QStringLiteral("Datei&name:"),
                                    QStringLiteral("Dateien des Typs:"), QStringLiteral("&Öffnen"),
                                    QStringLiteral("Abbrechen")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in: ") + texts.join(" | ")));
        // The extra parentheses keep the commas inside the braces from being read as macro
        // arguments. The order of the filters is compared too.
        QCOMPARE(filters, (QStringList{QStringLiteral("Textdokumente (*.txt)"), QStringLiteral("Alle Dateien (*)")}));
    }

    // Qt's print dialog, which the notebook's Print opens.
    void printDialog()
    {
        ZorvaNoteBook w;
        QString title;
        QStringList texts;
        QVERIFY(withModal([&] { w.file_print(); },
                          [&](QWidget *modal) {
                              title = modal->windowTitle();
                              texts = shownTexts(modal);
                              // Cancelling lets file_print() return without a print job being
                              // accepted.
                              static_cast<QDialog *>(modal)->reject();
                          }));
        QCOMPARE(title, QStringLiteral("Drucken"));
        for (const QString &text : {QStringLiteral("Alles drucken"), QStringLiteral("Anzahl Exemplare:"),
                                    QStringLiteral("&Drucken"), QStringLiteral("Abbrechen")})
            QVERIFY2(texts.contains(text), qPrintable(text + QStringLiteral(" not in: ") + texts.join(" | ")));
    }

    // The editor's own context menu, with the German name of the Ctrl key.
    void editorMenu()
    {
        ZorvaNoteBook w;
        // The caller owns the menu Qt creates here. Being declared after the window, it is
        // destroyed first and so is not deleted a second time with the editor.
        const std::unique_ptr<QMenu> menu(w.editor->createStandardContextMenu());
        QStringList texts;
        for (QAction *a : menu->actions())
            texts << a->text();
        // In a menu text the part after the tab is the shortcut, so this checks the translated key
        // name along with the label.
        QVERIFY2(texts.contains(QStringLiteral("&Rückgängig\tStrg+Z")), qPrintable(texts.join(" | ")));
        QVERIFY2(texts.contains(QStringLiteral("Alles auswählen\tStrg+A")), qPrintable(texts.join(" | ")));
    }

    // Web pages are asked for in the user's languages, German first.
    void acceptLanguage()
    {
        // An entry without a q value counts as 1, so de-DE ranks before de at 0.9 and en at 0.8.
        const QByteArray expected = "de-DE,de;q=0.9,en;q=0.8";
        QCOMPARE(QWebEngineProfile::defaultProfile()->httpAcceptLanguage().toLatin1(), expected);
        PageServer server;
        QVERIFY(server.start());
        // The view uses the default profile, so the check goes on from the setting to the header
        // really sent. The server is declared first and so outlives the view.
        QWebEngineView view;
        view.load(server.url(QStringLiteral("/a")));
        // load() returns at once; the header can be read only after the request has reached the
        // server.
        QTRY_VERIFY_WITH_TIMEOUT(server.served(QStringLiteral("/a")) > 0, 30000);
        QCOMPARE(server.acceptLanguage(QStringLiteral("/a")), expected);
    }
};

// The test class is defined in a .cpp file, so the code moc generates for it has to be included
// here as well.
ZORVA_TEST_MAIN(TestGerman)
#include "tst_german.moc"
