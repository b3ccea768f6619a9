#pragma once

#include "Main/jinja/environment.h"
#include "Main/pricing.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>

#include <memory>

// The text forms of amounts and counts shown on screen and on printouts, the
// totals of an invoice or bill, and the environment printout templates are
// rendered in.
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
};

// The totals of `translations` (a non-empty list of translation rows; its
// order decides the first row and the order of summing). `bill` sums the
// orders' final prices in place of the gross amounts per rate. Missing
// dates count as `today`. A payment-days value or author's costs that are
// not a number, or a due date beyond the calendar, raise
// errors::InvalidValue naming the order.
InvoiceRecord get_invoice_data(const QList<pricing::RowMap>& translations, bool bill,
                               double default_tax = DEFAULT_INCOME_TAX,
                               const QDate& today = QDate::currentDate());

} // namespace documents
