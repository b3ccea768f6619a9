/*
 * Turns an HTML document into the text a reader sees, one line per block. A tokenizer makes a
 * forward pass over the input and reports start tags, end tags and data through an event
 * interface. A collector behind that interface gathers characters and line breaks, dropping data
 * while a skipped element is open. When the pass is over, the collected text is split at the
 * breaks, trimmed and joined. Character references are decoded in ordinary text before it is
 * reported, while script and style content is passed on as written.
 */
#include "Main/counting.h"

#include "Main/counting/entities.h"
#include "Main/pycompat.h"

#include <algorithm>

namespace counting {

namespace {

// A tag listed here breaks the line at its start and at its end. The doubled breaks do no harm,
// because empty lines are dropped at the end.
constexpr QStringView BLOCKS[] = {
    u"address", u"article", u"blockquote", u"br",    u"dd", u"div", u"dt",     u"footer",
    u"h1",      u"h2",      u"h3",         u"h4",    u"h5", u"h6",  u"header", u"hr",
    u"li",      u"p",       u"section",    u"table", u"td", u"th",  u"tr",
};
constexpr QStringView SKIPPED[] = {u"head", u"script", u"style"};
// Elements whose content is raw text up to their end tag.
constexpr QStringView RAW_TEXT[] = {u"script", u"style"};

// The comparison is case-sensitive, so tag names must be lower-cased before they come here.
template <std::size_t N> bool listed(const QStringView (&names)[N], QStringView name)
{
    return std::find(std::begin(names), std::end(names), name) != std::end(names);
}

bool is_ascii_letter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

QLatin1String latin1(std::string_view name)
{
    return QLatin1String(name.data(), qsizetype(name.size()));
}

// Binary search, which needs the table sorted in the order that compare uses. Case matters, and
// the result is a view into the table, not a copy.
std::optional<QStringView> named_reference(QStringView name)
{
    const auto table = named_references();
    const auto found = std::lower_bound(table.begin(), table.end(), name,
                                        [](const NamedReference& entry, QStringView key) {
                                            return key.compare(latin1(entry.name)) > 0;
                                        });
    // The search yields the first entry not below the name, which may be a different name, so
    // equality is still checked.
    if (found == table.end() || name.compare(latin1(found->name)) != 0)
        return std::nullopt;
    return QStringView(found->text.data(), qsizetype(found->text.size()));
}

// Returns -1 for anything that is no digit in the base; letters count only when hex is set.
int digit_value(QChar c, bool hex)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (hex && u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (hex && u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

bool ends_reference_name(QChar c)
{
    return c == u'\t' || c == u'\n' || c == u'\f' || c == u' ' || c == u'<' || c == u'&' ||
           c == u'#' || c == u';';
}

// Appends what the reference at `amp` stands for and returns the position
// after it; a lone "&" stands for itself.
qsizetype replace_reference(QStringView text, qsizetype amp, QString& out)
{
    const qsizetype n = text.size();
    qsizetype i = amp + 1;
    if (i < n && text[i] == u'#') {
        // For "&#x41;" at position 0, i is 1 and the digits start at 3; a decimal reference has
        // them one place earlier.
        const bool hex = i + 1 < n && (text[i + 1] == u'x' || text[i + 1] == u'X');
        const qsizetype digits = i + (hex ? 2 : 1);
        char32_t code = 0;
        qsizetype end = digits;
        // The cap also stops long digit runs from wrapping: the largest value computed before the
        // cut is 0x110000 * 16 + 15, which fits 32 bits.
        for (; end < n; ++end) {
            const int digit = digit_value(text[end], hex);
            if (digit < 0)
                break;
            // Beyond U+10FFFF every value reads the same.
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(digit), 0x110000);
        }
        // Without digits only the "&" is consumed, and the "#" or "#x" after it is read again as
        // plain text.
        if (end == digits) {
            out += u'&';
            return amp + 1;
        }
        if (end < n && text[end] == u';')
            ++end;
        out += pycompat::html_charref(code);
        return end;
    }

    qsizetype end = i;
    // The limit of 32 characters also bounds the prefix search below, which looks up one name per
    // length.
    while (end < n && end - i < 32 && !ends_reference_name(text[end]))
        ++end;
    if (end == i) {
        out += u'&';
        return amp + 1;
    }
    // The ";" becomes part of the name, since the table lists names with it: "&amp;" is looked up
    // as "amp;".
    if (end < n && text[end] == u';')
        ++end;
    const QStringView name = text.sliced(i, end - i);
    if (const auto whole = named_reference(name)) {
        out += *whole;
        return end;
    }
    // The longest name that begins it, as the legacy names without ";" are read.
    for (qsizetype length = name.size() - 1; length >= 2; --length) {
        // For "&notit;" the lookups of "notit;", "notit" and "noti" fail and "not" succeeds, which
        // gives "¬it;". The unused tail is kept as text.
        if (const auto prefix = named_reference(name.first(length))) {
            out += *prefix;
            out += name.sliced(length);
            return end;
        }
    }
    out += u'&';
    out += name;
    return end;
}

// What the tokenizer reports, as Python's html.parser reports it with
// references converted.
class HtmlEvents {
public:
    virtual ~HtmlEvents() = default;
    virtual void handle_starttag(const QString& tag) = 0;
    virtual void handle_endtag(const QString& tag) = 0;
    // One passage may come in several calls, for instance when a comment stands in the middle of
    // it.
    virtual void handle_data(const QString& data) = 0;
};

// Reads a whole document in one pass. Markup that the input ends inside ends
// the document, as it does in a browser, which also keeps every scan linear.
class HtmlTokenizer {
public:
    HtmlTokenizer(QStringView html, HtmlEvents& events)
        : in(html)
        , events(events)
    {
    }

    void run()
    {
        // Start of the text not yet delivered. A "<" that opens no markup leaves it alone, so "a <
        // b<p>" delivers "a < b" in one piece.
        qsizetype textStart = 0;
        for (qsizetype lt = in.indexOf(u'<'); lt >= 0; lt = in.indexOf(u'<', lt + 1)) {
            const Markup markup = scan(lt);
            if (markup.kind == Markup::None)
                continue;
            flush_text(textStart, lt);
            qsizetype next = markup.end;
            if (markup.kind == Markup::StartTag) {
                events.handle_starttag(markup.name);
                // A self-closed tag gets both events at once and never enters raw text, so
                // "<script/>" does not swallow what follows.
                if (markup.selfClosing)
                    events.handle_endtag(markup.name);
                else if (listed(RAW_TEXT, markup.name))
                    next = raw_text(markup.end, markup.name);
            } else if (markup.kind == Markup::EndTag) {
                events.handle_endtag(markup.name);
            }
            if (next >= in.size())
                return;
            textStart = next;
            // The loop searches from lt + 1, so this makes it resume exactly at next.
            lt = next - 1;
        }
        flush_text(textStart, in.size());
    }

private:
    // What a scan found at a "<". None means the "<" is plain text and end is not used; Silent is
    // markup that is passed over without an event.
    struct Markup {
        enum Kind { None, StartTag, EndTag, Silent } kind = None;
        qsizetype end = -1;
        QString name = {};
        bool selfClosing = false;
    };

    // A view only: the document must outlive the tokenizer.
    QStringView in;
    HtmlEvents& events;

    void flush_text(qsizetype begin, qsizetype end)
    {
        // Decoding comes after the markup has been found, so a "&lt;" in the text cannot open a
        // tag.
        if (end > begin)
            events.handle_data(unescape(in.sliced(begin, end - begin)));
    }

    // Past the end this gives a null character, which lets the callers look ahead without bounds
    // checks. Only the upper bound is tested, so i must not be negative.
    QChar at(qsizetype i) const { return i < in.size() ? in[i] : QChar(); }

    qsizetype skip_spaces(qsizetype i) const
    {
        while (i < in.size() && pycompat::is_space(in[i]))
            ++i;
        return i;
    }

    // A negative end means the terminator was not found, and the rest of the document is taken as
    // part of the markup.
    Markup silent_until(qsizetype end) const { return {Markup::Silent, end < 0 ? in.size() : end}; }

    // Matches `pattern` at `i`, where "_" stands for any white space.
    qsizetype match(qsizetype i, QStringView pattern) const
    {
        for (QChar p : pattern) {
            // The white space may be empty: "--_>" matches both "-->" and "-- >".
            if (p == u'_') {
                i = skip_spaces(i);
            } else {
                if (at(i) != p)
                    return -1;
                ++i;
            }
        }
        return i;
    }

    // The position after the first match of `pattern` from `from`, or -1.
    qsizetype find_end(qsizetype from, QStringView pattern) const
    {
        // Each occurrence of the first character is tried, so "--->" fails at its first dash and
        // matches at its second. That character is searched literally and must not be "_".
        for (qsizetype i = in.indexOf(pattern[0], from); i >= 0;
             i = in.indexOf(pattern[0], i + 1)) {
            if (const qsizetype end = match(i, pattern); end >= 0)
                return end;
        }
        return -1;
    }

    qsizetype after_gt(qsizetype from) const
    {
        const qsizetype gt = in.indexOf(u'>', from);
        return gt < 0 ? -1 : gt + 1;
    }

    // Decides by the character after "<" and only measures the markup; delivering events is left
    // to run.
    Markup scan(qsizetype lt) const
    {
        const QChar next = at(lt + 1);
        if (is_ascii_letter(next))
            return start_tag(lt);
        if (next == u'/')
            return end_tag(lt);
        if (next == u'!')
            return declaration(lt);
        if (next == u'?')
            return silent_until(after_gt(lt + 2));
        return {};
    }

    qsizetype tag_name_end(qsizetype i) const
    {
        static constexpr QStringView ENDS = u"\t\n\r\f />";
        while (i < in.size() && in[i] != QChar() && !ENDS.contains(in[i]))
            ++i;
        return i;
    }

    // The value after "=", quoted or bare; -1 when the input ends inside.
    qsizetype attribute_value_end(qsizetype i) const
    {
        const QChar quote = at(i);
        if (quote == u'"' || quote == u'\'') {
            // A quoted value may contain ">", which therefore does not end the tag.
            const qsizetype close = in.indexOf(quote, i + 1);
            return close < 0 ? -1 : close + 1;
        }
        // A bare value takes in "/", so "<a href=x/>" is not self-closing.
        while (i < in.size() && in[i] != u'>' && !pycompat::is_space(in[i]))
            ++i;
        return i;
    }

    Markup start_tag(qsizetype lt) const
    {
        const qsizetype nameEnd = tag_name_end(lt + 1);
        const QString name = in.sliced(lt + 1, nameEnd - lt - 1).toString().toLower();
        qsizetype i = nameEnd;
        for (;;) {
            // A "/" counts as a separator unless ">" follows directly, which marks a self-closing
            // tag.
            while (pycompat::is_space(at(i)) || (at(i) == u'/' && at(i + 1) != u'>'))
                ++i;
            if (i >= in.size())
                return silent_until(-1);
            if (in[i] == u'>')
                return {Markup::StartTag, i + 1, name};
            if (in[i] == u'/')
                return {Markup::StartTag, i + 2, name, true};
            // An attribute: its name, then perhaps "=" and a value.
            ++i;
            // The first character was taken unchecked, so a stray "=" is read as a name and each
            // round moves forward.
            while (i < in.size() && !pycompat::is_space(in[i]) && in[i] != u'/' && in[i] != u'=' &&
                   in[i] != u'>')
                ++i;
            const qsizetype afterName = skip_spaces(i);
            if (at(afterName) != u'=')
                continue;
            i = afterName;
            while (at(i) == u'=')
                ++i;
            i = attribute_value_end(skip_spaces(i));
            if (i < 0)
                return silent_until(-1);
        }
    }

    Markup end_tag(qsizetype lt) const
    {
        if (lt + 2 >= in.size())
            return {};
        const qsizetype nameStart = skip_spaces(lt + 2);
        if (is_ascii_letter(at(nameStart))) {
            const qsizetype nameEnd = tag_name_end(nameStart);
            // Anything between the name and the first ">" is ignored, and quotes have no meaning
            // here.
            const qsizetype end = after_gt(nameEnd);
            if (end < 0)
                return silent_until(-1);
            return {Markup::EndTag, end,
                    in.sliced(nameStart, nameEnd - nameStart).toString().toLower()};
        }
        return silent_until(after_gt(lt + 2));
    }

    Markup declaration(qsizetype lt) const
    {
        const QStringView rest = in.sliced(lt);
        // The search starts after the opening dashes, so they cannot double as the closing ones.
        if (rest.startsWith(u"<!--"))
            return silent_until(find_end(lt + 4, u"--_>"));
        if (rest.startsWith(u"<![")) {
            // CDATA and the like end with "]]>", Word's conditions with "]>".
            qsizetype nameEnd = lt + 3;
            while (is_ascii_letter(at(nameEnd)))
                ++nameEnd;
            static constexpr QStringView DOUBLE[] = {u"cdata", u"temp", u"ignore", u"include",
                                                     u"rcdata"};
            const QString name = in.sliced(lt + 3, nameEnd - lt - 3).toString().toLower();
            // "<![CDATA[a]>b]]>" must run to the double bracket, while "<![endif]>" ends at the
            // single one.
            return silent_until(find_end(lt + 3, listed(DOUBLE, name) ? u"]_]_>" : u"]_>"));
        }
        return silent_until(after_gt(lt + 2));
    }

    // Delivers the content of a script or style element up to its end tag
    // and returns the position after that tag.
    qsizetype raw_text(qsizetype from, const QString& tag)
    {
        for (qsizetype close = in.indexOf(u"</", from); close >= 0;
             close = in.indexOf(u"</", close + 1)) {
            const qsizetype nameStart = skip_spaces(close + 2);
            if (!in.sliced(nameStart).startsWith(tag, Qt::CaseInsensitive))
                continue;
            // Only white space may stand between the name and ">", so "</scripts>" does not end a
            // script and stays in its content.
            const qsizetype end = match(nameStart + tag.size(), u"_>");
            if (end < 0)
                continue;
            if (close > from)
                events.handle_data(in.sliced(from, close - from).toString());
            events.handle_endtag(tag);
            return end;
        }
        // Without an end tag the rest of the input is content. No end event follows, and the
        // returned size makes run stop.
        if (in.size() > from)
            events.handle_data(in.sliced(from).toString());
        return in.size();
    }
};

// Collects the text a reader sees: blocks on lines of their own, nothing of
// the skipped elements.
class HtmlText : public HtmlEvents {
public:
    void handle_starttag(const QString& tag) override
    {
        // A count rather than a flag, so that a style inside a head does not end the skipping when
        // it closes.
        if (listed(SKIPPED, tag))
            ++skipping;
        else if (tag == u"body")
            skipping = 0; // pages may leave out the end tag of their head
        else if (listed(BLOCKS, tag))
            parts += u'\n';
    }

    void handle_endtag(const QString& tag) override
    {
        // A stray end tag must not take the count below zero, since any value other than zero
        // hides text.
        if (listed(SKIPPED, tag))
            skipping = std::max(skipping - 1, 0);
        else if (listed(BLOCKS, tag))
            parts += u'\n';
    }

    void handle_data(const QString& data) override
    {
        if (skipping != 0)
            return;
        bool inRun = false;
        for (QChar c : data) {
            // Line breaks of the source become spaces too, so a newline in the collected text
            // comes from a block or a decoded reference's absence of one is never needed here.
            const bool collapsed = c == u' ' || c == u'\t' || c == u'\r' || c == u'\n';
            if (!collapsed)
                parts += c;
            else if (!inRun)
                parts += u' ';
            inRun = collapsed;
        }
    }

    QString text() const
    {
        QString out;
        for (QStringView line : QStringView(parts).tokenize(u'\n')) {
            line = pycompat::stripped(line);
            if (line.isEmpty())
                continue;
            // The separator goes before each line but the first, so the result has no trailing
            // line break.
            if (!out.isEmpty())
                out += u'\n';
            out += line;
        }
        return out;
    }

private:
    QString parts;
    int skipping = 0;
};

} // namespace

QString unescape(QStringView text)
{
    QString out;
    out.reserve(text.size());
    qsizetype pos = 0;
    // The search resumes after the replaced reference, so its output is not decoded again:
    // "&amp;lt;" gives "&lt;".
    for (qsizetype amp = text.indexOf(u'&'); amp >= 0; amp = text.indexOf(u'&', pos)) {
        out += text.sliced(pos, amp - pos);
        pos = replace_reference(text, amp, out);
    }
    out += text.sliced(pos);
    return out;
}

QString html_text(QStringView html)
{
    HtmlText collector;
    HtmlTokenizer(html, collector).run();
    return collector.text();
}

QString _html(const QString& path)
{
    // The result is a string of its own, so nothing refers to the decoded input after the call.
    return html_text(_decode(read_file(path)));
}

} // namespace counting
