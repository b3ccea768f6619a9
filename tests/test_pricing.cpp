/*
 * Tests how an order row becomes an invoice line that bills one document at a fixed price.
 * as_invoice_line rewrites four columns when the order has no usable page price and something is
 * left of the final price after delivery; otherwise it returns the row as it was. document_price
 * exposes the same decision as a number, or nullopt. Both work on RowMap, whose column order is
 * tested too.
 */
#include "Main/pricing.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <optional>

namespace pricing {

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the namespace of
// RowMap for failed comparisons to show the columns.
void PrintTo(const RowMap& row, std::ostream* os)
{
    *os << "{";
    for (const auto& [column, value] : row.entries()) {
        *os << " " << column.toStdString() << ": ";
        ::PrintTo(value, os);
    }
    *os << " }";
}

} // namespace pricing

namespace {

using pricing::RowMap;

// An invalid QVariant makes translation() leave the page_price column out. A null QString differs:
// it makes a valid QVariant, so the column is there without a text.
const QVariant ABSENT;

// An order as the database gives it, billed by pages unless told otherwise.
RowMap translation(const QVariant& page_price, const QVariant& final_price,
                   const QVariant& delivery_on_bill = QStringLiteral("NIE"),
                   const QVariant& delivery_price = QStringLiteral(""))
{
    RowMap row = {{"id", qlonglong(12)},
                  {"page_count", QStringLiteral("3")},
                  {"count_type", QStringLiteral("Stron")},
                  {"copies", QStringLiteral("2")},
                  {"final_price", final_price},
                  {"delivery_on_bill", delivery_on_bill},
                  {"delivery_price", delivery_price},
                  {"notes", QStringLiteral("pilne")}};
    if (page_price.isValid())
        row.set(QStringLiteral("page_price"), page_price);
    return row;
}

QStringList columnsOf(const RowMap& row)
{
    QStringList columns;
    for (const auto& entry : row.entries())
        columns.append(entry.first);
    return columns;
}

TEST(AsInvoiceLine, BillsAnOrderWithoutPagePriceAsOneDocument)
{
    const QString none;
    // Delivery is taken off only when delivery_on_bill is exactly TAK: 150 - 20 gives 130.00, but
    // with tak the price of 10 stays whole. What remains must be above zero before rounding, so
    // 0.004 is still billed, as 0.00, while 20 - 20 is not. Rounding follows the stored binary
    // value: 2.675 lies just below the tie and gives 2.67, 10.005 just above it and gives 10.01.
    const struct {
        const char* name;
        RowMap order;
        const char* documentPrice; // nullptr: the order is billed as it is
    } cases[] = {
        {"no page price", translation(none, "150"), "150.00"},
        {"delivery on the bill", translation("0", "150", "TAK", "20"), "130.00"},
        {"absent page price", translation(ABSENT, "100.1", "TAK", "20.05"), "80.05"},
        {"decimal comma", translation(none, "15,5"), "15.50"},
        {"delivery not in capitals", translation(none, "10", "tak", "5"), "10.00"},
        {"page price", translation("45", "150"), nullptr},
        {"no price at all", translation(none, none), nullptr},
        {"all of it delivery", translation(none, "20", "TAK", "20"), nullptr},
        {"page price 0,00", translation("0,00", "150"), "150.00"},
        {"unreadable page price", translation("abc", "150"), "150.00"},
        {"negative page price", translation("-5", "150"), nullptr},
        {"rounds to nothing", translation(none, "0.004"), "0.00"},
        {"tie below the half", translation(none, "2.675"), "2.67"},
        {"above the half", translation(none, "10.005"), "10.01"},
        {"more delivery than price", translation(none, "10", "TAK", "15"), nullptr},
        {"numbers as stored", translation(qlonglong(0), 99.5), "99.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RowMap before = c.order;
        const RowMap line = pricing::as_invoice_line(c.order);
        EXPECT_EQ(c.order, before);
        if (!c.documentPrice) {
            EXPECT_EQ(line, c.order);
            continue;
        }
        // Starting from the order itself also checks that the other columns, such as notes and
        // final_price, pass through untouched.
        RowMap expected = c.order;
        for (const auto& [column, value] : {std::pair{"page_count", "1"},
                                            {"page_price", c.documentPrice},
                                            {"count_type", "Dokumenty"},
                                            {"copies", "0"}})
            expected.set(QString::fromLatin1(column), QString::fromLatin1(value));
        EXPECT_EQ(line, expected);
    }
}

TEST(AsInvoiceLine, AddsTheColumnsAnOrderLacksAfterItsOwn)
{
    const RowMap order = {{"final_price", QStringLiteral("150")}, {"VAT", QStringLiteral("23")}};
    const RowMap line = pricing::as_invoice_line(order);
    EXPECT_EQ(columnsOf(line), QStringList({"final_price", "VAT", "page_count", "page_price",
                                            "count_type", "copies"}));
    EXPECT_EQ(line.value(u"page_price"), QStringLiteral("150.00"));
}

TEST(AsInvoiceLine, GivesALineBackUnchanged)
{
    // The first pass writes 15.5 - 5 = 10.50 as the page price. The second pass finds a page price
    // and stops there, so delivery is not taken off twice.
    const RowMap line = pricing::as_invoice_line(translation(QString(), "15,5", "TAK", "5"));
    EXPECT_EQ(pricing::as_invoice_line(line), line);
}

TEST(DocumentPrice, IsTheRoundedPriceLeftForTheDocument)
{
    // nullopt and 0.0 mean different things: nullopt leaves the order billed as it is, while 0.0
    // is a document price that was rounded down to nothing.
    const struct {
        const char* name;
        RowMap order;
        std::optional<double> price;
    } cases[] = {
        {"delivery taken off", translation(QString(), "100.1", "TAK", "20.05"), 80.05},
        {"whole", translation(QString(), "150"), 150.0},
        {"page price", translation("45", "150"), std::nullopt},
        {"nothing left", translation(QString(), "20", "TAK", "20"), std::nullopt},
        {"0.004", translation(QString(), "0.004"), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pricing::document_price(c.order), c.price);
    }
}

TEST(RowMap, KeepsColumnOrderAndReadsMissingColumnsAsNull)
{
    // Setting b again changes its value but not its place. A column holding a null value and a
    // missing column both read as null, so only contains() tells c from d.
    RowMap row = {{"b", 1}, {"a", QStringLiteral("x")}};
    row.set(QStringLiteral("b"), 2);
    row.set(QStringLiteral("c"), QVariant());
    EXPECT_EQ(columnsOf(row), QStringList({"b", "a", "c"}));
    EXPECT_EQ(row.value(u"b"), 2);
    EXPECT_TRUE(row.contains(u"c"));
    EXPECT_FALSE(row.contains(u"d"));
    EXPECT_TRUE(row.value(u"d").isNull());
}

} // namespace
