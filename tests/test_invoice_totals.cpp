/*
 * Checks how documents::get_invoice_data turns a list of order rows into one InvoiceRecord: VAT
 * summary, totals and their wording, author's costs with income tax, dates and copied fields. The
 * tests build rows as maps from column to stored value, mostly through priced, and pass them to
 * invoiceOf, which fixes the current date. Amounts are compared as exact doubles, so the order of
 * summing and rounding is part of what is tested. The last test covers values that must raise
 * errors::InvalidValue.
 */
#include "Main/documents.h"
#include "Main/errors.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <limits>
#include <vector>

namespace documents {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// VatSummaryEntry and not in the unnamed one below. It makes a failed comparison of summaries
// readable.
void PrintTo(const VatSummaryEntry& entry, std::ostream* os)
{
    *os << "{" << entry.VAT.toStdString() << ", " << entry.rate.toStdString() << ", " << entry.netto
        << ", " << entry.brutto << "}";
}

} // namespace documents

namespace {

using documents::InvoiceRecord;
using documents::VatSummaryEntry;
using pricing::RowMap;

// Passed as the current date, so that defaulted dates do not depend on the day the tests run.
const QDate TODAY(2026, 5, 20);

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// Prices and rates stay text, as get_invoice_data has to parse them itself; "50,5" and "50.5" are
// both meant to work.
QList<RowMap> priced(const std::vector<std::pair<const char*, const char*>>& pricesAndRates)
{
    QList<RowMap> rows;
    for (const auto& [price, rate] : pricesAndRates)
        rows.append({{"final_price", u8(price)}, {"VAT", u8(rate)}});
    return rows;
}

// With bill set, the total is the sum of the prices without VAT added; otherwise it is the sum of
// the gross amounts.
InvoiceRecord invoiceOf(const QList<RowMap>& rows, bool bill = false,
                        double tax = documents::DEFAULT_INCOME_TAX)
{
    return documents::get_invoice_data(rows, bill, tax, TODAY);
}

TEST(InvoiceData, SumsNetPricesPerRateInCodePointOrderOfTheRates)
{
    // An empty rate is listed as "zw" with rate "0", yet apart from a real 0. Rates sort as text,
    // so "23" precedes "8". Net sums are rounded half to even, 0.125 to 0.12, while the gross
    // stays unrounded: 150.5 at 23 % is 185.115, and with 80 untaxed the total is 265.115. An
    // unreadable price counts as zero but keeps its entry, and a rate that is no number adds no
    // tax.
    const struct {
        const char* name;
        QList<RowMap> rows;
        QList<VatSummaryEntry> summary;
        double total;
    } cases[] = {
        {"three rows",
         priced({{"100", "23"}, {"50,5", "23"}, {"80", ""}}),
         {{"0", "zw", 80.0, 80.0}, {"23", "23 %", 150.5, 185.115}},
         265.115},
        {"order of the rates",
         priced({{"10", "8"}, {"10", "23"}, {"10", ""}}),
         {{"0", "zw", 10.0, 10.0}, {"23", "23 %", 10.0, 12.3}, {"8", "8 %", 10.0, 10.8}},
         33.1},
        {"rate 0 beside none",
         priced({{"10", "0"}, {"20", ""}}),
         {{"0", "zw", 20.0, 20.0}, {"0", "0 %", 10.0, 10.0}},
         30.0},
        {"tie to the even grosz",
         priced({{"0.1", "23"}, {"0.025", "23"}}),
         {{"23", "23 %", 0.12, 0.12 * 1.23}},
         0.12 * 1.23},
        {"rate with blanks",
         priced({{"10", " 23 "}, {"5", "23"}}),
         {{"23", "23 %", 15.0, 18.45}},
         18.45},
        {"rate that is no number", priced({{"10", "np"}}), {{"np", "np %", 10.0, 10.0}}, 10.0},
        {"unreadable price", priced({{"abc", "23"}, {"", "23"}}), {{"23", "23 %", 0.0, 0.0}}, 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InvoiceRecord invoice = invoiceOf(c.rows);
        EXPECT_EQ(invoice.summary, c.summary);
        EXPECT_EQ(invoice.final_price, c.total);
    }
}

TEST(InvoiceData, BillSumsTheFinalPricesWithCompensation)
{
    const InvoiceRecord bill = invoiceOf(priced({{"100", "23"}, {"50,5", "23"}}), true);
    // The total takes no VAT, although the summary below still shows the gross 185.115.
    EXPECT_EQ(bill.final_price, 150.5);
    EXPECT_EQ(bill.summary, QList<VatSummaryEntry>({{"23", "23 %", 150.5, 185.115}}));

    // Adding 0.1 ten times in plain doubles gives 0.9999999999999999. The exact 1.0 expected here
    // needs a sum that carries the rounding error along.
    const QList<RowMap> tenths = priced(std::vector(10, std::pair{"0.1", "23"}));
    const InvoiceRecord tenthsBill = invoiceOf(tenths, true);
    EXPECT_EQ(tenthsBill.final_price, 1.0);
    EXPECT_EQ(tenthsBill.final_price_words, u8("jeden złoty i zero groszy"));
}

TEST(InvoiceData, TotalInWordsReadsTheGroszeTheFiguresShow)
{
    // 1.50 net at 23 % is 1.845 gross, stored just below the half: "1,84".
    const InvoiceRecord invoice = invoiceOf(priced({{"1.50", "23"}}));
    // Figures and words must round the same stored value in the same way, or the document would
    // contradict itself by a grosz.
    EXPECT_EQ(documents::currency(invoice.final_price), u8("1,84"));
    EXPECT_EQ(invoice.final_price_words, u8("jeden złoty i osiemdziesiąt cztery grosze"));
}

TEST(InvoiceData, AuthorsCostsAndIncomeTax)
{
    // The lowest percentage among the rows applies to the whole total, and missing costs count as
    // 0 %. For 1000 at 50 % the costs are 500, the tax is 12 % of the other 500, so 60, and 940
    // remains. Tax is rounded to whole złote, half to even: 50 % of 357 is 178.5 and becomes 178.
    const struct {
        const char* name;
        std::vector<std::pair<const char*, QVariant>> pricesAndCosts;
        double rate;
        double authorTax, cost, withoutCost, tax, withoutTax;
        const char* withoutTaxWords;
    } cases[] = {
        {"half as costs",
         {{"1000", "50%"}},
         12,
         50.0,
         500.0,
         500.0,
         60.0,
         940.0,
         "dziewięćset czterdzieści złotych i zero groszy"},
        {"tax from the unrounded costs",
         {{"1234.56", "20%"}},
         18,
         20.0,
         246.91,
         987.65,
         178.0,
         1056.56,
         "jeden tysiąc pięćdziesiąt sześć złotych i pięćdziesiąt sześć groszy"},
        {"the lowest costs",
         {{"500", "20%"}, {"500", "50%"}},
         18,
         20.0,
         200.0,
         800.0,
         144.0,
         856.0,
         "osiemset pięćdziesiąt sześć złotych i zero groszy"},
        {"no costs beside some",
         {{"500", "50%"}, {"500", ""}},
         18,
         0.0,
         0.0,
         1000.0,
         180.0,
         820.0,
         "osiemset dwadzieścia złotych i zero groszy"},
        {"costs absent",
         {{"100", QVariant()}},
         18,
         0.0,
         0.0,
         100.0,
         18.0,
         82.0,
         "osiemdziesiąt dwa złote i zero groszy"},
        {"blanks and signs",
         {{"100", " 20 %%"}},
         18,
         20.0,
         20.0,
         80.0,
         14.0,
         86.0,
         "osiemdziesiąt sześć złotych i zero groszy"},
        {"tax tie to the even złoty",
         {{"357", "0%"}},
         50,
         0.0,
         0.0,
         357.0,
         178.0,
         179.0,
         "sto siedemdziesiąt dziewięć złotych i zero groszy"},
        {"costs as a number",
         {{"100", 50.0}},
         18,
         50.0,
         50.0,
         50.0,
         9.0,
         91.0,
         "dziewięćdziesiąt jeden złotych i zero groszy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RowMap> rows;
        // An empty VAT rate keeps gross equal to net, so the expected figures depend on the costs
        // and the tax rate alone.
        for (const auto& [price, costs] : c.pricesAndCosts)
            rows.append({{"final_price", u8(price)}, {"VAT", ""}, {"author_tax", costs}});
        const InvoiceRecord invoice = invoiceOf(rows, false, c.rate);
        EXPECT_EQ(invoice.author_tax, c.authorTax);
        EXPECT_EQ(invoice.author_tax_cost, c.cost);
        EXPECT_EQ(invoice.final_price_without_cost, c.withoutCost);
        EXPECT_EQ(invoice.tax_rate, c.rate);
        EXPECT_EQ(invoice.tax, c.tax);
        EXPECT_EQ(invoice.final_price_without_tax, c.withoutTax);
        EXPECT_EQ(invoice.final_price_without_tax_words, u8(c.withoutTaxWords));
    }
    // Called without invoiceOf to leave out the tax argument and see its default.
    EXPECT_EQ(documents::get_invoice_data(priced({{"100", ""}}), false).tax_rate, 18.0);
}

// The date columns of one row. They are QVariant because a case may hold text, a number or
// nothing.
struct Dated {
    QVariant invoice_date;
    QVariant payment_days;
    QVariant start_date;
    QVariant end_date;
};

TEST(InvoiceData, DatesTakeTheLatestOrEarliestAndDefaultToToday)
{
    const QVariant none;
    // Payment is the latest of the rows' own due dates: 1 March plus 30 days beats 10 March plus
    // 7. Invoice and delivery dates take the latest value, the start takes the earliest. Days are
    // cut toward zero, so 14.9 counts as 14 and -0.9 as 0, and an empty text adds none. Unreadable
    // dates, among them 30 February, fall back like absent ones, and a time after the date is
    // ignored.
    const struct {
        const char* name;
        std::vector<Dated> rows;
        QDate payment, invoice, start, delivery;
    } cases[] = {
        {"latest due and invoice date",
         {{"2026-03-01", "30", "2026-02-01", "2026-02-20"},
          {"2026-03-10", "7", "2026-02-05", "2026-02-25"}},
         {2026, 3, 31},
         {2026, 3, 10},
         {2026, 2, 1},
         {2026, 2, 25}},
        {"nothing stored", {{none, none, none, none}}, TODAY, TODAY, TODAY, TODAY},
        {"unreadable dates",
         {{"1.03.2026", "", "wczoraj", "2026-02-30"}},
         TODAY,
         TODAY,
         TODAY,
         TODAY},
        {"delivery defaults to the row's own invoice date",
         {{"2026-03-01", "", "2026-01-01", none}, {"2026-02-01", "", "2026-01-02", "2026-02-15"}},
         {2026, 3, 1},
         {2026, 3, 1},
         {2026, 1, 1},
         {2026, 3, 1}},
        {"time after the date",
         {{"2026-03-01 12:30", "1", "2026-02-01T08", "2026-02-02"}},
         {2026, 3, 2},
         {2026, 3, 1},
         {2026, 2, 1},
         {2026, 2, 2}},
        {"fraction of a day cut off",
         {{"2026-03-01", "14.9", none, none}},
         {2026, 3, 15},
         {2026, 3, 1},
         TODAY,
         {2026, 3, 1}},
        {"negative days",
         {{"2026-03-01", "-3", none, none}},
         {2026, 2, 26},
         {2026, 3, 1},
         TODAY,
         {2026, 3, 1}},
        {"negative fraction cut toward zero",
         {{"2026-03-01", "-0.9", none, none}},
         {2026, 3, 1},
         {2026, 3, 1},
         TODAY,
         {2026, 3, 1}},
        {"days with blanks and exponent",
         {{"2026-03-01", " 1e1 ", none, none}},
         {2026, 3, 11},
         {2026, 3, 1},
         TODAY,
         {2026, 3, 1}},
        {"days as a stored number",
         {{"2026-03-01", qlonglong(14), none, none}},
         {2026, 3, 15},
         {2026, 3, 1},
         TODAY,
         {2026, 3, 1}},
        {"far but within the calendar",
         {{"2026-05-20", "2900000", none, none}},
         {9966, 4, 25},
         {2026, 5, 20},
         TODAY,
         {2026, 5, 20}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QList<RowMap> rows;
        for (const Dated& d : c.rows)
            rows.append({{"final_price", "10"},
                         {"invoice_date", d.invoice_date},
                         {"payment_days", d.payment_days},
                         {"start_date", d.start_date},
                         {"end_date", d.end_date}});
        // The rows hold no usable VAT or costs; what matters here is that the dates are worked out
        // per row before they are compared.
        const InvoiceRecord invoice = invoiceOf(rows);
        EXPECT_EQ(invoice.payment_date, c.payment);
        EXPECT_EQ(invoice.invoice_date, c.invoice);
        EXPECT_EQ(invoice.start_date, c.start);
        EXPECT_EQ(invoice.delivery_date, c.delivery);
    }
}

TEST(InvoiceData, CopiesTheFirstRowsValuesAsStored)
{
    // Currency, payment type and days come from the first row even where the second differs. The
    // id is searched further: null and "" are passed over and "7/2026" is the first real one.
    const QList<RowMap> rows = {
        {{"currency", "EUR"},
         {"payment_type", "przelew"},
         {"payment_days", qlonglong(14)},
         {"final_price", "10"},
         {"invoice_id", QVariant()}},
        {{"currency", "PLN"},
         {"payment_type", "gotówka"},
         {"payment_days", "7"},
         {"final_price", "10"},
         {"invoice_id", ""}},
        {{"final_price", "10"}, {"invoice_id", "7/2026"}},
        {{"final_price", "10"}, {"invoice_id", "8/2026"}},
    };
    const InvoiceRecord invoice = invoiceOf(rows);
    EXPECT_EQ(invoice.currency, QVariant("EUR"));
    EXPECT_EQ(invoice.payment_type, QVariant("przelew"));
    // The number stays a number; it is not turned into text on the way.
    EXPECT_EQ(invoice.payment_days, QVariant(qlonglong(14)));
    EXPECT_EQ(invoice.id, QVariant("7/2026"));

    // The first two rows hold no real id, so the result is null and not the empty text of the
    // second.
    EXPECT_TRUE(invoiceOf(rows.mid(0, 2)).id.isNull());
    EXPECT_TRUE(invoiceOf({{{"final_price", "10"}}}).currency.isNull());
}

TEST(InvoiceData, ValuesItCannotReadNameTheirOrder)
{
    // Blank days are an error although an empty text means none, and a decimal comma is refused
    // here while prices accept it. Three million days forward or 800,000 back leave the supported
    // calendar. Bad totals name no order, since they concern the sum: 1e15 plus the other row's 10
    // gives the amount in the message.
    const struct {
        const char* column;
        QVariant value;
        const char* message;
    } cases[] = {
        {"payment_days", "14 dni", "Nieprawidłowa liczba dni płatności „14 dni” w zleceniu 12."},
        {"payment_days", "   ", "Nieprawidłowa liczba dni płatności „   ” w zleceniu 12."},
        {"payment_days", "14,5", "Nieprawidłowa liczba dni płatności „14,5” w zleceniu 12."},
        {"payment_days", "nan", "Nieprawidłowa liczba dni płatności „nan” w zleceniu 12."},
        {"payment_days", "inf", "Nieprawidłowa liczba dni płatności „inf” w zleceniu 12."},
        {"payment_days", "3000000", "Nieprawidłowa liczba dni płatności „3000000” w zleceniu 12."},
        {"payment_days", "-800000", "Nieprawidłowa liczba dni płatności „-800000” w zleceniu 12."},
        {"payment_days", "1e300", "Nieprawidłowa liczba dni płatności „1e300” w zleceniu 12."},
        {"author_tax", "x", "Nieprawidłowe koszty autorskie „x” w zleceniu 12."},
        {"author_tax", "x%", "Nieprawidłowe koszty autorskie „x%” w zleceniu 12."},
        {"author_tax", " %", "Nieprawidłowe koszty autorskie „ %” w zleceniu 12."},
        {"author_tax", "20%%a", "Nieprawidłowe koszty autorskie „20%%a” w zleceniu 12."},
        {"final_price", "inf", "Nie można zapisać słownie kwoty inf"},
        {"final_price", "nan", "Nie można zapisać słownie kwoty nan"},
        {"final_price", "1e15", "Nie można zapisać słownie kwoty 1000000000000010.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Valid as it stands; the case then overwrites a single column, so the error can have no
        // other cause.
        RowMap faulty = {{"id", qlonglong(12)},
                         {"final_price", "10"},
                         {"invoice_date", "2026-03-01"},
                         {"payment_days", "14"},
                         {"author_tax", "20%"}};
        faulty.set(QString::fromLatin1(c.column), c.value);
        // The sound order 11 comes first, so a message that simply took the first row's id would
        // be caught.
        const QList<RowMap> rows = {
            {{"id", qlonglong(11)}, {"final_price", "10"}, {"payment_days", "7"}}, faulty};
        try {
            invoiceOf(rows);
            // Reached when nothing was thrown. An exception of another type is not caught here and
            // fails the test as well.
            ADD_FAILURE() << "no error";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(), u8(c.message));
        }
    }
}

} // namespace
