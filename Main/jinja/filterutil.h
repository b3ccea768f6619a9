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
// lookup, as Jinja2's attribute getter does; none gives the item itself,
// and a defined `fallback` stands for a part the item lacks.
KeyFunction attributeGetter(const Value& attribute, const Value& fallback = Value::undefined({}));
// The attribute, lower-cased when it is text and the comparison ignores case.
KeyFunction sortKey(const Value& attribute, bool caseSensitive,
                    const Value& fallback = Value::undefined({}));
// The key of `sort`: the comma-separated attributes ("date,customer.name"),
// each lower-cased text when case is ignored; a list of them when there are
// several, to be compared as Keys::AsListItems.
KeyFunction multiSortKey(const Value& attribute, bool caseSensitive);

// How sort keys compare: by Python's `<`, or as the items of a list do,
// where keys equal by `==` are never asked for `<` (so an attribute every
// item lacks leaves the order to the next one instead of failing).
enum class Keys { Plain, AsListItems };
// A stable sort by key; reverse keeps equal items in order.
void stableSort(std::vector<Value>& items, const KeyFunction& key, bool reverse,
                Keys keys = Keys::Plain);

// map, select, reject, selectattr, rejectattr.
void registerSelectionFilters(Environment& env);
// groupby, slice.
void registerGroupingFilters(Environment& env);
// truncate, wordwrap, striptags, filesizeformat.
void registerTextFilters(Environment& env);

} // namespace jinja::filterutil
