#pragma once

#include <QString>

// Pages of the maker's web site. The site's address is one setting, which
// the environment variable ZEQ_SITE_URL overrides (tests point it at a
// server of their own).
namespace site {

inline constexpr const char DEFAULT_SITE_URL[] = "https://www.kwedrix.pl";

QString site_url();
QString help_url();
QString download_url();
QString contact_url();
QString version_url();

} // namespace site
