/*
 * Covers filters and tests whose results hinge on lengths, grouping, number parsing or argument
 * types, by rendering templates and comparing them with fixed texts. An expected text that starts
 * with "ERROR: " stands for a render that fails, with the message after the prefix. Many cases sit
 * right at a limit, such as 999 and 1000 bytes or a text just inside the leeway, so a small change
 * to an input can move it to the other side and test something else.
 */
#include "jinja/fixture.h"

// Expected texts are what Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(FilterTest, TruncateKeepsWholeWordsWithinTheLeeway)
{
    // Text is cut only when it is longer than length plus leeway, which is 5 by default. The 15
    // characters of 'foo bar baz qux' exceed 9 + 5 but fit in 11 + 5. The end mark counts towards
    // the length: 9 leaves 6 characters, 'foo ba', and dropping the broken word leaves 'foo'. With
    // the default length of 255, 400 characters are cut to 252, lose the final space and gain
    // three dots, giving 254, while 260 characters stay whole.
    static const Case cases[] = {
        {"{{ 'foo bar baz qux'|truncate(9) }}|{{ 'foo bar baz qux'|truncate(9, true) }}|{{ 'foo "
         "bar baz qux'|truncate(11) }}|{{ 'foo bar baz qux'|truncate(11, false, '...', 0) }}",
         "foo...|foo ba...|foo bar baz qux|foo bar..."},
        {"{{ 'zażółć gęślą jaźń'|truncate(10, leeway=0) }}|{{ 'zażółć gęślą jaźń'|truncate(10, "
         "killwords=true, end='…', leeway=0) }}|{{ 'abcdefghijklmnop'|truncate(10, leeway=0) }}|{{ "
         "' abcdefghijklmnop'|truncate(10, leeway=0) }}|{{ 'abc def'|truncate(3, end='', leeway=0) "
         "}}",
         "zażółć...|zażółć gę…|abcdefg...|...|abc"},
        {"{{ ('x ' * 200)|truncate|length }}|{{ ('x ' * 130)|truncate|length }}|{{ "
         "undefined_name|truncate }}",
         "254|260|"},
        {"{{ 'abcdef'|truncate(2) }}", "ERROR: expected length >= 3, got 2"},
        {"{{ 'abcdef'|truncate(3, leeway=-1) }}", "ERROR: expected leeway >= 0, got -1"},
    };
    expectRenders(cases);
}

TEST(FilterTest, WordwrapWrapsEachLineOnItsOwn)
{
    // An overlong word first fills the room left on the current row, so 'Kons' joins 'Słowo' to
    // make 10 characters; with breaking off it gets a row to itself. A tab counts as one
    // character, so 'a', tab, 'b' fits a width of 3. Existing line breaks are kept, empty lines
    // included, but come out as plain newlines.
    static const Case cases[] = {
        {"{{ 'Ala ma kota, a kot ma Alę i psa Burka.'|wordwrap(12) }}",
         "Ala ma kota,\na kot ma Alę\ni psa Burka."},
        {"{{ 'Pierwszy akapit.\\n\\nDrugi akapit jest dłuższy.\\r\\nTrzeci'|wordwrap(10) }}",
         "Pierwszy\nakapit.\n\nDrugi\nakapit\njest\ndłuższy.\nTrzeci"},
        {"{{ 'Słowo Konstantynopolitańczykowianeczka'|wordwrap(10) }}|{{ 'Słowo "
         "Konstantynopolitańczykowianeczka'|wordwrap(10, false) }}",
         "Słowo Kons\ntantynopol\nitańczykow\nianeczka|Słowo\nKonstantynopolitańczykowianeczka"},
        {"{{ 'biało-czerwona flaga'|wordwrap(8) }}|{{ 'biało-czerwona flaga'|wordwrap(8, "
         "break_on_hyphens=false) }}",
         "biało-\nczerwona\nflaga|biało-cz\nerwona\nflaga"},
        {"{{ 'a b c d e f'|wordwrap(3, wrapstring='<br>') }}|{{ 'a\\tb\\tc'|wordwrap(3) }}|{{ "
         "''|wordwrap }}|{{ '   '|wordwrap(2) }}",
         "a b<br>c d<br>e f|a\tb\nc||"},
        {"{{ 'abc'|wordwrap(0) }}", "ERROR: invalid width 0 (must be > 0)"},
        {"{{ undefined_name|wordwrap }}", "ERROR: 'undefined_name' is undefined"},
    };
    expectRenders(cases);
}

// Entities are read last, after tags are removed and spaces collapsed, so an escaped tag survives
// as text and a no-break space is kept. A tag runs from the first opening bracket to the next
// closing one, which is why 'a < b <c d> e' loses its middle. Without a semicolon the longest name
// allowed in that form is taken: '&notin' reads as '&not' plus 'in'.
TEST(FilterTest, StriptagsCollapsesSpaceAndReadsEntities)
{
    // Named references are read as far as HTML 4 has them (see markup.h).
    static const Case cases[] = {
        {"{{ '<p>Ala  ma\\n<b>kota</b></p>  '|striptags }}|{{ 'a<!-- <b> -->b<!-- x' |striptags "
         "}}|{{ 'a < b <c d> e' |striptags }}|{{ html|striptags }}|{{ undefined_name|striptags }}",
         "Ala ma kota|ab<!-- x|a e|&|"},
        {"{{ '&lt;b&gt; &amp; &quot;x&quot; &apos;y&#39; &eacute;&Eacute; &#321;&#x142;&#X141; "
         "a&nbsp;b'|striptags }}",
         "<b> & \"x\" 'y' éÉ ŁłŁ a\u00a0b"},
        {"{{ '&amp &ampx; &copy2026 &notin &notin; &bogus; & ; &#; &#xg; &AMP; &lang;'|striptags "
         "}}",
         "& &x; ©2026 ¬in ∉ &bogus; & ; &#; &#xg; & ⟨"},
        {"{{ "
         "'&#128;&#x9f;&#0;[&#1;]&#13;|&#xd800;&#x110000;&#99999999999999999999;[&#xfffe;]&#65;'|"
         "striptags }}",
         "€Ÿ\ufffd[]\r|\ufffd\ufffd\ufffd[]A"},
    };
    expectRenders(cases);
}

TEST(FilterTest, FilesizeformatUsesDecimalOrBinaryPrefixes)
{
    // The prefix is chosen before rounding, so 999999 shows as 1000.0 kB and not 1.0 MB. The
    // double nearest 1e24 is slightly below 10 to the 24th, so it stays in ZB. Larger values and
    // nan fall through to YB, the last prefix. Below the base the number is cut to an integer, 2.5
    // to 2.
    static const Case cases[] = {
        {"{{ 0|filesizeformat }}|{{ 1|filesizeformat }}|{{ 2|filesizeformat }}|{{ "
         "999|filesizeformat }}|{{ 1000|filesizeformat }}|{{ 1500|filesizeformat }}|{{ "
         "999999|filesizeformat }}|{{ 1000000|filesizeformat }}|{{ 123456789|filesizeformat }}",
         "0 Bytes|1 Byte|2 Bytes|999 Bytes|1.0 kB|1.5 kB|1000.0 kB|1.0 MB|123.5 MB"},
        {"{{ 1023|filesizeformat(true) }}|{{ 1024|filesizeformat(true) }}|{{ "
         "1048576|filesizeformat(binary=true) }}|{{ '2048'|filesizeformat }}|{{ 2.5|filesizeformat "
         "}}|{{ -5|filesizeformat }}|{{ 1e24|filesizeformat }}|{{ 1e30|filesizeformat }}|{{ "
         "'nan'|filesizeformat }}|{{ true|filesizeformat }}",
         "1023 Bytes|1.0 KiB|1.0 MiB|2.0 kB|2 Bytes|-5 Bytes|1000.0 ZB|1000000.0 YB|nan YB|1 Byte"},
        {"{{ 'abc'|filesizeformat }}", "ERROR: could not convert string to float: 'abc'"},
        {"{{ nothing|filesizeformat }}",
         "ERROR: float() argument must be a string or a real number, not 'NoneType'"},
    };
    expectRenders(cases);
}

TEST(FilterTest, GroupbyGivesNamedGroupsSortedByKey)
{
    // Keys that differ only in case share a group, which is named after its first item, here 'B'.
    // With case_sensitive they stay apart and capitals sort first. A group also acts as a pair: it
    // unpacks, takes indexes and equals a plain tuple.
    static const Case cases[] = {
        {"{{ [{'c': 'B', 'n': 1}, {'c': 'a', 'n': 2}, {'c': 'b', 'n': 3}]|groupby('c') }}",
         "[('a', [{'c': 'a', 'n': 2}]), ('B', [{'c': 'B', 'n': 1}, {'c': 'b', 'n': 3}])]"},
        {"{% for g in [{'c': 'B', 'n': 1}, {'c': 'a', 'n': 2}, {'c': 'b', 'n': 3}]|groupby('c', "
         "case_sensitive=true) %}{{ g.grouper }}={{ g.list|map(attribute='n')|join(',') }};{% "
         "endfor %}",
         "B=1;a=2;b=3;"},
        {"{% for city, items in [{'c': 'B', 'n': 1}, {'n': 2}, {'c': 'b', 'n': 3}]|groupby('c', "
         "default='?') %}{{ city }}:{{ items|length }};{% endfor %}",
         "?:1;B:2;"},
        {"{% set g = (rows|groupby('n'))[0] %}{{ g[0] }}|{{ g|length }}|{{ g['grouper'] }}|{{ "
         "g|attr('list')|length }}|{{ g|first }}|{{ g is sequence }}|{{ g == (1, [rows[1]]) }}",
         "1|2|1|1|1|True|True"},
        {"{{ [{'a': {'b': 2}}, {'a': {'b': 1}}]|groupby('a.b')|map(attribute='grouper')|list }}|{{ "
         "[(2, 'x'), (1, 'y'), (2, 'z')]|groupby(0)|map(attribute='list')|list }}|{{ "
         "[]|groupby('x') }}|{{ undefined_name|groupby('x') }}",
         "[1, 2]|[[(1, 'y')], [(2, 'x'), (2, 'z')]]|[]|[]"},
    };
    expectRenders(cases);
}

TEST(FilterTest, SliceMakesColumnsLongestFirst)
{
    // Ten items in 3 columns give 3 each with 1 left over, which goes to the first column. The
    // fill value is added to each column that got no extra item, so an even split of 9 pads all
    // three.
    static const Case cases[] = {
        {"{{ range(10)|slice(3)|list }}|{{ range(10)|slice(3, 'x')|list }}|{{ range(9)|slice(3, "
         "'x')|list }}|{{ range(2)|slice(4)|list }}|{{ 'abc'|slice(2)|list }}|{{ []|slice(2)|list "
         "}}|{{ range(3)|slice(-1)|list }}",
         "[[0, 1, 2, 3], [4, 5, 6], [7, 8, 9]]|[[0, 1, 2, 3], [4, 5, 6, 'x'], [7, 8, 9, 'x']]|[[0, "
         "1, 2, 'x'], [3, 4, 5, 'x'], [6, 7, 8, 'x']]|[[0], [1], [], []]|[['a', 'b'], ['c']]|[[], "
         "[]]|[]"},
        {"{% for column in words|slice(2) %}<ul>{% for w in column %}<li>{{ w }}{% endfor "
         "%}</ul>{% endfor %}",
         "<ul><li>alfa<li>beta</ul><ul><li>gamma</ul>"},
        {"{{ range(3)|slice(0)|list }}", "ERROR: integer division or modulo by zero"},
    };
    expectRenders(cases);
}

TEST(FilterTest, EvenAndOddTakeAnyNumber)
{
    // The remainder takes the sign of the divisor, so -3 modulo 2 is 1 and odd. On a string the
    // same operator formats text, hence the odd error message.
    static const Case cases[] = {
        {"{{ 4.0 is even }}|{{ 3.0 is odd }}|{{ -3 is odd }}|{{ -4 is even }}|{{ 2.5 is odd }}|{{ "
         "true is odd }}|{{ 7.5 is divisibleby 2.5 }}",
         "True|True|True|True|False|True|True"},
        {"{{ 'a' is even }}", "ERROR: not all arguments converted during string formatting"},
    };
    expectRenders(cases);
}

TEST(FilterTest, IntReadsTheBaseAsPythonDoes)
{
    // A base int() refuses leaves the text to be read as a float.
    static const Case cases[] = {
        {"{{ '1'|int(0, 'x') }}|{{ '1'|int(0, 37) }}|{{ 'z'|int(0, 36) }}|{{ '2.5'|int(0, 1) }}|{{ "
         "'010'|int(0, 0) }}|{{ '000'|int(-1, 0) }}|{{ '0x1A'|int(0, 0) }}|{{ '-0b101'|int(0, 0) "
         "}}|{{ '10'|int(0, 8) }}|{{ '0o17'|int(0, 8) }}",
         "1|1|35|2|10|0|26|-5|8|15"},
    };
    // In base 0 the prefix sets the base. '010' is refused there for its leading zero and reads as
    // 10 through float, while '000' is a valid zero and not the default -1.
    expectRenders(cases);
}

// Neither 2.5 nor the string '2' is converted to an integer for these parameters.
TEST(FilterTest, ArgumentsThatMustBeIntegersRaiseTemplateErrors)
{
    // Jinja2 fails on each of these too, with its own messages, except that
    // batch('x') puts everything in one row there.
    static const Case cases[] = {
        {"{{ 'aaa'|replace('a', 'b', 'x') }}",
         "ERROR: 'str' object cannot be interpreted as an integer"},
        {"{{ 2.5|round('x') }}", "ERROR: 'str' object cannot be interpreted as an integer"},
        {"{{ range(5)|batch('x') }}", "ERROR: 'str' object cannot be interpreted as an integer"},
        {"{{ 'x'|indent(2.5) }}", "ERROR: "},
        {"{{ 'abc'|truncate('x') }}", "ERROR: "},
        {"{{ range(3)|slice('2')|list }}", "ERROR: "},
        {"{{ 'abc'|wordwrap(2.5) }}", "ERROR: "},
    };
    expectRenders(cases);
}
