/*
 * Works out the operators, comparisons, lookups, slices and walks of template expressions,
 * choosing by the kind of the values it is given. binary() refuses undefined operands, sends two
 * numbers to arithmetic() and otherwise joins, repeats or formats; compare() settles equality and
 * membership itself and leaves the four orderings to order(). getattr() and getitem() search the
 * same two places in opposite order, and both give an undefined value when a defined object has
 * neither. Nothing is stored here between calls, but joining, repeating, comparing and walking
 * charge the shared budget before the work is done, so a new branch that builds or reads much
 * should do the same.
 */
#include "Main/jinja/operators.h"

#include "Main/jinja/budget.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/markup.h"
#include "Main/jinja/methods.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/pyformat.h"
#include "Main/jinja/pystr.h"

#include <algorithm>

namespace jinja::ops {

namespace {

const char* symbol(Binary op)
{
    // These texts go into the error message only; the one for Power names both spellings because
    // Python's own message does.
    switch (op) {
    case Binary::Add:
        return "+";
    case Binary::Subtract:
        return "-";
    case Binary::Multiply:
        return "*";
    case Binary::Divide:
        return "/";
    case Binary::FloorDivide:
        return "//";
    case Binary::Modulo:
        return "%";
    case Binary::Power:
        return "** or pow()";
    }
    return "";
}

[[noreturn]] void unsupported(Binary op, const Value& a, const Value& b)
{
    throw TemplateRuntimeError(QStringLiteral("unsupported operand type(s) for %1: '%2' and '%3'")
                                   .arg(QLatin1String(symbol(op)), typeName(a), typeName(b)));
}

// Strings join with strings, lists with lists and tuples with tuples; a mixed pair such as list +
// tuple raises. If either string is markup the whole join is left to markup::concatenate, so plain
// text must not take the ordinary path below it.
Value concatenate(const Value& a, const Value& b)
{
    if (a.isString() && b.isString()) {
        if (a.isMarkup() || b.isMarkup())
            return markup::concatenate(a, b);
        budget::affordText(a.asString().size() + b.asString().size());
        return a.asString() + b.asString();
    }
    // Markup with a non-string gets the general operand message, so this has to stand before the
    // "can only concatenate" branch, which would otherwise catch it as a string.
    if (a.isMarkup())
        unsupported(Binary::Add, a, b);
    if (a.isSequence() && b.isSequence() && a.isTuple() == b.isTuple()) {
        // The cost is claimed before the copy is made, so a refusal comes before the memory is
        // used.
        budget::affordItems(std::int64_t(a.items().size() + b.items().size()));
        std::vector<Value> items = a.items();
        items.insert(items.end(), b.items().begin(), b.items().end());
        return a.isTuple() ? Value::tuple(std::move(items)) : Value::list(std::move(items));
    }
    if (a.isString() || a.isSequence()) {
        throw TemplateRuntimeError(QStringLiteral("can only concatenate %1 (not \"%2\") to %1")
                                       .arg(typeName(a), typeName(b)));
    }
    unsupported(Binary::Add, a, b);
}

Value repeat(const Value& sequence, std::int64_t times)
{
    // A negative count gives an empty result, as in Python: 'ab' * -3 is ''.
    times = std::max<std::int64_t>(times, 0);
    const std::int64_t size =
        sequence.isString() ? sequence.asString().size() : std::int64_t(sequence.items().size());
    // Dividing the limit avoids multiplying size by times, which could overflow. With a limit of
    // 10 and a size of 3, 10 / 3 is 3, so 4 repeats (12) are too many. The check is then handed a
    // size just past the limit, since the real product might not fit.
    if (size > 0 && times > pystr::maxBuiltSize / size)
        pystr::checkBuiltSize(pystr::maxBuiltSize + 1);
    if (sequence.isString()) {
        budget::affordText(size * times);
        // markup::like takes the original along so that the result can follow its kind of text.
        return markup::like(sequence, sequence.asString().repeated(qsizetype(times)));
    }
    budget::affordItems(size * times);
    std::vector<Value> items;
    items.reserve(std::size_t(size * times));
    for (std::int64_t i = 0; i < times; ++i)
        items.insert(items.end(), sequence.items().begin(), sequence.items().end());
    return sequence.isTuple() ? Value::tuple(std::move(items)) : Value::list(std::move(items));
}

bool repeatable(const Value& v)
{
    return v.isString() || v.isSequence();
}

// The count may stand on either side, so 3 * 'ab' and 'ab' * 3 both reach repeat() with the
// sequence first. A float count matches neither test and raises.
Value multiply(const Value& a, const Value& b)
{
    if (repeatable(a) && b.isInteger())
        return repeat(a, b.asInt());
    if (a.isInteger() && repeatable(b))
        return repeat(b, a.asInt());
    unsupported(Binary::Multiply, a, b);
}

// Expects two numbers, which binary() has checked. Two integers stay in integer arithmetic through
// the numbers helpers; one float is enough to turn both sides into doubles.
Value arithmetic(Binary op, const Value& a, const Value& b)
{
    const bool integers = a.isInteger() && b.isInteger();
    switch (op) {
    case Binary::Add:
        return integers ? Value(numbers::add(a.asInt(), b.asInt()))
                        : Value(a.asDouble() + b.asDouble());
    case Binary::Subtract:
        return integers ? Value(numbers::subtract(a.asInt(), b.asInt()))
                        : Value(a.asDouble() - b.asDouble());
    case Binary::Multiply:
        return integers ? Value(numbers::multiply(a.asInt(), b.asInt()))
                        : Value(a.asDouble() * b.asDouble());
    // Division gives a double even for two integers, so 7 / 2 is 3.5. The zero test has to come
    // first because C++ would quietly give infinity or NaN; it also catches -0.0, which equals
    // 0.0.
    case Binary::Divide:
        if (b.asDouble() == 0.0) {
            throw TemplateRuntimeError(integers ? QStringLiteral("division by zero")
                                                : QStringLiteral("float division by zero"));
        }
        return a.asDouble() / b.asDouble();
    case Binary::FloorDivide:
        return integers ? Value(numbers::floorDivide(a.asInt(), b.asInt()))
                        : Value(numbers::floorDivide(a.asDouble(), b.asDouble()));
    case Binary::Modulo:
        return integers ? Value(numbers::modulo(a.asInt(), b.asInt()))
                        : Value(numbers::modulo(a.asDouble(), b.asDouble()));
    // A negative integer exponent has no integer result in general, 2 ** -1 being 0.5, so it takes
    // the double version.
    case Binary::Power:
        if (integers && b.asInt() >= 0)
            return numbers::power(a.asInt(), b.asInt());
        return numbers::power(a.asDouble(), b.asDouble());
    }
    return {};
}

const char* symbol(Comparison op)
{
    switch (op) {
    case Comparison::Less:
        return "<";
    case Comparison::LessEqual:
        return "<=";
    case Comparison::Greater:
        return ">";
    // Stands for GreaterEqual: compare() deals with equality and membership before it calls
    // order(), so only the four orderings get here.
    default:
        return ">=";
    }
}

// -1, 0 or 1; no value for NaN. Raises for values Python cannot order.
std::optional<int> order(Comparison op, const Value& a, const Value& b)
{
    // Undefined refuses to be ordered, also as an item of a list or tuple.
    if (a.isUndefined())
        a.failUndefined();
    if (b.isUndefined())
        b.failUndefined();
    // The switch returns for each ordering, and NaN gives no value, which compare() turns into
    // false.
    if (a.isNumber() && b.isNumber()) {
        switch (numbers::compare(a, b)) {
        case numbers::Ordering::Less:
            return -1;
        case numbers::Ordering::Equal:
            return 0;
        case numbers::Ordering::Greater:
            return 1;
        case numbers::Ordering::Unordered:
            return std::nullopt;
        }
    }
    if (a.isString() && b.isString()) {
        // A comparison is settled by the end of the shorter text at the latest, so only that one
        // is charged.
        budget::spendReading(a.asString().size() < b.asString().size() ? a.asString()
                                                                       : b.asString());
        const int c = a.asString().compare(b.asString());
        // compare() promises only the sign of its result, so it is brought down to -1, 0 or 1.
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    if (a.isSequence() && b.isSequence() && a.isTuple() == b.isTuple()) {
        const auto& x = a.items();
        const auto& y = b.items();
        budget::spendSteps(std::int64_t(std::min(x.size(), y.size())));
        // The first unequal pair decides, whatever follows: for [1, 2, 9] and [1, 3] the pair 2
        // and 3 gives -1. An unequal pair that cannot be ordered raises, and one with NaN leaves
        // the whole comparison without a value.
        for (std::size_t i = 0; i < x.size() && i < y.size(); ++i) {
            if (!equals(x[i], y[i]))
                return order(op, x[i], y[i]);
        }
        // All shared positions were equal, so the shorter sequence is the smaller one: [1] comes
        // before [1, 0].
        return x.size() < y.size() ? -1 : (x.size() > y.size() ? 1 : 0);
    }
    // The operator was passed down through the recursion for this message alone; the types named
    // are those of the items that failed, not of the outer lists.
    throw TemplateRuntimeError(
        QStringLiteral("'%1' not supported between instances of '%2' and '%3'")
            .arg(QLatin1String(symbol(op)), typeName(a), typeName(b)));
}

QString objectTypeRepr(const Value& v)
{
    return v.isNone() ? QStringLiteral("None") : typeName(v) + QLatin1String(" object");
}

// Picks the message for a failed obj[key]: a string key reads as a missing attribute, other keys
// as a missing element shown by their repr.
Value missingElement(const Value& object, const Value& key)
{
    if (key.isString())
        return missingAttribute(object, key.asString());
    return Value::undefined(
        QStringLiteral("%1 has no element %2").arg(objectTypeRepr(object), repr(key)));
}

// Looks up an item without falling back to attributes. No value means "not found", which lets
// getitem() try further, while a stored item that is itself undefined still counts as found.
std::optional<Value> element(const Value& object, const Value& key)
{
    if (object.isDict()) {
        try {
            if (const Value* found = object.asDict().find(key))
                return *found;
        } catch (const TemplateRuntimeError&) {
            // an unhashable key finds nothing, as Jinja2 turns the TypeError into undefined
        }
        return std::nullopt;
    }
    if (!key.isInteger() || !(object.isString() || object.isSequence()))
        return std::nullopt;
    const std::int64_t size = length(object);
    std::int64_t index = key.asInt();
    // Negative indices count from the end. With size 3, -1 becomes 2 and is accepted, while -4
    // becomes -1 and is turned away by the range check.
    if (index < 0)
        index += size;
    if (index < 0 || index >= size)
        return std::nullopt;
    if (object.isString())
        return markup::like(object, pystr::at(object.asString(), qsizetype(index)));
    return object.items()[std::size_t(index)];
}

std::optional<std::int64_t> sliceIndex(const Value& v)
{
    // An undefined bound counts as left out, just like None, so the caller's default applies.
    if (v.isNone() || v.isUndefined())
        return std::nullopt;
    if (!v.isInteger()) {
        throw TemplateRuntimeError(
            QStringLiteral("slice indices must be integers or None or have an __index__ method"));
    }
    return v.asInt();
}

} // namespace

Value missingAttribute(const Value& object, const QString& name)
{
    return Value::undefined(
        QStringLiteral("'%1' has no attribute '%2'").arg(objectTypeRepr(object), name));
}

Value binary(Binary op, const Value& a, const Value& b)
{
    // The left operand is checked first, so with two undefined operands the error tells of the
    // left one.
    if (a.isUndefined())
        a.failUndefined();
    // `text % undefined` formats the undefined value as Python does.
    if (b.isUndefined() && !(op == Binary::Modulo && a.isString()))
        b.failUndefined();
    // Has to come before the switch, whose branches for + and * expect strings or sequences.
    if (a.isNumber() && b.isNumber())
        return arithmetic(op, a, b);
    switch (op) {
    case Binary::Add:
        return concatenate(a, b);
    case Binary::Multiply:
        return multiply(a, b);
    // On text, % is formatting. A markup format string asks for its arguments to be escaped and
    // the result is markup again; this test comes first because markup is also a string.
    case Binary::Modulo:
        if (a.isMarkup())
            return Value::markup(pyformat::percent(a.asString(), b, pyformat::Escaping::Escaped));
        if (a.isString())
            return pyformat::percent(a.asString(), b);
        break;
    default:
        break;
    }
    unsupported(op, a, b);
}

Value negate(const Value& a)
{
    if (a.isUndefined())
        a.failUndefined();
    // Goes through the helper because a plain minus on the smallest 64-bit integer overflows in
    // C++.
    if (a.isInteger())
        return numbers::negate(a.asInt());
    if (a.isFloat())
        return -a.asDouble();
    throw TemplateRuntimeError(
        QStringLiteral("bad operand type for unary -: '%1'").arg(typeName(a)));
}

Value plus(const Value& a)
{
    if (a.isUndefined())
        a.failUndefined();
    if (a.isInteger())
        return a.asInt();
    if (a.isFloat())
        return a;
    throw TemplateRuntimeError(
        QStringLiteral("bad operand type for unary +: '%1'").arg(typeName(a)));
}

bool compare(Comparison op, const Value& a, const Value& b)
{
    switch (op) {
    case Comparison::Equal:
        return equals(a, b);
    case Comparison::NotEqual:
        return !equals(a, b);
    // The operands change places: in "a in b" the right side is the haystack.
    case Comparison::In:
        return contains(b, a);
    case Comparison::NotIn:
        return !contains(b, a);
    default:
        break;
    }
    const std::optional<int> o = order(op, a, b);
    // With NaN all four orderings are false, so "a >= b" cannot be rewritten as the opposite of "a
    // < b".
    if (!o)
        return false;
    switch (op) {
    case Comparison::Less:
        return *o < 0;
    case Comparison::LessEqual:
        return *o <= 0;
    case Comparison::Greater:
        return *o > 0;
    default:
        return *o >= 0;
    }
}

bool contains(const Value& haystack, const Value& needle)
{
    switch (haystack.kind()) {
    case Value::Kind::Undefined:
        return false;
    case Value::Kind::String:
        // Only text can be inside text, so 1 in '123' raises instead of giving false.
        if (!needle.isString()) {
            throw TemplateRuntimeError(
                QStringLiteral("'in <string>' requires string as left operand, not %1")
                    .arg(typeName(needle)));
        }
        budget::spendReading(haystack.asString());
        return haystack.asString().contains(needle.asString());
    case Value::Kind::List:
    case Value::Kind::Tuple:
        // The whole length is charged up front, even though the search stops at the first equal
        // item.
        budget::spendSteps(std::int64_t(haystack.items().size()));
        return std::any_of(haystack.items().begin(), haystack.items().end(),
                           [&](const Value& item) { return equals(item, needle); });
    // Membership in a dict asks for keys, not values.
    case Value::Kind::Dict:
        return haystack.asDict().contains(needle);
    case Value::Kind::Object:
        if (const auto items = haystack.asObject().iterate()) {
            budget::spendSteps(std::int64_t(items->size()));
            return std::any_of(items->begin(), items->end(),
                               [&](const Value& item) { return equals(item, needle); });
        }
        break;
    default:
        break;
    }
    throw TemplateRuntimeError(
        QStringLiteral("argument of type '%1' is not iterable").arg(typeName(haystack)));
}

// Returns a vector of its own, so the caller can keep it while the source changes. Undefined gives
// an empty one, which makes a loop over it run zero times.
std::vector<Value> iterate(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return {};
    case Value::Kind::List:
    case Value::Kind::Tuple:
        budget::spendSteps(std::int64_t(value.items().size()));
        return value.items();
    case Value::Kind::Dict: {
        budget::spendSteps(value.asDict().size());
        std::vector<Value> keys;
        keys.reserve(std::size_t(value.asDict().size()));
        for (const auto& entry : value.asDict())
            keys.push_back(entry.first);
        return keys;
    }
    case Value::Kind::String: {
        const QString& s = value.asString();
        // A text of its characters each costs as much as a list of them.
        budget::spendSteps(s.size());
        budget::affordItems(s.size());
        std::vector<Value> chars;
        for (qsizetype i = 0; i < s.size(); ++i) {
            // A high surrogate is taken together with the unit after it, so that one character
            // stays one item. For a letter followed by an emoji (3 units) the widths are 1 and 2,
            // giving two items; a high surrogate at the very end stands alone.
            const qsizetype width = s[i].isHighSurrogate() && i + 1 < s.size() ? 2 : 1;
            chars.emplace_back(s.mid(i, width));
            i += width - 1;
        }
        return chars;
    }
    case Value::Kind::Object:
        if (auto items = value.asObject().iterate()) {
            budget::spendSteps(std::int64_t(items->size()));
            return std::move(*items);
        }
        break;
    default:
        break;
    }
    throw TemplateRuntimeError(QStringLiteral("'%1' object is not iterable").arg(typeName(value)));
}

qsizetype length(const Value& value)
{
    switch (value.kind()) {
    case Value::Kind::Undefined:
        return 0;
    case Value::Kind::String:
        return pystr::length(value.asString());
    case Value::Kind::List:
    case Value::Kind::Tuple:
        return qsizetype(value.items().size());
    case Value::Kind::Dict:
        return value.asDict().size();
    // An object has a length only if it can be iterated; its items are produced just to be
    // counted.
    case Value::Kind::Object:
        if (const auto items = value.asObject().iterate())
            return qsizetype(items->size());
        break;
    default:
        break;
    }
    throw TemplateRuntimeError(
        QStringLiteral("object of type '%1' has no len()").arg(typeName(value)));
}

std::optional<Value> attribute(const Value& object, const QString& name)
{
    return attribute(object, name, textHash(name));
}

// The hash must be textHash(name), as the two-argument form computes it; with another one the
// method lookup could miss.
std::optional<Value> attribute(const Value& object, const QString& name, std::size_t hash)
{
    if (object.isObject())
        return object.asObject().attribute(name);
    // Bound methods come before the fields of a named tuple, so a field with a method's name is
    // hidden by it.
    if (auto method = methods::bind(object, name, hash))
        return method;
    if (object.isTuple() && object.asSequence().fields) {
        if (const qsizetype at = object.asSequence().fields->indexOf(name); at >= 0)
            return object.items()[std::size_t(at)];
    }
    return std::nullopt;
}

Value getattr(const Value& object, const QString& name)
{
    return getattr(object, name, textHash(name));
}

Value getattr(const Value& object, const QString& name, std::size_t hash)
{
    if (object.isUndefined())
        object.failUndefined();
    // Attributes come first: for a dict with the key 'items', d.items is the method, while
    // d['items'] gives the entry.
    if (auto found = attribute(object, name, hash))
        return std::move(*found);
    if (object.isDict()) {
        if (const Value* found = object.asDict().find(name, hash))
            return *found;
    }
    return missingAttribute(object, name);
}

Value getitem(const Value& object, const Value& key)
{
    if (object.isUndefined())
        object.failUndefined();
    // The item comes first and only string keys go on to attributes, so a failed index such as
    // x[9] ends at missingElement().
    if (auto found = element(object, key))
        return std::move(*found);
    if (key.isString()) {
        const Value attribute = getattr(object, key.asString());
        if (!attribute.isUndefined())
            return attribute;
    }
    return missingElement(object, key);
}

Value slice(const Value& object, const Value& start, const Value& stop, const Value& step)
{
    if (object.isUndefined())
        object.failUndefined();
    // A value that cannot be sliced gives undefined rather than an error, in line with getitem().
    if (!(object.isString() || object.isSequence()))
        return Value::undefined(
            QStringLiteral("%1 has no element slice(%2, %3, %4)")
                .arg(objectTypeRepr(object), repr(start), repr(stop), repr(step)));
    const std::int64_t by = sliceIndex(step).value_or(1);
    if (by == 0)
        throw TemplateRuntimeError(QStringLiteral("slice step cannot be zero"));
    const std::int64_t size = length(object);
    // Brings a given bound into the range the loop may walk. Going forward it ends up in 0 to
    // size, going backward in -1 to size - 1, where -1 means "before the first item". With size 5,
    // start 9 becomes 5 forward but 4 backward, and -2 becomes 3 both ways.
    const auto adjust = [&](std::optional<std::int64_t> index, std::int64_t fallback) {
        if (!index)
            return fallback;
        std::int64_t i = *index;
        if (i < 0)
            i = std::max<std::int64_t>(i + size, by < 0 ? -1 : 0);
        else if (i >= size)
            i = by < 0 ? size - 1 : size;
        return i;
    };
    const std::int64_t from = adjust(sliceIndex(start), by < 0 ? size - 1 : 0);
    // The fallback -1 must not pass through the negative-index rule, which would make it the last
    // item. For size 5 and step -1 with no bounds, from is 4 and to is -1, so all items come out
    // reversed.
    const std::int64_t to = adjust(sliceIndex(stop), by < 0 ? -1 : size);
    if (object.isString())
        return markup::like(
            object, pystr::slice(object.asString(), qsizetype(from), qsizetype(to), qsizetype(by)));
    std::vector<Value> items;
    for (std::int64_t i = from; by > 0 ? i < to : i > to; i += by)
        items.push_back(object.items()[std::size_t(i)]);
    return object.isTuple() ? Value::tuple(std::move(items)) : Value::list(std::move(items));
}

} // namespace jinja::ops
