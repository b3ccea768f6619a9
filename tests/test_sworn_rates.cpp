/*
 * Checks the official prices for translation between Polish and other languages, and the decimal
 * arithmetic beneath them. official_prices() needs Polish on exactly one side; the other language
 * selects a group, and group and direction together fix the three prices. Amount keeps money in
 * whole thousandths, _round() brings it to whole grosz, and text() gives the form that the price
 * tables compare.
 */
#include "Main/sworn_rates.h"

#include "Main/utils.h"
#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <set>
#include <stdexcept>

namespace {

using sworn_rates::Amount;

// The defaulted comparison also lets an optional Texts be compared directly with a plain one, as
// the price test does.
struct Texts {
    QString written;
    QString oral;
    QString certification;
    friend bool operator==(const Texts&, const Texts&) = default;
};

std::optional<Texts> texts(const QString& from, const QString& to)
{
    const auto prices = sworn_rates::official_prices(from, to);
    if (!prices)
        return std::nullopt;
    return Texts{prices->gov_written_price.text(), prices->gov_oral_price.text(),
                 prices->authorization_price.text()};
}

// GoogleTest finds this function through the namespace of Texts, so the two must stay together.
void PrintTo(const Texts& t, std::ostream* os)
{
    *os << t.written.toStdString() << " / " << t.oral.toStdString() << " / "
        << t.certification.toStdString();
}

TEST(OfficialPrices, EveryLanguageOfEveryGroupInBothDirections)
{
    // In each row certification is half the written price, and oral is 1.3 times the written price
    // from Polish, whatever the direction. Exact halves go down: 44.07 / 2 = 22.035 gives 22.03,
    // and 57.65 * 1.3 = 74.945 gives 74.94.
    const struct {
        const char* group;
        Texts into_polish;
        Texts from_polish;
    } groups[] = {
        {"główny", {"44.07", "74.94", "22.03"}, {"57.65", "74.94", "28.82"}},
        {"europejski", {"47.49", "88.17", "23.74"}, {"67.82", "88.17", "33.91"}},
        {"pozaeuropejski łaciński", {"57.65", "101.41", "28.82"}, {"78.01", "101.41", "39.00"}},
        {"pozaeuropejski niełaciński", {"64.44", "122.68", "32.22"}, {"94.37", "122.68", "47.18"}},
    };
    const QString polish = QStringLiteral("polski");
    for (const auto& g : groups) {
        int members = 0;
        for (auto it = sworn_rates::LANGUAGE_GROUPS().cbegin();
             it != sworn_rates::LANGUAGE_GROUPS().cend(); ++it) {
            if (it.value() != QString::fromUtf8(g.group))
                continue;
            ++members;
            SCOPED_TRACE(it.key().toStdString());
            EXPECT_EQ(texts(it.key(), polish), g.into_polish);
            EXPECT_EQ(texts(polish, it.key()), g.from_polish);
        }
        // A misspelt group name would match no language and pass with nothing checked.
        EXPECT_GT(members, 0) << g.group;
    }
}

// Names must match exactly: a capital letter, a trailing space or a doubled inner space gives no
// value. Polish on both sides or on neither gives none either.
TEST(OfficialPrices, PairsOutsideTheRegulationGetNoValue)
{
    const struct {
        const char* from;
        const char* to;
    } cases[] = {
        {"polski", "polski"},
        {"angielski", "niemiecki"},
        {"", ""},
        {"polski", ""},
        {"", "polski"},
        {"polski", "esperanto"},
        {"polski", "Angielski"},
        {"angielski ", "polski"},
        {"polski", "greka  starożytna"},
        {"Polski", "angielski"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        EXPECT_EQ(sworn_rates::official_prices(QString::fromUtf8(c.from), QString::fromUtf8(c.to)),
                  std::nullopt);
    }
}

TEST(OfficialPrices, TheGroupsCoverExactlyTheListedLanguagesButPolish)
{
    std::set<QString> grouped;
    // The sizes catch a language moved to another group, which the set of names alone would not
    // show. They add up to 4 + 29 + 4 + 15 = 52, with Polish outside them.
    std::map<QString, int> sizes;
    for (auto it = sworn_rates::LANGUAGE_GROUPS().cbegin();
         it != sworn_rates::LANGUAGE_GROUPS().cend(); ++it) {
        grouped.insert(it.key());
        ++sizes[it.value()];
        EXPECT_TRUE(sworn_rates::PAGE_RATES().contains(it.value())) << it.value().toStdString();
    }
    grouped.insert(QStringLiteral("polski"));
    const std::set<QString> listed(utils::languages().cbegin(), utils::languages().cend());
    EXPECT_EQ(grouped, listed);
    EXPECT_EQ(sizes, (std::map<QString, int>{{"główny", 4},
                                             {"europejski", 29},
                                             {"pozaeuropejski łaciński", 4},
                                             {"pozaeuropejski niełaciński", 15}}));
}

// 74945 lies midway between 74940 and 74950 and goes to 74940, while 74946 goes up. Negative
// amounts mirror this: -15 gives -10, and -16 gives -20.
TEST(Round, KeepsWholeGroszAndSendsAnExactHalfTowardZero)
{
    const struct {
        qint64 thousandths;
        const char* rounded;
    } cases[] = {
        {74945, "74.94"}, {74944, "74.94"}, {74946, "74.95"}, {39005, "39.00"},
        {88166, "88.17"}, {7000, "7.00"},   {5, "0.00"},      {6, "0.01"},
        {-15, "-0.01"},   {-16, "-0.02"},   {-14, "-0.01"},   {0, "0.00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.thousandths);
        const Amount rounded = sworn_rates::_round({c.thousandths});
        EXPECT_EQ(rounded.text(), QString::fromLatin1(c.rounded));
        EXPECT_EQ(rounded.thousandths % 10, 0);
    }
}

// Digits after the third still decide the result. Cut to 74945 thousandths, 74.9451 would look
// like an exact half and give 74.94 instead of 74.95.
TEST(Round, OfADecimalTextIsExactBeyondThousandthsToo)
{
    const struct {
        const char* text;
        const char* rounded;
    } cases[] = {
        {"74.945", "74.94"},    {"74.9451", "74.95"},     {"74.944", "74.94"},
        {"39.005", "39.00"},    {"88.166", "88.17"},      {"7", "7.00"},
        {"74.9450", "74.94"},   {"74.94500001", "74.95"}, {"74.9449999", "74.94"},
        {"74.9999", "75.00"},   {"0.0049", "0.00"},       {"-74.9451", "-74.95"},
        {"-74.9450", "-74.94"}, {"-0.015", "-0.01"},      {"-0.5", "-0.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(sworn_rates::_round(Amount::of(c.text)).text(), QString::fromLatin1(c.rounded));
    }
}

// A point needs digits on both sides, and a minus is the only sign accepted. Surrounding spaces
// are refused, not trimmed.
TEST(Amount, RefusesWhatIsNoPlainDecimal)
{
    for (const char* text :
         {"", "-", ".5", "5.", "1,5", " 1.5", "1.5 ", "+1.5", "1e3", "1.2.3", "1234567890123456"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(Amount::of(text), std::invalid_argument);
    }
}

TEST(Amount, ReadsAndWritesPlainDecimals)
{
    EXPECT_EQ(Amount::of("44.07").thousandths, 44070);
    EXPECT_EQ(Amount::of("7").thousandths, 7000);
    EXPECT_EQ(Amount::of("74.945").text(), QStringLiteral("74.945"));
    // At least two decimals are written, and a third only when it is not zero.
    EXPECT_EQ(Amount::of("0.5").text(), QStringLiteral("0.50"));
    EXPECT_EQ(Amount::of("-1.5").thousandths, -1500);
    // The whole part is 0 and cannot carry the minus, so the sign must be kept separately.
    EXPECT_EQ(Amount::of("-0.005").thousandths, -5);
}

} // namespace
