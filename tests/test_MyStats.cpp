#include "Main/MyStats.h"

#include "Main/db.h"
#include "Main/errors.h"
#include "Main/gui/matplotWidgetFile.h"
#include "main_tabs_fixture.h"
#include "support/logcapture.h"
#include "support/messagerecorder.h"

#include "ui_wiklor.h"

#include <QHeaderView>
#include <QPointer>
#include <QScrollArea>

#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <vector>

namespace {

using MyStats::CUSTOMER_TYPES;
using MyStats::MONTH_STEPS;
using MyStats::YEAR_STEPS;

// The statements compare with SQLite's date('now', 'localtime'): the local
// date of the machine's clock.
QDate today()
{
    return QDate::currentDate();
}

struct Order {
    qint64 customer;
    int day; // from today
    const char* final_price;
    const char* expenses = nullptr; // nullptr for NULL, here and below
    const char* author_tax = nullptr;
};

struct Customer {
    qint64 id;
    const char* name;
    const char* kind;
};

class StatsFixture : public testenv::TabsFixture {
protected:
    static QVariant text(const char* value)
    {
        return value ? QVariant(QString::fromUtf8(value)) : QVariant();
    }

    void write(const std::vector<Customer>& customers, const std::vector<Order>& orders)
    {
        for (const Customer& c : customers) {
            customer(c.id, {{QStringLiteral("name"), text(c.name)},
                            {QStringLiteral("customer_type"), text(c.kind)}});
        }
        qint64 id = 0;
        for (const Order& o : orders) {
            translation(
                ++id, {{QStringLiteral("customer_id"), o.customer},
                       {QStringLiteral("start_date"), today().addDays(o.day).toString(Qt::ISODate)},
                       {QStringLiteral("final_price"), text(o.final_price)},
                       {QStringLiteral("expenses"), text(o.expenses)},
                       {QStringLiteral("author_tax"), text(o.author_tax)}});
        }
    }

    MyStats::MyStats& open()
    {
        openWindow();
        stats.emplace(window.get());
        return *stats;
    }

    QScrollArea* scrollArea() const { return window->ui->statsWidget->scrollArea; }
    MplCanvas* canvas() const { return window->ui->statsWidget->canvas; }

    QTableWidget* shownTable() const { return qobject_cast<QTableWidget*>(scrollArea()->widget()); }

    // The full texts of every row of the table in the chart's place.
    QList<QStringList> listRows() const
    {
        QList<QStringList> rows;
        const QTableWidget* table = shownTable();
        if (!table)
            return rows;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < table->columnCount(); ++column)
                texts << cell(table, row, column)->fullText();
            rows << texts;
        }
        return rows;
    }

    std::optional<MyStats::MyStats> stats;
};

// Per kind, the amounts by days from today.
using Series = std::array<std::map<int, double>, CUSTOMER_TYPES.size()>;

Series byDay(const MyStats::KindSeries& series)
{
    Series days;
    for (size_t kind = 0; kind < series.size(); ++kind) {
        for (const auto& [date, amount] : series[kind])
            days[kind][int(today().daysTo(date))] = amount;
    }
    return days;
}

enum Kind { ORGAN, BIURO, FIRMA, OSOBA };

Series series(Kind kind, std::map<int, double> amounts)
{
    Series all;
    all[kind] = std::move(amounts);
    return all;
}

struct FiguresCase {
    const char* name;
    std::vector<Customer> customers;
    std::vector<Order> orders;
    Series series;
    double costs;
    QList<QStringList> list;
};

void PrintTo(const FiguresCase& c, std::ostream* os)
{
    *os << c.name;
}

class Figures : public StatsFixture, public testing::WithParamInterface<FiguresCase> {};

// A span of 60 days, at the seeded income tax of 18 percent.
TEST_P(Figures, OfASixtyDaySpan)
{
    const FiguresCase& c = GetParam();
    write(c.customers, c.orders);
    MyStats::MyStats& stats = open();

    EXPECT_EQ(byDay(stats.getStats(60)), c.series);
    EXPECT_EQ(stats.calcTaxExpenses(60), c.costs);
    stats.statsList(60);
    EXPECT_EQ(listRows(), c.list);
}

const Customer NOWAK_FIRMA{1, "Nowak", "Firma"};

INSTANTIATE_TEST_SUITE_P(
    Stats, Figures,
    testing::Values(FiguresCase{"OneOrderIsCutTowardZero",
                                {NOWAK_FIRMA},
                                {{1, 0, "100", "20"}},
                                series(FIRMA, {{0, 65}}),
                                0.0,
                                {{"Nowak", "100,00", "65,60"}}},
                    FiguresCase{"TwoOrdersOfADayAreSummedFirst",
                                {NOWAK_FIRMA},
                                {{1, 0, "100", "20"}, {1, 0, "40"}},
                                series(FIRMA, {{0, 98}}),
                                0.0,
                                {{"Nowak", "140,00", "98,40"}}},
                    FiguresCase{"ALossIsCutTowardZero",
                                {NOWAK_FIRMA},
                                {{1, -1, "10", "14.5"}},
                                series(FIRMA, {{-1, -3}}),
                                0.0,
                                {{"Nowak", "10,00", "-3,69"}}},
                    FiguresCase{"AuthorsCostsArePercentOfThePrice",
                                {{1, "Nowak", "Biuro tłumaczeń"}},
                                {{1, -3, "1000", nullptr, "50%"}},
                                series(BIURO, {{-3, 820}}),
                                500.0,
                                {{"Nowak", "1000,00", "820,00"}}},
                    FiguresCase{"AnOrderAfterTodayCountsInCostsAndListOnly",
                                {{1, "Nowak", "Osoba prywatna"}},
                                {{1, 1, "200", nullptr, "10"}},
                                {},
                                20.0,
                                {{"Nowak", "200,00", "164,00"}}},
                    FiguresCase{"ACustomerWithoutAKindIsInNoSeries",
                                {{1, "Nowak", ""}, {2, "Kowalski", nullptr}},
                                {{1, 0, "100", nullptr, "10%"}, {2, 0, "50"}},
                                {},
                                10.0,
                                {{"Nowak", "100,00", "82,00"}, {"Kowalski", "50,00", "41,00"}}},
                    FiguresCase{"TheSpanReachesBack59Days",
                                {{1, "Nowak", "Organ państwowy"}},
                                {{1, -59, "100"}, {1, -60, "1000", nullptr, "50"}},
                                series(ORGAN, {{-59, 82}}),
                                0.0,
                                {{"Nowak", "100,00", "82,00"}}},
                    FiguresCase{"TwoSpellingsOfAKindAddUp",
                                {NOWAK_FIRMA, {2, "Kowalski", "firma"}},
                                {{1, 0, "100", "20"}, {2, 0, "40"}},
                                series(FIRMA, {{0, 65 + 32}}),
                                0.0,
                                {{"Nowak", "100,00", "65,60"}, {"Kowalski", "40,00", "32,80"}}}),
    [](const testing::TestParamInfo<FiguresCase>& info) { return info.param.name; });

TEST_F(StatsFixture, TheTaxFactorReadsTheIncomeTaxAsThePrintoutsDo)
{
    const struct {
        QVariant default_tax;
        double factor;
    } cases[] = {
        {QStringLiteral("18"), 0.82},    {QStringLiteral("0"), 1.0},
        {QStringLiteral("12,5"), 0.875}, {QStringLiteral(""), 0.82},
        {QStringLiteral("abc"), 0.82},   {QVariant(), 0.82},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.default_tax.toString().toStdString());
        sql("update translator set default_tax = ?", {c.default_tax});
        EXPECT_DOUBLE_EQ(open().tax, c.factor);
    }
}

TEST_F(StatsFixture, ADatabaseErrorIsShownByTheSeriesAlone)
{
    write({NOWAK_FIRMA}, {{1, 0, "1000", nullptr, "50"}});
    MyStats::MyStats& stats = open();
    db::exec_query(QStringLiteral("alter table translation rename to moved"));
    testenv::MessageRecorder boxes;

    EXPECT_EQ(stats.calcTaxExpenses(60), 0.0);
    EXPECT_EQ(boxes.lines(), QStringList());

    EXPECT_EQ(byDay(stats.getStats(60)), Series());
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: no such table: translation")});

    stats.statsList(60);
    ASSERT_NE(shownTable(), nullptr);
    EXPECT_EQ(shownTable()->rowCount(), 0);
    EXPECT_EQ(shownTable()->columnCount(), 3);
    EXPECT_EQ(boxes.lines().size(), 1);
}

TEST_F(StatsFixture, TheListHasOneRowPerNameInOrderOfProfit)
{
    const char* const LONG_NAME = "Biuro Tłumaczeń Przysięgłych Lingwa spółka z ograniczoną "
                                  "odpowiedzialnością";
    sql("update translator set default_tax = '0'"); // profit = price - expenses
    write({{1, "Kowalski", "Firma"},
           {2, "Kowalski", "Osoba prywatna"},
           {3, LONG_NAME, "Firma"},
           {4, "Mały", nullptr}},
          {{1, -1, "1000", "0"}, {2, -2, "500", "265.433"}, {3, 0, "3000", "2000"}, {4, 1, "100"}});
    open().statsList(60);

    EXPECT_EQ(listRows(), (QList<QStringList>{{"Kowalski", "1500,00", "1234,57"},
                                              {LONG_NAME, "3000,00", "1000,00"},
                                              {"Mały", "100,00", "100,00"}}));
    const QTableWidget* table = shownTable();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->horizontalHeader()->defaultSectionSize(), 350);
    QStringList headers;
    for (int column = 0; column < table->columnCount(); ++column)
        headers << table->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers, (QStringList{"Klient", "Przychód", "Zysk"}));
    EXPECT_GT(table->rowHeight(1), table->rowHeight(0)) << "a long name takes more lines";
}

TEST_F(StatsFixture, TheCanvasOutsideTheScrollAreaLivesAndDiesWithTheWindow)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}});
    MyStats::MyStats& stats = open();
    const QPointer<MplCanvas> chart = canvas();

    stats.statsList(60);
    EXPECT_EQ(window->old_canvas, chart.data());
    EXPECT_EQ(chart->parent(), window->ui->statsWidget);
    EXPECT_FALSE(chart->isVisibleTo(window->ui->statsWidget));

    // A list made again while the first is shown replaces it; the canvas stays aside.
    QPointer<QWidget> first = shownTable();
    stats.statsList(60);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window->old_canvas, chart.data());

    // A refresh puts the canvas back, which discards the table; then a new list.
    first = shownTable();
    scrollArea()->setWidget(window->old_canvas);
    EXPECT_TRUE(first.isNull());
    stats.statsList(60);
    EXPECT_EQ(window->old_canvas, chart.data());
    EXPECT_EQ(listRows(), (QList<QStringList>{{"Nowak", "100,00", "82,00"}}));

    window->closeConnection();
    window.reset();
    EXPECT_TRUE(chart.isNull());
}

TEST(MonthOrdinal, NumbersMonthsOnOneScale)
{
    EXPECT_EQ(MyStats::month_ordinal(QStringLiteral("2024-01")), 24288);
    EXPECT_EQ(MyStats::month_ordinal(QStringLiteral("2024-03")), 24290);
    EXPECT_EQ(MyStats::month_ordinal(QStringLiteral("2024-12")), 24299);
    EXPECT_EQ(MyStats::month_ordinal(QStringLiteral("2025-01")), 24300);
}

TEST(MonthOrdinal, RefusesATextThatIsNoYearAndMonth)
{
    for (const char* label : {"", "2024", "2024-03-01", "2024-", "-03", "2024-xx", "abc-01"}) {
        SCOPED_TRACE(label);
        EXPECT_THROW(MyStats::month_ordinal(QString::fromUtf8(label)), errors::InvalidValue);
    }
}

// The ordinals of `count` consecutive months from the first of `first`.
std::vector<qint64> months(int year, int month, int count)
{
    std::vector<qint64> ordinals;
    for (QDate day(year, month, 1); int(ordinals.size()) < count; day = day.addMonths(1))
        ordinals.push_back(MyStats::month_ordinal(day.toString(QStringLiteral("yyyy-MM"))));
    return ordinals;
}

std::vector<qint64> years(int first, int count)
{
    std::vector<qint64> ordinals;
    for (int year = first; year < first + count; ++year)
        ordinals.push_back(year);
    return ordinals;
}

// The same month of `count` years one after another, as a chart with gaps has them.
std::vector<qint64> sameMonth(int month, int count)
{
    std::vector<qint64> ordinals;
    for (int year = 2000; year < 2000 + count; ++year)
        ordinals.push_back(year * 12 + month - 1);
    return ordinals;
}

// first, first + step, ... up to last.
QList<int> every(int step, int first, int last)
{
    QList<int> positions;
    for (int i = first; i <= last; i += step)
        positions << i;
    return positions;
}

TEST(SparseTicks, LabelsThePeriodsWhoseOrdinalIsAMultipleOfTheStep)
{
    const struct {
        const char* periods;
        std::vector<qint64> ordinals;
        std::span<const int> steps;
        QList<int> positions;
    } cases[] = {
        {"12 months from February 2024", months(2024, 2, 12), MONTH_STEPS, every(1, 0, 11)},
        {"13 months from January 2024", months(2024, 1, 13), MONTH_STEPS, every(2, 0, 12)},
        {"13 months from February 2024", months(2024, 2, 13), MONTH_STEPS, every(2, 1, 11)},
        {"36 months from January 2022", months(2022, 1, 36), MONTH_STEPS, every(3, 0, 33)},
        {"37 months from January 2022", months(2022, 1, 37), MONTH_STEPS, every(6, 0, 36)},
        {"721 months from January 1960", months(1960, 1, 721), MONTH_STEPS, every(60, 0, 720)},
        {"31 years from 2000", years(2000, 31), YEAR_STEPS, every(5, 0, 30)},
        {"13 Januaries", sameMonth(1, 13), MONTH_STEPS, every(1, 0, 12)},
        {"13 Februaries", sameMonth(2, 13), MONTH_STEPS, {}},
        {"no periods", {}, MONTH_STEPS, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.periods);
        EXPECT_EQ(MyStats::sparse_ticks(c.ordinals, c.steps), c.positions);
    }
}

TEST(SparseTicks, TheStepGrowsWithTheCountOfPeriods)
{
    const struct {
        int count;
        std::span<const int> steps;
        int step;
    } cases[] = {
        {2, MONTH_STEPS, 1},    {12, MONTH_STEPS, 1},   {13, MONTH_STEPS, 2},
        {24, MONTH_STEPS, 2},   {25, MONTH_STEPS, 3},   {36, MONTH_STEPS, 3},
        {37, MONTH_STEPS, 6},   {72, MONTH_STEPS, 6},   {73, MONTH_STEPS, 12},
        {144, MONTH_STEPS, 12}, {145, MONTH_STEPS, 24}, {288, MONTH_STEPS, 24},
        {289, MONTH_STEPS, 60}, {720, MONTH_STEPS, 60}, {1000, MONTH_STEPS, 60},
        {12, YEAR_STEPS, 1},    {13, YEAR_STEPS, 2},    {24, YEAR_STEPS, 2},
        {25, YEAR_STEPS, 5},    {60, YEAR_STEPS, 5},    {61, YEAR_STEPS, 10},
        {120, YEAR_STEPS, 10},  {121, YEAR_STEPS, 20},  {240, YEAR_STEPS, 20},
        {241, YEAR_STEPS, 50},  {700, YEAR_STEPS, 50},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " periods");
        const QList<int> ticks = MyStats::sparse_ticks(years(0, c.count), c.steps);
        ASSERT_GE(ticks.size(), 2);
        EXPECT_EQ(ticks[1] - ticks[0], c.step);
    }
}

TEST_F(StatsFixture, PeriodTicksReplaceTheAxisTicks)
{
    MyStats::MyStats& stats = open();
    const std::vector<qint64> ordinals = months(2024, 2, 13);
    QStringList labels;
    for (QDate day(2024, 2, 1); labels.size() < 13; day = day.addMonths(1))
        labels << day.toString(QStringLiteral("yyyy-MM"));
    const chart::Axis& xaxis = canvas()->ax.xaxis;

    stats.setPeriodTicks(labels, ordinals, MONTH_STEPS);
    EXPECT_EQ(xaxis.ticks, (QList<double>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(xaxis.tickLabels,
              (QStringList{"2024-03", "2024-05", "2024-07", "2024-09", "2024-11", "2025-01"}));

    stats.setPeriodTicks({}, {}, YEAR_STEPS);
    EXPECT_EQ(xaxis.ticks, QList<double>());
    EXPECT_EQ(xaxis.tickLabels, QStringList());
}

QList<QDate> dates(int year, std::initializer_list<std::pair<int, int>> monthDays)
{
    QList<QDate> list;
    for (const auto& [month, day] : monthDays)
        list << QDate(year, month, day);
    return list;
}

TEST(Holidays, AreTheStatutoryDaysOffOfTheYearInDateOrder)
{
    const struct {
        int year;
        QList<QDate> holidays;
    } cases[] = {
        {2010, dates(2010, {{1, 1},
                            {4, 4},
                            {4, 5},
                            {5, 1},
                            {5, 3},
                            {5, 23},
                            {6, 3},
                            {8, 15},
                            {11, 1},
                            {11, 11},
                            {12, 25},
                            {12, 26}})},
        {2024, dates(2024, {{1, 1},
                            {1, 6},
                            {3, 31},
                            {4, 1},
                            {5, 1},
                            {5, 3},
                            {5, 19},
                            {5, 30},
                            {8, 15},
                            {11, 1},
                            {11, 11},
                            {12, 25},
                            {12, 26}})},
        {2025, dates(2025, {{1, 1},
                            {1, 6},
                            {4, 20},
                            {4, 21},
                            {5, 1},
                            {5, 3},
                            {6, 8},
                            {6, 19},
                            {8, 15},
                            {11, 1},
                            {11, 11},
                            {12, 24},
                            {12, 25},
                            {12, 26}})},
        {2030, dates(2030, {{1, 1},
                            {1, 6},
                            {4, 21},
                            {4, 22},
                            {5, 1},
                            {5, 3},
                            {6, 9},
                            {6, 20},
                            {8, 15},
                            {11, 1},
                            {11, 11},
                            {12, 24},
                            {12, 25},
                            {12, 26}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.year);
        EXPECT_EQ(MyStats::MyStats::getHolidays(c.year), c.holidays);
    }
}

TEST(Holidays, FollowEasterAsPublished)
{
    // Easter Sunday, as the calendars print it.
    const QList<QDate> easters{
        {2010, 4, 4},  {2011, 4, 24}, {2012, 4, 8},  {2013, 3, 31}, {2014, 4, 20}, {2015, 4, 5},
        {2016, 3, 27}, {2017, 4, 16}, {2018, 4, 1},  {2019, 4, 21}, {2020, 4, 12}, {2021, 4, 4},
        {2022, 4, 17}, {2023, 4, 9},  {2024, 3, 31}, {2025, 4, 20}, {2026, 4, 5},  {2027, 3, 28},
        {2028, 4, 16}, {2029, 4, 1},  {2030, 4, 21}};
    for (const QDate& easter : easters) {
        SCOPED_TRACE(easter.year());
        const QList<QDate> holidays = MyStats::MyStats::getHolidays(easter.year());
        for (const int after : {0, 1, 49, 60})
            EXPECT_TRUE(holidays.contains(easter.addDays(after))) << after << " days after Easter";
        EXPECT_TRUE(std::is_sorted(holidays.begin(), holidays.end()));
    }
}

TEST_F(StatsFixture, WorkingDaysAreWeekdaysLessHolidays)
{
    const struct {
        QDate start;
        QDate end;
        qint64 days;
    } cases[] = {
        {{2025, 4, 18}, {2025, 4, 22}, 2}, // Easter Monday off, Easter on a Sunday
        {{2024, 12, 30}, {2025, 1, 7}, 5}, // two years' holidays
        {{2025, 1, 1}, {2025, 12, 31}, 251},
        {{2024, 1, 1}, {2024, 12, 31}, 252},
        {{2010, 1, 1}, {2010, 12, 31}, 255},
        {{2030, 1, 1}, {2030, 12, 31}, 250},
        {{2010, 1, 1}, {2030, 12, 31}, 5295},
        {{2025, 5, 3}, {2025, 5, 4}, 0}, // 3 May on a Saturday
        {{2025, 9, 1}, {2025, 9, 9}, 7},
        {{2026, 6, 8}, {2026, 6, 8}, 1}, // an ordinary Monday
        {{2026, 6, 4}, {2026, 6, 4}, 0}, // Corpus Christi
        {{2026, 4, 6}, {2026, 4, 6}, 0}, // Easter Monday
        {{2026, 4, 20}, {2026, 4, 20}, 1},
        {{2010, 1, 6}, {2010, 1, 6}, 1}, // Epiphany before it was a day off
        {{2011, 1, 6}, {2011, 1, 6}, 0},
        {{2024, 12, 24}, {2024, 12, 24}, 1}, // Christmas Eve before it was a day off
        {{2025, 12, 24}, {2025, 12, 24}, 0},
        {{2025, 5, 5}, {2025, 5, 1}, 0}, // the end before the start
    };
    MyStats::MyStats& stats = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " to " +
                     c.end.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(stats.get_working_days(c.start, c.end), c.days);
    }
}

TEST_F(StatsFixture, WorkingDaysWriteTheirResultToTheLog)
{
    MyStats::MyStats& stats = open();
    testenv::LogCapture log;
    stats.get_working_days({2025, 4, 18}, {2025, 4, 22});
    stats.get_working_days({2025, 5, 5}, {2025, 5, 1});
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            "INFO Main.main: get_working_days(date_start=2025-04-18, date_end=2025-04-22) = 2",
            "INFO Main.main: get_working_days(date_start=2025-05-05, date_end=2025-05-01) = 0"}));
}

} // namespace
