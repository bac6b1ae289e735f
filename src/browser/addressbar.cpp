#include "browser/addressbar.h"

namespace zorva::browser {

namespace {

// True for "host:port" and "host:port" followed by a path, query or
// fragment: a non-empty part before the first colon that holds no path,
// query or fragment delimiter, then one or more digits up to the end, a '/',
// a '?' or a '#'. QUrl would take such a host for a scheme
// ("localhost:8080/x" has scheme "localhost"), which loads nothing.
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
    if (end == text.size())
        return true;
    const QChar next = text.at(end);
    return next == QLatin1Char('/') || next == QLatin1Char('?') || next == QLatin1Char('#');
}

} // namespace

QUrl addressToUrl(const QString &typed)
{
    // Blanks around a pasted or typed address are never part of it.
    const QString text = typed.trimmed();
    QUrl url = isHostPort(text) ? QUrl(QStringLiteral("http://") + text, QUrl::TolerantMode)
                                : QUrl(text, QUrl::TolerantMode);
    if (url.scheme().isEmpty())
        url.setScheme(QStringLiteral("http"));
    return url;
}

} // namespace zorva::browser
