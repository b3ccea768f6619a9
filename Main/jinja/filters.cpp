/*
 * Implements template filters as functions that take the environment, the piped value and the
 * call's arguments and return a result value. Arguments first go through bindArguments, whose
 * result is read by position in the order of the parameter list, or through expectNoArguments;
 * format alone takes them as they come. Collections are turned into a vector by ops::iterate,
 * worked on there and handed back as a new list. Text filters choose between Markup and plain text
 * through the markup helpers, and join, unique, batch and indent charge the budget themselves for
 * what they build or scan. registerFilters ties the functions to their template names and must run
 * before an environment can find them.
 */
#include "Main/jinja/args.h"
#include "Main/jinja/budget.h"
#include "Main/jinja/builtins.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/filterutil.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/methods.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/objects.h"
#include "Main/jinja/operators.h"
#include "Main/jinja/pyformat.h"
#include "Main/jinja/pystr.h"

#include "Main/pycompat.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace jinja {

namespace {

using filterutil::attributeGetter;
using filterutil::sortKey;

Value doDefault(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"default_value", ""}, {"boolean", false}};
    const auto a = bindArguments("default", args, params);
    // Without the boolean flag only an undefined value is replaced, so 0|default(5) stays 0, while
    // 0|default(5, true) gives 5 because 0 is not truthy.
    if (value.isUndefined() || (truthy(a[1]) && !truthy(value)))
        return a[0];
    return value;
}

Value doUpper(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("upper", args);
    return markup::like(value, toString(value).toUpper());
}

Value doLower(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("lower", args);
    return markup::like(value, toString(value).toLower());
}

Value doCapitalize(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("capitalize", args);
    return markup::like(value, pystr::capitalize(toString(value)));
}

// Words begin after "-", white space or an opening bracket.
Value doTitle(const Environment&, const Value& value, const CallArgs& args)
{
    // The result is plain text even when the value is Markup. A digit uses up the start of a word
    // like any other character, so "3RD (foo-bar" becomes "3rd (Foo-Bar".
    expectNoArguments("title", args);
    const QString text = toString(value);
    // Written in place: one character at a time through += costs several
    // times more, and every row of a printout titles its document name.
    QString out(text.size(), Qt::Uninitialized);
    // Fetching the pointer once detaches the string once. The loop must write exactly one
    // character for each one read, since the buffer is uninitialized and has no spare room;
    // QChar's case mapping is one to one, which keeps the lengths equal.
    QChar* to = out.data();
    bool wordStart = true;
    for (const QChar c : text) {
        const bool separator = c == QLatin1Char('-') || pycompat::is_space(c) ||
                               c == QLatin1Char('(') || c == QLatin1Char('{') ||
                               c == QLatin1Char('[') || c == QLatin1Char('<');
        // A separator is copied as it is and leaves the flag set, so several in a row still
        // capitalize the next letter.
        if (separator) {
            *to++ = c;
            wordStart = true;
        } else {
            *to++ = wordStart ? c.toUpper() : c.toLower();
            wordStart = false;
        }
    }
    return out;
}

Value doTrim(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"chars", Value()}};
    const auto a = bindArguments("trim", args, params);
    // A none argument has to become nullopt here, since toString would turn it into text whose
    // letters would then be stripped.
    const std::optional<QString> chars =
        a[0].isNone() ? std::nullopt : std::optional<QString>(toString(a[0]));
    return markup::like(value, pystr::strip(toString(value), chars, true, true));
}

// With autoescaping on, a Markup on either side escapes the rest, as
// Markup's own replace() does.
Value doReplace(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"old"}, {"new"}, {"count", Value()}};
    const auto a = bindArguments("replace", args, params);
    // A missing count is carried as -1 through both paths below, so the Markup method and
    // pystr::replace get the same number.
    const qsizetype count = a[2].isNone() ? -1 : qsizetype(integerArgument(a[2]));
    if (autoescaping()) {
        // Escaping the value when "old" or "new" is Markup makes the text Markup as well. If
        // neither is, the text is Markup only when the value already was, and a plain value goes
        // on to the plain replacement at the end.
        const Value text =
            a[0].isMarkup() || a[1].isMarkup() ? markup::escape(value) : markup::text(value);
        if (text.isMarkup()) {
            // The replacement is left to the text's own method, which sees the arguments with
            // their Markup kind intact and can escape the plain ones. Calling pystr::replace here
            // would lose that kind.
            return methods::find(text, QStringLiteral("replace"))(
                text, CallArgs{{markup::text(a[0]), markup::text(a[1]), Value(count)}, {}});
        }
    }
    return pystr::replace(toString(value), toString(a[0]), toString(a[1]), count);
}

Value doLength(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("length", args);
    return std::int64_t(ops::length(value));
}

// With autoescaping on, a Markup among the items or as the separator makes
// the result Markup and escapes the rest.
Value doJoin(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("join", args, {{"d", ""}, {"attribute", Value()}});
    const auto get = attributeGetter(a[1]);
    // Attributes are fetched before the escaping decision, because it is the joined values that
    // count: a plain object may have a Markup attribute.
    std::vector<Value> items = ops::iterate(value);
    for (Value& item : items)
        item = get(item);
    const bool escaping =
        autoescaping() &&
        (a[0].isMarkup() ||
         std::any_of(items.begin(), items.end(), [](const Value& v) { return v.isMarkup(); }));
    const QString separator = escaping ? markup::escapedText(a[0]) : toString(a[0]);
    QString out;
    // The separator goes in front of every item but the first, so an empty sequence gives an empty
    // text and a single item stands alone. Pieces are added through budget::append so that the
    // growing text is accounted for as it is built.
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0)
            budget::append(out, separator);
        budget::append(out, escaping ? markup::escapedText(items[i]) : toString(items[i]));
    }
    return escaping ? Value::markup(std::move(out)) : Value(std::move(out));
}

Value doList(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("list", args);
    return Value::list(ops::iterate(value));
}

Value doFirst(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("first", args);
    // A sequence can be read in place; other values have to be iterated in full to get at one
    // item. An empty one gives an undefined value instead of an error, so []|first|default('x')
    // yields 'x'.
    if (value.isSequence()) {
        return value.items().empty()
                   ? Value::undefined(QStringLiteral("No first item, sequence was empty."))
                   : value.items().front();
    }
    const auto items = ops::iterate(value);
    return items.empty() ? Value::undefined(QStringLiteral("No first item, sequence was empty."))
                         : items.front();
}

Value doLast(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("last", args);
    if (value.isSequence()) {
        return value.items().empty()
                   ? Value::undefined(QStringLiteral("No last item, sequence was empty."))
                   : value.items().back();
    }
    // The end of such a value is known only after all its items have been read, so the cost grows
    // with its length.
    const auto items = ops::iterate(value);
    return items.empty() ? Value::undefined(QStringLiteral("No last item, sequence was empty."))
                         : items.back();
}

Value doString(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("string", args);
    return markup::text(value);
}

// The base a prefix ("0x", "0o", "0b") stands for; 10 without one.
int prefixBase(const QString& digits)
{
    // Lower-casing lets "0X1F" count as base 16. A text shorter than two characters, such as "0",
    // can match no prefix and falls through to 10.
    const QString prefix = digits.left(2).toLower();
    if (prefix == QLatin1String("0x"))
        return 16;
    if (prefix == QLatin1String("0o"))
        return 8;
    return prefix == QLatin1String("0b") ? 2 : 10;
}

// int(text, base) as Python parses it: sign, digits with single underscores,
// white space around, an optional base prefix when it matches the base; base
// 0 takes the base from the prefix and refuses a leading zero ("010").
std::optional<std::int64_t> parseInt(const QString& text, std::int64_t base)
{
    // Bases outside 2 to 36 must be refused before toULongLong, which supports no others.
    if (base != 0 && (base < 2 || base > 36))
        return std::nullopt;
    QString s = pycompat::strip(text);
    bool negative = false;
    // One sign is taken off and remembered before the prefix is looked for, so "-0x1F" shows its
    // "0x" at the front.
    if (s.startsWith(QLatin1Char('-')) || s.startsWith(QLatin1Char('+'))) {
        negative = s.startsWith(QLatin1Char('-'));
        s = s.mid(1);
    }
    const int prefixed = prefixBase(s);
    // Base 0 gives "0x1F" base 16 and "31" base 10. The leading zero test looks for a character
    // other than zero and underscore, so "00" passes and "010" does not; it counts only for base
    // 10, because prefixed texts start with a zero too.
    if (base == 0) {
        base = prefixed;
        const bool leadingZero =
            s.startsWith(QLatin1Char('0')) && std::any_of(s.begin(), s.end(), [](QChar c) {
                return c != QLatin1Char('0') && c != QLatin1Char('_');
            });
        if (base == 10 && leadingZero)
            return std::nullopt;
    }
    // The prefix is dropped only if it agrees with the base. With base 16, "0b1" keeps its
    // characters and reads as the hexadecimal number 177. The test for 10 matters because 10 also
    // means no prefix, and cutting two characters would then eat digits.
    if (prefixed == base && base != 10)
        s = s.mid(2);
    // This must come before the underscores are removed, as "1__0" would read as 10 afterwards.
    // Text that was only a sign or a prefix is empty by now and is refused too.
    if (s.isEmpty() || s.startsWith(QLatin1Char('_')) || s.endsWith(QLatin1Char('_')) ||
        s.contains(QLatin1String("__")))
        return std::nullopt;
    s.remove(QLatin1Char('_'));
    bool ok = false;
    const qulonglong magnitude = s.toULongLong(&ok, int(base));
    // One sign was already taken off, so another one here comes from text such as "+-5" and is
    // refused even if the conversion accepted it.
    if (!ok || s.startsWith(QLatin1Char('+')) || s.startsWith(QLatin1Char('-')))
        return std::nullopt;
    // The negative range reaches one further: 9223372036854775808 is too large by itself but fits
    // with a minus sign. Comparing as unsigned keeps the added 1 from overflowing.
    if (magnitude > qulonglong(std::numeric_limits<std::int64_t>::max()) + (negative ? 1 : 0))
        numbers::overflow();
    // Subtracting in unsigned arithmetic wraps around instead of overflowing, so a magnitude of
    // 2^63 turns into the smallest int64, which negating a signed number could not reach.
    return negative ? std::int64_t(0 - magnitude) : std::int64_t(magnitude);
}

// Drops the fraction towards zero, so 2.9 gives 2 and -2.9 gives -2. Infinity and NaN give
// nothing, which doInt answers with its default, while finite numbers out of range are an
// overflow.
std::optional<std::int64_t> truncated(double d)
{
    if (!std::isfinite(d))
        return std::nullopt;
    const double whole = std::trunc(d);
    // The test stands before the cast because converting a double outside int64 is undefined. The
    // bounds are uneven on purpose: 2^63 is one too many, whereas -2^63 is itself a valid int64
    // and a double holds it exactly.
    if (whole >= 9223372036854775808.0 || whole < -9223372036854775808.0)
        numbers::overflow();
    return std::int64_t(whole);
}

Value doInt(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"default", 0}, {"base", 10}};
    const auto a = bindArguments("int", args, params);
    // An undefined value is reported rather than given the default; the default is for defined
    // values that can't be converted.
    if (value.isUndefined())
        value.failUndefined();
    std::optional<std::int64_t> result;
    if (value.isInteger())
        result = value.asInt();
    else if (value.isFloat())
        result = truncated(value.asDouble());
    else if (value.isString()) {
        // As int(text, base) failing does, a base that is no integer leaves
        // the text to be read as a float.
        if (a[1].isInteger())
            result = parseInt(value.asString(), a[1].asInt());
        // "12.7" fails as an integer at the point, is read as 12.7 and cut to 12. The same path
        // serves integer text beyond unsigned 64 bits, which then fails the range test in
        // truncated().
        if (!result) {
            if (const auto d = numbers::parseFloat(value.asString()))
                result = truncated(*d);
        }
    }
    // The default goes back as it was given, with no conversion, so 'abc'|int('x') yields the text
    // 'x'.
    return result ? Value(*result) : a[0];
}

Value doFloat(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"default", 0.0}};
    const auto a = bindArguments("float", args, params);
    if (value.isUndefined())
        value.failUndefined();
    // Integers come out as doubles here too. Text that can't be read and values of other types get
    // the default, unconverted.
    if (value.isNumber())
        return value.asDouble();
    if (value.isString()) {
        if (const auto d = numbers::parseFloat(value.asString()))
            return *d;
    }
    return a[0];
}

double roundTo(double x, std::int64_t precision)
{
    // The precision is capped while still 64 bits wide, so that narrowing a huge one to int can't
    // change it into a different number.
    if (precision >= 0)
        return pycompat::round_half_even(x, int(std::min<std::int64_t>(precision, 330)));
    // For 1234 and precision -2 the scale is 100: 12.34 rounds to 12 and gives 1200. Dividing by
    // 100 avoids 0.01, which a double can't hold exactly. Halves go to the even neighbour in the
    // default rounding mode, so 250 gives 200.
    const double scale = std::pow(10.0, double(-precision));
    return std::nearbyint(x / scale) * scale;
}

Value doRound(const Environment&, const Value& value, const CallArgs& args)
{
    static const Param params[] = {{"precision", 0}, {"method", "common"}};
    const auto a = bindArguments("round", args, params);
    const QString method = toString(a[1]);
    const std::int64_t precision = integerArgument(a[0]);
    if (value.isUndefined())
        value.failUndefined();
    if (!value.isNumber())
        throw TemplateRuntimeError(
            QStringLiteral("type %1 doesn't define __round__ method").arg(typeName(value)));
    if (method == QLatin1String("common")) {
        // An integer already has no decimals, and returning it directly keeps it an integer and
        // spares large ones the loss of digits in a double. With a negative precision it is
        // rounded as a double: 1234|round(-2) gives 1200.0.
        if (value.isInteger() && precision >= 0)
            return value.asInt();
        return roundTo(value.asDouble(), precision);
    }
    // Both other methods move the wanted digits in front of the point and back: 2.345 with
    // precision 2 becomes about 234.5, so ceil gives 2.35 and floor 2.34. They return a double
    // even for an integer.
    const double scale = std::pow(10.0, double(precision));
    if (method == QLatin1String("ceil"))
        return std::ceil(value.asDouble() * scale) / scale;
    if (method == QLatin1String("floor"))
        return std::floor(value.asDouble() * scale) / scale;
    throw TemplateRuntimeError(QStringLiteral("method must be common, ceil or floor"));
}

Value doAbs(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("abs", args);
    // Negation is left to the operator because the smallest int64 has no positive counterpart in
    // that type.
    if (value.isInteger())
        return value.asInt() < 0 ? ops::negate(value) : Value(value.asInt());
    if (value.isFloat())
        return std::fabs(value.asDouble());
    if (value.isUndefined())
        value.failUndefined();
    throw TemplateRuntimeError(
        QStringLiteral("bad operand type for abs(): '%1'").arg(typeName(value)));
}

Value doSafe(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("safe", args);
    // The text is marked without being escaped, so '<b>' comes out as Markup that still reads
    // '<b>'. Whoever uses the filter vouches for the content.
    return value.isMarkup() ? value : Value::markup(toString(value));
}

Value doEscape(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("escape", args);
    return markup::escape(value);
}

// Escapes a Markup's text too.
Value doForceescape(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("forceescape", args);
    return Value::markup(markup::escapeText(toString(value)));
}

Value doFormat(const Environment&, const Value& value, const CallArgs& args)
{
    if (!args.positional.empty() && !args.named.empty()) {
        throw TemplateRuntimeError(
            QStringLiteral("can't handle positional and keyword arguments at the same time"));
    }
    // Positional arguments become a tuple for "%s" and named ones a mapping for "%(name)s". A call
    // with no arguments takes the first way and formats with an empty tuple.
    const Value values = args.named.empty() ? Value::tuple(args.positional) : [&] {
        Dict mapping;
        for (const auto& [key, v] : args.named)
            mapping.insert(key, v);
        return Value(std::move(mapping));
    }();
    // A Markup format string stays Markup, so the values put into it must be formatted in the
    // escaping mode; plain text is formatted without it.
    if (value.isMarkup())
        return Value::markup(
            pyformat::percent(value.asString(), values, pyformat::Escaping::Escaped));
    return pyformat::percent(toString(value), values);
}

Value doSort(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments(
        "sort", args, {{"reverse", false}, {"case_sensitive", false}, {"attribute", Value()}});
    std::vector<Value> items = ops::iterate(value);
    // Case is ignored by default, and the attribute may list several names separated by commas,
    // compared in that order. Items with equal keys keep their order, in reverse too.
    filterutil::stableSort(items, filterutil::multiSortKey(a[2], truthy(a[1])), truthy(a[0]),
                           filterutil::Keys::AsListItems);
    return Value::list(std::move(items));
}

Value doReverse(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("reverse", args);
    // Text is reversed as text by a slice with step -1; going through the items would return a
    // list of characters.
    if (value.isString())
        return ops::slice(value, Value(), Value(), -1);
    std::vector<Value> items = ops::iterate(value);
    std::reverse(items.begin(), items.end());
    return Value::list(std::move(items));
}

Value doSum(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("sum", args, {{"attribute", Value()}, {"start", 0}});
    // Tested before any item is read, so a string as start fails even for an empty sequence.
    if (a[1].isString())
        throw TemplateRuntimeError(
            QStringLiteral("sum() can't sum strings [use ''.join(seq) instead]"));
    const auto get = attributeGetter(a[0]);
    // The start value is the first operand, and an empty sequence returns it unchanged. With [1,
    // 2] and start 10 the total goes 10, 11, 13.
    Value total = a[1];
    for (const Value& item : ops::iterate(value))
        total = ops::binary(ops::Binary::Add, total, get(item));
    return total;
}

// Keeps the first item for each key in the original order. As case is ignored by default, ["a",
// "A", "b"] gives ["a", "b"].
Value doUnique(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a =
        bindArguments("unique", args, {{"case_sensitive", false}, {"attribute", Value()}});
    const auto key = sortKey(a[1], truthy(a[0]));
    std::vector<Value> seen;
    std::vector<Value> result;
    for (const Value& item : ops::iterate(value)) {
        const Value k = key(item);
        ValueHash()(k); // unhashable keys fail as Python's set refuses them
        // Each key is compared with those kept so far, so the cost is quadratic and is charged
        // before the scan: 1000 different items take 0 + 1 + ... + 999 = 499500 steps.
        budget::spendSteps(std::int64_t(seen.size()));
        if (std::none_of(seen.begin(), seen.end(), [&](const Value& s) { return equals(s, k); })) {
            seen.push_back(k);
            result.push_back(item);
        }
    }
    return Value::list(std::move(result));
}

// Shared by min and max. It returns the item itself, not the key it was compared by, and an
// undefined value for an empty sequence.
Value extreme(const char* name, const Value& value, const CallArgs& args, bool largest)
{
    const auto a = bindArguments(name, args, {{"case_sensitive", false}, {"attribute", Value()}});
    const auto key = sortKey(a[1], truthy(a[0]));
    const std::vector<Value> items = ops::iterate(value);
    if (items.empty())
        return Value::undefined(QStringLiteral("No aggregated item, sequence was empty."));
    std::size_t best = 0;
    for (std::size_t i = 1; i < items.size(); ++i) {
        const auto op = largest ? ops::Comparison::Greater : ops::Comparison::Less;
        // The comparison is strict, so the first of several equal items wins: ["a", "A"]|max gives
        // "a" when case is ignored. A single item is returned without being compared.
        if (ops::compare(op, key(items[i]), key(items[best])))
            best = i;
    }
    return items[best];
}

Value doMin(const Environment&, const Value& value, const CallArgs& args)
{
    return extreme("min", value, args, false);
}

Value doMax(const Environment&, const Value& value, const CallArgs& args)
{
    return extreme("max", value, args, true);
}

Value doBatch(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("batch", args, {{"linecount"}, {"fill_with", Value()}});
    const std::int64_t size = integerArgument(a[0]);
    // A size of zero or less would never equal the length of a row, and everything would land in
    // one row.
    if (size <= 0)
        throw TemplateRuntimeError(QStringLiteral("batch size must be positive"));
    pystr::checkBuiltSize(size);
    // The last row may be filled up to the size.
    budget::affordItems(size);
    std::vector<Value> rows;
    std::vector<Value> row;
    // With size 2 and fill 'x', [1, 2, 3] makes the rows [1, 2] and [3, 'x'].
    for (const Value& item : ops::iterate(value)) {
        row.push_back(item);
        // std::exchange hands the full row over and puts a fresh vector in its place, so the next
        // row surely starts empty; a vector merely moved from has no promised content.
        if (std::int64_t(row.size()) == size)
            rows.push_back(Value::list(std::exchange(row, {})));
    }
    // Items left over form a short last row, filled up only if a fill value other than none was
    // given. When the count divides evenly, or there are no items, no extra row is added.
    if (!row.empty()) {
        if (!a[1].isNone()) {
            while (std::int64_t(row.size()) < size)
                row.push_back(a[1]);
        }
        rows.push_back(Value::list(std::move(row)));
    }
    return Value::list(std::move(rows));
}

Value doDictsort(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("dictsort", args,
                                 {{"case_sensitive", false}, {"by", "key"}, {"reverse", false}});
    if (!value.isDict())
        throw TemplateRuntimeError(QStringLiteral("dictsort: a mapping is required"));
    const QString by = toString(a[1]);
    if (by != QLatin1String("key") && by != QLatin1String("value"))
        throw TemplateRuntimeError(
            QStringLiteral("You can only sort by either \"key\" or \"value\""));
    std::vector<Value> items;
    for (const auto& [k, v] : value.asDict())
        items.push_back(Value::tuple({k, v}));
    // A none attribute makes the key the value itself, lower-cased if it is text. With
    // case_sensitive set it is passed through unchanged, in spite of the variable's name.
    const auto ignoreCase = sortKey(Value(), truthy(a[0]));
    // Picks the half of the pair to sort by. {'b': 1, 'A': 2} gives A before b by key, and b
    // before A by value.
    const std::size_t part = by == QLatin1String("key") ? 0 : 1;
    filterutil::stableSort(
        items, [&](const Value& pair) { return ignoreCase(pair.items()[part]); }, truthy(a[2]));
    return Value::list(std::move(items));
}

// An attribute only, never an item (`row|attr('items')` is the method).
Value doAttr(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("attr", args, {{"name"}});
    const QString name = toString(a[0]);
    if (value.isUndefined())
        value.failUndefined();
    const std::optional<Value> found = ops::attribute(value, name);
    return found ? *found : ops::missingAttribute(value, name);
}

Value doCenter(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a = bindArguments("center", args, {{"width", 80}});
    // Converting first gives numbers and other values a text whose method can be looked up, while
    // Markup keeps its own kind.
    const Value text = markup::text(value);
    return methods::find(text, QStringLiteral("center"))(text, CallArgs{{a[0]}, {}});
}

Value doIndent(const Environment&, const Value& value, const CallArgs& args)
{
    const auto a =
        bindArguments("indent", args, {{"width", 4}, {"first", false}, {"blank", false}});
    // A numeric width is charged before the string of that many spaces is built. It also has to
    // pass integerArgument before asInt() is used below.
    if (!a[0].isString())
        budget::affordText(integerArgument(a[0]));
    // A string is used as the indent itself, so indent('> ') quotes lines. A negative width counts
    // as zero.
    const QString indention =
        a[0].isString()
            ? a[0].asString()
            : QString(qsizetype(std::max<std::int64_t>(a[0].asInt(), 0)), QLatin1Char(' '));
    // The added line break keeps one that ends the value: splitting "a" with one break after it
    // would give just "a", but with two it gives "a" and an empty line, which the loop joins
    // again.
    QString text = toString(value) + QLatin1Char('\n');
    const QStringList lines = pystr::splitlines(text);
    QString rv = lines.isEmpty() ? QString() : lines.front();
    // The first line is left out here and indented only on request below. Empty lines get no
    // indent unless "blank" is set, which avoids trailing spaces.
    for (qsizetype i = 1; i < lines.size(); ++i) {
        rv += QLatin1Char('\n');
        if (truthy(a[2]) || !lines[i].isEmpty())
            budget::append(rv, indention);
        rv += lines[i];
    }
    if (truthy(a[1]))
        rv = indention + rv;
    return markup::like(value, rv);
}

Value doWordcount(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("wordcount", args);
    // Compiled once and shared by later calls. The Unicode option makes \w match letters beyond
    // ASCII, so "Größe 12" counts as 2 words; an apostrophe splits, so "don't" also counts as 2.
    static const QRegularExpression word(QStringLiteral("\\w+"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    std::int64_t n = 0;
    for (auto it = word.globalMatch(toString(value)); it.hasNext(); it.next())
        ++n;
    return n;
}

Value doItems(const Environment&, const Value& value, const CallArgs& args)
{
    expectNoArguments("items", args);
    // An undefined value gives no pairs, so a template can loop over it without a test; other
    // values that aren't mappings are an error.
    if (value.isUndefined())
        return Value::list({});
    if (!value.isDict())
        throw TemplateRuntimeError(QStringLiteral("Can only get item pairs from a mapping."));
    std::vector<Value> pairs;
    for (const auto& [k, v] : value.asDict())
        pairs.push_back(Value::tuple({k, v}));
    return Value::list(std::move(pairs));
}

} // namespace

// The functions above are local to this source, so a new one can be used in templates only after
// it is listed here. An alias shares its function: "d" and "count" still bind or check their
// arguments as "default" and "length".
void registerFilters(Environment& env)
{
    const std::pair<const char*, Filter> filters[] = {
        {"default", doDefault},
        {"d", doDefault},
        {"upper", doUpper},
        {"lower", doLower},
        {"capitalize", doCapitalize},
        {"title", doTitle},
        {"trim", doTrim},
        {"replace", doReplace},
        {"length", doLength},
        {"count", doLength},
        {"join", doJoin},
        {"list", doList},
        {"first", doFirst},
        {"last", doLast},
        {"string", doString},
        {"int", doInt},
        {"float", doFloat},
        {"round", doRound},
        {"abs", doAbs},
        {"safe", doSafe},
        {"escape", doEscape},
        {"e", doEscape},
        {"forceescape", doForceescape},
        {"format", doFormat},
        {"sort", doSort},
        {"reverse", doReverse},
        {"sum", doSum},
        {"unique", doUnique},
        {"min", doMin},
        {"max", doMax},
        {"batch", doBatch},
        {"dictsort", doDictsort},
        {"attr", doAttr},
        {"center", doCenter},
        {"indent", doIndent},
        {"wordcount", doWordcount},
        {"items", doItems},
    };
    for (const auto& [name, filter] : filters)
        env.setFilter(QString::fromLatin1(name), filter);
    filterutil::registerSelectionFilters(env);
    filterutil::registerGroupingFilters(env);
    filterutil::registerTextFilters(env);
}

} // namespace jinja
