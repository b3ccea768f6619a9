/*
 * Checks the statistics from the SQL figures up to the tab's controls. Tests write customers and
 * orders dated relative to today, and they do it before the window is opened, because opening it
 * already queries and draws. The first groups build their own MyStats on that window and call its
 * methods directly; the chart drawn on the canvas is flattened to text and compared as a whole.
 * The Refresh group leaves that object empty and works the combo boxes and the count field, so the
 * window's own statistics object does the work. Both the canvas and the list table use one scroll
 * area, whose current widget tells which of them is shown.
 */
#include "Main/MyStats.h"

#include "Main/db.h"
#include "Main/gui/matplotWidgetFile.h"
#include "Main/pycompat.h"
#include "Main/stats.h"
#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/logcapture.h"

#include "ui_wiklor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QScrollArea>
#include <QTest>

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

// Amounts are text because the columns are written as text: "50%" and "14.5" have to reach the
// code under test unparsed. A negative day lies in the past, a positive one after today.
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
    // A null pointer becomes an invalid QVariant, which is bound as NULL, while "" stays an empty
    // string. The cases need both, since a customer's kind can be missing either way.
    static QVariant text(const char* value)
    {
        return value ? QVariant(QString::fromUtf8(value)) : QVariant();
    }

    // Customers go in first so that the orders can refer to them. Order ids count up from 1 in the
    // sequence given, so a test that inserts a further order itself has to pick an id beyond
    // those.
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

    // The window has to exist before MyStats is built on its pointer. Calling this again replaces
    // the earlier MyStats, so a reference returned before is no longer valid.
    MyStats::MyStats& open()
    {
        openWindow();
        stats.emplace(window.get());
        return *stats;
    }

    QScrollArea* scrollArea() const { return window->ui->statsWidget->scrollArea; }
    MplCanvas* canvas() const { return window->ui->statsWidget->canvas; }

    // Gives nullptr while the canvas sits in the scroll area, because the cast fails for anything
    // but a table widget.
    QTableWidget* shownTable() const { return qobject_cast<QTableWidget*>(scrollArea()->widget()); }

    // The full texts of every row of the table in the chart's place.
    QList<QStringList> listRows() const
    {
        QList<QStringList> rows;
        const QTableWidget* table = shownTable();
        // A missing table and a table without rows both give an empty list; a test that must tell
        // them apart checks shownTable() first.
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

    // Optional because it can be built only once the window is there. As a member of the derived
    // fixture it is destroyed before the inherited members.
    std::optional<MyStats::MyStats> stats;
};

// Per kind, the amounts by days from today.
using Series = std::array<std::map<int, double>, CUSTOMER_TYPES.size()>;

// Replaces dates by their distance from today, so that expected values can be written as
// constants: yesterday becomes -1. The position in the array, which stands for the kind, is kept.
Series byDay(const stats::KindSeries& series)
{
    Series days;
    for (size_t kind = 0; kind < series.size(); ++kind) {
        for (const auto& [date, amount] : series[kind])
            days[kind][int(today().daysTo(date))] = amount;
    }
    return days;
}

// The values index the per-kind arrays, so their order has to be that of CUSTOMER_TYPES.
enum Kind { ORGAN, BIURO, FIRMA, OSOBA };

// Fills one kind and leaves the others as empty maps, which is how a kind without orders is
// expected: no entry, rather than an entry of 0.
Series series(Kind kind, std::map<int, double> amounts)
{
    Series all;
    all[kind] = std::move(amounts);
    return all;
}

// One set of rows with the results expected from three methods, so that a case also shows where
// the three treat the same order differently.
struct FiguresCase {
    const char* name;
    std::vector<Customer> customers;
    std::vector<Order> orders;
    // Whole amounts, with the fraction cut off. An empty value means that no kind has an entry.
    Series series;
    // The author's costs: author_tax read as a percentage of the price, with or without the
    // percent sign. "10" on a price of 200 gives 20.
    double costs;
    // Name, income and profit as the table shows them, with two decimals and a comma. Nothing is
    // cut to whole amounts here.
    QList<QStringList> list;
};

// GoogleTest finds this overload by the argument's type and uses it in failure messages; without
// it the struct would be printed as raw bytes.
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
    // The list is not returned but placed in the scroll area, from where listRows() reads it back.
    stats.statsList(60);
    EXPECT_EQ(listRows(), c.list);
}

const Customer NOWAK_FIRMA{1, "Nowak", "Firma"};

// Profit is (price - expenses) * 0.82: (100 - 20) * 0.82 = 65.60, drawn as 65. Cutting follows the
// sum for a day and spelling: 65.60 + 32.80 = 98.40 gives 98, but "Firma" and "firma" are summed
// apart and give 65 + 32 = 97. A loss of -3.69 becomes -3, not -4. Author's costs do not lower the
// profit: 1000 still yields 820. A span of 60 days includes today, so day -59 is in and day -60 is
// out; its 500 of costs must not appear either.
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

// The factor is 1 - tax / 100, with a comma accepted as the decimal sign: "12,5" gives 0.875.
// Empty, unreadable and NULL values fall back to 18 percent, whereas "0" is a real rate and gives
// 1.0.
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
        // The rate is stored before open(), which builds a new MyStats for each case; the object
        // of the previous case is not asked again.
        sql("update translator set default_tax = ?", {c.default_tax});
        EXPECT_DOUBLE_EQ(open().tax, c.factor);
    }
}

TEST_F(StatsFixture, ADatabaseErrorIsShownByTheSeriesAlone)
{
    write({NOWAK_FIRMA}, {{1, 0, "1000", nullptr, "50"}});
    MyStats::MyStats& stats = open();
    // Renaming the table makes the later statements fail. It has to come after open(), since the
    // window draws its statistics at the start and would fail there already.
    db::exec_query(QStringLiteral("alter table translation rename to moved"));
    testenv::MessageRecorder boxes;

    // The costs are asked for first, while no message has been recorded, so that the empty
    // recorder proves this method silent.
    EXPECT_EQ(stats.calcTaxExpenses(60), 0.0);
    EXPECT_EQ(boxes.lines(), QStringList());

    EXPECT_EQ(byDay(stats.getStats(60)), Series());
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: no such table: translation")});

    // On a failure the list still takes its place, with its three columns and no rows, and the
    // count of messages stays at the one that getStats() caused.
    stats.statsList(60);
    ASSERT_NE(shownTable(), nullptr);
    EXPECT_EQ(shownTable()->rowCount(), 0);
    EXPECT_EQ(shownTable()->columnCount(), 3);
    EXPECT_EQ(boxes.lines().size(), 1);
}

// The two customers named Kowalski share a row: income 1000 + 500 = 1500, profit 1000 + (500 -
// 265.433) = 1234.567, shown as 1234,57. That row comes before the long name, whose income of 3000
// is higher but whose profit is 1000, so the order cannot come from the income.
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
    // Row 1 holds the long name, which does not fit the column width checked above and has to
    // wrap.
    EXPECT_GT(table->rowHeight(1), table->rowHeight(0)) << "a long name takes more lines";
}

// QScrollArea::setWidget() deletes the widget it held before. The canvas therefore has to be taken
// out before a table goes in, and window->old_canvas keeps it reachable until it is put back.
TEST_F(StatsFixture, TheCanvasOutsideTheScrollAreaLivesAndDiesWithTheWindow)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}});
    MyStats::MyStats& stats = open();
    // A QPointer turns null when its object is destroyed, which lets the test observe a deletion
    // without touching freed memory.
    const QPointer<MplCanvas> chart = canvas();

    stats.statsList(60);
    EXPECT_EQ(window->old_canvas, chart.data());
    // Having statsWidget as its parent is what makes the canvas be destroyed with the window while
    // it is outside the scroll area.
    EXPECT_EQ(chart->parent(), window->ui->statsWidget);
    EXPECT_FALSE(chart->isVisibleTo(window->ui->statsWidget));

    // A list made again while the first is shown replaces it; the canvas stays aside.
    QPointer<QWidget> first = shownTable();
    stats.statsList(60);
    // The second call must not mistake the table for the canvas: the table is deleted, and
    // old_canvas still has to name the chart.
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(window->old_canvas, chart.data());

    // A refresh puts the canvas back, which discards the table; then a new list.
    first = shownTable();
    // Does by hand what a refresh does when it goes from the list back to a chart.
    scrollArea()->setWidget(window->old_canvas);
    EXPECT_TRUE(first.isNull());
    stats.statsList(60);
    EXPECT_EQ(window->old_canvas, chart.data());
    EXPECT_EQ(listRows(), (QList<QStringList>{{"Nowak", "100,00", "82,00"}}));

    // The connection is closed before the window is destroyed; the canvas, still set aside at this
    // point, has to go with it.
    window->closeConnection();
    window.reset();
    EXPECT_TRUE(chart.isNull());
}

// Thirteen months from 2024-02 to 2025-02 have the positions 0 to 12. Every second month gets a
// tick, and the ticks start at position 1, March, not at the first label: they follow the calendar
// given by the ordinals, so that January is among them.
TEST_F(StatsFixture, PeriodTicksReplaceTheAxisTicks)
{
    MyStats::MyStats& stats = open();
    QStringList labels;
    std::vector<qint64> ordinals;
    for (QDate day(2024, 2, 1); labels.size() < 13; day = day.addMonths(1)) {
        labels << day.toString(QStringLiteral("yyyy-MM"));
        ordinals.push_back(MyStats::month_ordinal(labels.last()));
    }
    const chart::Axis& xaxis = canvas()->ax.xaxis;

    stats.setPeriodTicks(labels, ordinals, MONTH_STEPS);
    EXPECT_EQ(xaxis.ticks, (QList<double>{1, 3, 5, 7, 9, 11}));
    EXPECT_EQ(xaxis.tickLabels,
              (QStringList{"2024-03", "2024-05", "2024-07", "2024-09", "2024-11", "2025-01"}));

    // Empty input has to remove the ticks set by the call before, not leave them standing.
    stats.setPeriodTicks({}, {}, YEAR_STEPS);
    // Qt compares two empty lists of numbers with memcmp of a null pointer.
    EXPECT_TRUE(xaxis.ticks.isEmpty());
    EXPECT_EQ(xaxis.tickLabels, QStringList());
}

// At debug level only: every save refreshes the statistics.
TEST_F(StatsFixture, WorkingDaysWriteTheirResultToTheDebugLog)
{
    // Both ends of the range count. From Friday 18 to Tuesday 22 April 2025 the weekend and Easter
    // Monday drop out, which leaves 2 days. A start after the end gives 0.
    MyStats::MyStats& stats = open();
    {
        // This capture ends with its block, so the one at debug level below starts without it.
        testenv::LogCapture log;
        stats.get_working_days({2025, 4, 18}, {2025, 4, 22});
        EXPECT_EQ(log.lines(), QStringList());
    }
    testenv::LogCapture log(logs::Level::Debug);
    stats.get_working_days({2025, 4, 18}, {2025, 4, 22});
    stats.get_working_days({2025, 5, 5}, {2025, 5, 1});
    EXPECT_EQ(
        log.lines(),
        (QStringList{
            "DEBUG Main.main: get_working_days(date_start=2025-04-18, date_end=2025-04-22) = 2",
            "DEBUG Main.main: get_working_days(date_start=2025-05-05, date_end=2025-05-01) = 0"}));
}

// What the plot area shows, one text per element: each series as its
// colour and "x:height@bottom" per bar (a date axis gives x as MM-dd), the
// title, the legend's entries with their patch colours, and the x ticks.
struct Drawn {
    QStringList bars;
    QString title;
    QStringList legend;
    QStringList ticks;

    // Compares the four members in turn, so a single expectation covers the whole plot and also
    // catches leftovers that a test does not name.
    bool operator==(const Drawn&) const = default;
};

void PrintTo(const Drawn& drawn, std::ostream* os)
{
    *os << "bars {" << drawn.bars.join(QStringLiteral(" | ")).toStdString() << "} title {"
        << drawn.title.toStdString() << "} legend {" << drawn.legend.join(u',').toStdString()
        << "} ticks {" << drawn.ticks.join(u',').toStdString() << '}';
}

// Twelve significant digits hide the rounding noise of binary sums: 0.1 + 0.2 is written as 0.3,
// and whole numbers appear without decimals.
QString number(double value)
{
    return QString::number(value, 'g', 12);
}

// Reads the chart's model, not its pixels, so the result does not depend on fonts or on the size
// of the widget. Heights and bottoms are indexed by the positions in x, so the three lists of a
// series must be equally long.
Drawn drawnOn(const chart::Axes& ax)
{
    Drawn drawn{{}, ax.title.text, {}, {}};
    for (const chart::Bars& series : ax.bars) {
        QStringList bars{series.color.name()};
        for (qsizetype i = 0; i < series.x.size(); ++i) {
            // On a date axis x is a Julian day number; on the others it is the position of the
            // month or year, counted from 0.
            const QString x = ax.xaxis.dateTicks
                                  ? QDate::fromJulianDay(qint64(series.x[i])).toString("MM-dd")
                                  : number(series.x[i]);
            bars << x + u':' + number(series.heights[i]) + u'@' + number(series.bottoms[i]);
        }
        drawn.bars << bars.join(u' ');
    }
    if (ax.legend) {
        for (qsizetype i = 0; i < ax.legend->texts.size(); ++i)
            drawn.legend << ax.legend->texts[i].text + u' ' + ax.legend->handles.value(i).name();
    }
    // value() gives an empty text for a label that is missing, so a shortage of labels shows up as
    // a difference in the texts instead of an index out of range.
    for (qsizetype i = 0; i < ax.xaxis.ticks.size(); ++i)
        drawn.ticks << number(ax.xaxis.ticks[i]) + u'=' + ax.xaxis.tickLabels.value(i);
    return drawn;
}

using Chart = void (MyStats::MyStats::*)(const QList<QDate>&, const QList<double>&,
                                         const QList<double>&, const QList<double>&,
                                         const QList<double>&, double);

// The inputs of one chart method and the plot expected from them.
struct ChartCase {
    const char* name;
    Chart chart;
    QList<QDate> dates;
    // One list per kind, in the order organ, biuro, firma, osoba; each runs parallel to dates.
    std::array<QList<double>, 4> values;
    // Reaches the title of the daily charts alone. The monthly and yearly ones work out their own
    // mean, and their cases pass 999 so that a use of this value would show.
    double avg_income;
    Drawn drawn;
};

// The colours of the four kinds in their order. Brown serves a second time as the colour of the
// bars in the charts of totals.
const QString BROWN = QStringLiteral("#a52a2a");
const QString ORANGE = QStringLiteral("#ffa500");
const QString CYAN = QStringLiteral("#00ffff");
const QString YELLOW = QStringLiteral("#ffff00");
const QString DAILY =
    QStringLiteral("Średni dzienny (bez dni ustawowo wolnych od pracy) dochód netto: ");
const QString MONTHLY = QStringLiteral("Średni miesięczny dochód netto: ");
const QString YEARLY = QStringLiteral("Średni roczny dochód netto: ");

// Builds the four legend entries as drawnOn() writes them, with the patch colour last. The shares
// are given as text so that their rounding is compared as well.
QStringList shares(const char* organ, const char* biuro, const char* firma, const char* osoba)
{
    const auto entry = [](const char* kind, const char* share, const QString& colour) {
        // The percent sign after %2 is followed by a space, so arg() does not take it for a place
        // marker and it stays in the text.
        return QStringLiteral("%1 %2% %3").arg(QLatin1String(kind), QLatin1String(share), colour);
    };
    return {entry("organ", organ, BROWN), entry("biuro", biuro, ORANGE),
            entry("firma", firma, CYAN), entry("osoba", osoba, YELLOW)};
}

// Spreads the array over the four separate parameters that the chart methods take and calls the
// chosen one through its member pointer.
void draw(MyStats::MyStats& stats, Chart chart, const QList<QDate>& dates,
          const std::array<QList<double>, 4>& values, double avg_income)
{
    (stats.*chart)(dates, values[0], values[1], values[2], values[3], avg_income);
}

class Charts : public StatsFixture, public testing::WithParamInterface<ChartCase> {};

TEST_P(Charts, DrawTheirBarsTitleLegendAndTicks)
{
    const ChartCase& c = GetParam();
    MyStats::MyStats& stats = open();
    draw(stats, c.chart, c.dates, c.values, c.avg_income);
    const chart::Axes& ax = canvas()->ax;
    EXPECT_EQ(drawnOn(ax), c.drawn);
    EXPECT_EQ(ax.xaxis.labelRotation, 45);
    EXPECT_TRUE(ax.grid);
    // Only the two daily methods use a date axis; the others place their bars at numbered
    // positions with labels of their own.
    const bool daily =
        c.chart == &MyStats::MyStats::statsGeneral || c.chart == &MyStats::MyStats::statsDaily;
    // This stops the test on a mismatch, because the lines below read the optional.
    ASSERT_EQ(ax.xaxis.dateTicks.has_value(), daily);
    if (daily) {
        EXPECT_EQ(ax.xaxis.dateTicks->minticks, 3);
        EXPECT_EQ(ax.xaxis.dateTicks->maxticks, 12);
    }
    for (const chart::Bars& series : ax.bars)
        EXPECT_EQ(series.width, MyStats::BAR_WIDTH);
}

// In DailyStacks the second day runs 0, -20, 30, 5: firma starts at -20 and osoba at -20 + 30 =
// 10. Its shares are of the total 175, so organ has 100 / 175 = 57.1 percent. In MonthlyStacks
// January sums to 37 and March to 41, with a mean of 39; February has no date and neither gets a
// bar nor lowers the mean. YearlyStacks passes over 2024 likewise: (1000 + 1469) / 2 = 1234.50.
INSTANTIATE_TEST_SUITE_P(
    Stats, Charts,
    testing::Values(
        // A negative value hangs below its base; the stack goes on from there.
        ChartCase{"DailyStacks",
                  &MyStats::MyStats::statsDaily,
                  {{2025, 9, 1}, {2025, 9, 2}},
                  {{{100, 0}, {50, -20}, {0, 30}, {10, 5}}},
                  1234.5,
                  {{BROWN + " 09-01:100@0 09-02:0@0", ORANGE + " 09-01:50@100 09-02:-20@0",
                    CYAN + " 09-01:0@150 09-02:30@-20", YELLOW + " 09-01:10@150 09-02:5@10"},
                   DAILY + "1234.50 PLN.",
                   shares("57.1", "17.1", "17.1", "8.6"),
                   {}}},
        ChartCase{"DailyTotals",
                  &MyStats::MyStats::statsGeneral,
                  {{2025, 9, 1}, {2025, 9, 2}},
                  {{{100, 0}, {50, -20}, {0, 30}, {10, 5}}},
                  -3.5,
                  {{BROWN + " 09-01:160@0 09-02:15@0"}, DAILY + "-3.50 PLN.", {}, {}}},
        // January and March: two bars side by side, the mean of the two.
        ChartCase{"MonthlyStacks",
                  &MyStats::MyStats::statsMonthly,
                  {{2024, 1, 5}, {2024, 1, 20}, {2024, 3, 2}},
                  {{{10, 20, 40}, {0, 5, 0}, {0, 0, 0}, {1, 1, 1}}},
                  999,
                  {{BROWN + " 0:30@0 1:40@0", ORANGE + " 0:5@30 1:0@40", CYAN + " 0:0@35 1:0@40",
                    YELLOW + " 0:2@35 1:1@40"},
                   MONTHLY + "39.00 PLN.",
                   shares("89.7", "6.4", "0.0", "3.8"),
                   {"0=2024-01", "1=2024-03"}}},
        ChartCase{
            "MonthlyTotalsAcrossTheYear",
            &MyStats::MyStats::statsGeneralMonthly,
            {{2023, 12, 31}, {2024, 1, 1}},
            {{{100, 0}, {0, 50}, {0, 0}, {0, 0}}},
            999,
            {{BROWN + " 0:100@0 1:50@0"}, MONTHLY + "75.00 PLN.", {}, {"0=2023-12", "1=2024-01"}}},
        ChartCase{"YearlyStacks",
                  &MyStats::MyStats::statsYearly,
                  {{2023, 6, 1}, {2025, 2, 2}},
                  {{{1000, 0}, {0, 1469}, {0, 0}, {0, 0}}},
                  999,
                  {{BROWN + " 0:1000@0 1:0@0", ORANGE + " 0:0@1000 1:1469@0",
                    CYAN + " 0:0@1000 1:0@1469", YELLOW + " 0:0@1000 1:0@1469"},
                   YEARLY + "1234.50 PLN.",
                   shares("40.5", "59.5", "0.0", "0.0"),
                   {"0=2023", "1=2025"}}},
        // Today alone, with nothing earned: a bar of 0 that counts in the mean.
        ChartCase{"YearlyTotalsOfADayOfNothing",
                  &MyStats::MyStats::statsGeneralYearly,
                  {{2025, 9, 9}},
                  {{{0}, {0}, {0}, {0}}},
                  999,
                  {{BROWN + " 0:0@0"}, YEARLY + "0.00 PLN.", {}, {"0=2025"}}}),
    [](const testing::TestParamInfo<ChartCase>& info) { return info.param.name; });

// A share is the kind's sum divided by the sum of the four. 49 of 400 is 12.25 percent and becomes
// 12.2, while 351 of 400 is 87.75 and becomes 87.8. With a loss the shares leave the range of 0 to
// 100: -42 of 1000 is -4.2, and the other kind gets 104.2. A total of 0, even one made of 100 and
// -100, leaves out the percentages, as there is nothing to divide by.
TEST_F(StatsFixture, TheLegendShowsEachKindsShareOfTheIncome)
{
    const struct {
        std::array<double, 4> income;
        QStringList legend;
    } cases[] = {
        {{100, 100, 100, 0}, shares("33.3", "33.3", "33.3", "0.0")},
        {{0, 0, 0, 250}, shares("0.0", "0.0", "0.0", "100.0")},
        {{49, 351, 0, 0}, shares("12.2", "87.8", "0.0", "0.0")}, // ties go to the even digit
        {{-42, 1042, 0, 0}, shares("-4.2", "104.2", "0.0", "0.0")},
        // No total to take shares of: the kinds alone.
        {{0, 0, 0, 0}, {"organ " + BROWN, "biuro " + ORANGE, "firma " + CYAN, "osoba " + YELLOW}},
        {{100, -100, 0, 0},
         {"organ " + BROWN, "biuro " + ORANGE, "firma " + CYAN, "osoba " + YELLOW}},
    };
    MyStats::MyStats& stats = open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.legend.join(u',').toStdString());
        // The three stacked charts must agree on the legend, whatever period they group by.
        for (const Chart chart : {&MyStats::MyStats::statsDaily, &MyStats::MyStats::statsMonthly,
                                  &MyStats::MyStats::statsYearly}) {
            // The income split over two days, so the shares are of the whole span.
            draw(stats, chart, {{2025, 9, 1}, {2025, 9, 2}},
                 {{{c.income[0] / 2, c.income[0] / 2},
                   {c.income[1], 0},
                   {0, c.income[2]},
                   {c.income[3] / 2, c.income[3] / 2}}},
                 0);
            EXPECT_EQ(drawnOn(canvas()->ax).legend, c.legend);
        }
    }
}

// The charts are drawn one after another on the same axes, so each has to clear what it does not
// set itself. The pairs are chosen for that: a monthly chart leaves a legend and labelled ticks,
// which the daily totals must not show, and a daily chart leaves a date axis, which the yearly
// totals must drop.
TEST_F(StatsFixture, EachChartKeepsNothingOfTheOneBefore)
{
    MyStats::MyStats& stats = open();
    const QList<QDate> dates{{2024, 1, 5}, {2024, 3, 2}};
    const std::array<QList<double>, 4> values{{{10, 20}, {5, 0}, {0, 0}, {1, 1}}};
    const chart::Axes& ax = canvas()->ax;

    draw(stats, &MyStats::MyStats::statsMonthly, dates, values, 0);
    draw(stats, &MyStats::MyStats::statsGeneral, dates, values, 7);
    EXPECT_EQ(drawnOn(ax),
              (Drawn{{BROWN + " 01-05:16@0 03-02:21@0"}, DAILY + "7.00 PLN.", {}, {}}));

    draw(stats, &MyStats::MyStats::statsDaily, dates, values, 0);
    // Both dates lie in 2024, so they make one bar: (10 + 5 + 0 + 1) + (20 + 0 + 0 + 1) = 37,
    // which is also the mean.
    draw(stats, &MyStats::MyStats::statsGeneralYearly, dates, values, 0);
    EXPECT_FALSE(ax.xaxis.dateTicks.has_value());
    EXPECT_EQ(drawnOn(ax), (Drawn{{BROWN + " 0:37@0"}, YEARLY + "37.00 PLN.", {}, {"0=2024"}}));
}

// The statistics tab of a window, driven through its controls.
class Refresh : public StatsFixture {
protected:
    // Does not call open(), so the fixture's stats stays empty here. The fixed size gives the plot
    // the same room in every test.
    void openTab()
    {
        openWindow();
        window->ui->statsWidget->resize(900, 500);
    }

    // In a box that is not editable this selects the item with that text and does nothing when
    // there is none. The tab refreshes on a change of the choice, so choosing the current item
    // again draws nothing.
    void choose(QComboBox* box, const char* text) { box->setCurrentText(QString::fromUtf8(text)); }
    // Setting the text alone does not refresh the tab; the Return key makes the new count take
    // effect.
    void type(const char* count)
    {
        window->ui->statsDays->setText(QString::fromUtf8(count));
        QTest::keyClick(window->ui->statsDays, Qt::Key_Return);
    }

    QComboBox* period() const { return window->ui->statsPeriodComboBox; }
    QComboBox* kind() const { return window->ui->statsTypeComboBox; }
    QString costs() const { return window->ui->taxExpenses->text(); }
    QString title() const { return canvas()->ax.title.text; }
};

TEST_F(Refresh, AtStartTheTabShowsTheDailyTotalsOfSixtyDays)
{
    // The order of day -60 lies just outside the default span; its 1000 would show in the bars and
    // in the mean if the span were a day too long.
    write({NOWAK_FIRMA}, {{1, 0, "100"}, {1, -59, "200", nullptr, "10%"}, {1, -60, "1000"}});
    testenv::LogCapture log;
    openTab();
    EXPECT_EQ(log.lines().filter(u"get_working_days"_qs), QStringList()) << "a debug line";

    EXPECT_EQ(drawnOn(canvas()->ax).bars,
              QStringList{BROWN + u' ' + today().addDays(-59).toString("MM-dd") + ":164@0 " +
                          today().toString("MM-dd") + ":82@0"});
    // The mean divides 164 + 82 = 246 by the working days of the whole span, including those
    // without an order. Their number changes with the day of the run, so it is computed here.
    const double working_days = double(stats::working_days(today().addDays(-59), today()));
    EXPECT_EQ(title(), DAILY + pycompat::format_fixed(246 / working_days, 2) + " PLN.");
    EXPECT_EQ(costs(), u"Sumaryczne koszty uzyskania przychodu: 20,00     "_qs);
    EXPECT_EQ(window->statsDays, 60);
}

TEST_F(Refresh, TheControlsChooseTheChartAndTheSpan)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}, {1, -40, "50"}});
    openTab();
    choose(kind(), "szczegółowe");
    EXPECT_EQ(window->statsType, u"szczegółowe"_qs);
    EXPECT_TRUE(canvas()->ax.legend.has_value());
    EXPECT_TRUE(title().startsWith(DAILY));

    // The current month counts as the first, so 60 months begin on the first day of the month 59
    // months back, and statsDays holds that span in days with both ends included.
    choose(period(), "miesięczne");
    EXPECT_EQ(window->statsPeriod, u"miesięczne"_qs);
    EXPECT_EQ(window->ui->periodsLabel->text(), u"ilość miesięcy:"_qs);
    // The count still reads 60, now as months.
    EXPECT_EQ(
        window->statsDays,
        QDate(today().addMonths(-59).year(), today().addMonths(-59).month(), 1).daysTo(today()) +
            1);
    EXPECT_TRUE(title().startsWith(MONTHLY));

    // One month means the current one up to today, so its length in days equals the day of the
    // month.
    type("1");
    EXPECT_EQ(window->statsDays, today().day());
    EXPECT_EQ(drawnOn(canvas()->ax).ticks, QStringList{u"0="_qs + today().toString("yyyy-MM")});

    choose(period(), "roczne");
    type("2");
    EXPECT_EQ(window->ui->periodsLabel->text(), u"ilość lat:"_qs);
    // Two years are last year from 1 January and this year up to today.
    EXPECT_EQ(window->statsDays, QDate(today().year() - 1, 1, 1).daysTo(today()) + 1);
    EXPECT_TRUE(title().startsWith(YEARLY));

    choose(period(), "dzienne");
    choose(kind(), "ogólne");
    // Ten days leave out the order of 40 days ago, so one bar remains: 100 * 0.82 = 82.
    type("10");
    EXPECT_EQ(window->ui->periodsLabel->text(), u"ilość dni:"_qs);
    EXPECT_EQ(window->statsDays, 10);
    EXPECT_EQ(drawnOn(canvas()->ax).bars,
              QStringList{BROWN + u' ' + today().toString("MM-dd") + ":82@0"});
}

// A count is refused when it is not a whole number or reaches too far back. The chosen period is
// taken over all the same; the span in days and the drawing stay as they were.
TEST_F(Refresh, ACountThatGivesNoSpanIsRefusedAndKeepsTheSpan)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}});
    openTab();
    const Drawn before = drawnOn(canvas()->ax);
    const struct {
        const char* count;
        const char* period;
    } cases[] = {{"abc", "miesięczne"},
                 {"2.5", "miesięczne"},
                 {"", "roczne"},
                 {"10001", "roczne"},
                 {"200000", "miesięczne"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.count);
        testenv::MessageRecorder boxes;
        // The text alone brings up no message; the choice of the period that follows reads it and
        // reports it once.
        window->ui->statsDays->setText(QString::fromUtf8(c.count));
        choose(period(), c.period);
        EXPECT_EQ(boxes.lines(), QStringList{u"Błąd: Niepoprawna ilość okresów!"_qs});
        EXPECT_EQ(window->statsPeriod, QString::fromUtf8(c.period));
        EXPECT_EQ(window->statsDays, 60);
        EXPECT_EQ(drawnOn(canvas()->ax), before);

        // A valid count is restored before the period goes back to days, so that this second
        // refresh succeeds and adds no message.
        window->ui->statsDays->setText(u"60"_qs);
        choose(period(), "dzienne");
        EXPECT_EQ(boxes.lines().size(), 1);
    }
    // A refresh after a save draws the span that was accepted last.
    window->stats->initStatsTab();
    EXPECT_EQ(drawnOn(canvas()->ax), before);
}

// Half of 1000 gives 500. Two days reach back to yesterday, whose order has no author's costs, so
// the label has to be written anew with 0,00 instead of keeping the old sum.
TEST_F(Refresh, TheCostsLabelShowsEverySpansCosts)
{
    write({NOWAK_FIRMA}, {{1, -3, "1000", nullptr, "50%"}, {1, -1, "10"}});
    openTab();
    EXPECT_EQ(costs(), u"Sumaryczne koszty uzyskania przychodu: 500,00     "_qs);
    type("2");
    EXPECT_EQ(costs(), u"Sumaryczne koszty uzyskania przychodu: 0,00     "_qs);
    EXPECT_EQ(window->tax_expenses, 0);
}

// A span without an order is drawn as today alone, not left showing the
// figures of the span before.
TEST_F(Refresh, ASpanWithoutOrdersShowsTodayAlone)
{
    // The order of today belongs to a customer without a kind, so for the chart the last five days
    // are as good as empty.
    write({NOWAK_FIRMA, {2, "Bez rodzaju", ""}}, {{1, -30, "100"}, {2, 0, "300"}});
    openTab();
    type("5");
    EXPECT_EQ(
        drawnOn(canvas()->ax),
        (Drawn{{BROWN + u' ' + today().toString("MM-dd") + ":0@0"}, DAILY + "0.00 PLN.", {}, {}}));

    // The list does not go by kind and shows the order that the chart passes over: 300 * 0.82 =
    // 246.
    choose(kind(), "lista");
    EXPECT_EQ(listRows(), (QList<QStringList>{{"Bez rodzaju", "300,00", "246,00"}}));
}

TEST_F(Refresh, TheListAndTheChartTakeEachOthersPlace)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}});
    openTab();
    const QPointer<MplCanvas> chart = canvas();

    choose(kind(), "lista");
    QPointer<QTableWidget> table = shownTable();
    ASSERT_FALSE(table.isNull());
    EXPECT_EQ(window->old_canvas, chart.data());
    EXPECT_EQ(listRows(), (QList<QStringList>{{"Nowak", "100,00", "82,00"}}));

    // Another span: a new list in the place of the old.
    choose(period(), "roczne");
    // The list is made again for the new period, and putting in the new table deletes the old one.
    EXPECT_TRUE(table.isNull());
    table = shownTable();
    ASSERT_FALSE(table.isNull());

    choose(kind(), "ogólne");
    EXPECT_TRUE(table.isNull());
    // The same canvas object returns instead of a new one. It must be visible again, having been
    // hidden while it was set aside, and resizable so that it fills the scroll area.
    EXPECT_EQ(scrollArea()->widget(), chart.data());
    EXPECT_TRUE(scrollArea()->widgetResizable());
    EXPECT_TRUE(chart->isVisibleTo(window->ui->statsWidget));
    // The period chosen while the list was shown applies to the chart that replaces it.
    EXPECT_TRUE(title().startsWith(YEARLY));
}

TEST_F(Refresh, ASavedOrderShowsAtTheNextRefresh)
{
    write({NOWAK_FIRMA}, {{1, -1, "100"}});
    openTab();
    choose(kind(), "szczegółowe");
    // Written straight to the database, past the window, so nothing is redrawn until
    // initStatsTab() is called. The id 9 keeps clear of those that write() gave out.
    db::exec_query(u"insert into translation (id, customer_id, start_date, final_price) "
                   "values (9, 1, ?, '50')"_qs,
                   {today().toString(Qt::ISODate)});
    window->stats->initStatsTab();
    // Firma is the third series of the stack. Its bars start at 0 because organ and biuro have
    // nothing on these days; 50 * 0.82 = 41.
    EXPECT_EQ(drawnOn(canvas()->ax).bars.value(2),
              CYAN + u' ' + today().addDays(-1).toString("MM-dd") + ":82@0 " +
                  today().toString("MM-dd") + ":41@0");
}

// calcTaxExpenses() returns 0 for a failed query, so the label could easily be overwritten with
// 0,00. The refresh has to stop at the failure, with one message, and keep both the 500 of costs
// and the chart.
TEST_F(Refresh, AFailedQueryLeavesTheTabAsItWas)
{
    write({NOWAK_FIRMA}, {{1, 0, "1000", nullptr, "50"}});
    openTab();
    const Drawn before = drawnOn(canvas()->ax);
    const QString costsBefore = costs();
    db::exec_query(QStringLiteral("alter table translation rename to moved"));
    testenv::MessageRecorder boxes;
    type("30");
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: no such table: translation")});
    EXPECT_EQ(drawnOn(canvas()->ax), before);
    EXPECT_EQ(costs(), costsBefore);
}

TEST_F(Refresh, AnUnknownChoiceDrawsNothing)
{
    write({NOWAK_FIRMA}, {{1, 0, "100"}});
    openTab();
    const Drawn before = drawnOn(canvas()->ax);
    // The item has to be added first, since choose() cannot select a text that the box does not
    // contain.
    kind()->addItem(u"inne"_qs);
    choose(kind(), "inne");
    EXPECT_EQ(drawnOn(canvas()->ax), before);
}

} // namespace
