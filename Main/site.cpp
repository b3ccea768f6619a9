#include "Main/site.h"

namespace site {

QString site_url()
{
    const QString configured = qEnvironmentVariable("ZEQ_SITE_URL");
    QString url = configured.isEmpty() ? QString::fromLatin1(DEFAULT_SITE_URL) : configured;
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString help_url()
{
    return site_url() + QStringLiteral("/program/help.html");
}

QString download_url()
{
    return site_url() + QStringLiteral("/program/pobierz.html");
}

QString contact_url()
{
    return site_url() + QStringLiteral("/program/kontakt.html");
}

QString version_url()
{
    return site_url() + QStringLiteral("/program/version.html");
}

} // namespace site
