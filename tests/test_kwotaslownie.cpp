/*
 * Checks the Polish wording of numbers and money, going from bare number words, through a number
 * joined to the noun form it governs, to whole amounts in złote and grosze. The tests run tables
 * of inputs against literal texts, and the last one checks the messages of refused values through
 * invalidValueOf. Two tests build some expectations from cosslownie, lslownie or the currency
 * figures instead, so they prove agreement between functions and lean on the literal tables for
 * the words themselves.
 */
#include "Main/kwotaslownie.h"

#include "Main/documents.h"
#include "Main/errors.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>

namespace {

using kwotaslownie::Format;

// The Polish letters of the expected texts are UTF-8 bytes, so they are decoded explicitly before
// a comparison with a QString.
QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The message of the invalid-value error `action` raises; empty when it
// raises none.
QString invalidValueOf(const std::function<void()>& action)
{
    // Any other exception type passes through, and gtest then reports the test as failed instead
    // of comparing messages.
    try {
        action();
    } catch (const errors::InvalidValue& error) {
        return error.message();
    }
    return {};
}

TEST(Lslownie, WritesWholeNumbersGroupByGroup)
{
    // Only a group equal to one takes the singular: 1000 gives "tysiąc", but 21000 gives
    // "tysięcy". The teens split from the other numbers ending in two, so 12000 and 112000 take
    // "tysięcy" while 22000 takes "tysiące". A group of zeros adds no word, as the thousands of
    // 1000001 show. The row of fifteen nines is the largest accepted number.
    const struct {
        qint64 number;
        const char* words;
    } cases[] = {
        {0, "zero"},
        {7, "siedem"},
        {10, "dziesięć"},
        {11, "jedenaście"},
        {19, "dziewiętnaście"},
        {20, "dwadzieścia"},
        {21, "dwadzieścia jeden"},
        {100, "sto"},
        {110, "sto dziesięć"},
        {112, "sto dwanaście"},
        {999, "dziewięćset dziewięćdziesiąt dziewięć"},
        {1000, "jeden tysiąc"},
        {1001, "jeden tysiąc jeden"},
        {2000, "dwa tysiące"},
        {5000, "pięć tysięcy"},
        {12000, "dwanaście tysięcy"},
        {21000, "dwadzieścia jeden tysięcy"},
        {22000, "dwadzieścia dwa tysiące"},
        {112000, "sto dwanaście tysięcy"},
        {1000001, "jeden milion jeden"},
        {2000000, "dwa miliony"},
        {5000000, "pięć milionów"},
        {1002003004, "jeden miliard dwa miliony trzy tysiące cztery"},
        {2000000000, "dwa miliardy"},
        {1000000000000, "jeden bilion"},
        {1000000000001, "jeden bilion jeden"},
        {999999999999999,
         "dziewięćset dziewięćdziesiąt dziewięć bilionów dziewięćset dziewięćdziesiąt dziewięć "
         "miliardów dziewięćset dziewięćdziesiąt dziewięć milionów dziewięćset dziewięćdziesiąt "
         "dziewięć tysięcy dziewięćset dziewięćdziesiąt dziewięć"},
        {-5, "minus pięć"},
        {-1001, "minus jeden tysiąc jeden"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(kwotaslownie::lslownie(c.number), u8(c.words));
    }
}

TEST(Cosslownie, ChoosesTheFormByTheLastTwoDigits)
{
    // Index 0 serves exactly one, index 1 the counts ending in 2 to 4 outside the teens, and index
    // 2 the rest. So 22 takes "niedźwiedzie", 12 and 112 take "niedźwiedzi", and 21 and 101 do not
    // return to the singular.
    const kwotaslownie::Forms forms = {u"niedźwiedź", u"niedźwiedzie", u"niedźwiedzi"};
    // One full literal pins the layout, number then space then noun, without help from lslownie.
    EXPECT_EQ(kwotaslownie::cosslownie(20, forms), u8("dwadzieścia niedźwiedzi"));

    const struct {
        qint64 count;
        int form;
    } cases[] = {
        {1, 0},    {2, 1},  {3, 1},  {4, 1},   {22, 1},  {23, 1},   {24, 1},      {102, 1},
        {1002, 1}, {0, 2},  {5, 2},  {11, 2},  {12, 2},  {13, 2},   {14, 2},      {19, 2},
        {21, 2},   {25, 2}, {31, 2}, {101, 2}, {112, 2}, {1000, 2}, {1000000, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        // The number words come from lslownie on both sides of the claim, so a failure here points
        // at the chosen form or the joining space.
        EXPECT_EQ(kwotaslownie::cosslownie(c.count, forms),
                  kwotaslownie::lslownie(c.count) + u' ' + forms[c.form].toString());
    }
}

TEST(Kwotaslownie, WritesZloteAndGroszeInWordsOrDigits)
{
    // Rounding comes before the split into złote and grosze: 2.996 becomes 3.00, so the carry
    // changes both the number and its noun. 0.29 times 100 is slightly under 29 in binary, so
    // plain truncation would lose a grosz. 1.005 is stored just below the tie and yields zero
    // grosze. In digits the grosze carry no leading zero: 105.03 ends in "3/100".
    const struct {
        double amount;
        Format format;
        const char* words;
    } cases[] = {
        {1000, Format::Words, "jeden tysiąc złotych i zero groszy"},
        {1000, Format::Digits, "jeden tysiąc złotych i 0/100"},
        {105.03, Format::Digits, "sto pięć złotych i 3/100"},
        {105.03, Format::Words, "sto pięć złotych i trzy grosze"},
        {0.5, Format::Words, "zero złotych i pięćdziesiąt groszy"},
        {1.01, Format::Words, "jeden złoty i jeden grosz"},
        {22.22, Format::Words, "dwadzieścia dwa złote i dwadzieścia dwa grosze"},
        {112, Format::Words, "sto dwanaście złotych i zero groszy"},
        {12.3123, Format::Words, "dwanaście złotych i trzydzieści jeden groszy"},
        {2.996, Format::Words, "trzy złote i zero groszy"},
        {0.29, Format::Words, "zero złotych i dwadzieścia dziewięć groszy"},
        {1.005, Format::Words, "jeden złoty i zero groszy"},
        {0.9999999999999999, Format::Words, "jeden złoty i zero groszy"},
        {21.31, Format::Words, "dwadzieścia jeden złotych i trzydzieści jeden groszy"},
        {12.14, Format::Words, "dwanaście złotych i czternaście groszy"},
        {22, Format::Digits, "dwadzieścia dwa złote i 0/100"},
        {1000001, Format::Digits, "jeden milion jeden złotych i 0/100"},
        {2000000.02, Format::Words, "dwa miliony złotych i dwa grosze"},
        {999999999999999.0, Format::Digits,
         "dziewięćset dziewięćdziesiąt dziewięć bilionów dziewięćset dziewięćdziesiąt dziewięć "
         "miliardów dziewięćset dziewięćdziesiąt dziewięć milionów dziewięćset dziewięćdziesiąt "
         "dziewięć tysięcy dziewięćset dziewięćdziesiąt dziewięć złotych i 0/100"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(kwotaslownie::kwotaslownie(c.amount, c.format), u8(c.words));
    }
}

TEST(Kwotaslownie, ReadsTheAmountTheFiguresShow)
{
    // The stored binary value decides, not the decimal in the source: 2.675 is held slightly below
    // the tie and gives 67 grosze. 0.125 and 0.375 are held exactly, so they go to the even
    // neighbours 12 and 38; rounding halves up would give 13 for the first.
    const struct {
        double amount;
        const char* words;
    } cases[] = {
        {1.5 * (1 + 0.01 * 23), "jeden złoty i osiemdziesiąt cztery grosze"}, // 1.845 below the tie
        {2.675, "dwa złote i sześćdziesiąt siedem groszy"},
        {0.125, "zero złotych i dwanaście groszy"}, // an exact tie goes to the even grosz
        {0.375, "zero złotych i trzydzieści osiem groszy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(kwotaslownie::kwotaslownie(c.amount, Format::Words), u8(c.words));
    }

    // Gross amounts of net ones ending in ",50" at 23 %, as an invoice totals
    // them: the digits form must say what the figures say.
    for (int net = 0; net < 2000; ++net) {
        // The factor is computed the same way as in the 1.845 row above, because writing 1.23
        // directly could move a product to the other side of a tie.
        const double gross = (net + 0.5) * (1 + 0.01 * 23);
        // The totals pass 1000, so the no-break spaces must go before toLongLong, which returns 0
        // for text it cannot parse.
        const QStringList figures = documents::currency(gross).remove(QChar::Nbsp).split(u',');
        SCOPED_TRACE(figures.join(u',').toStdString());
        // The call without a format also pins digits as the default. One leading zero is dropped
        // from the grosze, so "05" becomes "5" and "00" becomes "0", matching the "/100" notation.
        EXPECT_EQ(
            kwotaslownie::kwotaslownie(gross),
            kwotaslownie::cosslownie(figures[0].toLongLong(), {u"złoty", u"złote", u"złotych"}) +
                QStringLiteral(" i ") + figures[1].mid(figures[1].startsWith(u'0') ? 1 : 0) +
                QStringLiteral("/100"));
    }
}

TEST(Kwotaslownie, WritesMinusBeforeANegativeAmountThatIsNotZero)
{
    // The sign depends on the rounded amount: -0.004 rounds to zero and loses its minus, while
    // -0.005 rounds to one grosz and keeps it. It cannot be taken from the złote alone, since -0.5
    // has zero of them and is still negative.
    const struct {
        double amount;
        const char* words;
    } cases[] = {
        {-105.03, "minus sto pięć złotych i trzy grosze"},
        {-0.5, "minus zero złotych i pięćdziesiąt groszy"},
        {-0.005, "minus zero złotych i jeden grosz"},
        {-0.004, "zero złotych i zero groszy"},
        {-0.0, "zero złotych i zero groszy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words);
        EXPECT_EQ(kwotaslownie::kwotaslownie(c.amount, Format::Words), u8(c.words));
    }
}

TEST(Kwotaslownie, RefusesWhatHasNoWords)
{
    const double inf = std::numeric_limits<double>::infinity();
    // Doubles near 1e15 lie 0.125 apart, so 999999999999999.99 is already 1e15 when the function
    // receives it, and the message shows that value.
    const struct {
        double amount;
        const char* message;
    } cases[] = {
        {1e15, "Nie można zapisać słownie kwoty 1000000000000000.0"},
        {-1e15, "Nie można zapisać słownie kwoty -1000000000000000.0"},
        {999999999999999.99, "Nie można zapisać słownie kwoty 1000000000000000.0"},
        {1e300, "Nie można zapisać słownie kwoty 1e+300"},
        {inf, "Nie można zapisać słownie kwoty inf"},
        {-inf, "Nie można zapisać słownie kwoty -inf"},
        {std::numeric_limits<double>::quiet_NaN(), "Nie można zapisać słownie kwoty nan"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        for (const Format format : {Format::Digits, Format::Words})
            EXPECT_EQ(invalidValueOf([&] { kwotaslownie::kwotaslownie(c.amount, format); }),
                      u8(c.message));
    }

    // One more than the largest number accepted in the first test, so the two together fix the
    // boundary on both sides of zero.
    const qint64 limit = 1000000000000000;
    EXPECT_EQ(invalidValueOf([&] { kwotaslownie::lslownie(limit); }),
              u8("Nie można zapisać słownie liczby 1000000000000000"));
    EXPECT_EQ(invalidValueOf([&] { kwotaslownie::lslownie(-limit); }),
              u8("Nie można zapisać słownie liczby -1000000000000000"));
    // The smallest qint64 has no positive counterpart, so a range check that negates it first
    // would overflow.
    EXPECT_EQ(invalidValueOf([] { kwotaslownie::lslownie(std::numeric_limits<qint64>::min()); }),
              u8("Nie można zapisać słownie liczby -9223372036854775808"));
    // The refusal speaks of a number ("liczby"), as lslownie does, and not of an amount ("kwoty").
    // The forms are placeholders that never get used.
    EXPECT_EQ(invalidValueOf([&] {
                  kwotaslownie::cosslownie(limit, {u"a", u"b", u"c"});
              }),
              u8("Nie można zapisać słownie liczby 1000000000000000"));
}

} // namespace
