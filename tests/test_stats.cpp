/*
 * Checks the chart arithmetic in the stats namespace with tables of cases: month numbers, axis
 * label positions, Polish days off, working days, daily income series, and a typed count of
 * periods turned into days. The pieces build on each other: month_ordinal() supplies the periods
 * for the label tests, working_days() must agree with the days off that holidays() lists, and
 * series() takes working_days as an argument for its average. Inputs carry fixed dates, except for
 * span_dates(), which is compared with the real today and needs an open database connection.
 */
#include "Main/stats.h"

#include "Main/errors.h"
#include "support/qtprint.h"

#include <QSqlDatabase>

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <vector>

namespace {

using stats::MONTH_STEPS;
using stats::YEAR_STEPS;

// An ordinal is year * 12 + month - 1, so 2024-01 gives 2024 * 12 + 0 = 24288. December and the
// next January differ by 1, so a year end needs no special case.
TEST(MonthOrdinal, NumbersMonthsOnOneScale)
{
    EXPECT_EQ(stats::month_ordinal(QStringLiteral("2024-01")), 24288);
    EXPECT_EQ(stats::month_ordinal(QStringLiteral("2024-03")), 24290);
    EXPECT_EQ(stats::month_ordinal(QStringLiteral("2024-12")), 24299);
    EXPECT_EQ(stats::month_ordinal(QStringLiteral("2025-01")), 24300);
}

// The text must be exactly a year and a month. A full date is refused rather than cut down to its
// month, and an empty half on either side of the dash is an error, not a zero.
TEST(MonthOrdinal, RefusesATextThatIsNoYearAndMonth)
{
    for (const char* label : {"", "2024", "2024-03-01", "2024-", "-03", "2024-xx", "abc-01"}) {
        SCOPED_TRACE(label);
        EXPECT_THROW(stats::month_ordinal(QString::fromUtf8(label)), errors::InvalidValue);
    }
}

// The ordinals of `count` consecutive months from the first of `first`.
std::vector<qint64> months(int year, int month, int count)
{
    std::vector<qint64> ordinals;
    // The day stays on the 1st, so addMonths() never has to clip it to a shorter month.
    for (QDate day(year, month, 1); int(ordinals.size()) < count; day = day.addMonths(1))
        ordinals.push_back(stats::month_ordinal(day.toString(QStringLiteral("yyyy-MM"))));
    return ordinals;
}

// A year is its own ordinal. With first = 0 the result is a plain run of numbers from 0, which a
// test below also uses with the month steps.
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
    // Neighbouring entries lie 12 apart: January 2000 is 24000, January 2001 is 24012.
    for (int year = 2000; year < 2000 + count; ++year)
        ordinals.push_back(year * 12 + month - 1);
    return ordinals;
}

// first, first + step, ... up to last.
QList<int> every(int step, int first, int last)
{
    // The last value is included only if the step lands on it: every(2, 1, 11) ends at 11, but
    // every(2, 1, 12) would end there too.
    QList<int> positions;
    for (int i = first; i <= last; i += step)
        positions << i;
    return positions;
}

// The step comes from the count of periods, and the result holds positions in the list, not
// ordinals, where the ordinal divides evenly by it. Labels therefore keep to round periods
// wherever the chart begins: 13 months from February 2024 start at 24289 and take step 2, so the
// first label is at position 1, March, with ordinal 24290.
TEST(SparseTicks, LabelsThePeriodsWhoseOrdinalIsAMultipleOfTheStep)
{
    // The lists of Januaries and Februaries both have 13 entries and take step 2, however many
    // years they cover. January ordinals are multiples of 12, so all 13 are labelled; February
    // ordinals are odd, so none is.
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
        EXPECT_EQ(stats::sparse_ticks(c.ordinals, c.steps), c.positions);
    }
}

// The expected steps follow one rule: the smallest step for which count / step is at most 12, or
// the largest step if none fits. So 24 months take 2, 25 take 3, and 1000 stay at 60 although that
// makes 17 labels.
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
        // Ordinal 0 is a multiple of every step, so the first label is at position 0 and the
        // second at the step itself.
        const QList<int> ticks = stats::sparse_ticks(years(0, c.count), c.steps);
        // Ends the test before ticks[1] is read from a list that is too short.
        ASSERT_GE(ticks.size(), 2);
        EXPECT_EQ(ticks[1] - ticks[0], c.step);
    }
}

// The pairs keep their given order, so the tables below must be written in date order.
QList<QDate> dates(int year, std::initializer_list<std::pair<int, int>> monthDays)
{
    QList<QDate> list;
    for (const auto& [month, day] : monthDays)
        list << QDate(year, month, day);
    return list;
}

// Whole lists are compared, so an extra day, a repeated day or a wrong order fails too. The years
// differ in their fixed days: 6 January is absent in 2010, and 24 December is present in 2025 but
// not in 2024.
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
        EXPECT_EQ(stats::holidays(c.year), c.holidays);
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
        const QList<QDate> holidays = stats::holidays(easter.year());
        // These offsets are Easter Sunday, Easter Monday, Pentecost and Corpus Christi. For Easter
        // on 20 April 2025 they give 20 April, 21 April, 8 June and 19 June.
        for (const int after : {0, 1, 49, 60})
            EXPECT_TRUE(holidays.contains(easter.addDays(after))) << after << " days after Easter";
        EXPECT_TRUE(std::is_sorted(holidays.begin(), holidays.end()));
    }
}

// Both ends count, and a holiday on a weekend takes nothing more off. The year 2010 has 261
// weekdays, and 6 of its holidays fall on weekdays, which leaves 255. A reversed range gives 0,
// not a negative count.
TEST(WorkingDays, AreWeekdaysLessHolidays)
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start.toString(Qt::ISODate).toStdString() + " to " +
                     c.end.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(stats::working_days(c.start, c.end), c.days);
    }
}

// The dates of the four kinds are merged in order without repeats, today is added, and a kind with
// no entry on a date gets 0 there. Each values list thus lines up with all_dates by index. The
// average divides the sum over all kinds by the working days from the first date through today.
TEST(Series, AddTodayAndAverageOverTheWorkingDays)
{
    // The range from this Monday to this Tuesday holds 7 working days, the divisor in two rows:
    // (300 + 400) / 7, and (10 + 20 + 30 - 5) / 7, where the negative amount lowers the total.
    const QDate monday(2025, 9, 1);
    const QDate tuesday(2025, 9, 9);
    const struct {
        const char* name;
        stats::KindSeries kinds;
        QDate today;
        QList<QDate> dates;
        std::array<QList<double>, 4> values;
        double avg_income;
    } cases[] = {
        {"nothing: today alone", {}, tuesday, {tuesday}, {{{0}, {0}, {0}, {0}}}, 0},
        {"today added with zeros",
         {{{{monday, 300}}, {}, {{monday.addDays(7), 400}}, {}}},
         tuesday,
         {monday, monday.addDays(7), tuesday},
         {{{300, 0, 0}, {0, 0, 0}, {0, 400, 0}, {0, 0, 0}}},
         700.0 / 7},
        {"kinds merged by date",
         {{{{tuesday, 10}}, {{monday, 20}, {tuesday, 30}}, {}, {{monday, -5}}}},
         tuesday,
         {monday, tuesday},
         {{{0, 10}, {20, 30}, {0, 0}, {-5, 0}}},
         55.0 / 7},
        // No working day from the first date to today: the total itself.
        {"a weekend",
         {{{}, {}, {{QDate(2025, 9, 6), 120}}, {{QDate(2025, 9, 7), 30}}}},
         QDate(2025, 9, 7),
         {QDate(2025, 9, 6), QDate(2025, 9, 7)},
         {{{0, 0}, {0, 0}, {120, 0}, {0, 30}}},
         150},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const stats::StatsSeries drawn = stats::series(c.kinds, c.today, stats::working_days);
        EXPECT_EQ(drawn.all_dates, c.dates);
        EXPECT_EQ(drawn.values, c.values);
        // A quotient such as 55 / 7 has no exact double, so this comparison allows a few units in
        // the last place.
        EXPECT_DOUBLE_EQ(drawn.avg_income, c.avg_income);
    }
}

// The current month or year is the first period counted, so n periods begin n - 1 periods back, on
// the first day of that one. Five months on 15 May 2025 begin on 1 January and give 31 + 28 + 31 +
// 30 + 15 = 135 days. A count of days comes back as it is.
TEST(StatsSpan, TurnsACountOfPeriodsIntoDays)
{
    const QString MONTHS = QStringLiteral("miesięczne");
    const QString YEARS = QStringLiteral("roczne");
    const QString DAYS = QStringLiteral("dzienne");
    // Zero and negative counts are valid and put the first day after today: 0 months on 15 May
    // 2025 start on 1 June, so days is -17 + 1 = -16. The count 24289 reaches the earliest month:
    // 24300 - 24288 = 12, January of year 1.
    const struct {
        QString period;
        const char* count;
        QDate today;
        QDate first; // the span's first day
    } cases[] = {
        {MONTHS, "1", {2025, 5, 15}, {2025, 5, 1}},
        {MONTHS, "5", {2025, 5, 15}, {2025, 1, 1}},
        {MONTHS, "12", {2025, 12, 31}, {2025, 1, 1}},
        {MONTHS, "13", {2025, 5, 15}, {2024, 5, 1}},
        {MONTHS, "4", {2025, 3, 10}, {2024, 12, 1}},
        {MONTHS, "25", {2025, 1, 1}, {2023, 1, 1}},
        {MONTHS, " +2 ", {2024, 3, 1}, {2024, 2, 1}},
        {MONTHS, "0", {2025, 5, 15}, {2025, 6, 1}}, // no day at all
        {MONTHS, "-11", {2025, 5, 15}, {2026, 5, 1}},
        {MONTHS, "24289", {2025, 1, 31}, {1, 1, 1}},
        {YEARS, "1", {2025, 9, 9}, {2025, 1, 1}},
        {YEARS, "2", {2025, 9, 9}, {2024, 1, 1}},
        {YEARS, "2025", {2025, 9, 9}, {1, 1, 1}},
        {DAYS, "60", {2025, 9, 9}, {2025, 7, 12}},
        {DAYS, "\t-3\n", {2025, 9, 9}, {2025, 9, 13}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.period.toStdString() + " " + c.count);
        const stats::StatsSpan span =
            stats::stats_span(c.period, QString::fromUtf8(c.count), c.today);
        ASSERT_TRUE(span.days.has_value());
        // The + 1 counts today itself, so a span that starts today is 1 day long.
        EXPECT_EQ(*span.days, c.first.daysTo(c.today) + 1);
    }
}

// A span of months or years must begin in the years 1 to 9999. September 2025 is ordinal 24308, so
// 24298 months would begin at 11, in year 0, and -7974 years would begin in 10000. Counts at the
// edge of qint64 are here because the subtraction could overflow before a range check.
TEST(StatsSpan, RefusesWhatIsNoWholeNumberOrNoYearOfTheCalendar)
{
    const QDate today(2025, 9, 9);
    const struct {
        const char* period;
        const char* count;
    } cases[] = {
        {"dzienne", "abc"},
        {"miesięczne", "2.5"},
        {"dzienne", ""},
        {"dzienne", "  "},
        {"dzienne", "1_000"},
        {"dzienne", "1e3"},
        {"dzienne", "--1"},
        {"dzienne", "١٢"},
        {"dzienne", "9223372036854775808"},
        {"roczne", "2026"},
        {"roczne", "-7974"},
        {"roczne", "-9223372036854775808"},
        {"miesięczne", "24310"},
        {"miesięczne", "24298"},
        {"miesięczne", "-96000"},
        {"miesięczne", "9223372036854775807"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.period) + " " + c.count);
        EXPECT_FALSE(
            stats::stats_span(QString::fromUtf8(c.period), QString::fromUtf8(c.count), today)
                .days.has_value());
    }
    // A count of days has no calendar limit, so even the largest qint64 is returned unchanged.
    EXPECT_EQ(*stats::stats_span(u"dzienne"_qs, u"9223372036854775807"_qs, today).days,
              std::numeric_limits<qint64>::max());
    // The last year accepted: 2025 + 7973 + 1 = 9999. That first day lies after today, so the
    // distance is negated and days is negative.
    EXPECT_EQ(*stats::stats_span(u"roczne"_qs, u"-7973"_qs, today).days,
              today.daysTo({9999, 1, 1}) * -1 + 1);
}

TEST(StatsSpan, NamesTheUnitOfTheCount)
{
    const QDate today(2025, 9, 9);
    // The label depends on the period alone and is set even when the count cannot be read.
    for (const char* count : {"3", "abc"}) {
        EXPECT_EQ(stats::stats_span(u"miesięczne"_qs, QString::fromUtf8(count), today).label,
                  u"ilość miesięcy:"_qs);
        EXPECT_EQ(stats::stats_span(u"roczne"_qs, QString::fromUtf8(count), today).label,
                  u"ilość lat:"_qs);
        EXPECT_EQ(stats::stats_span(u"dzienne"_qs, QString::fromUtf8(count), today).label,
                  u"ilość dni:"_qs);
    }
}

// A span of 60 days includes today and so starts 59 days ago; first_excluded is the day before
// that, 60 days ago. With 0 days, today itself is excluded.
TEST(SpanDates, AreTodayAndTheDayBeforeTheSpanAsSqlCountsThem)
{
    {
        // Without a name, addDatabase() registers the default connection. The inner block destroys
        // this handle before removeDatabase() runs, because Qt expects no QSqlDatabase object to
        // be using a connection that is removed.
        QSqlDatabase memory = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        memory.setDatabaseName(QStringLiteral(":memory:"));
        ASSERT_TRUE(memory.open());
        const QString today = stats::today().toString(Qt::ISODate);
        const struct {
            qint64 days;
            QVariant first_excluded;
        } cases[] = {
            {60, stats::today().addDays(-60).toString(Qt::ISODate)},
            {1, stats::today().addDays(-1).toString(Qt::ISODate)},
            {0, today},
            // Counts SQL cannot count reach no order.
            {-5, QVariant()},
            {1000000000, QVariant()},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.days);
            const stats::SpanDates span = stats::span_dates(c.days);
            EXPECT_EQ(span.today.toString(), today);
            // A null QVariant also converts to an empty string, so comparing the texts alone would
            // not tell a missing date from an empty one.
            EXPECT_EQ(span.first_excluded.isNull(), c.first_excluded.isNull());
            EXPECT_EQ(span.first_excluded.toString(), c.first_excluded.toString());
        }
    }
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

} // namespace
