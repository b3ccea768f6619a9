#pragma once

#include "Main/jinja/value.h"

#include <QString>

#include <vector>

// What Jinja2 takes from MarkupSafe: escaping and the Markup text.
namespace jinja::markup {

// The text with & < > " ' written as HTML references.
QString escapeText(const QString& text);
// escape(): a Markup stays as it is, anything else becomes the Markup of
// its escaped printed form (undefined gives empty text).
Value escape(const Value& value);
// The text of a value as a Markup holds it: its own for a Markup, escaped
// for anything else.
QString escapedText(const Value& value);
// `left + right` where one of the two texts is a Markup.
Value concatenate(const Value& left, const Value& right);
// Jinja2's markup_join, what `~` does with autoescaping on: when any part
// is a Markup the result is one, the other parts escaped; else plain text.
// The text it makes is paid for as it is made.
Value join(const std::vector<Value>& parts);
// str() that keeps a Markup (Jinja2's soft_str).
Value text(const Value& value);
// A text result worked out from `original`: a Markup when it was one, as
// the str methods of Markup give (`upper`, `strip`).
Value like(const Value& original, QString text);

// Markup.striptags(): comments and tags removed, white space collapsed to
// single spaces, then entities turned into their characters.
QString striptags(const QString& html);

// html.unescape(): numeric character references with Python's replacements
// of invalid ones, and the named references of HTML 4 (with &apos;),
// including the forms HTML allows without a semicolon. Named references
// that HTML5 added stay as they are written.
QString unescape(const QString& text);

} // namespace jinja::markup
