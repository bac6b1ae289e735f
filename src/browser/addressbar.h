#pragma once

#include <QString>
#include <QUrl>

namespace zorva::browser {

// The URL that the address field's text stands for. The text, with the
// whitespace around it trimmed, is taken as a URL (tolerant parsing, no
// search, no guessing); a text without a scheme gets "http". A typed
// "host:port", alone or followed by a path, query or fragment, is read as
// host and port rather than as a URL whose scheme is the host name.
QUrl addressToUrl(const QString &typed);

} // namespace zorva::browser
