/*
 * Checks the rules for orders: reading numbers and days, working out the final price, finding
 * default prices and saving an order with its register number. The plain functions are run over
 * tables of input and expected result without a database, while the fixtures work on the program's
 * own schema. parse_number() reports bad input by throwing; the price and save functions return
 * their errors inside the result. Saving is one transaction over the order's row, its number and
 * the counter in translator, and the last tests make each step fail in turn to show that nothing
 * of it stays.
 */
#include "Main/orders.h"

#include "Main/db.h"
#include "Main/errors.h"

#include "support/programdatabase.h"
#include "support/qtprint.h"

#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using orders::final_price;
using orders::parse_number;
using orders::PriceFields;
using testenv::ENGLISH;
using testenv::TO_ENGLISH;

using OrderDatabase = testenv::ProgramDatabase;

// Blanks around the number are ignored, a comma counts as the decimal point, and an empty field
// reads as zero.
TEST(ParseNumber, ReadsPlainDecimalsWithACommaOrAPoint)
{
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0.0},      {"   ", 0.0},  {"2", 2.0},       {"1,5", 1.5}, {" 45,50 ", 45.5},
        {"-3", -3.0},   {"+1e3", 1e3}, {".5", 0.5},      {"5.", 5.0},  {"0,00", 0.0},
        {"1E-2", 0.01}, {"007", 7.0},  {"\t12\n", 12.0},
    };
    // Exact comparison of doubles is right here: a correctly rounded parse gives the same value as
    // the literal in the table.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_number(QString::fromUtf8(c.text)), c.value);
    }
}

TEST(ParseNumber, RefusesWhatIsNoPlainFiniteNumber)
{
    // Thousands separators are refused in every form, so "1.000,50" is an error and not a
    // thousand. "1e400" is well formed but overflows a double, and what isn't finite is refused
    // like "inf" and "nan".
    for (const char* text :
         {"abc", "2x", "1 000", "1.2.3", "1.000,50", "1,000,50", "inf", "-Infinity", "nan", "NaN",
          "1_000", "0x10", "1e400", "e5", "-", "12 zł"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parse_number(QString::fromUtf8(text)), errors::InvalidValue);
    }
}

TEST(ToQDate, ReadsTheStoredDayAndFallsBackToToday)
{
    // The fallback for a text that holds no valid day. 2023 was no leap year, so its 29 February
    // falls back while that of 2024 is kept; a time after the day is ignored, but a blank before
    // it is not.
    const QDate today = orders::today();
    const struct {
        QVariant stored;
        QDate shown;
    } cases[] = {
        {QStringLiteral("2023-11-30"), QDate(2023, 11, 30)},
        {QStringLiteral("2023-11-30 08:15:00"), QDate(2023, 11, 30)},
        {QStringLiteral("2024-02-29"), QDate(2024, 2, 29)},
        {QStringLiteral("2023-02-29"), today},
        {QStringLiteral("30.11.2023"), today},
        {QStringLiteral(" 2023-11-30"), today},
        {QString(), today},
        {QVariant(), today},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        EXPECT_EQ(orders::to_qdate(c.stored), c.shown);
    }
}

TEST(FinalPrice, AddsPagesCopiesAndPostageRoundedToTheCentWithTiesToEven)
{
    // The fields are page price, pages, copies, copy price and postage, and the price is pages ×
    // page price + copies × copy price × pages + postage. The first entry gives 3 × 45.50 + 1 × 5
    // × 3 + 0 = 151.5; the one with 1,5 pages gives 60 + 7.5 + 7.5 = 75. Rounding works on the
    // binary value: 0.125 is an exact tie and goes to the even 0.12, while 2.675 is stored
    // slightly below the tie and gives 2.67.
    const struct {
        PriceFields fields;
        const char* price;
    } cases[] = {
        {{"45,50", "3", "1", "5.00", ""}, "151.5"}, {{"100", "2", "0", "5.00", "12"}, "212.0"},
        {{"10", "2", "2", "3", "0"}, "32.0"}, // each copy costs the copy price per page
        {{"0.125", "1", "0", "5.00", "0"}, "0.12"}, {{"0.375", "1", "0", "5.00", "0"}, "0.38"},
        {{"2.675", "1", "0", "5.00", "0"}, "2.67"}, {{"33.333", "1", "", "", ""}, "33.33"},
        {{"150", "1", "", "", ""}, "150.0"},        {{"12,5", "1", "0", "0", "0"}, "12.5"},
        {{"40", "1,5", "1", "5", "7,5"}, "75.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.price);
        const orders::FinalPrice result = final_price(c.fields);
        // The text always keeps at least one decimal, so a whole sum reads "150.0", and it uses a
        // point even where the input had a comma.
        EXPECT_EQ(result.text, std::optional(QString::fromLatin1(c.price)));
        EXPECT_TRUE(result.error.isEmpty());
    }
}

TEST(FinalPrice, KeepsTheShownPriceWithoutPagesOrAFiniteSum)
{
    // A missing, zero or unreadable page price or page count means there is nothing to work out
    // yet: no new text and no error. The last two entries hold finite numbers whose product
    // overflows, and they are treated the same way.
    const PriceFields cases[] = {
        {"", "3", "0", "5.00", "0"},       {"45", "", "0", "5.00", "0"},
        {"45", "0", "0", "5.00", "0"},     {"45", "0,00", "0", "5.00", "0"},
        {"45", "abc", "0", "5.00", "0"},   {"0", "3", "0", "5.00", "0"},
        {"nan", "3", "0", "5.00", "0"},    {"45", "inf", "0", "5.00", "0"},
        {"1_0", "3", "0", "5.00", "0"},    {"1e200", "1e200", "0", "5.00", "0"},
        {"1e308", "10", "0", "5.00", "0"},
    };
    for (const PriceFields& fields : cases) {
        SCOPED_TRACE((fields.page_price + " x " + fields.pages_count).toStdString());
        const orders::FinalPrice result = final_price(fields);
        EXPECT_EQ(result.text, std::nullopt);
        EXPECT_TRUE(result.error.isEmpty());
    }
}

TEST(FinalPrice, NamesTheFirstFieldThatHoldsNoNumber)
{
    // Copies, copy price and postage are checked in that order, and the first bad one is named.
    // The second entry has three bad fields but reports the copies. The message quotes the field
    // as typed, with the blanks around " inf " kept.
    const struct {
        PriceFields fields;
        const char* error;
    } cases[] = {
        {{"45", "3", "2x", "5.00", "0"}, "Nieprawidłowa wartość ilości kopii: 2x"},
        {{"45", "3", "2x", "abc", "x"}, "Nieprawidłowa wartość ilości kopii: 2x"},
        {{"45", "3", "1", "5 zł", "0"}, "Nieprawidłowa wartość ceny kopii: 5 zł"},
        {{"45", "3", "1", "5", "10,00,0"}, "Nieprawidłowa wartość kosztu przesyłki: 10,00,0"},
        {{"45", "3", " inf ", "5", "0"}, "Nieprawidłowa wartość ilości kopii:  inf "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        const orders::FinalPrice result = final_price(c.fields);
        EXPECT_EQ(result.text, std::nullopt);
        EXPECT_EQ(result.error, QString::fromUtf8(c.error));
    }
}

TEST(PagePriceCaption, FollowsTheUnitOfCount)
{
    const struct {
        const char* unit;
        // No value means the unit has no caption of its own, which differs from an empty caption.
        std::optional<QString> caption;
    } cases[] = {
        {"Stron", QStringLiteral("Cena za stronę:")},
        {"Dokumenty", QStringLiteral("Cena za dok.:")},
        {"Godzin", QStringLiteral("Cena za godzinę:")},
        {"Bloków", QStringLiteral("Cena za blok:")},
        {"Godzin dokumentu", QStringLiteral("Cena za godzinę:")}, // the first match wins
        {"Słów", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.unit);
        EXPECT_EQ(orders::page_price_caption(QString::fromUtf8(c.unit)), c.caption);
    }
}

TEST(CustomerIdOf, TakesTheIdAfterTheLastComma)
{
    // The customer's name may contain commas itself, so the text has to be split at the last one.
    EXPECT_EQ(orders::customer_id_of(QStringLiteral("Alfa, oddział 2,Kraków,17")), 17);
    EXPECT_EQ(orders::customer_id_of(QStringLiteral("Jan,,5")), 5);
    EXPECT_EQ(orders::customer_id_of(QString()), std::nullopt);
}

TEST(PriceColumns, NameTheLanguagesColumnOfEveryPricedType)
{
    // These are columns of the languages table. The customers' own prices use the same names
    // without the "_price" ending, such as gov_written.
    EXPECT_EQ(orders::PRICE_COLUMNS(),
              (QHash<QString, QString>{{"Pisemne poświadczone", "gov_written_price"},
                                       {"Pisemne zwykłe", "com_written_price"},
                                       {"Ustne poświadczone", "gov_oral_price"},
                                       {"Ustne zwykłe", "com_oral_price"},
                                       {"Poświadczenie", "authorization_price"}}));
    // STREQ compares the characters; EXPECT_EQ on C strings would compare addresses.
    EXPECT_STREQ(orders::ORAL_PKWIU, "74.30.12.0");
    EXPECT_STREQ(orders::WRITTEN_PKWIU, "74.30.11.0");
}

TEST_F(OrderDatabase, DefaultPricesComeFromTheCustomerElseFromThePair)
{
    // Customer 1 has a page price of their own, 2 just a copy price, 3 both, and 4 an empty page
    // price; customer 9 in the table is not stored at all and gets the prices of the pair.
    customer(1);
    prices(1, {{"customer_id", 1}, {"languages_comb", ENGLISH}, {"gov_written", "60"}});
    customer(2);
    prices(2, {{"customer_id", 2}, {"languages_comb", ENGLISH}, {"copy", "7"}});
    customer(3);
    prices(3, {{"customer_id", 3},
               {"languages_comb", ENGLISH},
               {"gov_written", "45,50"},
               {"com_oral", "  "},
               {"copy", "7"}});
    customer(4);
    prices(4, {{"customer_id", 4}, {"languages_comb", ENGLISH}, {"gov_written", ""}});
    // A customer's price is not enough by itself: the entry for this pair expects neither price,
    // although 80 is stored here.
    prices(
        5,
        {{"customer_id", 1}, {"languages_comb", "z czeskiego na polski"}, {"gov_written", "80"}});
    // A NULL price of the pair must come back as an empty text, which clears the field, and not as
    // a missing value.
    sql("update languages set gov_oral_price = NULL where translation_comb = ?", {TO_ENGLISH});

    // The customer's copy price counts only together with a page price of their own for the type.
    // Customer 3 has 45,50 and so gets copies at 7; customer 2 has no page price, so the pair's
    // 44.07 applies and the copies cost 5 despite the stored 7. An empty page price, as for
    // customer 4, counts as none, but blanks are taken as they stand.
    const struct {
        std::optional<qint64> customer;
        const char* type;
        QString pair;
        std::optional<QString> page;
        std::optional<QString> copy;
        // False when the type has no price column or no customer is given. It stays true when the
        // type is priced but the pair gives no price.
        bool priced;
    } cases[] = {
        {1, "Pisemne poświadczone", ENGLISH, "60", "5", true},
        {2, "Pisemne poświadczone", ENGLISH, "44.07", "5", true},
        {3, "Pisemne poświadczone", ENGLISH, "45,50", "7", true},
        {3, "Ustne zwykłe", ENGLISH, "  ", "7", true}, // blanks are a price of its own
        {4, "Pisemne poświadczone", ENGLISH, "44.07", "5", true},
        {9, "Pisemne zwykłe", ENGLISH, "40", "5", true},
        {9, "Ustne poświadczone", ENGLISH, "74.94", "5", true},
        {9, "Ustne zwykłe", ENGLISH, "90", "5", true},
        {9, "Poświadczenie", ENGLISH, "22.03", "5", true},
        {9, "Ustne poświadczone", TO_ENGLISH, "", "5", true}, // an empty pair price empties
        {1, "Pisemne poświadczone", "z czeskiego na polski", {}, {}, true},
        {1, "Pisemne poświadczone", QString(), {}, {}, true},
        {1, "Odmowa", ENGLISH, "0", {}, false},
        {1, "Tłumaczenie", ENGLISH, {}, {}, false},
        {{}, "Pisemne poświadczone", ENGLISH, {}, {}, false},
    };
    // The missing customer is traced as -1, so that a failure in that entry can be recognised.
    for (const auto& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3")
                         .arg(c.customer.value_or(-1))
                         .arg(QString::fromUtf8(c.type), c.pair)
                         .toStdString());
        const orders::DefaultPrices found =
            orders::default_prices(c.customer, QString::fromUtf8(c.type), c.pair);
        EXPECT_EQ(found.page_price, c.page);
        EXPECT_EQ(found.copy_price, c.copy);
        EXPECT_EQ(found.priced, c.priced);
        EXPECT_TRUE(found.errors.isEmpty());
    }
}

// A column name can't be bound as a parameter and has to be written into the statement's text, so
// it must be one of the known columns.
TEST_F(OrderDatabase, OnlyPriceColumnsEverReachTheStatement)
{
    customer(1);
    prices(1, {{"customer_id", 1}, {"languages_comb", ENGLISH}, {"gov_written", "60"}});
    // The second half of the pair is the copy price, empty here because the customer has none.
    EXPECT_EQ(orders::individual_price("gov_written", 1, ENGLISH).prices,
              std::pair(QStringLiteral("60"), QString()));
    const orders::IndividualPrice refused =
        orders::individual_price("gov_written from prices; --", 1, ENGLISH);
    // A refused name gives no prices and no error text, so a caller can tell it from a failed
    // query.
    EXPECT_EQ(refused.prices, std::nullopt);
    EXPECT_TRUE(refused.error.isEmpty());
}

TEST_F(OrderDatabase, AFailedLookupGivesTheDatabaseTextsAndNoPrices)
{
    customer(1);
    // With both tables gone both lookups fail. The failure on the customer's prices must not stop
    // the lookup for the pair, hence two errors in that order.
    sql("drop table prices");
    sql("drop table languages");
    const orders::DefaultPrices found =
        orders::default_prices(1, QStringLiteral("Pisemne poświadczone"), ENGLISH);
    EXPECT_EQ(found.page_price, std::nullopt);
    EXPECT_EQ(found.copy_price, std::nullopt);
    ASSERT_EQ(found.errors.size(), 2);
    EXPECT_TRUE(found.errors[0].contains(QStringLiteral("prices")))
        << found.errors[0].toStdString();
    EXPECT_TRUE(found.errors[1].contains(QStringLiteral("languages")))
        << found.errors[1].toStdString();
}

// Saves with the register counter at 7 in 2024 and one customer.
class SavingOrder : public testenv::ProgramDatabase {
protected:
    void SetUp() override
    {
        ProgramDatabase::SetUp();
        // A known counter and year make the numbers predictable: the first certified order gets
        // 7/2024.
        sql("update translator set current_repository_number = 7, current_year = 2024");
        customer(1);
    }

    // Just enough columns for a row. The customer is the one SetUp stored, and the comment shows
    // later which save wrote the row.
    static orders::ColumnValues order(const char* type, const char* comments = "nowe")
    {
        return {{QStringLiteral("translation_type"), QString::fromUtf8(type)},
                {QStringLiteral("customer_id"), 1},
                {QStringLiteral("comments"), QString::fromUtf8(comments)}};
    }

    // skorvenal_id and comments of every order, by id.
    static QStringList rows()
    {
        // coalesce turns a missing number into an empty text, so such a row shows two blanks in a
        // row between id and comment.
        QSqlQuery query = db::exec_query(QStringLiteral(
            "select id, coalesce(skorvenal_id, ''), comments from translation order by id"));
        QStringList found;
        while (query.next())
            found << QStringLiteral("%1 %2 %3")
                         .arg(query.value(0).toString(), query.value(1).toString(),
                              query.value(2).toString());
        return found;
    }

    qint64 counter() { return translator("current_repository_number").toLongLong(); }
};

TEST_F(SavingOrder, ACertifiedOrderIsWrittenWithItsNumberAndAnOrdinaryOneWithout)
{
    // No id means a new row, and the last argument asks for a register number. The number is the
    // counter and the year, and taking it moves the counter from 7 to 8.
    const orders::Saved inserted = orders::save(std::nullopt, order("Pisemne poświadczone"), true);
    EXPECT_FALSE(inserted.error.isValid()) << db::error_text(inserted.error).toStdString();
    EXPECT_EQ(inserted.id, 1);
    EXPECT_EQ(inserted.number, QStringLiteral("7/2024"));

    const orders::Saved ordinary = orders::save(std::nullopt, order("Pisemne zwykłe"), false);
    EXPECT_FALSE(ordinary.error.isValid()) << db::error_text(ordinary.error).toStdString();
    EXPECT_EQ(ordinary.id, 2);
    EXPECT_TRUE(ordinary.number.isEmpty());

    // An update numbers a row that has lost its number, and keeps one that
    // another window gave meanwhile.
    sql("update translation set skorvenal_id = NULL where id = 1");
    // Written behind the back of save(), as another window would. The number must be kept and the
    // counter left alone, even though the caller asks for one.
    sql("update translation set skorvenal_id = '3/2024' where id = 2");
    const orders::Saved renumbered = orders::save(1, order("Poświadczenie", "zmiana"), true);
    EXPECT_EQ(renumbered.id, 1);
    EXPECT_EQ(renumbered.number, QStringLiteral("8/2024"));
    const orders::Saved kept = orders::save(2, order("Poświadczenie", "zmiana"), true);
    EXPECT_EQ(kept.number, QStringLiteral("3/2024"));
    EXPECT_EQ(rows(), (QStringList{"1 8/2024 zmiana", "2 3/2024 zmiana"}));
    // Four saves, two numbers given: 7 for the first insert and 8 for the renumbered row, which
    // leaves 9 as the next.
    EXPECT_EQ(counter(), 9);
    EXPECT_FALSE(db::in_transaction());
}

TEST_F(SavingOrder, AFailingStepRollsBackTheRowTheNumberAndTheCounter)
{
    const char* const row_insert = "create trigger refuse before insert on translation begin "
                                   "select raise(abort, 'odmowa bazy'); end";
    // Limited to the comments column, so it stops the update of the row's contents and not the
    // writing of the number.
    const char* const row_update = "create trigger refuse before update of comments on "
                                   "translation begin select raise(abort, 'odmowa bazy'); end";
    // Fires for inserted orders too, because the number is written by an update of its own after
    // the row exists.
    const char* const number_write = "create trigger refuse before update of skorvenal_id on "
                                     "translation begin select raise(abort, 'odmowa bazy'); end";
    // raise(rollback) ends the whole transaction inside SQLite, whereas raise(abort) undoes one
    // statement and leaves the transaction open. save() has to cope with both and still return the
    // trigger's text, not an error from a rollback that finds no transaction.
    const char* const number_write_ending =
        "create trigger refuse before update of skorvenal_id on translation begin "
        "select raise(rollback, 'odmowa bazy'); end";
    const char* const counter_raise =
        "create trigger refuse before update of current_repository_number on translator begin "
        "select raise(abort, 'odmowa bazy'); end";
    const struct {
        const char* what;
        std::optional<qint64> id;
        const char* trigger;
    } cases[] = {
        {"insert: row", std::nullopt, row_insert},
        {"insert: number", std::nullopt, number_write},
        {"insert: number ending the transaction", std::nullopt, number_write_ending},
        {"insert: counter", std::nullopt, counter_raise},
        {"update: row", 1, row_update},
        {"update: number", 1, number_write},
        {"update: number ending the transaction", 1, number_write_ending},
        {"update: counter", 1, counter_raise},
    };
    // Stored without a number, so that saving it as certified has to pass through the number and
    // the counter as well.
    translation(1, {{"translation_type", "Pisemne poświadczone"}, {"comments", "stare"}});
    // Taken once for all entries: each of them has to leave the table as it was, or the following
    // ones fail too.
    const QStringList before = rows();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        sql(c.trigger);
        const orders::Saved saved = orders::save(c.id, order("Pisemne poświadczone"), true);
        EXPECT_EQ(db::error_text(saved.error), QStringLiteral("odmowa bazy"));
        // The id is 0 on failure even for an update, where the caller passed 1; the result never
        // carries half of a save.
        EXPECT_EQ(saved.id, 0);
        EXPECT_TRUE(saved.number.isEmpty());
        EXPECT_EQ(rows(), before);
        EXPECT_EQ(counter(), 7);
        EXPECT_FALSE(db::in_transaction());
        // The triggers share one name, so this one has to go before the next entry creates its
        // own.
        sql("drop trigger refuse");
    }
}

} // namespace
