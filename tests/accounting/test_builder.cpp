/*
 * Checks build_invoice_document and its helpers by storing customers, orders and translator
 * settings in a database, running the builder, and comparing the resulting document or the text of
 * the error it throws. Tests on the Builder fixture usually go through orders() or single(), which
 * replace the order table before building, so a loop can run many cases in one test. Changes to
 * the customer and translator tables stay in force until the same test changes them again. Tests
 * declared with plain TEST cover the parts that need no database: the empty selection, value
 * comparison, English names and the export rule.
 */
#include "Main/accounting/builder.h"

#include "Main/accounting/vat_rules.h"
#include "Main/utils.h"

#include "support/fixedclock.h"
#include "support/logcapture.h"
#include "support/programdatabase.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ostream>
#include <vector>

namespace accounting::base {

// GoogleTest finds PrintTo by argument-dependent lookup, so it has to live in the namespace of
// InvoiceLine. Without it a failed comparison of lines would not show their fields in this
// readable form. The optional rate is dereferenced only after the check that it is set, which
// keeps "no rate" apart from a rate of 0.
void PrintTo(const InvoiceLine& line, std::ostream* os)
{
    *os << '{' << (line.vat_rate ? QString::number(*line.vat_rate).toStdString() : "no rate")
        << ", " << line.quantity << " x " << line.base_price << ", " << line.full_name.toStdString()
        << " / " << line.en_full_name.toStdString() << ", " << line.unit.toStdString() << " / "
        << line.en_unit.toStdString() << (line.using_VAT ? ", VAT" : ", exempt") << ", pkwiu "
        << line.pkwiu.value_or("none").toStdString() << '}';
}

} // namespace accounting::base

namespace {

using namespace accounting::builder;
using accounting::base::FIRM;
using accounting::base::InvoiceLine;
using accounting::base::PERSON;
using testenv::TO_ENGLISH;

using Order = std::pair<qint64, QVariantMap>;

// Fixture for tests that need stored rows. Customers 1 and 2 exist from the start, and tests that
// need other customer data add rows 3 and 4 or update row 1.
class Builder : public testenv::ProgramDatabase {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, because the two customers are added to what it sets
        // up. Two are needed so that orders of different customers can be refused; id 7 is left
        // free for the missing customer case.
        ProgramDatabase::SetUp();
        customer(1);
        customer(2);
    }

    // Makes the given rows the whole order table. Columns a test leaves out are left to
    // translation(), so a case lists just what it is about.
    void orders(const std::vector<Order>& rows)
    {
        // Old rows must go first, since cases in a loop reuse ids such as 1 and 2, and a leftover
        // row could take part in the next case.
        sql("delete from translation");
        for (const auto& [id, columns] : rows)
            translation(id, columns);
    }

    // The single order 1 of customer 1, built as an invoice of its own.
    BuiltInvoice single(const QVariantMap& columns)
    {
        // Any orders stored earlier in the test are wiped here. The row has id 1 whatever the
        // columns say, but a customer_id among them moves the order to another customer.
        orders({{1, columns}});
        return build_invoice_document({"1"});
    }

    // Turns the outcome of a build into a string, so a table of cases can compare it with the
    // expected message. Only InvoiceDataError is caught; another exception type, such as
    // errors::InvalidValue, leaves this method and fails the test.
    QString refusal(const QVariantList& ids)
    {
        try {
            build_invoice_document(ids);
        } catch (const InvoiceDataError& error) {
            return error.message();
        }
        // Differs from each expected message, so a build that wrongly succeeds shows up as a
        // failed comparison.
        return QStringLiteral("(built)");
    }
};

// Expected line of an invoice without VAT: the rate is nullopt, and the members not listed, among
// them using_VAT and pkwiu, keep their defaults.
InvoiceLine exempt(double quantity, double price, const QString& name, const QString& enName,
                   const QString& unit, const QString& enUnit)
{
    return {std::nullopt, quantity, price, name, enName, unit, enUnit};
}

// The wording matches what LineNamesTellTheTypePairAndDocument expects for "Pisemne zwykłe" with
// TO_ENGLISH. The line test below does not set a translation type, so it relies on the one that
// translation() supplies.
const QString TRANSLATION_NAME = QStringLiteral("Pisemne tłumaczenie z polskiego na angielski");
const QString TRANSLATION_EN = QStringLiteral("Translation from Polish to English");

// Translation line counted in pages, for example pages(3, 50) for three pages at 50 each.
InvoiceLine pages(double quantity, double price)
{
    return exempt(quantity, price, TRANSLATION_NAME, TRANSLATION_EN, "strona", "page");
}

// Delivery is billed as a single unit, so the quantity is 1 and the whole delivery price is the
// base price.
InvoiceLine shipment(double price)
{
    return exempt(1, price, "Przesyłka", "Shipment", "przesyłka", "shipment");
}

// Uses plain TEST rather than the fixture on purpose. The log is captured before the call and must
// still be empty after it, which shows that the check on the ids comes ahead of the database work.
TEST(BuildInvoice, RefusesAnEmptySelectionBeforeAnyQuery)
{
    // No database is open: any query would fail and be logged.
    testenv::LogCapture log;
    try {
        build_invoice_document({});
        FAIL() << "an empty selection was built";
    } catch (const InvoiceDataError& error) {
        EXPECT_EQ(error.message(), "Nie wybrano żadnego zlecenia!");
    }
    EXPECT_EQ(log.lines(), QStringList());
}

// Orders share an invoice when customer, currency, payment status, payment type and invoice number
// agree. Unknown ids and an order whose customer row is missing both end as an invoice without
// lines, not as an error of their own.
TEST_F(Builder, RefusesOrdersThatCannotShareOneInvoice)
{
    const QString noLines = QStringLiteral("Błąd. Brak pozycji na fakturze!");
    const QString customer =
        QStringLiteral("Wszystkie wybrane zlecenia muszą mieć tego samego zleceniodawcę");
    const QString currency = QStringLiteral("Wszystkie wybrane zlecenia muszą mieć tę samą walutę");
    const QString status =
        QStringLiteral("Wszystkie wybrane zlecenia muszą mieć taki sam status płatności");
    const QString paymentType =
        QStringLiteral("Wszystkie wybrane zlecenia muszą mieć taki sam rodzaj płatności");
    const QString numbers = QStringLiteral("Zlecenia posiadają różne numery faktur.");
    const QVariantMap plain;
    const QVariantMap ofCustomer2{{"customer_id", 2}};
    // Cases that differ in two fields fix which message wins: customer comes before currency, and
    // currency before status. The rows are compared one after another, so in the last case order
    // 2, with another payment type, is met before order 3, with another customer, and the payment
    // type is reported.
    const struct {
        const char* name;
        std::vector<Order> orders;
        QVariantList ids;
        QString message;
    } cases[] = {
        {"no such order", {{1, plain}}, {"9"}, noLines},
        {"customer row missing", {{1, {{"customer_id", 7}}}}, {"1"}, noLines},
        {"customer", {{1, plain}, {2, ofCustomer2}}, {"1", "2"}, customer},
        {"customer before currency",
         {{1, {{"currency", "EUR"}}}, {2, {{"customer_id", 2}, {"currency", "USD"}}}},
         {"1", "2"},
         customer},
        {"currency", {{1, {{"currency", "EUR"}}}, {2, plain}}, {"1", "2"}, currency},
        {"currency before status",
         {{1, {{"payed", "TAK"}}}, {2, {{"currency", "EUR"}, {"payed", "NIE"}}}},
         {"1", "2"},
         currency},
        {"status", {{1, {{"payed", "TAK"}}}, {2, {{"payed", "NIE"}}}}, {"1", "2"}, status},
        {"no status beside an empty one", {{1, plain}, {2, {{"payed", ""}}}}, {"1", "2"}, status},
        {"payment type",
         {{1, {{"payment_type", "przelew"}}}, {2, {{"payment_type", "gotówka"}}}},
         {"1", "2"},
         paymentType},
        {"a number beside none",
         {{1, plain}, {2, {{"invoice_id", "FV 1/2024"}}}},
         {"1", "2"},
         numbers},
        {"two numbers",
         {{1, {{"invoice_id", "FV 1/2024"}}}, {2, {{"invoice_id", "FV 2/2024"}}}},
         {"1", "2"},
         numbers},
        // Rows are compared in ascending id whatever order the caller gave.
        {"first differing row in id order",
         {{3, ofCustomer2}, {1, plain}, {2, {{"payment_type", "gotówka"}}}},
         {"3", "1", "2"},
         paymentType},
    };
    for (const auto& c : cases) {
        // The assertions in a loop share the same source line, so the trace is what tells which
        // case failed.
        SCOPED_TRACE(c.name);
        orders(c.orders);
        EXPECT_EQ(refusal(c.ids), c.message);
    }
}

TEST_F(Builder, EmptyCurrencyIsPlnAndAnEmptyNumberIsNone)
{
    orders({{1, {{"currency", ""}, {"invoice_id", ""}}}, {2, {{"currency", "PLN"}}}});
    // Ids may be strings or integers; this list mixes both. The empty currency of order 1 has to
    // count as PLN before the comparison, otherwise it would clash with the "PLN" of order 2.
    const auto [document, customerId] = build_invoice_document({"1", 2});
    EXPECT_EQ(document.currency, "PLN");
    EXPECT_EQ(document.number, std::nullopt);
    EXPECT_EQ(document.lines.size(), 2);
    EXPECT_EQ(customerId, 1);

    orders({{1, {{"currency", "EUR"}, {"invoice_id", "FV 7/2024"}}},
            {2, {{"currency", "EUR"}, {"invoice_id", "FV 7/2024"}}}});
    // Orders that already carry the same number may be built together, and the document keeps that
    // number. The ids are given in reverse to show that the selection order does not matter here.
    const BuiltInvoice numbered = build_invoice_document({"2", "1"});
    EXPECT_EQ(numbered.document.currency, "EUR");
    EXPECT_EQ(numbered.document.number, "FV 7/2024");
}

// A failing query is not passed on as an exception of its own. It is logged once and gives no
// rows, so the caller sees the same message as for an order that does not exist.
TEST_F(Builder, FailedOrderQueryEndsInNoLines)
{
    translation(1);
    // Dropping a column that the order query reads makes that query fail. The log capture starts
    // after this statement, so the single line counted below comes from the build.
    sql("alter table customer drop column phone");
    testenv::LogCapture log;
    EXPECT_EQ(refusal({"1"}), "Błąd. Brak pozycji na fakturze!");
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_TRUE(log.lines()[0].contains("no such column")) << log.lines()[0].toStdString();
}

// A null variant equals another null but not an empty string, while a null QString and an empty
// one are the same text. Numbers compare by value across integer and floating types, but a number
// does not equal its text form.
TEST(Same, ComparesStoredValuesAsPythonDoes)
{
    const struct {
        QVariant first;
        QVariant later;
        bool equal;
    } cases[] = {
        {QVariant(), QVariant(), true},
        {QVariant(), QString(""), false},
        {QString(""), QVariant(), false},
        {QString(), QString(""), true},
        {QString("PLN"), QString("PLN"), true},
        {QString("PLN"), QString("pln"), false},
        {1, QString("1"), false},
        {qlonglong(1), 1.0, true},
        {1.0, 1, true},
        {qlonglong(1), 1.5, false},
        {qlonglong(1), qlonglong(1), true},
        // Exactly, not after rounding to a double.
        {qlonglong(9007199254740993), 9007199254740992.0, false},
        {std::nan(""), std::nan(""), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first.toString().toStdString() + " / " + c.later.toString().toStdString());
        // A fresh hash per case matters: the first call under "k" stores the value to compare
        // against, and a value left from an earlier case would make that call throw. The second
        // call then compares, and throws the given message on a difference.
        QHash<QString, QVariant> values;
        _same(values, "k", c.first, "różne");
        if (c.equal) {
            EXPECT_NO_THROW(_same(values, "k", c.later, "różne"));
        } else {
            try {
                _same(values, "k", c.later, "różne");
                ADD_FAILURE() << "taken as equal";
            } catch (const InvoiceDataError& error) {
                EXPECT_EQ(error.message(), "różne");
            }
        }
    }
}

// Customer columns are copied into the client, and the country also decides is_export. The id
// returned is that of the customer row, 3, not the accounting_external_id of 77.
TEST_F(Builder, ClientIsTheCustomerOfTheOrders)
{
    customer(3, {{"name", "Anna Nowak"},
                 {"street", "ul. Długa 5"},
                 {"city", "Kraków"},
                 {"code", "30-001"},
                 {"country", "Niemcy"},
                 {"customer_type", "Osoba prywatna"},
                 {"NIP", "1234567890"},
                 {"prefix_UE", "DE"},
                 {"email", "anna@example.com"},
                 {"phone", "600 100 200"},
                 {"accounting_external_id", "77"}});
    const BuiltInvoice built = single({{"customer_id", 3}});
    EXPECT_EQ(built.customer_id, 3);
    EXPECT_EQ(built.document.client,
              (accounting::base::InvoiceClient{"Anna Nowak", "ul. Długa 5", "Kraków", "30-001",
                                               "Niemcy", PERSON, "1234567890", "DE",
                                               "anna@example.com", "600 100 200"}));
    EXPECT_TRUE(built.document.is_export);

    // Blank and null columns both give the default value of the client member, a customer without
    // a type becomes FIRM, and an empty country is not an export.
    customer(4, {{"name", ""}, {"street", ""}, {"city", QVariant()}, {"country", ""}});
    const BuiltInvoice bare = single({{"customer_id", 4}});
    EXPECT_EQ(bare.document.client, (accounting::base::InvoiceClient{"", {}, {}, {}, {}, FIRM}));
    EXPECT_FALSE(bare.document.is_export);
}

// The customer type is matched exactly, including case: "Osoba prywatna" gives PERSON, but "osoba
// prywatna" falls back to FIRM, as do unknown, empty and null types.
TEST_F(Builder, ClientKindFollowsTheCustomerKind)
{
    const struct {
        QVariant customerType;
        QString kind;
    } cases[] = {
        {"Osoba prywatna", PERSON},
        {"Firma", FIRM},
        {"Biuro tłumaczeń", "biuro"},
        {"Organ państwowy", "government"},
        {"osoba prywatna", FIRM},
        {"Stowarzyszenie", FIRM},
        {"", FIRM},
        {QVariant(), FIRM},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.customerType.toString().toStdString());
        sql("update customer set customer_type = ? where id = 1", {c.customerType});
        EXPECT_EQ(single({}).document.client.customer_type, c.kind);
    }
}

// A page price gives a line per page, block or hour, and the final price is then ignored, as the
// 999 shows. Without a page price the order becomes one document priced from final_price. Copies
// and a delivery on the bill add lines of their own, in that order.
TEST_F(Builder, LinesFollowThePriceFieldsOfTheOrder)
{
    // Three pages in two copies give 3 × 2 = 6 copied pages at 10, beside the 3 translated pages
    // at 50.
    const QVariantMap byPages{{"translation_comb", TO_ENGLISH},
                              {"count_type", "Stron"},
                              {"page_count", "3"},
                              {"page_price", "50"},
                              {"copies", "2"},
                              {"page_copy_price", "10"}};
    // Inserting a map replaces the values of keys already present, so each case states only its
    // departure from the base order. The base map is copied first and stays unchanged between
    // cases.
    const auto with = [&](const QVariantMap& changes) {
        QVariantMap columns = byPages;
        columns.insert(changes);
        return columns;
    };
    // The delivery is part of the final price here. When it is billed separately, 100 − 10 = 90 is
    // left for the document and 10 goes to the shipment line, so the total stays 100. Unless
    // delivery_on_bill is exactly "TAK", the document keeps the full 100.
    const QVariantMap byDocument{{"translation_comb", TO_ENGLISH},
                                 {"count_type", "Stron"},
                                 {"page_count", "4"},
                                 {"page_price", ""},
                                 {"final_price", "100"},
                                 {"delivery_price", "10"}};
    const auto document = [&](const QVariantMap& changes) {
        QVariantMap columns = byDocument;
        columns.insert(changes);
        return columns;
    };
    const auto copies = [](double quantity, double price) {
        return exempt(quantity, price, "Poświadczona kopia tłumaczenia", "Sworn translation copy",
                      "strona", "page");
    };
    const auto oneDocument = [](double price) {
        return exempt(1, price, TRANSLATION_NAME, TRANSLATION_EN, "dokument", "document");
    };
    // The price is fixed at 50, the page_price of the base order; only the unit follows
    // count_type. A null count_type is billed in blocks.
    const auto unit = [](double quantity, const QString& pl, const QString& en) {
        return exempt(quantity, 50, TRANSLATION_NAME, TRANSLATION_EN, pl, en);
    };
    // In the last case 10 − 10 leaves nothing for the document, so the lines fall back to counting
    // pages: 4 pages at 0, and 4 × 1 copies at 0, followed by the shipment of 10.
    const struct {
        const char* name;
        QVariantMap columns;
        QList<InvoiceLine> lines;
    } cases[] = {
        {"pages and copies", byPages, {pages(3, 50), copies(6, 10)}},
        {"no copies", with({{"copies", "0"}}), {pages(3, 50)}},
        {"copies of no pages", with({{"page_count", ""}}), {pages(0, 50), copies(0, 10)}},
        {"blocks", with({{"count_type", "Bloków"}, {"copies", ""}}), {unit(3, "blok", "block")}},
        {"hours", with({{"count_type", "Godzin"}, {"copies", ""}}), {unit(3, "godz.", "hour")}},
        {"no count type",
         with({{"count_type", QVariant()}, {"copies", ""}}),
         {unit(3, "blok", "block")}},
        {"page price beside a delivery on the bill",
         with({{"copies", ""},
               {"final_price", "999"},
               {"delivery_price", "12.5"},
               {"delivery_on_bill", "TAK"}}),
         {pages(3, 50), shipment(12.5)}},
        {"delivery not on the bill",
         with({{"copies", ""}, {"delivery_price", "12.5"}}),
         {pages(3, 50)}},
        {"one document with a delivery on the bill",
         document({{"delivery_on_bill", "TAK"}}),
         {oneDocument(90), shipment(10)}},
        {"delivery marked in lower case",
         document({{"delivery_on_bill", "tak"}}),
         {oneDocument(100)}},
        {"no delivery price",
         document({{"delivery_price", "0"}, {"delivery_on_bill", "TAK"}}),
         {oneDocument(100)}},
        {"nothing left once the delivery is off",
         document({{"final_price", "10"}, {"delivery_on_bill", "TAK"}, {"copies", "1"}}),
         {pages(4, 0), copies(4, 0), shipment(10)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Whole lists are compared, so the order and number of lines count as well as their
        // contents.
        EXPECT_EQ(single(c.columns).document.lines, c.lines);
    }
}

// The Polish name is built from type, language pair and document type; the English name uses just
// type and pair. Copy lines mention the document type in brackets and do not depend on the
// translation type.
TEST_F(Builder, LineNamesTellTheTypePairAndDocument)
{
    // "Pisemne zwykłe" is shortened to "Pisemne" wherever it occurs in the finished Polish name,
    // while "Ustne zwykłe" stays and copy names are left alone. With null columns the fixed words
    // and their spaces remain, giving " tłumaczenie ".
    const struct {
        QVariant type;
        QVariant comb;
        QVariant documentType;
        const char* name;
        const char* enName;
        const char* copyName;
    } cases[] = {
        {"Pisemne zwykłe", TO_ENGLISH, "Akt urodzenia",
         "Pisemne tłumaczenie z polskiego na angielski: Akt urodzenia",
         "Translation from Polish to English", "Poświadczona kopia tłumaczenia (Akt urodzenia)"},
        {"Poświadczenie", TO_ENGLISH, "", "Poświadczenie tłumaczenia z polskiego na angielski",
         "Certification from Polish to English", "Poświadczona kopia tłumaczenia"},
        {"Pisemne poświadczone", "z niemieckiego na polski", QVariant(),
         "Pisemne poświadczone tłumaczenie z niemieckiego na polski",
         "Sworn translation from German to Polish", "Poświadczona kopia tłumaczenia"},
        // Also in the document type, which the English name never carries.
        {"Ustne zwykłe", TO_ENGLISH, "Wyciąg Pisemne zwykłe",
         "Ustne zwykłe tłumaczenie z polskiego na angielski: Wyciąg Pisemne",
         "Oral translation from Polish to English",
         "Poświadczona kopia tłumaczenia (Wyciąg Pisemne zwykłe)"},
        {QVariant(), QVariant(), QVariant(), " tłumaczenie ", "Translation from - to -",
         "Poświadczona kopia tłumaczenia"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto lines = single({{"translation_type", c.type},
                                   {"translation_comb", c.comb},
                                   {"document_type", c.documentType},
                                   {"pkwiu", "74.30.11"},
                                   {"page_count", "1"},
                                   {"page_price", "40"},
                                   {"copies", "1"},
                                   {"delivery_price", "8"},
                                   {"delivery_on_bill", "TAK"}})
                               .document.lines;
        // A fatal assertion is needed here because the checks below index the list directly. Page
        // price, one copy and a billed delivery together yield the three lines: translation,
        // copies, shipment.
        ASSERT_EQ(lines.size(), 3);
        EXPECT_EQ(lines[0].full_name, QString::fromUtf8(c.name));
        EXPECT_EQ(lines[0].en_full_name, QString::fromUtf8(c.enName));
        EXPECT_EQ(lines[1].full_name, QString::fromUtf8(c.copyName));
        EXPECT_EQ(lines[1].en_full_name, "Sworn translation copy");
        EXPECT_EQ(lines[0].pkwiu, "74.30.11");
        EXPECT_EQ(lines[1].pkwiu, "74.30.11");
        // The shipment is not a translation service line, so it carries no pkwiu even though the
        // order has one.
        EXPECT_EQ(lines[2].pkwiu, std::nullopt);
    }
    EXPECT_EQ(single({{"pkwiu", ""}}).document.lines[0].pkwiu, std::nullopt);
}

// The translator's setting decides first. For a VAT payer the order's vat column sets the rate and
// no exemption basis appears; for others the column is ignored, even if it reads "zw", and the
// document states a basis.
TEST_F(Builder, VatRateAndExemptionFollowTheTranslatorSettings)
{
    const QString basis = QStringLiteral("art. 43 ust. 1 pkt 2 ") + accounting::vat_rules::_VAT_ACT;
    // Percentages become fractions after trimming, so " 8 " gives 0.08. A rate of "0" is a real
    // rate of 0.0, whereas an empty or null one leaves no rate on a line that still uses VAT. A
    // stored basis is trimmed too, and a blank one is replaced by the default.
    const struct {
        const char* payer;
        QVariant storedBasis;
        QVariant vat;
        std::optional<double> rate;
        bool usingVat;
        std::optional<QString> basis;
    } cases[] = {
        {"tak", basis, "23", 0.23, true, std::nullopt},
        {"tak", basis, "0", 0.0, true, std::nullopt},
        {"tak", basis, " 8 ", 0.08, true, std::nullopt},
        {"tak", basis, "", std::nullopt, true, std::nullopt},
        {"tak", basis, QVariant(), std::nullopt, true, std::nullopt},
        {"nie", " " + basis + "\n", "23", std::nullopt, false, basis},
        {"nie", "  ", "23", std::nullopt, false, accounting::vat_rules::DEFAULT_EXEMPTION_BASIS},
        {"nie", QVariant(), "zw", std::nullopt, false,
         accounting::vat_rules::DEFAULT_EXEMPTION_BASIS},
        {"Tak", basis, "23", std::nullopt, false, basis},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.payer) + " " + c.vat.toString().toStdString());
        // There is no where clause, so the setting applies to whichever translator row the builder
        // reads.
        sql("update translator set using_VAT = ?, vat_exemption_basis = ?",
            {c.payer, c.storedBasis});
        const auto document = single({{"vat", c.vat},
                                      {"page_count", "1"},
                                      {"page_price", "40"},
                                      {"copies", "1"},
                                      {"delivery_price", "8"},
                                      {"delivery_on_bill", "TAK"}})
                                  .document;
        ASSERT_EQ(document.lines.size(), 3);
        for (const InvoiceLine& line : document.lines) {
            // The optional doubles are compared exactly, without tolerance, so the conversion from
            // percent must give the same double as the literal, such as 0.23.
            EXPECT_EQ(line.vat_rate, c.rate);
            EXPECT_EQ(line.using_VAT, c.usingVat);
        }
        EXPECT_EQ(document.vat_exemption_basis, c.basis);
    }
}

// Invoice, delivery and payment dates are each worked out per order, and the latest of each kind
// is taken. They may therefore come from different orders.
TEST_F(Builder, DatesAreTheLatestOfTheOrders)
{
    // Pins today to 20 May 2024 for as long as this object lives, which the cases with a missing
    // or unreadable invoice date depend on.
    const testenv::FixedClock clock(QDate(2024, 5, 20));
    // In the first case the due dates are 1 March + 30 = 31 March and 10 March + 7 = 17 March, so
    // 31 March wins; adding 30 days to the latest invoice date would give 9 April. In the last
    // case "14,9" counts as 14 days and "-2.7" as −2, while words count as no term.
    const struct {
        const char* name;
        std::vector<Order> orders;
        QDate invoice;
        QDate delivery;
        QDate payment;
    } cases[] = {
        {"latest due date, not the latest date plus a term",
         {{1, {{"invoice_date", "2024-03-01"}, {"end_date", "2024-02-28"}, {"payment_days", "30"}}},
          {2, {{"invoice_date", "2024-03-10"}, {"end_date", "2024-03-05"}, {"payment_days", "7"}}}},
         QDate(2024, 3, 10),
         QDate(2024, 3, 5),
         QDate(2024, 3, 31)},
        {"no invoice date is today",
         {{1, {{"invoice_date", QVariant()}, {"end_date", "2024-05-02"}, {"payment_days", "14"}}}},
         QDate(2024, 5, 20),
         QDate(2024, 5, 2),
         QDate(2024, 6, 3)},
        {"an unreadable invoice date is today",
         {{1, {{"invoice_date", "20.05.2024"}, {"end_date", "2024-05-02"}}}},
         QDate(2024, 5, 20),
         QDate(2024, 5, 2),
         QDate(2024, 5, 20)},
        {"no end date delivers on the order's own invoice date",
         {{1, {{"invoice_date", "2024-03-01"}, {"payment_days", "5"}}},
          {2, {{"invoice_date", "2024-02-01"}, {"end_date", "2024-02-15"}}}},
         QDate(2024, 3, 1),
         QDate(2024, 3, 1),
         QDate(2024, 3, 6)},
        {"a negative term",
         {{1,
           {{"invoice_date", "2024-03-10"}, {"end_date", "2024-03-10"}, {"payment_days", "-3"}}}},
         QDate(2024, 3, 10),
         QDate(2024, 3, 10),
         QDate(2024, 3, 7)},
        {"terms cut toward zero, unreadable ones none",
         {{1, {{"invoice_date", "2024-03-10"}, {"payment_days", "14,9"}}},
          {2, {{"invoice_date", "2024-03-01"}, {"payment_days", "-2.7"}}},
          {3, {{"invoice_date", "2024-03-02"}, {"payment_days", "dwa tygodnie"}}}},
         QDate(2024, 3, 10),
         QDate(2024, 3, 10),
         QDate(2024, 3, 24)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        orders(c.orders);
        QVariantList ids;
        for (const auto& order : c.orders)
            ids << QString::number(order.first);
        const auto document = build_invoice_document(ids).document;
        EXPECT_EQ(document.invoice_date, c.invoice);
        EXPECT_EQ(document.delivery_date, c.delivery);
        EXPECT_EQ(document.payment_date, c.payment);
    }
}

// The comparison is exact, so "tak" and "Tak" leave the invoice unpaid. This is the opposite
// spelling from the translator's using_VAT, where only lower case "tak" counts.
TEST_F(Builder, PaidOnlyWhenMarkedTakExactly)
{
    const struct {
        QVariant payed;
        bool paid;
    } cases[] = {
        {"TAK", true}, {"tak", false}, {"Tak", false}, {"NIE", false}, {QVariant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payed.toString().toStdString());
        const auto document = single({{"payed", c.payed}, {"payment_type", "przelew"}}).document;
        EXPECT_EQ(document.paid, c.paid);
        EXPECT_EQ(document.payment_type, "przelew");
        EXPECT_FALSE(document.gross_prices);
    }
}

TEST(EnglishNames, PairsAndTypes)
{
    // In a pair the source language stands in the genitive and the target in the accusative, so
    // both forms must be recognised, including names of two words. Unknown languages keep the form
    // they were given, runs of whitespace are collapsed, and a missing side becomes a dash. A lone
    // word is taken as the target.
    const struct {
        QString pair;
        const char* english;
    } pairs[] = {
        {TO_ENGLISH, "from Polish to English"},
        {"z angielskiego na polski", "from English to Polish"},
        {"z greki starożytnej na polski", "from Ancient Greek to Polish"},
        {"z polskiego na grekę starożytną", "from Polish to Ancient Greek"},
        {"z polskiego na klingoński", "from Polish to klingoński"},
        {"z klingońskiego na polski", "from klingońskiego to Polish"},
        {"  z\tklingońskiego  na   elficki ", "from klingońskiego to elficki"},
        {"tłumaczenie", "from - to tłumaczenie"},
        {"", "from - to -"},
        {QString(), "from - to -"},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(c.pair.toStdString());
        EXPECT_EQ(translate_combo(c.pair), QString::fromUtf8(c.english));
    }

    EXPECT_EQ(translate_type("Pisemne poświadczone"), "Sworn translation");
    EXPECT_EQ(translate_type("Odmowa"), "Translation refusal");
    EXPECT_EQ(translate_type("Inne"), "Translation");
    EXPECT_EQ(translate_type(""), "Translation");

    // The second argument is used when the name is empty or absent; an unknown name such as
    // "elficki" is returned as it is.
    EXPECT_EQ(_language_en("niemiecki", "x"), "German");
    EXPECT_EQ(_language_en("elficki", "x"), "elficki");
    EXPECT_EQ(_language_en("", "x"), "x");
    EXPECT_EQ(_language_en(std::nullopt, "x"), "x");
}

// List equality also checks the order, so a language added to utils::languages() needs an entry at
// the same position in LANGUAGES_EN.
TEST(EnglishNames, EveryListedLanguageHasOne)
{
    QStringList names;
    for (const Naming& language : LANGUAGES_EN)
        names << language.polish.toString();
    EXPECT_EQ(names, utils::languages());
}

// The country is trimmed and compared without regard to case, and a missing or empty one counts as
// home. The whole text must match, so "Polska Rzeczpospolita" and "P L" are treated as abroad.
TEST(IsExportCountry, OnlyPolandIsHome)
{
    const struct {
        std::optional<QString> country;
        bool abroad;
    } cases[] = {
        {std::nullopt, false}, {"", false},      {"Polska", false},
        {"  POLAND\t", false}, {"PL", false},    {"pl", false},
        {"pL", false},         {"Niemcy", true}, {"Polska Rzeczpospolita", true},
        {"P L", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.country.value_or("(none)").toStdString());
        EXPECT_EQ(is_export_country(c.country), c.abroad);
    }
}

// The stored value is not trimmed or changed in case, so even " tak" means no VAT.
TEST_F(Builder, UsingVatOnlyForTakExactly)
{
    const struct {
        QVariant stored;
        bool payer;
    } cases[] = {
        {"tak", true},   {"Tak", false}, {"TAK", false},
        {" tak", false}, {"nie", false}, {QVariant(), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        sql("update translator set using_VAT = ?", {c.stored});
        EXPECT_EQ(using_vat(), c.payer);
    }
    // Without a translator row the settings still have defined results: no VAT and the default
    // exemption basis.
    sql("delete from translator");
    EXPECT_FALSE(using_vat());
    EXPECT_EQ(vat_exemption_basis(), accounting::vat_rules::DEFAULT_EXEMPTION_BASIS);
}

// A number that is not finite, or a term that leaves the calendar, is refused with a message
// quoting the stored text and the order id, but only if the build needs that value.
TEST_F(Builder, RefusesRatesAmountsAndTermsThatAreNoFiniteNumbers)
{
    // Rates are read only for a VAT payer, so this makes the "23" in the base orders take part in
    // the build.
    sql("update translator set using_VAT = 'tak'");
    const QVariantMap byPages{{"page_count", "2"}, {"page_price", "40"}, {"vat", "23"}};
    const auto with = [&](const QVariantMap& changes) {
        QVariantMap columns = byPages;
        columns.insert(changes);
        return columns;
    };
    const QVariantMap byDocument{{"page_price", "0"}, {"final_price", "100"}, {"vat", "23"}};
    const auto document = [&](const QVariantMap& changes) {
        QVariantMap columns = byDocument;
        columns.insert(changes);
        return columns;
    };
    // Finite inputs can still fail together: 1e200 pages × 1e200 copies exceeds the largest
    // double. Terms are judged by the resulting date, so 1 December 9999 + 31 days is refused for
    // reaching year 10000, and 2000 days before 1 January of year 5 falls ahead of year 1.
    const struct {
        const char* name;
        QVariantMap columns;
        const char* message;
    } cases[] = {
        {"price inf", with({{"page_price", "inf"}}), "Nieprawidłowa kwota „inf” w zleceniu 4."},
        {"price nan", with({{"page_price", "nan"}}), "Nieprawidłowa kwota „nan” w zleceniu 4."},
        {"pages past the largest double", with({{"page_count", "1e309"}}),
         "Nieprawidłowa kwota „1e309” w zleceniu 4."},
        {"copies", with({{"copies", "-inf"}, {"page_copy_price", "5"}}),
         "Nieprawidłowa kwota „-inf” w zleceniu 4."},
        {"copies product past the largest double",
         with({{"page_count", "1e200"}, {"copies", "1e200"}, {"page_copy_price", "5"}}),
         "Nieprawidłowa kwota „1e200” w zleceniu 4."},
        {"copy price", with({{"copies", "1"}, {"page_copy_price", "Infinity"}}),
         "Nieprawidłowa kwota „Infinity” w zleceniu 4."},
        {"delivery", with({{"delivery_price", "inf"}, {"delivery_on_bill", "TAK"}}),
         "Nieprawidłowa kwota „inf” w zleceniu 4."},
        {"final price", document({{"final_price", "1e400"}}),
         "Nieprawidłowa kwota „1e400” w zleceniu 4."},
        {"delivery taken off the final price",
         document({{"delivery_price", "-inf"}, {"delivery_on_bill", "TAK"}}),
         "Nieprawidłowa kwota „-inf” w zleceniu 4."},
        {"term inf", with({{"payment_days", "inf"}}),
         "Nieprawidłowa liczba dni płatności „inf” w zleceniu 4."},
        {"term nan", with({{"payment_days", "nan"}}),
         "Nieprawidłowa liczba dni płatności „nan” w zleceniu 4."},
        {"term past the calendar", with({{"payment_days", "99999999"}}),
         "Nieprawidłowa liczba dni płatności „99999999” w zleceniu 4."},
        {"term past any whole number", with({{"payment_days", "1e300"}}),
         "Nieprawidłowa liczba dni płatności „1e300” w zleceniu 4."},
        {"term below any whole number", with({{"payment_days", "-1e300"}}),
         "Nieprawidłowa liczba dni płatności „-1e300” w zleceniu 4."},
        {"term before the calendar",
         with({{"invoice_date", "0005-01-01"}, {"payment_days", "-2000"}}),
         "Nieprawidłowa liczba dni płatności „-2000” w zleceniu 4."},
        {"term past year 9999", with({{"invoice_date", "9999-12-01"}, {"payment_days", "31"}}),
         "Nieprawidłowa liczba dni płatności „31” w zleceniu 4."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Order 3 is valid and comes first, so the expected message proves that the id named is
        // that of the faulty order and not simply the first one.
        orders({{3, {}}, {4, c.columns}});
        EXPECT_EQ(refusal({"3", "4"}), QString::fromUtf8(c.message));
    }

    // Bad values that do not enter the invoice must not block it. A "nan" delivery price passes
    // even when marked for the bill, unlike "inf" above. The date limit is inclusive: 1 December
    // 9999 + 30 days is 31 December and is accepted.
    const struct {
        const char* name;
        QVariantMap columns;
    } unused[] = {
        {"copy price without copies", with({{"page_copy_price", "inf"}})},
        {"delivery not on the bill", with({{"delivery_price", "inf"}})},
        {"delivery that is no number",
         with({{"delivery_price", "nan"}, {"delivery_on_bill", "TAK"}})},
        {"final price beside a page price", with({{"final_price", "inf"}})},
        {"term to the last day", with({{"invoice_date", "9999-12-01"}, {"payment_days", "30"}})},
    };
    for (const auto& c : unused) {
        SCOPED_TRACE(c.name);
        EXPECT_NO_THROW(single(c.columns));
    }
}

// A bad VAT rate is reported as errors::InvalidValue, while bad amounts and terms raise
// InvoiceDataError. The two must stay distinguishable for code that catches one of them.
TEST_F(Builder, UnreadableRateOfAVatPayerIsAnInvalidValueOnly)
{
    sql("update translator set using_VAT = 'tak'");
    // The rate is parsed more strictly than the payment term: a decimal comma is accepted in
    // "14,9" days but refused in "23,5", and a percent sign is refused too.
    for (const char* vat : {"23%", "23,5", "zw", "inf", "nan"}) {
        SCOPED_TRACE(vat);
        orders({{5, {{"vat", vat}}}});
        try {
            build_invoice_document({"5"});
            ADD_FAILURE() << "built";
        } catch (const InvoiceDataError&) {
            ADD_FAILURE() << "an invoice data error";
        } catch (const errors::InvalidValue& error) {
            EXPECT_EQ(error.message(),
                      QStringLiteral("Nieprawidłowa stawka VAT „%1” w zleceniu 5.").arg(vat));
        }
    }
}

} // namespace
