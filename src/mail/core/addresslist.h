#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorva::mail {

// RFC 5322 address lists, as far as the envelope needs them: display
// names, angle brackets, quoted strings and comments are understood; what
// comes back are the bare addresses (local-part@domain).

// The addresses of an address list, one per comma-separated item, in order;
// nothing when the text does not read as exactly one address per item.
std::optional<QStringList> parseAddressList(const QString &text);

// The envelope sender: the first address of the From text, or the empty
// reverse path when it does not read as an address.
QString envelopeSender(const QString &fromText);

// The envelope recipients: the addresses of the To text, or a single empty
// recipient when it does not read as exactly one address per item.
QStringList envelopeRecipients(const QString &toText);

} // namespace zorva::mail
