#include "addressbar.h"

#include <zorvaconfig.h>

namespace zorva::browser {

namespace {

// True for "host:port" and "host:port/...": a non-empty part before the
// first colon that holds no path, query or fragment delimiter, then one or
// more digits up to the end or a '/'. QUrl would take such a host for a
// scheme ("localhost:8080/x" has scheme "localhost"), which loads nothing.
bool isHostPort(const QString &text)
{
    const int colon = text.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    for (int i = 0; i < colon; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('/') || c == QLatin1Char('?') || c == QLatin1Char('#'))
            return false;
    }
    int end = colon + 1;
    while (end < text.size() && text.at(end) >= QLatin1Char('0') && text.at(end) <= QLatin1Char('9'))
        ++end;
    if (end == colon + 1)
        return false;
    return end == text.size() || text.at(end) == QLatin1Char('/');
}

} // namespace

QUrl addressToUrl(const QString &text)
{
    QUrl url = isHostPort(text) ? QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode)
                                : QUrl(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url.setScheme(QStringLiteral("http"));
    return url;
}

QUrl homePage(bool withWww)
{
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    // The site host may carry a port ("host:port"); the authority keeps it
    // apart from the host name that "www." is put in front of.
    const QString site = QString::fromUtf8(zorva::siteHost);
    url.setAuthority(withWww ? QStringLiteral("www.") + site : site);
    url.setPath(QStringLiteral("/search.html"));
    return url;
}

} // namespace zorva::browser
