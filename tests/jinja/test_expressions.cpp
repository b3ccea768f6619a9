/*
 * Renders small expressions and compares the printed text, covering literals, operators, lookups,
 * methods, formatting and errors. The names row, rows, words, count and nothing come from the
 * fixture, while undef and undefined_name are left unset on purpose. Most cases put several
 * expressions in one template with a bar between them, so one mismatch fails the whole case. An
 * error ends the render, so each expected ERROR has a template of its own.
 */
#include "jinja/fixture.h"

// Expected texts are what Jinja2 3.1 renders for the same templates, except
// where the engine deliberately differs: integers are 64-bit, and a result
// beyond that range is an error instead of a wider number.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(ExpressionTest, Literals)
{
    // Floats print as Python's repr does: 1e3 as 1000.0, but 1e16 and 1.5e-5 with an exponent of
    // at least two digits. A number too large for a double becomes inf, one too small 0.0. None
    // prints its name, while an undefined name prints nothing. Inside a list, strings are quoted,
    // with double quotes when they hold just an apostrophe; the no-break space is escaped but ą is
    // not.
    static const Case cases[] = {
        {"{{ 1 }}|{{ -3 }}|{{ 1.5 }}|{{ 2.0 }}|{{ 1e3 }}|{{ 1_000 }}|{{ 0x1F }}|{{ 0o17 }}|{{ "
         "0b101 }}|{{ 0.1 + 0.2 }}|{{ 1.5e-5 }}|{{ 1e16 }}|{{ 1E2 }}",
         "1|-3|1.5|2.0|1000.0|1000|31|15|5|0.30000000000000004|1.5e-05|1e+16|100.0"},
        {"{{ 1e999 }}|{{ 333e3333333333333333333333 }}|{{ 5e-3333333333333333333333 }}",
         "inf|inf|0.0"},
        {"{{ 'a' \"b\" 'c' }}|{{ 'it\\'s' }}|{{ \"tab\\there\" }}|{{ '\\x41\\u0105' }}|{{ "
         "'back\\\\slash' }}|{{ '\\d' }}",
         "abc|it's|tab\there|Aą|back\\slash|\\d"},
        {"{{ true }}|{{ True }}|{{ false }}|{{ none }}|{{ None }}|{{ nothing }}|{{ undefined_name "
         "}}|",
         "True|True|False|None|None|None||"},
        {"{{ [1, 'a', none, true, 1.5, [2]] }}|{{ (1,) }}|{{ (1, 2) }}|{{ () }}|{{ {'a': 1, 'b': "
         "[none]} }}|{{ {} }}",
         "[1, 'a', None, True, 1.5, [2]]|(1,)|(1, 2)|()|{'a': 1, 'b': [None]}|{}"},
        {"{{ ['a\\xa0', \"it's\", 'say \"hi\"', 'both \\' \"', 'ą', 'new\\nline'] }}",
         "['a\\xa0', \"it's\", 'say \"hi\"', 'both \\' \"', 'ą', 'new\\nline']"},
        {"{{ row }}", "{'id': 7, 'name': 'Kowalski', 'VAT': '23', 'price': '12,5', 'empty': '', "
                      "'nothing': None}"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, Arithmetic)
{
    // Two results differ from Python, because Jinja2 groups them otherwise: 2 ** 3 ** 2 is (2 **
    // 3) ** 2, so 64 and not 512, and -2 ** 2 is (-2) ** 2, so 4 and not -4. Floor division rounds
    // down, giving -4 for -7 // 2, and a remainder takes the sign of the divisor: -7 % 3 is 2 and
    // 7 % -3 is -2.
    static const Case cases[] = {
        {"{{ 7 / 2 }}|{{ 6 / 3 }}|{{ 7 // 2 }}|{{ -7 // 2 }}|{{ 7 % 3 }}|{{ -7 % 3 }}|{{ 7 % -3 "
         "}}|{{ 7.5 // 2 }}|{{ -7.5 % 2 }}",
         "3.5|2.0|3|-4|1|2|-2|3.0|0.5"},
        {"{{ 2 ** 10 }}|{{ 2 ** 3 ** 2 }}|{{ 2 ** -1 }}|{{ 2.0 ** 2 }}|{{ (-8) ** 2 }}|{{ -2 ** 2 "
         "}}",
         "1024|64|0.5|4.0|64|4"},
        {"{{ 1 + 2 * 3 }}|{{ (1 + 2) * 3 }}|{{ 10 - 2 - 3 }}|{{ 1 + 1.5 }}|{{ true + 1 }}|{{ 'ab' "
         "* 3 }}|{{ 2 * [1] }}|{{ 'x' * -1 }}",
         "7|9|5|2.5|2|ababab|[1, 1]|"},
        {"{{ 'a' ~ 1 ~ none ~ 2.5 ~ true ~ undefined_name ~ [1] }}", "a1None2.5True[1]"},
        {"{{ 'a' + 'b' }}|{{ [1] + [2, 3] }}|{{ (1,) + (2,) }}", "ab|[1, 2, 3]|(1, 2)"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, ComparisonsAndLogic)
{
    // A chain compares neighbours: 3 > 2 > 2 is 3 > 2 and 2 > 2, so False. and and or return one
    // of their operands, not a truth value. An if without else gives an undefined value, which
    // prints nothing. '0' and (0,) count as true because they are not empty, whatever they hold.
    static const Case cases[] = {
        {"{{ 1 == 1.0 }}|{{ 1 != 2 }}|{{ 'a' < 'b' }}|{{ 2 >= 2.0 }}|{{ 1 < 2 < 3 }}|{{ 3 > 2 > 2 "
         "}}|{{ [1, 2] < [1, 3] }}|{{ none == none }}|{{ 1 == '1' }}|{{ true == 1 }}",
         "True|True|True|True|True|False|True|True|False|True"},
        {"{{ 'b' in 'abc' }}|{{ 2 in [1, 2] }}|{{ 'id' in row }}|{{ 'x' not in row }}|{{ 3 not in "
         "[1, 2] }}|{{ 'a' in undefined_name }}",
         "True|True|True|True|True|False"},
        {"{{ 1 and 2 }}|{{ 0 and 2 }}|{{ 0 or 'x' }}|{{ '' or [] }}|{{ not 0 }}|{{ not 'a' }}|{{ "
         "none or 'd' }}|{{ not undefined_name }}",
         "2|0|x|[]|True|False|d|True"},
        {"{{ 'yes' if count > 2 else 'no' }}|{{ 'yes' if count > 5 else 'no' }}|{{ 'a' if false "
         "}}|{{ 'x' if 0 else 'y' if 1 else 'z' }}",
         "yes|no||y"},
        {"{{ 'x' if [] }}{{ 'y' if {} }}{{ 'z' if '0' }}{{ 'w' if 0.0 }}{{ 'v' if none }}{{ 'u' if "
         "(0,) }}",
         "zu"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, AttributesItemsAndSlices)
{
    // A missing key and an index past the end, as in words[5], give an undefined value and print
    // nothing, but a key holding none prints None. row['items'] finds no such key and falls back
    // to the method, so it is defined. Strings are indexed by character, not by byte.
    static const Case cases[] = {
        {"{{ row.name }}|{{ row['name'] }}|{{ row.missing }}|{{ row.nothing }}|{{ rows.0.name "
         "}}|{{ rows[1]['n'] }}|{{ rows[-1].id }}|{{ words[5] }}|",
         "Kowalski|Kowalski||None|b|1|3||"},
        {"{{ 'abcdef'[1:3] }}|{{ 'abcdef'[::-1] }}|{{ 'abcdef'[-2:] }}|{{ words[1:] }}|{{ "
         "words[:-1] }}|{{ words[::2] }}|{{ (1, 2, 3)[1:] }}|{{ 'ąść'[1] }}",
         "bc|fedcba|ef|['beta', 'gamma']|['alfa', 'beta']|['alfa', 'gamma']|(2, 3)|ś"},
        {"{{ row.items() | list }}|{{ row.keys() | list }}|{{ row.values() | list }}",
         "[('id', 7), ('name', 'Kowalski'), ('VAT', '23'), ('price', '12,5'), ('empty', ''), "
         "('nothing', None)]|['id', 'name', 'VAT', 'price', 'empty', 'nothing']|[7, 'Kowalski', "
         "'23', '12,5', '', None]"},
        {"{{ row.items() }}|{{ row.keys() }}",
         "dict_items([('id', 7), ('name', 'Kowalski'), ('VAT', '23'), ('price', '12,5'), ('empty', "
         "''), ('nothing', None)])|dict_keys(['id', 'name', 'VAT', 'price', 'empty', 'nothing'])"},
        {"{{ row.get('name') }}|{{ row.get('zzz') }}|{{ row.get('zzz', 'dflt') }}|{{ row['items'] "
         "is defined }}",
         "Kowalski|None|dflt|True"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, MethodsOfStringsMapsAndLists)
{
    // A split with a separator keeps empty parts, while one without it treats a run of spaces as a
    // single gap and ignores the ends. A count limits the splits from the left, or from the right
    // for rsplit. find counts from zero, so the first n in 'banana' is at 2.
    static const Case cases[] = {
        {"{{ ' Ala ma '.strip() }}|{{ 'xxAlaxx'.strip('x') }}|{{ 'Ala'.upper() }}|{{ 'ALA'.lower() "
         "}}|{{ 'a-b-c'.replace('-', '+') }}|{{ 'a-b-c'.replace('-', '', 1) }}",
         "Ala ma|Ala|ALA|ala|a+b+c|ab-c"},
        {"{{ 'a,b,,c'.split(',') }}|{{ '  a  b  '.split() }}|{{ 'a b c'.split(' ', 1) }}|{{ "
         "'a,b,c'.rsplit(',', 1) }}|{{ 'faktura.txt'.startswith('fak') }}|{{ "
         "'x.html'.endswith(('.txt', '.html')) }}",
         "['a', 'b', '', 'c']|['a', 'b']|['a', 'b c']|['a,b', 'c']|True|True"},
        {"{{ 'ala'.capitalize() }}|{{ 'ala ma KOTA'.title() }}|{{ ', '.join(words) }}|{{ "
         "'banana'.count('a') }}|{{ 'banana'.find('n') }}|{{ '42'.zfill(5) }}|{{ 'ab'.center(6, "
         "'*') }}|{{ '12'.isdigit() }}",
         "Ala|Ala Ma Kota|alfa, beta, gamma|3|2|00042|**ab**|True"},
        {"{{ [1, 2, 1].count(1) }}|{{ words.index('beta') }}", "2|1"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, PythonFormatting)
{
    // 2.675 gives 2.67 because the nearest double lies just below it. In {:.3g} the exponent of
    // 1234.5, which is 3, reaches the precision, so the result is 1.23e+03. The sign counts
    // towards the width: %05d turns -42 into -0042. {:#o} writes the prefix 0o, while a plain %o
    // does not.
    static const Case cases[] = {
        {"{{ '{} i {}'.format('A', 'B') }}|{{ '{0}{1}{0}'.format('x', 'y') }}|{{ "
         "'{name}!'.format(name='Jan') }}|{{ '{:.2f}'.format(2.675) }}|{{ "
         "'{:,.2f}'.format(1234567.891) }}|{{ '{:>5}|{:<5}|{:^5}'.format('a', 'b', 'c') }}",
         "A i B|xyx|Jan!|2.67|1,234,567.89|    a|b    |  c  "},
        {"{{ '{:05d}|{:+d}|{:x}|{:#o}|{:e}|{:%}|{:.3g}|{!r}|{:_}'.format(42, 5, 255, 8, 12345.678, "
         "0.5, 1234.5, 'q', 10**6) }}",
         "00042|+5|ff|0o10|1.234568e+04|50.000000%|1.23e+03|'q'|1_000_000"},
        {"{{ '%s: %d zł' % ('Suma', 12) }}|{{ '%.2f' % 2.675 }}|{{ '%5.1f|%-5s|%05d' % (3.14159, "
         "'ab', -42) }}|{{ '%(a)s-%(b)s' % {'a': 1, 'b': 2} }}|{{ '%x %o %e %g %%' % (255, 8, "
         "1234.5, 0.00001) }}",
         "Suma: 12 zł|2.67|  3.1|ab   |-0042|1-2|ff 10 1.234500e+03 1e-05 %"},
    };
    expectRenders(cases);
}

// Undefined is one value and a mapping without keys to `%`, as Jinja2's
// undefined is to Python; any other operator with it fails.
TEST(ExpressionTest, PercentFormatsUndefinedAsPythonDoes)
{
    // As a mapping, undefined may be left unused, so 'x' % undef is x. As one value it fills a
    // single %s with empty text, padded to five spaces by %5s, and leaves the second %s of '%s %s'
    // without an argument. Formats that need a number fail, %x with a message of its own. In the
    // last case the lookup of deeper fails before % is reached.
    static const Case cases[] = {
        {"{{ '%s' % undef }}|{{ '[%5s]' % undef }}|{{ '%r' % undef }}|{{ 'x' % undef }}|{{ '%%' % "
         "undef }}|{{ '%s|%r' % (undef, undef) }}|{{ '%s %s' % (1, row.missing) }}|{{ "
         "'%s'|format(undef) }}|{{ undef|format }}|{{ ('%s'|safe) % undef }}",
         "|[     ]|Undefined|x|%||Undefined|1 |||"},
        {"{{ '%d' % undef }}", "ERROR: 'undef' is undefined"},
        {"{{ '%.2f' % (undef,) }}", "ERROR: 'undef' is undefined"},
        {"{{ '%x' % undef }}", "ERROR: %x format: an integer is required, not Undefined"},
        {"{{ '%s %s' % undef }}", "ERROR: not enough arguments for format string"},
        {"{{ '%(a)s' % undef }}", "ERROR: 'undef' is undefined"},
        {"{{ undef % 2 }}", "ERROR: 'undef' is undefined"},
        {"{{ undef % undef }}", "ERROR: 'undef' is undefined"},
        {"{{ 1 % undef }}", "ERROR: 'undef' is undefined"},
        {"{{ [1] % undef }}", "ERROR: 'undef' is undefined"},
        {"{{ undef + 'a' }}", "ERROR: 'undef' is undefined"},
        {"{{ 'a' * undef }}", "ERROR: 'undef' is undefined"},
        {"{{ '%s' % row.missing.deeper }}", "ERROR: 'dict object' has no attribute 'missing'"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, Globals)
{
    // A range prints as a range object until the list filter walks it, and its stop is left out,
    // so range(5, 0, -2) ends at 1.
    static const Case cases[] = {
        {"{{ range(3) }}|{{ range(3) | list }}|{{ range(1, 10, 3) | list }}|{{ range(5, 0, -2) | "
         "list }}",
         "range(0, 3)|[0, 1, 2]|[1, 4, 7]|[5, 3, 1]"},
        {"{{ dict(a=1, b=2) }}|{{ dict({'x': 1}, y=2) }}", "{'a': 1, 'b': 2}|{'x': 1, 'y': 2}"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, IntegerOverflowIsAnErrorNotAWrap)
{
    // The largest value is 9223372036854775807, and each case lands just outside the range: the
    // sum and 2 ** 63 are one above it, the difference is one below the smallest value, and
    // 3037000500 squared is 9223372037000250000.
    static const Case cases[] = {
        {"{{ 9223372036854775807 + 1 }}", "ERROR: integer overflow"},
        {"{{ -9223372036854775807 - 2 }}", "ERROR: integer overflow"},
        {"{{ 3037000500 * 3037000500 }}", "ERROR: integer overflow"},
        {"{{ 2 ** 63 }}", "ERROR: integer overflow"},
    };
    expectRenders(cases);
}

TEST(ExpressionTest, TypeAndUndefinedErrors)
{
    // Reading a missing attribute gives an undefined value that remembers what was missing, so
    // nothing.attr prints nothing and the next step, nothing.attr.deeper, fails with a message
    // about attr. For + the left operand decides the wording, so 1 + 'a' and 'a' + 1 differ.
    static const Case cases[] = {
        {"{{ 1 / 0 }}", "ERROR: division by zero"},
        {"{{ 1 // 0 }}", "ERROR: integer division or modulo by zero"},
        {"{{ 5 % 0 }}", "ERROR: integer modulo by zero"},
        {"{{ 1.0 / 0 }}", "ERROR: float division by zero"},
        {"{{ 1 + 'a' }}", "ERROR: unsupported operand type(s) for +: 'int' and 'str'"},
        {"{{ 'a' + 1 }}", "ERROR: can only concatenate str (not \"int\") to str"},
        {"{{ 1 < 'a' }}", "ERROR: '<' not supported between instances of 'int' and 'str'"},
        {"{{ undefined_name + 1 }}", "ERROR: 'undefined_name' is undefined"},
        {"{{ undefined_name.attr }}", "ERROR: 'undefined_name' is undefined"},
        {"{{ row.missing.deeper }}", "ERROR: 'dict object' has no attribute 'missing'"},
        {"{{ nothing.attr }}|", "|"},
        {"{{ nothing.attr.deeper }}", "ERROR: 'None' has no attribute 'attr'"},
        {"{{ words[7].x }}", "ERROR: list object has no element 7"},
        {"{{ undefined_name() }}", "ERROR: 'undefined_name' is undefined"},
        {"{{ count() }}", "ERROR: 'int' object is not callable"},
        {"{{ 'abc'.nomethod() }}", "ERROR: 'str object' has no attribute 'nomethod'"},
        {"{{ 'a' in 1 }}", "ERROR: argument of type 'int' is not iterable"},
        {"{{ 1 in 'abc' }}", "ERROR: 'in <string>' requires string as left operand, not int"},
        {"{{ {[1]: 2} }}", "ERROR: unhashable type: 'list'"},
    };
    expectRenders(cases);
}

// Jinja2 would try to build these (and exhaust memory); the engine refuses.
TEST(ExpressionTest, ResultsTooLargeForMemoryAreErrors)
{
    // 10 ** 12 fits in 64 bits, so it is the size of the result that is refused, not the number.
    // In '%*d' the width comes from the arguments, here a billion. A range has a limit of its own,
    // which 100000 items still meet, and fails with a different message.
    static const Case cases[] = {
        {"{{ 'x' * 10 ** 12 }}", "ERROR: result too large"},
        {"{{ [1, 2] * 10 ** 9 }}", "ERROR: result too large"},
        {"{{ 'a'.zfill(10 ** 12) }}", "ERROR: result too large"},
        {"{{ '%*d' % (10 ** 9, 1) }}", "ERROR: result too large"},
        {"{{ 'x'|indent(10 ** 12) }}", "ERROR: result too large"},
        {"{{ range(10 ** 9)|list|length }}",
         "ERROR: range too big, maximum size for range is 100000"},
    };
    expectRenders(cases);
}
