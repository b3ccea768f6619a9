/*
 * Checks how template source is split and parsed: delimiters, comments, raw sections, whitespace
 * marks, syntax error messages and the handling of the final newline. The first three tests go
 * through expectRenders and compare output or an error message. The last two build an Environment
 * and call fromString themselves, because they need the error object's line and template name, or
 * exact control over the trailing newlines. Parsing takes place in fromString, so a syntax error
 * appears before anything is rendered.
 */
#include "jinja/fixture.h"

// Expected texts are what Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(SyntaxTest, DelimitersCommentsAndRaw)
{
    // A closing delimiter inside a string literal or a nested dictionary must not end the
    // expression, as with '}}' and the two braces that close {'a': {'b': 1}}. A single brace is
    // ordinary text. Minus marks on raw and endraw strip on both of their sides, so the spaces
    // inside the raw section go as well.
    static const Case cases[] = {
        {"a{# a comment #}b{#- stripped -#}  c {# multi\nline #}d", "abc d"},
        {"{% raw %}{{ not rendered }}{% if %}{% endraw %}|{%- raw -%}  {{ x }}  {%- endraw -%}  |",
         "{{ not rendered }}{% if %}|{{ x }}|"},
        {"{{ {'a': {'b': 1}} }}|{{ '}}' }}|{{ \"{%\" }}|{ {x} }|{",
         "{'a': {'b': 1}}|}}|{%|{ {x} }|{"},
        {"{{+ 1 }}|{%+ if true +%}t{%+ endif +%}|", "1|t|"},
    };
    expectRenders(cases);
}

TEST(SyntaxTest, WhitespaceControl)
{
    // A minus mark strips all whitespace on its side, line breaks included, but only from template
    // text: the value ' x ' keeps its spaces. Without a mark the newline after a block tag stays,
    // so x, y and z end up with an empty line between them.
    static const Case cases[] = {
        {"<ul>\n  {%- for w in words %}\n  <li>{{ w }}</li>\n  {%- endfor %}\n</ul>",
         "<ul>\n  <li>alfa</li>\n  <li>beta</li>\n  <li>gamma</li>\n</ul>"},
        {"a   {{- 1 -}}   b", "a1b"},
        {"x\n{% if true %}\ny\n{% endif %}\nz", "x\n\ny\n\nz"},
        {"a {%- if true -%} b {%- endif -%} c", "abc"},
        {" {{- ' x ' -}} |{{ 'y' -}}\n   z", " x |yz"},
        {"line1\n{#- gone #}\nline2", "line1\nline2"},
    };
    expectRenders(cases);
}

TEST(SyntaxTest, SyntaxErrorsCarryTheLine)
{
    // An unknown filter is normally refused while parsing. Inside an if block or an inline
    // condition the refusal waits until that branch runs: the false branch gives "ok", and the
    // inline else that does run raises the message ending in "found.". The offset in "at 3" counts
    // from zero: two braces and a space come before the quote.
    static const Case cases[] = {
        {"{{ 1 +", "ERROR: unexpected 'end of template'"},
        {"first\n{% if true %}\nsecond",
         "ERROR: Unexpected end of template. Jinja was looking for the following tags: 'elif' or "
         "'else' or 'endif'. The innermost block that needs to be closed is 'if'."},
        {"{% for x in words %}{% endif %}",
         "ERROR: Encountered unknown tag 'endif'. Jinja was looking for the following tags: "
         "'endfor' or 'else'. The innermost block that needs to be closed is 'for'."},
        {"{% unknowntag %}", "ERROR: Encountered unknown tag 'unknowntag'."},
        {"{{ x | nosuchfilter }}", "ERROR: No filter named 'nosuchfilter'."},
        {"{% if false %}{{ x | nosuchfilter }}{% endif %}ok", "ok"},
        {"{{ 'x' if false else x | nosuchfilter }}ok",
         "ERROR: No filter named 'nosuchfilter' found."},
        {"{{ x is nosuchtest }}", "ERROR: No test named 'nosuchtest'."},
        {"{{ .5 }}", "ERROR: unexpected '.'"},
        {"{{ 'unterminated }}", "ERROR: unexpected char \"'\" at 3"},
        {"{{ (1, 2] }}", "ERROR: unexpected ']', expected ')'"},
        {"{{ a.}}", "ERROR: expected name or number"},
        {"{% set 1 = 2 %}", "ERROR: can't assign to 'const'"},
        {"{% macro m(a=1, b) %}{% endmacro %}",
         "ERROR: non-default argument follows default argument"},
        {"{% block a %}{% endblock %}{% block a %}{% endblock %}",
         "ERROR: block 'a' defined twice"},
        {"{# never closed", "ERROR: Missing end of comment tag"},
        {"{% raw %}never closed", "ERROR: Missing end of raw directive"},
        {"{% for x in words %}{% extends \"base\" %}{% endfor %}",
         "ERROR: cannot use extend from a non top-level scope"},
        {"{{ x }} {{ y", "ERROR: unexpected end of template, expected 'end of print statement'."},
    };
    expectRenders(cases);
}

TEST(SyntaxTest, SyntaxErrorsNameTheLineJinja2Names)
{
    struct LineCase {
        const char* source;
        int line;
    };
    const LineCase cases[] = {
        {"first\n{% if true %}\nsecond", 2},
        {"a\n\n{% for x in y %}\n{% endif %}", 4},
        {"x\r\ny\r\n{{ 1 +\n}}", 4},
        {"{# c\nc #}\n{{ x | nosuch }}", 3},
        {"a\n{% raw %}\n\n{{ x }}\n{% endraw %}\n{% set 1 = 2 %}", 6},
    };
    const jinja::Environment env;
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.source);
        try {
            env.fromString(QString::fromUtf8(c.source), QStringLiteral("t.txt"));
            // Reached when fromString returns normally. ADD_FAILURE records this and lets the
            // remaining cases run.
            ADD_FAILURE() << "no syntax error";
        } catch (const jinja::TemplateSyntaxError& error) {
            EXPECT_EQ(error.line(), c.line);
            EXPECT_EQ(error.templateName(), "t.txt");
        }
    }
}

TEST(SyntaxTest, OneFinalNewlineIsDropped)
{
    // Line ends are normalised first and then a single newline is removed: "a\r\n\r\n" becomes
    // "a\n\n" and then "a\n", and three final newlines leave two.
    const jinja::Environment env;
    EXPECT_EQ(env.fromString("a\n")->render(), "a");
    EXPECT_EQ(env.fromString("a\r\n\r\n")->render(), "a\n");
    EXPECT_EQ(env.fromString("{{ 'x' }}\n\n\n")->render(), "x\n\n");
}
