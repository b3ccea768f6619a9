/*
 * Checks what documents::generateArgumentsJinja() collects for printing orders: the order rows,
 * their customers, the translator row and the invoice sums. A test stores its rows, opens the
 * window and calls generate(), whose optional is empty when the request was refused with an error
 * box. Rows and translator settings are therefore written before openWindow(). The fixture's
 * recorder keeps the boxes shown so far, so a refusal is checked by both the missing data and the
 * text shown. The refusals at the end run as parameters of one test body.
 */
#include "Main/documents.h"

#include "Main/accounting/vat_rules.h"
#include "Main/main.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"

#include "ui_wiklor.h"

#include <QTableWidget>

#include <gtest/gtest.h>

namespace {

using documents::TemplateData;
using pricing::RowMap;

// Handed to the code in place of the system date, so results don't change with the day of the run.
// It lies four days after the invoice date stored in the first test, which makes the two starting
// points for a payment date give different days.
const QDate TODAY(2026, 3, 20);

// Keeps the rows in the order they came and doesn't sort, so comparing its result with a list
// checks the order as well as the ids.
QList<qint64> idsOf(const QList<RowMap>& rows)
{
    QList<qint64> ids;
    for (const RowMap& row : rows)
        ids << row.value(u"id").toLongLong();
    return ids;
}

// Lists the columns in the order the row holds them, because the tests compare that order too and
// not just the set of names.
QStringList columnsOf(const RowMap& row)
{
    QStringList columns;
    for (const auto& [column, value] : row.entries())
        columns << column;
    return columns;
}

// Adds the call under test and a box recorder to the window fixture. The refusal suite below
// derives from it to reuse both.
class TemplateDataTest : public testenv::TabsFixture {
protected:
    // Leaves open just the arguments the tests vary; the third argument stays false and the date
    // is TODAY. An empty `ids` makes the call fall back on the orders selected in the window.
    std::optional<TemplateData> generate(const QVariantList& ids, bool verify = true,
                                         bool invoice_lines = false)
    {
        return documents::generateArgumentsJinja(*window, ids, false, verify, invoice_lines, TODAY);
    }
    // Has no where clause, so it changes whatever rows the translator table holds. A column name
    // can't be a bound parameter and is put into the text, while the value is bound, which lets a
    // null QVariant be stored as well as text.
    void setTranslator(const char* column, const QVariant& value)
    {
        // Kept in a named variable because constData() points into it and the pointer must stay
        // valid during the call to sql().
        const QByteArray statement =
            QStringLiteral("update translator set %1 = ?").arg(QLatin1String(column)).toUtf8();
        sql(statement.constData(), {value});
    }

    // Lines add up over a test and are not cleared between calls to generate(), so a test with
    // several calls has to allow for earlier boxes.
    testenv::MessageRecorder boxes;
};

// Follows one order through the whole result: its row with column order and types, its customer,
// the translator and the invoice made from it.
TEST_F(TemplateDataTest, OneOrderWithItsCustomerAndTheTranslatorRow)
{
    customer(3, {{QStringLiteral("name"), QStringLiteral("Biuro Verba")}});
    translation(11, {{QStringLiteral("customer_id"), 3},
                     {QStringLiteral("final_price"), QStringLiteral("147.21")},
                     {QStringLiteral("payment_days"), QStringLiteral("14")},
                     {QStringLiteral("invoice_date"), QStringLiteral("2026-03-16")}});
    openWindow();
    const auto data = generate({QStringLiteral("11")});
    ASSERT_TRUE(data);
    EXPECT_TRUE(boxes.lines().isEmpty()) << boxes.lines().join(u'\n').toStdString();

    // The id was given as text and comes back as text, although the row's own id is an integer.
    EXPECT_EQ(data->id_list, QVariantList{QStringLiteral("11")});
    ASSERT_EQ(data->translations.size(), 1);
    const RowMap& row = data->translations.front();
    // The full list in its exact order; adding, removing or moving a column of the order row means
    // changing this text as well.
    EXPECT_EQ(columnsOf(row).join(u' '),
              "id translation_type translation_comb skorvenal_id customer_id page_count "
              "page_price final_price copies document_name document_date document_creator "
              "start_date end_date description comments expenses last_modified page_copy_price "
              "payment_type author_tax payment_days document_type notes invoice_id invoice_date "
              "translation_path payed delivery_price delivery_on_bill VAT currency count_type "
              "pkwiu accounting_sent accounting_internal_invoice_id tag document_language "
              "empty_document_date");
    EXPECT_EQ(row.value(u"id").typeId(), QMetaType::LongLong);
    EXPECT_EQ(row.value(u"customer_id").typeId(), QMetaType::LongLong);
    // The price stays text in the row exactly as stored; it becomes a number only in the invoice
    // record, checked further down.
    EXPECT_EQ(row.value(u"final_price"), QStringLiteral("147.21"));
    EXPECT_TRUE(row.value(u"page_count").isNull());

    ASSERT_EQ(idsOf(data->customers), QList<qint64>{3});
    EXPECT_EQ(data->customer().value(u"name"), QStringLiteral("Biuro Verba"));
    // Compares addresses: customer_of() points into data->customers and makes no copy, so the
    // pointer is good only while that list lives unchanged.
    EXPECT_EQ(data->customer_of(row), &data->customers.front());
    // Only the first three columns are fixed here, so columns further on in the translator row may
    // change without failing this test.
    EXPECT_EQ(columnsOf(data->translator).mid(0, 3),
              (QStringList{"id", "name", "account_number1"}));
    EXPECT_EQ(data->translator.value(u"current_year").typeId(), QMetaType::LongLong);
    EXPECT_EQ(data->today, TODAY);
    EXPECT_DOUBLE_EQ(data->invoice.final_price, 147.21);
    // Counted from the invoice date: 2026-03-16 plus 14 days is 2026-03-30. Counting from TODAY
    // would give 2026-04-03.
    EXPECT_EQ(data->invoice.payment_date, QDate(2026, 3, 30));
    // With a single order, its invoice record and the overall one must be equal in full.
    EXPECT_EQ(data->invoices, QList<documents::InvoiceRecord>{data->invoice});
}

// Shows two separate results of the same ids: translations are looked up, ordered by id and free
// of repeats, while id_list stays as it was passed in. For 12, 9, 9 the rows are 9 and 12, but
// id_list still has three entries.
TEST_F(TemplateDataTest, EachOrderOnceInIdOrderWhateverTheIdsAreGivenAs)
{
    customer(1);
    for (qint64 id : {9, 12, 15})
        translation(id);
    openWindow();
    const struct {
        const char* name;
        QVariantList ids;
        QList<qint64> found;
    } cases[] = {
        {"12, 9, 9", {12, 9, 9}, {9, 12}},
        {"texts", {QStringLiteral("12"), QStringLiteral("9")}, {9, 12}},
        {"integers", {qint64(12), qint64(9)}, {9, 12}},
        {"mixed, one unknown", {QStringLiteral("15"), 9, QStringLiteral("77")}, {9, 15}},
    };
    // An unknown id such as 77 is dropped without a box as long as other orders are found; the
    // check after the loop covers this for all cases.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto data = generate(c.ids);
        ASSERT_TRUE(data);
        EXPECT_EQ(idsOf(data->translations), c.found);
        EXPECT_EQ(data->id_list, c.ids) << "the ids as asked for";
    }
    EXPECT_TRUE(boxes.lines().isEmpty());
}

// Runs the fallback twice in one window: first with nothing selected, which is refused, then with
// two of the three orders selected.
TEST_F(TemplateDataTest, WithoutIdsTheSelectedOrdersCount)
{
    customer(1);
    for (qint64 id : {9, 12, 15})
        translation(id);
    openWindow();
    EXPECT_FALSE(generate({}));
    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: Nie wybrano żadnego zlecenia!"});

    QTableWidget* list = window->ui->myTranslationsTableWidget;
    // Lets the rows of orders 9 and 15 be selected together.
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    for (int row = 0; row < list->rowCount(); ++row) {
        // Looks up the order's id in column 0 of the row, so the test doesn't depend on how the
        // list is sorted.
        if (cell(list, row, 0)->getID().toLongLong() != 12)
            list->item(row, 1)->setSelected(true);
    }
    const auto data = generate({});
    ASSERT_TRUE(data);
    EXPECT_EQ(idsOf(data->translations), (QList<qint64>{9, 15}));
    QStringList ids;
    for (const QVariant& id : data->id_list)
        ids << id.toString();
    // The order of id_list isn't fixed for a selection, so it is sorted before comparing. The sort
    // is by text, which puts "15" before "9", unlike the numeric order of the rows above.
    ids.sort();
    EXPECT_EQ(ids, (QStringList{"15", "9"}));
}

// The customers are stored as 4 then 2, and the orders refer to them in that sequence too, so the
// expected id order 2, 4 can't come about by accident.
TEST_F(TemplateDataTest, OrdersOfTwoCustomersOnlyWithoutVerifying)
{
    customer(4);
    customer(2);
    translation(7, {{QStringLiteral("customer_id"), 4}});
    translation(8, {{QStringLiteral("customer_id"), 2}});
    openWindow();
    EXPECT_FALSE(generate({7, 8}));
    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: Tłumaczenia nie należą do tego samego klienta!"});

    const auto data = generate({7, 8}, false);
    ASSERT_TRUE(data);
    EXPECT_EQ(idsOf(data->customers), (QList<qint64>{2, 4}));
    // customer() gives the first customer by id, here 2, even though the first order belongs to
    // customer 4.
    EXPECT_EQ(data->customer().value(u"id"), 2);
    // customer_of() goes by the row's customer_id and not by position: order 7 is first, but its
    // customer is second in the list.
    EXPECT_EQ(data->customer_of(data->translations[0])->value(u"id"), 4);
    EXPECT_EQ(data->customer_of(data->translations[1])->value(u"id"), 2);
}

// Customer 99 is never stored. Without verifying, order 8 is still returned, and code using
// customer_of() must be ready for a null pointer.
TEST_F(TemplateDataTest, AnOrderWhoseCustomerIsGoneHasNone)
{
    customer(4);
    translation(7, {{QStringLiteral("customer_id"), 4}});
    translation(8, {{QStringLiteral("customer_id"), 99}});
    openWindow();
    const auto data = generate({7, 8}, false);
    ASSERT_TRUE(data);
    EXPECT_NE(data->customer_of(data->translations[0]), nullptr);
    EXPECT_EQ(data->customer_of(data->translations[1]), nullptr);
    const jinja::Dict variables = documents::template_variables(*data);
    // A reference into `variables`, which has to stay alive while it is used.
    const auto& translations = variables.find(QStringLiteral("translations"))->items();
    EXPECT_TRUE(translations[0].asDict().find(QStringLiteral("customer"))->isDict());
    // The key is present with None as its value; find() would otherwise have no entry to
    // dereference, and templates can test the customer without checking for the key.
    EXPECT_TRUE(translations[1].asDict().find(QStringLiteral("customer"))->isNone());
}

// Orders 41 and 43 have no number and form one group of 100 + 3 = 103; orders 42 and 44 share
// 3/2026 with 20 + 0.5 = 20.5. The group without a number comes first because order 41 does.
TEST_F(TemplateDataTest, OneInvoiceRecordPerNumberInOrderOfFirstOrder)
{
    customer(1);
    const QVariant none;
    const struct {
        qint64 id;
        QVariant number;
        const char* price;
    } orders[] = {
        {41, none, "100"},
        {42, QStringLiteral("3/2026"), "20"},
        {43, QStringLiteral(""), "3"},
        {44, QStringLiteral("3/2026"), "0.5"},
    };
    for (const auto& order : orders)
        translation(order.id, {{QStringLiteral("invoice_id"), order.number},
                               {QStringLiteral("final_price"), QString::fromUtf8(order.price)}});
    openWindow();
    const auto data = generate({41, 42, 43, 44});
    ASSERT_TRUE(data);
    ASSERT_EQ(data->invoices.size(), 2);
    EXPECT_TRUE(data->invoices[0].id.isNull()) << "NULL and an empty number are one group";
    EXPECT_DOUBLE_EQ(data->invoices[0].final_price, 103);
    EXPECT_EQ(data->invoices[1].id, QStringLiteral("3/2026"));
    EXPECT_DOUBLE_EQ(data->invoices[1].final_price, 20.5);
    // The overall record takes the number found among the orders although the first has none, and
    // its sum covers both groups: 103 + 20.5 = 123.5.
    EXPECT_EQ(data->invoice.id, QStringLiteral("3/2026"));
    EXPECT_DOUBLE_EQ(data->invoice.final_price, 123.5);
}

// The stored rate is free text. An empty value, a word or NULL gives 18, and a decimal comma is
// accepted, so "8,5" becomes 8.5. The rate must reach the overall record and the one per invoice
// number alike.
TEST_F(TemplateDataTest, IncomeTaxRateFromTheTranslatorsDefault)
{
    customer(1);
    translation(1, {{QStringLiteral("final_price"), QStringLiteral("100")}});
    const struct {
        QVariant stored;
        double rate;
    } cases[] = {
        {QStringLiteral(""), 18},   {QStringLiteral("brak"), 18}, {QVariant(), 18},
        {QStringLiteral("12"), 12}, {QStringLiteral("8,5"), 8.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        // Changed before the window opens in each round, so that both the window and generate()
        // work on the new value.
        setTranslator("default_tax", c.stored);
        openWindow();
        const auto data = generate({1});
        ASSERT_TRUE(data);
        EXPECT_EQ(data->invoice.tax_rate, c.rate);
        EXPECT_EQ(data->invoices.front().tax_rate, c.rate);
    }
}

// A basis that is NULL or nothing but white space gives way to the default. Other text loses white
// space at its ends, including the no-break space, while the blanks within it remain.
TEST_F(TemplateDataTest, TranslatorCarriesTheEffectiveExemptionBasis)
{
    customer(1);
    translation(1);
    const struct {
        QVariant stored;
        QString basis;
    } cases[] = {
        {QStringLiteral(""), accounting::vat_rules::DEFAULT_EXEMPTION_BASIS},
        {QStringLiteral(" \t\n"), accounting::vat_rules::DEFAULT_EXEMPTION_BASIS},
        {QVariant(), accounting::vat_rules::DEFAULT_EXEMPTION_BASIS},
        {QStringLiteral("  art. 43 ust. 1 pkt 2\u00a0\n"), QStringLiteral("art. 43 ust. 1 pkt 2")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        setTranslator("vat_exemption_basis", c.stored);
        openWindow();
        const auto data = generate({1});
        ASSERT_TRUE(data);
        EXPECT_EQ(data->translator.value(u"vat_exemption_basis"), c.basis);
    }
}

// Order 1 has no page price, so as an invoice line it becomes one document at its final price;
// order 2, at 3 × 44.07 = 132.21, already has a price per page and stays as it is.
TEST_F(TemplateDataTest, InvoiceLinesReplaceWholeDocumentOrdersOnly)
{
    customer(1);
    translation(1, {{QStringLiteral("page_price"), QStringLiteral("")},
                    {QStringLiteral("page_count"), QStringLiteral("4")},
                    {QStringLiteral("final_price"), QStringLiteral("200")},
                    {QStringLiteral("copies"), QStringLiteral("2")},
                    {QStringLiteral("count_type"), QStringLiteral("Stron")}});
    translation(2, {{QStringLiteral("page_price"), QStringLiteral("44.07")},
                    {QStringLiteral("page_count"), QStringLiteral("3")},
                    {QStringLiteral("final_price"), QStringLiteral("132.21")}});
    openWindow();
    const auto rows = generate({1, 2});
    // The same orders with invoice lines switched on, to be compared with the plain rows from the
    // call before.
    const auto lines = generate({1, 2}, true, true);
    // Both optionals are checked before either is dereferenced below.
    ASSERT_TRUE(rows && lines);

    const RowMap& line = lines->translations[0];
    EXPECT_EQ(line.value(u"page_count"), QStringLiteral("1"));
    // The final price "200" is written with two decimals here, and the four pages and two copies
    // no longer count.
    EXPECT_EQ(line.value(u"page_price"), QStringLiteral("200.00"));
    EXPECT_EQ(line.value(u"count_type"), QStringLiteral("Dokumenty"));
    EXPECT_EQ(line.value(u"copies"), QStringLiteral("0"));
    // Values are replaced in place: templates find the same columns in the same order in both
    // forms.
    EXPECT_EQ(columnsOf(line), columnsOf(rows->translations[0]));
    EXPECT_EQ(lines->translations[1], rows->translations[1]);
    // The sums must not depend on the form of the lines, or a printout and its invoice would
    // disagree.
    EXPECT_EQ(lines->invoice, rows->invoice);
    EXPECT_EQ(lines->invoices, rows->invoices);
}

// Each refusal shows one error box and gives no data.
struct Refusal {
    const char* name;
    std::vector<const char*> statements; // run before the window opens
    const char* message;                 // the start of the box's text
};

// Takes WithParamInterface instead of TestWithParam because the fixture it extends is already a
// gtest fixture.
class TemplateDataRefusal : public TemplateDataTest, public testing::WithParamInterface<Refusal> {};

// Starts from one order that would be accepted and lets the parameter's statements spoil it, so
// the refusal has a single cause.
TEST_P(TemplateDataRefusal, IsShownAndGivesNoData)
{
    customer(3);
    translation(11, {{QStringLiteral("customer_id"), 3}});
    for (const char* statement : GetParam().statements)
        sql(statement);
    openWindow();
    // Without a translator row the upgrade chain has refused already.
    const QStringList before = boxes.lines();
    EXPECT_FALSE(generate({11}));
    // Looks only at boxes added by generate(), skipping those from opening the window.
    const QStringList shown = boxes.lines().mid(before.size());
    ASSERT_EQ(shown.size(), 1) << shown.join(u'\n').toStdString();
    // Just the start is compared, so a message may go on with details, as the one about the amount
    // in words can.
    EXPECT_TRUE(
        shown.front().startsWith(QStringLiteral("Błąd: ") + QString::fromUtf8(GetParam().message)))
        << shown.front().toStdString();
}

// The cases cover missing rows, text that is no number and an amount too large to be written in
// words. Each name becomes part of a test name, for which gtest takes only letters, digits and
// underscores, without repeats.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateDataRefusal,
    testing::Values(
        Refusal{"NothingFound", {"delete from translation"}, "Nie wybrano żadnego zlecenia!"},
        Refusal{
            "CustomerGone", {"delete from customer"}, "Nie znaleziono klienta wybranych zleceń."},
        Refusal{
            "NoTranslatorRow", {"delete from translator"}, "Brak danych tłumacza w bazie danych."},
        Refusal{"PaymentDaysNoNumber",
                {"update translation set payment_days = 'czternaście'"},
                "Nieprawidłowa liczba dni płatności „czternaście” w zleceniu 11."},
        Refusal{"AuthorsCostsNoNumber",
                {"update translation set author_tax = 'pół'"},
                "Nieprawidłowe koszty autorskie „pół” w zleceniu 11."},
        Refusal{"AmountBeyondWords",
                {"update translation set final_price = '1e16'"},
                "Nie można zapisać słownie kwoty"}),
    [](const testing::TestParamInfo<Refusal>& info) { return info.param.name; });

} // namespace
