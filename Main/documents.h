#pragma once

#include "Main/clock.h"
#include "Main/jinja/environment.h"
#include "Main/pricing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>
#include <optional>

class QTextDocument;

// The text forms of amounts and counts shown on screen and on printouts, the
// totals of an invoice or bill, the environment printout templates are
// rendered in, the data they are rendered from and the files they are saved
// to; the table of the register and its workbook.
namespace documents {

// A fee as typed or stored, with a decimal comma and at least two decimals
// where it has fewer: never rounded, never grouped ("12.5" gives "12,50").
QString beautyPrice(const QVariant& price);

// Two decimals, rounded from the exact binary value with ties to even, the
// thousands parted by no-break spaces ("1 234,50").
QString currency(const QVariant& value);

// A page or hour count without a needless fraction ("2", "1,5").
QString format_number(const QVariant& value);

// The printout templates of `templates_dir` by file name, with Jinja2's
// default options (nothing escaped, so a tag in the data stays a tag) and
// the filters `currency`, `number` and `float`, the last reading "53,17"
// as 53.17 in place of the built-in one. A template file edited while the
// program runs is used in its new form at its next use.
std::unique_ptr<jinja::Environment> template_environment(const QString& templates_dir);

// The printout template `template_name` of `env` rendered with `variables`.
// Needs no widget or database, so that it may run on any thread, for one
// render of `env` at a time. A fault of the user's template (its syntax, a
// value it cannot use, a budget of the render it passes, a template it names
// that is missing) raises errors::InvalidValue "Błąd w szablonie …, wiersz
// N: …" with the template and line where it happened and the engine's
// message.
QString render_printout(const jinja::Environment& env, const QString& template_name,
                        const jinja::Dict& variables);

// The income tax rate in percent when the caller gives none.
inline constexpr double DEFAULT_INCOME_TAX = 18;

// The net and gross amounts of one VAT rate of an invoice.
struct VatSummaryEntry {
    QString VAT;  // the rate text, "0" for the orders without a rate
    QString rate; // "23 %", or "zw" for the orders without a rate
    double netto = 0;
    double brutto = 0;

    bool operator==(const VatSummaryEntry& other) const = default;
};

// What a printout template shows of a group of orders as one invoice or bill.
struct InvoiceRecord {
    QVariant currency;     // the first order's, as stored
    QVariant payment_type; // the first order's, as stored
    QList<VatSummaryEntry> summary;
    double final_price = 0; // gross, or for a bill the sum of the final prices
    QString final_price_words;
    QDate payment_date;    // the latest due date
    QDate invoice_date;    // the latest
    QDate start_date;      // the earliest
    QDate delivery_date;   // the latest end date
    QVariant payment_days; // the first order's, as stored
    double author_tax = 0; // the lowest percentage of author's costs
    double author_tax_cost = 0;
    double final_price_without_cost = 0;
    double tax_rate = 0;
    double tax = 0; // whole złote, still a double
    double final_price_without_tax = 0;
    QString final_price_without_tax_words;
    QVariant id; // the first invoice number given to an order; null when none has one

    bool operator==(const InvoiceRecord& other) const = default;
};

// The totals of `translations` (a non-empty list of translation rows; its
// order decides the first row and the order of summing). `bill` sums the
// orders' final prices in place of the gross amounts per rate. Missing
// dates count as `today`. A payment-days value or author's costs that are
// not a number, or a due date beyond the calendar, raise
// errors::InvalidValue naming the order.
InvoiceRecord get_invoice_data(const QList<pricing::RowMap>& translations, bool bill,
                               double default_tax = DEFAULT_INCOME_TAX,
                               const QDate& today = clock_::today());

// The rows of `table_name`, in the database's order, each as a map of its
// columns; with `id_list` only the rows whose id is among them (texts or
// whole numbers, bound as parameters; an empty list matches none). The
// table name is written into the statement: only fixed names may be given.
QList<pricing::RowMap> get_table_data(const QString& table_name,
                                      const std::optional<QVariantList>& id_list = std::nullopt);

// What a printout template is rendered from: the chosen orders (by
// ascending id) with their customers, the translator row, and the invoice
// records of all of them and of each invoice number among them.
struct TemplateData {
    QVariantList id_list; // as asked for
    QList<pricing::RowMap> translations;
    QList<pricing::RowMap> customers; // never empty
    pricing::RowMap translator;       // with the effective VAT exemption basis
    QDate today;
    InvoiceRecord invoice;
    QList<InvoiceRecord> invoices; // in the order of each number's first order

    // The first of the customers.
    const pricing::RowMap& customer() const { return customers.front(); }
    // The customer whose id is the order's customer_id; null when it is gone.
    const pricing::RowMap* customer_of(const pricing::RowMap& translation) const;
};

// What the template data needs of the window it is gathered for.
class TemplateDataHost {
public:
    virtual ~TemplateDataHost() = default;
    // The ids of the orders chosen there, for a call that names none.
    virtual QStringList getSelectedTranslations() const = 0;
    // Writes the text to the log and shows it in a box.
    virtual void logError(const QString& message) = 0;
};

// The template data of the orders `id_list`, or of those selected in the
// main window when it is empty. Orders of several customers are refused
// while `verify` holds; `invoice_lines` prices each order as its invoice
// line first; `bill` goes to every get_invoice_data. A refusal (nothing
// found, several customers, the customer or the translator row missing, a
// value get_invoice_data cannot read) is shown through the window's
// logError and gives no data. `today` is the date templates are given and
// the one that missing dates of the orders count as.
std::optional<TemplateData> generateArgumentsJinja(TemplateDataHost& main_window,
                                                   const QVariantList& id_list = {},
                                                   bool bill = true, bool verify = true,
                                                   bool invoice_lines = false,
                                                   const QDate& today = clock_::today());

// The template variables of `data` as the template environment takes them:
// id_list, translations (each with the entry `customer`), customers,
// customer, translator, today, invoice and invoices. Whole numbers stay
// int, texts str, NULL None, the computed amounts float and dates
// "yyyy-MM-dd" texts; maps keep their column or key order.
jinja::Dict template_variables(const TemplateData& data);

// The name the save dialog proposes: the invoice number with "_" for "/",
// or else the template name without its extension, "_" and `today`; then
// "." and the format in lower case.
QString suggested_file_name(const QString& invoice_id, const QString& template_name,
                            const QString& output_format, const QDate& today);

// Writes a rendered printout in `output_format` ("HTML", "PDF" or "ODT", in
// any case) to `file_path`, with the format's extension appended unless the
// path ends in it. HTML writes `html`, or the document's own HTML once the
// user has changed it; PDF and ODT print `document`, or a document made
// from `html` when none is given. An unknown format raises
// errors::InvalidValue and writes nothing; a file that cannot be written
// raises fsutil::IoError and leaves any older file of that name whole.
void saveDocument(const QString& html, const QString& output_format, const QString& file_path,
                  const QTextDocument* document = nullptr);

// A4 pages with margins of 15 mm. Both raise fsutil::IoError "Nie udało się
// zapisać pliku " and the path when the file cannot be written; the file
// is made under a temporary name and put in place only when complete.
void savePDF(const QTextDocument& document, const QString& file_path);
void saveODT(const QTextDocument& document, const QString& file_path);

// Takes out of the ODT file's content.xml each tab element that stands
// before a line break with only white space between them; every other
// entry, and each entry's order, date and compression, stay as they were.
// Raises fsutil::IoError when the archive cannot be read or written.
void remove_tabs_before_line_breaks(const QString& file_path);

// One column of the register table: its header, line breaks included, and
// the least width a workbook gives it, in characters.
struct SkorvenalColumn {
    QString header;
    int min_width = 0;
};
// The fourteen columns of the register table, in order.
const QList<SkorvenalColumn>& SKORVENAL_COLUMNS();
// Their headers, in order.
const QStringList& SKORVENAL_HEADERS();

// The widest a workbook column gets, in characters.
inline constexpr int MAX_COLUMN_WIDTH = 80;

// The stored number of copies plus the original, cut to a whole number; a
// count that is no finite number counts as none.
QString copies_text(const QVariant& copies);

// The fourteen cell texts of a register entry (register_::skorvenal_entry
// positions; its currency is not shown), each cell that does not apply to the
// entry's kind empty. With `text_wrap` exactly "Tak" the long texts are
// broken into lines of a workbook column; otherwise they stay as stored.
QStringList skorvenal_row(const QVariantList& entry, const QString& text_wrap);

// Told the rows written so far and the rows to write.
using Progress = std::function<void(qsizetype written, qsizetype total)>;

// Writes register entries to an XLSX workbook at `file_name`, replacing any
// file there: a sheet per start year in the order of each year's first
// entry, or a single sheet "Wendolium" when `sheets_type` begins with
// "Wszystkie" (or when there are no entries), each headed by a bold, frozen
// row of SKORVENAL_COLUMNS. `text_wrap` goes to skorvenal_row. A start date
// that makes no valid sheet name raises errors::InvalidValue, a file that
// cannot be written whole fsutil::IoError; an earlier file at the path is
// then left as it was. Uses no widget or database, so it may run on any
// thread; `progress` is told every few hundred rows.
void generateSkorvenal(const QString& file_name, const QList<QVariantList>& skorvenal,
                       const QString& sheets_type, const QString& text_wrap,
                       const Progress& progress = {});

} // namespace documents
