/*
 * Checks the conversion of HTML source to plain text and, beneath it, the decoding of character
 * references. The first tests hand pairs of markup and expected text to expectTexts, which runs
 * html_text on each pair. The last two call unescape directly, once on chosen edge cases and once
 * on every entry of the reference table. No files are involved and the tests share no state.
 */
#include "Main/counting.h"
#include "Main/counting/entities.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* html;
    const char* text;
};

// The markup serves as the trace, so a failure names its case without a separate label.
void expectTexts(std::initializer_list<Case> cases)
{
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        EXPECT_EQ(counting::html_text(QString::fromUtf8(c.html)), QString::fromUtf8(c.text));
    }
}

// A closing block tag followed by an opening one gives a single line feed, and none is left at the
// start or end of the text. A pre element gets no special treatment: its white space collapses and
// "c" follows on the same line.
TEST(HtmlText, BlocksBreakLinesAndInlineTagsDoNot)
{
    expectTexts({
        {"<p>Ala</p><p>ma kota</p>", "Ala\nma kota"},
        {"a<br>b", "a\nb"},
        {"a<br/>b", "a\nb"},
        {"a<BR />b", "a\nb"},
        {"<span>a</span><span>b</span>", "ab"},
        {"<table><tr><td>1</td><td>2</td></tr></table>", "1\n2"},
        {"<ul><li>jeden</li><li>dwa</li></ul>", "jeden\ndwa"},
        {"<P>A</P><DIV>B</DIV>", "A\nB"},
        {"<h1>Tytuł</h1>\n\n<div>\n  tekst\n</div  >", "Tytuł\ntekst"},
        {"<pre>a\n   b</pre><b>c</b><a href='x'>d</a>", "a bcd"},
        {"", ""},
        {"   \n\t ", ""},
    });
}

// Collapsing works on a run of text, not on the finished line, so "a " and " b" keep their spaces
// and give two. Trimming the ends of a line removes more than collapsing does: the no-break space
// and the em space go as well.
TEST(HtmlText, WhiteSpaceCollapsesWithinOneRunOfText)
{
    expectTexts({
        {"<p>a\n\n   b\t\tc\r\nd</p>", "a b c d"},
        // Two runs around an inline tag, or around a comment, keep a space each.
        {"a <b> b</b>", "a  b"},
        {"a <!-- uwaga --> b", "a  b"},
        // Only spaces, tabs and line ends collapse.
        {"<p>x \f\f y</p>", "x \f\f y"},
        {"<p>\xC2\xA0 x \xE2\x80\x83</p>", "x"},
    });
}

// Inside a script no markup is recognised until its own closing tag, so the "</head>" in the
// string ends nothing. Stray closing tags are ignored, and a self-closed script hides nothing
// after it. A conditional mark such as <![if ...]> is dropped alone, while the text it encloses
// stays.
TEST(HtmlText, SkippedElementsAndMarkupGiveNoText)
{
    expectTexts({
        {"<html><head><title>Tytuł</title></head><body>treść</body></html>", "treść"},
        {"<script>var p = '<p>x</p></head>';</script>y", "y"},
        {"<SCRIPT type=\"text/javascript\">x</SCRIPT >y", "y"},
        {"<style>p { color: red }</style>y", "y"},
        {"<!DOCTYPE html><?xml version=\"1.0\"?><!-- a <p> b --\n>y", "y"},
        {"<![CDATA[ x ]]>y", "y"},
        {"<![if !supportLists]>\xC2\xB7<![endif]>x", "\xC2\xB7x"},
        {"</head></script>x", "x"},
        {"<script/>x", "x"},
        // Markup that the input ends inside hides the rest, as in a browser.
        {"<body><script>nigdy nie zamknięty", ""},
        {"<p>x<!-- nigdy nie zamknięty <p>y", "x"},
    });
}

// A head without its closing tag goes on hiding text until a body tag appears; with no body tag,
// as in the third case, the text is empty. Styles inside the body are still skipped afterwards.
TEST(HtmlText, BodyClosesAHeadLeftOpen)
{
    expectTexts({
        {"<html><head><title>T</title><meta charset=utf-8><body><p>treść</p></body>", "treść"},
        {"<head><title>T</title><BODY class=x>treść", "treść"},
        {"<head><title>T</title><p>treść</p>", ""},
        {"<head><style>b{}</style></head><body><style>i{}</style>a</body>", "a"},
    });
}

// A "<" followed by a space, a digit or the end of input is plain text. Inside a quoted attribute
// value ">" does not end the tag.
TEST(HtmlText, MarkupCharactersThatOpenNoMarkupAreText)
{
    expectTexts({
        {"a < b", "a < b"},
        {"<3 i 2>1", "<3 i 2>1"},
        {"<a title=\"x > y\" data-z='<p>'>z</a>", "z"},
        {"<img src=obraz.png/>x", "x"},
        {"koniec <", "koniec <"},
    });
}

// The order of steps shows here. Markup is found before references are decoded, so "&lt;p&gt;"
// stays visible as "<p>"; white space collapses after decoding, so two "&#10;" become one space.
TEST(HtmlText, ReferencesBecomeCharacters)
{
    expectTexts({
        {"x&nbsp;&nbsp;y", "x\xC2\xA0\xC2\xA0y"},
        {"<p>&nbsp;x&nbsp;</p>", "x"},
        {"Tom &amp; Jerry", "Tom & Jerry"},
        {"&lt;p&gt;", "<p>"},
        {"a&#10;&#10;b", "a b"},
        {"<script>&lt;</script>&lt;", "<"},
    });
}

// Names are case-sensitive, and without an exact match the longest known beginning counts:
// "&notit;" gives "¬" and leaves "it;". "&Lt" stays as it is, since that name exists only with its
// semicolon. For numbers, 128 maps to the euro sign, zero, surrogates and values above 0x10FFFF
// (1114112 is the first) become U+FFFD, and certain control characters and noncharacters vanish.
// The number of twenty digits exceeds 64 bits and must not wrap round to a valid one.
TEST(HtmlReferences, AsPythonUnescapesThem)
{
    const struct {
        const char16_t* text;
        const char16_t* unescaped;
    } cases[] = {
        {u"&amp;", u"&"},
        {u"&amp", u"&"},
        {u"&AMP;", u"&"},
        {u"&ampx;", u"&x;"},
        {u"&notin;", u"\u2209"},
        {u"&notit;", u"\u00ACit;"},
        {u"&Lt;", u"\u226A"},
        {u"&Lt", u"&Lt"},
        {u"&nGt;", u"\u226B\u20D2"},
        {u"&Afr;", u"\U0001D504"},
        {u"&zażółć;", u"&zażółć;"},
        {u"AT&T", u"AT&T"},
        {u"& &; &# &#; &#x; &#xg;", u"& &; &# &#; &#x; &#xg;"},
        {u"&#65;&#x42;&#X43&#68x", u"ABCDx"},
        {u"&#128;&#x9F;&#x81;", u"\u20AC\u0178\u0081"},
        {u"&#0;&#xD800;&#1114112;&#99999999999999999999;", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {u"[&#1;&#11;&#x7F;&#xFDD0;&#xFFFE;&#x1FFFF;&#x10FFFF;]", u"[]"},
        {u"&#13;&#9;&#x1F600;", u"\r\t\U0001F600"},
        {u"&CounterClockwiseContourIntegral;", u"\u2233"},
        // At most 32 characters are read as a name.
        {u"&ampaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;", u"&aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa;"},
    };
    for (const auto& c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(counting::unescape(text), QString::fromUtf16(c.unescaped));
    }
}

TEST(HtmlReferences, EveryNameOfTheTableIsFound)
{
    const auto table = counting::named_references();
    // Checked first, because a shortened table would otherwise pass the loop unnoticed.
    ASSERT_EQ(table.size(), 2231u);
    for (const counting::NamedReference& entry : table) {
        const QString name = QString::fromLatin1(entry.name.data(), qsizetype(entry.name.size()));
        SCOPED_TRACE(name.toStdString());
        // Just "&" is added, so an entry's name has to bring its own semicolon where it needs one.
        // A lookup that stopped at a shorter name, "not" for "notin;", would fail here. The text
        // may be longer than one UTF-16 unit.
        EXPECT_EQ(counting::unescape(u'&' + name),
                  QStringView(entry.text.data(), qsizetype(entry.text.size())).toString());
    }
}

} // namespace
