#include "Main/counting.h"

#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <optional>
#include <vector>

// RTF to plain text. The source is read as Latin-1, so a raw 8-bit byte
// stays the character of its code; only bytes written as \'hh are decoded in
// the document's code page. Groups are kept on a stack of their own, so no
// nesting depth can exhaust the call stack.
namespace counting {

namespace {

// Decodes the 8-bit characters of one code page, named by its number.
class CodePage {
public:
    // 1250 and 1252 go to the project's own decoders, any other number to Qt's decoder for "cp"
    // and that number. A number Qt does not know throws here, before any text is converted.
    explicit CodePage(const QString& number)
        : number(number)
        , own(number == u"1250"   ? decode_windows1250
              : number == u"1252" ? decode_windows1252
                                  : nullptr)
        , decoder(QStringLiteral("cp%1").arg(number).toLatin1().constData(),
                  QStringConverter::Flag::Stateless)
    {
        if (!own && !decoder.isValid())
            throw ContentError("unknown code page " + number.toStdString());
    }

    // Each call stands alone and keeps no state for the next, so a character of several bytes has
    // to arrive whole. That is why the converter gathers neighbouring \'hh bytes. In code page
    // 1250, for example, the byte B9 gives U+0105.
    QString decode(QByteArrayView bytes)
    {
        std::optional<QString> text;
        if (own) {
            text = own(bytes);
        } else {
            text = decoder.decode(bytes);
            // Qt puts replacement characters for bad bytes; the result is dropped so that they do
            // not pass for text.
            if (decoder.hasError())
                text.reset();
        }
        if (!text)
            throw ContentError("byte undefined in code page " + number.toStdString());
        return *std::move(text);
    }

private:
    QString number;
    // The code pages whose undefined bytes the reader refuses itself.
    std::optional<QString> (*own)(QByteArrayView);
    QStringDecoder decoder;
};

// The first \ansicpg anywhere in the source decides; without one the page is 1250.
QString code_page_number(const QString& source)
{
    static const QRegularExpression ANSICPG(QStringLiteral(R"(\\ansicpg(\d+))"));
    const QRegularExpressionMatch match = ANSICPG.match(source);
    return match.hasMatch() ? match.captured(1) : QStringLiteral("1250");
}

// Groups whose content is no text of the document.
bool is_destination(QStringView word)
{
    static const QStringView DESTINATIONS[] = {
        u"fonttbl",
        u"colortbl",
        u"stylesheet",
        u"info",
        u"pict",
        u"object",
        u"fldinst",
        u"listtable",
        u"listoverridetable",
        u"revtbl",
        u"rsidtbl",
        u"filetbl",
        u"themedata",
        u"datastore",
        u"xmlnstbl",
        u"colorschememapping",
        u"latentstyles",
        u"generator",
        u"nonshppict",
        u"objdata",
        u"bkmkstart",
        u"bkmkend",
    };
    return std::find(std::begin(DESTINATIONS), std::end(DESTINATIONS), word) !=
           std::end(DESTINATIONS);
}

// The text a control word stands for, if it stands for any.
std::optional<QStringView> word_text(QStringView word)
{
    static const struct {
        QStringView word;
        QStringView text;
    } WORDS[] = {
        {u"par", u"\n"},           {u"line", u"\n"},          {u"sect", u"\n"},
        {u"page", u"\n"},          {u"cell", u"\n"},          {u"row", u"\n"},
        {u"tab", u"\t"},           {u"emdash", u"\u2014"},    {u"endash", u"\u2013"},
        {u"emspace", u"\u2003"},   {u"enspace", u"\u2002"},   {u"qmspace", u"\u2005"},
        {u"bullet", u"\u2022"},    {u"lquote", u"\u2018"},    {u"rquote", u"\u2019"},
        {u"ldblquote", u"\u201C"}, {u"rdblquote", u"\u201D"},
    };
    // Formatting words such as \b are not in the table and give nothing.
    for (const auto& row : WORDS) {
        if (row.word == word)
            return row.text;
    }
    return std::nullopt;
}

struct Group {
    bool skipped = false;
    int unicodeSkip = 1;
};

class Converter {
public:
    Converter(const QString& source, CodePage& codePage)
        : source(source)
        , codePage(codePage)
    {
    }

    // To be called once, since it moves the text out. A bare line break in the source is only
    // layout and is dropped; breaks of the document come from control words or an escaped line
    // end.
    QString run()
    {
        while (at < source.size()) {
            const QChar c = source[at++];
            if (c == u'\\')
                control();
            else if (c == u'{')
                open_group();
            else if (c == u'}')
                close_group();
            else if (c != u'\n')
                character(QStringView(&c, 1));
        }
        // Bytes at the very end have no later character to flush them.
        flush_bytes();
        return std::move(text);
    }

private:
    Group& group() { return groups.back(); }

    void open_group()
    {
        // Flushed first, so that the bytes are judged by the group they were written in.
        flush_bytes();
        groups.push_back(group());
        destinationNext = true;
        fallback = 0;
    }

    void close_group()
    {
        flush_bytes();
        // The bottom group stays, so group() is valid even when the source has more closing braces
        // than opening ones.
        if (groups.size() > 1)
            groups.pop_back();
        destinationNext = false;
        fallback = 0;
    }

    // Text of the document, or a character of the fallback after \u.
    void character(QStringView c)
    {
        destinationNext = false;
        if (skip_fallback())
            return;
        // Pending bytes stand before this character in the source, so they are decoded first.
        flush_bytes();
        append(c);
    }

    bool skip_fallback()
    {
        if (fallback == 0)
            return false;
        --fallback;
        return true;
    }

    void append(QStringView part)
    {
        // Skipped content returns before the length check and does not count towards the limit.
        if (group().skipped)
            return;
        check_text_length(text.size() + part.size());
        text += part;
    }

    void control()
    {
        // A lone backslash at the end of the source stands for nothing.
        if (at >= source.size())
            return;
        const QChar c = source[at];
        // isLetter() is also true for accented Latin-1 letters, but only ASCII ones form control
        // words.
        if (c.isLetter() && c.unicode() < 0x80) {
            control_word();
            return;
        }
        ++at;
        switch (c.unicode()) {
        case u'\'':
            hex_byte();
            break;
        case u'*':
            // Marks the whole group as no text, whatever word follows. Within a fallback it is
            // just one of the characters to skip.
            if (!skip_fallback())
                group().skipped = true;
            break;
        case u'\\':
        case u'{':
        case u'}':
            character(QStringView(&c, 1));
            break;
        case u'~':
            character(u"\u00A0");
            break;
        case u'_':
            character(u"-");
            break;
        // An escaped line end is a line break of the text, unlike a bare one.
        case u'\n':
            character(u"\n");
            break;
        default:
            // \- (an optional hyphen) and symbols of no text.
            destinationNext = false;
            skip_fallback();
            break;
        }
    }

    void hex_byte()
    {
        const QStringView digits = QStringView(source).mid(at, 2);
        const bool hex =
            digits.size() == 2 && std::all_of(digits.begin(), digits.end(), [](QChar d) {
                // The range test comes first because isxdigit is defined only for values that fit
                // an unsigned char.
                return d.unicode() < 0x80 && std::isxdigit(d.unicode());
            });
        if (!hex)
            throw ContentError("\\' without two hex digits");
        const int byte = digits.toInt(nullptr, 16);
        // The digits are passed over before the skip test, so a dropped byte takes its whole \'hh
        // with it and counts as one fallback character.
        at += 2;
        destinationNext = false;
        if (skip_fallback() || group().skipped)
            return;
        bytes += char(byte);
    }

    void flush_bytes()
    {
        if (bytes.isEmpty())
            return;
        const QString decoded = codePage.decode(bytes);
        // Cleared before append(), and append() does not flush, so nothing is decoded twice.
        bytes.clear();
        append(decoded);
    }

    void control_word()
    {
        const qsizetype start = at;
        while (at < source.size() && source[at].unicode() < 0x80 && source[at].isLetter())
            ++at;
        const QStringView word = QStringView(source).sliced(start, at - start);
        const std::optional<int> parameter = read_parameter();
        // One space after a control word belongs to the word; a second one is text.
        if (at < source.size() && source[at] == u' ')
            ++at;
        // Read and cleared in one step: a destination counts only as the first word of its group,
        // so \info later in a group skips nothing.
        const bool first = std::exchange(destinationNext, false);
        // Handled before the fallback test, because the data must be jumped over in any case: a
        // brace in it would otherwise open or close a group.
        if (word == u"bin") {
            binary(parameter.value_or(0));
            return;
        }
        if (word == u"u") {
            unicode(parameter.value_or(0));
            return;
        }
        if (skip_fallback())
            return;
        // A negative count is raised to 0, since skip_fallback() stops only at exactly 0 and would
        // otherwise go on dropping text.
        if (word == u"uc")
            group().unicodeSkip = std::max(0, parameter.value_or(1));
        else if (first && is_destination(word))
            group().skipped = true;
        else if (const std::optional<QStringView> part = word_text(word))
            character(*part);
    }

    // An optional minus and up to ten digits. A minus without digits is given back to the source
    // as text, and a number too large for int becomes 0.
    std::optional<int> read_parameter()
    {
        const qsizetype start = at;
        if (at < source.size() && source[at] == u'-')
            ++at;
        const qsizetype digits = at;
        while (at < source.size() && at - digits < 10 && source[at].unicode() >= u'0' &&
               source[at].unicode() <= u'9')
            ++at;
        if (at == digits) {
            at = start;
            return std::nullopt;
        }
        return QStringView(source).sliced(start, at - start).toInt();
    }

    // Binary data, of a picture or an object: never text.
    void binary(qint64 count)
    {
        flush_bytes();
        // Compared with what is left rather than added to `at`, so a huge count cannot overflow.
        if (count < 0 || count > source.size() - at)
            throw ContentError("\\bin longer than the file");
        at += count;
    }

    void unicode(int value)
    {
        if (skip_fallback())
            return;
        flush_bytes();
        const QChar c(char16_t(value < 0 ? value + 0x10000 : value));
        append(QStringView(&c, 1));
        fallback = group().unicodeSkip;
    }

    const QString& source;
    CodePage& codePage;
    qsizetype at = 0;
    std::vector<Group> groups{Group{}};
    // The next control word opens a group: only there does it name a
    // destination.
    bool destinationNext = false;
    // Characters still to skip after \u: the reader's fallback for it.
    int fallback = 0;
    QByteArray bytes;
    QString text;
};

} // namespace

QString rtf_text(const QByteArray& data)
{
    QString source = QString::fromLatin1(data);
    source.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n');
    CodePage codePage(code_page_number(source));
    // The converter holds references to the source and the code page, so both must outlive it.
    return Converter(source, codePage).run();
}

QString _rtf(const QString& path)
{
    return rtf_text(read_file(path));
}

} // namespace counting
