#include "Main/pycompat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(PyCompat, ReprMatchesPython)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},        {0.1, "0.1"},          {-0.0, "-0.0"},         {1.5, "1.5"},
        {44.07, "44.07"},    {0.1 + 0.2, "0.30000000000000004"},           {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},               {1234567890123456.0, "1234567890123456.0"},
        {0.0001, "0.0001"},  {0.00001, "1e-05"},    {1.5e-7, "1.5e-07"},    {1e100, "1e+100"},
        {123456789.125, "123456789.125"},           {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::repr(c.value), QString::fromLatin1(c.text));
    }
}

TEST(PyCompat, FixedRoundsExactBinaryValueHalfToEven)
{
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"}, {0.375, 2, "0.38"}, {2.675, 2, "2.67"}, {1.005, 2, "1.00"},
        {2.5, 0, "2"},      {3.5, 0, "4"},      {-0.125, 2, "-0.12"}, {1234.5, 2, "1234.50"},
        {0.0, 2, "0.00"},   {1e20, 1, "100000000000000000000.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::format_fixed(c.value, c.decimals), QString::fromLatin1(c.text));
    }
    EXPECT_EQ(pycompat::round_half_even(0.125, 2), 0.12);
    EXPECT_EQ(pycompat::round_half_even(2.5, 0), 2.0);
    EXPECT_EQ(pycompat::round_half_even(12.345, 1), 12.3);
}

TEST(PyCompat, ParseFloatAcceptsPythonSyntax)
{
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"1", 1},         {" 2.5\n", 2.5},  {"+3.", 3},        {".5", 0.5},     {"-1e3", -1000},
        {"1_000.5", 1000.5}, {"1E-2", 0.01}, {"\xc2\xa0" "7", 7}, {"1e999", INFINITY},
        {"-1e999", -INFINITY}, {"1e-999", 0}, {"InFiNiTy", INFINITY}, {"-inf", -INFINITY},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto v = pycompat::parse_float(QString::fromUtf8(c.text));
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
    }
    EXPECT_TRUE(std::isnan(*pycompat::parse_float(QStringLiteral("NaN"))));

    const char* rejected[] = {"", " ", "1,5", "1__0", "_1", "1_", "1e", "e5", "0x10", "1.2.3",
                              "12a", "--1", "in f", "1_.5"};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(pycompat::parse_float(QString::fromUtf8(text)).has_value());
    }
}

} // namespace
