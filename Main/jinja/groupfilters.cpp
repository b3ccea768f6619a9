/*
 * Splits a sequence into parts for two filters, groupby by equal keys and slice by position. Both
 * collect the input into a vector with ops::iterate and cut ranges of neighbours out of it, which
 * is why groupby has to sort before it cuts.
 */
#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/filterutil.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pystr.h"

namespace jinja::filterutil {

namespace {

// Sorted by the key first, so each key makes one group; when case is
// ignored the group is named as its first item writes the key.
Value groupby(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("groupby", args,
                                 {{"attribute"}, {"default", Value()}, {"case_sensitive", false}});
    const Value fallback = a[1].isNone() ? Value::undefined({}) : a[1];
    // The two getters differ only in case folding: with case ignored, "Rome" and "rome" share a
    // key, and the stable sort leaves the one that came first in the input to name the group.
    const KeyFunction key = sortKey(a[0], truthy(a[2]), fallback);
    const KeyFunction name = attributeGetter(a[0], fallback);
    std::vector<Value> items = ops::iterate(value);
    stableSort(items, key, false);

    static const auto fields = std::make_shared<const QStringList>(
        QStringList{QStringLiteral("grouper"), QStringLiteral("list")});
    std::vector<Value> groups;
    // Takes one run of equal keys per pass. end starts past begin, so the loop moves on even for a
    // group of one, and empty input gives no groups.
    for (std::size_t begin = 0; begin < items.size();) {
        const Value groupKey = key(items[begin]);
        std::size_t end = begin + 1;
        while (end < items.size() && equals(key(items[end]), groupKey))
            ++end;
        std::vector<Value> members(items.begin() + std::ptrdiff_t(begin),
                                   items.begin() + std::ptrdiff_t(end));
        groups.push_back(
            Value::namedTuple({name(items[begin]), Value::list(std::move(members))}, fields));
        begin = end;
    }
    return Value::list(std::move(groups));
}

// `slices` columns of nearly equal length, the longer ones first.
Value slice(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("slice", args, {{"slices"}, {"fill_with", Value()}});
    const std::int64_t slices = integerArgument(a[0]);
    if (slices == 0)
        throw TemplateRuntimeError(QStringLiteral("integer division or modulo by zero"));
    // Both limits are checked before the input is read or a column is built.
    pystr::checkBuiltSize(slices);
    // A list for each slice, each of them perhaps filled up by one.
    budget::affordItems(2 * slices);
    const std::vector<Value> items = ops::iterate(value);
    const auto length = std::int64_t(items.size());
    const std::int64_t perSlice = length / slices;
    const std::int64_t withExtra = length % slices;
    std::vector<Value> columns;
    std::int64_t offset = 0;
    // Ten items in 3 slices give perSlice 3 and withExtra 1, so the ranges are 0 to 4, 4 to 7 and
    // 7 to 10. offset counts the extra items already handed out.
    for (std::int64_t number = 0; number < slices; ++number) {
        const std::int64_t start = offset + number * perSlice;
        if (number < withExtra)
            ++offset;
        const std::int64_t end = offset + (number + 1) * perSlice;
        std::vector<Value> column(items.begin() + start, items.begin() + end);
        // When the division is even withExtra is 0, so every column gets the filler.
        if (!a[1].isNone() && number >= withExtra)
            column.push_back(a[1]);
        columns.push_back(Value::list(std::move(column)));
    }
    return Value::list(std::move(columns));
}

} // namespace

void registerGroupingFilters(Environment& env)
{
    env.setFilter(QStringLiteral("groupby"), groupby);
    env.setFilter(QStringLiteral("slice"), slice);
}

} // namespace jinja::filterutil
