#include "mail/window/zorvamail.h"

#include "common/documenttext.h"
#include "common/focusfirst.h"
#include "common/placewindow.h"
#include "common/usererror.h"
#include "mail/codecs/mailchars.h"
#include "mail/imap/imapclient.h"
#include "mail/mime/addresslist.h"
#include "mail/mime/headertext.h"
#include "mail/mime/mimebuilder.h"
#include "mail/smtp/smtpclient.h"

#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

#include <QApplication>
#include <QCoreApplication>

#include <exception>
#include <memory>
#include <new>

namespace {

// The wait cursor for as long as a blocking mail operation runs; restored
// however the operation ends, before any message box is shown.
class WaitCursor
{
public:
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { restore(); }
    void restore()
    {
        if (m_active) {
            QApplication::restoreOverrideCursor();
            m_active = false;
        }
    }

private:
    bool m_active = true;
};

// A modal critical box, like QMessageBox::critical, whose text is always
// shown as plain text: failure descriptions carry what a server replied,
// and a reply must not be able to format the box as rich text.
void showFailure(QWidget *parent, const QString &title, const QString &text)
{
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}

// The login name on both servers is the user's address. When the From text
// carries a display name ("Zoe <zoe@example.com>"), the address alone: the
// name is for the reader, and a server knows its user by the address. A
// text without a readable address goes as it stands.
QString loginName(const QString &fromText)
{
    const QString address = zorva::mail::envelopeSender(fromText);
    return address.isEmpty() ? fromText : address;
}

// The host of a server field, which must not be empty: an empty field is a
// failure like any other, before any connection is tried.
QString requiredHost(const QLineEdit *field, const QString &whenEmpty)
{
    const QString host = field->text().trimmed();
    if (host.isEmpty())
        throw zorva::UserError(whenEmpty);
    return host;
}

// The failure being handled, in words for the window's box: a UserError's
// own description, `outOfMemory` for a lack of memory, what any other
// exception says. Called only from a catch block; throws nothing, so no
// failure of a slot can reach the event loop.
QString currentFailure(const QString &outOfMemory) noexcept
{
    try {
        try {
            throw;
        } catch (const zorva::UserError &error) {
            return error.description();
        } catch (const std::bad_alloc &) {
            return outOfMemory;
        } catch (const std::exception &error) {
            return QString::fromLocal8Bit(error.what());
        }
    } catch (...) {
    }
    return QCoreApplication::translate("ZorvaMail", "An unexpected failure ended the operation.");
}

// One field of an inbox row: the header value as the row shows it, cut to
// the row's length.
QString rowField(const QByteArray &rawValue, const QString &whenMissing)
{
    if (rawValue.isNull())
        return whenMissing;
    return zorva::mail::cleanedText(zorva::mail::displayHeader(rawValue), ZorvaMail::MaxRowFieldLength);
}

} // namespace

ZorvaMail::ZorvaMail() : ZorvaMail(MailServerAccess()) {}

ZorvaMail::ZorvaMail(const MailServerAccess &access) : m_access(access)
{
    setWindowTitle(tr("Zorva - Mail Client"));

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    createInboxArea(layout);
    createSendArea(layout);

    // The form's minimum height (about 700 pixels, the three views at the
    // toolkit's minimum) leaves no room for a frame in a 720-pixel work
    // area: a 1366x768 laptop with a panel, or 1920x1080 at a scale of 1.5.
    // Where the screen is that short, the inbox list and both message views
    // may shrink to two lines each, so the whole form, Send Email included,
    // fits; elsewhere they keep their minimum and the window opens as ever.
    const QRect requested(400, 300, 600, 500);
    const QRect room = zorva::contentAreaFor(this, requested);
    if (!room.isEmpty() && central->minimumSizeHint().height() > room.height()) {
        // Two lines, the frame, and 4 pixels above and below them (a text
        // view's document margin, about a list row's padding).
        for (QAbstractScrollArea *view : {static_cast<QAbstractScrollArea *>(mail_list),
                                          static_cast<QAbstractScrollArea *>(mail_view),
                                          static_cast<QAbstractScrollArea *>(body)})
            view->setMinimumHeight(2 * view->fontMetrics().lineSpacing() + 2 * view->frameWidth() + 8);
    }
    setCentralWidget(central);
    zorva::placeWindow(this, requested);
}

// A label, put in `layout` under the ones before it.
QLabel *ZorvaMail::addLabel(QVBoxLayout *layout, const QString &text)
{
    auto *label = new QLabel(text, layout->parentWidget());
    layout->addWidget(label);
    return label;
}

// A line field under its label, with its placeholder and its accessible
// name. The label is the field's buddy, which gives the field its
// labelled-by relation for a screen reader; the texts carry no mnemonic,
// so no shortcut comes with it. Tab into the empty field reports its focus
// before anything else of it, so a screen reader speaks the field and its
// label (see focusfirst.h).
QLineEdit *ZorvaMail::addField(QVBoxLayout *layout, const QString &label, const QString &placeholder,
                               const QString &name)
{
    QLabel *shown = addLabel(layout, label);
    auto *field = new QLineEdit(layout->parentWidget());
    field->setPlaceholderText(placeholder);
    layout->addWidget(field);
    field->setAccessibleName(name);
    zorva::reportFocusFirst(field);
    shown->setBuddy(field);
    return field;
}

// The upper half: the IMAP server, the button that loads the inbox, the
// inbox's rows and the message read.
void ZorvaMail::createInboxArea(QVBoxLayout *layout)
{
    QWidget *central = layout->parentWidget();
    imap_server = addField(layout, tr("Imap Server"), tr("Imap server (imap.gmail.com)"), tr("IMAP server"));
    inbox_btn = new QPushButton(tr("Load Inbox"), central);
    layout->addWidget(inbox_btn);
    addLabel(layout, tr("Inbox"));
    mail_list = new QListWidget(central);
    mail_list->setAccessibleName(tr("Inbox"));
    layout->addWidget(mail_list);
    addLabel(layout, tr("Message"));
    mail_view = new QTextEdit(central);
    mail_view->setReadOnly(true);
    mail_view->setAccessibleName(tr("Message"));
    // Nothing to type here: Tab goes on to the next field.
    mail_view->setTabChangesFocus(true);
    layout->addWidget(mail_view);

    connect(inbox_btn, &QPushButton::clicked, this, &ZorvaMail::load_inbox);
    connect(mail_list, &QListWidget::itemClicked, this, &ZorvaMail::read_mail);
    // Return or Enter on the current row reads it as a click does, so the
    // keyboard reads mail too; moving between rows with the arrows reads
    // nothing. (A double click activates its row as well, and reads the
    // message its first click has already shown.)
    connect(mail_list, &QListWidget::itemActivated, this, &ZorvaMail::read_mail);
}

// The lower half: the message to send, its servers and addresses, and the
// button that sends it.
void ZorvaMail::createSendArea(QVBoxLayout *layout)
{
    QWidget *central = layout->parentWidget();
    smtp_server = addField(layout, tr("smtpserver"), tr("Smtp server (smtp.gmail.com)"), tr("SMTP server"));
    from_email = addField(layout, tr("From"), tr("From (your email)"), tr("From"));
    password = addField(layout, tr("Password"), tr("Email password / app password"), tr("Password"));
    password->setEchoMode(QLineEdit::Password);
    to_email = addField(layout, tr("To"), tr("To"), tr("To"));
    subject = addField(layout, tr("Subject"), tr("Subject"), tr("Subject"));
    QLabel *body_label = addLabel(layout, tr("Message"));
    body = new QTextEdit(central);
    body->setPlaceholderText(tr("Write your message..."));
    // Named apart from the message view above, whose label reads the same;
    // Tab stays a character here, as in any editor.
    body->setAccessibleName(tr("Message to send"));
    body_label->setBuddy(body);
    layout->addWidget(body);
    auto *send_btn = new QPushButton(tr("Send Email"), central);
    layout->addWidget(send_btn);

    connect(send_btn, &QPushButton::clicked, this, &ZorvaMail::send_mail);
}

ZorvaMail::~ZorvaMail() = default;

void ZorvaMail::load_inbox()
{
    using namespace zorva::mail;

    mail_list->clear();
    messages.clear();

    WaitCursor waitCursor;
    bool failed = false;
    QString failure;
    try {
        const QString host =
            requiredHost(imap_server, tr("No IMAP server given: enter the host name of your IMAP server."));
        std::unique_ptr<QIODevice> device; // outlives the client that talks over it
        std::unique_ptr<ImapClient> imap;
        if (m_access.connect) {
            device = m_access.connect(host, m_access.imap.port);
            imap = std::make_unique<ImapClient>(device.get(), m_access.imap);
            imap->readGreeting();
        } else {
            imap = std::make_unique<ImapClient>(m_access.imap);
            imap->connectToServer(host);
        }
        imap->login(loginName(from_email->text()), password->text());
        imap->selectInbox();
        messages.reserve(ImapClient::NewestCount);
        imap->fetchNewest([&](const QByteArray &bytes) {
            MimeEntity message = MimeEntity::parse(bytes);
            const QString row = rowField(message.header("From"), tr("(Unknown)")) + QStringLiteral(" | ")
                                + rowField(message.header("Subject"), tr("(No Subject)"));
            // Row and message go in together (the store has room reserved,
            // so the append cannot fail), and a failure on the next message
            // leaves the two in step.
            mail_list->addItem(row);
            messages.push_back(std::move(message));
        });
        imap->logout();
    } catch (...) {
        failed = true;
        failure = currentFailure(tr("Not enough memory to hold the messages of this inbox."));
    }
    if (failed) {
        waitCursor.restore();
        showFailure(this, tr("Inbox Error"), failure);
    }
}

void ZorvaMail::read_mail(QListWidgetItem *)
{
    const int row = mail_list->currentRow();
    if (row < 0 || size_t(row) >= messages.size())
        return;
    bool failed = false;
    QString failure;
    try {
        mail_view->setPlainText(zorva::mail::readableText(messages[size_t(row)]));
    } catch (...) {
        failed = true;
        failure = currentFailure(tr("Not enough memory to show this message."));
    }
    if (failed)
        showFailure(this, tr("Inbox Error"), failure);
}

void ZorvaMail::send_mail()
{
    using namespace zorva::mail;

    WaitCursor waitCursor;
    bool failed = false;
    QString failure;
    try {
        // The whole message exists before any connection is made.
        const QString from = from_email->text();
        const QString to = to_email->text();
        // The body as typed: its own characters, no-break spaces and line
        // separators included, and its paragraphs as lines.
        const QByteArray message =
            MimeBuilder::build({from, to, subject->text(), zorva::documentText(*body->document())});
        const QString host = requiredHost(
            smtp_server, tr("No SMTP server given: type the host name of your mail server into the smtpserver field."));
        std::unique_ptr<QIODevice> device; // outlives the client that talks over it
        if (m_access.connect)
            device = m_access.connect(host, m_access.smtp.port);
        SmtpClient smtp = device ? SmtpClient(device.get(), m_access.smtp) : SmtpClient(m_access.smtp);
        smtp.send(host, loginName(from), password->text(), envelopeSender(from), envelopeRecipients(to), message);
    } catch (...) {
        failed = true;
        failure = currentFailure(tr("Not enough memory to send this message."));
    }
    waitCursor.restore();
    if (!failed)
        QMessageBox::information(this, tr("Success"), tr("Email sent successfully!"));
    else
        showFailure(this, tr("Error"), failure);
}
