/*
 * Turns the cells of an .xlsx archive into one text, a line feed between the pieces of cells that
 * hold a value. The workbook's relations are read first, because they name the parts for the
 * sheets, shared strings and styles. Shared strings and style kinds are then loaded whole, since
 * cells refer to both by index. One SheetReader goes through the sheets in turn and gathers their
 * text, choosing a conversion from each cell's type and, for numbers, its style. Content that does
 * not read throws ContentError, so no partial text is returned.
 */
#include "Main/counting.h"

#include "Main/counting/zip.h"
#include "Main/pycompat.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>

#include <cmath>
#include <vector>

// The Excel workbook reader: the worksheets in the workbook's order, each
// read as a token stream cell by cell, so that no sheet is held as a model.
// Values take the forms the Python libraries give them: numbers as int or
// float, dates, times and durations by the cell's number format.
namespace counting {

namespace {

using Token = QXmlStreamReader::TokenType;

constexpr QStringView MAIN = u"http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The namespace of the `id` attribute on a `sheet` element. The other attributes read here have no
// namespace and are asked for with an empty one.
constexpr QStringView RELATION =
    u"http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr QStringView PACKAGE = u"http://schemas.openxmlformats.org/package/2006/relationships";

const QString WORKBOOK = QStringLiteral("xl/workbook.xml");
const QString WORKBOOK_RELATIONS = QStringLiteral("xl/_rels/workbook.xml.rels");

// Date also covers times of day: date_text() picks the form from the value. Duration is for
// formats with elapsed units such as [h], whose hours may pass 24.
enum class Kind : quint8 { Number, Date, Duration };

// More relations, sheets, number formats or cell styles than a workbook has
// (Excel itself allows 64,000 cell styles), so that a long part cannot make
// their lists long.
constexpr qsizetype MOST_ITEMS = 1 << 16;

void check_items(qsizetype count, const char* what)
{
    // The limit itself is allowed: 65536 items pass and 65537 throw. Callers that grow a vector
    // pass the size plus one, so they throw before the item is added.
    if (count > MOST_ITEMS)
        throw ContentError("more than " + std::to_string(MOST_ITEMS) + " " + what);
}

struct Relation {
    QString type;
    QString part;
};

struct Workbook {
    // Part names of the worksheets, in the order of the workbook's `sheet` elements, which is the
    // order of the text.
    std::vector<QString> sheets;
    bool date1904 = false;
    // This name and the one for styles hold only until a relation of that type gives another.
    QString sharedStrings = QStringLiteral("xl/sharedStrings.xml");
    QString styles = QStringLiteral("xl/styles.xml");
};

// The part a relationship of the workbook points at: targets are relative
// to "xl/" unless they start at the package's root.
QString part_name(QStringView target)
{
    // The result has to match the archive's entry names, which have no leading slash.
    // "worksheets/sheet1.xml" and "/xl/worksheets/sheet1.xml" both give
    // "xl/worksheets/sheet1.xml", and cleanPath() folds a target like "../xl/styles.xml" into
    // "xl/styles.xml".
    const QString path = target.startsWith(u'/') ? target.sliced(1).toString()
                                                 : QStringLiteral("xl/") + target.toString();
    return QDir::cleanPath(path);
}

// The character data of an element that holds only text.
QString xml_text(XmlStream& xml)
{
    QString value;
    while (xml.next() != Token::EndElement)
        value += xml.reader().text();
    return value;
}

// Reads the rest of the element just started and returns the text of its
// own `t` elements, phonetic runs left out: a shared or an inline string.
QString string_item(XmlStream& xml)
{
    QString text;
    // The depth counts the item itself, so only its own end tag brings it lower. The end of a rich
    // text run inside the item returns to this depth and the loop goes on, which joins the runs
    // without a separator.
    const int depth = xml.depth();
    while (true) {
        const Token token = xml.next();
        if (token == Token::EndElement && xml.depth() < depth)
            return text;
        if (token != Token::StartElement)
            continue;
        if (xml.is_element(MAIN, u"rPh")) {
            xml.skip_element();
        } else if (xml.is_element(MAIN, u"t")) {
            text += xml_text(xml);
        }
    }
}

// The workbook's relations by their id. Without the relations part the result is empty: the
// default part names then stay, but a `sheet` element finds no part and throws.
QHash<QString, Relation> relations(ZipArchive& archive)
{
    QHash<QString, Relation> found;
    if (!archive.contains(WORKBOOK_RELATIONS))
        return found;
    XmlStream xml(archive.open(WORKBOOK_RELATIONS));
    xml.enter_root();
    while (xml.next() != Token::EndDocument) {
        if (xml.reader().isStartElement() && xml.is_element(PACKAGE, u"Relationship")) {
            check_items(found.size() + 1, "relations");
            // Only what follows the last slash of the type is kept, so a type ending in
            // "/relationships/worksheet" becomes "worksheet". Without a slash lastIndexOf() gives
            // -1 and the whole type is kept.
            const QStringView type = xml.attribute(u"", u"Type").value_or(QStringView());
            found.insert(xml.attribute(u"", u"Id").value_or(QStringView()).toString(),
                         {type.sliced(type.lastIndexOf(u'/') + 1).toString(),
                          part_name(xml.attribute(u"", u"Target").value_or(QStringView()))});
        }
    }
    return found;
}

bool is_true(std::optional<QStringView> value)
{
    // A missing attribute is an empty optional, which equals neither text, so it counts as false.
    return value == u"1" || value == u"true";
}

Workbook workbook(ZipArchive& archive)
{
    const QHash<QString, Relation> parts = relations(archive);
    Workbook book;
    // The hash has no fixed order, which matters only if two relations share one of these types.
    for (const Relation& relation : parts) {
        if (relation.type == u"sharedStrings")
            book.sharedStrings = relation.part;
        else if (relation.type == u"styles")
            book.styles = relation.part;
    }
    XmlStream xml(archive.open(WORKBOOK));
    xml.enter_root();
    while (xml.next() != Token::EndDocument) {
        if (!xml.reader().isStartElement())
            continue;
        if (xml.is_element(MAIN, u"workbookPr")) {
            book.date1904 = is_true(xml.attribute(u"", u"date1904"));
        } else if (xml.is_element(MAIN, u"sheet")) {
            const QString id = xml.attribute(RELATION, u"id").value_or(QStringView()).toString();
            // Sheets are matched to parts by relation id, not by name or place in the archive.
            const auto relation = parts.constFind(id);
            if (relation == parts.cend())
                throw ContentError("sheet without its part");
            // Chart sheets hold no cells.
            if (relation->type == u"worksheet") {
                check_items(qsizetype(book.sheets.size()) + 1, "sheets");
                book.sheets.push_back(relation->part);
            }
        }
    }
    return book;
}

// The shared strings end to end, with where each ends: millions of short
// strings cost little more than their characters. Each is shown at least
// once, so together, with a line feed each, they fit the text cap.
class SharedStrings {
public:
    void add(const QString& string)
    {
        // Counts the strings so far with a line feed each, then the new one with its own, before
        // anything is appended. The ends are 32-bit, so the cap must stay below 2^32 characters.
        check_text_length(qint64(text.size()) + qint64(ends.size()) + string.size() + 1);
        text += string;
        ends.push_back(quint32(text.size()));
    }

    qint64 size() const { return qint64(ends.size()); }
    QStringView at(std::size_t index) const
    {
        // A string starts where the one before it ends. For "ab", "" and "c" the ends are 2, 2 and
        // 3, so index 1 gives an empty view and index 2 gives "c". The index must be below size(),
        // which SheetReader::shared() checks, and the view lasts only while the text is unchanged.
        const quint32 start = index == 0 ? 0 : ends[index - 1];
        return QStringView(text).sliced(start, ends[index] - start);
    }

private:
    QString text;
    std::vector<quint32> ends;
};

SharedStrings shared_strings(ZipArchive& archive, const QString& part)
{
    SharedStrings strings;
    if (!archive.contains(part))
        return strings;
    XmlStream xml(archive.open(part));
    xml.enter_root();
    while (xml.next() != Token::EndDocument) {
        // Empty items are added as well, because cells name a string by its place and a gap would
        // shift all later ones.
        if (xml.reader().isStartElement() && xml.depth() == 2 && xml.is_element(MAIN, u"si"))
            strings.add(string_item(xml));
    }
    return strings;
}

// The codes of the built-in formats that show dates, times or durations.
QString builtin_format(qint64 id)
{
    static const QHash<qint64, QString> CODES = {
        {14, QStringLiteral("mm-dd-yy")},    {15, QStringLiteral("d-mmm-yy")},
        {16, QStringLiteral("d-mmm")},       {17, QStringLiteral("mmm-yy")},
        {18, QStringLiteral("h:mm AM/PM")},  {19, QStringLiteral("h:mm:ss AM/PM")},
        {20, QStringLiteral("h:mm")},        {21, QStringLiteral("h:mm:ss")},
        {22, QStringLiteral("m/d/yy h:mm")}, {45, QStringLiteral("mm:ss")},
        {46, QStringLiteral("[h]:mm:ss")},   {47, QStringLiteral("mmss.0")},
    };
    // An id not in the table gives an empty code, which format_kind() judges to be a number.
    return CODES.value(id);
}

// By the first section of the code, without its quoted text and its
// bracketed parts other than elapsed hours, minutes and seconds.
Kind format_kind(const QString& code)
{
    static const QRegularExpression QUOTED(QStringLiteral(R"("[^"]*")"));
    static const QRegularExpression BRACKETED(QStringLiteral(R"(\[(?!(?:hh?|mm?|ss?)\])[^\]]*\])"),
                                              QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression ELAPSED(QStringLiteral(R"(\[(?:hh?|mm?|ss?)\])"),
                                            QRegularExpression::CaseInsensitiveOption);
    // A letter after a backslash is literal, so the code 0\d stays a number, while "yyyy-mm-dd" is
    // a date.
    static const QRegularExpression DATE_LETTER(QStringLiteral(R"([^\\][dmhysDMHYS])"));
    QString section = code.section(u';', 0, 0);
    // Quoted text and brackets go first because their letters are not date codes: the `d` of [Red]
    // or of "days" would otherwise make a number format a date. The BRACKETED pattern spares [h],
    // [mm] and the like, which the next test needs.
    section.remove(QUOTED).remove(BRACKETED);
    if (section.contains(ELAPSED))
        return Kind::Duration;
    return section.contains(DATE_LETTER) ? Kind::Date : Kind::Number;
}

std::optional<qint64> int_attribute(const XmlStream& xml, QStringView name)
{
    const std::optional<QStringView> value = xml.attribute(u"", name);
    // A missing attribute and one that is not an integer give the same empty result.
    return value ? pycompat::parse_int(*value) : std::nullopt;
}

// The kind of value each cell style shows, by its place in cellXfs.
std::vector<Kind> style_kinds(ZipArchive& archive, const QString& part)
{
    std::vector<Kind> kinds;
    if (!archive.contains(part))
        return kinds;
    QHash<qint64, QString> custom;
    std::vector<qint64> formats;
    XmlStream xml(archive.open(part));
    xml.enter_root();
    // The styles part can hold `xf` elements in other lists too, such as cellStyleXfs. Only those
    // in cellXfs are what a cell's `s` attribute counts, so the others must not take a place in
    // the list.
    bool inCellXfs = false;
    while (true) {
        const Token token = xml.next();
        if (token == Token::EndDocument)
            break;
        if (token == Token::EndElement && xml.depth() == 1)
            inCellXfs = false;
        if (token != Token::StartElement)
            continue;
        if (xml.depth() == 2)
            inCellXfs = xml.is_element(MAIN, u"cellXfs");
        if (xml.is_element(MAIN, u"numFmt")) {
            const std::optional<qint64> id = int_attribute(xml, u"numFmtId");
            // Formats are kept by id, and the ids in use are judged only after the whole part is
            // read, so the order of the part's lists does not matter.
            if (id)
                custom.insert(*id,
                              xml.attribute(u"", u"formatCode").value_or(QStringView()).toString());
            check_items(custom.size(), "number formats");
        } else if (inCellXfs && xml.depth() == 3 && xml.is_element(MAIN, u"xf")) {
            check_items(qsizetype(formats.size()) + 1, "cell styles");
            // A style without a readable format id still takes its place, with id 0, so that later
            // styles keep their index.
            formats.push_back(int_attribute(xml, u"numFmtId").value_or(0));
        }
    }
    // Each format judged once, however many styles show it.
    QHash<qint64, Kind> judged;
    for (const qint64 id : formats) {
        auto found = judged.constFind(id);
        if (found == judged.cend())
            found = judged.insert(
                id, format_kind(custom.contains(id) ? custom.value(id) : builtin_format(id)));
        kinds.push_back(*found);
    }
    return kinds;
}

constexpr qint64 DAY_MS = qint64(86400) * 1000;

// Whole days and the milliseconds of the fraction, rounded as Python rounds.
std::pair<qint64, qint64> split_serial(double serial)
{
    // The bound also keeps duration_text() within 64 bits: 1e8 days are 8.64e18 microseconds, just
    // under the limit of about 9.22e18.
    if (!std::isfinite(serial) || std::abs(serial) > 1e8)
        throw ContentError("date out of range");
    // Rounding down keeps the fraction from being negative: -0.25 gives day -1 and 64,800,000 ms,
    // which together are minus six hours.
    double day = std::floor(serial);
    qint64 ms = qint64(std::nearbyint((serial - day) * double(DAY_MS)));
    // A fraction just under one can round up to a full day, which is carried so that the
    // milliseconds stay below DAY_MS.
    if (ms == DAY_MS) {
        day += 1;
        ms = 0;
    }
    return {qint64(day), ms};
}

QString date_text(double serial, bool date1904)
{
    auto [day, ms] = split_serial(serial);
    // A serial below one has no date part and is shown as a time alone: 0.5 is noon.
    if (serial >= 0 && serial < 1)
        return pycompat::str_time(ms * 1000);
    // Day 60 is the 29th of February 1900 that never was.
    if (!date1904 && serial > 0 && serial < 60)
        ++day;
    // The 1900 epoch is set to be right from serial 61, the 1st of March 1900. Earlier serials
    // need the extra day above: 1 becomes 2 and gives the 1st of January, 59 becomes 60 and gives
    // the 28th of February.
    const QDate epoch = date1904 ? QDate(1904, 1, 1) : QDate(1899, 12, 30);
    const QDate date = epoch.addDays(day);
    // An invalid QDate has year 0, so a day count QDate cannot hold ends here as well.
    if (date.year() < 1 || date.year() > 9999)
        throw ContentError("date out of range");
    return pycompat::str_datetime(date, ms * 1000);
}

QString duration_text(double serial)
{
    const auto [day, ms] = split_serial(serial);
    return pycompat::str_timedelta((day * DAY_MS + ms) * 1000);
}

// A number as int() or float() reads its literal, or the date, time or
// duration its format shows.
QString number_text(QStringView literal, Kind kind, bool date1904)
{
    // The spelling decides the type, not the value: "5" stays an integer, while "5.0" and "1E3"
    // are read as floats. A literal without point or exponent that does not read as an integer
    // throws, with no second try as a float.
    const bool whole = !literal.contains(u'.') && !literal.contains(u'e', Qt::CaseInsensitive);
    std::optional<double> value;
    std::optional<qint64> integer;
    if (whole && (integer = pycompat::parse_int(literal)))
        value = double(*integer);
    else if (!whole)
        value = pycompat::parse_float(literal.toString());
    if (!value)
        throw ContentError("number that does not read");
    switch (kind) {
    case Kind::Date:
        return date_text(*value, date1904);
    case Kind::Duration:
        return duration_text(*value);
    case Kind::Number:
        break;
    }
    // The integer is written from its own value and not from the double, which would lose digits
    // above 2^53.
    return integer ? QString::number(*integer) : pycompat::repr(*value);
}

// An ISO date, time or both, as Python writes the date, time or datetime.
QString iso_text(QStringView value)
{
    // Date, time and zone are each optional in the pattern, so an empty text or a lone "T" matches
    // too, and the test below turns those away. A zone is accepted but does not shift the time.
    static const QRegularExpression ISO(QStringLiteral(
        R"(^(?:(\d{4})-(\d{2})-(\d{2}))?T?(?:(\d{2}):(\d{2})(?::(\d{2})(?:\.(\d{1,6})\d*)?)?)?)"
        R"((?:Z|[+-]\d{2}:?\d{2})?$)"));
    const QRegularExpressionMatch match = ISO.match(value);
    const bool hasDate = match.hasCaptured(1);
    const bool hasTime = match.hasCaptured(4);
    if (!match.hasMatch() || (!hasDate && !hasTime))
        throw ContentError("date that does not read");
    // A group that took no part in the match reads as 0, so "10:30" has 0 seconds.
    const auto field = [&](int group) { return match.capturedView(group).toInt(); };
    const QDate date(field(1), field(2), field(3));
    if (hasDate && !date.isValid())
        throw ContentError("date that does not read");
    qint64 microseconds = 0;
    if (hasTime) {
        if (field(4) > 23 || field(5) > 59 || field(6) > 59)
            throw ContentError("time that does not read");
        // Padding on the right makes the digits microseconds: "5" becomes "500000", and no
        // fraction becomes "000000". Digits after the sixth are dropped by the pattern.
        const QString fraction = match.captured(7).leftJustified(6, u'0');
        microseconds =
            ((field(4) * 60 + field(5)) * qint64(60) + field(6)) * 1000000 + fraction.toLongLong();
    }
    if (!hasTime)
        return QString::asprintf("%04d-%02d-%02d", date.year(), date.month(), date.day());
    return hasDate ? pycompat::str_datetime(date, microseconds) : pycompat::str_time(microseconds);
}

// Holds what all sheets share and the text they build together, so one reader serves the whole
// workbook. The workbook is kept by reference and must outlive it.
class SheetReader {
public:
    SheetReader(const Workbook& book, SharedStrings strings, std::vector<Kind> kinds)
        : book(book)
        , strings(std::move(strings))
        , kinds(std::move(kinds))
    {
    }

    void read(ZipEntry part)
    {
        XmlStream xml(std::move(part));
        xml.enter_root();
        while (true) {
            const Token token = xml.next();
            if (token == Token::EndDocument)
                break;
            if (token != Token::StartElement)
                continue;
            // Cells sit at depth 4, below the root, `sheetData` and a row. Other children of the
            // root are skipped whole.
            if (xml.depth() == 2 && !xml.is_element(MAIN, u"sheetData"))
                xml.skip_element();
            else if (xml.depth() == 4 && xml.is_element(MAIN, u"c"))
                cell(xml);
        }
    }

    // Moves the text out, so it is called once, after the last sheet.
    QString take() { return std::move(text); }

private:
    struct Content {
        std::optional<QString> value;
        std::optional<QString> inlineText;
    };

    static Content content(XmlStream& xml)
    {
        Content found;
        // Runs to the cell's own end tag, which brings the depth back to the row's 3. Each branch
        // below consumes its child up to the child's end tag, so the loop never takes that for the
        // cell's.
        while (xml.next() != Token::EndElement || xml.depth() > 3) {
            if (!xml.reader().isStartElement() || xml.depth() != 5)
                continue;
            if (xml.is_element(MAIN, u"v"))
                found.value = xml_text(xml);
            else if (xml.is_element(MAIN, u"is"))
                found.inlineText = string_item(xml);
            else
                xml.skip_element();
        }
        return found;
    }

    Kind kind_of(std::optional<qint64> style) const
    {
        // A cell without a style, or with one the styles part does not list, is shown as a plain
        // number.
        if (!style || *style < 0 || *style >= qint64(kinds.size()))
            return Kind::Number;
        return kinds[std::size_t(*style)];
    }

    void cell(XmlStream& xml)
    {
        // The attributes are read before content(), which moves the stream past the start tag that
        // carries them.
        const QString type = xml.attribute(u"", u"t").value_or(u"n").toString();
        const Kind kind = kind_of(int_attribute(xml, u"s"));
        const Content found = content(xml);
        if (type == u"inlineStr") {
            // An inline string that is present but empty still gives a piece, hence the test for
            // presence and not for length.
            if (found.inlineText)
                add(*found.inlineText);
            return;
        }
        // An empty value is no value; an empty string is.
        if (!found.value || found.value->isEmpty())
            return;
        const QString& value = *found.value;
        if (type == u"s")
            add(shared(value));
        else if (type == u"str" || type == u"e")
            add(value);
        else if (type == u"b")
            add(boolean(value));
        else if (type == u"d")
            add(iso_text(value));
        else
            add(number_text(value, kind, book.date1904));
    }

    QStringView shared(const QString& index) const
    {
        const std::optional<qint64> at = pycompat::parse_int(index);
        if (!at || *at < 0 || *at >= strings.size())
            throw ContentError("shared string index out of range");
        return strings.at(std::size_t(*at));
    }

    static QString boolean(const QString& value)
    {
        const std::optional<qint64> number = pycompat::parse_int(value);
        if (!number)
            throw ContentError("truth value that does not read");
        // Any integer other than 0 counts as true.
        return *number != 0 ? QStringLiteral("True") : QStringLiteral("False");
    }

    void add(QStringView piece)
    {
        // A flag is used because the text may still be empty after a first empty piece: "" and
        // then "a" must give a line feed and "a". The length is checked before the text grows.
        const qint64 separator = any ? 1 : 0;
        check_text_length(text.size() + separator + piece.size());
        if (any)
            text += u'\n';
        text += piece;
        any = true;
    }

    const Workbook& book;
    const SharedStrings strings;
    const std::vector<Kind> kinds;
    QString text;
    bool any = false;
};

} // namespace

QString _xlsx(const QString& path)
{
    ZipArchive archive(path);
    const Workbook book = workbook(archive);
    SheetReader reader(book, shared_strings(archive, book.sharedStrings),
                       style_kinds(archive, book.styles));
    // A sheet without values adds nothing, not even a line feed, and nothing marks where one sheet
    // ends.
    for (const QString& sheet : book.sheets)
        reader.read(archive.open(sheet));
    return reader.take();
}

} // namespace counting
