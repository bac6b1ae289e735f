#pragma once

// What must hold for any input of the message-format readers, shared by the
// fuzz targets (which abort when it does not) and by the test that replays
// their corpora and kept crash inputs.

#include "addresslist.h"
#include "headertext.h"
#include "mimemessage.h"

#include <QByteArray>
#include <QString>

namespace zorva::fuzz {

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
    const QString text = e.bodyText();
    if (!e.isMultipart() && zorva::mail::readableText(e) != text)
        return false;
    for (const zorva::mail::MimeEntity &part : e.parts()) {
        if (!checkEntity(part))
            return false;
    }
    return true;
}

inline bool checkMessage(const QByteArray &bytes)
{
    using zorva::mail::MimeEntity;
    const MimeEntity message = MimeEntity::parse(bytes);
    (void)zorva::mail::displayHeader(message.header("From"));
    (void)zorva::mail::displayHeader(message.header("Subject"));
    (void)zorva::mail::displayHeader(bytes);
    (void)zorva::mail::readableText(message);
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
    return true;
}

} // namespace zorva::fuzz
