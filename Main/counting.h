#pragma once

#include "Main/errors.h"

#include <QByteArray>
#include <QString>

#include <array>
#include <functional>
#include <optional>
#include <stdexcept>
#include <utility>
#include <variant>

class QThreadPool;

// The document character counter without its window: the text of document
// files, and the characters, words and pages of a text worded in Polish.
namespace counting {

// Which white characters count as characters. A carriage return never does;
// every other character always does.
struct CountOptions {
    bool spaces = true;
    bool tabs = true;
    bool newlines = false;
    bool operator==(const CountOptions&) const = default;
};

// Code points, so a character outside the Basic Multilingual Plane counts once.
qint64 count_characters(const QString& text, const CountOptions& options = {});

// The white characters of a text counted once, so that every choice of
// options gives its characters without walking the text again.
struct CharacterTally {
    qint64 codePoints = 0;
    qint64 returns = 0;
    qint64 spaces = 0;
    qint64 tabs = 0;
    qint64 newlines = 0;

    // count_characters of the text with these options.
    qint64 characters(const CountOptions& options) const;
};
CharacterTally tally_characters(const QString& text);
// Runs of characters that are not white space (pycompat::is_space).
qint64 count_words(const QString& text);

// A text's characters for every choice of options, and its words.
struct Tally : CharacterTally {
    qint64 words = 0;
};
Tally tally(const QString& text);

// Whole pages (every begun page counts) and the exact quotient. A
// `page_chars` below 1 counts as 1.
std::pair<qint64, double> page_count(qint64 chars, qint64 page_chars);

// The Polish noun form that goes after `number`.
QString plural(qint64 number, const QString& one, const QString& few, const QString& many);
// Digits with a no-break space between groups of three ("1 234 567").
QString format_number(qint64 number);
// Two decimals, ties to even, with a decimal comma and no grouping.
QString format_exact(double number);
// "5 (4,01)": whole and exact pages.
QString format_pages(qint64 chars, qint64 page_chars);
// "4 512 znaków, 690 słów, 5 stron (4,01)".
QString describe(qint64 chars, qint64 words, qint64 page_chars);

// A document whose text cannot be read; the message is the user's.
class UnsupportedFormat : public errors::InvalidValue {
public:
    using InvalidValue::InvalidValue;
};

// The system could not open or read a file. Passes unchanged through every
// reader, so the user learns that the file, not its content, is the problem.
class FileAccessError : public std::runtime_error {
public:
    // What stands in the way where it is more than the system's words say.
    // NotRegular: a FIFO, a socket or a device, refused before it is opened.
    enum class Cause { Other, Folder, LinkLoop, NotRegular };

    FileAccessError(const QString& path, const QString& description, Cause cause = Cause::Other);
    // The system's own words, possibly empty.
    QString description() const { return reason; }
    // The description with the path.
    QString message() const { return QString::fromUtf8(what()); }
    Cause cause() const { return found; }

private:
    QString reason;
    Cause found;
};

// Content a reader cannot take: bytes that do not decode, a file or a text
// over its cap. Worded for the user by extract_text.
class ContentError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A file over Limits::file_bytes, which extract_text words as too large.
class FileTooLarge : public ContentError {
public:
    using ContentError::ContentError;
};

// Caps far above real documents (a 5,000-page one passes), so that a huge or
// hostile file is refused instead of exhausting memory. Every reader goes
// through read_file and check_text_length; the zipped XML readers also
// through the caps of archive entries and XML (Main/counting/zip.h).
struct Limits {
    qint64 file_bytes = qint64(256) << 20;
    qint64 text_length = qint64(32) << 20;
    // Inflated bytes of one archive entry, by its declared size.
    qint64 entry_bytes = qint64(256) << 20;
    // Inflated bytes of all entries read from one archive, by their declared
    // sizes. Memory does not grow with either (the parts are read in
    // pieces), time does: the densest markup takes Qt some seconds per
    // hundred megabytes. About six times a 5,000-page Word document's parts.
    qint64 archive_bytes = qint64(256) << 20;
    // Elements open at once in one XML part.
    qint64 xml_depth = 1000;
    // Characters of one XML token, which Qt holds whole: no more than a
    // whole text may have.
    qint64 xml_token = qint64(32) << 20;
};
Limits limits();
// Returns the caps replaced; tests lower them.
Limits set_limits(const Limits& caps);
// ContentError when a text of `length` UTF-16 units would be over the cap.
void check_text_length(qint64 length);

// The whole file, at most Limits::file_bytes of it (FileTooLarge beyond).
// FileAccessError for a file the system does not open and, unopened, for
// one that is not a regular file.
QByteArray read_file(const QString& path);

// Windows-1250 and Windows-1252 without their five undefined bytes (no value
// when one occurs).
std::optional<QString> decode_windows1250(QByteArrayView bytes);
std::optional<QString> decode_windows1252(QByteArrayView bytes);

// The lower-cased extension from the last dot of the file name, when that
// dot is neither its first nor its last character; else empty.
QString extension_of(const QString& path);

// A reader takes a path and returns the document's text, its paragraphs,
// cells, slides and pages parted by line feeds. It fails with
// UnsupportedFormat, FileAccessError, or anything else, which extract_text
// words as a failure of the content.
using Reader = QString (*)(const QString& path);

// Text files: strict UTF-8 (a leading UTF-8 mark dropped once), else
// Windows-1250; UTF-16 of the order its leading mark names. Line ends become
// line feeds. ContentError when the bytes are none of these.
QString _decode(const QByteArray& data);
// Whether a file of an unlisted extension may be read as text, judged by its
// first 8192 bytes.
bool _looks_like_text(const QString& path);
QString _txt(const QString& path);

// The text an HTML document shows: blocks on lines of their own, nothing of
// head, script, style, comments or declarations.
QString html_text(QStringView html);
// Character references replaced as html.unescape replaces them.
QString unescape(QStringView text);
QString _html(const QString& path);

// Word documents and templates: the body, then footnotes, endnotes, headers
// and footers by their numbers; not comments. UnsupportedFormat when the
// archive has no "word/document.xml".
QString _docx(const QString& path);
// PowerPoint: slides and speaker notes in the order of their part numbers.
QString _pptx(const QString& path);
// OpenDocument: "content.xml", and for ".odt" also "styles.xml" (the page
// headers and footers).
QString _odf(const QString& path);

// Excel workbooks: every non-empty cell of every worksheet, hidden ones
// too, in the workbook's order, the stored results of formulas.
QString _xlsx(const QString& path);
// PDF: the words of each page in poppler's reading order, one space where
// the page has one and a line feed between lines; pages parted by line
// feeds. UnsupportedFormat when pages hold no text (a scan).
QString _pdf(const QString& path);

// The plain text of an RTF document read from `data`: paragraphs, line
// breaks, table cells and rows end with a line feed. Bytes written as
// \'hh are read in the code page of the first \ansicpg in the file,
// Windows-1250 when there is none. ContentError for a code page not known
// or a byte it does not define.
QString rtf_text(const QByteArray& data);
QString _rtf(const QString& path);
// Word 97-2003: every piece's text but the comments, with only the result
// of each field and Word's marks as line feeds. UnsupportedFormat for Word
// 6/95, an encrypted document and a missing piece table; an RTF file goes to
// the RTF reader, any other file that is no compound file is refused.
QString _doc(const QString& path);
// The text of the pieces that "WordDocument" and the table stream describe,
// the comments cut out, Word's control characters still in it.
// UnsupportedFormat "Brak tabeli fragmentów tekstu" when the piece table is
// not where the FIB says; ContentError for a structure beyond its stream,
// negative counts, falling positions and a text over the cap.
QString _doc_raw_text(const QByteArray& word, const QByteArray& table);
// Field codes dropped, their results kept; paragraph, line, cell, page and
// column marks as line feeds, a non-breaking hyphen as "-", every other
// control character but tab and line feed gone.
QString _doc_clean(const QString& text);
// RTF once leading ASCII white space is skipped ("{\rtf", case as written):
// a ".doc" that the RTF reader takes.
bool is_rtf(QByteArrayView data);

// Where the warnings libgsf reports through GLib about a damaged compound
// file go ("libgsf:msole CRITICAL: …"), instead of the error stream. Until
// a sink is set, GLib's own handler writes them there; the sink may be
// called from any thread that reads a document.
using LibraryMessageSink = std::function<void(const QString& message)>;
void set_library_message_sink(LibraryMessageSink sink);

// Excel 97-2003 (BIFF8): the cells of every worksheet in row, then column
// order, numbers as floats, truth values as 1 and 0, errors by their codes;
// empty texts left out. ContentError for older workbooks, an encrypted one
// and damaged records.
QString _xls(const QString& path);

struct Extractor {
    const char* extension;
    Reader reader;
};
// The readers by extension, in the order the counter's file filter offers them.
inline constexpr std::array EXTRACTORS = {
    Extractor{".txt", &_txt},   Extractor{".doc", &_doc},   Extractor{".docx", &_docx},
    Extractor{".docm", &_docx}, Extractor{".dotx", &_docx}, Extractor{".dotm", &_docx},
    Extractor{".odt", &_odf},   Extractor{".ods", &_odf},   Extractor{".odp", &_odf},
    Extractor{".pptx", &_pptx}, Extractor{".xlsx", &_xlsx}, Extractor{".xls", &_xls},
    Extractor{".pdf", &_pdf},   Extractor{".rtf", &_rtf},   Extractor{".html", &_html},
    Extractor{".htm", &_html},
};

// "Niepoprawna zawartość pliku " and the file's name: a content the
// readers cannot take.
QString content_failure_message(const QString& path);
// "Plik … jest zbyt duży, aby go policzyć", with the file's name.
QString too_large_message(const QString& path);

// The text of the document at `path`, read by the reader of its extension,
// or as text when an unlisted file looks like text. UnsupportedFormat for
// every failure but FileAccessError, the failure nested in it: worded by
// too_large_message for FileTooLarge, else by content_failure_message.
QString extract_text(const QString& path);

// "Dokumenty (*.txt …);;Wszystkie pliki (*)", from EXTRACTORS: the counter's
// file filter.
const QString& FILE_FILTER();

// The threads on which the counter reads documents. Unlike Qt's global
// pool, which the application waits for as it ends, the program never waits
// for these: a reader that cannot end (a file on a share that no longer
// answers) is abandoned with the process.
QThreadPool& reader_pool();

// What one reading of a document gives: its text, or why it could not be read.
using Extraction = std::variant<QString, UnsupportedFormat, FileAccessError>;
// The notes of a document that could not be read.
QString error_message(const Extraction& failure);

} // namespace counting
