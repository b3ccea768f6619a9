#pragma once

#include "Main/jinja/value.h"

// Python's three ways of formatting values into text.
namespace jinja::pyformat {

// format % args: printf-style, as the `%` operator and the `format` filter do.
QString percent(const QString& format, const Value& args);
// str.format(*args, **kwargs).
QString braces(const QString& format, const CallArgs& args);
// format(value, format): Python's format mini-language.
QString formatted(const Value& value, QStringView format);

} // namespace jinja::pyformat
