#pragma once

#include "common/zorvaconfig.h"

#include <QString>
#include <QUrl>

namespace zorva {

// The maker's web site over plain http, on the host fixed at build time.
// The host may carry a port ("host:port"), so it goes in as the authority.

// The root page, which the hub's home panel shows (the path stays empty).
inline QUrl siteRootUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setAuthority(QString::fromUtf8(siteHost));
    return url;
}

// The browser's start page, "/search.html" on the site; withWww puts "www."
// in front of the site's host.
inline QUrl homePageUrl(bool withWww)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    const QString site = QString::fromUtf8(siteHost);
    url.setAuthority(withWww ? QStringLiteral("www.") + site : site);
    url.setPath(QStringLiteral("/search.html"));
    return url;
}

} // namespace zorva
