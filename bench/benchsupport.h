#pragma once

// Small pieces every benchmark uses.

#include "benchstats.h"

#include "common/zorvaconfig.h"

#include <QString>
#include <QUrl>

#include <cstdio>

namespace zorva::bench {

// Benchmarks that open web views load the built-in site; they run only
// when that site is a loopback name, so no traffic leaves the machine.
// Says why on standard error when it is not.
inline bool siteHostIsLoopback(const char *program)
{
    const QString host = QUrl(QStringLiteral("http://") + QString::fromUtf8(zorva::siteHost)).host();
    if (host == QLatin1String("localhost") || host.endsWith(QLatin1String(".localhost"))
        || host.startsWith(QLatin1String("127.")))
        return true;
    std::fprintf(stderr,
                 "%s: the site host \"%s\" is not a loopback name; build with "
                 "-DZORVA_SITE_HOST=zorva.localhost\n",
                 program, zorva::siteHost);
    return false;
}

} // namespace zorva::bench
