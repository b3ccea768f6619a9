/*
 * Renders templates that sort, map, group, pick and sum by an attribute path, and compares each
 * result with the text beside it. A path is split at dots and, for sort, at commas into several
 * keys. The first test hands expectRenders the set tag in orders, which defines items; the second
 * works on the fixture's rows and on literals. An expected text starting with ERROR stands for a
 * render that fails with that message.
 */
#include "jinja/fixture.h"

// The `attribute` argument of the filters that read items by it. Expected
// texts are what Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

namespace {

// Dotted paths and several keys need nested items.
const char* const orders =
    "{% set items = [{'date': '2026-01-02', 'no': 2, 'c': {'name': 'Zofia', 'city': "
    "'\u0141\u00f3d\u017a'}, 'tags': ['x', 'y']}, {'date': '2026-01-01', 'no': 5, 'c': {'name': "
    "'adam', 'city': 'Krak\u00f3w'}, 'tags': ['z']}, {'date': '2026-01-02', 'no': 1, 'c': {'name': "
    "'Ewa', 'city': 'krak\u00f3w'}, 'tags': ['q', 'r']}] %}";

} // namespace

TEST(AttributeTest, DottedPathsAndSeveralKeysReadNestedItems)
{
    // A space after the comma belongs to the key: 'date, no' looks up ' no', which no item has, so
    // the two orders of 2026-01-02 stay in list order and the result is 521 instead of 512.
    // Grouping that ignores case puts both spellings of Kraków in one group, named after its first
    // item. For tags.1 the item with a single tag takes map's default, but sort has no value to
    // compare and fails.
    static const Case cases[] = {
        {"{{ items|sort(attribute='date,no')|map(attribute='no')|join }}|{{ "
         "items|sort(attribute='date,no', reverse=true)|map(attribute='no')|join }}|{{ "
         "items|sort(attribute='c.city,c.name')|map(attribute='no')|join }}|{{ "
         "items|sort(attribute='c.city,c.name', case_sensitive=true)|map(attribute='no')|join "
         "}}|{{ items|sort(attribute='date, no')|map(attribute='no')|join }}|{{ "
         "items|sort(attribute='nope')|map(attribute='no')|join }}",
         "512|215|512|512|521|251"},
        {"{{ items|map(attribute='c.name')|join(',') }}|{{ items|map(attribute='tags.0')|join(',') "
         "}}|{{ items|map(attribute='tags.1', default='-')|join(',') }}|{{ items|join(',', "
         "attribute='c.name') }}|{{ items|selectattr('c.city', 'equalto', "
         "'Krak\u00f3w')|map(attribute='no')|join }}",
         "Zofia,adam,Ewa|x,z,q|y,-,r|Zofia,adam,Ewa|5"},
        {"{{ (items|min(attribute='c.name')).no }}|{{ (items|max(attribute='c.name')).no }}|{{ "
         "(items|min(attribute='c.name', case_sensitive=true)).no }}|{{ "
         "items|unique(attribute='c.city')|map(attribute='no')|join }}|{{ "
         "items|unique(attribute='c.city', case_sensitive=true)|map(attribute='no')|join }}|{{ "
         "items|sum(attribute='no') }}|{{ items|sum(attribute='tags', start=[]) }}",
         "5|2|1|25|251|8|['x', 'y', 'z', 'q', 'r']"},
        {"{% for g in items|groupby('c.city') %}{{ g.grouper }}:{{ g.list|map(attribute='no')|join "
         "}};{% endfor %}|{% for g in items|groupby('c.city', case_sensitive=true) %}{{ g.grouper "
         "}}:{{ g.list|map(attribute='no')|join }};{% endfor %}",
         "Krak\u00f3w:51;\u0141\u00f3d\u017a:2;|Krak\u00f3w:5;krak\u00f3w:1;\u0141\u00f3d\u017a:"
         "2;"},
        {"{{ items|sort(attribute='tags.1') }}", "ERROR: list object has no element 1"},
    };
    expectRenders(cases, orders);
}

// A part of digits only is an index, a missing part takes the default and
// the path goes on from it; keys every item lacks leave the order alone.
TEST(AttributeTest, PartsDefaultsAndMissingKeysFollowJinja2)
{
    // The path '1' is read as an index, so a dict's text key '1' is not found, while '-1' is a
    // text key: it finds {'-1': 'x'} but not the last item of a list. With the default {'b': 'D'},
    // the empty dict lacks a, takes the default and reads b from it, giving D. Sorting by name.x
    // keeps the order because no row has it; t.1 exists in one item of two, and comparing it with
    // a missing value fails.
    static const Case cases[] = {
        {"{{ rows|sort(attribute='name, id')|map(attribute='id')|join }}|{{ "
         "rows|sort(attribute='nope,n')|map(attribute='id')|join }}|{{ "
         "rows|sort(attribute='nope')|map(attribute='id')|join }}|{{ [[1, 'b'], [1, 'a'], [0, "
         "'z']]|sort(attribute='0,1') }}|{{ [[1, 'b'], [2, 'a']]|sort(attribute=1) }}",
         "213|231|123|[[0, 'z'], [1, 'a'], [1, 'b']]|[[2, 'a'], [1, 'b']]"},
        {"{{ [{'1': 'x'}]|map(attribute='1')|join }}|{{ [{'-1': 'x'}]|map(attribute='-1')|join "
         "}}|{{ [[1, 2]]|map(attribute='-1')|join }}|{{ [{'a': none}, {'a': {'b': "
         "1}}]|map(attribute='a.b', default='d')|join(',') }}|{{ [{}, {'a': {'b': "
         "1}}]|map(attribute='a.b', default={'b': 'D'})|join(',') }}",
         "|x||d,1|D,1"},
        {"{{ []|min }}|{{ ([]|max).x }}", "ERROR: No aggregated item, sequence was empty."},
        {"{{ [[1], [1]]|unique|list }}", "ERROR: unhashable type: 'list'"},
        {"{{ ['a', 'b']|sum(start='') }}",
         "ERROR: sum() can't sum strings [use ''.join(seq) instead]"},
        {"{{ rows|sort(attribute='name.x') }}", "[{'id': 1, 'name': 'b', 'n': 3}, {'id': 2, "
                                                "'name': 'a', 'n': 1}, {'id': 3, 'name': 'c', "
                                                "'n': 2}]"},
        {"{{ [{'t': ['x', 'y']}, {'t': ['z']}]|sort(attribute='t.1') }}",
         "ERROR: list object has no element 1"},
    };
    expectRenders(cases);
}
