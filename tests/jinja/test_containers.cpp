/*
 * Renders templates that call the changing methods of lists and dicts, printing both what each
 * call returns and what the container holds afterwards. The first two tests go through the methods
 * and their errors, the third checks who sees a change, and the last checks when containers are
 * freed. That one uses the engine directly, with a Probe object whose destructor reports the
 * release. The cases in a table run their calls from left to right, so each expected part depends
 * on the calls before it.
 */
#include "jinja/fixture.h"

// Lists and dicts that templates change in place. Expected texts are what
// Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(ContainerTest, ListMethodsChangeTheListAndReturnWhatPythonReturns)
{
    // Positions follow Python: insert(-1, 8) puts 8 before the last item, turning [9, 3, 1, 2, 5,
    // 4] into [9, 3, 1, 2, 5, 8, 4], and insert(100, 7) is cut back to the end, whereas pop(5) on
    // a list of one fails. remove(1) takes out the first equal item, not the item at index 1. The
    // sort method puts 'A' before 'a' by character code, and extend takes a text by characters and
    // a dict by keys.
    static const Case cases[] = {
        {"{% set l = [3, 1] %}{{ l.append(2) }}|{{ l.extend([5, 4]) }}|{{ l.insert(0, 9) }}|{{ "
         "l.insert(-1, 8) }}|{{ l.insert(100, 7) }}|{{ l }}|{{ l.pop() }}|{{ l.pop(0) }}|{{ "
         "l.pop(-2) }}|{{ l.remove(1) }}|{{ l }}|{{ l.reverse() }}|{{ l }}|{{ l.sort() }}|{{ l "
         "}}|{{ l.sort(reverse=true) }}|{{ l }}|{{ l.clear() }}|{{ l }}",
         "None|None|None|None|None|[9, 3, 1, 2, 5, 8, 4, 7]|7|9|8|None|[3, 2, 5, 4]|None|[4, 5, 2, "
         "3]|None|[2, 3, 4, 5]|None|[5, 4, 3, 2]|None|[]"},
        {"{% set l = ['b', 'A', 'a'] %}{{ l.sort() }}{{ l }}|{% set l2 = [1, 2, 1] %}{{ "
         "l2.remove(1) }}{{ l2 }}|{{ l2.count(2) }}|{{ l2.index(1) }}|{% set l3 = [] %}{{ "
         "l3.extend('ab') }}{{ l3.extend({'k': 1}) }}{{ l3 }}",
         "None['A', 'a', 'b']|None[2, 1]|1|1|NoneNone['a', 'b', 'k']"},
        {"{% set l = [] %}{{ l.pop() }}", "ERROR: pop from empty list"},
        {"{% set l = [1] %}{{ l.pop(5) }}", "ERROR: pop index out of range"},
        {"{% set l = [1] %}{{ l.remove(2) }}", "ERROR: list.remove(x): x not in list"},
        {"{% set l = [1, 'a'] %}{{ l.sort() }}",
         "ERROR: '<' not supported between instances of 'str' and 'int'"},
        {"{% set l = [1] %}{{ l.append() }}",
         "ERROR: list.append() takes exactly one argument (0 given)"},
        {"{% set l = [1] %}{{ l.sort(1) }}", "ERROR: sort() takes no positional arguments"},
        {"{% set l = [1] %}{{ l.extend(5) }}", "ERROR: 'int' object is not iterable"},
        {"{% set l = [1] %}{{ l.insert('a', 1) }}",
         "ERROR: 'str' object cannot be interpreted as an integer"},
        {"{{ (1, 2).append(3) }}", "ERROR: 'tuple object' has no attribute 'append'"},
    };
    expectRenders(cases);
}

TEST(ContainerTest, DictMethodsChangeTheDictAndReturnWhatPythonReturns)
{
    // popitem takes the pair inserted last, here ('e', 5). setdefault leaves a key that exists
    // alone, so 'b' keeps 2, and stores None when no default is given. update takes a dict, a list
    // of pairs, keywords, or pairs and keywords together. The quotes in the errors of pop and
    // popitem are part of the message, as Python prints a KeyError.
    static const Case cases[] = {
        {"{% set d = {'a': 1} %}{{ d.update({'b': 2}) }}|{{ d.update(c=3) }}|{{ d.update([('d', "
         "4)], e=5) }}|{{ d }}|{{ d.pop('a') }}|{{ d.pop('zz', 'dflt') }}|{{ d.popitem() }}|{{ "
         "d.setdefault('b', 9) }}|{{ d.setdefault('f') }}|{{ d.setdefault('g', 6) }}|{{ d }}|{{ "
         "d.clear() }}|{{ d }}",
         "None|None|None|{'a': 1, 'b': 2, 'c': 3, 'd': 4, 'e': 5}|1|dflt|('e', 5)|2|None|6|{'b': "
         "2, 'c': 3, 'd': 4, 'f': None, 'g': 6}|None|{}"},
        {"{% set d = {} %}{{ d.pop('x') }}", "ERROR: 'x'"},
        {"{% set d = {} %}{{ d.popitem() }}", "ERROR: 'popitem(): dictionary is empty'"},
        {"{% set d = {} %}{{ d.pop() }}", "ERROR: pop expected at least 1 argument, got 0"},
        {"{% set d = {} %}{{ d.setdefault([1], 2) }}", "ERROR: unhashable type: 'list'"},
        {"{% set d = {} %}{{ d.update({'a': 1}, {'b': 2}) }}",
         "ERROR: update expected at most 1 argument, got 2"},
        {"{% set d = {} %}{{ d.update(1) }}", "ERROR: 'int' object is not iterable"},
    };
    expectRenders(cases);
}

// One list or dict under two names, in a namespace, a macro argument, a
// tuple or the render variables is one object, changed for every holder.
TEST(ContainerTest, ListsAndDictsAreSharedAsPythonSharesThem)
{
    // A list literal makes a new list each time it is evaluated, so the loop prints [1] and [2],
    // and the sort filter returns a new list, so words keeps its three items while s has four. A
    // missing name is not the same object as itself on a second read. A container met again inside
    // itself prints as [...] or {...}. l == l is True as one object, but two lists that each hold
    // themselves can be compared without end, hence the recursion error.
    static const Case cases[] = {
        {"{% set a = [] %}{% set b = a %}{{ b.append(1) }}{{ a }}|{{ a is sameas b }}|{{ a is "
         "sameas [1] }}|{{ a == [1] }}|{% set d = {} %}{% set e = d %}{{ e.update(x=1) }}{{ d "
         "}}|{{ d is sameas e }}|{{ d is sameas {'x': 1} }}",
         "None[1]|True|False|True|None{'x': 1}|True|False"},
        {"{{ undef is sameas undef }}|{{ undef is sameas none }}|{{ row.x is sameas row.x }}|{{ "
         "none is sameas none }}",
         "False|False|False|True"},
        {"{% set ns = namespace(items=[]) %}{% for r in rows %}{% set _ = ns.items.append(r.name) "
         "%}{% endfor %}{{ ns.items }}|{% set acc = [] %}{% for r in rows %}{{ acc.append(r.id) or "
         "'' }}{% endfor %}{{ acc }}|{% set t = {} %}{% for r in rows %}{% set _ = "
         "t.update({r.name: r.n}) %}{% endfor %}{{ t }}",
         "['b', 'a', 'c']|[1, 2, 3]|{'b': 3, 'a': 1, 'c': 2}"},
        {"{% macro add(x) %}{{ x.append(1) }}{% endmacro %}{% set l = [] %}{{ add(l) }}{{ add(l) "
         "}}{{ l }}|{% set t = (1, [2]) %}{{ t[1].append(3) }}{{ t }}|{% set s = words|sort %}{{ "
         "s.append('x') }}{{ words }}{{ s|length }}",
         "NoneNone[1, 1]|None(1, [2, 3])|None['alfa', 'beta', 'gamma']4"},
        {"{% for x in [1, 2] %}{% set l = [] %}{{ l.append(x) }}{{ l }}{% endfor %}|{% set rows2 = "
         "rows %}{{ rows2[0].update(id=9) }}{{ rows[0].id }}|{% set m = {'k': []} %}{{ "
         "m.k.append(1) }}{{ m }}",
         "None[1]None[2]|None9|None{'k': [1]}"},
        {"{% set l = [] %}{{ l.append(l) }}{{ l }}|{{ l == l }}|{{ l|length }}|{% set d = {} %}{{ "
         "d.update(a=d) }}{{ d }}|{% set m = [1] %}{{ m.append({'m': m}) }}{{ m }}",
         "None[[...]]|True|1|None{'a': {...}}|None[1, {'m': [...]}]"},
        {"{% set a = [] %}{{ a.append(a) }}{% set b = [] %}{{ b.append(b) }}{{ a == b }}",
         "ERROR: maximum recursion depth exceeded in comparison"},
    };
    expectRenders(cases);
}

namespace {

// Notes when the last holder lets it go.
class Probe : public jinja::Object {
public:
    // Keeps a reference to the caller's flag, so the flag has to outlive the probe.
    explicit Probe(bool& released)
        : released(released)
    {
    }
    ~Probe() override { released = true; }
    QString typeName() const override { return QStringLiteral("Probe"); }

private:
    bool& released;
};

} // namespace

// A list or dict that holds itself is freed when the render ends, unless
// the caller's own data holds it: that stays as the template left it.
TEST(ContainerTest, ContainersHoldingThemselvesAreFreedAfterTheRender)
{
    const jinja::Environment env;
    // Declared outside the block below, so it is still there when the probe is destroyed.
    bool released = false;
    const jinja::Value data = jinja::Value::list({});
    {
        jinja::Dict vars;
        vars.insert(QStringLiteral("probe"), jinja::Value(std::make_shared<Probe>(released)));
        vars.insert(QStringLiteral("data"), data);
        // l holds the probe and itself, and d holds itself and l, so counting references alone
        // would never free them. The three calls print None each, and data, now holding itself,
        // has length 1.
        const auto tmpl = env.fromString(QStringLiteral(
            "{% set l = [probe] %}{{ l.append(l) }}{% set d = {} %}{{ d.update(d=d, l=l) }}"
            "{{ data.append(data) }}{{ data|length }}"));
        EXPECT_EQ(tmpl->render(vars).toStdString(), "NoneNoneNone1");
    }
    // The variables and the template are gone by now, so a flag still false would mean that the
    // cycle kept the probe.
    EXPECT_TRUE(released);
    // An ASSERT, since front() on an empty list is undefined behaviour.
    ASSERT_EQ(data.items().size(), 1u);
    EXPECT_TRUE(data.items().front().isSameObject(data));
    // Emptying the list drops its reference to itself, which would otherwise keep it alive after
    // the test.
    data.mutableItems().clear(); // the test's own cycle
}
