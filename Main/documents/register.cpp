/*
 * Turns register entries into a workbook of fourteen columns and puts it in the target's place.
 * register_row makes the cell texts of an entry, RegisterWorkbook files them on a sheet picked by
 * name and measures them, and close() sets the column widths from those measures before the
 * library writes the file. All writing goes to a PendingFile's path; the result is reopened as a
 * zip archive and checked before the rename, so a failure on the way leaves an earlier register at
 * the target as it was. Write failures name the target, not the temporary path.
 */
#include "Main/documents.h"

#include "Main/db/register.h"
#include "Main/documents/files.h"
#include "Main/documents/xlsxwriter_loader.h"
#include "Main/errors.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QFile>
#include <QHash>
#include <QXmlStreamReader>

#include <xlsxwriter.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <initializer_list>
#include <map>
#include <memory>
#include <vector>

namespace documents {

using namespace files;

namespace {

// Must equal both the number of SKORVENAL_COLUMNS and the number of cells register_row returns:
// write_row and set_out index them up to this bound without a check.
constexpr lxw_col_t COLUMNS = 14;
// The most characters a workbook cell holds.
constexpr qsizetype MAX_CELL_LENGTH = 32767;
constexpr qsizetype PROGRESS_STEP = 500;

// Empty parts leave no stray separator: a date without a creator gives the date alone, two empty
// parts an empty string.
QString join(std::initializer_list<QString> parts)
{
    QStringList kept;
    for (const QString& part : parts)
        if (!part.isEmpty())
            kept << part;
    return kept.join(QStringLiteral(", "));
}

// The low half of each surrogate pair is taken off, so "a" followed by one emoji has size 3 and
// counts as 2.
qsizetype code_points(QStringView text)
{
    return text.size() -
           std::count_if(text.cbegin(), text.cend(), [](QChar c) { return c.isLowSurrogate(); });
}

// The first `count` code points of `text`, no surrogate pair split.
QStringView first_code_points(QStringView text, qsizetype count)
{
    // A pair moves `end` by two units but uses up one of `count`. A shorter text comes back whole,
    // and a zero or negative count gives an empty view.
    qsizetype end = 0;
    for (; end < text.size() && count > 0; ++end, --count)
        if (text[end].isHighSurrogate() && end + 1 < text.size() && text[end + 1].isLowSurrogate())
            ++end;
    return text.first(end);
}

// ASCII only, unlike QChar::isDigit, which also accepts the digits of other scripts.
bool is_hex_digit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_xHHHH_" at `at`: what readers take for the escape of one character.
bool escape_at(QStringView text, qsizetype at)
{
    // The length test comes first, since the others read up to seven units from `at`. "_x0041_"
    // matches: underscore, x, four hex digits, underscore.
    return at + 7 <= text.size() && text[at] == u'_' && text[at + 1] == u'x' &&
           std::all_of(text.begin() + at + 2, text.begin() + at + 6, is_hex_digit) &&
           text[at + 6] == u'_';
}

// The library escapes the control characters itself but for NUL, which ends
// its C string; a literal escape would be read back as one character.
QString with_escapes(QStringView text)
{
    // Only the underscore that opens a literal escape is replaced, and the scan goes on right
    // after it: "_x0041_" becomes "_x005F_x0041_", which a reader turns back into "_x0041_".
    QString escaped;
    escaped.reserve(text.size() + 7);
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] == QChar(u'\0'))
            escaped += QStringLiteral("_x0000_");
        else if (escape_at(text, at))
            escaped += QStringLiteral("_x005F_");
        else
            escaped += text[at];
    }
    return escaped;
}

// What a cell shows of a text, and the UTF-8 the library is given for it.
struct CellText {
    // A view into the text given to cell_text, which must outlive it. Column widths are measured
    // on this and not on `written`, so escapes do not widen a column.
    QStringView shown;
    QByteArray written;
};

// The library refuses a text longer than a cell holds, counting the escapes
// it is given: the text is cut so that it fits with them.
CellText cell_text(QStringView text)
{
    // Without an underscore or NUL there is nothing to escape, and the usual text skips the loop
    // below. The size in UTF-16 units is never less than the number of code points, so a text that
    // passes this test fits.
    const bool plain = std::none_of(text.cbegin(), text.cend(),
                                    [](QChar c) { return c == u'_' || c == QChar(u'\0'); });
    if (text.size() <= MAX_CELL_LENGTH && plain)
        return {text, text.toUtf8()};
    qsizetype keep = MAX_CELL_LENGTH;
    // The escapes are counted afresh for each shorter cut, as the part cut off may have held some.
    // With 32767 characters and a NUL in front, the escaped text has 32773, `over` is 6 and `keep`
    // falls to 32761; the second pass comes to exactly 32767 and returns. `keep` shrinks on each
    // further pass, so the loop ends.
    for (;;) {
        const QStringView shown = first_code_points(text, keep);
        const QString escaped = with_escapes(shown);
        const qsizetype over = code_points(escaped) - MAX_CELL_LENGTH;
        if (over <= 0)
            return {shown, escaped.toUtf8()};
        keep -= over;
    }
}

// The width a cell needs is that of its longest line, not of its whole text: "Numer\nwendolium"
// gives 9.
qsizetype longest_line(QStringView text)
{
    qsizetype longest = 0;
    for (const QStringView line : text.tokenize(u'\n'))
        longest = std::max(longest, code_points(line));
    return longest;
}

// Runs when the workbook is dropped before close() has handed it over, as when an exception leaves
// the export.
struct BookFree {
    void operator()(lxw_workbook* book) const { lxw_workbook_free(book); }
};

// A sheet being filled, with the longest line of each column so far.
struct Sheet {
    // Owned by the workbook, so not to be used once close() has released that.
    lxw_worksheet* worksheet = nullptr;
    // The next row to write; row 0 takes the headers.
    lxw_row_t rows = 0;
    std::array<qsizetype, COLUMNS> longest{};
};

// The workbook built in memory and written to `path` by close().
class RegisterWorkbook {
public:
    // `path` is where the library writes, `target` only the name shown in failures.
    RegisterWorkbook(const QString& path, const QString& target)
        : book(workbook_new(QFile::encodeName(path).constData()))
        , target(target)
    {
        if (!book)
            throw write_failure(target);
        // Both formats must exist before the first sheet is made. If one fails, the exception
        // still frees the workbook, since `book` is already constructed.
        header = new_format(true);
        body = new_format(false);
    }

    // Sheets are made at first use, so they stand in the order in which their names first appear.
    // `start_date` serves only the message about a bad sheet name.
    void append(const QString& sheet_name, const QString& start_date, const QStringList& row)
    {
        write_row(sheet(sheet_name, start_date), row, body);
    }

    // To be called once, after the last append: it gives the workbook away and leaves `book` null.
    void close()
    {
        // A register without entries still gets a sheet with its header row.
        if (sheets.empty())
            sheet(QStringLiteral("Wendolium"), {});
        // The widths have to wait until here, when the longest line of each column is known over
        // all rows.
        for (const Sheet& sheet : sheets)
            set_out(sheet);
        // workbook_close frees the workbook itself, on an error too. Ownership is released before
        // the call, or BookFree would free it a second time.
        if (workbook_close(book.release()) != LXW_NO_ERROR)
            throw write_failure(target);
    }

private:
    lxw_format* new_format(bool bold)
    {
        lxw_format* format = workbook_add_format(book.get());
        if (!format)
            throw write_failure(target);
        if (bold)
            format_set_bold(format);
        // Without text wrap a reader would show the line breaks of headers and wrapped cells on
        // one line.
        format_set_text_wrap(format);
        format_set_align(format, LXW_ALIGN_VERTICAL_TOP);
        return format;
    }

    // The sheet of that name, made with its header row when it is new.
    Sheet& sheet(const QString& name, const QString& start_date)
    {
        // The map holds an index, not a pointer, because `sheets` may move its elements as it
        // grows. For the same reason the returned reference holds only until another sheet is
        // made.
        const auto found = byName.constFind(name);
        if (found != byName.constEnd())
            return sheets[*found];
        // The library would write an empty name, which no reader accepts.
        const QByteArray title = name.isEmpty() ? QByteArrayLiteral("Sheet") : name.toUtf8();
        // Checked before the sheet is added, so that a bad date is reported as such and not as a
        // failed write. A date beginning "1/2/" gives a name with slashes, which a workbook does
        // not allow.
        if (workbook_validate_sheet_name(book.get(), title.constData()) != LXW_NO_ERROR)
            throw errors::InvalidValue(
                QStringLiteral("Z daty przyjęcia zlecenia „%1” nie można utworzyć arkusza „%2”.")
                    .arg(start_date, QString::fromUtf8(title)));
        lxw_worksheet* worksheet = workbook_add_worksheet(book.get(), title.constData());
        if (!worksheet)
            throw write_failure(target);
        // Taken before emplace_back, the size is the index the new sheet will get.
        byName.insert(name, sheets.size());
        Sheet& made = sheets.emplace_back();
        made.worksheet = worksheet;
        // The headers pass through the same code as the entries, so their lines count towards the
        // column widths as well.
        write_row(made, SKORVENAL_HEADERS(), header);
        return made;
    }

    void write_row(Sheet& sheet, const QStringList& cells, lxw_format* format)
    {
        for (lxw_col_t column = 0; column < COLUMNS; ++column) {
            const CellText cell = cell_text(cells[column]);
            sheet.longest[column] = std::max(sheet.longest[column], longest_line(cell.shown));
            // A blank cell keeps the format although it holds no text.
            const lxw_error error =
                cell.shown.isEmpty()
                    ? worksheet_write_blank(sheet.worksheet, sheet.rows, column, format)
                    : worksheet_write_string(sheet.worksheet, sheet.rows, column,
                                             cell.written.constData(), format);
            if (error != LXW_NO_ERROR)
                throw write_failure(target);
        }
        ++sheet.rows;
    }

    // Row 0 stays in view while the rest scrolls. Each width is the longest line plus 2, raised to
    // the column's minimum and then capped: with a minimum of 12, a longest line of 9 gives 12 and
    // one of 20 gives 22, unless MAX_COLUMN_WIDTH is lower.
    void set_out(const Sheet& sheet)
    {
        worksheet_freeze_panes(sheet.worksheet, 1, 0);
        for (lxw_col_t column = 0; column < COLUMNS; ++column) {
            const qsizetype width =
                std::min<qsizetype>(std::max<qsizetype>(SKORVENAL_COLUMNS()[column].min_width,
                                                        sheet.longest[column] + 2),
                                    MAX_COLUMN_WIDTH);
            if (worksheet_set_column(sheet.worksheet, column, column, double(width), nullptr) !=
                LXW_NO_ERROR)
                throw write_failure(target);
        }
    }

    std::unique_ptr<lxw_workbook, BookFree> book;
    QString target;
    // Both formats belong to the workbook, which frees them.
    lxw_format* header = nullptr;
    lxw_format* body = nullptr;
    std::vector<Sheet> sheets;
    QHash<QString, std::size_t> byName;
};

// Only the root's start tag is parsed and then compared with the tail, which is cheaper than
// reading the whole part: a root named worksheet must end in "</worksheet>". Empty or malformed
// input ends the loop without a start element and gives false.
bool ends_with_its_closing_tag(const QByteArray& xml)
{
    QXmlStreamReader reader(xml);
    while (!reader.atEnd() && reader.readNext() != QXmlStreamReader::StartElement) {
    }
    return reader.isStartElement() &&
           xml.trimmed().endsWith("</" + reader.qualifiedName().toUtf8() + '>');
}

// The library does not check the writes to its own temporary files: on a
// full disk it closes the workbook without an error and the parts cut short.
bool is_complete_workbook(const QString& path)
{
    int error = 0;
    // The directory of a zip archive stands at its end, so a file cut before it does not open.
    // ZIP_CHECKCONS also compares the directory with the entries' own headers.
    Archive archive(
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive)
        return false;
    const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
    if (entries <= 0)
        return false;
    for (zip_uint64_t index = 0; index < zip_uint64_t(entries); ++index) {
        zip_stat_t entry;
        zip_stat_init(&entry);
        if (zip_stat_index(archive.get(), index, 0, &entry) != 0 || !(entry.valid & ZIP_STAT_SIZE))
            return false;
        // read_entry gives an empty array on failure, which the size test catches. An entry
        // recorded with size 0 passes that test and fails on its missing closing tag.
        const QByteArray part = read_entry(archive.get(), index, entry.size);
        if (part.size() != qsizetype(entry.size) || !ends_with_its_closing_tag(part))
            return false;
    }
    return true;
}

QString wrapped(const QString& text, int width)
{
    return pycompat::wrap(text, width).join(u'\n');
}

// The cells of skorvenal_row with the wrap rule given. The values are read
// in place: a register of thousands of entries would copy each of them.
template <typename Wrap> QStringList register_row(const QVariantList& entry, Wrap&& wrap)
{
    using namespace register_::skorvenal_entry;
    // Static, since value() returns a reference to it. An entry with too few values reads as null
    // there instead of out of range.
    static const QVariant missing;
    const auto value = [&](qsizetype at) -> const QVariant& {
        return at < entry.size() ? entry.at(at) : missing;
    };
    const auto text = [&](qsizetype at) { return utils::as_text(value(at)); };
    // The start of the activity decides which columns are filled. "Ustne" moves the document's
    // name, date and creator into the thirteenth, "Odmowa" puts the name into the fourteenth, and
    // any other text, an empty one included, fills the document columns.
    const QString activity = value(ACTIVITY).toString();
    const bool oral = activity.startsWith(u"Ustne");
    const bool refusal = activity.startsWith(u"Odmowa");
    const bool document = !oral && !refusal;
    const QString documentName = text(DOCUMENT);
    const QString issued = join({text(DOCUMENT_DATE), text(DOCUMENT_CREATOR)});
    return {
        text(NUMBER),
        text(START_DATE),
        document ? text(END_DATE) : QString(),
        wrap(text(CUSTOMER), 24),
        document ? wrap(documentName, 24) : QString(),
        document ? wrap(issued, 24) : QString(),
        document ? wrap(text(LANGUAGE), 12) : QString(),
        document ? wrap(text(NOTES), 24) : QString(),
        wrap(text(ACTIVITY), 14),
        format_number(value(PAGES)),
        document ? copies_text(value(COPIES)) : QString(),
        beautyPrice(text(FEE)),
        oral ? wrap(join({documentName, issued}), 16) : QString(),
        refusal ? wrap(documentName, 12) : QString(),
    };
}

// A register repeats its customers, languages and activities: each text is
// wrapped once per export. Bounded, for the texts that never repeat.
class WrapMemo {
public:
    QString operator()(const QString& text, int width)
    {
        // One table for each width, as the same text breaks differently at 24 and at 12.
        QHash<QString, QString>& memo = byWidth[width];
        // A full table starts over. This has to precede the find, whose iterator a clear would
        // invalidate.
        if (memo.size() >= MOST_REMEMBERED)
            memo.clear();
        auto found = memo.find(text);
        if (found == memo.end())
            found = memo.insert(text, wrapped(text, width));
        return *found;
    }

private:
    static constexpr qsizetype MOST_REMEMBERED = 4096;
    std::map<int, QHash<QString, QString>> byWidth;
};

} // namespace

// In the order of the cells in register_row; a column added or moved here needs the same change
// there and in COLUMNS.
const QList<SkorvenalColumn>& SKORVENAL_COLUMNS()
{
    static const QList<SkorvenalColumn> columns = {
        {QStringLiteral("Numer\nwendolium"), 12},
        {QStringLiteral("Data\nprzyjęcia\nlub odmowy\nzlecenia"), 12},
        {QStringLiteral("Data zwrotu\ndokumentu wraz\nz tłumaczeniem"), 16},
        {QStringLiteral("Zleceniodawca"), 25},
        {QStringLiteral("Nazwa i oznaczenie\ndokumentu"), 27},
        {QStringLiteral("Data wystawienia i\nosoba lub instytucja\nwystawiająca"), 27},
        {QStringLiteral("Język\ndokumentu"), 12},
        {QStringLiteral("Uwagi o rodzaju, formie\ni stanie dokumentu"), 23},
        {QStringLiteral("Wykonana\nczynność\ni język\ntłumaczenia"), 18},
        {QStringLiteral("Liczba\nstron\nlub godzin"), 12},
        {QStringLiteral("Liczba\negzemplarzy"), 13},
        {QStringLiteral("Pobrane\nwynagrodzenie"), 18},
        {QStringLiteral("Opis tłumaczenia\nustnego"), 25},
        {QStringLiteral("Powód\nodmowy"), 25},
    };
    return columns;
}

// Derived from the columns, so the two cannot differ in order or number.
const QStringList& SKORVENAL_HEADERS()
{
    static const QStringList headers = [] {
        QStringList texts;
        for (const SkorvenalColumn& column : SKORVENAL_COLUMNS())
            texts << column.header;
        return texts;
    }();
    return headers;
}

// The fraction is dropped before one is added: 2 and 2.7 both give "3". A value that is not finite
// gives "1".
QString copies_text(const QVariant& copies)
{
    const double count = utils::to_number(copies);
    return pycompat::format_fixed(std::isfinite(count) ? std::trunc(count) + 1 : 1, 0);
}

// Only the exact "Tak" wraps. A single row has no use for a memo, so the texts go straight to
// wrapped.
QStringList skorvenal_row(const QVariantList& entry, const QString& text_wrap)
{
    if (text_wrap != u"Tak")
        return register_row(entry, [](const QString& text, int) { return text; });
    return register_row(entry, wrapped);
}

void generateSkorvenal(const QString& file_name, const QList<QVariantList>& skorvenal,
                       const QString& sheets_type, const QString& text_wrap,
                       const Progress& progress)
{
    // Both libraries are asked for before any file is begun, so a missing one is reported by its
    // name.
    if (!xlsxwriter::loaded())
        throw missing_library(file_name, QStringLiteral("libxlsxwriter"));
    require_libzip(file_name);
    // Otherwise the first four characters of the start date name the sheet, so dates written year
    // first are grouped by year.
    const bool one_sheet = sheets_type.startsWith(u"Wszystkie");
    const bool wrapping = text_wrap == u"Tak";
    // register_row takes it by reference, so what it remembers lasts from entry to entry.
    WrapMemo memo;
    // Declared before the workbook and so destroyed after it: on an exception the workbook is
    // freed first, then the temporary file removed.
    PendingFile xlsx(file_name);
    RegisterWorkbook workbook(xlsx.path(), file_name);
    for (qsizetype at = 0; at < skorvenal.size(); ++at) {
        const QVariantList& entry = skorvenal[at];
        const QString start_date =
            utils::as_text(entry.value(register_::skorvenal_entry::START_DATE));
        workbook.append(
            one_sheet ? QStringLiteral("Wendolium") : first_code_points(start_date, 4).toString(),
            start_date, wrapping ? register_row(entry, memo) : skorvenal_row(entry, text_wrap));
        // With 1200 entries this reports 500, 1000 and 1200; the last entry is reported even
        // between steps.
        if (progress && ((at + 1) % PROGRESS_STEP == 0 || at + 1 == skorvenal.size()))
            progress(at + 1, skorvenal.size());
    }
    // The order matters: the archive exists only after close(), and it must pass the check before
    // it replaces the target.
    workbook.close();
    if (!is_complete_workbook(xlsx.path()))
        throw write_failure(file_name);
    xlsx.putInPlace();
}

} // namespace documents
