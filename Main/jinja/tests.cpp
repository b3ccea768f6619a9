/*
 * Registers the template tests, the predicates behind `value is name`, in an environment. Small
 * factories wrap a plain predicate or a comparison into a Test that also checks its arguments, and
 * a table pairs each name with the result. Aliases such as `eq`, `equalto` and `==` share one
 * comparison but pass their own name on for argument errors. The tests `filter` and `test` stand
 * outside the table because they need the environment they are called with.
 */
#include "Main/jinja/args.h"
#include "Main/jinja/builtins.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/operators.h"

namespace jinja {

namespace {

using Predicate = bool (*)(const Value&);

// A test of the value alone.
Test unary(const char* name, Predicate predicate)
{
    // The name is captured as a bare pointer, so it must outlive the Test; the string literals in
    // the table do.
    return [name, predicate](const Environment&, const Value& value, const CallArgs& args) {
        expectNoArguments(name, args);
        return predicate(value);
    };
}

// A test of the value against one argument.
Test binary(const char* name, bool (*predicate)(const Value&, const Value&))
{
    return [name, predicate](const Environment&, const Value& value, const CallArgs& args) {
        return predicate(value, bindArguments(name, args, {{"other"}})[0]);
    };
}

// Captures the operator, so one lambda serves all six comparisons. The tested value is the left
// operand: `3 is lt 5` asks whether 3 < 5.
Test comparison(const char* name, ops::Comparison op)
{
    return [name, op](const Environment&, const Value& value, const CallArgs& args) {
        return ops::compare(op, value, bindArguments(name, args, {{"other"}})[0]);
    };
}

// `value % 2 == remainder`, so 4.0 is even and a text fails as `'a' % 2` does.
bool hasRemainderOfTwo(const Value& v, int remainder)
{
    // equals() compares numbers by value whatever their kind, so the float remainder 0.0 matches
    // the int 0.
    return equals(ops::binary(ops::Binary::Modulo, v, Value(2)), Value(remainder));
}

bool isIterable(const Value& v)
{
    switch (v.kind()) {
    case Value::Kind::String:
    case Value::Kind::List:
    case Value::Kind::Tuple:
    case Value::Kind::Dict:
    case Value::Kind::Undefined:
        return true;
    case Value::Kind::Object:
        // Only a missing result means that the object cannot be iterated; one that iterates over
        // nothing still counts as iterable.
        return v.asObject().iterate().has_value();
    default:
        return false;
    }
}

// True when the text has at least one letter of the wanted case and none of the other. For
// `upper`, "A1" passes because the digit has no case, "Ab" fails at the b, and "12" or an empty
// text fails because `cased` is never set.
bool isCased(const Value& v, bool upper)
{
    const QString text = toString(v);
    bool cased = false;
    for (const QChar c : text) {
        if (upper ? c.isLower() : c.isUpper())
            return false;
        cased = cased || c.isUpper() || c.isLower();
    }
    return cased;
}

// The tested value is the dividend: `9 is divisibleby 3` takes 9 % 3 and compares it with 0. It
// has its own factory because the parameter is called `num`, where binary() binds `other`.
Test divisibleBy()
{
    return [](const Environment&, const Value& value, const CallArgs& args) {
        const Value n = bindArguments("divisibleby", args, {{"num"}})[0];
        const Value remainder = ops::binary(ops::Binary::Modulo, value, n);
        return equals(remainder, Value(0));
    };
}

} // namespace

void registerTests(Environment& env)
{
    // The lambdas given to unary() and binary() become plain function pointers, so they cannot
    // capture anything. A test that needs more than its values has to have a factory of its own,
    // as comparison() does for the operator.
    const std::pair<const char*, Test> tests[] = {
        {"defined", unary("defined", [](const Value& v) { return !v.isUndefined(); })},
        {"undefined", unary("undefined", [](const Value& v) { return v.isUndefined(); })},
        {"none", unary("none", [](const Value& v) { return v.isNone(); })},
        {"boolean", unary("boolean", [](const Value& v) { return v.isBool(); })},
        {"false", unary("false", [](const Value& v) { return v.isBool() && !v.asBool(); })},
        {"true", unary("true", [](const Value& v) { return v.isBool() && v.asBool(); })},
        {"integer", unary("integer", [](const Value& v) { return v.isInt(); })},
        {"float", unary("float", [](const Value& v) { return v.isFloat(); })},
        {"number", unary("number", [](const Value& v) { return v.isNumber(); })},
        {"string", unary("string", [](const Value& v) { return v.isString(); })},
        {"mapping", unary("mapping", [](const Value& v) { return v.isDict(); })},
        {"iterable", unary("iterable", isIterable)},
        {"sequence", unary("sequence",
                           [](const Value& v) {
                               // As in Jinja2, whatever has a length and item lookup is a
                               // sequence, which takes in dicts and undefined values.
                               return v.isString() || v.isSequence() || v.isDict() ||
                                      v.isUndefined();
                           })},
        {"callable",
         unary("callable",
               [](const Value& v) { return v.isObject() && v.asObject().isCallable(); })},
        {"even", unary("even", [](const Value& v) { return hasRemainderOfTwo(v, 0); })},
        {"odd", unary("odd", [](const Value& v) { return hasRemainderOfTwo(v, 1); })},
        {"lower", unary("lower", [](const Value& v) { return isCased(v, false); })},
        {"upper", unary("upper", [](const Value& v) { return isCased(v, true); })},
        {"escaped", unary("escaped", [](const Value& v) { return v.isMarkup(); })},
        {"divisibleby", divisibleBy()},
        {"in",
         binary("in", [](const Value& v, const Value& seq) { return ops::contains(seq, v); })},
        {"sameas", binary("sameas", [](const Value& v,
                                       const Value& other) { return v.isSameObject(other); })},
        {"eq", comparison("eq", ops::Comparison::Equal)},
        {"equalto", comparison("equalto", ops::Comparison::Equal)},
        {"==", comparison("==", ops::Comparison::Equal)},
        {"ne", comparison("ne", ops::Comparison::NotEqual)},
        {"!=", comparison("!=", ops::Comparison::NotEqual)},
        {"lt", comparison("lt", ops::Comparison::Less)},
        {"lessthan", comparison("lessthan", ops::Comparison::Less)},
        {"<", comparison("<", ops::Comparison::Less)},
        {"le", comparison("le", ops::Comparison::LessEqual)},
        {"<=", comparison("<=", ops::Comparison::LessEqual)},
        {"gt", comparison("gt", ops::Comparison::Greater)},
        {"greaterthan", comparison("greaterthan", ops::Comparison::Greater)},
        {">", comparison(">", ops::Comparison::Greater)},
        {"ge", comparison("ge", ops::Comparison::GreaterEqual)},
        {">=", comparison(">=", ops::Comparison::GreaterEqual)},
    };
    for (const auto& [name, test] : tests)
        env.setTest(QString::fromLatin1(name), test);
    env.setTest(QStringLiteral("filter"),
                [](const Environment& e, const Value& v, const CallArgs&) {
                    // The kind is tested first because asString() is meant for text; a value of
                    // another kind gives false instead of an error.
                    return v.isString() && e.filter(v.asString()) != nullptr;
                });
    // The name is looked up when the test runs, so tests set after this registration are found
    // too.
    env.setTest(QStringLiteral("test"), [](const Environment& e, const Value& v, const CallArgs&) {
        return v.isString() && e.test(v.asString()) != nullptr;
    });
}

} // namespace jinja
