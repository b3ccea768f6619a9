#pragma once

#include <QString>

// What Jinja2 takes from MarkupSafe besides escaping.
namespace jinja::markup {

// Markup.striptags(): comments and tags removed, white space collapsed to
// single spaces, then entities turned into their characters.
QString striptags(const QString& html);

// html.unescape(): numeric character references with Python's replacements
// of invalid ones, and the named references of HTML 4 (with &apos;),
// including the forms HTML allows without a semicolon. Named references
// that HTML5 added stay as they are written.
QString unescape(const QString& text);

} // namespace jinja::markup
