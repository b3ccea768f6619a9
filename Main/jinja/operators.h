#pragma once

#include "Main/jinja/value.h"

#include <optional>

// The operators of template expressions with Python's semantics.
namespace jinja::ops {

enum class Binary { Add, Subtract, Multiply, Divide, FloorDivide, Modulo, Power };
enum class Comparison { Equal, NotEqual, Less, LessEqual, Greater, GreaterEqual, In, NotIn };

Value binary(Binary op, const Value& a, const Value& b);
Value negate(const Value& a);
Value plus(const Value& a);
bool compare(Comparison op, const Value& a, const Value& b);
// `needle in haystack`.
bool contains(const Value& haystack, const Value& needle);

// The items a for loop or a filter walks through: a dict gives its keys, a
// string its characters, undefined nothing; other values raise a TypeError.
std::vector<Value> iterate(const Value& value);
// len(value).
qsizetype length(const Value& value);

// The Python attribute `name` of a value: an object's attribute, a bound
// method of str, dict or list, a field of a named tuple; never an item.
std::optional<Value> attribute(const Value& object, const QString& name);
std::optional<Value> attribute(const Value& object, const QString& name, std::size_t hash);
// Jinja2's attribute lookup `obj.name`: the Python attribute (a bound method
// of str, dict, list), else the item; undefined when there is neither.
Value getattr(const Value& object, const QString& name);
// The same with the name's textHash known, as the template tree keeps it.
Value getattr(const Value& object, const QString& name, std::size_t hash);
// Jinja2's item lookup `obj[key]`: the item, else (for a string key) the
// attribute; undefined when there is neither.
Value getitem(const Value& object, const Value& key);
// The undefined value Jinja2 gives for a missing attribute, whose message
// names the object's type ("'dict object' has no attribute 'x'").
Value missingAttribute(const Value& object, const QString& name);

// obj[start:stop:step] on a string, list or tuple.
Value slice(const Value& object, const Value& start, const Value& stop, const Value& step);

} // namespace jinja::ops
