#pragma once

// What must hold for any input of the message-format readers, shared by the
// fuzz targets (which abort when it does not) and by the test that replays
// their corpora and kept crash inputs.

#include "mail/codecs/mailchars.h"
#include "mail/mime/addresslist.h"
#include "mail/mime/headertext.h"
#include "mail/mime/mimebuilder.h"
#include "mail/mime/mimemessage.h"
#include "safetoshow.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <algorithm>
#include <vector>

namespace zorva::mailtest {

// Every entity keeps a content type of the form type/subtype in lower
// case; an entity has parts exactly when it is multipart; and everything
// the inbox asks of a message comes back without fault.
inline bool checkEntity(const zorva::mail::MimeEntity &e)
{
    const QByteArray type = e.contentType();
    if (type.count('/') != 1 || type != type.toLower())
        return false;
    if (e.isMultipart() == e.parts().empty())
        return false;
    (void)e.decodedBody();
    (void)e.bodyText();
    for (const zorva::mail::MimeEntity &part : e.parts()) {
        if (!checkEntity(part))
            return false;
    }
    return true;
}

// The first text/plain entity of a depth-first walk in document order,
// walked here with an explicit stack rather than as readableText() walks.
inline const zorva::mail::MimeEntity *firstTextPlainOf(const zorva::mail::MimeEntity &message)
{
    std::vector<const zorva::mail::MimeEntity *> stack{&message};
    while (!stack.empty()) {
        const zorva::mail::MimeEntity *e = stack.back();
        stack.pop_back();
        if (e->contentType() == "text/plain")
            return e;
        for (auto part = e->parts().rbegin(); part != e->parts().rend(); ++part)
            stack.push_back(&*part);
    }
    return nullptr;
}

// The structure keeps no more decoded bytes than parsing promises; the
// message view shows the first text/plain entity of a multipart message
// (nothing when there is none); every header shown is safe to show
// (safetoshow.h).
inline bool checkMessage(const QByteArray &bytes)
{
    using zorva::mail::MimeEntity;
    const MimeEntity message = MimeEntity::parse(bytes);
    for (const QString &shown : {zorva::mail::displayHeader(message.header("From")),
                                 zorva::mail::displayHeader(message.header("Subject")),
                                 zorva::mail::displayHeader(bytes)}) {
        if (!safeToShow(shown))
            return false;
    }
    if (message.keptBytes() > std::max<qint64>(bytes.size(), 4 * 1024 * 1024))
        return false;
    if (message.isMultipart()) {
        const MimeEntity *text = firstTextPlainOf(message);
        if (zorva::mail::readableText(message) != (text ? text->bodyText() : QString()))
            return false;
    }
    return checkEntity(message) && checkEntity(MimeEntity::parse(bytes, true));
}

// The envelope always has a recipient list; every address a readable list
// gives reads again, alone, as itself.
inline bool checkAddressText(const QByteArray &bytes)
{
    const QString text = QString::fromUtf8(bytes);
    (void)zorva::mail::envelopeSender(text);
    if (zorva::mail::envelopeRecipients(text).isEmpty())
        return false;
    if (const std::optional<QStringList> list = zorva::mail::parseAddressList(text)) {
        for (const QString &address : *list) {
            const std::optional<QStringList> again = zorva::mail::parseAddressList(address);
            if (!again || again->size() != 1 || again->first() != address)
                return false;
        }
    }
    // Each item's address stands where the item says, after its display
    // name, and reads there as itself.
    if (const auto items = zorva::mail::parseAddressItems(text)) {
        int previousEnd = 0;
        for (const zorva::mail::AddressListItem &item : *items) {
            if (item.addressBegin < previousEnd || item.addressEnd > text.size() || item.addressBegin >= item.addressEnd)
                return false;
            if (item.nameBegin < 0 && !item.displayName.isEmpty())
                return false;
            if (item.nameBegin >= 0 && (item.nameBegin < previousEnd || item.nameEnd > item.addressBegin))
                return false;
            const auto alone = zorva::mail::parseAddressList(text.mid(item.addressBegin, item.addressEnd - item.addressBegin));
            if (!alone || alone->size() != 1 || alone->first() != item.address)
                return false;
            previousEnd = item.addressEnd;
        }
    }
    return true;
}

namespace roundtrip {

using zorva::mail::isAscii;

// A header value as typed, line breaks as blanks.
inline QString flat(QString s)
{
    s.replace(QLatin1String("\r\n"), QLatin1String(" "));
    s.replace(QLatin1Char('\r'), QLatin1Char(' '));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

inline QString withoutLeadingBlanks(const QString &s)
{
    int i = 0;
    while (i < s.size() && (s[i] == QLatin1Char(' ') || s[i] == QLatin1Char('\t')))
        ++i;
    return s.mid(i);
}

// True when the text holds a stretch without blanks so long that no
// folding could keep it within a line: the builder then encodes the
// whole value.
inline bool hasOverlongWord(const QString &s)
{
    int run = 0;
    for (const QChar c : s) {
        run = (c == QLatin1Char(' ') || c == QLatin1Char('\t')) ? 0 : run + 1;
        if (run > 900)
            return true;
    }
    return false;
}

// Text that a reader would take for an encoded-word of its own.
inline bool looksEncoded(const QString &s) { return s.contains(QLatin1String("=?")); }

// The display name of each item, decoded as a reader decodes a phrase, and
// its address, from the header as built.
inline std::optional<std::vector<std::pair<QString, QString>>> mailboxesOf(const QByteArray &raw)
{
    const auto items = zorva::mail::parseAddressItems(QString::fromLatin1(raw));
    if (!items)
        return std::nullopt;
    std::vector<std::pair<QString, QString>> out;
    for (const auto &item : *items)
        out.emplace_back(zorva::mail::displayHeader(item.displayName.toLatin1()), item.address);
    return out;
}

// From or To: when the typed text is a plain address list whose addresses
// and comments are ASCII, the built field gives the same display names and
// addresses, item by item, and keeps every comment; or, written whole as
// encoded-words, gives the typed text back.
inline bool sameMailboxes(const QString &typed, const QByteArray &raw)
{
    const QString text = flat(typed);
    const auto items = zorva::mail::parseAddressItems(text);
    if (!items || hasOverlongWord(text) || looksEncoded(text))
        return true;
    QString outsideNames;
    int at = 0;
    for (const auto &item : *items) {
        if (item.nameBegin >= 0 && !isAscii(item.displayName)) {
            outsideNames += text.midRef(at, item.nameBegin - at);
            at = item.nameEnd;
        }
    }
    outsideNames += text.midRef(at);
    if (!isAscii(outsideNames))
        return true;
    const QString shown = zorva::mail::displayHeader(raw);
    const auto built = mailboxesOf(raw);
    if (!built)
        return withoutLeadingBlanks(shown) == withoutLeadingBlanks(zorva::mail::cleanedText(text));
    if (built->size() != items->size() || shown.count(QLatin1Char('(')) != text.count(QLatin1Char('(')))
        return false;
    for (size_t i = 0; i < items->size(); ++i) {
        if ((*built)[i].first != zorva::mail::cleanedText((*items)[i].displayName)
            || (*built)[i].second != (*items)[i].address)
            return false;
    }
    return true;
}

// The body as a reader gets it, LF line ends; "From " lines of an ASCII
// text with their ">".
inline QString expectedBody(const QString &body)
{
    QString lf = body;
    lf.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    lf.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    if (!isAscii(lf))
        return lf;
    QStringList lines = lf.split(QLatin1Char('\n'));
    for (QString &line : lines) {
        if (line.startsWith(QLatin1String("From ")))
            line.prepend(QLatin1Char('>'));
    }
    return lines.join(QLatin1Char('\n'));
}

} // namespace roundtrip

// Any four texts typed into From, To, Subject and the body: the built
// message has CR LF line ends and no line over 998 octets, and our own
// parser and header display give back the addresses, display names,
// Subject (line breaks as blanks) and body.
inline bool checkRoundTrip(const QByteArray &bytes)
{
    using namespace roundtrip;
    // With the size: the QByteArray overload would stop at the first NUL.
    const QStringList fields = QString::fromUtf8(bytes.constData(), bytes.size()).split(QChar(0));
    const QString from = fields.value(0), to = fields.value(1), subject = fields.value(2), body = fields.value(3);
    const zorva::mail::MimeBuilder::Origin origin{QDateTime(QDate(2026, 12, 18), QTime(22, 30), Qt::OffsetFromUTC, 3600),
                                                  "0123456789abcdef", "0123456789012345678", QStringLiteral("host.test")};
    const QByteArray built = zorva::mail::MimeBuilder::build({from, to, subject, body}, origin);

    for (int pos = 0; pos < built.size();) {
        const int lf = built.indexOf('\n', pos);
        if (lf < 1 || built[lf - 1] != '\r' || lf - 1 - pos > 998)
            return false;
        if (built.indexOf('\r', pos) != lf - 1)
            return false;
        pos = lf + 1;
    }

    const zorva::mail::MimeEntity message = zorva::mail::MimeEntity::parse(built);
    // Date and Message-ID come first, the date reads back as Qt reads RFC
    // 2822 dates, and the Message-ID is one "<left@right>" without blanks.
    if (!built.startsWith("Date: "))
        return false;
    if (QDateTime::fromString(QString::fromLatin1(message.header("Date")), Qt::RFC2822Date) != origin.date)
        return false;
    const QByteArray id = message.header("Message-ID");
    const int at = id.indexOf('@');
    if (!id.startsWith('<') || !id.endsWith('>') || at < 2 || at > id.size() - 3 || id.count('@') != 1
        || id.contains(' ') || built.indexOf("\r\nMessage-ID: ") != built.indexOf("\r\n"))
        return false;
    // The display shows controls as blanks and drops bidirectional
    // controls (cleanedText), as it does for any header.
    const QString subjectText = zorva::mail::cleanedText(flat(subject));
    if (!looksEncoded(subjectText)
        && withoutLeadingBlanks(zorva::mail::displayHeader(message.header("Subject"))) != withoutLeadingBlanks(subjectText))
        return false;
    if (!sameMailboxes(from, message.header("From")) || !sameMailboxes(to, message.header("To")))
        return false;
    if (!body.startsWith(QChar(0xFEFF))) {
        QString text = zorva::mail::readableText(message);
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        if (text != expectedBody(body))
            return false;
    }
    return true;
}

} // namespace zorva::mailtest
