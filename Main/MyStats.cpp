/*
 * Shows the net income of a span of days as a chart or as a table of customers. updateStats moves
 * the tab's choices into the main window, and initStatsTab works from that state alone: it reads
 * the costs and the income per customer kind, then picks the table or one of six chart methods.
 * Those six are thin adapters over drawDays and drawPeriods, which share the stacking, legend and
 * title helpers. The scroll area holds either the canvas or the table, and the main window's
 * old_canvas remembers the canvas while the table is shown.
 */
#include "Main/MyStats.h"

#include "Main/QTWI.h"
#include "Main/documents.h"
#include "Main/gui/matplotWidgetFile.h"
#include "Main/main.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QTableWidget>

#include <algorithm>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace MyStats {

namespace {

// The short names and bar colours of the kinds, in CUSTOMER_TYPES order.
constexpr std::array<QStringView, CUSTOMER_TYPES.size()> KIND_NAMES{u"organ", u"biuro", u"firma",
                                                                    u"osoba"};
// Bars and legend both index this array by kind, so a colour means the same kind in each. A
// missing entry would still compile and leave an empty colour name.
constexpr std::array<QStringView, CUSTOMER_TYPES.size()> KIND_COLOURS{u"brown", u"orange", u"cyan",
                                                                      u"yellow"};
const QColor GENERAL_COLOUR(u"brown");

const QString DAILY_TITLE =
    QStringLiteral("Średni dzienny (bez dni ustawowo wolnych od pracy) dochód netto: ");

// The element-wise sum of two lists of one length.
QList<double> plus(const QList<double>& a, const QList<double>& b)
{
    // std::transform takes its length from the first list alone, so a shorter second one would be
    // read past its end.
    if (a.size() != b.size())
        throw std::invalid_argument("plus: the lists differ in length");
    QList<double> sum(a.size());
    std::transform(a.cbegin(), a.cend(), b.cbegin(), sum.begin(), std::plus<>());
    return sum;
}

// The start value 0.0 makes the accumulation run in double; an empty list gives 0.
double sum_of(const QList<double>& values)
{
    return std::accumulate(values.cbegin(), values.cend(), 0.0);
}

// Per date, the sum of the four kinds.
QList<double> totals_of(const stats::KindValues& values)
{
    // The first kind sets the length; if another kind differs from it, plus() throws.
    QList<double> totals(values[0].size(), 0.0);
    for (const QList<double>& kind : values)
        totals = plus(totals, kind);
    return totals;
}

// Each kind's share of the total, "organ 33.3%"; the kind names alone when
// the total is 0 and a share would be no number.
chart::Legend shares_legend(const stats::KindValues& values)
{
    std::array<double, CUSTOMER_TYPES.size()> sums{};
    std::transform(values.cbegin(), values.cend(), sums.begin(), sum_of);
    const double total = std::accumulate(sums.cbegin(), sums.cend(), 0.0);
    chart::Legend legend;
    // Sums of 100, 200, 0 and 0 make a total of 300 and the labels "organ 33.3%", "biuro 66.7%",
    // "firma 0.0%" and "osoba 0.0%".
    for (size_t kind = 0; kind < sums.size(); ++kind) {
        QString label = KIND_NAMES[kind].toString();
        if (total != 0)
            label += u' ' + pycompat::format_fixed(100.0 * sums[kind] / total, 1) + u'%';
        legend.texts.append({label});
        legend.handles.append(QColor(KIND_COLOURS[kind]));
    }
    return legend;
}

// Stacks the kinds from the bottom in CUSTOMER_TYPES order, each on the sum
// of those below it.
void stack_bars(chart::Axes& ax, const QList<double>& x, const stats::KindValues& values)
{
    QList<double> bottom(x.size(), 0.0);
    for (size_t kind = 0; kind < values.size(); ++kind) {
        // With 100 for organ and 50 for biuro on one date, organ starts at 0, biuro at 100 and
        // firma at 150. The bar must be drawn before its own values are added to the bottom.
        ax.bar(x, values[kind], QColor(KIND_COLOURS[kind]), BAR_WIDTH, bottom);
        bottom = plus(bottom, values[kind]);
    }
}

QString title_of(const QString& prefix, double average)
{
    return prefix + pycompat::format_fixed(average, 2) + QStringLiteral(" PLN.");
}

// Gives 0, 1, 2 and so on, so a bar's position is also its index in the labels, which
// setPeriodTicks relies on.
QList<double> positions(qsizetype count)
{
    QList<double> x(count);
    std::iota(x.begin(), x.end(), 0.0);
    return x;
}

} // namespace

// An income tax of 12 gives (100 - 12) / 100 = 0.88. The share is fixed for the life of the
// object, so a rate changed later needs a new one. The ui pointer is borrowed from the main
// window, which keeps ownership.
MyStats::MyStats(main_::MyMainWindow* main)
    : main(main)
    , ui(std::to_address(main->ui))
    , tax((100.0 - utils::to_number(main->default_tax, documents::DEFAULT_INCOME_TAX)) / 100.0)
{
}

// Period, type and label are taken over before the count is judged. After a refused count
// statsDays therefore keeps its previous value and nothing is redrawn.
void MyStats::updateStats()
{
    main->statsPeriod = ui->statsPeriodComboBox->currentText();
    main->statsType = ui->statsTypeComboBox->currentText();
    const stats::StatsSpan span =
        stats::stats_span(main->statsPeriod, ui->statsDays->text(), stats::today());
    ui->periodsLabel->setText(span.label);
    if (!span.days) {
        main->logError(QStringLiteral("Niepoprawna ilość okresów!"));
        return;
    }
    main->statsDays = *span.days;
    initStatsTab();
}

void MyStats::initStatsTab()
{
    // An absent result means a failed query: the stored sum and its label then stay as they were,
    // while the income is still queried below.
    if (const std::optional<double> costs = stats::tax_expenses(main->statsDays)) {
        main->tax_expenses = *costs;
        ui->taxExpenses->setText(QStringLiteral("Sumaryczne koszty uzyskania przychodu: ") +
                                 documents::beautyPrice(pycompat::repr(main->tax_expenses)) +
                                 QStringLiteral("     "));
    }
    // The query comes before showCanvas, so that a failure returns while the widget on display is
    // still in place.
    const std::optional<stats::KindSeries> kinds = querySeries(main->statsDays);
    if (!kinds)
        return;
    // The canvas returns even when a list is wanted: that discards the earlier table, and
    // statsList then takes the canvas out again.
    showCanvas();
    // The list depends on the number of days only; the period has no effect on it.
    if (main->statsType == u"lista") {
        statsList(main->statsDays);
        return;
    }
    // Working days are counted through the member function instead of stats::working_days
    // directly, so that each count requested here is logged.
    const stats::StatsSeries drawn =
        stats::series(*kinds, stats::today(), [this](const QDate& start, const QDate& end) {
            return get_working_days(start, end);
        });

    using Chart = void (MyStats::*)(const QList<QDate>&, const QList<double>&, const QList<double>&,
                                    const QList<double>&, const QList<double>&, double);
    // The texts must equal the entries of the two combo boxes exactly. A pair that is not listed
    // draws nothing and leaves the canvas with its previous content.
    static const struct {
        QStringView type;
        QStringView period;
        Chart chart;
    } charts[] = {
        {u"ogólne", u"dzienne", &MyStats::statsGeneral},
        {u"ogólne", u"miesięczne", &MyStats::statsGeneralMonthly},
        {u"ogólne", u"roczne", &MyStats::statsGeneralYearly},
        {u"szczegółowe", u"dzienne", &MyStats::statsDaily},
        {u"szczegółowe", u"miesięczne", &MyStats::statsMonthly},
        {u"szczegółowe", u"roczne", &MyStats::statsYearly},
    };
    for (const auto& entry : charts) {
        if (entry.type == main->statsType && entry.period == main->statsPeriod) {
            const auto& [organ, biuro, firma, osoba] = drawn.values;
            (this->*entry.chart)(drawn.all_dates, organ, biuro, firma, osoba, drawn.avg_income);
            return;
        }
    }
}

// old_canvas stays null until a list has been shown for the first time; up to then the canvas has
// never left the scroll area.
void MyStats::showCanvas()
{
    QScrollArea* area = ui->statsWidget->scrollArea;
    // Setting the canvas in place of the list deletes the list.
    if (main->old_canvas && area->widget() != main->old_canvas) {
        area->setWidget(main->old_canvas);
        // statsList hid the canvas when it took it out, and putting it back does not make it
        // visible again.
        main->old_canvas->show();
    }
    area->setWidgetResizable(true);
}

// Here a failed query looks the same as a span without costs; initStatsTab needs the difference
// and so calls stats::tax_expenses itself.
double MyStats::calcTaxExpenses(qint64 days) const
{
    return stats::tax_expenses(days).value_or(0.0);
}

stats::KindSeries MyStats::getStats(qint64 days) const
{
    return querySeries(days).value_or(stats::KindSeries());
}

// The optional keeps a failed query apart from a span without income. The error text goes to the
// user through the callback, so callers need not report it again.
std::optional<stats::KindSeries> MyStats::querySeries(qint64 days) const
{
    return stats::daily_income(tax, days, [this](const QString& error) { main->logError(error); });
}

void MyStats::statsList(qint64 periods)
{
    const QList<QStringList> rows = stats::customer_income(tax, periods);
    // The unique_ptr owns the table until the scroll area takes it over, so an exception while it
    // is being filled leaks nothing. Each row must hold at least three texts.
    auto table = std::make_unique<QTableWidget>(int(rows.size()), 3);
    table->horizontalHeader()->setDefaultSectionSize(350);
    table->setHorizontalHeaderLabels(
        {QStringLiteral("Klient"), QStringLiteral("Przychód"), QStringLiteral("Zysk")});
    for (int row = 0; row < rows.size(); ++row) {
        for (int column = 0; column < 3; ++column)
            table->setItem(row, column, new QTWI::QTWI(rows[row][column]));
    }
    // Rows fit their wrapped text, as in the other lists.
    main_::fit_rows_to_contents(table.get());

    QScrollArea* area = ui->statsWidget->scrollArea;
    // The canvas leaves the scroll area without an owner: the chart widget
    // keeps it, hidden, until a refresh puts it back. An earlier table is
    // simply replaced (and deleted) by the new one.
    if (area->widget() == ui->statsWidget->canvas) {
        // takeWidget must come before setWidget below, because setWidget deletes the widget that
        // the scroll area still holds, which would leave the chart widget with a dangling canvas.
        QWidget* canvas = area->takeWidget();
        canvas->setParent(ui->statsWidget);
        canvas->hide();
        main->old_canvas = canvas;
    }
    // The scroll area becomes the owner, hence release(): keeping the unique_ptr would delete the
    // table a second time.
    area->setWidget(table.release());
}

// The six chart methods share one signature so that initStatsTab can keep them in a single table
// of member pointers. They differ only in the flags they pass on.
void MyStats::statsGeneral(const QList<QDate>& all_dates, const QList<double>& organ_y,
                           const QList<double>& biuro_y, const QList<double>& firma_y,
                           const QList<double>& osoba_y, double avg_income)
{
    drawDays(false, all_dates, {organ_y, biuro_y, firma_y, osoba_y}, avg_income);
}

void MyStats::statsDaily(const QList<QDate>& all_dates, const QList<double>& organ_y,
                         const QList<double>& biuro_y, const QList<double>& firma_y,
                         const QList<double>& osoba_y, double avg_income)
{
    drawDays(true, all_dates, {organ_y, biuro_y, firma_y, osoba_y}, avg_income);
}

// The average is left unnamed because it is a daily one; drawPeriods computes the mean of its own
// bars.
void MyStats::statsGeneralMonthly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                                  const QList<double>& biuro_y, const QList<double>& firma_y,
                                  const QList<double>& osoba_y, double)
{
    drawPeriods(Period::Month, false, all_dates, {organ_y, biuro_y, firma_y, osoba_y});
}

void MyStats::statsMonthly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                           const QList<double>& biuro_y, const QList<double>& firma_y,
                           const QList<double>& osoba_y, double)
{
    drawPeriods(Period::Month, true, all_dates, {organ_y, biuro_y, firma_y, osoba_y});
}

void MyStats::statsGeneralYearly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                                 const QList<double>& biuro_y, const QList<double>& firma_y,
                                 const QList<double>& osoba_y, double)
{
    drawPeriods(Period::Year, false, all_dates, {organ_y, biuro_y, firma_y, osoba_y});
}

void MyStats::statsYearly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                          const QList<double>& biuro_y, const QList<double>& firma_y,
                          const QList<double>& osoba_y, double)
{
    drawPeriods(Period::Year, true, all_dates, {organ_y, biuro_y, firma_y, osoba_y});
}

void MyStats::drawDays(bool stacked, const QList<QDate>& all_dates, const stats::KindValues& values,
                       double avg_income)
{
    MplCanvas* canvas = ui->statsWidget->canvas;
    chart::Axes& ax = canvas->ax;
    ax.clear();
    ax.xaxis.dateTicks = chart::DateTicks{3, MAX_X_LABELS};
    QList<double> days;
    days.reserve(all_dates.size());
    // Julian day numbers put consecutive dates exactly 1 apart, so bars 0.8 wide leave a gap of
    // 0.2, and a date missing from the list leaves an empty place.
    for (const QDate& date : all_dates)
        days.append(double(date.toJulianDay()));
    if (stacked) {
        stack_bars(ax, days, values);
    } else {
        ax.bar(days, totals_of(values), GENERAL_COLOUR, BAR_WIDTH);
    }
    ax.xaxis.labelRotation = 45;
    ax.title.text = title_of(DAILY_TITLE, avg_income);
    if (stacked)
        ax.legend = shares_legend(values);
    ax.grid = true;
    canvas->draw();
}

// Groups the daily values into months or years and draws one bar or stack for each group. A period
// without any date in the list gets no bar, so neighbouring bars need not be neighbouring periods.
// Every kind's list must run parallel to all_dates.
void MyStats::drawPeriods(Period period, bool stacked, const QList<QDate>& all_dates,
                          const stats::KindValues& values)
{
    // Keyed by the period's ordinal, which sorts in order of time.
    std::map<qint64, std::array<double, CUSTOMER_TYPES.size() + 1>> sums;
    const QList<double> totals = totals_of(values);
    for (qsizetype i = 0; i < all_dates.size(); ++i) {
        const QDate& date = all_dates[i];
        // March 2024 becomes 2024 * 12 + 3 - 1 = 24290, so that consecutive months differ by 1
        // across a change of year.
        const qint64 key = period == Period::Month ? qint64(date.year()) * 12 + date.month() - 1
                                                   : qint64(date.year());
        // The map creates a missing entry filled with zeros, so adding can start at once. Slot 0
        // holds the total, and kind k sits in slot k + 1.
        auto& sum = sums[key];
        sum[0] += totals[i];
        for (size_t kind = 0; kind < values.size(); ++kind)
            sum[kind + 1] += values[kind][i];
    }
    QStringList labels;
    std::vector<qint64> ordinals;
    QList<double> periodTotals;
    stats::KindValues periodValues;
    for (const auto& [key, sum] : sums) {
        // Reverses the month key: 24290 / 12 is 2024 and 24290 % 12 + 1 is 3, padded to "2024-03".
        labels << (period == Period::Month ? QStringLiteral("%1-%2").arg(key / 12).arg(
                                                 key % 12 + 1, 2, 10, QLatin1Char('0'))
                                           : QString::number(key));
        // Labels, ordinals, totals and kind values grow together, so one index addresses the same
        // period in all of them.
        ordinals.push_back(key);
        periodTotals.append(sum[0]);
        for (size_t kind = 0; kind < periodValues.size(); ++kind)
            periodValues[kind].append(sum[kind + 1]);
    }
    // Periods of 300 and 100 average 200. Partial periods at the ends of the span count as whole
    // ones, and the lower bound of 1 turns an empty span into 0 instead of a division by zero.
    const double average = sum_of(periodTotals) / double(std::max<qsizetype>(1, sums.size()));

    MplCanvas* canvas = ui->statsWidget->canvas;
    chart::Axes& ax = canvas->ax;
    ax.clear();
    const QList<double> x = positions(qsizetype(sums.size()));
    if (stacked) {
        stack_bars(ax, x, periodValues);
    } else {
        ax.bar(x, periodTotals, GENERAL_COLOUR, BAR_WIDTH);
    }
    ax.xaxis.labelRotation = 45;
    ax.title.text =
        title_of(period == Period::Month ? QStringLiteral("Średni miesięczny dochód netto: ")
                                         : QStringLiteral("Średni roczny dochód netto: "),
                 average);
    if (stacked)
        ax.legend = shares_legend(values);
    // The ordinals go along with the labels because the positions alone do not reveal skipped
    // months or years.
    setPeriodTicks(labels, ordinals,
                   period == Period::Month ? std::span<const int>(MONTH_STEPS)
                                           : std::span<const int>(YEAR_STEPS));
    ax.grid = true;
    canvas->draw();
}

// Each picked position serves both as the bar's x value and as the index of its label, so labels
// must be as long as ordinals. The old ticks are cleared first, otherwise the new ones would be
// appended to them.
void MyStats::setPeriodTicks(const QStringList& labels, std::span<const qint64> ordinals,
                             std::span<const int> steps)
{
    chart::Axis& xaxis = ui->statsWidget->canvas->ax.xaxis;
    xaxis.ticks.clear();
    xaxis.tickLabels.clear();
    for (const int position : sparse_ticks(ordinals, steps)) {
        xaxis.ticks << position;
        xaxis.tickLabels << labels[position];
    }
}

QList<QDate> MyStats::getHolidays(int year)
{
    return stats::holidays(year);
}

// Besides being callable on its own, this serves as the day counter that initStatsTab hands to
// stats::series.
qint64 MyStats::get_working_days(const QDate& date_start, const QDate& date_end) const
{
    const qint64 days = stats::working_days(date_start, date_end);
    main->logger.debug(QStringLiteral("get_working_days(date_start=%1, date_end=%2) = %3")
                           .arg(date_start.toString(Qt::ISODate), date_end.toString(Qt::ISODate),
                                QString::number(days)));
    return days;
}

} // namespace MyStats
