// What assistive technology reads out: every control of every window, read
// through Qt's accessibility interface (the AT-SPI bridge, and so Orca,
// reads the same), and the mail window's keyboard path.

#include "app/infowindows.h"
#include "app/mainwindow.h"
#include "browser/zorvapathwick.h"
#include "mail/window/zorvamail.h"
#include "notebook/zorvanotebook.h"

#include "testsupport.h"

#include <QAbstractButton>
#include <QApplication>
#include <QAccessible>
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>
#include <QSignalSpy>
#include <QImage>
#include <QToolBar>
#include <QToolButton>
#include <QWebEngineView>

#include <functional>
#include <memory>

namespace {

// Builds a new window for the key in a table row and hands its ownership to the caller, so each
// row of names() starts from a fresh window. The notebook's constructor already shows its window;
// names() calls show() for every kind, which changes nothing for one that is visible. An unknown
// key falls through all comparisons and gives null.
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
    // Only toolbars are searched, so an action that sits in a menu alone gives null. With several
    // matches the first toolbar found wins.
    for (QToolBar *bar : w->findChildren<QToolBar *>())
        for (QAction *action : bar->actions())
            if (action->text() == text)
                return bar->widgetForAction(action);
    return nullptr;
}

// Finds the first push button, tool button or other QAbstractButton whose text is exactly `text`.
// The match includes any & that marks a shortcut letter, so a button set up as "&Send" would not
// be found as "Send". Null when nothing matches.
QWidget *buttonWithText(QMainWindow *w, const QString &text)
{
    for (QAbstractButton *b : w->findChildren<QAbstractButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Maps a field name from the table to the mail window's own pointer. The fields are of different
// classes, hence the common QWidget type. A new field needs an entry here before a row can name
// it; an unknown name gives null and makes the row fail.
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
//   toolbar:I     the window's tool bar I; more:I the button of that bar
//                 for the actions that do not fit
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
    } else if (kind == QLatin1String("toolbar") || kind == QLatin1String("more")) {
        const QList<QToolBar *> bars = w->findChildren<QToolBar *>();
        QToolBar *bar = bars.value(arg.toInt());
        if (bar && kind == QLatin1String("toolbar"))
            widget = bar;
        else if (bar)
            widget = bar->findChild<QToolButton *>(QStringLiteral("qt_toolbar_ext_button"));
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

QSet<QWidget *> visibleTopLevels()
{
    QSet<QWidget *> shown;
    for (QWidget *top : QApplication::topLevelWidgets())
        if (top->isVisible())
            shown.insert(top);
    return shown;
}

} // namespace

// Lets a role be stored in a QVariant, as the data column and QFETCH need. It has to stand outside
// any namespace and ahead of the first use of the type in addColumn.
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
    void tabCloseButtonsInTree();
    void hubButtonsPressAsAClick_data();
    void hubButtonsPressAsAClick();
    void mailFieldsLabelledBy_data();
    void mailFieldsLabelledBy();
    void errorBoxNamed();
    void infoTextReachable_data();
    void infoTextReachable();
};

void TestAccessibility::names_data()
{
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("control");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QAccessible::Role>("role");

    const auto button = QAccessible::Button;
    const auto edit = QAccessible::EditableText;
    // The hub's buttons are checkable, which the toolkit would report as a
    // check box; they are the push buttons the screen shows.
    for (const char *label : {"Notebook", "Pathwick", "Mail", "Patches", "Credits", "Exit"})
        QTest::addRow("hub %s", label) << "hub" << QStringLiteral("button:%1").arg(QLatin1String(label))
                                       << QString::fromLatin1(label) << button;

    QTest::newRow("notebook editor") << "notebook" << "editor" << "Text" << edit;
    for (const char *text : {"Open file", "Save", "Save As", "Print", "Undo", "Redo", "Cut", "Copy",
                             "Paste", "Select all"})
        QTest::addRow("notebook %s", text) << "notebook" << QStringLiteral("action:%1").arg(QLatin1String(text))
                                           << QString::fromLatin1(text) << button;
    QTest::newRow("notebook File tool bar") << "notebook" << "toolbar:0" << "File" << QAccessible::ToolBar;
    QTest::newRow("notebook Edit tool bar") << "notebook" << "toolbar:1" << "Edit" << QAccessible::ToolBar;
    // The bar's button for what does not fit is checkable, so a check box.
    QTest::newRow("notebook File more") << "notebook" << "more:0" << "More" << QAccessible::CheckBox;
    QTest::newRow("notebook Edit more") << "notebook" << "more:1" << "More" << QAccessible::CheckBox;
    QTest::newRow("notebook File menu") << "notebook" << "menu:File" << "File" << QAccessible::MenuItem;
    QTest::newRow("notebook Edit menu") << "notebook" << "menu:Edit" << "Edit" << QAccessible::MenuItem;

    QTest::newRow("browser back") << "browser" << "action:\u2190" << "Back" << button;
    QTest::newRow("browser forward") << "browser" << "action:\u2192" << "Forward" << button;
    QTest::newRow("browser reload") << "browser" << "action:\u21BB" << "Reload" << button;
    QTest::newRow("browser mail") << "browser" << "action:\u2709" << "Open mail" << button;
    QTest::newRow("browser tool bar") << "browser" << "toolbar:0" << "Navigation" << QAccessible::ToolBar;
    QTest::newRow("browser tool bar more") << "browser" << "more:0" << "More" << QAccessible::CheckBox;
    QTest::newRow("browser address") << "browser" << "address" << "Address" << edit;
    QTest::newRow("browser first tab") << "browser" << "tab:0" << "Pathwick Homepage" << QAccessible::PageTab;
    QTest::newRow("browser tab close") << "browser" << "close:0" << "Close tab" << button;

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

// Runs once for each row of names_data(), with a window of its own that is destroyed at the end of
// the row, on failure too.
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

    // The leading :: is needed because the local string `control` fetched above hides the function
    // of that name.
    QAccessibleInterface *iface = ::control(w.get(), control);
    // Checked before the object is used, since a key that leads nowhere gives null; the message
    // shows which key it was.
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
    // Keyboard focus belongs to the active window, so the checks of focusWidget() below hold only
    // once activation has happened.
    mail.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&mail));

    // Gives "(none)" when nothing has the focus, so that a broken chain shows up as a readable
    // difference in the list.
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
    // Each Tab goes to whichever widget has the focus at that moment, as it would for a user. Ten
    // names take nine key presses, and the walk stops on the text to send.
    while (chain.size() < expected.size()) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        chain << nameOf(QApplication::focusWidget());
    }
    QCOMPARE(chain, expected);

    // In the text to send, Tab is typed, and focus stays.
    QTest::keyClick(mail.body, Qt::Key_Tab);
    // The field starts out empty, so its content must be exactly the one tab character.
    QCOMPARE(QApplication::focusWidget(), mail.body);
    QCOMPARE(mail.body->toPlainText(), QStringLiteral("\t"));

    // The send button follows, and the chain wraps round to the top.
    QWidget *send = buttonWithText(&mail, QStringLiteral("Send Email"));
    QVERIFY(send);
    // Tab cannot lead here from the text to send, which keeps the key for itself, so the focus is
    // set directly.
    send->setFocus(Qt::OtherFocusReason);
    QTRY_COMPARE(QApplication::focusWidget(), send);
    QTest::keyClick(send, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), mail.imap_server);
    QTest::keyClick(mail.imap_server, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), send);
    // Going backwards does reach the text to send, even though Tab does not lead from there to the
    // button.
    QTest::keyClick(send, Qt::Key_Backtab);
    QCOMPARE(QApplication::focusWidget(), mail.body);
}

// Each of the browser's tabs has its close button in the tab bar's
// accessible tree, after the tabs (whose places the tab bar's own events
// name), found going down and coming up, and at its place on the screen;
// pressed, it closes its tab.
void TestAccessibility::tabCloseButtonsInTree()
{
    Zorvapathwick w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.add_new_tab();
    QTabBar *bar = w.tabs->tabBar();
    QCOMPARE(bar->count(), 2);
    QAccessibleInterface *tree = QAccessible::queryAccessibleInterface(bar);
    QVERIFY(tree);
    QCOMPARE(tree->role(), QAccessible::PageTabList);

    QList<QAccessibleInterface *> closes;
    for (int i = 0; i < tree->childCount(); ++i) {
        QAccessibleInterface *child = tree->child(i);
        QVERIFY(child && child->isValid());
        QCOMPARE(tree->indexOfChild(child), i);
        if (i < bar->count()) {
            QCOMPARE(child->role(), QAccessible::PageTab);
            QCOMPARE(child->text(QAccessible::Name), bar->tabText(i));
            QCOMPARE(child->parent(), tree);
        } else if (child->text(QAccessible::Name) == QLatin1String("Close tab")) {
            QCOMPARE(child->role(), QAccessible::Button);
            QCOMPARE(child->parent(), tree);
            closes << child;
        }
    }
    QCOMPARE(closes.size(), 2);
    const QRect onScreen = closes.at(1)->rect();
    QCOMPARE(tree->childAt(onScreen.center().x(), onScreen.center().y()), closes.at(1));

    QAccessibleActionInterface *press = closes.at(1)->actionInterface();
    QVERIFY(press);
    QVERIFY(press->actionNames().contains(QAccessibleActionInterface::pressAction()));
    press->doAction(QAccessibleActionInterface::pressAction());
    QTRY_COMPARE(bar->count(), 1);
    QCOMPARE(tree->childCount(), bar->count() + 3); // a tab, two scroll buttons, a close button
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

// The hub's buttons are checkable; activated by assistive technology they
// are clicked as by the pointer: the first action is Press, which emits
// clicked (and so opens the window) and flips the check.
void TestAccessibility::hubButtonsPressAsAClick_data()
{
    QTest::addColumn<QString>("label");
    for (const char *label : {"Notebook", "Pathwick", "Mail", "Patches", "Credits"})
        QTest::newRow(label) << QString::fromLatin1(label);
}

void TestAccessibility::hubButtonsPressAsAClick()
{
    QFETCH(QString, label);
    MainWindow hub;
    hub.show();
    QVERIFY(QTest::qWaitForWindowExposed(&hub));
    auto *button = qobject_cast<QAbstractButton *>(buttonWithText(&hub, label));
    QVERIFY(button);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(button);
    QVERIFY(iface && iface->actionInterface());
    QAccessibleActionInterface *actions = iface->actionInterface();
    QCOMPARE(actions->actionNames().value(0), QAccessibleActionInterface::pressAction());
    QVERIFY(!actions->actionNames().contains(QAccessibleActionInterface::toggleAction()));
    QCOMPARE(iface->role(), QAccessible::Button);
    QVERIFY(iface->state().checkable);

    QSignalSpy clicked(button, &QAbstractButton::clicked);
    const QSet<QWidget *> before = visibleTopLevels();
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.count(), 1);
    QVERIFY(button->isChecked());
    QVERIFY(iface->state().checked);
    QSet<QWidget *> opened = visibleTopLevels() - before;
    QCOMPARE(opened.size(), 1);
    actions->doAction(QAccessibleActionInterface::pressAction());
    QCOMPARE(clicked.count(), 2);
    QVERIFY(!button->isChecked());
    QVERIFY(!iface->state().checked);
    opened = visibleTopLevels() - before;
    QCOMPARE(opened.size(), 2);
    for (QWidget *w : opened)
        w->close();
}

// Each field of the mail form is labelled by the label above it, through
// the label's buddy, as a screen reader asks for it.
void TestAccessibility::mailFieldsLabelledBy_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("label");
    QTest::newRow("IMAP server") << "imap_server" << "Imap Server";
    QTest::newRow("SMTP server") << "smtp_server" << "smtpserver";
    QTest::newRow("From") << "from_email" << "From";
    QTest::newRow("Password") << "password" << "Password";
    QTest::newRow("To") << "to_email" << "To";
    QTest::newRow("Subject") << "subject" << "Subject";
    QTest::newRow("Message to send") << "body" << "Message";
}

void TestAccessibility::mailFieldsLabelledBy()
{
    QFETCH(QString, field);
    QFETCH(QString, label);
    ZorvaMail mail;
    mail.show();
    QVERIFY(QTest::qWaitForWindowExposed(&mail));
    QAccessibleInterface *iface = ::control(&mail, QStringLiteral("field:") + field);
    QVERIFY(iface);
    const auto relations = iface->relations(QAccessible::Label);
    QCOMPARE(relations.size(), 1);
    QAccessibleInterface *by = relations.first().first;
    QVERIFY(by);
    QCOMPARE(by->role(), QAccessible::StaticText);
    QCOMPARE(by->text(QAccessible::Name), label);
    // No mnemonic came with the buddy: the label's text is as shown.
    auto *shown = qobject_cast<QLabel *>(by->object());
    QVERIFY(shown);
    QCOMPARE(shown->text(), label);
}

// The notebook's error box has no title; it is named for a screen reader.
void TestAccessibility::errorBoxNamed()
{
    ZorvaNoteBook nb;
    nb.dialog_critical(QStringLiteral("Cannot open \"x\""));
    QMessageBox *box = nullptr;
    for (QMessageBox *b : nb.findChildren<QMessageBox *>())
        if (b->isVisible())
            box = b;
    QVERIFY(box);
    QVERIFY(box->windowTitle().isEmpty());
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(box);
    QVERIFY(iface);
    QCOMPARE(iface->text(QAccessible::Name), QStringLiteral("Error"));
    QCOMPARE(iface->role(), QAccessible::AlertMessage);
    box->close();
}

// The text of the Credits and Patches windows takes the focus, so a screen
// reader's focus reaches it, and is drawn as a plain label draws it (a
// selectable label would draw its lines further apart).
void TestAccessibility::infoTextReachable_data()
{
    QTest::addColumn<QString>("window");
    QTest::newRow("credits") << "credits";
    QTest::newRow("patches") << "patches";
}

void TestAccessibility::infoTextReachable()
{
    QFETCH(QString, window);
    std::unique_ptr<QMainWindow> w = makeWindow(window);
    QVERIFY(w);
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w.get()));
    auto *label = w->findChild<QLabel *>();
    QVERIFY(label);
    QVERIFY(label->focusPolicy() & Qt::TabFocus);
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(label);
    QVERIFY(iface && iface->state().focusable);
    QCOMPARE(iface->text(QAccessible::Name), label->text());

    // Drawn as the same label with the toolkit's defaults draws it (a
    // selectable label would lay its lines out further apart).
    auto draw = [](QWidget *widget) {
        QImage image(widget->size(), QImage::Format_RGB32);
        image.fill(widget->palette().color(QPalette::Window));
        widget->render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
        return image;
    };
    const QImage drawn = draw(label);
    const QLabel defaults;
    label->setTextInteractionFlags(defaults.textInteractionFlags());
    label->setFocusPolicy(defaults.focusPolicy());
    QCOMPARE(drawn, draw(label));
    label->setFocusPolicy(Qt::StrongFocus);

    // The window's focus lands on it.
    w->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w.get()));
    QTRY_COMPARE(QApplication::focusWidget(), label);
}

ZORVA_TEST_MAIN(TestAccessibility)
#include "tst_accessibility.moc"
