// The mail window as it opens: title, place and size, the twenty widgets
// of its one column in order with their texts, and the fields' modes.

#include "mail/window/zorvamail.h"
#include "testsupport.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTextEdit>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The field of the window that a row names ("" for a widget held only by
// the layout: the labels and the send button).
QWidget *field(ZorvaMail &w, const QString &name)
{
    const QList<QPair<QString, QWidget *>> fields = {
        {"imap_server", w.imap_server}, {"inbox_btn", w.inbox_btn},   {"mail_list", w.mail_list},
        {"mail_view", w.mail_view},     {"smtp_server", w.smtp_server}, {"from_email", w.from_email},
        {"password", w.password},       {"to_email", w.to_email},     {"subject", w.subject},
        {"body", w.body},
    };
    for (const auto &f : fields) {
        if (f.first == name)
            return f.second;
    }
    return nullptr;
}

// What a widget shows of itself: a label's or button's text, an edit's
// placeholder, nothing for the list.
QString shownText(QWidget *widget)
{
    if (auto *label = qobject_cast<QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<QPushButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<QLineEdit *>(widget))
        return edit->placeholderText();
    if (auto *edit = qobject_cast<QTextEdit *>(widget))
        return edit->placeholderText();
    return QString();
}

} // namespace

class TestZorvaMailWindow : public QObject
{
    Q_OBJECT

private slots:
    void window();
    void widgets_data();
    void widgets();
    void passwordIsMasked();
};

void TestZorvaMailWindow::window()
{
    ZorvaMail w;
    QCOMPARE(w.windowTitle(), QStringLiteral("Zorva - Mail Client"));
    QCOMPARE(w.geometry(), QRect(400, 300, 600, 500));
    // Shown, the window keeps its place and width; Qt makes it taller
    // where the column's minimum height needs more than 500 pixels.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.geometry().topLeft(), QPoint(400, 300));
    QCOMPARE(w.geometry().width(), 600);
    QCOMPARE(w.geometry().height(), qMax(500, w.minimumSizeHint().height()));
    // On a screen this large the form keeps its natural minimum: the inbox
    // list and the message views keep the toolkit's minimum height.
    for (QWidget *view : {static_cast<QWidget *>(w.mail_list), static_cast<QWidget *>(w.mail_view),
                          static_cast<QWidget *>(w.body)})
        QCOMPARE(view->minimumHeight(), 0);
    QVERIFY(w.parentWidget() == nullptr);
    // No menu bar, toolbar or status bar.
    QVERIFY(w.findChildren<QMenuBar *>().isEmpty());
    QVERIFY(w.findChildren<QToolBar *>().isEmpty());
    QVERIFY(w.findChildren<QStatusBar *>().isEmpty());
    // One plain column with Qt's default spacing and no stretch.
    auto *column = qobject_cast<QVBoxLayout *>(w.centralWidget()->layout());
    QVERIFY(column);
    QCOMPARE(QString::fromLatin1(w.centralWidget()->metaObject()->className()), QStringLiteral("QWidget"));
    QCOMPARE(column->count(), 20);
    for (int i = 0; i < column->count(); ++i)
        QCOMPARE(column->stretch(i), 0);
    // The inbox and the store start empty.
    QCOMPARE(w.mail_list->count(), 0);
    QVERIFY(w.messages.empty());
}

void TestZorvaMailWindow::widgets_data()
{
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("fieldName");
    QTest::addColumn<QString>("text"); // label or button text, or the placeholder

    QTest::newRow("1 label") << "QLabel" << "" << "Imap Server";
    QTest::newRow("2 imap_server") << "QLineEdit" << "imap_server" << "Imap server (imap.gmail.com)";
    QTest::newRow("3 inbox_btn") << "QPushButton" << "inbox_btn" << "Load Inbox";
    QTest::newRow("4 label") << "QLabel" << "" << "Inbox";
    QTest::newRow("5 mail_list") << "QListWidget" << "mail_list" << "";
    QTest::newRow("6 label") << "QLabel" << "" << "Message";
    QTest::newRow("7 mail_view") << "QTextEdit" << "mail_view" << "";
    QTest::newRow("8 label") << "QLabel" << "" << "smtpserver";
    QTest::newRow("9 smtp_server") << "QLineEdit" << "smtp_server" << "Smtp server (smtp.gmail.com)";
    QTest::newRow("10 label") << "QLabel" << "" << "From";
    QTest::newRow("11 from_email") << "QLineEdit" << "from_email" << "From (your email)";
    QTest::newRow("12 label") << "QLabel" << "" << "Password";
    QTest::newRow("13 password") << "QLineEdit" << "password" << "Email password / app password";
    QTest::newRow("14 label") << "QLabel" << "" << "To";
    QTest::newRow("15 to_email") << "QLineEdit" << "to_email" << "To";
    QTest::newRow("16 label") << "QLabel" << "" << "Subject";
    QTest::newRow("17 subject") << "QLineEdit" << "subject" << "Subject";
    QTest::newRow("18 label") << "QLabel" << "" << "Message";
    QTest::newRow("19 body") << "QTextEdit" << "body" << "Write your message...";
    QTest::newRow("20 send_btn") << "QPushButton" << "" << "Send Email";
}

void TestZorvaMailWindow::widgets()
{
    QFETCH(QString, type);
    QFETCH(QString, fieldName);
    QFETCH(QString, text);
    const int index = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), 0, 0).toInt() - 1;

    ZorvaMail w;
    QWidget *widget = w.centralWidget()->layout()->itemAt(index)->widget();
    QVERIFY(widget);
    QCOMPARE(QString::fromLatin1(widget->metaObject()->className()), type);
    if (!fieldName.isEmpty())
        QCOMPARE(widget, field(w, fieldName));
    QCOMPARE(shownText(widget), text);

    // Every field opens empty, editable but for the message view, with no
    // validator, length limit or tool tip.
    QVERIFY(widget->toolTip().isEmpty());
    if (auto *edit = qobject_cast<QLineEdit *>(widget)) {
        QVERIFY(edit->text().isEmpty());
        QVERIFY(!edit->validator());
        QCOMPARE(edit->maxLength(), QLineEdit().maxLength());
        QCOMPARE(edit->isReadOnly(), false);
        QCOMPARE(edit->echoMode(), fieldName == QLatin1String("password") ? QLineEdit::Password : QLineEdit::Normal);
    }
    if (auto *edit = qobject_cast<QTextEdit *>(widget)) {
        QVERIFY(edit->toPlainText().isEmpty());
        QCOMPARE(edit->isReadOnly(), fieldName == QLatin1String("mail_view"));
    }
}

// Typed characters show as masks, never as themselves.
void TestZorvaMailWindow::passwordIsMasked()
{
    ZorvaMail w;
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    w.password->setFocus();
    QTest::keyClicks(w.password, QStringLiteral("s3cret"));
    QCOMPARE(w.password->text(), QStringLiteral("s3cret"));
    QCOMPARE(w.password->displayText().size(), 6);
    for (QChar c : QStringLiteral("s3cret"))
        QVERIFY(!w.password->displayText().contains(c));
}

ZORVA_TEST_MAIN(TestZorvaMailWindow)
#include "tst_zorvamail_window.moc"
