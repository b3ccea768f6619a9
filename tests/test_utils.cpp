/*
 * Checks the small text helpers: the language table and the pair phrases built from it, whole
 * numbers, customer labels, the text of a value, dates and decimal numbers. The language tests
 * hold their own full copy of the table and compare both directions, from name to phrases and from
 * phrase to name. The conversion tests run tables of stored values, as QVariant or text, and pin
 * down which input is accepted and what comes back for the rest. Several expected results follow
 * Python's conventions for floats and ISO dates.
 */
#include "Main/utils.h"

#include "support/qtprint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

namespace {

// One row of the expected table. source is the phrase that opens a language pair and target the
// one that closes it, so "z czeskiego na polski" joins the source of one row to the target of
// another.
struct Language {
    const char* name;
    const char* source;
    const char* target;
};

// Every phrase is a key of stored rows: the table is checked letter by letter.
constexpr Language LANGUAGES[] = {
    {"albański", "z albańskiego", "na albański"},
    {"amharski", "z amharskiego", "na amharski"},
    {"angielski", "z angielskiego", "na angielski"},
    {"arabski", "z arabskiego", "na arabski"},
    {"białoruski", "z białoruskiego", "na białoruski"},
    {"bośniacki", "z bośniackiego", "na bośniacki"},
    {"bułgarski", "z bułgarskiego", "na bułgarski"},
    {"chiński", "z chińskiego", "na chiński"},
    {"chorwacki", "z chorwackiego", "na chorwacki"},
    {"czarnogórski", "z czarnogórskiego", "na czarnogórski"},
    {"czeski", "z czeskiego", "na czeski"},
    {"dari", "z dari", "na dari"},
    {"duński", "z duńskiego", "na duński"},
    {"fiński", "z fińskiego", "na fiński"},
    {"francuski", "z francuskiego", "na francuski"},
    {"grecki", "z greckiego", "na grecki"},
    {"greka starożytna", "z greki starożytnej", "na grekę starożytną"},
    {"gruziński", "z gruzińskiego", "na gruziński"},
    {"hebrajski", "z hebrajskiego", "na hebrajski"},
    {"hindi", "z hindiego", "na hindi"},
    {"hiszpański", "z hiszpańskiego", "na hiszpański"},
    {"indonezyjski", "z indonezyjskiego", "na indonezyjski"},
    {"japoński", "z japońskiego", "na japoński"},
    {"kataloński", "z katalońskiego", "na kataloński"},
    {"kirgiski", "z kirgiskiego", "na kirgiski"},
    {"koreański", "z koreańskiego", "na koreański"},
    {"litewski", "z litewskiego", "na litewski"},
    {"łaciński", "z łacińskiego", "na łaciński"},
    {"łotewski", "z łotewskiego", "na łotewski"},
    {"macedoński", "z macedońskiego", "na macedoński"},
    {"mołdawski", "z mołdawskiego", "na mołdawski"},
    {"mongolski", "z mongolskiego", "na mongolski"},
    {"niderlandzki", "z niderlandzkiego", "na niderlandzki"},
    {"niemiecki", "z niemieckiego", "na niemiecki"},
    {"norweski", "z norweskiego", "na norweski"},
    {"ormiański", "z ormiańskiego", "na ormiański"},
    {"paszto", "z pasztoego", "na paszto"},
    {"pendżabi", "z pendżabiego", "na pendżabi"},
    {"perski", "z perskiego", "na perski"},
    {"polski", "z polskiego", "na polski"},
    {"portugalski", "z portugalskiego", "na portugalski"},
    {"rosyjski", "z rosyjskiego", "na rosyjski"},
    {"rumuński", "z rumuńskiego", "na rumuński"},
    {"serbski", "z serbskiego", "na serbski"},
    {"słowacki", "z słowackiego", "na słowacki"},
    {"słoweński", "z słoweńskiego", "na słoweński"},
    {"szwedzki", "z szwedzkiego", "na szwedzki"},
    {"turecki", "z tureckiego", "na turecki"},
    {"ukraiński", "z ukraińskiego", "na ukraiński"},
    {"uzbecki", "z uzbeckiego", "na uzbecki"},
    {"węgierski", "z węgierskiego", "na węgierski"},
    {"wietnamski", "z wietnamskiego", "na wietnamski"},
    {"włoski", "z włoskiego", "na włoski"},
};

QString u8(const char* text)
{
    return QString::fromUtf8(text);
}

// The order counts as well as the content, since languages() is compared by index.
TEST(Languages, TableHoldsExactlyTheFiftyThreeLanguagesWithTheirPhrases)
{
    ASSERT_EQ(utils::languages().size(), std::size(LANGUAGES));
    ASSERT_EQ(utils::languages_dict().size(), std::size(LANGUAGES));
    for (std::size_t i = 0; i < std::size(LANGUAGES); ++i) {
        const Language& language = LANGUAGES[i];
        SCOPED_TRACE(language.name);
        EXPECT_EQ(utils::languages()[qsizetype(i)], u8(language.name));
        // Stops the test before the lookup below if the name is absent from the dictionary.
        ASSERT_TRUE(utils::languages_dict().contains(u8(language.name)));
        const utils::LanguagePhrases phrases = utils::languages_dict()[u8(language.name)];
        EXPECT_EQ(phrases.source, u8(language.source));
        EXPECT_EQ(phrases.target, u8(language.target));
        EXPECT_EQ(utils::reverse_language_dict()[u8(language.source)], u8(language.name));
        EXPECT_EQ(utils::reverse_language_dict()[u8(language.target)], u8(language.name));
    }
    // Two phrases for each of the 53 languages make 106 keys. The count would fall short if two
    // languages shared a phrase, and reading a pair back would then be ambiguous.
    EXPECT_EQ(utils::reverse_language_dict().size(), 2 * qsizetype(std::size(LANGUAGES)));
}

TEST(Languages, EveryLanguageIsReadBackOnBothSidesOfAPair)
{
    for (const Language& language : LANGUAGES) {
        // Each language is paired with one of plain two-word phrases (index 2), one whose phrases
        // have three words (index 16), and itself. The three-word phrases break any reading that
        // splits the pair at a fixed space. Rows inserted before these two shift the indexes.
        for (const Language& other : {LANGUAGES[2], LANGUAGES[16], language}) {
            const QString pair = u8(language.source) + u' ' + u8(other.target);
            SCOPED_TRACE(pair.toStdString());
            EXPECT_EQ(utils::get_source_language(pair), u8(language.name));
            EXPECT_EQ(utils::get_target_language(pair), u8(other.name));
            const QString reversed = u8(other.source) + u' ' + u8(language.target);
            EXPECT_EQ(utils::get_source_language(reversed), u8(other.name));
            EXPECT_EQ(utils::get_target_language(reversed), u8(language.name));
        }
    }
}

TEST(Languages, UnrecognisedEndsOfAPairGiveNoLanguage)
{
    // nullopt means no language is found. The phrase must match letter for letter, with its case
    // and single spaces: "ze szwedzkiego" fails because the table has "z szwedzkiego", and a blank
    // at either end hides the phrase there. One unreadable side does not affect the other.
    const struct {
        const char* pair;
        std::optional<const char*> source;
        std::optional<const char*> target;
    } cases[] = {
        {"ze szwedzkiego na polski", std::nullopt, "polski"},
        {"z klingońskiego na polski", std::nullopt, "polski"},
        {"", std::nullopt, std::nullopt},
        {"Z angielskiego na polski", std::nullopt, "polski"},
        {"z  angielskiego na polski", std::nullopt, "polski"},
        {"z angielskiego na  polski", "angielski", std::nullopt},
        {"z angielskiego na Polski", "angielski", std::nullopt},
        {" z angielskiego na polski ", std::nullopt, std::nullopt},
        // Neither function checks the whole pair: each reads the phrase at its end.
        {"z angielskiego", "angielski", "angielski"},
        {"na polski", "polski", "polski"},
        {"z greki starożytnej na grekę starożytną", "greka starożytna", "greka starożytna"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pair);
        // Turns the table's optional C string into the optional QString which the functions'
        // results are compared with.
        const auto expected = [](std::optional<const char*> name) {
            return name ? std::optional<QString>(u8(*name)) : std::nullopt;
        };
        EXPECT_EQ(utils::get_source_language(u8(c.pair)), expected(c.source));
        EXPECT_EQ(utils::get_target_language(u8(c.pair)), expected(c.target));
    }
}

TEST(WholeNumber, ReadsAStoredLimit)
{
    // Blanks around the digits and a plus sign are accepted, and zero is a real limit, distinct
    // from no limit. A negative number, a fraction or a text beyond the range of qint64, such as
    // the twenty nines, gives no number instead of a cut or wrapped one.
    const struct {
        QVariant value;
        std::optional<qint64> number;
    } cases[] = {
        {QStringLiteral("200"), 200},
        {QStringLiteral(" 20000 "), 20000},
        {QStringLiteral("+5"), 5},
        {QStringLiteral("0"), 0},
        {200, 200},
        {QStringLiteral("2.5"), {}},
        {QStringLiteral(""), {}},
        {QVariant(), {}},
        {QStringLiteral("abc"), {}},
        {QStringLiteral("-5"), {}},
        {QStringLiteral("99999999999999999999"), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(utils::whole_number(c.value), c.number);
    }
}

TEST(CustomerLabel, KeepsTheIdAfterTheLastComma)
{
    // The name holds a comma itself, so counting fields from the left would go wrong; the id is
    // the last field and contains no comma.
    const QString label = utils::customer_label(QStringLiteral("Alfa, Beta"), u8("Kraków"), 12);
    EXPECT_EQ(label, u8("Alfa, Beta,Kraków,12"));
    EXPECT_EQ(label.section(u',', -1), QStringLiteral("12"));
}

TEST(AsText, GivesPythonsTextOfEachKindOfValue)
{
    // A typed NULL must give empty text, although QVariant's own conversion would turn a null
    // integer into "0". 9007199254740993 is 2^53 + 1, which a double cannot hold, so integers must
    // not pass through one. Floats keep a decimal, as in 2.0, and use the shortest digits that
    // read back the same; from 1e16 on they take an exponent, written with at least two digits.
    // Text is passed on untouched, blanks and newline included.
    const struct {
        QVariant value;
        const char* text;
    } cases[] = {
        {QVariant(), ""},
        {QVariant(QMetaType::fromType<qlonglong>()), ""}, // SQL NULL of an integer column
        {QVariant(QMetaType::fromType<QString>()), ""},
        {12, "12"},
        {-7, "-7"},
        {qlonglong(9007199254740993), "9007199254740993"},
        {2.0, "2.0"},
        {12.5, "12.5"},
        {0.1 + 0.2, "0.30000000000000004"},
        {1e16, "1e+16"},
        {1e-5, "1e-05"},
        {QStringLiteral(" 12,50 zł\n"), " 12,50 zł\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(utils::as_text(c.value), u8(c.text));
    }
}

TEST(ParseDate, ReadsIsoDatesAndFallsBackOtherwise)
{
    const QDate march5(2024, 3, 5);
    // A date that no row expects, so a result equal to it can only be the fallback.
    const QDate fallback(1999, 1, 1);
    // Besides calendar dates, ISO week dates are read: day 2 of week 10 is Tuesday 5 March, and
    // without a day the week's Monday is meant. A week may end in the next year, as 2020-W53-7
    // does on 3 January 2021. Week 53 is refused for 2024, which has 52 weeks. Dashes must be used
    // throughout or not at all, months and days need two digits, and a leading blank is not
    // trimmed. The integer 20240305 is read like its text.
    const struct {
        QVariant text;
        std::optional<QDate> date;
    } cases[] = {
        {QStringLiteral("2024-03-05"), march5},
        {QStringLiteral("2024-03-05 14:30:00"), march5},
        {QStringLiteral("2024-03-05T14:30"), march5},
        {QStringLiteral("20240305"), march5},
        {QStringLiteral("2024-W10-2"), march5},
        {QStringLiteral("2024W102"), march5},
        {QStringLiteral("2024-W10"), QDate(2024, 3, 4)},
        {QStringLiteral("2020-W53-7"), QDate(2021, 1, 3)},
        {QStringLiteral("2024-02-29"), QDate(2024, 2, 29)},
        {QStringLiteral("05.03.2024"), std::nullopt},
        {QStringLiteral("2024-02-30"), std::nullopt},
        {QStringLiteral("2023-02-29"), std::nullopt},
        {QStringLiteral("2024-3-5"), std::nullopt},
        {QStringLiteral("2024-W53"), std::nullopt},
        {QStringLiteral("2024W10-2"), std::nullopt},
        {QStringLiteral("0000-01-01"), std::nullopt},
        {QStringLiteral(" 2024-03-05"), std::nullopt},
        {QStringLiteral("2024-03"), std::nullopt},
        {QStringLiteral(""), std::nullopt},
        {QVariant(), std::nullopt},
        {20240305, march5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utils::as_text(c.text).toStdString());
        EXPECT_EQ(utils::parse_date(c.text), c.date);
        // With a fallback given, the call yields a plain date: the parsed one where there is one,
        // else the fallback.
        EXPECT_EQ(utils::parse_date(c.text, fallback), c.date.value_or(fallback));
    }
}

// What follows the tenth character has no influence, be it letters outside ASCII or a character
// that takes two UTF-16 units.
TEST(ParseDate, CutsTheTextAfterTenCharacters)
{
    EXPECT_EQ(utils::parse_date(QStringLiteral("2024-03-05ąą")), QDate(2024, 3, 5));
    EXPECT_EQ(utils::parse_date(QStringLiteral("2024-03-05😀")), QDate(2024, 3, 5));
}

TEST(ToNumber, ReadsDecimalCommaAndPointAndFallsBackOtherwise)
{
    // The comma is read as a decimal point, and thousands separators are not understood: neither
    // "1 234,50" nor "1.234,50" becomes 1234.5, both give 0.0. A currency after the number makes
    // the whole text unreadable too, so a caller cannot tell such input from a true zero by the
    // result alone.
    const struct {
        QVariant value;
        double number;
    } cases[] = {
        {QStringLiteral("1,5"), 1.5},
        {QStringLiteral(" 2.25 "), 2.25},
        {QStringLiteral("\t-3,75\n"), -3.75},
        {3, 3.0},
        {2.5, 2.5},
        {QStringLiteral("1e3"), 1000.0},
        {QStringLiteral("+.5"), 0.5},
        {QStringLiteral("7."), 7.0},
        {QStringLiteral(""), 0.0},
        {QStringLiteral("   "), 0.0},
        {QVariant(), 0.0},
        {QStringLiteral("abc"), 0.0},
        {QStringLiteral("1 234,50"), 0.0},
        {QStringLiteral("1.234,50"), 0.0},
        {QStringLiteral("12,50 zł"), 0.0},
        {QStringLiteral("1,2,3"), 0.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(utils::as_text(c.value).toStdString());
        EXPECT_EQ(utils::to_number(c.value), c.number);
    }
}

TEST(ToNumber, UsesTheGivenDefaultForEmptyAndUnreadableText)
{
    EXPECT_EQ(utils::to_number(QStringLiteral(""), 7), 7.0);
    EXPECT_EQ(utils::to_number(QVariant(), 7), 7.0);
    EXPECT_EQ(utils::to_number(QStringLiteral("abc"), 7), 7.0);
    // A readable zero is a number and must not be replaced by the default.
    EXPECT_EQ(utils::to_number(QStringLiteral("0"), 7), 0.0);
}

TEST(ToNumber, AcceptsTheSpecialWordsOfPythonsFloat)
{
    // Templates compute with these; typed amounts never hold them.
    EXPECT_EQ(utils::to_number(QStringLiteral("inf")), std::numeric_limits<double>::infinity());
    // NaN is not equal even to itself, so EXPECT_EQ could not check it.
    EXPECT_TRUE(std::isnan(utils::to_number(QStringLiteral("nan"))));
}

} // namespace
