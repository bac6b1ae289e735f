#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace zorva::mail {

// RFC 5322 address lists, as far as the envelope needs them: display
// names, angle brackets, quoted strings and comments are understood; what
// comes back are the bare addresses (local-part@domain) and, item by item,
// the display names and where they and the addresses stand in the text.

// One mailbox of an address list.
struct AddressListItem
{
    // The display name's words one blank apart, quoted strings undone
    // (comments dropped); empty when the item has none.
    QString displayName;
    // The bare address.
    QString address;
    // Where the display name stands in the text, from its first word to its
    // last: [nameBegin, nameEnd); both -1 when there is none.
    int nameBegin = -1;
    int nameEnd = -1;
    // Where the address stands: the angle brackets and what they hold, or
    // the bare address; [addressBegin, addressEnd).
    int addressBegin = -1;
    int addressEnd = -1;
};

// The mailboxes of an address list, one per comma-separated item, in
// order; nothing when the text does not read as exactly one mailbox per
// item (a group, an empty item, a syntax error).
std::optional<std::vector<AddressListItem>> parseAddressItems(const QString &text);

// The addresses of an address list, one per comma-separated item, in order;
// nothing when the text does not read as exactly one address per item.
std::optional<QStringList> parseAddressList(const QString &text);

// The words of a phrase (section 3.2.5) as displayName holds them: one
// blank apart, quoted strings undone, comments dropped; nothing when the
// text is not a phrase (an empty text is an empty one).
std::optional<QString> phraseWords(const QString &text);

// The envelope sender: the first address of the From text, or the empty
// reverse path when it does not read as an address.
QString envelopeSender(const QString &fromText);

// The envelope recipients: the addresses of the To text, or a single empty
// recipient when it does not read as exactly one address per item.
QStringList envelopeRecipients(const QString &toText);

} // namespace zorva::mail
