/*
 * Builds the program's web addresses by joining fixed paths to one configurable base address.
 */
#include "Main/site.h"

namespace site {

QString address_setting(const char* variable, const char* default_url)
{
    const QString configured = qEnvironmentVariable(variable);
    // A variable set to an empty string counts as unset, so the default applies.
    QString url = configured.isEmpty() ? QString::fromLatin1(default_url) : configured;
    // The page functions append paths that begin with a slash, which one left here would double.
    while (url.endsWith(u'/'))
        url.chop(1);
    return url;
}

QString site_url()
{
    return address_setting("ZEQ_SITE_URL", DEFAULT_SITE_URL);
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

QString error_report_url()
{
    return site_url() + QStringLiteral("/api/legacy-error-report/");
}

} // namespace site
