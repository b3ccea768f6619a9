/*
 * Escapes text for HTML and undoes it again, keeping track of which values are already Markup. The
 * functions on values take a Markup's text as it stands and send the printed form of anything else
 * through escapeText, so nothing is escaped twice. In the other direction unescape walks the text
 * once and asks numericReference or namedReference what stands at each "&", the latter searching a
 * sorted table of names. striptags removes markup first and unescapes last. Functions that build
 * larger text report its size to the budget.
 */
#include "Main/jinja/markup.h"

#include "Main/jinja/budget.h"
#include "Main/jinja/pystr.h"
#include "Main/pycompat.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace jinja::markup {

namespace {

// A row of the table that findEntity searches. Names are case-sensitive: "Dagger" and "dagger" are
// different characters.
struct Entity {
    const char* name;
    char32_t codePoint;
    // HTML reads these also without the closing semicolon ("&amp" "&eacute").
    bool legacy;
};

// Sorted by name in byte order.
constexpr Entity entities[] = {
    {"AElig", 0xC6, true},     {"AMP", 0x26, true},        {"Aacute", 0xC1, true},
    {"Acirc", 0xC2, true},     {"Agrave", 0xC0, true},     {"Alpha", 0x391, false},
    {"Aring", 0xC5, true},     {"Atilde", 0xC3, true},     {"Auml", 0xC4, true},
    {"Beta", 0x392, false},    {"COPY", 0xA9, true},       {"Ccedil", 0xC7, true},
    {"Chi", 0x3A7, false},     {"Dagger", 0x2021, false},  {"Delta", 0x394, false},
    {"ETH", 0xD0, true},       {"Eacute", 0xC9, true},     {"Ecirc", 0xCA, true},
    {"Egrave", 0xC8, true},    {"Epsilon", 0x395, false},  {"Eta", 0x397, false},
    {"Euml", 0xCB, true},      {"GT", 0x3E, true},         {"Gamma", 0x393, false},
    {"Iacute", 0xCD, true},    {"Icirc", 0xCE, true},      {"Igrave", 0xCC, true},
    {"Iota", 0x399, false},    {"Iuml", 0xCF, true},       {"Kappa", 0x39A, false},
    {"LT", 0x3C, true},        {"Lambda", 0x39B, false},   {"Mu", 0x39C, false},
    {"Ntilde", 0xD1, true},    {"Nu", 0x39D, false},       {"OElig", 0x152, false},
    {"Oacute", 0xD3, true},    {"Ocirc", 0xD4, true},      {"Ograve", 0xD2, true},
    {"Omega", 0x3A9, false},   {"Omicron", 0x39F, false},  {"Oslash", 0xD8, true},
    {"Otilde", 0xD5, true},    {"Ouml", 0xD6, true},       {"Phi", 0x3A6, false},
    {"Pi", 0x3A0, false},      {"Prime", 0x2033, false},   {"Psi", 0x3A8, false},
    {"QUOT", 0x22, true},      {"REG", 0xAE, true},        {"Rho", 0x3A1, false},
    {"Scaron", 0x160, false},  {"Sigma", 0x3A3, false},    {"THORN", 0xDE, true},
    {"Tau", 0x3A4, false},     {"Theta", 0x398, false},    {"Uacute", 0xDA, true},
    {"Ucirc", 0xDB, true},     {"Ugrave", 0xD9, true},     {"Upsilon", 0x3A5, false},
    {"Uuml", 0xDC, true},      {"Xi", 0x39E, false},       {"Yacute", 0xDD, true},
    {"Yuml", 0x178, false},    {"Zeta", 0x396, false},     {"aacute", 0xE1, true},
    {"acirc", 0xE2, true},     {"acute", 0xB4, true},      {"aelig", 0xE6, true},
    {"agrave", 0xE0, true},    {"alefsym", 0x2135, false}, {"alpha", 0x3B1, false},
    {"amp", 0x26, true},       {"and", 0x2227, false},     {"ang", 0x2220, false},
    {"apos", 0x27, false},     {"aring", 0xE5, true},      {"asymp", 0x2248, false},
    {"atilde", 0xE3, true},    {"auml", 0xE4, true},       {"bdquo", 0x201E, false},
    {"beta", 0x3B2, false},    {"brvbar", 0xA6, true},     {"bull", 0x2022, false},
    {"cap", 0x2229, false},    {"ccedil", 0xE7, true},     {"cedil", 0xB8, true},
    {"cent", 0xA2, true},      {"chi", 0x3C7, false},      {"circ", 0x2C6, false},
    {"clubs", 0x2663, false},  {"cong", 0x2245, false},    {"copy", 0xA9, true},
    {"crarr", 0x21B5, false},  {"cup", 0x222A, false},     {"curren", 0xA4, true},
    {"dArr", 0x21D3, false},   {"dagger", 0x2020, false},  {"darr", 0x2193, false},
    {"deg", 0xB0, true},       {"delta", 0x3B4, false},    {"diams", 0x2666, false},
    {"divide", 0xF7, true},    {"eacute", 0xE9, true},     {"ecirc", 0xEA, true},
    {"egrave", 0xE8, true},    {"empty", 0x2205, false},   {"emsp", 0x2003, false},
    {"ensp", 0x2002, false},   {"epsilon", 0x3B5, false},  {"equiv", 0x2261, false},
    {"eta", 0x3B7, false},     {"eth", 0xF0, true},        {"euml", 0xEB, true},
    {"euro", 0x20AC, false},   {"exist", 0x2203, false},   {"fnof", 0x192, false},
    {"forall", 0x2200, false}, {"frac12", 0xBD, true},     {"frac14", 0xBC, true},
    {"frac34", 0xBE, true},    {"frasl", 0x2044, false},   {"gamma", 0x3B3, false},
    {"ge", 0x2265, false},     {"gt", 0x3E, true},         {"hArr", 0x21D4, false},
    {"harr", 0x2194, false},   {"hearts", 0x2665, false},  {"hellip", 0x2026, false},
    {"iacute", 0xED, true},    {"icirc", 0xEE, true},      {"iexcl", 0xA1, true},
    {"igrave", 0xEC, true},    {"image", 0x2111, false},   {"infin", 0x221E, false},
    {"int", 0x222B, false},    {"iota", 0x3B9, false},     {"iquest", 0xBF, true},
    {"isin", 0x2208, false},   {"iuml", 0xEF, true},       {"kappa", 0x3BA, false},
    {"lArr", 0x21D0, false},   {"lambda", 0x3BB, false},   {"lang", 0x27E8, false},
    {"laquo", 0xAB, true},     {"larr", 0x2190, false},    {"lceil", 0x2308, false},
    {"ldquo", 0x201C, false},  {"le", 0x2264, false},      {"lfloor", 0x230A, false},
    {"lowast", 0x2217, false}, {"loz", 0x25CA, false},     {"lrm", 0x200E, false},
    {"lsaquo", 0x2039, false}, {"lsquo", 0x2018, false},   {"lt", 0x3C, true},
    {"macr", 0xAF, true},      {"mdash", 0x2014, false},   {"micro", 0xB5, true},
    {"middot", 0xB7, true},    {"minus", 0x2212, false},   {"mu", 0x3BC, false},
    {"nabla", 0x2207, false},  {"nbsp", 0xA0, true},       {"ndash", 0x2013, false},
    {"ne", 0x2260, false},     {"ni", 0x220B, false},      {"not", 0xAC, true},
    {"notin", 0x2209, false},  {"nsub", 0x2284, false},    {"ntilde", 0xF1, true},
    {"nu", 0x3BD, false},      {"oacute", 0xF3, true},     {"ocirc", 0xF4, true},
    {"oelig", 0x153, false},   {"ograve", 0xF2, true},     {"oline", 0x203E, false},
    {"omega", 0x3C9, false},   {"omicron", 0x3BF, false},  {"oplus", 0x2295, false},
    {"or", 0x2228, false},     {"ordf", 0xAA, true},       {"ordm", 0xBA, true},
    {"oslash", 0xF8, true},    {"otilde", 0xF5, true},     {"otimes", 0x2297, false},
    {"ouml", 0xF6, true},      {"para", 0xB6, true},       {"part", 0x2202, false},
    {"permil", 0x2030, false}, {"perp", 0x22A5, false},    {"phi", 0x3C6, false},
    {"pi", 0x3C0, false},      {"piv", 0x3D6, false},      {"plusmn", 0xB1, true},
    {"pound", 0xA3, true},     {"prime", 0x2032, false},   {"prod", 0x220F, false},
    {"prop", 0x221D, false},   {"psi", 0x3C8, false},      {"quot", 0x22, true},
    {"rArr", 0x21D2, false},   {"radic", 0x221A, false},   {"rang", 0x27E9, false},
    {"raquo", 0xBB, true},     {"rarr", 0x2192, false},    {"rceil", 0x2309, false},
    {"rdquo", 0x201D, false},  {"real", 0x211C, false},    {"reg", 0xAE, true},
    {"rfloor", 0x230B, false}, {"rho", 0x3C1, false},      {"rlm", 0x200F, false},
    {"rsaquo", 0x203A, false}, {"rsquo", 0x2019, false},   {"sbquo", 0x201A, false},
    {"scaron", 0x161, false},  {"sdot", 0x22C5, false},    {"sect", 0xA7, true},
    {"shy", 0xAD, true},       {"sigma", 0x3C3, false},    {"sigmaf", 0x3C2, false},
    {"sim", 0x223C, false},    {"spades", 0x2660, false},  {"sub", 0x2282, false},
    {"sube", 0x2286, false},   {"sum", 0x2211, false},     {"sup", 0x2283, false},
    {"sup1", 0xB9, true},      {"sup2", 0xB2, true},       {"sup3", 0xB3, true},
    {"supe", 0x2287, false},   {"szlig", 0xDF, true},      {"tau", 0x3C4, false},
    {"there4", 0x2234, false}, {"theta", 0x3B8, false},    {"thetasym", 0x3D1, false},
    {"thinsp", 0x2009, false}, {"thorn", 0xFE, true},      {"tilde", 0x2DC, false},
    {"times", 0xD7, true},     {"trade", 0x2122, false},   {"uArr", 0x21D1, false},
    {"uacute", 0xFA, true},    {"uarr", 0x2191, false},    {"ucirc", 0xFB, true},
    {"ugrave", 0xF9, true},    {"uml", 0xA8, true},        {"upsih", 0x3D2, false},
    {"upsilon", 0x3C5, false}, {"uuml", 0xFC, true},       {"weierp", 0x2118, false},
    {"xi", 0x3BE, false},      {"yacute", 0xFD, true},     {"yen", 0xA5, true},
    {"yuml", 0xFF, true},      {"zeta", 0x3B6, false},     {"zwj", 0x200D, false},
    {"zwnj", 0x200C, false}};

// The longest name the reference syntax reads after "&".
constexpr qsizetype maxNameLength = 32;

// Binary search, so a new row must go in at its place in byte order, where capitals come before
// small letters: "AMP" stands before "Aacute" because "M" is a smaller byte than "a". A misplaced
// row could hide itself and others from the search.
const Entity* findEntity(QStringView name)
{
    // Names in the table are plain ASCII, so other text is turned away before toLatin1() could
    // change a character it can't represent into something else.
    if (name.size() > maxNameLength ||
        std::any_of(name.begin(), name.end(), [](QChar c) { return c.unicode() > 0x7f; }))
        return nullptr;
    const QByteArray key = name.toLatin1();
    const auto it = std::lower_bound(std::begin(entities), std::end(entities), key,
                                     [](const Entity& e, const QByteArray& k) {
                                         return std::strcmp(e.name, k.constData()) < 0;
                                     });
    // lower_bound gives the first name not less than the key, which may be a different one or the
    // end of the table, hence both tests.
    return it != std::end(entities) && key == it->name ? it : nullptr;
}

QString fromCodePoint(char32_t c)
{
    return QString::fromUcs4(&c, 1);
}

// A reference found at an "&": its replacement and how many characters it
// covers; a length of 0 when the text there is no reference.
struct Reference {
    QString text;
    qsizetype length = 0;
};

// "&#233;", "&#xE9", the semicolon optional.
Reference numericReference(const QString& s, qsizetype at)
{
    // The caller has seen "&#" at this position, so reading starts two characters on.
    qsizetype i = at + 2;
    int base = 10;
    if (i < s.size() && (s[i] == u'x' || s[i] == u'X')) {
        base = 16;
        ++i;
    }
    const qsizetype digitsStart = i;
    char32_t value = 0;
    // The digit test also ends a decimal number at a letter: hexValue gives 10 for "a", which is
    // not below base 10. The cap keeps the sum within 32 bits however many digits follow, since
    // 0x110000 * 16 + 15 still fits.
    for (int d; i < s.size() && (d = pystr::hexValue(s[i])) >= 0 && d < base; ++i) {
        // Anything beyond the last code point stays beyond it.
        value = std::min<char32_t>(value * char32_t(base) + char32_t(d), 0x110000);
    }
    // "&#;" and "&#x;" have no digits; the empty Reference has length 0, and unescape then keeps
    // the text as written.
    if (i == digitsStart)
        return {};
    if (i < s.size() && s[i] == u';')
        ++i;
    // The length counts from the "&": for "&#233;" at 0, i ends at 6, so six characters are
    // replaced by the one for 233.
    return {pycompat::html_charref(value), i - at};
}

// "&eacute;", or the longest legacy name the text starts with ("&eacutex").
Reference namedReference(const QString& s, qsizetype at)
{
    static const QString stops = QStringLiteral("\t\n\f <&#;");
    qsizetype end = at + 1;
    // The name ends at a stop character, at the end of the text or after maxNameLength characters,
    // so a long run of letters after "&" costs a bounded amount of work.
    while (end < s.size() && end - at - 1 < maxNameLength && !stops.contains(s[end]))
        ++end;
    const QStringView name = QStringView(s).mid(at + 1, end - at - 1);
    // With a semicolon the whole name is tried first and needs no legacy mark, so "&notin;" gives
    // its own character and not that of "&not" followed by "in;".
    if (end < s.size() && s[end] == u';') {
        if (const Entity* e = findEntity(name))
            return {fromCodePoint(e->codePoint), end + 1 - at};
    }
    // Tries ever shorter beginnings, the longest first. For "&notit;" neither "notit" nor "noti"
    // is known, but "not" is a legacy name, so four characters are replaced and "it;" remains. The
    // shortest legacy names, such as "lt", have two letters, so the loop stops there. "&alpha"
    // without a semicolon matches nothing, as alpha is not legacy.
    for (qsizetype n = name.size(); n >= 2; --n) {
        const Entity* e = findEntity(name.left(n));
        if (e && e->legacy)
            return {fromCodePoint(e->codePoint), n + 1};
    }
    return {};
}

} // namespace

QString unescape(const QString& text)
{
    if (!text.contains(u'&'))
        return text;
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        if (text[i] != u'&') {
            out += text[i++];
            continue;
        }
        // The bounds test comes first because an "&" may be the last character; namedReference
        // then finds an empty name and returns length 0.
        const Reference ref = i + 1 < text.size() && text[i + 1] == u'#' ? numericReference(text, i)
                                                                         : namedReference(text, i);
        // Not a reference: the "&" is copied and i moves on by one, without which the loop would
        // stay here for good.
        if (ref.length == 0) {
            out += text[i++];
            continue;
        }
        // The replacement goes straight to the output and is not read again, so "&amp;lt;" becomes
        // "&lt;" and not "<".
        out += ref.text;
        i += ref.length;
    }
    return out;
}

QString striptags(const QString& html)
{
    QString value = html;
    // Comments first, so that a tag inside a comment does not end it early.
    for (qsizetype start; (start = value.indexOf(QLatin1String("<!--"))) != -1;) {
        // A comment that is never closed ends this pass and is left for the next one, which treats
        // its "<" like that of a tag.
        const qsizetype end = value.indexOf(QLatin1String("-->"), start);
        if (end == -1)
            break;
        value.remove(start, end + 3 - start);
    }
    // Each search starts again from the beginning of the shortened text. A "<" with no ">" after
    // it stays in the result.
    for (qsizetype start; (start = value.indexOf(u'<')) != -1;) {
        const qsizetype end = value.indexOf(u'>', start);
        if (end == -1)
            break;
        value.remove(start, end + 1 - start);
    }
    // Entities are decoded last so that "&lt;b&gt;" comes out as the text "<b>" and is not removed
    // as a tag. The result can therefore contain "<" again and is plain text, not Markup.
    return unescape(pystr::split(value, std::nullopt, -1).join(u' '));
}

// Works in two passes: the first counts the exact size of the result, the second writes it. The
// two must agree on the characters and lengths: "&amp;" adds 4 to the one character it replaces
// and "&lt;" adds 3, so "a<b" grows from 3 to 6.
QString escapeText(const QString& text)
{
    // A reference is up to five times the character it stands for.
    qsizetype size = text.size();
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == '&' || u == '"' || u == '\'')
            size += 4;
        else if (u == '<' || u == '>')
            size += 3;
    }
    // No growth means that nothing needs escaping, so the text goes back unchanged and the budget
    // is not asked.
    if (size == text.size())
        return text;
    // Asked before the memory is reserved, with the final size already known.
    budget::affordText(size);
    QString out;
    out.reserve(size);
    for (const QChar c : text) {
        // Reads the original text only, so the "&" of a reference just written is not escaped in
        // turn.
        switch (c.unicode()) {
        case '&':
            out += QLatin1String("&amp;");
            break;
        case '<':
            out += QLatin1String("&lt;");
            break;
        case '>':
            out += QLatin1String("&gt;");
            break;
        case '"':
            out += QLatin1String("&#34;");
            break;
        case '\'':
            out += QLatin1String("&#39;");
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString escapedText(const Value& value)
{
    return value.isMarkup() ? value.asString() : escapeText(toString(value));
}

// Escaping twice changes nothing the second time, because the first result is a Markup and comes
// back as it is.
Value escape(const Value& value)
{
    return value.isMarkup() ? value : Value::markup(escapeText(toString(value)));
}

Value concatenate(const Value& left, const Value& right)
{
    const QString first = escapedText(left);
    const QString second = escapedText(right);
    // Uses the sizes after escaping, which can be larger than those of the operands, and comes
    // before the joined text is built.
    budget::affordText(first.size() + second.size());
    return Value::markup(first + second);
}

Value join(const std::vector<Value>& parts)
{
    // Has to be known before the first part is written, because a Markup at the end also changes
    // how earlier parts are treated: "<a>" followed by the Markup "<b>" gives "&lt;a&gt;<b>". With
    // no parts the result is plain empty text.
    const bool anyMarkup =
        std::any_of(parts.begin(), parts.end(), [](const Value& v) { return v.isMarkup(); });
    QString out;
    for (const Value& part : parts) {
        const QString text = anyMarkup ? escapedText(part) : toString(part);
        // Spent part by part, so a long list is charged before each piece is added instead of once
        // at the end.
        budget::spendText(text.size());
        out += text;
    }
    return anyMarkup ? Value::markup(std::move(out)) : Value(std::move(out));
}

// Unlike escape(), this leaves the characters of a plain value alone and the result unmarked.
Value text(const Value& value)
{
    return value.isMarkup() ? value : Value(toString(value));
}

// The new text is not escaped here: when the original is a Markup, the caller must pass text that
// is already fit to be one.
Value like(const Value& original, QString text)
{
    return original.isMarkup() ? Value::markup(std::move(text)) : Value(std::move(text));
}

} // namespace jinja::markup
