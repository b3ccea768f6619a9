#include "Main/counting.h"

#include "Main/counting/zip.h"
#include "Main/pycompat.h"

#include <QRegularExpression>

#include <algorithm>
#include <limits>
#include <span>
#include <vector>

// The Word, PowerPoint and OpenDocument readers. Each part is walked as a
// token stream; a stack of line buffers gives the lines a walk of the
// element tree would: a paragraph's line is finished at its end, so a
// paragraph nested in another comes first.
namespace counting {

namespace {

using Token = QXmlStreamReader::TokenType;

constexpr QStringView W = u"http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr QStringView A = u"http://schemas.openxmlformats.org/drawingml/2006/main";
constexpr QStringView MC = u"http://schemas.openxmlformats.org/markup-compatibility/2006";
constexpr QStringView ODF_TEXT = u"urn:oasis:names:tc:opendocument:xmlns:text:1.0";
constexpr QStringView ODF_OFFICE = u"urn:oasis:names:tc:opendocument:xmlns:office:1.0";
constexpr QStringView ODF_STYLE = u"urn:oasis:names:tc:opendocument:xmlns:style:1.0";

struct XmlName {
    QStringView ns;
    QStringView local;
};

bool is(const XmlStream& xml, XmlName name)
{
    return xml.is_element(name.ns, name.local);
}

std::optional<QStringView> attribute(const XmlStream& xml, XmlName name)
{
    return xml.attribute(name.ns, name.local);
}

bool is_any(const XmlStream& xml, std::span<const XmlName> names)
{
    return std::any_of(names.begin(), names.end(), [&](XmlName name) { return is(xml, name); });
}

struct CharElement {
    XmlName name;
    QStringView text;
};

// A format whose paragraph text lies only in text elements.
struct XmlMarkup {
    XmlName paragraph;
    XmlName text;
    std::span<const CharElement> chars;
    std::span<const XmlName> skipped;
};

constexpr XmlName MC_FALLBACK{MC, u"Fallback"};

constexpr CharElement WORD_CHARS[] = {
    {{W, u"tab"}, u"\t"},
    {{W, u"br"}, u"\n"},
    {{W, u"cr"}, u"\n"},
    {{W, u"noBreakHyphen"}, u"-"},
};
constexpr XmlName WORD_SKIPPED[] = {
    MC_FALLBACK, {W, u"del"}, {W, u"moveFrom"}, {W, u"pPr"}, {W, u"rPr"}, {W, u"instrText"},
};
constexpr XmlMarkup WORD_MARKUP{{W, u"p"}, {W, u"t"}, WORD_CHARS, WORD_SKIPPED};

constexpr CharElement SLIDE_CHARS[] = {{{A, u"br"}, u"\n"}};
constexpr XmlName SLIDE_SKIPPED[] = {MC_FALLBACK};
constexpr XmlMarkup SLIDE_MARKUP{{A, u"p"}, {A, u"t"}, SLIDE_CHARS, SLIDE_SKIPPED};

constexpr XmlName WORD_NOTES[] = {{W, u"footnotes"}, {W, u"endnotes"}};
constexpr XmlName WORD_NOTE_TYPE{W, u"type"};

constexpr XmlName ODF_BLOCKS[] = {{ODF_TEXT, u"p"}, {ODF_TEXT, u"h"}};
constexpr XmlName ODF_SKIPPED[] = {
    {ODF_OFFICE, u"annotation"}, {ODF_TEXT, u"tracked-changes"}, {ODF_TEXT, u"note-citation"}};
constexpr XmlName ODF_SPACE{ODF_TEXT, u"s"};
constexpr XmlName ODF_TAB{ODF_TEXT, u"tab"};
constexpr XmlName ODF_LINE_BREAK{ODF_TEXT, u"line-break"};
constexpr XmlName ODF_DISPLAY{ODF_STYLE, u"display"};
constexpr XmlName ODF_SPACE_COUNT{ODF_TEXT, u"c"};

// The finished lines of a document and a buffer for each paragraph open at
// the walk's position. Text outside every paragraph goes nowhere.
class Lines {
public:
    void open(int depth)
    {
        if (count == buffers.size())
            buffers.emplace_back();
        buffers[count].text.resize(0);
        buffers[count].depth = depth;
        ++count;
    }

    // After an end tag, with `depth` elements still open.
    void close(int depth)
    {
        if (count == 0 || buffers[count - 1].depth != depth + 1)
            return;
        --count;
        if (anyLine) {
            grow(1);
            lines += u'\n';
        }
        lines += buffers[count].text;
        anyLine = true;
    }

    void add(QStringView text)
    {
        if (count == 0)
            return;
        grow(text.size());
        buffers[count - 1].text += text;
    }

    void add_spaces(qint64 number)
    {
        if (count == 0 || number <= 0)
            return;
        grow(number);
        QString& text = buffers[count - 1].text;
        text.resize(text.size() + qsizetype(number), u' ');
    }

    QString take() { return std::move(lines); }

private:
    // Every character added will be in the text, so the cap is checked
    // before anything is allocated for them. A count read from the file may
    // lie near the type's end: the sum saturates instead of wrapping.
    void grow(qint64 characters)
    {
        constexpr qint64 most = std::numeric_limits<qint64>::max();
        produced = characters > most - produced ? most : produced + characters;
        check_text_length(produced);
    }

    struct Buffer {
        QString text;
        int depth = 0;
    };
    std::vector<Buffer> buffers;
    std::size_t count = 0;
    QString lines;
    bool anyLine = false;
    qint64 produced = 0;
};

// The own character content of a text element: what precedes its first
// child; the rest of it is not read.
void take_text(XmlStream& xml, Lines& lines)
{
    bool ownText = true;
    while (true) {
        switch (xml.next()) {
        case Token::Characters:
            if (ownText)
                lines.add(xml.reader().text());
            break;
        case Token::StartElement:
            ownText = false;
            xml.skip_element();
            break;
        case Token::EndElement:
            return;
        default:
            break;
        }
    }
}

const CharElement* char_element(const XmlStream& xml, const XmlMarkup& markup)
{
    const auto found = std::find_if(markup.chars.begin(), markup.chars.end(),
                                    [&](const CharElement& c) { return is(xml, c.name); });
    return found == markup.chars.end() ? nullptr : &*found;
}

// One element met inside the walked ones, by the first rule that applies.
void markup_element(XmlStream& xml, const XmlMarkup& markup, Lines& lines)
{
    if (is_any(xml, markup.skipped)) {
        xml.skip_element();
    } else if (is(xml, markup.paragraph)) {
        lines.open(xml.depth());
    } else if (is(xml, markup.text)) {
        take_text(xml, lines);
    } else if (const CharElement* c = char_element(xml, markup)) {
        lines.add(c->text);
        xml.skip_element();
    }
}

// A part of Word or PowerPoint. With `notes`, a footnotes or endnotes part
// is walked note by note, leaving out the notes with a type: separators.
void markup_part(ZipEntry part, const XmlMarkup& markup, bool notes, Lines& lines)
{
    XmlStream xml(std::move(part));
    xml.enter_root();
    const bool byNote = notes && is_any(xml, WORD_NOTES);
    while (true) {
        const Token token = xml.next();
        if (token == Token::EndElement) {
            if (xml.depth() == 0)
                break;
            lines.close(xml.depth());
        } else if (token == Token::StartElement) {
            // A note is walked through, whatever its name.
            if (!byNote || xml.depth() != 2)
                markup_element(xml, markup, lines);
            else if (attribute(xml, WORD_NOTE_TYPE))
                xml.skip_element();
        }
    }
    xml.finish();
}

qint64 space_count(const XmlStream& xml)
{
    const std::optional<QStringView> text = attribute(xml, ODF_SPACE_COUNT);
    if (!text)
        return 1;
    const std::optional<qint64> count = pycompat::parse_int(*text);
    if (!count)
        throw ContentError("space count that is no whole number");
    return *count;
}

bool hidden(const XmlStream& xml)
{
    return attribute(xml, ODF_DISPLAY) == u"false";
}

// Every character event goes to the innermost open paragraph, which is where
// the leading text of an element and the text after it belong.
void odf_part(ZipEntry part, Lines& lines)
{
    XmlStream xml(std::move(part));
    xml.enter_root();
    while (true) {
        const Token token = xml.next();
        if (token == Token::Characters) {
            lines.add(xml.reader().text());
        } else if (token == Token::EndElement) {
            if (xml.depth() == 0)
                break;
            lines.close(xml.depth());
        } else if (token == Token::StartElement) {
            if (is_any(xml, ODF_BLOCKS)) {
                lines.open(xml.depth());
                continue;
            }
            if (is(xml, ODF_SPACE))
                lines.add_spaces(space_count(xml));
            else if (is(xml, ODF_TAB))
                lines.add(u"\t");
            else if (is(xml, ODF_LINE_BREAK))
                lines.add(u"\n");
            else if (!is_any(xml, ODF_SKIPPED) && !hidden(xml))
                continue;
            xml.skip_element();
        }
    }
    xml.finish();
}

// A part name matched as a whole, with its kind and its number.
struct NumberedPart {
    qsizetype index;
    QString name;
    qsizetype kind;
    // The number's digits in ASCII without leading zeros, so that numbers of
    // any length compare by value.
    QString number;
};

QString ascii_number(QStringView digits)
{
    QString number;
    for (const uint c : digits.toUcs4()) {
        const int digit = QChar::digitValue(c);
        if (digit != 0 || !number.isEmpty())
            number += QChar(u'0' + digit);
    }
    return number;
}

bool number_less(const QString& a, const QString& b)
{
    return a.size() != b.size() ? a.size() < b.size() : a < b;
}

// The entries whose whole name matches `pattern`; group 1 is the kind,
// group 2 the number.
std::vector<NumberedPart> numbered_parts(const ZipArchive& archive, const QString& pattern,
                                         const QStringList& kinds)
{
    // Python's \d: any decimal digit.
    const QRegularExpression expression(QRegularExpression::anchoredPattern(pattern),
                                        QRegularExpression::UseUnicodePropertiesOption);
    std::vector<NumberedPart> parts;
    const QStringList& names = archive.names();
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QRegularExpressionMatch match = expression.match(names[i]);
        if (match.hasMatch())
            parts.push_back({i, names[i], kinds.indexOf(match.captured(1)),
                             ascii_number(match.capturedView(2))});
    }
    return parts;
}

QString markup_text(ZipArchive& archive, const std::vector<NumberedPart>& parts,
                    const XmlMarkup& markup, bool notes)
{
    Lines lines;
    for (const NumberedPart& part : parts)
        markup_part(archive.open(part.index), markup, notes, lines);
    return lines.take();
}

} // namespace

QString _docx(const QString& path)
{
    static const QStringList WORD_PARTS = {QStringLiteral("document"), QStringLiteral("footnotes"),
                                           QStringLiteral("endnotes"), QStringLiteral("header"),
                                           QStringLiteral("footer")};
    ZipArchive archive(path);
    std::vector<NumberedPart> parts = numbered_parts(
        archive, QStringLiteral(R"(word/(document|footnotes|endnotes|header|footer)(\d*)\.xml)"),
        WORD_PARTS);
    std::stable_sort(parts.begin(), parts.end(), [](const NumberedPart& a, const NumberedPart& b) {
        return a.kind != b.kind ? a.kind < b.kind : number_less(a.number, b.number);
    });
    if (!archive.contains(QStringLiteral("word/document.xml")))
        throw UnsupportedFormat(content_failure_message(path));
    return markup_text(archive, parts, WORD_MARKUP, true);
}

QString _pptx(const QString& path)
{
    ZipArchive archive(path);
    std::vector<NumberedPart> parts = numbered_parts(
        archive, QStringLiteral(R"(ppt/(slides/slide|notesSlides/notesSlide)(\d+)\.xml)"), {});
    std::stable_sort(parts.begin(), parts.end(), [](const NumberedPart& a, const NumberedPart& b) {
        if (a.number != b.number)
            return number_less(a.number, b.number);
        return pycompat::str_less(a.name, b.name);
    });
    return markup_text(archive, parts, SLIDE_MARKUP, false);
}

QString _odf(const QString& path)
{
    ZipArchive archive(path);
    Lines lines;
    odf_part(archive.open(QStringLiteral("content.xml")), lines);
    // Elsewhere styles hold sheet headers and slide placeholders, not text.
    const QString styles = QStringLiteral("styles.xml");
    if (extension_of(path) == u".odt" && archive.contains(styles))
        odf_part(archive.open(styles), lines);
    return lines.take();
}

} // namespace counting
