#pragma once

#include "Main/jinja/value.h"

#include <functional>
#include <vector>

namespace jinja {
class Environment;
}

// What several built-in filters share: the `attribute` argument and sorting.
namespace jinja::filterutil {

using KeyFunction = std::function<Value(const Value&)>;

// Reads `attribute` ("price", "customer.name", "0") of an item by item
// lookup, as Jinja2's attribute getter does; none gives the item itself.
KeyFunction attributeGetter(const Value& attribute, const Value& fallback = Value::undefined({}));
// The attribute, lower-cased when it is text and the comparison ignores case.
KeyFunction sortKey(const Value& attribute, bool caseSensitive,
                    const Value& fallback = Value::undefined({}));
// A stable sort by key with Python's `<`; reverse keeps equal items in order.
void stableSort(std::vector<Value>& items, const KeyFunction& key, bool reverse);

// map, select, reject, selectattr, rejectattr.
void registerSelectionFilters(Environment& env);
// groupby, slice.
void registerGroupingFilters(Environment& env);
// truncate, wordwrap, striptags, filesizeformat.
void registerTextFilters(Environment& env);

} // namespace jinja::filterutil
