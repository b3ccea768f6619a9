/*
 * Pins the text that three formatters give for numbers, strings and empty values: beautyPrice
 * works on the digits as written, currency rounds to two places and groups thousands, and
 * format_number drops a fraction of zero. One table runs the same inputs through all three, and
 * the later tests cover what sets each apart.
 */
#include "Main/documents.h"

#include "support/qtprint.h"
#include "support/texts.h"

#include <gtest/gtest.h>

namespace {

using testenv::nbsp;

TEST(Formatting, WorkedValues)
{
    // Rounding works on the binary value: 2.675 is stored slightly low and gives 2,67, 12.345
    // slightly high and gives 12,35, while 0.125 is an exact tie and goes to the even 0,12.
    const struct {
        QVariant input;
        const char* beautyPrice;
        const char* currency;
        const char* number;
    } cases[] = {
        {0, "0,00", "0,00", "0"},
        {7, "7,00", "7,00", "7"},
        {7.0, "7,00", "7,00", "7"},
        {12.5, "12,50", "12,50", "12,5"},
        {1234.5, "1234,50", "1_234,50", "1234,5"},
        {-3, "-3,00", "-3,00", "-3"},
        {QStringLiteral(""), "0,00", "0,00", "0"},
        {QVariant(), "0,00", "0,00", "0"},
        {QStringLiteral("12,5"), "12,50", "12,50", "12,5"},
        {QStringLiteral("12.345"), "12,345", "12,35", "12,345"},
        {2.675, "2,675", "2,67", "2,675"},
        {0.125, "0,125", "0,12", "0,125"},
        {1234567.891, "1234567,891", "1_234_567,89", "1234567,891"},
        {QStringLiteral("abc"), "abc,00", "0,00", "0"},
        {QStringLiteral(".5"), ",5", "0,50", "0,5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.beautyPrice);
        EXPECT_EQ(documents::beautyPrice(c.input), QString::fromUtf8(c.beautyPrice));
        EXPECT_EQ(documents::currency(c.input), nbsp(c.currency));
        EXPECT_EQ(documents::format_number(c.input), QString::fromUtf8(c.number));
    }
}

TEST(BeautyPrice, NeverRoundsOrTrims)
{
    EXPECT_EQ(documents::beautyPrice(0.1 + 0.2), "0,30000000000000004");
    EXPECT_EQ(documents::beautyPrice(QStringLiteral(" 5")), " 5,00");
    EXPECT_EQ(documents::beautyPrice(1e16), "1e+16,00");
    EXPECT_EQ(documents::beautyPrice(QStringLiteral("12.5 zł")), "12,5 zł");
}

TEST(Currency, KeepsTheSignOfAValueRoundedToZero)
{
    EXPECT_EQ(documents::currency(-0.001), "-0,00");
    EXPECT_EQ(documents::currency(QStringLiteral("-1234,5")), nbsp("-1_234,50"));
    // Grouping has to follow rounding: 999.995 becomes 1000,00 and only then needs a separator.
    EXPECT_EQ(documents::currency(999.995), nbsp("1_000,00"));
}

TEST(FormatNumber, WritesWholeNumbersWithoutFraction)
{
    // 1e16 is whole and is written out in full, while 1.5e-05 keeps its exponent; -0.0 loses its
    // sign here, unlike a negative value rounded to zero in currency.
    const struct {
        QVariant input;
        const char* text;
    } cases[] = {
        {2.0, "2"},
        {QStringLiteral("1,5"), "1,5"},
        {1e16, "10000000000000000"},
        {-0.0, "0"},
        {1.5e-05, "1,5e-05"},
        {QStringLiteral("inf"), "inf"},
        {QStringLiteral("nan"), "nan"},
        {QStringLiteral("-2,0"), "-2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(documents::format_number(c.input), QString::fromUtf8(c.text));
    }
}

} // namespace
