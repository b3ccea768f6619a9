/*
 * Checks the value type that template data is made of: dictionary order and keys, equality, truth
 * and printed forms, all measured against Python's rules. Most tests build Value and Dict objects
 * directly and compare them through repr, equals, truthy and toString. The last one needs a
 * rendered template, because it makes a namespace that contains itself.
 */
#include "Main/jinja/errors.h"
#include "Main/jinja/value.h"

#include "jinja/fixture.h"

#include <gtest/gtest.h>

// The value type as the program builds template data with it.

namespace {

using jinja::Dict;
using jinja::Value;

TEST(ValueTest, DictKeepsInsertionOrderAndReplacesInPlace)
{
    // The keys are deliberately out of alphabetical order, so a sorted or hashed order would show.
    // Inserting m again changes its value to 42 but leaves it in third place. find gives a null
    // pointer for an absent key.
    Dict d;
    for (const char* key : {"z", "a", "m", "b", "y", "c", "x", "d", "w", "e"})
        d.insert(QString::fromLatin1(key), key);
    d.insert(QStringLiteral("m"), 42);
    EXPECT_EQ(jinja::repr(Value(d)),
              "{'z': 'z', 'a': 'a', 'm': 42, 'b': 'b', 'y': 'y', 'c': 'c', 'x': 'x', 'd': 'd', "
              "'w': 'w', 'e': 'e'}");
    ASSERT_NE(d.find(QStringLiteral("w")), nullptr);
    EXPECT_EQ(d.find(QStringLiteral("w"))->asString(), "w");
    EXPECT_EQ(d.find(QStringLiteral("missing")), nullptr);
}

TEST(ValueTest, EqualNumbersAreOneKey)
{
    // 1, 1.0 and true are equal and so share an entry, also inside a tuple. The first key stays
    // and the last value wins, which gives {1: 'bool'}. A list can't be a key, so inserting one
    // throws.
    Dict d;
    d.insert(Value(1), "int");
    d.insert(Value(1.0), "float");
    d.insert(Value(true), "bool");
    d.insert(Value::tuple({1, "a"}), "tuple");
    EXPECT_EQ(d.size(), 2);
    EXPECT_EQ(jinja::repr(Value(d)), "{1: 'bool', (1, 'a'): 'tuple'}");
    ASSERT_NE(d.find(Value(1.0)), nullptr);
    EXPECT_EQ(d.find(Value::tuple({1.0, "a"}))->asString(), "tuple");
    EXPECT_THROW(d.insert(Value::list({1}), "x"), jinja::TemplateRuntimeError);
}

TEST(ValueTest, EqualityAndTruthFollowPython)
{
    struct Case {
        Value a;
        Value b;
        bool equal;
    };
    // 9007199254740993 is 2^53 + 1, which a double can't hold. Converting it to double would round
    // it to 2^53 and make the two look equal, so integers and floats have to be compared exactly.
    // Undefined values are equal whatever their names, but differ from None.
    const Case cases[] = {
        {1, 1.0, true},
        {true, 1, true},
        {0.1 + 0.2, 0.3, false},
        {Value(std::int64_t(9007199254740993)), 9007199254740992.0, false},
        {"a", "a", true},
        {"1", 1, false},
        {Value::list({1, 2}), Value::list({1.0, 2}), true},
        {Value::list({1}), Value::tuple({1}), false},
        {Value(), Value(), true},
        {Value(), Value::undefined("x"), false},
        {Value::undefined("x"), Value::undefined("y"), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(jinja::repr(c.a).toStdString() + " == " + jinja::repr(c.b).toStdString());
        EXPECT_EQ(jinja::equals(c.a, c.b), c.equal);
    }
    for (const Value& falsy : {Value(), Value::undefined("x"), Value(false), Value(0), Value(0.0),
                               Value(""), Value::list({}), Value(Dict())})
        EXPECT_FALSE(jinja::truthy(falsy)) << jinja::repr(falsy).toStdString();
    // Text and tuples are judged by length, not content: "0" and a tuple holding only None are
    // both true.
    for (const Value& truthy : {Value("0"), Value(-1), Value(0.5), Value::tuple({Value()})})
        EXPECT_TRUE(jinja::truthy(truthy)) << jinja::repr(truthy).toStdString();
}

TEST(ValueTest, PrintedFormsArePythons)
{
    struct Case {
        Value value;
        const char* str;
    };
    // Text prints as it is at the top level but quoted inside a list, with double quotes when it
    // contains a single one. The smallest 64-bit integer is written as a subtraction because its
    // digits without the sign don't fit the type.
    const Case cases[] = {
        {Value(), "None"},
        {Value::undefined("x"), ""},
        {true, "True"},
        {std::int64_t(-9223372036854775807LL - 1), "-9223372036854775808"},
        {7.0, "7.0"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {1.5e-5, "1.5e-05"},
        {"tekst", "tekst"},
        {Value::list({"it's", "a\"b", QString(QChar(0xa0)), "\n", Value()}),
         "[\"it's\", 'a\"b', '\\xa0', '\\n', None]"},
        {Value::tuple({1}), "(1,)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(jinja::toString(c.value).toStdString(), c.str);
}

TEST(ValueTest, SelfContainingNamespacePrintsLikePython)
{
    // Printing has to notice that it is already inside this namespace and write {...}, or it would
    // recurse without end.
    const jinja::Environment env;
    EXPECT_EQ(env.fromString("{% set ns = namespace() %}{% set ns.me = ns %}{{ ns }}")->render(),
              "<Namespace {'me': <Namespace {...}>}>");
}

} // namespace
