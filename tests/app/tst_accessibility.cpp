// What assistive technology reads out: every control of every window, read
// through Qt's accessibility interface (the AT-SPI bridge, and so Orca,
// reads the same), and the mail window's keyboard path.

#include "infowindows.h"
#include "mainwindow.h"
#include "zorvamail.h"
#include "zorvanotebook.h"
#include "zorvapathwick.h"

#include <testsupport.h>

#include <QAbstractButton>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QWebEngineView>

#include <functional>
#include <memory>

namespace {

std::unique_ptr<QMainWindow> makeWindow(const QString &name)
{
    std::unique_ptr<QMainWindow> w;
    if (name == QLatin1String("hub"))
        w = std::make_unique<MainWindow>();
    else if (name == QLatin1String("notebook"))
        w = std::make_unique<ZorvaNoteBook>();
    else if (name == QLatin1String("browser"))
        w = std::make_unique<Zorvapathwick>();
    else if (name == QLatin1String("mail"))
        w = std::make_unique<ZorvaMail>();
    else if (name == QLatin1String("credits"))
        w = std::make_unique<creditsWindow>();
    else if (name == QLatin1String("patches"))
        w = std::make_unique<patchesWindow>();
    return w;
}

// The button a toolbar made for the action with this text.
QWidget *toolButton(QMainWindow *w, const QString &text)
{
    for (QToolBar *bar : w->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (action->text() == text)
                return bar->widgetForAction(action);
    return nullptr;
}

QWidget *buttonWithText(QMainWindow *w, const QString &text)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

QWidget *mailField(ZorvaMail *m, const QString &field)
{
    const QList<QPair<const char *, QWidget *>> fields = {
        {"imap_server", m->imap_server}, {"mail_list", m->mail_list},   {"mail_view", m->mail_view},
        {"smtp_server", m->smtp_server}, {"from_email", m->from_email}, {"password", m->password},
        {"to_email", m->to_email},       {"subject", m->subject},       {"body", m->body},
    };
    for (const auto &f : fields)
        if (field == QLatin1String(f.first))
            return f.second;
    return nullptr;
}

// The accessible object behind a control key of the table:
//   button:TEXT   a push or tool button showing TEXT
//   action:TEXT   the toolbar button of the action with text TEXT
//   menu:TEXT     the menu bar entry of the menu titled TEXT
//   field:NAME    the mail window's field NAME
//   tab:I         tab I of the tab bar; close:I its close button
//   editor, address, label
QAccessibleInterface *control(QMainWindow *w, const QString &key)
{
    const QString kind = key.section(QLatin1Char(':'), 0, 0);
    const QString arg = key.section(QLatin1Char(':'), 1);
    QWidget *widget = nullptr;
    if (kind == QLatin1String("button")) {
        widget = buttonWithText(w, arg);
    } else if (kind == QLatin1String("action")) {
        widget = toolButton(w, arg);
    } else if (kind == QLatin1String("menu")) {
        QAccessibleInterface *bar = QAccessible::queryAccessibleInterface(w->menuBar());
        for (int i = 0; bar && i < bar->childCount(); ++i)
            if (bar->child(i)->text(QAccessible::Name) == arg)
                return bar->child(i);
        return nullptr;
    } else if (kind == QLatin1String("field")) {
        if (auto *mail = qobject_cast<ZorvaMail *>(w))
            widget = mailField(mail, arg);
    } else if (kind == QLatin1String("tab")) {
        auto *browser = qobject_cast<Zorvapathwick *>(w);
        QAccessibleInterface *bar =
            browser ? QAccessible::queryAccessibleInterface(browser->tabs->tabBar()) : nullptr;
        return bar ? bar->child(arg.toInt()) : nullptr;
    } else if (kind == QLatin1String("close")) {
        if (auto *browser = qobject_cast<Zorvapathwick *>(w)) {
            QTabBar *bar = browser->tabs->tabBar();
            widget = bar->tabButton(arg.toInt(), QTabBar::RightSide);
            if (!widget)
                widget = bar->tabButton(arg.toInt(), QTabBar::LeftSide);
        }
    } else if (key == QLatin1String("editor")) {
        if (auto *notebook = qobject_cast<ZorvaNoteBook *>(w))
            widget = notebook->editor;
    } else if (key == QLatin1String("address")) {
        if (auto *browser = qobject_cast<Zorvapathwick *>(w))
            widget = browser->searchBar;
    } else if (key == QLatin1String("label")) {
        widget = w->findChild<QLabel *>();
    }
    return widget ? QAccessible::queryAccessibleInterface(widget) : nullptr;
}

} // namespace

Q_DECLARE_METATYPE(QAccessible::Role)

class TestAccessibility : public QObject
{
    Q_OBJECT

private slots:
    void names_data();
    void names();
    void mailTabChain();
    void webViewInTree_data();
    void webViewInTree();
};

void TestAccessibility::names_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");

    const auto button = QAccessible::Button;
    const auto edit = QAccessible::EditableText;
    // The hub's buttons are checkable, which the toolkit reports as a check box.
    for (const char *label : {"Notebook", "Pathwick", "Mail", "Patches", "Credits", "Exit"})
        QTest::addRow("hub %s", label) << "hub" << QStringLiteral("button:%1").arg(QLatin1String(label))
                                       << QString::fromLatin1(label) << QAccessible::CheckBox;

    QTest::newRow("notebook editor") << "notebook" << "editor" << "Text" << edit;
    for (const char *text : {"Open file", "Save", "Save As", "Print", "Undo", "Redo", "Cut", "Copy",
                             "Paste", "Select all"})
        QTest::addRow("notebook %s", text) << "notebook" << QStringLiteral("action:%1").arg(QLatin1String(text))
                                           << QString::fromLatin1(text) << button;
    QTest::newRow("notebook File menu") << "notebook" << "menu:File" << "File" << QAccessible::MenuItem;
    QTest::newRow("notebook Edit menu") << "notebook" << "menu:Edit" << "Edit" << QAccessible::MenuItem;

    QTest::newRow("browser back") << "browser" << "action:\u2190" << "Back" << button;
    QTest::newRow("browser forward") << "browser" << "action:\u2192" << "Forward" << button;
    QTest::newRow("browser reload") << "browser" << "action:\u21BB" << "Reload" << button;
    QTest::newRow("browser mail") << "browser" << "action:\u2709" << "Open mail" << button;
    QTest::newRow("browser address") << "browser" << "address" << "Address" << edit;
    QTest::newRow("browser first tab") << "browser" << "tab:0" << "Pathwick Homepage" << QAccessible::PageTab;
    QTest::newRow("browser tab close") << "browser" << "close:0" << "Close Tab" << button;

    QTest::newRow("mail IMAP server") << "mail" << "field:imap_server" << "IMAP server" << edit;
    QTest::newRow("mail Load Inbox") << "mail" << "button:Load Inbox" << "Load Inbox" << button;
    QTest::newRow("mail inbox") << "mail" << "field:mail_list" << "Inbox" << QAccessible::List;
    QTest::newRow("mail message") << "mail" << "field:mail_view" << "Message" << edit;
    QTest::newRow("mail SMTP server") << "mail" << "field:smtp_server" << "SMTP server" << edit;
    QTest::newRow("mail From") << "mail" << "field:from_email" << "From" << edit;
    QTest::newRow("mail Password") << "mail" << "field:password" << "Password" << edit;
    QTest::newRow("mail To") << "mail" << "field:to_email" << "To" << edit;
    QTest::newRow("mail Subject") << "mail" << "field:subject" << "Subject" << edit;
    QTest::newRow("mail message to send") << "mail" << "field:body" << "Message to send" << edit;
    QTest::newRow("mail Send Email") << "mail" << "button:Send Email" << "Send Email" << button;

    QTest::newRow("credits text") << "credits" << "label"
                                  << "CEO: Ambrel\nDeveloper: Ambrel\nAdvertisement/Media: Ambrel\n\nVersion: 4\n"
                                  << QAccessible::StaticText;
    QTest::newRow("patches text") << "patches" << "label"
                                  << "Version: 4\n\nBug Fixes:\n- http/https bug fixed\n\nChanged:\n- New tabs added to Pathwick"
                                  << QAccessible::StaticText;
}

void TestAccessibility::names()
{
    QFETCH(QString, window);
    QFETCH(QString, control);
    QFETCH(QString, name);
    QFETCH(QAccessible::Role, role);

    std::unique_ptr<QMainWindow> w = makeWindow(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));

    QAccessibleInterface *iface = ::control(w.get(), control);
    QVERIFY2(iface && iface->isValid(), qPrintable(control));
    QCOMPARE(iface->text(QAccessible::Name), name);
    QCOMPARE(iface->role(), role);
}

// Tab runs down the mail form in its visual order. The read-only message
// view passes Tab on; the text to send takes it as a character.
void TestAccessibility::mailTabChain()
{
    ZorvaMail mail;
    mail.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mail));
    mail.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mail));

    auto nameOf = [](QWidget *w) {
        QAccessibleInterface *iface = w ? QAccessible::queryAccessibleInterface(w) : nullptr;
        return iface ? iface->text(QAccessible::Name) : QStringLiteral("(none)");
    };
    const QStringList expected = {
        QStringLiteral("IMAP server"), QStringLiteral("Load Inbox"), QStringLiteral("Inbox"),
        QStringLiteral("Message"),     QStringLiteral("SMTP server"), QStringLiteral("From"),
        QStringLiteral("Password"),    QStringLiteral("To"),          QStringLiteral("Subject"),
        QStringLiteral("Message to send"),
    };

    mail.imap_server->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), mail.imap_server);
    QStringList chain{nameOf(QApplication::focusWidget())};
    while (chain.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << nameOf(QApplication::focusWidget());
    }
    QCOMPARE(chain, expected);

    // In the text to send, Tab is typed, and focus stays.
    QTest::keyClick(mail.body, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), mail.body);
    QCOMPARE(mail.body->toPlainText(), QStringLiteral("\t"));

    // The send button follows, and the chain wraps round to the top.
    QWidget *send = buttonWithText(&mail, QStringLiteral("Send Email"));
    QVERIFY(send);
    send->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), send);
    QTest::keyClick(send, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), mail.imap_server);
    QTest::keyClick(mail.imap_server, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), send);
    QTest::keyClick(send, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), mail.body);
}

// The web views, the hub's home panel and the browser's page, are part of
// their window's accessible tree as a screen reader walks it: down from the
// window through the children, up from the view through the parents, and a
// hit test at the view's middle.
void TestAccessibility::webViewInTree_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("hub") << "hub";
    QTest::newRow("browser") << "browser";
}

void TestAccessibility::webViewInTree()
{
    QFETCH(QString, window);
    std::unique_ptr<QMainWindow> w = makeWindow(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *view = w->findChild<QWebEngineView *>();
    QVERIFY(view);
    QAccessibleInterface *top = QAccessible::queryAccessibleInterface(w.get());
    QVERIFY(top);
    const int kDepth = 20; // far deeper than any window's widget tree

    std::function<bool(QAccessibleInterface *, int)> reaches = [&](QAccessibleInterface *node, int depth) {
        if (node->object() == view)
            return true;
        for (int i = 0; depth < kDepth && i < node->childCount(); ++i)
            if (QAccessibleInterface *child = node->child(i))
                if (reaches(child, depth + 1))
                    return true;
        return false;
    };
    QVERIFY(reaches(top, 0));

    QAccessibleInterface *up = QAccessible::queryAccessibleInterface(view);
    for (int depth = 0; up && up->object() != w.get() && depth < kDepth; ++depth)
        up = up->parent();
    QVERIFY(up);
    QCOMPARE(up->object(), w.get());

    const QPoint middle = view->mapToGlobal(view->rect().center());
    QAccessibleInterface *hit = top;
    for (int depth = 0; hit && hit->object() != view && depth < kDepth; ++depth)
        hit = hit->childAt(middle.x(), middle.y());
    QVERIFY(hit);
    QCOMPARE(hit->object(), view);
}

ZORVA_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
