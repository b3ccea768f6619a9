/*
 * Checks which values count as Markup and when joining, formatting or printing escapes them, first
 * with autoescape off and then inside autoescape blocks. Since Markup and plain strings can print
 * alike, many expressions append '&' or '<' as a probe: the added character comes out escaped if
 * the value is still Markup and raw if it has become plain text. Filters bind tighter than + and
 * ~, so in '<i>' + html|safe only html is marked safe.
 */
#include "jinja/fixture.h"

// Markup texts and `{% autoescape %}` blocks. Expected texts are what
// Jinja2 3.1 gives for the same templates.

using jinjatest::Case;
using jinjatest::expectRenders;

TEST(MarkupTest, EscapingTwiceEscapesOnceAndMarkupEscapesWhatJoinsIt)
{
    // Escaping leaves Markup as it is, so e twice equals e once, while forceescape escapes again
    // each time. With autoescape off, + on Markup escapes its plain operand, but ~ and the join
    // filter return plain text even when one part is Markup. The replace filter also returns plain
    // text here, whereas the replace method keeps Markup and escapes the new text. Results of
    // striptags() and unescape() are plain, so the '&' after them stays raw.
    static const Case cases[] = {
        {"{{ html|e }}|{{ html|e|e }}|{{ html|safe|e }}|{{ html|e|safe }}|{{ (html|e) is string "
         "}}|{{ html|forceescape|forceescape }}|{{ 5|e }}|{{ nothing|e }}|{{ undef|e }}|{{ [1]|e "
         "}}|{{ '\"\\''|e }}",
         "&lt;b&gt;&amp;&lt;/b&gt;|&lt;b&gt;&amp;&lt;/b&gt;|<b>&</b>|&lt;b&gt;&amp;&lt;/"
         "b&gt;|True|&amp;lt;b&amp;gt;&amp;amp;&amp;lt;/b&amp;gt;|5|None||[1]|&#34;&#39;"},
        {"{{ (html|safe) + '<i>' }}|{{ '<i>' + html|safe }}|{{ ('<p>%s</p>'|safe) % '<i>' }}|{{ "
         "('<p>%s|%s</p>'|safe) % (html, html|safe) }}|{{ ('%(a)s'|safe) % {'a': '<'} }}|{{ "
         "('%r'|safe) % '<' }}|{{ ('%d'|safe) % 3 }}|{{ ('a'|safe) * 2 + '&' }}|{{ ('x'|safe) ~ "
         "'&' }}",
         "<b>&</b>&lt;i&gt;|&lt;i&gt;<b>&</b>|<p>&lt;i&gt;</p>|<p>&lt;b&gt;&amp;&lt;/b&gt;|<b>&</"
         "b></p>|&lt;|&#39;&lt;&#39;|3|aa&amp;|x&"},
        {"{{ ('<br>'|safe).join(['<a>', '<b>'|safe, 1]) }}|{{ ['<a>', "
         "'<b>'|safe]|join('<br>'|safe) }}|{{ ['<a>', '<b>'|safe]|join('<br>') }}|{{ "
         "('<p>{}</p>'|safe).format('<i>') }}|{{ ('<p>%s</p>'|safe)|format('<i>') }}|{{ "
         "'<p>%s</p>'|format('<i>'|safe) }}|{{ ('{0}{x}'|safe).format('&', x='\"') }}|{{ "
         "('{}|{!r}'|safe).format('a'|safe, '<') }}",
         "&lt;a&gt;<br><b><br>1|<a><br><b>|<a><br><b>|<p>&lt;i&gt;</p>|<p>&lt;i&gt;</p>|<p><i></"
         "p>|&amp;&#34;|a|&#39;&lt;&#39;"},
        {"{{ (html|safe)|string + '<' }}|{{ (html|safe)|length }}|{{ html|safe == html }}|{{ "
         "html|safe < 'c' }}|{{ ('<b>'|safe) in ['<b>'] }}|{{ 'b' in html|safe }}|{{ {html: "
         "1}[html|safe] }}|{{ [html|safe] }}|{{ html|safe|list|first + '&' }}",
         "<b>&</b>&lt;|8|True|True|True|True|1|[Markup('<b>&</b>')]|<&"},
        {"{{ (html|safe)|upper + '<' }}|{{ (html|safe)|lower + '&' }}|{{ (html|safe)|trim + '&' "
         "}}|{{ (html|safe)|replace('b', 'i') + '&' }}|{{ (html|safe)|capitalize + '&' }}|{{ "
         "(html|safe)|center(12) + '&' }}|{{ ('a'|safe).upper() + '&' }}|{{ "
         "('a'|safe).replace('a', '<') }}|{{ ('a b'|safe).split()[0] + '&' }}|{{ ('<a>'|safe)[1:] "
         "+ '&' }}|{{ (html|safe)[0] + '&' }}|{{ (html|safe).striptags() + '&' }}|{{ "
         "('&lt;'|safe).unescape() + '&' }}|{{ 5|safe + '&' }}",
         "<B>&</B>&lt;|<b>&</b>&amp;|<b>&</b>&amp;|<i>&</i>&|<b>&</b>&amp;|  <b>&</b>  "
         "&amp;|A&amp;|&lt;|a&amp;|a>&amp;|<&amp;|&&|<&|5&amp;"},
        {"{{ html is escaped }}|{{ html|e is escaped }}|{{ html|safe is escaped }}|{{ (html|safe) "
         "is string }}",
         "False|True|True|True"},
        {"{{ ('a'|safe) + 1 }}", "ERROR: unsupported operand type(s) for +: 'Markup' and 'int'"},
        {"{{ ('{:>3}'|safe).format('a'|safe) }}", "ERROR: Unsupported format code for Markup."},
        {"{% set m = 'a&b'|safe %}{{ m.replace('&', 'x') }}|{{ m.replace('b', '<') }}|{{ "
         "('&a&'|safe).strip('&') }}|{{ m.split('&') }}|{{ m.startswith('a&') }}|{{ m.find('&') "
         "}}|{{ m.ljust(6, 'x') }}|{{ m.zfill(5) }}|{{ m.title() ~ '&' }}",
         "axb|a&&lt;|a|[Markup('a'), Markup('b')]|True|1|a&bxxx|00a&b|A&B&"},
        {"{{ ('a&b'|safe).center(7, '&') }}",
         "ERROR: The fill character must be exactly one character long"},
    };
    // The center case fails because the fill is escaped first: '&' turns into a five-character
    // entity, and a fill must be one character. The width in '{:>3}' is refused because Markup
    // accepts no such format code.
    expectRenders(cases);
}

// Off by default; inside a block printed values, `~`, `join` and `replace`
// escape, and captures, macro results and blocks called become Markup.
TEST(MarkupTest, AutoescapeBlocksEscapeAsJinja2Does)
{
    // Escaping of a macro body follows the place where it is defined, but the type of its result
    // follows the caller: m prints html raw in both places, yet adding '<' escapes it only inside
    // the block. A template block nested in autoescape does not inherit it, while a for loop does.
    // Names set inside end with it, so x and y print nothing afterwards. When the old or new text
    // of replace is Markup, a plain input is escaped before the search, so a safe tag no longer
    // matches.
    static const Case cases[] = {
        {"{% autoescape true %}{{ html }}|{{ html|safe }}|{{ html|e }}|{{ '<' ~ html|safe }}|{{ "
         "'<' ~ 'x' }}|{{ ['<', html|safe]|join }}|{{ ['<', '>']|join }}|{{ html|replace('b', "
         "'<i>') }}|{{ (html|safe)|replace('b', '<i>') }}|{{ html|replace('b'|safe, '<i>') }}|{{ 5 "
         "}}|{{ nothing }}|{{ undef }}{% endautoescape %}",
         "&lt;b&gt;&amp;&lt;/b&gt;|<b>&</b>|&lt;b&gt;&amp;&lt;/b&gt;|&lt;<b>&</b>|&lt;x|&lt;<b>&</"
         "b>|&lt;&gt;|&lt;&lt;i&gt;&gt;&amp;&lt;/&lt;i&gt;&gt;|<&lt;i&gt;>&</"
         "&lt;i&gt;>|&lt;&lt;i&gt;&gt;&amp;&lt;/&lt;i&gt;&gt;|5|None|"},
        {"{% autoescape false %}{{ html }}{% endautoescape %}|{% autoescape true %}{% autoescape "
         "false %}{{ html }}{% endautoescape %}{{ html }}{% endautoescape %}|{% set v = true %}{% "
         "autoescape v %}{{ html }}{% endautoescape %}|{% autoescape undef %}{{ html }}{% "
         "endautoescape %}|{% autoescape 'x' %}{{ html }}{% endautoescape %}",
         "<b>&</b>|<b>&</b>&lt;b&gt;&amp;&lt;/b&gt;|&lt;b&gt;&amp;&lt;/b&gt;|<b>&</"
         "b>|&lt;b&gt;&amp;&lt;/b&gt;"},
        {"{% autoescape true %}{% set x %}<{{ html }}{% endset %}{{ x }}|{{ x + '<' }}{% set y = 1 "
         "%}{% endautoescape %}|{{ x }}{{ y }}",
         "<&lt;b&gt;&amp;&lt;/b&gt;|<&lt;b&gt;&amp;&lt;/b&gt;&lt;|"},
        {"{% macro m() %}<{{ html }}>{% endmacro %}{% autoescape true %}{{ m() }}|{{ m() + '<' "
         "}}{% endautoescape %}|{{ m() + '<' }}",
         "<<b>&</b>>|<<b>&</b>>&lt;|<<b>&</b>><"},
        {"{% autoescape true %}{% filter upper %}<{{ html }}{% endfilter %}|{% block b %}{{ html "
         "}}{% endblock %}|{% for i in [html] %}{{ i }}{{ loop.index ~ '<' }}{% endfor %}{% "
         "endautoescape %}",
         "<&LT;B&GT;&AMP;&LT;/B&GT;|<b>&</b>|&lt;b&gt;&amp;&lt;/b&gt;1&lt;"},
        {"{% autoescape true %}{{ html|safe|escape }}|{{ ('<%s>'|safe)|format('&') }}|{{ "
         "'<%s>'|format('&'|safe) }}|{{ html ~ html|e }}|{{ (html ~ html|e)|length }}|{{ [html, "
         "html|safe] }}|{{ '<%s>' % html }}{% endautoescape %}",
         "<b>&</b>|<&amp;>|&lt;&amp;&gt;|&lt;b&gt;&amp;&lt;/b&gt;&lt;b&gt;&amp;&lt;/"
         "b&gt;|48|[&#39;&lt;b&gt;&amp;&lt;/b&gt;&#39;, "
         "Markup(&#39;&lt;b&gt;&amp;&lt;/b&gt;&#39;)]|&lt;&lt;b&gt;&amp;&lt;/b&gt;&gt;"},
        {"{% autoescape true %}{{ html|replace('<b>'|safe, '<i>') }}|{{ html|replace('&', "
         "'&'|safe) }}|{{ html|replace(1, 2) }}|{{ 'a1'|replace(1, '<'|safe) }}{% endautoescape %}",
         "&lt;b&gt;&amp;&lt;/b&gt;|&lt;b&gt;&amp;&lt;/b&gt;|&lt;b&gt;&amp;&lt;/b&gt;|a<"},
        {"{% block b %}<i>{{ html }}{% endblock %}|{% autoescape true %}{{ self.b() }}|{{ self.b() "
         "+ '<' }}{% endautoescape %}",
         "<i><b>&</b>|<i><b>&</b>|<i><b>&</b>&lt;"},
    };
    // The length of 48 is twice 24: ~ escapes the plain html and leaves the already escaped copy
    // alone. A list is turned into text first and then escaped as a whole, so even its Markup item
    // shows entities.
    expectRenders(cases);
}
