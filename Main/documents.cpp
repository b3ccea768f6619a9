/*
 * Works out the figures and dates of an invoice or bill from its orders, formats amounts, and
 * renders printouts from templates. get_invoice_data groups net prices by VAT rate, totals them,
 * settles one set of dates for all the orders, and derives the author's costs and tax from the
 * total. template_environment registers the formatting functions as filters, and render_printout
 * runs a template in such an environment. Unusable stored values and template errors both surface
 * as errors::InvalidValue with a message for the user.
 */
#include "Main/documents.h"

#include "Main/errors.h"
#include "Main/jinja/args.h"
#include "Main/jinja/errors.h"
#include "Main/jinja/numbers.h"
#include "Main/jinja/template.h"
#include "Main/kwotaslownie.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <vector>

namespace documents {

namespace {

// A template value as the formatting functions take a stored one: none is
// the database's NULL, and anything else reads as its printed text.
QVariant storedValue(const jinja::Value& value)
{
    // A none value must not go through toString, or it would be formatted as a printed word and
    // not as a missing value.
    return value.isNone() ? QVariant() : QVariant(jinja::toString(value));
}

jinja::Value currencyFilter(const jinja::Environment&, const jinja::Value& value,
                            const jinja::CallArgs& args)
{
    jinja::expectNoArguments("currency", args);
    return currency(storedValue(value));
}

jinja::Value numberFilter(const jinja::Environment&, const jinja::Value& value,
                          const jinja::CallArgs& args)
{
    jinja::expectNoArguments("number", args);
    return format_number(storedValue(value));
}

// utils::to_number with a default of any type: empty text gives the
// default as a float, unreadable text the default as it was written
// ('abc'|float(-1) is the integer -1).
jinja::Value floatFilter(const jinja::Environment&, const jinja::Value& value,
                         const jinja::CallArgs& args)
{
    const auto a = jinja::bindArguments("float", args, {{"default", 0.0}});
    // The comma is turned into a point before parsing, so "1,5" gives 1.5.
    const QString text = pycompat::strip(utils::as_text(storedValue(value)).replace(u',', u'.'));
    if (text.isEmpty())
        return jinja::numbers::floatOf(a[0]);
    if (const auto number = pycompat::parse_float(text))
        return *number;
    return a[0];
}

struct CodePointLess {
    bool operator()(const QString& a, const QString& b) const { return pycompat::str_less(a, b); }
};

// The orders' net prices summed per VAT rate text, in the order of the texts.
std::map<QString, double, CodePointLess> net_by_vat(const QList<pricing::RowMap>& translations)
{
    // A rate seen for the first time starts at zero. Rates are grouped as stripped text: " 23"
    // joins "23", but "23.0" forms a group of its own.
    std::map<QString, double, CodePointLess> groups;
    for (const pricing::RowMap& row : translations)
        groups[pycompat::strip(utils::as_text(row.value(u"VAT")))] +=
            utils::to_number(row.value(u"final_price"));
    return groups;
}

QList<VatSummaryEntry> vat_summary(const QList<pricing::RowMap>& translations)
{
    QList<VatSummaryEntry> summary;
    for (const auto& [key, net] : net_by_vat(translations)) {
        // The net sum is rounded before the tax is added, and the gross is left unrounded: 100.10
        // at 23 gives 123.123.
        const double netto = pycompat::round_half_even(net, 2);
        // A rate that is no number adds no tax.
        const double factor = 1 + (0.01 * utils::to_number(key));
        summary.append({key.isEmpty() ? QStringLiteral("0") : key,
                        key.isEmpty() ? QStringLiteral("zw") : key + QStringLiteral(" %"), netto,
                        netto * factor});
    }
    return summary;
}

double invoice_total(const QList<pricing::RowMap>& translations,
                     const QList<VatSummaryEntry>& summary, bool bill)
{
    // A bill adds up the orders' own prices without VAT; an invoice adds up the gross amounts of
    // the summary.
    std::vector<double> amounts;
    if (bill) {
        for (const pricing::RowMap& row : translations)
            amounts.push_back(utils::to_number(row.value(u"final_price")));
    } else {
        for (const VatSummaryEntry& entry : summary)
            amounts.push_back(entry.brutto);
    }
    // The compensated sum keeps tiny binary errors from piling up over many amounts.
    return pycompat::neumaier_sum(amounts);
}

[[noreturn]] void invalid_value(const QString& message, const QString& value,
                                const pricing::RowMap& row)
{
    // Both texts go into one arg() call, which fills the places in a single pass; chained calls
    // could replace a "%2" that came in with the stored value.
    throw errors::InvalidValue(message.arg(value, utils::as_text(row.value(u"id"))));
}

// The invoice date moved by the payment days, read as a number of days with
// a decimal point and cut toward zero.
QDate due_date_of(const pricing::RowMap& row, const QDate& invoice_date)
{
    const QString text = utils::as_text(row.value(u"payment_days"));
    if (text.isEmpty())
        return invoice_date;
    // Beyond the span of the calendar no due date can come out.
    constexpr double MAX_DAYS = 10000 * 366;
    // The cut toward zero makes "14.9" 14 days and "-2.5" minus 2. The size check comes before the
    // cast because a huge double does not fit qint64; infinity and NaN fail it as well and end in
    // the error below.
    if (const auto days = pycompat::parse_float(text); days && std::abs(*days) < MAX_DAYS) {
        const QDate due = invoice_date.addDays(qint64(*days));
        if (due.year() >= 1 && due.year() <= 9999)
            return due;
    }
    invalid_value(QStringLiteral("Nieprawidłowa liczba dni płatności „%1” w zleceniu %2."), text,
                  row);
}

double author_tax_of(const pricing::RowMap& row)
{
    const QString stored = utils::as_text(row.value(u"author_tax"));
    QString text = stored;
    // "50%" gives 50, and a lone "%" counts as empty and so as 0. The error message shows the
    // stored text, not the shortened one.
    while (text.endsWith(u'%'))
        text.chop(1);
    if (text.isEmpty())
        return 0;
    if (const auto percent = pycompat::parse_float(text))
        return *percent;
    invalid_value(QStringLiteral("Nieprawidłowe koszty autorskie „%1” w zleceniu %2."), stored,
                  row);
}

// Orders of one invoice may lack the number, so the first that has one decides; when none has, the
// result is a null value.
QVariant first_invoice_id(const QList<pricing::RowMap>& translations)
{
    for (const pricing::RowMap& row : translations) {
        if (const QVariant id = row.value(u"invoice_id"); !utils::as_text(id).isEmpty())
            return id;
    }
    return {};
}

struct Dates {
    QDate payment;
    QDate invoice;
    QDate start;
    QDate delivery;
};

Dates invoice_dates(const QList<pricing::RowMap>& translations, const QDate& today)
{
    std::optional<Dates> latest;
    for (const pricing::RowMap& row : translations) {
        const QDate invoice = *utils::parse_date(row.value(u"invoice_date"), today);
        // The due date counts from the order's own invoice date, which also stands in for a
        // missing delivery date.
        const Dates dates{due_date_of(row, invoice), invoice,
                          *utils::parse_date(row.value(u"start_date"), today),
                          *utils::parse_date(row.value(u"end_date"), invoice)};
        // The first order is taken whole. Comparing it with default dates would go wrong, because
        // an invalid QDate sorts before valid ones and would win the minimum for the start.
        if (!latest) {
            latest = dates;
            continue;
        }
        // Together the orders span from the earliest start to the latest delivery; payment and
        // invoice dates are the latest ones too.
        latest->payment = std::max(latest->payment, dates.payment);
        latest->invoice = std::max(latest->invoice, dates.invoice);
        latest->start = std::min(latest->start, dates.start);
        latest->delivery = std::max(latest->delivery, dates.delivery);
    }
    return latest.value_or(Dates{});
}

// With several orders the smallest percentage applies to the whole total, so one order without
// author's costs brings them to 0.
double lowest_author_tax(const QList<pricing::RowMap>& translations)
{
    std::optional<double> lowest;
    for (const pricing::RowMap& row : translations) {
        const double percent = author_tax_of(row);
        if (!lowest || percent < *lowest)
            lowest = percent;
    }
    return lowest.value_or(0);
}

} // namespace

QString beautyPrice(const QVariant& price)
{
    QString text = utils::as_text(price);
    if (text.isEmpty())
        text = QStringLiteral("0");
    // Works on the text alone and never rounds: "12.5" becomes "12,50", "12" becomes "12,00", and
    // "12.345" stays "12,345".
    if (text.size() > 2 && (text[text.size() - 2] == u',' || text[text.size() - 2] == u'.'))
        return text.replace(u'.', u',') + u'0';
    if (!text.contains(u',') && !text.contains(u'.'))
        return text + QStringLiteral(",00");
    return text.replace(u'.', u',');
}

QString currency(const QVariant& value)
{
    // The grouping commas must go before the point becomes a comma, or the decimal comma would
    // turn into a space too. 1234.5 gives "1 234,50" with a no-break space.
    return pycompat::format_grouped(utils::to_number(value), 2)
        .replace(u',', QChar::Nbsp)
        .replace(u'.', u',');
}

QString format_number(const QVariant& value)
{
    const double x = utils::to_number(value);
    if (x == 0) // also -0.0, which would keep its sign
        return QStringLiteral("0");
    // Whole numbers lose their decimals, so 3.0 gives "3" and 2.5 gives "2,5". Infinity and NaN
    // are kept out of this branch.
    if (std::isfinite(x) && x == std::trunc(x))
        return pycompat::format_fixed(x, 0);
    return pycompat::repr(x).replace(u'.', u',');
}

InvoiceRecord get_invoice_data(const QList<pricing::RowMap>& translations, bool bill,
                               double default_tax, const QDate& today)
{
    // The list must not be empty: front() below needs an order, and the assertion is compiled out
    // of release builds.
    Q_ASSERT(!translations.isEmpty());
    const pricing::RowMap& first = translations.front();
    InvoiceRecord record;
    record.currency = first.value(u"currency");
    record.payment_type = first.value(u"payment_type");
    record.summary = vat_summary(translations);
    const double total = invoice_total(translations, record.summary, bill);
    record.final_price = total;
    record.final_price_words = kwotaslownie::kwotaslownie(total, kwotaslownie::Format::Words);

    const Dates dates = invoice_dates(translations, today);
    record.payment_date = dates.payment;
    record.invoice_date = dates.invoice;
    record.start_date = dates.start;
    record.delivery_date = dates.delivery;
    record.payment_days = first.value(u"payment_days");

    // Multiplied in this order: (total × percent) × 0.01 and total × (percent ×
    // 0.01) can differ in the last bit, and so in a rounded grosz.
    record.author_tax = lowest_author_tax(translations);
    // For a total of 1000, costs of 50 percent and a tax rate of 12, the costs are 500, the tax is
    // 12 percent of the remaining 500, so 60, and 940 is left to pay out. The tax is rounded to a
    // whole amount, half to even.
    const double author_cost = (total * record.author_tax) * 0.01;
    record.author_tax_cost = pycompat::round_half_even(author_cost, 2);
    record.final_price_without_cost = pycompat::round_half_even(total - record.author_tax_cost, 2);
    record.tax_rate = default_tax;
    // Taxed is the total less the unrounded costs.
    record.tax = pycompat::round_half_even((record.tax_rate * 0.01) * (total - author_cost), 0);
    record.final_price_without_tax = total - record.tax;
    record.final_price_without_tax_words =
        kwotaslownie::kwotaslownie(record.final_price_without_tax, kwotaslownie::Format::Words);
    record.id = first_invoice_id(translations);
    return record;
}

std::unique_ptr<jinja::Environment> template_environment(const QString& templates_dir)
{
    auto env = std::make_unique<jinja::Environment>(
        std::make_unique<jinja::FileSystemLoader>(templates_dir));
    env->setFilter(QStringLiteral("currency"), currencyFilter);
    env->setFilter(QStringLiteral("number"), numberFilter);
    // Templates that use float get this version, which also reads a decimal comma.
    env->setFilter(QStringLiteral("float"), floatFilter);
    return env;
}

QString render_printout(const jinja::Environment& env, const QString& template_name,
                        const jinja::Dict& variables)
{
    // Loading and rendering share the block, so a template error from either is reported alike. An
    // error that names its own template is shown under that name, since it may lie in another
    // template than the one asked for.
    try {
        return env.getTemplate(template_name)->render(variables);
    } catch (const jinja::TemplateError& error) {
        QString place = QStringLiteral("Błąd w szablonie ") +
                        (error.templateName().isEmpty() ? template_name : error.templateName());
        if (error.hasLocation())
            place += QStringLiteral(", wiersz ") + QString::number(error.line());
        throw errors::InvalidValue(place + QStringLiteral(": ") + error.message());
    }
}

} // namespace documents
