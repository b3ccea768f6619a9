/*
 * Renders small templates through expectRenders and compares each result with a fixed text, for
 * conditions, loops, assignments, macros, filter blocks and the global helpers. A table row pairs
 * a template source with its expected output, and an expected text that begins with "ERROR: "
 * stands for the message of a raised error. The rows also read variables that the templates don't
 * set, such as words, row, rows, count and nothing. These come from the fixture, so a change to
 * one of those values changes the expected texts of many rows here.
 */
#include "jinja/fixture.h"

// Expected texts are what Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(StatementTest, IfElifElse)
{
    // To give "mid", count has to be above 2 and at most 5. None, an empty string and an undefined
    // name are all false in a condition: nothing skips x, row.empty skips y and lands on z, and
    // the undefined name prints nothing instead of raising an error.
    static const Case cases[] = {
        {"{% if count > 5 %}big{% elif count > 2 %}mid{% else %}small{% endif %}|{% if nothing "
         "%}x{% elif row.empty %}y{% else %}z{% endif %}|{% if undefined_name %}u{% endif %}|{% if "
         "words %}w{% endif %}",
         "mid|z||w"},
    };
    expectRenders(cases);
}

TEST(StatementTest, ForLoops)
{
    // The first row prints the loop fields without separators, so 1032TrueFalse310 reads as index
    // 1, index0 0, revindex 3, revindex0 2, first, last, length 3, depth 1, depth0 0. With a loop
    // filter, index and length count only the items kept: without beta, gamma has index 2 of 2.
    // loop.changed compares with the value of the pass before: n > 1 is False, True, True for the
    // sorted rows, so the third pass prints no bracket. In the recursive row, each loop(node.kids)
    // call raises depth by one.
    static const Case cases[] = {
        {"{% for w in words %}{{ loop.index }}{{ loop.index0 }}{{ loop.revindex }}{{ "
         "loop.revindex0 }}{{ loop.first }}{{ loop.last }}{{ loop.length }}{{ loop.depth }}{{ "
         "loop.depth0 }} {% endfor %}",
         "1032TrueFalse310 2121FalseFalse310 3210FalseTrue310 "},
        {"{% for w in words %}{{ loop.previtem }}<{{ w }}>{{ loop.nextitem }};{% endfor %}",
         "<alfa>beta;alfa<beta>gamma;beta<gamma>;"},
        {"{% for w in words %}{{ loop.cycle('odd', 'even') }}{% endfor %}", "oddevenodd"},
        {"{% for r in rows|sort(attribute='n') %}{% if loop.changed(r.n > 1) %}[{{ r.n > 1 }}]{% "
         "endif %}{{ r.name }}{% endfor %}",
         "[False]a[True]cb"},
        {"{% for w in [] %}x{% else %}empty{% endfor %}|{% for w in undefined_name %}x{% else "
         "%}none{% endfor %}|{% for w in words if w != 'beta' %}{{ loop.index }}{{ w }}{{ "
         "loop.length }}{% else %}e{% endfor %}",
         "empty|none|1alfa22gamma2"},
        {"{% for k, v in row.items() %}{{ k }}={{ v }};{% endfor %}",
         "id=7;name=Kowalski;VAT=23;price=12,5;empty=;nothing=None;"},
        {"{% for k in row %}{{ k }},{% endfor %}|{% for c in 'ąbc' %}[{{ c }}]{% endfor %}|{% for "
         "a, (b, c) in [(1, (2, 3))] %}{{ a }}{{ b }}{{ c }}{% endfor %}",
         "id,name,VAT,price,empty,nothing,|[ą][b][c]|123"},
        {"{% for w in words %}{% for c in w %}{{ loop.index }}{% endfor %}{{ loop.index }} {% "
         "endfor %}",
         "12341 12342 123453 "},
        {"{%- set tree = [{'n': 'a', 'kids': [{'n': 'b', 'kids': [{'n': 'c', 'kids': []}]}]}, "
         "{'n': 'd', 'kids': []}] -%}\n{%- for node in tree recursive -%}\n{{ loop.depth }}{{ "
         "node.n }}{% if node.kids %}({{ loop(node.kids) }}){% endif %}\n{%- endfor %}",
         "1a(2b(3c))1d"},
        {"{% for a, b in [(1, 2), (3,)] %}{{ a }}{% endfor %}",
         "ERROR: not enough values to unpack (expected 2, got 1)"},
        {"{% for a, b in [(1, 2, 3)] %}{{ a }}{% endfor %}",
         "ERROR: too many values to unpack (expected 2)"},
        {"{% for x in 5 %}{% endfor %}", "ERROR: 'int' object is not iterable"},
        {"{% for x in nothing %}{% endfor %}", "ERROR: 'NoneType' object is not iterable"},
        {"{% for w in words %}{{ loop(words) }}{% endfor %}",
         "ERROR: The loop must have the 'recursive' marker to be called recursively."},
    };
    expectRenders(cases);
}

// Fixes which statements open a scope of their own. A set inside a for or with body is gone
// afterwards, while a set inside an if changes the surrounding variable.
TEST(StatementTest, SetAndScoping)
{
    // Each pass of a loop starts again from the outer x, hence 12;12;12 and then 1, not a running
    // count. A namespace attribute is the way to carry a value out of a loop: 1 + 2 + 3 gives the
    // total 6. The values of a with statement are worked out before its names exist, so with x = 5
    // the pair x = x + 1, y = x gives 6 and 5.
    static const Case cases[] = {
        {"{% set x = 1 %}{% for i in range(3) %}{{ x }}{% set x = x + 1 %}{{ x }};{% endfor %}{{ x "
         "}}",
         "12;12;12;1"},
        {"{% set x = 1 %}{% if true %}{% set x = 2 %}{% endif %}{{ x }}", "2"},
        {"{% set x = 1 %}{% for i in range(2) %}{% if true %}{% set x = x * 10 %}{% endif %}{{ x "
         "}};{% endfor %}{{ x }}",
         "10;10;1"},
        {"{% for w in words %}{% set last = w %}{% endfor %}[{{ last }}]", "[]"},
        {"{% set ns = namespace(total=0, found=false) %}{% for r in rows %}{% set ns.total = "
         "ns.total + r.n %}{% if r.name == 'a' %}{% set ns.found = true %}{% endif %}{% endfor "
         "%}{{ ns.total }} {{ ns.found }}",
         "6 True"},
        {"{% set a, b = 1, 2 %}{{ a }}{{ b }}|{% set t = 1, 2 %}{{ t }}", "12|(1, 2)"},
        {"{% set block_text %}Hello {{ row.name }}!{% endset %}[{{ block_text }}]|{% set up | "
         "upper %}mixed Case{% endset %}{{ up }}",
         "[Hello Kowalski!]|MIXED CASE"},
        {"{% set x = 5 %}{% with x = x + 1, y = x %}{{ x }}{{ y }}{% endwith %}{{ x }}", "655"},
        {"{% with %}{% set inner = 1 %}{{ inner }}{% endwith %}[{{ inner }}]", "1[]"},
        {"{% set s = 'x' %}{% set s.attr = 1 %}",
         "ERROR: cannot assign attribute on non-namespace object"},
        {"{% set n = namespace() %}{% set n.a = 1 %}{{ n.a }}|{{ n.b }}|{{ namespace(a=1) }}",
         "1||<Namespace {'a': 1}>"},
    };
    expectRenders(cases);
}

TEST(StatementTest, MacrosAndCallBlocks)
{
    // Defaults are worked out at call time from earlier arguments, so m(3) with b=a * 2 gives 3,6.
    // Surplus arguments are accepted only when the body names varargs or kwargs; otherwise m(1, 2)
    // is an error. A macro returns text, so fact needs the int filter, which binds tighter than
    // the multiplication: 2 * "1" would repeat the text to "11". A macro reads outer variables
    // when it is called, which is why show() prints the later value.
    static const Case cases[] = {
        {"{% macro greet(name, greeting='Dzień dobry') %}{{ greeting }}, {{ name }}!{% endmacro "
         "%}{{ greet('Jan') }}|{{ greet('Ewa', greeting='Cześć') }}|{{ greet(greeting='Hej', "
         "name='Ola') }}",
         "Dzień dobry, Jan!|Cześć, Ewa!|Hej, Ola!"},
        {"{% macro m(a) %}[{{ a }}|{{ varargs }}|{{ kwargs }}]{% endmacro %}{{ m(1, 2, 3, x=4) }}",
         "[1|(2, 3)|{'x': 4}]"},
        {"{% macro m(a, b) %}[{{ a }}{{ b }}]{% endmacro %}{{ m(1) }}|{{ m() }}|{{ m.name }}|{{ "
         "m.arguments }}|{{ m.catch_varargs }}|{{ m }}",
         "[1]|[]|m|('a', 'b')|False|<Macro 'm'>"},
        {"{% macro m(a, b=a * 2) %}{{ a }},{{ b }}{% endmacro %}{{ m(3) }}", "3,6"},
        {"{% macro row_of(item) %}<td>{{ caller(item) }}</td>{% endmacro %}{% call(x) row_of(5) "
         "%}v={{ x * 2 }}{% endcall %}",
         "<td>v=10</td>"},
        {"{% macro wrap() %}<{{ caller() }}>{% endmacro %}{% call wrap() %}inside {{ row.name }}{% "
         "endcall %}",
         "<inside Kowalski>"},
        {"{% macro fact(n) %}{% if n <= 1 %}1{% else %}{{ n * fact(n - 1)|int }}{% endif %}{% "
         "endmacro %}{{ fact(5) }}",
         "120"},
        {"{% set x = 'outer' %}{% macro show() %}{{ x }}{% endmacro %}{% set x = 'later' %}{{ "
         "show() }}",
         "later"},
        {"{% macro m() %}{% set local = 1 %}{{ local }}{% endmacro %}{{ m() }}[{{ local }}]",
         "1[]"},
        {"{% macro m(a) %}{{ a }}{% endmacro %}{{ m(1, 2) }}",
         "ERROR: macro 'm' takes not more than 1 argument(s)"},
        {"{% macro m(a) %}{{ a }}{% endmacro %}{{ m(b=2) }}",
         "ERROR: macro 'm' takes no keyword argument 'b'"},
        {"{% macro m() %}{{ caller() }}{% endmacro %}{{ m() }}", "ERROR: No caller defined"},
    };
    expectRenders(cases);
}

TEST(StatementTest, FilterBlocksAndGlobals)
{
    // Filters in a filter block run from left to right: banana becomes bonono and then BONONO,
    // whereas upper first would leave no small a to replace. After three next() calls the cycler
    // stands on b, so current prints b, and reset makes the following next() give a again. The set
    // _ takes the result of reset() so that it isn't printed. A joiner gives an empty text on its
    // first call and the separator after that.
    static const Case cases[] = {
        {"{% filter upper %}ala {{ row.name }}{% endfilter %}|{% filter replace('a', 'o')|upper "
         "%}banana{% endfilter %}",
         "ALA KOWALSKI|BONONO"},
        {"{% set c = cycler('a', 'b') %}{{ c.next() }}{{ c.next() }}{{ c.next() }}{{ c.current "
         "}}{% set _ = c.reset() %}{{ c.next() }}",
         "ababa"},
        {"{% set j = joiner(', ') %}{% for w in words %}{{ j() }}{{ w }}{% endfor %}|{% set k = "
         "joiner() %}{{ k() }}{{ k() }}{{ k() }}",
         "alfa, beta, gamma|, , "},
        {"{{ range(1, 4)|sum }}|{{ range(0)|list }}|{{ 3 in range(5) }}", "6|[]|True"},
    };
    expectRenders(cases);
}
