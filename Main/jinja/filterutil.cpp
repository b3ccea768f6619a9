/*
 * Supplies the key functions and the stable sort that filters share, and implements map, select,
 * reject, selectattr and rejectattr on top of them. An attribute such as "customer.name" is split
 * once into a path, and the function returned walks that path for each item. Selection works
 * alike: the test is looked up once, then applied item by item. The functions returned hold copies
 * of paths and arguments but refer to the environment and its test, so a selection must not
 * outlive them.
 */
#include "Main/jinja/filterutil.h"

#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pystr.h"

#include <QStringList>

#include <algorithm>
#include <bit>

namespace jinja::filterutil {

namespace {

// "customer.name" as its parts; a part of digits only is an index ("0"),
// and any other stays a key ("-1").
std::vector<Value> attributePath(const Value& attribute)
{
    // An attribute that is no string, such as the integer 0, is a path of one part and is looked
    // up as it is.
    if (!attribute.isString())
        return {attribute};
    std::vector<Value> path;
    // "rows.0.name" becomes the key "rows", the index 0 and the key "name".
    for (const QString& part : attribute.asString().split(QLatin1Char('.'))) {
        const bool digits = !part.isEmpty() && std::all_of(part.begin(), part.end(),
                                                           [](QChar c) { return c.isDigit(); });
        bool isIndex = false;
        // Digits too many for a 64-bit number fail to convert and stay a text key.
        const qlonglong index = digits ? part.toLongLong(&isIndex) : 0;
        path.push_back(isIndex ? Value(index) : Value(part));
    }
    return path;
}

// Only text is changed, so numbers and other keys are compared by their own rules.
Value lowered(const Value& v)
{
    return v.isString() ? Value(v.asString().toLower()) : v;
}

const Test& testNamed(const Environment& env, const Value& name)
{
    // Callers look the test up before reading items, so an unknown name fails even for an empty
    // sequence. The reference points at the environment's own test.
    const Test* test = env.test(toString(name));
    if (!test)
        throw TemplateRuntimeError(
            QStringLiteral("No test named %1.").arg(pystr::repr(toString(name))));
    return *test;
}

// select and reject: the test given by name with the remaining arguments,
// or truthiness when no test is named.
std::function<bool(const Value&)> selection(const Environment& env, const CallArgs& args,
                                            std::size_t skip)
{
    // "skip" counts the leading arguments that belong to the caller: 0 for select, 1 for
    // selectattr, whose first one is the attribute. For selectattr('age', 'equalto', 3) the test
    // is 'equalto' and only 3 is passed on to it.
    if (args.positional.size() <= skip)
        return [](const Value& v) { return truthy(v); };
    const Test& test = testNamed(env, args.positional[skip]);
    CallArgs rest;
    rest.positional.assign(args.positional.begin() + std::ptrdiff_t(skip) + 1,
                           args.positional.end());
    rest.named = args.named;
    return [&env, &test, rest](const Value& v) {
        budget::spendReading(v);
        return test(env, v, rest);
    };
}

Value select(const Environment& env, const Value& value, const CallArgs& args, bool keep)
{
    const auto check = selection(env, args, 0);
    std::vector<Value> out;
    for (const Value& item : ops::iterate(value)) {
        // Comparing with "keep" lets one loop serve both filters: [0, 1, 2] gives [1, 2] for
        // select and [0] for reject.
        if (check(item) == keep)
            out.push_back(item);
    }
    return Value::list(std::move(out));
}

Value selectAttribute(const Environment& env, const Value& value, const CallArgs& args, bool keep)
{
    // Needed before front(), which is undefined on an empty vector.
    if (args.positional.empty())
        throw TemplateRuntimeError(QStringLiteral("Missing parameter for attribute name"));
    const auto get = attributeGetter(args.positional.front());
    const auto check = selection(env, args, 1);
    std::vector<Value> out;
    for (const Value& item : ops::iterate(value)) {
        // The test sees the attribute, but the whole item is kept.
        if (check(get(item)) == keep)
            out.push_back(item);
    }
    return Value::list(std::move(out));
}

Value map(const Environment& env, const Value& value, const CallArgs& args)
{
    std::vector<Value> out;
    const std::vector<Value> items = ops::iterate(value);
    // Without positional arguments map reads an attribute. The default is undefined rather than
    // none when left out, so that none can be given as a real default.
    if (args.positional.empty()) {
        const auto a =
            bindArguments("map", args, {{"attribute"}, {"default", Value::undefined({})}});
        const auto get = attributeGetter(a[0], a[1]);
        for (const Value& item : items)
            out.push_back(get(item));
        return Value::list(std::move(out));
    }
    const QString name = toString(args.positional.front());
    const Filter* filter = env.filter(name);
    if (!filter)
        throw TemplateRuntimeError(QStringLiteral("No filter named %1.").arg(pystr::repr(name)));
    // The first argument names the filter and the others are passed on, so map('replace', 'a',
    // 'b') calls replace with 'a' and 'b' on each item.
    CallArgs rest;
    rest.positional.assign(args.positional.begin() + 1, args.positional.end());
    rest.named = args.named;
    for (const Value& item : items) {
        budget::spendReading(item);
        out.push_back(budget::paidFor((*filter)(env, item, rest), item));
    }
    return Value::list(std::move(out));
}

} // namespace

KeyFunction attributeGetter(const Value& attribute, const Value& fallback)
{
    if (attribute.isNone())
        return [](const Value& item) { return item; };
    const std::vector<Value> path = attributePath(attribute);
    // The fallback takes the place of a missing part, and the rest of the
    // path is read from it.
    return [path, fallback](const Value& item) {
        Value v = item;
        // With path "a.b" and fallback '?', an item lacking "a" becomes '?'; "b" is then missing
        // from that text, and the result is '?' again.
        for (const Value& part : path) {
            v = ops::getitem(v, part);
            if (v.isUndefined() && !fallback.isUndefined())
                v = fallback;
        }
        return v;
    };
}

KeyFunction sortKey(const Value& attribute, bool caseSensitive, const Value& fallback)
{
    const KeyFunction get = attributeGetter(attribute, fallback);
    if (caseSensitive)
        return get;
    // The getter is captured by value, so the key function stays usable after this call returns.
    return [get](const Value& item) { return lowered(get(item)); };
}

KeyFunction multiSortKey(const Value& attribute, bool caseSensitive)
{
    if (!attribute.isString() || !attribute.asString().contains(QLatin1Char(',')))
        return sortKey(attribute, caseSensitive);
    std::vector<KeyFunction> parts;
    // "last,first" gives each item a list of two keys, where the second decides only if the first
    // ones are equal. Parts aren't trimmed, so a space after a comma belongs to the name.
    for (const QString& part : attribute.asString().split(QLatin1Char(',')))
        parts.push_back(sortKey(Value(part), caseSensitive));
    return [parts](const Value& item) {
        std::vector<Value> keys;
        keys.reserve(parts.size());
        for (const KeyFunction& part : parts)
            keys.push_back(part(item));
        return Value::list(std::move(keys));
    };
}

// Sorts in place. The steps are charged up front from the count alone: 1000 items have a bit width
// of 10 and cost 10000. If a key or a comparison throws, items may be partly moved from and must
// not be used again.
void stableSort(std::vector<Value>& items, const KeyFunction& key, bool reverse, Keys keys)
{
    // About n log n comparisons.
    budget::spendSteps(std::int64_t(items.size()) * std::bit_width(items.size()));
    std::vector<std::pair<Value, Value>> keyed;
    keyed.reserve(items.size());
    // Each key is computed once instead of at every comparison. The key is complete before the
    // pair is built, so moving the item in the same call doesn't disturb it.
    for (Value& item : items)
        keyed.emplace_back(key(item), std::move(item));
    const auto less = [keys](const Value& a, const Value& b) {
        // Numbers and texts that are equal are never less, so only other
        // keys need the test first.
        const bool alike = (a.isNumber() && b.isNumber()) || (a.isString() && b.isString());
        // With AsListItems, equal keys of other kinds are settled here and never reach
        // ops::compare, which might have no order for them. Python treats the items of lists in
        // the same way.
        if (keys == Keys::AsListItems && !alike && equals(a, b))
            return false;
        return ops::compare(ops::Comparison::Less, a, b);
    };
    // Reversing swaps the operands instead of turning the result round, so ties keep their order:
    // keys 1, 2, 1 of items a, b, c give b, a, c and not b, c, a.
    std::stable_sort(keyed.begin(), keyed.end(), [&](const auto& a, const auto& b) {
        return reverse ? less(b.first, a.first) : less(a.first, b.first);
    });
    for (std::size_t i = 0; i < items.size(); ++i)
        items[i] = std::move(keyed[i].second);
}

// The small functions only fix the "keep" flag; map already has the shape of a filter and is
// registered directly.
void registerSelectionFilters(Environment& env)
{
    env.setFilter(QStringLiteral("map"), map);
    env.setFilter(QStringLiteral("select"),
                  [](const Environment& e, const Value& v, const CallArgs& a) {
                      return select(e, v, a, true);
                  });
    env.setFilter(QStringLiteral("reject"),
                  [](const Environment& e, const Value& v, const CallArgs& a) {
                      return select(e, v, a, false);
                  });
    env.setFilter(QStringLiteral("selectattr"),
                  [](const Environment& e, const Value& v, const CallArgs& a) {
                      return selectAttribute(e, v, a, true);
                  });
    env.setFilter(QStringLiteral("rejectattr"),
                  [](const Environment& e, const Value& v, const CallArgs& a) {
                      return selectAttribute(e, v, a, false);
                  });
}

} // namespace jinja::filterutil
