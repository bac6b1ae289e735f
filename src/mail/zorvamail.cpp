/*
 * Builds a mail client's window as one column, the controls for reading above those for composing.
 * The constructor does the work: its lambdas append a label or field whenever they are called, so
 * the order of the calls is the order on screen. The widgets hang under one central widget, which
 * the window owns and deletes. Signals are connected last, once their senders exist.
 */
#include "zorvamail.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

ZorvaMail::ZorvaMail()
{
    setWindowTitle(QStringLiteral("Zorva - Mail Client"));
    setGeometry(400, 300, 600, 500);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto label = [&](const char *text) { layout->addWidget(new QLabel(QString::fromUtf8(text), central)); };
    auto lineEdit = [&](const char *placeholder) {
        auto *edit = new QLineEdit(central);
        edit->setPlaceholderText(QString::fromUtf8(placeholder));
        layout->addWidget(edit);
        return edit;
    };

    label("Imap Server");
    imap_server = lineEdit("Imap server (imap.gmail.com)");
    inbox_btn = new QPushButton(QStringLiteral("Load Inbox"), central);
    layout->addWidget(inbox_btn);
    label("Inbox");
    mail_list = new QListWidget(central);
    layout->addWidget(mail_list);
    label("Message");
    mail_view = new QTextEdit(central);
    mail_view->setReadOnly(true);
    layout->addWidget(mail_view);

    label("smtpserver");
    smtp_server = lineEdit("Smtp server (smtp.gmail.com)");
    label("From");
    from_email = lineEdit("From (your email)");
    label("Password");
    password = lineEdit("Email password / app password");
    // Masks only what is displayed; text() still returns the characters as typed.
    password->setEchoMode(QLineEdit::Password);
    label("To");
    to_email = lineEdit("To");
    label("Subject");
    subject = lineEdit("Subject");
    label("Message");
    body = new QTextEdit(central);
    body->setPlaceholderText(QStringLiteral("Write your message..."));
    layout->addWidget(body);
    // A local pointer is enough: only this constructor uses it, and central, its parent, deletes
    // it.
    auto *send_btn = new QPushButton(QStringLiteral("Send Email"), central);
    layout->addWidget(send_btn);

    setCentralWidget(central);

    connect(inbox_btn, &QPushButton::clicked, this, &ZorvaMail::load_inbox);
    // Emitted for mouse clicks, not when the arrow keys move the selection.
    connect(mail_list, &QListWidget::itemClicked, this, &ZorvaMail::read_mail);
    connect(send_btn, &QPushButton::clicked, this, &ZorvaMail::send_mail);
}

ZorvaMail::~ZorvaMail() = default;

void ZorvaMail::load_inbox()
{
}

void ZorvaMail::read_mail(QListWidgetItem *)
{
}

void ZorvaMail::send_mail()
{
}
