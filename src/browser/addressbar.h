#pragma once

#include <QString>
#include <QUrl>

namespace zorva::browser {

// The URL that the address field's text stands for. The text is taken as a
// URL as typed (tolerant parsing, no trimming, no search); a text without a
// scheme gets "http". A typed "host:port" or "host:port/path" is read as
// host and port rather than as a URL whose scheme is the host name.
QUrl addressToUrl(const QString &text);

// The browser's start page, "/search.html" over http on the maker's site;
// withWww puts "www." in front of the site's host.
QUrl homePage(bool withWww);

} // namespace zorva::browser
