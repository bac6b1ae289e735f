// The hub's and the browser's texts go through the translator: with a
// translator installed that marks every text it is asked for with its
// context, each text a user sees or hears comes out marked, under the class
// that shows it.

#include "infowindows.h"
#include "mainwindow.h"
#include "zorvapathwick.h"
#include "zorvamail.h"

#include <testsupport.h>

#include <QAbstractButton>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolBar>
#include <QTranslator>

#include <memory>

namespace {

// Answers every lookup with "{context:source}".
class MarkingTranslator : public QTranslator
{
public:
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        return QStringLiteral("{%1:%2}").arg(QString::fromUtf8(context), QString::fromUtf8(sourceText));
    }
    bool isEmpty() const override { return false; }
};

QString marked(const char *context, const QString &source)
{
    return QStringLiteral("{%1:%2}").arg(QString::fromLatin1(context), source);
}

// Every non-empty text of a window and its widgets and actions that a user
// sees or a screen reader reads: titles, labels, button texts, tab labels,
// tool tips, accessible names.
QStringList shownTexts(QWidget *window)
{
    QStringList texts;
    auto add = [&](const QString &text) {
        if (!text.isEmpty())
            texts << text;
    };
    QList<QWidget *> widgets = window->findChildren<QWidget *>();
    widgets.prepend(window);
    for (QWidget *w : widgets) {
        if (w->isWindow())
            add(w->windowTitle());
        add(w->toolTip());
        add(w->accessibleName());
        if (auto *button = qobject_cast<QAbstractButton *>(w))
            add(button->text());
        if (auto *label = qobject_cast<QLabel *>(w))
            add(label->text());
        if (auto *field = qobject_cast<QLineEdit *>(w))
            add(field->placeholderText());
        if (auto *tabs = qobject_cast<QTabWidget *>(w)) {
            for (int i = 0; i < tabs->count(); ++i) {
                add(tabs->tabText(i));
                add(tabs->tabToolTip(i));
            }
        }
    }
    for (QAction *action : window->findChildren<QAction *>()) {
        if (action->isVisible()) {
            add(action->text());
            add(action->toolTip());
        }
    }
    return texts;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private:
    MarkingTranslator translator;

private slots:
    void initTestCase() { QVERIFY(QCoreApplication::installTranslator(&translator)); }
    void cleanupTestCase() { QCoreApplication::removeTranslator(&translator); }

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
        const QList<QAction *> actions = bar->actions();
        QCOMPARE(actions.size(), 5);
        const QStringList glyphs{QStringLiteral("\u2190"), QStringLiteral("\u2192"), QStringLiteral("\u21BB"),
                                 QStringLiteral("\u2709")};
        const QStringList words{QStringLiteral("Back"), QStringLiteral("Forward"), QStringLiteral("Reload"),
                                QStringLiteral("Open mail")};
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(actions[i]->text(), marked(context, glyphs[i]));
            QCOMPARE(bar->widgetForAction(actions[i])->toolTip(), marked(context, words[i]));
            QCOMPARE(bar->widgetForAction(actions[i])->accessibleName(), marked(context, words[i]));
        }

        w.add_new_tab();
        QCOMPARE(w.tabs->tabText(1), marked(context, QStringLiteral("Blank")));
    }

    // Nothing shown in these windows escapes the translator; the toolkit's
    // own texts (a tab's close button) come marked under the toolkit's
    // classes.
    void nothingUntranslated_data()
    {
        QTest::addColumn<int>("window");
        QTest::newRow("hub") << 0;
        QTest::newRow("credits") << 1;
        QTest::newRow("patches") << 2;
        QTest::newRow("browser") << 3;
        QTest::newRow("mail") << 4;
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
        default: w = std::make_unique<ZorvaMail>(); break;
        }
        const QStringList texts = shownTexts(w.get());
        QVERIFY(!texts.isEmpty());
        for (const QString &text : texts)
            QVERIFY2(text.startsWith(QLatin1Char('{')) && text.endsWith(QLatin1Char('}')), qPrintable(text));
    }
};

ZORVA_TEST_MAIN(TestTranslations)
#include "tst_translations.moc"
