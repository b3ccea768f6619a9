#pragma once

#include "Main/jinja/value.h"

// Python's three ways of formatting values into text.
namespace jinja::pyformat {

// Whether the values put into the format are escaped, as a Markup format
// escapes every value that is no Markup itself.
enum class Escaping { Plain, Escaped };

// format % args: printf-style, as the `%` operator and the `format` filter
// do. An undefined `args` is one value, and a mapping without keys, as
// Jinja2's undefined is to Python.
QString percent(const QString& format, const Value& args, Escaping escaping = Escaping::Plain);
// str.format(*args, **kwargs).
QString braces(const QString& format, const CallArgs& args, Escaping escaping = Escaping::Plain);
// format(value, format): Python's format mini-language.
QString formatted(const Value& value, QStringView format);

} // namespace jinja::pyformat
