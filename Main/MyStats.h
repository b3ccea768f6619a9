#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <map>
#include <optional>
#include <span>

class Ui_MainWindow;

namespace main_ {
class MyMainWindow;
}

// The statistics tab: income, costs and working days of a span of days
// ending today, as figures, charts and a per-customer list.
namespace MyStats {

// The customer kinds in lower case, in the order of the series and of the
// chart stacks.
inline constexpr std::array<QStringView, 4> CUSTOMER_TYPES{u"organ państwowy", u"biuro tłumaczeń",
                                                           u"firma", u"osoba prywatna"};
// Most labels on a chart's horizontal axis.
inline constexpr int MAX_X_LABELS = 12;
inline constexpr double BAR_WIDTH = 0.8;
// The label steps the monthly (in months) and yearly (in years) charts may use.
inline constexpr std::array<int, 7> MONTH_STEPS{1, 2, 3, 6, 12, 24, 60};
inline constexpr std::array<int, 6> YEAR_STEPS{1, 2, 5, 10, 20, 50};

// The net income of one customer kind per day. The amounts are whole
// numbers, held as doubles so that no sum of them can overflow.
using DaySeries = std::map<QDate, double>;
// One series per entry of CUSTOMER_TYPES, in that order.
using KindSeries = std::array<DaySeries, CUSTOMER_TYPES.size()>;

// Per kind of CUSTOMER_TYPES, one value for each date or period of a chart.
using KindValues = std::array<QList<double>, CUSTOMER_TYPES.size()>;

// The net income of each kind on the dates of a span, ready to draw.
struct StatsSeries {
    // The dates with an amount of any kind, and today, ascending.
    QList<QDate> all_dates;
    // The amounts on all_dates, 0 where a kind has none.
    KindValues values;
    // The total divided by the working days from the first date to the last;
    // the total itself when there is no working day among them.
    double avg_income = 0;
};

// The statements of the figures: the costs (bound: the span), the net income
// per kind and day and the per-customer list (bound: the tax factor, the span).
const QString& TAX_EXPENSES_SELECT();
const QString& STATS_SELECT();
const QString& LIST_SELECT();
// Binds last in every statement: a span of `days` days ending today.
QString span_modifier(qint64 days);

// The date the statistics end at.
QDate today();

// The span D in days, today included, that `count` periods of the kind
// `period` ("dzienne", "miesięczne", "roczne") reach back from `today`, and
// the label naming the count's unit. No days when the count is no whole
// number (blanks around it and a sign allowed) or the span would begin
// outside the years 1 to 9999.
struct StatsSpan {
    QString label;
    std::optional<qint64> days;
};
StatsSpan stats_span(const QString& period, const QString& count, const QDate& today);

// year × 12 + month − 1 of a month label such as "2024-03"; throws
// errors::InvalidValue for a text that is no year and month.
qint64 month_ordinal(const QString& period);

// The positions of the periods to label: the step is the first of `steps`
// that leaves at most MAX_X_LABELS labels for this many periods (the last one
// when none does), and a period is labelled when its ordinal is a multiple
// of it. `steps` must not be empty.
QList<int> sparse_ticks(std::span<const qint64> ordinals, std::span<const int> steps);

class MyStats {
public:
    explicit MyStats(main_::MyMainWindow* main);

    // Takes the tab's choices over into the main window's state and
    // refreshes; a count that gives no span is refused with a message.
    void updateStats();
    // Recomputes and redraws the tab from the main window's state. A failed
    // query leaves the tab as it was.
    void initStatsTab();

    // The tax-deductible costs of the span's orders, also those dated after
    // today, to two decimals; 0.0 when the query fails.
    double calcTaxExpenses(qint64 days) const;
    // The net income per kind and day of the span up to today. A failed query
    // is shown to the user and gives empty series.
    KindSeries getStats(qint64 days = 365) const;
    // The series of the four kinds with today among the dates, and their
    // average over the working days.
    StatsSeries series(const KindSeries& kinds, const QDate& today) const;
    // Shows the span's income and net profit per customer name, largest profit
    // first, in the chart's place; the canvas is kept in the main window's
    // old_canvas.
    void statsList(qint64 periods);

    // The charts: one bar (or one stack of the four kinds, with their shares
    // in the legend) per date, month or year. The daily ones show
    // `avg_income` in their title, the others the mean of their own bars.
    void statsGeneral(const QList<QDate>& all_dates, const QList<double>& organ_y,
                      const QList<double>& biuro_y, const QList<double>& firma_y,
                      const QList<double>& osoba_y, double avg_income);
    void statsDaily(const QList<QDate>& all_dates, const QList<double>& organ_y,
                    const QList<double>& biuro_y, const QList<double>& firma_y,
                    const QList<double>& osoba_y, double avg_income);
    void statsGeneralMonthly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                             const QList<double>& biuro_y, const QList<double>& firma_y,
                             const QList<double>& osoba_y, double avg_income);
    void statsMonthly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                      const QList<double>& biuro_y, const QList<double>& firma_y,
                      const QList<double>& osoba_y, double avg_income);
    void statsGeneralYearly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                            const QList<double>& biuro_y, const QList<double>& firma_y,
                            const QList<double>& osoba_y, double avg_income);
    void statsYearly(const QList<QDate>& all_dates, const QList<double>& organ_y,
                     const QList<double>& biuro_y, const QList<double>& firma_y,
                     const QList<double>& osoba_y, double avg_income);

    // Labels the bars at the positions sparse_ticks() picks.
    void setPeriodTicks(const QStringList& labels, std::span<const qint64> ordinals,
                        std::span<const int> steps);

    // The statutory days off of `year`, in date order.
    static QList<QDate> getHolidays(int year);
    // Monday to Friday from `date_start` to `date_end`, both included, less the
    // holidays among them; 0 when the range is empty. Logs its result.
    qint64 get_working_days(const QDate& date_start, const QDate& date_end) const;

    main_::MyMainWindow* const main;
    Ui_MainWindow* const ui;
    // The share of income left after income tax.
    const double tax;

private:
    enum class Period { Month, Year };

    std::optional<double> queryTaxExpenses(qint64 days) const;
    std::optional<KindSeries> querySeries(qint64 days) const;
    void showCanvas();
    void drawDays(bool stacked, const QList<QDate>& all_dates, const KindValues& values,
                  double avg_income);
    void drawPeriods(Period period, bool stacked, const QList<QDate>& all_dates,
                     const KindValues& values);
};

} // namespace MyStats
