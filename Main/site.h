#pragma once

#include <QString>

// Pages of the maker's web site. The site's address is one setting, which
// the environment variable ZEQ_SITE_URL overrides (tests point it at a
// server of their own).
namespace site {

inline constexpr const char DEFAULT_SITE_URL[] = "https://www.kwedrix.pl";

// The address a web service is reached at: the environment variable when it
// is set, else the default; without trailing slashes. Read at each use.
QString address_setting(const char* variable, const char* default_url);

QString site_url();
QString help_url();
QString download_url();
QString contact_url();
QString version_url();
QString error_report_url();

} // namespace site
