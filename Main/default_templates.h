#pragma once

#include <QSet>
#include <QString>

#include <utility>
#include <vector>

// The default printout templates that come with the program, and the renewal
// of users' copies that still hold an earlier default text.
namespace default_templates {

// Default template name, and the digests of its earlier default texts.
using PreviousDefaults = std::vector<std::pair<QString, QSet<QString>>>;

// Every default template, alphabetically. A set gains the digest of a text
// whenever that default text is replaced by a new one.
extern const PreviousDefaults PREVIOUS_DEFAULTS;

// SHA-256 (lowercase hex) of the text without any U+FEFF, with CR LF read as
// LF and white space at both ends stripped.
QString template_hash(const QString& text);

// Replaces each user's copy whose digest is listed for its name by the
// bundled default. Failures are logged per template and never raised.
void refresh_unmodified_templates(const QString& templates_dir, const QString& bundled_dir,
                                  const PreviousDefaults& previous = PREVIOUS_DEFAULTS);

} // namespace default_templates
