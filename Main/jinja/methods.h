#pragma once

#include "Main/jinja/value.h"

#include <optional>

// The methods of str, Markup, dict, list and tuple that templates call
// (`name.upper()`, `row.items()`, `text.split(',')`), with those that change
// a list or dict in place (`rows.append(row)`, `totals.update(x=1)`).
namespace jinja::methods {

using Method = Value (*)(const Value& self, const CallArgs& args);

// The method `name` of the value's type, if it has one; `hash` is
// textHash(name).
Method find(const Value& self, const QString& name, std::size_t hash);
inline Method find(const Value& self, const QString& name)
{
    return find(self, name, textHash(name));
}
// The method bound to its object, as `obj.name` without a call gives it.
std::optional<Value> bind(const Value& self, const QString& name, std::size_t hash);

} // namespace jinja::methods
