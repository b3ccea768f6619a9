/*
 * Checks how register rows become table cells, how filters select orders and in which order
 * register entries are listed. The formatting tests pass hand-built rows, made by order() and
 * entry(), straight to the functions and need no database. The query tests fill a program database
 * first: one compares the ids found by each filter with a list, the other compares get_skorvenal()
 * with a reference query over a random register. That reference, ordered_in_sql(), has SQLite sort
 * by functions defined here through its C interface, so it depends on the connection being a
 * SQLite one.
 */
#include "Main/db/register.h"

#include "Main/db.h"
#include "Main/utils.h"

#include "support/programdatabase.h"

#include <QDate>
#include <QSqlDatabase>
#include <QSqlDriver>

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <random>

namespace {

using register_::TranslationFilters;
namespace at = register_::skorvenal_entry;

// Builds the twelve values of a row by position: the price is at 7, the paid mark at 10 and the
// currency at 11. The row formatter turns them into nine cells, joining these three into one and
// leaving out the 17 at index 8. Without a third argument the currency is null.
QVariantList order(const QVariant& price, const QVariant& payed, const QVariant& currency = {})
{
    return {QStringLiteral("Pisemne poświadczone"),
            QStringLiteral("z angielskiego na polski"),
            QStringLiteral("2024-03-05"),
            QVariant(),
            QStringLiteral("Jan Kowalski"),
            QStringLiteral("12/2024"),
            QStringLiteral("3/2024"),
            price,
            17,
            QStringLiteral("Akt urodzenia"),
            payed,
            currency};
}

TEST(TranslationTabRow, ShowsTheStoredValuesWithThePriceCurrencyAndPaidMark)
{
    EXPECT_EQ(register_::translation_tab_row(order(QStringLiteral("120.0"), QStringLiteral("NIE"))),
              (QStringList{QStringLiteral("Pisemne poświadczone"),
                           QStringLiteral("z angielskiego na polski"), QStringLiteral("2024-03-05"),
                           QString(), QStringLiteral("Jan Kowalski"), QStringLiteral("12/2024"),
                           QStringLiteral("3/2024"), QStringLiteral("120,00 PLN  (brak)"),
                           QStringLiteral("Akt urodzenia")}));

    // Prices get a decimal comma and at least two decimals, but a third is kept: 7 gives 7,00 and
    // 12.345 gives 12,345. An empty or null price counts as zero, and thousands are not separated.
    // Only the exact text TAK means paid, so lower case, empty and null all add the (brak) mark.
    // An empty currency is treated like a null one, as PLN.
    const struct {
        QVariant price;
        QVariant payed;
        QVariant currency;
        QString cell;
    } cases[] = {
        {QStringLiteral("120.0"), QStringLiteral("TAK"), {}, QStringLiteral("120,00 PLN")},
        {QStringLiteral("7"), QStringLiteral("TAK"), {}, QStringLiteral("7,00 PLN")},
        {QString(), QStringLiteral("TAK"), {}, QStringLiteral("0,00 PLN")},
        {QVariant(), QStringLiteral("TAK"), {}, QStringLiteral("0,00 PLN")},
        {QStringLiteral("12.345"), QStringLiteral("TAK"), {}, QStringLiteral("12,345 PLN")},
        {QStringLiteral("1234.5"), QStringLiteral("TAK"), {}, QStringLiteral("1234,50 PLN")},
        {QStringLiteral("5"), QStringLiteral("tak"), {}, QStringLiteral("5,00 PLN  (brak)")},
        {QStringLiteral("5"), QVariant(), {}, QStringLiteral("5,00 PLN  (brak)")},
        {QStringLiteral("5"), QString(), {}, QStringLiteral("5,00 PLN  (brak)")},
        {QStringLiteral("12.5"), QStringLiteral("TAK"), QStringLiteral("EUR"),
         QStringLiteral("12,50 EUR")},
        {QStringLiteral("12.5"), QStringLiteral("NIE"), QString(),
         QStringLiteral("12,50 PLN  (brak)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cell.toStdString());
        EXPECT_EQ(register_::translation_tab_row(order(c.price, c.payed, c.currency))[7], c.cell);
    }
}

TEST(TranslationTabRow, AnEmptyRowGivesNineEmptyCellsButThePrice)
{
    // Twelve nulls stand for a row with nothing stored. The price cell still has text, because a
    // missing price is written as zero, a missing currency as PLN and a missing paid mark as
    // unpaid.
    const QStringList cells = register_::translation_tab_row(QVariantList(12));
    ASSERT_EQ(cells.size(), 9);
    EXPECT_EQ(cells[7], QStringLiteral("0,00 PLN  (brak)"));
    EXPECT_EQ(cells.count(QString()), 8);
}

TEST(FeeText, ShowsTheOrdersOwnCurrencyAndPlnWithoutOne)
{
    EXPECT_EQ(register_::fee_text(QStringLiteral("12.5"), QStringLiteral("EUR")),
              QStringLiteral("12,50 EUR"));
    EXPECT_EQ(register_::fee_text(QStringLiteral("7"), QString()), QStringLiteral("7,00 PLN"));
    EXPECT_EQ(register_::fee_text(QVariant(), QVariant()), QStringLiteral("0,00 PLN"));
    // A currency made of blanks alone counts as none.
    EXPECT_EQ(register_::fee_text(QStringLiteral("7"), QStringLiteral("  ")),
              QStringLiteral("7,00 PLN"));
}

TEST(TranslationsStatement, JoinsTheConditionsAndBindsTheLimitLast)
{
    // The condition that joins customers comes first, so each further condition can be added with
    // "and", even when the list is empty. The limit is the last placeholder, so its value has to
    // be bound after those of the conditions.
    EXPECT_EQ(
        register_::translations_statement({QStringLiteral("a = ?"), QStringLiteral("b")}, true),
        register_::TRANSLATIONS_SELECT() +
            QStringLiteral(
                " where t.customer_id = c.id and a = ? and b order by t.id desc limit ?"));
    EXPECT_TRUE(register_::translations_statement({}, false).endsWith(
        QStringLiteral(" where t.customer_id = c.id order by t.id desc")));
}

// A register entry as register_entry() leaves it.
QVariantList entry(const QString& activity)
{
    // The list ends at CURRENCY, so each index used here must not lie beyond it. The currency
    // itself stays null, which is why the fees below are shown in PLN.
    QVariantList e(at::CURRENCY + 1);
    e[at::NUMBER] = QStringLiteral("12/2024");
    e[at::START_DATE] = QStringLiteral("2024-03-01");
    e[at::END_DATE] = QStringLiteral("2024-03-04");
    e[at::CUSTOMER] = QStringLiteral("Jan Kowalski");
    e[at::DOCUMENT] = QStringLiteral("Akt urodzenia nr 5");
    e[at::DOCUMENT_DATE] = QStringLiteral("2001-02-03");
    e[at::DOCUMENT_CREATOR] = QStringLiteral("USC Kraków");
    e[at::LANGUAGE] = QStringLiteral("angielski");
    e[at::NOTES] = QStringLiteral("Stan dobry");
    e[at::ACTIVITY] = activity;
    e[at::PAGES] = QStringLiteral("2.0");
    e[at::COPIES] = QStringLiteral("2");
    e[at::FEE] = QStringLiteral("120.5");
    e[at::ID] = 7;
    return e;
}

TEST(SkorvenalTabRow, ADocumentFillsTheDocumentColumns)
{
    // The date and the creator of the document share one cell, split by a line break. Pages lose
    // their empty fraction, 2.0 becoming 2, and the copies cell shows one more than is stored, so
    // 2 gives 3.
    EXPECT_EQ(
        register_::skorvenal_tab_row(
            entry(QStringLiteral("Pisemne poświadczone tłumaczenie z angielskiego na polski"))),
        (QStringList{QStringLiteral("12/2024"), QStringLiteral("2024-03-01"),
                     QStringLiteral("2024-03-04"), QStringLiteral("Jan Kowalski"),
                     QStringLiteral("Akt urodzenia nr 5"), QStringLiteral("2001-02-03\nUSC Kraków"),
                     QStringLiteral("angielski"), QStringLiteral("Stan dobry"),
                     QStringLiteral("Pisemne poświadczone tłumaczenie z angielskiego na polski"),
                     QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("120,50 PLN"),
                     QString(), QString()}));
}

TEST(SkorvenalTabRow, AnOralTranslationDescribesItselfInColumnTwelve)
{
    // This entry differs from the one in the test above just by its activity, so that text alone
    // decides the layout. The end date, the document cells, the language, the notes and the copies
    // stay empty, and the document, its date and its creator move together into the cell at index
    // 12.
    EXPECT_EQ(
        register_::skorvenal_tab_row(
            entry(QStringLiteral("Ustne poświadczone tłumaczenie z angielskiego na polski"))),
        (QStringList{QStringLiteral("12/2024"), QStringLiteral("2024-03-01"), QString(),
                     QStringLiteral("Jan Kowalski"), QString(), QString(), QString(), QString(),
                     QStringLiteral("Ustne poświadczone tłumaczenie z angielskiego na polski"),
                     QStringLiteral("2"), QString(), QStringLiteral("120,50 PLN"),
                     QStringLiteral("Akt urodzenia nr 5,\n2001-02-03\nUSC Kraków"), QString()}));
}

TEST(SkorvenalTabRow, ARefusalGivesItsReasonInTheLastColumn)
{
    // A refusal starts from a full entry, so the empty cells show what the layout leaves out: the
    // end date, language, notes and copies are stored but not shown. The document text goes to the
    // last cell as the reason, without its date and creator. Empty pages and a null fee are still
    // written, as 0 and 0,00 PLN.
    QVariantList refusal = entry(QStringLiteral("Odmowa tłumaczenia z angielskiego na polski"));
    refusal[at::NUMBER] = QVariant();
    refusal[at::PAGES] = QString();
    refusal[at::FEE] = QVariant();
    EXPECT_EQ(register_::skorvenal_tab_row(refusal),
              (QStringList{QString(), QStringLiteral("2024-03-01"), QString(),
                           QStringLiteral("Jan Kowalski"), QString(), QString(), QString(),
                           QString(), QStringLiteral("Odmowa tłumaczenia z angielskiego na polski"),
                           QStringLiteral("0"), QString(), QStringLiteral("0,00 PLN"), QString(),
                           QStringLiteral("Akt urodzenia nr 5")}));
}

TEST(SkorvenalTabRow, CountsAndTheFeeAreWrittenForPeople)
{
    // Copies are read as a whole number and raised by one: "1,5" counts as 1 and gives 2. Empty
    // text, "abc" and "inf" count as 0 and give 1, so an unreadable value still yields a count.
    // Pages keep their fraction, written with a comma.
    const struct {
        QVariant pages, copies, fee, currency;
        QString pagesCell, copiesCell, feeCell;
    } cases[] = {
        {QStringLiteral("1.5"), QString(), QStringLiteral("7"), QStringLiteral("EUR"),
         QStringLiteral("1,5"), QStringLiteral("1"), QStringLiteral("7,00 EUR")},
        {QStringLiteral("2"), QStringLiteral("1,5"), QStringLiteral("12.345"), QString(),
         QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("12,345 PLN")},
        {QVariant(), QStringLiteral("abc"), QString(), QVariant(), QStringLiteral("0"),
         QStringLiteral("1"), QStringLiteral("0,00 PLN")},
        {QStringLiteral("3"), QStringLiteral("inf"), QStringLiteral("1"), QVariant(),
         QStringLiteral("3"), QStringLiteral("1"), QStringLiteral("1,00 PLN")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.copiesCell.toStdString() + " " + c.feeCell.toStdString());
        // This activity uses the layout with a copies cell. An oral translation or a refusal would
        // leave that cell empty, and the copies could not be checked.
        QVariantList e =
            entry(QStringLiteral("Poświadczenie tłumaczenia z angielskiego na polski"));
        e[at::PAGES] = c.pages;
        e[at::COPIES] = c.copies;
        e[at::FEE] = c.fee;
        e[at::CURRENCY] = c.currency;
        const QStringList cells = register_::skorvenal_tab_row(e);
        // Cells 9, 10 and 11 hold the pages, the copies and the fee.
        EXPECT_EQ(cells[9], c.pagesCell);
        EXPECT_EQ(cells[10], c.copiesCell);
        EXPECT_EQ(cells[11], c.feeCell);
    }
}

TEST(RegisterEntry, WritesTheActivityTheDocumentLanguageAndAMissingDate)
{
    QVariantList row(at::CURRENCY + 1);
    row[at::DOCUMENT_DATE] = QStringLiteral("2001-02-03");
    // The row's language holds the whole direction of the translation. register_entry() moves it
    // into the activity and puts the document's language in its place.
    row[at::LANGUAGE] = QStringLiteral("z angielskiego na polski");
    row[at::DOCUMENT_LANGUAGE] = QStringLiteral("angielski");
    // The activity is the type, a form of the word for translation and the direction. The two
    // kinds ending in "poświadczone" take "tłumaczenie", while "Poświadczenie" and "Odmowa" take
    // "tłumaczenia". The date becomes "b.d." just for the exact mark TAK; with "tak", "NIE" or
    // null the stored date stays.
    const struct {
        QString type;
        QVariant emptyDate;
        QString activity;
        QString date;
    } cases[] = {
        {QStringLiteral("Pisemne poświadczone"), QStringLiteral("TAK"),
         QStringLiteral("Pisemne poświadczone tłumaczenie z angielskiego na polski"),
         QStringLiteral("b.d.")},
        {QStringLiteral("Ustne poświadczone"), QStringLiteral("tak"),
         QStringLiteral("Ustne poświadczone tłumaczenie z angielskiego na polski"),
         QStringLiteral("2001-02-03")},
        {QStringLiteral("Poświadczenie"), QStringLiteral("NIE"),
         QStringLiteral("Poświadczenie tłumaczenia z angielskiego na polski"),
         QStringLiteral("2001-02-03")},
        {QStringLiteral("Odmowa"), QVariant(),
         QStringLiteral("Odmowa tłumaczenia z angielskiego na polski"),
         QStringLiteral("2001-02-03")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // One row serves all cases, so a round must set both values that change, or it would keep
        // those of the round before.
        row[at::ACTIVITY] = c.type;
        row[at::EMPTY_DOCUMENT_DATE] = c.emptyDate;
        const QVariantList e = register_::register_entry(row);
        EXPECT_EQ(e[at::ACTIVITY], QVariant(c.activity));
        EXPECT_EQ(e[at::LANGUAGE], QVariant(QStringLiteral("angielski")));
        EXPECT_EQ(e[at::DOCUMENT_DATE], QVariant(c.date));
    }
}

using TranslationsQuery = testenv::ProgramDatabase;

TEST_F(TranslationsQuery, FiltersNarrowTheListAloneAndTogether)
{
    // Orders below that name no customer belong to customer 1, as the search by customer name
    // expects. Orders 2 and 9 have customers of their own and so drop out of that search.
    customer(1, {{QStringLiteral("name"), QStringLiteral("Jan Kowalski")}});
    customer(2, {{QStringLiteral("name"), QStringLiteral("Urząd Miasta")}});
    const auto pair = [](const char* comb) { return QVariant(QString::fromUtf8(comb)); };
    translation(1, {{QStringLiteral("translation_comb"), pair("z słowackiego na polski")},
                    {QStringLiteral("payed"), QStringLiteral("TAK")},
                    {QStringLiteral("tag"), QStringLiteral("pilne")}});
    translation(2, {{QStringLiteral("translation_comb"), pair("z słoweńskiego na polski")},
                    {QStringLiteral("payed"), QStringLiteral("NIE")},
                    {QStringLiteral("customer_id"), 2}});
    translation(3, {{QStringLiteral("translation_comb"), pair("z polskiego na słowacki")},
                    {QStringLiteral("translation_type"), QStringLiteral("Odmowa")},
                    {QStringLiteral("payed"), QStringLiteral("tak")},
                    {QStringLiteral("document_type"), QStringLiteral("Świadectwo")}});
    translation(4, {{QStringLiteral("translation_comb"), pair("z polskiego na słoweński")},
                    {QStringLiteral("translation_type"), QStringLiteral("Odmowa")},
                    {QStringLiteral("document_creator"), QStringLiteral("USC 50%")},
                    {QStringLiteral("payed"), QStringLiteral("TAK")}});
    translation(5, {{QStringLiteral("translation_comb"), pair("z greki starożytnej na dari")},
                    {QStringLiteral("comments"), QStringLiteral("pilne_a")},
                    {QStringLiteral("start_date"), QStringLiteral("2024-02-01")}});
    translation(6, {{QStringLiteral("translation_comb"), pair("z kaszubskiego na angielski")},
                    {QStringLiteral("skorvenal_id"), QStringLiteral("7/2024")},
                    {QStringLiteral("start_date"), QStringLiteral("2024-01-01")}});
    translation(7, {{QStringLiteral("translation_comb"), pair("z axbego na polski")},
                    {QStringLiteral("start_date"), QStringLiteral("2023-12-31")}});
    // Customer 99 does not exist, so the join drops this order and no case lists 8, not even the
    // one without filters.
    translation(8, {{QStringLiteral("customer_id"), 99}}); // its customer is gone
    customer(3, {{QStringLiteral("name"), QStringLiteral("Firma")}});
    // This customer's name has no blank in it, so order 9 is the one listed order that a search
    // for a single blank leaves out.
    translation(9, {{QStringLiteral("customer_id"), 3}});

    // Starts from default filters and lets the given function change some of them, so a case names
    // just the fields it is about.
    const auto with = [](auto change) {
        TranslationFilters filters;
        change(filters);
        return filters;
    };
    // The ids are in ascending order, because the results are sorted before they are compared. In
    // the text search % and _ act as wildcards, so "e_a" finds "pilne_a". In a language name they
    // do not: "a_b" finds nothing, although order 7 is from "axbego" and would match if the
    // underscore stood for any character.
    const struct {
        const char* name;
        TranslationFilters filters;
        QList<qint64> ids;
    } cases[] = {
        {"none", {}, {1, 2, 3, 4, 5, 6, 7, 9}},
        {"period, both ends included",
         with([](auto& f) {
             // Order 6 starts exactly on this day and is listed, while order 7 starts one day
             // earlier and is not. Order 5 starts after the end date.
             f.start_date = QStringLiteral("2024-01-01");
             f.end_date = QStringLiteral("2024-01-10");
         }),
         {1, 2, 3, 4, 6, 9}},
        {"customer name",
         with([](auto& f) { f.pattern = QStringLiteral("kowal"); }),
         {1, 3, 4, 5, 6, 7}},
        {"document type", with([](auto& f) { f.pattern = QStringLiteral("Świad"); }), {3}},
        {"creator, a percent sign as typed",
         with([](auto& f) { f.pattern = QStringLiteral("50%"); }),
         {4}},
        {"comments, underscore any character",
         with([](auto& f) { f.pattern = QStringLiteral("e_a"); }),
         {5}},
        {"register number", with([](auto& f) { f.pattern = QStringLiteral("7/20"); }), {6}},
        {"a blank is a search",
         with([](auto& f) { f.pattern = QStringLiteral(" "); }),
         {1, 2, 3, 4, 5, 6, 7}},
        {"type", with([](auto& f) { f.translation_type = QStringLiteral("Odmowa"); }), {3, 4}},
        {"tag", with([](auto& f) { f.translation_tag = QStringLiteral("pilne"); }), {1}},
        {"source słowacki, not słoweński",
         with([](auto& f) { f.source_language = QStringLiteral("słowacki"); }),
         {1}},
        {"source słoweński, not słowacki",
         with([](auto& f) { f.source_language = QStringLiteral("słoweński"); }),
         {2}},
        {"target słowacki, not słoweński",
         with([](auto& f) { f.target_language = QStringLiteral("słowacki"); }),
         {3}},
        {"target słoweński, not słowacki",
         with([](auto& f) { f.target_language = QStringLiteral("słoweński"); }),
         {4}},
        {"irregular source",
         with([](auto& f) { f.source_language = QStringLiteral("greka starożytna"); }),
         {5}},
        {"irregular target",
         with([](auto& f) { f.target_language = QStringLiteral("dari"); }),
         {5}},
        {"language missing from the table",
         with([](auto& f) { f.source_language = QStringLiteral("kaszubski"); }),
         {6}},
        {"an underscore in a name is no wildcard",
         with([](auto& f) { f.source_language = QStringLiteral("a_b"); }),
         {}},
        {"source and target",
         with([](auto& f) {
             // The source alone would give orders 3 and 4; the target leaves 4.
             f.source_language = QStringLiteral("polski");
             f.target_language = QStringLiteral("słoweński");
         }),
         {4}},
        {"paid", with([](auto& f) { f.payment_status = QStringLiteral("Opłacone"); }), {1, 4}},
        {"unpaid: NIE, lower case and none",
         with([](auto& f) { f.payment_status = QStringLiteral("Nieopłacone"); }),
         {2, 3, 5, 6, 7, 9}},
        {"type, payment and language",
         with([](auto& f) {
             // The type alone gives orders 3 and 4. Order 4 is paid with TAK, while the "tak" of
             // order 3 counts as unpaid, so the payment filter already leaves 3, and the language
             // agrees with it.
             f.translation_type = QStringLiteral("Odmowa");
             f.payment_status = QStringLiteral("Nieopłacone");
             f.target_language = QStringLiteral("słowacki");
         }),
         {3}},
        {"a tag named like the caption is no filter",
         with([](auto& f) { f.translation_tag = QStringLiteral("Klasyfikacja własna"); }),
         {1, 2, 3, 4, 5, 6, 7, 9}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The limit is far above the nine orders, so it cuts nothing and the filters alone decide
        // the result.
        const register_::Rows listed = register_::get_translations(c.filters, 2000);
        EXPECT_EQ(listed.error, QString());
        QList<qint64> ids;
        for (const QVariantList& row : listed.rows)
            ids << row.value(register_::translation_row::ID).toLongLong();
        // Sorting removes the order of the list, so this test checks which orders are found and
        // not how they are arranged.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.ids);
    }
}

// The register order as SQL gave it before: the statement that ordered
// every entry by the two halves of its number's key, in functions of the
// connection, and cut them by its limit.
template <int Half> void key_half(sqlite3_context* context, int, sqlite3_value** values)
{
    // Null is handled before the text is read, because SQLite gives a null pointer as the text of
    // a null value. It gets -1, the same key as an unreadable number.
    if (sqlite3_value_type(values[0]) == SQLITE_NULL) {
        sqlite3_result_int64(context, -1);
        return;
    }
    // SQLite converts other types to text here, so the integer 17 arrives as "17". The text is
    // fetched before its length is asked for, since the conversion settles how many bytes there
    // are.
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(values[0]));
    // A number that cannot be read gives -1 for both halves, so such entries and those with null
    // have equal keys and are ordered by their id.
    const auto key =
        db::read_skorvenal_number(QString::fromUtf8(text, sqlite3_value_bytes(values[0])))
            .value_or(std::pair<qint64, qint64>{-1, -1});
    sqlite3_result_int64(context, Half == 0 ? key.first : key.second);
}

register_::Rows ordered_in_sql(const QString& kind, const QString& start, const QString& end,
                               const QVariant& limit, bool descending)
{
    // The driver's handle is a QVariant that holds a sqlite3 pointer, so its data is the address
    // of that pointer and has to be dereferenced once. This holds just for Qt's SQLite driver with
    // an open connection.
    auto* handle =
        *static_cast<sqlite3* const*>(QSqlDatabase::database().driver()->handle().data());
    // The functions belong to this connection. Registering the same name with the same number of
    // arguments again replaces the earlier function, so this may run before each query.
    sqlite3_create_function_v2(handle, "skorvenal_year", 1, SQLITE_UTF8, nullptr, key_half<0>,
                               nullptr, nullptr, nullptr);
    sqlite3_create_function_v2(handle, "skorvenal_number", 1, SQLITE_UTF8, nullptr, key_half<1>,
                               nullptr, nullptr, nullptr);
    // The direction is added to both halves of the key but not to the id, so entries with equal
    // numbers stay in ascending order of id either way.
    const QString way = descending ? QStringLiteral(" desc") : QString();
    const QString by_number = QStringLiteral(" order by skorvenal_year(t.skorvenal_id)") + way +
                              QStringLiteral(", skorvenal_number(t.skorvenal_id)") + way +
                              QStringLiteral(", t.id");
    const QString condition = register_::SKORVENAL_CONDITIONS().value(kind) +
                              QStringLiteral(" and t.start_date >= ? and t.start_date <= ?");
    // The order is given twice for two reasons: inside, it decides which entries the limit keeps,
    // and outside, it arranges them, since "in" keeps no order. The values follow the
    // placeholders: start, end, limit. A limit that is no whole number becomes 200, 0 gives no
    // entries, and SQLite takes a negative one as no limit.
    return register_::query_skorvenal(
        QStringLiteral("and t.id in (select t.id from translation t, customer c where "
                       "t.customer_id = c.id ") +
            condition + by_number + QStringLiteral(" limit ?)") + by_number,
        {start, end, utils::whole_number(limit).value_or(200)});
}

QList<qint64> ids_of(const register_::Rows& entries)
{
    // The ids keep the order of the rows, unlike in the filter test, because here the order is
    // what gets compared.
    QList<qint64> ids;
    for (const QVariantList& entry : entries.rows)
        ids << entry.value(at::ID).toLongLong();
    return ids;
}

using RegisterQuery = testenv::ProgramDatabase;

TEST_F(RegisterQuery, NumberOrdersAreThoseTheWholeRegistersSqlOrderGave)
{
    // Numbers repeated, out of the order of entry, of other forms and none.
    const QVariantList numbers = {QStringLiteral("7/2024"),
                                  QStringLiteral("7/2024"),
                                  QStringLiteral(" 3/2023 \n"),
                                  QStringLiteral("007/2024"),
                                  QStringLiteral("12/2024a"),
                                  QStringLiteral("1/2/2024"),
                                  QStringLiteral("/2024"),
                                  QString(),
                                  QVariant(),
                                  QStringLiteral("99999999999999999999/2024"),
                                  QStringLiteral("１２/２０２４"),
                                  17,
                                  QStringLiteral("5/2023"),
                                  QStringLiteral("5/0"),
                                  QStringLiteral("12/2025"),
                                  QStringLiteral("4/2024\u00a0"),
                                  QStringLiteral("2024/7")};
    const QStringList types = {QStringLiteral("Pisemne poświadczone"),
                               QStringLiteral("Ustne poświadczone"),
                               QStringLiteral("Poświadczenie"), QStringLiteral("Odmowa"),
                               QStringLiteral("Pisemne zwykłe")};
    // A fixed seed gives the same generator sequence in each run, so a failure can be repeated.
    // Adding or moving a draw changes the data that follows it.
    std::mt19937 random(48);
    // Gives an index from 0 to count - 1, both included, so count must be at least 1.
    const auto any = [&](qsizetype count) {
        return qsizetype(std::uniform_int_distribution<qsizetype>(0, count - 1)(random));
    };
    customer(1);
    customer(2);
    {
        // One transaction holds all the inserts, so SQLite does not have to commit 1300 times.
        db::Transaction writing;
        // With 1300 orders, the small limits tested below can cut the list, while a limit of a
        // million cannot.
        for (int id = 1; id <= 1300; ++id) {
            // Numbered from a small range too, so that many keys are equal.
            const QVariant number =
                any(3) ? numbers[any(numbers.size())]
                       : QVariant(QStringLiteral("%1/%2").arg(any(40)).arg(2019 + any(7)));
            // Two numbers in three come from the list above; the rest use 40 numbers in 7 years,
            // 2019 to 2025, so at most 280 different ones. Each fiftieth order gets the missing
            // customer 99 and must not be listed, and the others alternate between customers 1 and
            // 2. The values in braces are evaluated from left to right, so the type is drawn
            // before the date.
            db::exec_query(QStringLiteral("insert into translation (id, customer_id, "
                                          "translation_type, skorvenal_id, start_date) values "
                                          "(?, ?, ?, ?, ?)"),
                           {id, id % 50 ? 1 + id % 2 : 99, types[any(types.size())], number,
                            QDate(2015, 1, 1).addDays(any(3650)).toString(Qt::ISODate)});
        }
        ASSERT_TRUE(writing.commit().isEmpty());
    }
    // Found by the whole register's numbers, and then by the index of their years.
    for (const bool indexed : {false, true}) {
        if (indexed)
            db::add_indexes();
        // Stops the test if the index is not in the expected state, since both passes would then
        // check the same way of searching.
        ASSERT_EQ(db::has_index(db::REGISTER_YEAR_INDEX), indexed);
        // Start dates run from 2015 to the end of 2024, so this period holds them all, while the
        // shorter one below cuts orders at both ends.
        const QString all_from = QStringLiteral("1980-01-01");
        const QString all_to = QStringLiteral("2099-12-31");
        for (const QString& kind : register_::SKORVENAL_CONDITIONS().keys()) {
            for (const bool descending : {true, false}) {
                // The limits cover the default, none at all, a single entry, a cut inside the
                // list, a negative value, more than there are entries, and text that is no number,
                // which the reference reads as 200.
                for (const QVariant& limit :
                     {QVariant(200), QVariant(0), QVariant(1), QVariant(523), QVariant(-1),
                      QVariant(1000000), QVariant(QStringLiteral("abc"))}) {
                    for (const auto& [from, to] :
                         {std::pair{all_from, all_to},
                          std::pair{QStringLiteral("2018-03-01"), QStringLiteral("2021-07-31")}}) {
                        SCOPED_TRACE(std::string(indexed ? "indexed " : "") + kind.toStdString() +
                                     (descending ? " desc " : " asc ") +
                                     limit.toString().toStdString() + " " + from.toStdString());
                        const register_::Rows ours = register_::get_skorvenal(
                            from, to, limit, kind,
                            descending ? register_::LARGEST_NUMBER_FIRST
                                       : QStringLiteral("Od najmniejszego numeru wendolium"));
                        const register_::Rows before =
                            ordered_in_sql(kind, from, to, limit, descending);
                        // A failing reference stops the test here, as its empty rows could
                        // otherwise agree with an empty result.
                        ASSERT_TRUE(before.error.isEmpty()) << before.error.toStdString();
                        EXPECT_TRUE(ours.error.isEmpty());
                        // The ids show which entries differ or are out of place; comparing whole
                        // rows then covers the other columns too.
                        EXPECT_EQ(ids_of(ours), ids_of(before));
                        EXPECT_TRUE(ours.rows == before.rows);
                    }
                }
            }
        }
    }
}

} // namespace
