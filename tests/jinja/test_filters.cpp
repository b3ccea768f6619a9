/*
 * Renders small templates and compares the output with fixed texts to check the built-in filters
 * and tests, then checks that a program can register its own. The table-driven cases pack many
 * expressions into one template with a bar between them, so an empty field between two bars is a
 * result too. They share variables such as rows, row, words and html, and a change to one of those
 * shifts expected texts in several tests. The last test builds its own environment, so the filter
 * it replaces stays out of the tables.
 */
#include "jinja/fixture.h"

// Expected texts are what Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(FilterTest, TextFilters)
{
    // Without its second argument default replaces only undefined values, so None and the empty
    // string pass through; with true it replaces the empty string as well. The escaped html is 24
    // characters long, since length counts the entities as written: 9 + 5 + 10. The price 2.675
    // prints as 2.67 because the nearest double lies just below it.
    static const Case cases[] = {
        {"{{ nothing|default('d') }}|{{ undefined_name|default('d') }}|{{ ''|default('d') }}|{{ "
         "''|default('d', true) }}|{{ undefined_name|d('x') }}|{{ row.missing|default(row.name) }}",
         "None|d||d|x|Kowalski"},
        {"{{ 'ala MA'|upper }}|{{ 'ALA ma'|lower }}|{{ 'ala MA kota'|capitalize }}|{{ 'ala ma-kota "
         "(tak) o\\'neil'|title }}|{{ '  x  '|trim }}|{{ '--x--'|trim('-') }}|{{ "
         "'a-b-c'|replace('-', '') }}|{{ 'aaa'|replace('a', 'b', 2) }}",
         "ALA MA|ala ma|Ala ma kota|Ala Ma-Kota (Tak) O'neil|x|x|abc|bba"},
        {"{{ 'x'|center(5) }}|{{ 'a\\nb\\n\\nc'|indent(2) }}|{{ 'a\\nb'|indent(2, true) }}|{{ 'ala "
         "ma, kota!'|wordcount }}|{{ html|e }}|{{ html|safe }}|{{ html|escape|length }}|{{ "
         "42|string ~ '' }}",
         "  x  |a\n  b\n\n  c|  a\n  b|3|&lt;b&gt;&amp;&lt;/b&gt;|<b>&</b>|24|42"},
        {"{{ '%s-%s'|format(1, 'a') }}|{{ '%(x)s'|format(x='y') }}|{{ '%.2f zł'|format(2.675) "
         "}}|{{ '%5s|'|format('ab') }}",
         "1-a|y|2.67 zł|   ab|"},
    };
    expectRenders(cases);
}

TEST(FilterTest, NumberFilters)
{
    // Text that cannot be read gives the default as it was passed, so float(1) yields 1 and not
    // 1.0. A decimal comma is not read, hence 0.0 for '53,17'. Halves round to the even neighbour,
    // 2.5 to 2.0 but 3.5 to 4.0, and an integer stays an integer.
    static const Case cases[] = {
        {"{{ '42'|int }}|{{ '4.7'|int }}|{{ 'x'|int }}|{{ 'x'|int(-1) }}|{{ 3.99|int }}|{{ "
         "'0x1A'|int(0, 16) }}|{{ ' 1_000 '|int }}|{{ none|int }}|{{ true|int }}",
         "42|4|0|-1|3|26|1000|0|1"},
        {"{{ '4.5'|float }}|{{ 'x'|float }}|{{ 'x'|float(1) }}|{{ 3|float }}|{{ '1e3'|float }}|{{ "
         "' -2.5 '|float }}|{{ '53,17'|float }}",
         "4.5|0.0|1|3.0|1000.0|-2.5|0.0"},
        {"{{ 2.675|round(2) }}|{{ 2.5|round }}|{{ 3.5|round }}|{{ 3|round }}|{{ 2.1|round(0, "
         "'ceil') }}|{{ 2.9|round(0, 'floor') }}|{{ 1234.5|round(-2) }}|{{ -3|abs }}|{{ -2.5|abs "
         "}}",
         "2.67|2.0|4.0|3|3.0|2.0|1200.0|3|2.5"},
        {"{{ [1, 2, 3.5]|sum }}|{{ rows|sum(attribute='n') }}|{{ [1, 2]|sum(start=10) }}|{{ [3, 1, "
         "2]|min }}|{{ [3, 1, 2]|max }}|{{ ['b', 'A', 'c']|min }}|{{ ['b', 'A', "
         "'c']|max(case_sensitive=true) }}|{{ rows|max(attribute='n') }}|{{ []|min }}|",
         "6.5|6|13|1|3|A|c|{'id': 1, 'name': 'b', 'n': 3}||"},
    };
    expectRenders(cases);
}

TEST(FilterTest, SequenceFilters)
{
    // Length counts characters, not UTF-8 bytes, so 'zażółć' gives 6. Sorting and unique ignore
    // case by default, and unique keeps the spelling met first. The attr filter looks up
    // attributes and not keys: row has a name key, yet attr('name') is undefined and prints
    // nothing, while the items method is found.
    static const Case cases[] = {
        {"{{ words|length }}|{{ row|count }}|{{ 'zażółć'|length }}|{{ words|first }}|{{ words|last "
         "}}|{{ []|first }}|{{ 'abc'|list }}|{{ row|list }}|{{ words|join(', ') }}|{{ "
         "rows|join('/', attribute='name') }}|{{ [1, none, 'x']|join }}",
         "3|6|6|alfa|gamma||['a', 'b', 'c']|['id', 'name', 'VAT', 'price', 'empty', "
         "'nothing']|alfa, beta, gamma|b/a/c|1Nonex"},
        {"{{ [3, 1, 2]|sort }}|{{ [3, 1, 2]|sort(reverse=true) }}|{{ ['b', 'A', 'c']|sort }}|{{ "
         "['b', 'A', 'c']|sort(case_sensitive=true) }}|{{ "
         "rows|sort(attribute='name')|map(attribute='id')|list }}|{{ words|reverse|list }}|{{ "
         "'abc'|reverse }}",
         "[1, 2, 3]|[3, 2, 1]|['A', 'b', 'c']|['A', 'b', 'c']|[2, 1, 3]|['gamma', 'beta', "
         "'alfa']|cba"},
        {"{{ [1, 2, 1, 3, 2]|unique|list }}|{{ ['a', 'A', 'b']|unique|list }}|{{ "
         "range(7)|batch(3)|list }}|{{ range(5)|batch(2, 'x')|list }}|{{ {'b': 1, 'a': 2}|dictsort "
         "}}|{{ {'b': 1, 'a': 2}|dictsort(by='value', reverse=true) }}|{{ row|items|list|length }}",
         "[1, 2, 3]|['a', 'b']|[[0, 1, 2], [3, 4, 5], [6]]|[[0, 1], [2, 3], [4, 'x']]|[('a', 2), "
         "('b', 1)]|[('a', 2), ('b', 1)]|6"},
        {"{{ rows|map(attribute='name')|join }}|{{ words|map('upper')|list }}|{{ "
         "rows|map(attribute='missing', default='-')|list }}|{{ range(6)|select('odd')|list }}|{{ "
         "range(6)|reject('odd')|list }}|{{ [0, 1, '', 'a']|select|list }}",
         "bac|['ALFA', 'BETA', 'GAMMA']|['-', '-', '-']|[1, 3, 5]|[0, 2, 4]|[1, 'a']"},
        {"{{ rows|selectattr('n', 'gt', 1)|map(attribute='name')|list }}|{{ rows|rejectattr('n', "
         "'gt', 1)|map(attribute='name')|list }}|{{ [row]|selectattr('empty')|list }}|{{ "
         "row|attr('name') }}|{{ row|attr('items') is defined }}",
         "['b', 'c']|['a']|[]||True"},
    };
    expectRenders(cases);
}

TEST(FilterTest, Tests)
{
    // A boolean is not an integer here, and 1 is not true, although 1 equals 1.0 under eq. The
    // last select hands its extra argument on to the named test, so it keeps the words found in
    // the list.
    static const Case cases[] = {
        {"{{ undefined_name is defined }}|{{ row is defined }}|{{ undefined_name is undefined "
         "}}|{{ nothing is none }}|{{ 1 is number }}|{{ 1.5 is float }}|{{ 1 is integer }}|{{ true "
         "is integer }}|{{ true is boolean }}|{{ 'a' is string }}|{{ row is mapping }}|{{ words is "
         "iterable }}|{{ 5 is iterable }}|{{ words is sequence }}",
         "False|True|True|True|True|True|True|False|True|True|True|True|False|True"},
        {"{{ 4 is even }}|{{ 3 is odd }}|{{ 9 is divisibleby 3 }}|{{ 9 is divisibleby(4) }}|{{ 'a' "
         "is in 'abc' }}|{{ 2 is in [1, 2] }}|{{ 1 is eq 1.0 }}|{{ 2 is gt 1 }}|{{ 2 is lessthan 1 "
         "}}|{{ 'ab' is lower }}|{{ 'AB' is upper }}|{{ none is sameas none }}|{{ true is true "
         "}}|{{ 1 is true }}|{{ 0 is false }}",
         "True|True|True|False|True|True|True|True|False|True|True|True|True|False|False"},
        {"{{ range is callable }}|{{ 1 is callable }}|{{ 'upper' is filter }}|{{ 'odd' is test "
         "}}|{{ 'nope' is filter }}|{{ 1 is not none }}|{{ words|select('in', ['beta', 'x'])|list "
         "}}",
         "True|False|True|True|False|True|['beta']"},
    };
    expectRenders(cases);
}

TEST(FilterRegistryTest, ProgramFilterReplacesBuiltinAndGetsItsArguments)
{
    jinja::Environment env;
    QString seen;
    // The lambda holds seen by reference, so seen must still exist whenever this filter runs.
    env.setFilter(
        QStringLiteral("float"),
        [&seen](const jinja::Environment&, const jinja::Value& value, const jinja::CallArgs& args) {
            // The piped value arrives apart from the arguments: positional holds only the 1 from
            // the call, and x=2 comes through named.
            seen = jinja::toString(value) + QLatin1Char('|') +
                   jinja::repr(jinja::Value::list(args.positional));
            for (const auto& [key, v] : args.named)
                seen += QLatin1Char('|') + key + QLatin1Char('=') + jinja::repr(v);
            // The built-in float would give 0.0 for this text, so 53.17 in the output proves that
            // the replacement ran.
            return jinja::Value(53.17);
        });
    env.setTest(QStringLiteral("polish"),
                [](const jinja::Environment&, const jinja::Value& value, const jinja::CallArgs&) {
                    // The letter ł is a single UTF-16 unit, so one QChar is enough to find it.
                    return jinja::toString(value).contains(QChar(0x142));
                });
    EXPECT_EQ(env.fromString("{{ '53,17'|float(1, x=2) }}")->render(), "53.17");
    // Valid only after the render above, which is what fills seen.
    EXPECT_EQ(seen, "53,17|[1]|x=2");
    EXPECT_EQ(
        env.fromString(QString::fromUtf8("{{ 'zł' is polish }}{{ 'zl' is polish }}"))->render(),
        "TrueFalse");
}
