#pragma once

#include "mail/mime/mimemessage.h"
#include "mail/window/mailserveraccess.h"

#include <QMainWindow>

#include <vector>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QTextEdit;
class QVBoxLayout;

// The mail client's window: the newest messages of an IMAP inbox above,
// a plain-text message to send through SMTP below. Each window has its own
// fields and its own message store.
class ZorvaMail : public QMainWindow
{
    Q_OBJECT

public:
    ZorvaMail();
    // A window that reaches its servers as `access` says (tests give it
    // their own connections and short limits); the one above uses the
    // defaults.
    explicit ZorvaMail(const MailServerAccess &access);
    ~ZorvaMail() override;

    QLineEdit *imap_server;
    QPushButton *inbox_btn;
    QListWidget *mail_list;
    QTextEdit *mail_view;
    QLineEdit *smtp_server;
    QLineEdit *from_email;
    QLineEdit *password;
    QLineEdit *to_email;
    QLineEdit *subject;
    QTextEdit *body;

    // The message store: entry i is the message shown in row i of
    // mail_list; the two always change together.
    std::vector<zorva::mail::MimeEntity> messages;

    // The longest text of a sender or a subject in an inbox row; a longer
    // one is cut and ends in "...". The message itself keeps it whole.
    static constexpr int MaxRowFieldLength = 1000;

public slots:
    void load_inbox();
    void read_mail(QListWidgetItem *item);
    void send_mail();

private:
    void createInboxArea(QVBoxLayout *layout);
    void createSendArea(QVBoxLayout *layout);
    static QLabel *addLabel(QVBoxLayout *layout, const QString &text);
    static QLineEdit *addField(QVBoxLayout *layout, const QString &label, const QString &placeholder,
                               const QString &name);

    MailServerAccess m_access;
};
