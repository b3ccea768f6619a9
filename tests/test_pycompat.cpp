/*
 * Pins the C++ replacements for Python's number, text, date and wrapping functions to Python's
 * results. Each test is a table of inputs with the expected output, chosen around the points where
 * Qt or the C++ library would naturally behave differently: rounding ties, exponent limits,
 * surrogate pairs and unusual white space. The functions are tested independently and share no
 * state. A failing row is named by its SCOPED_TRACE text.
 */
#include "Main/pycompat.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

namespace {

TEST(PyCompat, ReprMatchesPython)
{
    // The digits are the fewest that read back as the same double, and a whole number keeps its
    // .0. Exponent form starts at 1e16 and below 0.0001, with at least two exponent digits: 1e15
    // is written out, 0.00001 becomes 1e-05.
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {2.0, "2.0"},
        {0.1, "0.1"},
        {-0.0, "-0.0"},
        {1.5, "1.5"},
        {44.07, "44.07"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {1e15, "1000000000000000.0"},
        {1234567890123456.0, "1234567890123456.0"},
        {0.0001, "0.0001"},
        {0.00001, "1e-05"},
        {1.5e-7, "1.5e-07"},
        {1e100, "1e+100"},
        {123456789.125, "123456789.125"},
        {5e-324, "5e-324"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::repr(c.value), QString::fromLatin1(c.text));
    }
}

TEST(PyCompat, ReprOfATextQuotesAndEscapesAsPython)
{
    const struct {
        const char* what;
        const char16_t* text;
        const char16_t* repr;
    } cases[] = {
        {"plain", u"Mars", uR"('Mars')"},
        {"empty", u"", uR"('')"},
        {"an apostrophe", u"it's", uR"("it's")"},
        {"quotation marks", u"say \"hi\"", uR"('say "hi"')"},
        {"both quotes", u"it's \"x\"", uR"('it\'s "x"')"},
        {"a backslash", u"a\\b", uR"('a\\b')"},
        {"tab, line feed, carriage return", u"a\tb\nc\rd", uR"('a\tb\nc\rd')"},
        {"other controls", u"\x01\x1f\x7f\x80", uR"('\x01\x1f\x7f\x80')"},
        {"Latin-1 that prints and that does not", u"\u00ff\u00a0\u00ad", uR"('ÿ\xa0\xad')"},
        {"Polish letters", u"Łódź", uR"('Łódź')"},
        {"separators and formats", u"\u2028\u200b\u3000", uR"('\u2028\u200b\u3000')"},
        {"private use and unassigned", u"\ue000\u0378", uR"('\ue000\u0378')"},
        {"beyond the basic plane", u"\U0001F600\U000E0001\U0010FFFF",
         uR"('😀\U000e0001\U0010ffff')"},
        {"a lone surrogate", u"\xdc80x", uR"('\udc80x')"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(pycompat::repr(QString::fromUtf16(c.text)), QString::fromUtf16(c.repr));
    }
}

TEST(PyCompat, FixedRoundsExactBinaryValueHalfToEven)
{
    // Only an exact binary tie goes to the even digit: 0.125 gives 0.12 and 0.375 gives 0.38.
    // 2.675 and 1.005 are stored slightly below the tie, so they simply round down. Scaling by 100
    // before rounding could create a false tie and break these rows.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {0.125, 2, "0.12"},   {0.375, 2, "0.38"},
        {2.675, 2, "2.67"},   {1.005, 2, "1.00"},
        {2.5, 0, "2"},        {3.5, 0, "4"},
        {-0.125, 2, "-0.12"}, {1234.5, 2, "1234.50"},
        {0.0, 2, "0.00"},     {1e20, 1, "100000000000000000000.0"},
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
    // An exponent that is too large gives infinity and one that is too small gives zero; neither
    // is a syntax error. A zero mantissa stays zero whatever the exponent. The literal with the
    // no-break space is split because the hex escape would otherwise take in the digit 7.
    const struct {
        const char* text;
        double value;
    } accepted[] = {
        {"1", 1},
        {" 2.5\n", 2.5},
        {"0012.50", 12.5},
        {"3.", 3},
        {"+3.", 3},
        {".5", 0.5},
        {"-1e3", -1000},
        {"1_000.5", 1000.5},
        {"1E-2", 0.01},
        {"\xc2\xa0"
         "7",
         7},
        {"1e999", INFINITY},
        {"-1e999", -INFINITY},
        {"1e-999", 0},
        {"1000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000"
         "0000000000000000000000000000000000000000000000000000000000000000000000000000000000000000",
         INFINITY},
        // Exponents past the range of every integer type.
        {"333e3333333333333333333333333", INFINITY},
        {"-0.5e+99999999999999999999999", -INFINITY},
        {"7e-99999999999999999999999", 0},
        {"0.000e99999999999999999999999", 0},
        {"InFiNiTy", INFINITY},
        {"-inf", -INFINITY},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(c.text);
        const auto v = pycompat::parse_float(QString::fromUtf8(c.text));
        // This must be an ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(v.has_value());
        EXPECT_EQ(*v, c.value);
    }
    // NaN never equals itself, so it cannot be a row of the table above.
    EXPECT_TRUE(std::isnan(*pycompat::parse_float(QStringLiteral("NaN"))));

    // An underscore is accepted only between two digits, which rules out 1__0, _1, 1_ and 1_.5. A
    // decimal comma is refused here, so callers that accept 1,5 have to convert it first.
    const char* rejected[] = {"",     " ",     "1,5", "1__0", "_1",   "1_",   "1e", "e5",
                              "0x10", "1.2.3", "12a", "--1",  "in f", "1_.5", ".",  ".."};
    for (const char* text : rejected) {
        SCOPED_TRACE(text);
        EXPECT_FALSE(pycompat::parse_float(QString::fromUtf8(text)).has_value());
    }
}

TEST(PyCompat, GroupedPartsThousandsOfTheRoundedValue)
{
    // Rounding comes before grouping, because it can add a digit: 999.995 rounds to 1000.00 and
    // only then needs a comma. A negative value that rounds to zero keeps its sign, and infinity
    // gets neither commas nor decimals.
    const struct {
        double value;
        int decimals;
        const char* text;
    } cases[] = {
        {1234567.891, 2, "1,234,567.89"},
        {-1234.5, 0, "-1,234"},
        {999.995, 2, "1,000.00"}, // the binary value lies above the tie
        {0.125, 2, "0.12"},
        {-0.001, 2, "-0.00"},
        {100.0, 2, "100.00"},
        {123456.0, 1, "123,456.0"},
        {1e21, 1, "1,000,000,000,000,000,000,000.0"},
        {-std::numeric_limits<double>::infinity(), 2, "-inf"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::format_grouped(c.value, c.decimals), QString::fromLatin1(c.text));
    }
}

TEST(PyCompat, NeumaierSumCompensatesTheRoundingOfEachAddition)
{
    // Plain addition of 1, 1e100, 1 and -1e100 gives 0, as both ones vanish beside 1e100; the
    // compensation term collects them and restores 2. A single addition is already rounded as well
    // as possible, so 0.1 + 0.2 keeps its familiar result. With an infinite sum the compensation
    // becomes NaN and must not be added.
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* name;
        std::vector<double> values;
        double sum;
    } cases[] = {
        {"ten times 0.1", std::vector<double>(10, 0.1), 1.0},
        {"a small value beside large ones", {1.0, 1e100, 1.0, -1e100}, 2.0},
        {"0.1 + 0.2", {0.1, 0.2}, 0.30000000000000004},
        {"one value", {-0.0}, -0.0},
        {"none", {}, 0.0},
        {"an infinite value", {0.1, inf, 0.2}, inf},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const double sum = pycompat::neumaier_sum(c.values);
        EXPECT_EQ(sum, c.sum);
        // -0.0 and 0.0 compare equal, so the sign needs a check of its own.
        EXPECT_EQ(std::signbit(sum), std::signbit(c.sum));
    }
    EXPECT_TRUE(std::isnan(pycompat::neumaier_sum(std::vector<double>{inf, -inf})));
}

TEST(PyCompat, StrLessOrdersByCodePoint)
{
    // QString holds UTF-16, where U+1F600 begins with the surrogate 0xD83D. Comparing code units
    // would therefore place it before U+E000 and U+FFFD, although its code point is higher.
    // Numbers are compared as text, so 23 comes before 8, and equal texts are not less, as sorting
    // requires.
    const struct {
        const char* a;
        const char* b;
        bool less;
    } cases[] = {
        {"", "23", true},
        {"23", "8", true},
        {"8", "23", false},
        {"23", "23", false},
        {"23", "23 ", true},
        {"Z", "a", true},
        {"\xef\xbf\xbd", "\xf0\x9f\x98\x80", true},  // U+FFFD before U+1F600
        {"\xf0\x9f\x98\x80", "\xee\x80\x80", false}, // U+1F600 after U+E000
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x81", true},
        {"\xed\x9f\xbf", "\xf0\x90\x80\x80", true}, // U+D7FF before U+10000
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " < " + c.b);
        EXPECT_EQ(pycompat::str_less(QString::fromUtf8(c.a), QString::fromUtf8(c.b)), c.less);
    }
}

TEST(PyCompat, DateFromIsoFormatTakesPythonsForms)
{
    // A week without a day means its Monday, so 2024-W10 is 4 March and 2024-W10-2 is the Tuesday
    // after it. Hyphens must be used throughout or not at all, which refuses 2024-0305 and
    // 2024W10-2. Week 53 exists only in long ISO years: 2020 has one, 2024 does not.
    const struct {
        const char* text;
        std::optional<QDate> date;
    } cases[] = {
        {"2024-03-05", QDate(2024, 3, 5)},
        {"20240305", QDate(2024, 3, 5)},
        {"2024-W10-2", QDate(2024, 3, 5)},
        {"2024W102", QDate(2024, 3, 5)},
        {"2024-W10", QDate(2024, 3, 4)},
        {"2024W10", QDate(2024, 3, 4)},
        {"2025-W01-1", QDate(2024, 12, 30)}, // ISO week 1 may start in the year before
        {"2020-W53-7", QDate(2021, 1, 3)},
        {"0001-01-01", QDate(1, 1, 1)},
        // Python reads only as far as the form needs.
        {"20240305T1", QDate(2024, 3, 5)},
        {"2024W102xx", QDate(2024, 3, 5)},
        {"20240305\xc4\x85", QDate(2024, 3, 5)}, // nine characters, ten UTF-8 bytes
        {"2024-03-0x", std::nullopt},
        {"2024-03-05 ", std::nullopt},
        {"2024-0305", std::nullopt},
        {"2024W10-2", std::nullopt},
        {"2024-W102", std::nullopt},
        {"2024W10xxx", std::nullopt},
        {"2024-W53", std::nullopt},
        {"2024-W00", std::nullopt},
        {"2024-W10-8", std::nullopt},
        {"9999-W52-6", std::nullopt}, // would be in the year 10000
        {"0000-01-01", std::nullopt},
        {"2023-02-29", std::nullopt},
        {"2024-13-01", std::nullopt},
        {"2024-3-5", std::nullopt},
        {"202403", std::nullopt},
        {"", std::nullopt},
        {"\xef\xbc\x91\xef\xbc\x92\xef\xbc\x93\xef\xbc\x94-03-05",
         std::nullopt}, // full-width digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::date_fromisoformat(QString::fromUtf8(c.text)), c.date);
    }
}

TEST(PyCompat, WrapFollowsTextwrap)
{
    // Blanks are kept before the first line and dropped at later breaks. The row of 60 blanks
    // shows the order of steps: 48 of them fill a line that is dropped as blank, no line exists
    // yet, so the other 12 stay in front of abc. In the tab row, c is followed by nine blanks: one
    // for the line feed and eight for the tab. Words may break after a hyphen, and a piece longer
    // than 48 is cut.
    const struct {
        const char* text;
        QStringList lines;
    } cases[] = {
        {"", {}},
        {" \t\n ", {}},
        {"abc\ndef", {"abc def"}},
        {"   abc   def   ", {"   abc   def"}},
        {"ab\tc\n\td", {"ab      c         d"}}, // tab stops counted from each line start
        {"Hello there -- you goof-ball, use the -b option!",
         {"Hello there -- you goof-ball, use the -b option!"}},
        {"word--word word--word word--word word--word word--word word--word ",
         {"word--word word--word word--word word--word word", "--word word--word"}},
        {"re-e-valuate re-e-valuate re-e-valuate re-e-valuate re-e-valuate re-e-valuate",
         {"re-e-valuate re-e-valuate re-e-valuate re-e-", "valuate re-e-valuate re-e-valuate"}},
        {"111111111111111111111111111111-222222222222222222222222222222",
         {"111111111111111111111111111111-", "222222222222222222222222222222"}},
        {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa----------bbbbbbbbbb",
         {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", "----------bbbbbbbbbb"}},
        {"------------------------------------------------------------",
         {"------------------------------------------------", "------------"}},
        // A lone no-break space counts as blank at a line start, as in str.strip().
        {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx \xc2\xa0 y",
         {"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx", " y"}},
        {"                                                            abc", {"            abc"}},
        {"x\xe2\x80\xa8y", {"x\xe2\x80\xa8y"}}, // only ASCII white space is replaced
        // Short texts, which come back whole unless white space ends them.
        {" abc", {" abc"}},
        {"a  b", {"a  b"}},
        {"\xc2\xa0", {}},
        {"abc \xc2\xa0", {"abc "}},
        {"ab\xc2\xa0", {"ab\xc2\xa0"}},
        {"x\x1fy\x1f", {"x\x1fy\x1f"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(pycompat::wrap(QString::fromUtf8(c.text), 48), c.lines);
    }
}

TEST(PyCompat, WrapCountsCodePoints)
{
    // Each emoji takes two UTF-16 units. Counting units would break after 24 of them instead of
    // 48, and at an odd width could split a pair.
    const QString emoji = QString::fromUtf8("\xf0\x9f\x98\x80");
    const QStringList lines = pycompat::wrap(emoji.repeated(50), 48);
    EXPECT_EQ(lines, QStringList({emoji.repeated(48), emoji.repeated(2)}));
}

} // namespace
