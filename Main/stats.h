#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>

// The figures of the statistics tab: income and costs of a span of days
// ending today as the database sums them, the span a count of periods
// reaches, working days, and where the charts put their labels.
namespace stats {

// The customer kinds in lower case, in the order of the series and of the
// chart stacks.
inline constexpr std::array<QStringView, 4> CUSTOMER_TYPES{u"organ państwowy", u"biuro tłumaczeń",
                                                           u"firma", u"osoba prywatna"};
// Most labels on a chart's horizontal axis.
inline constexpr int MAX_X_LABELS = 12;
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

// The statements of the figures, which read the orders of the span alone:
// the costs (bound: the day before the span), the net income per kind and
// day (bound: the tax factor, today, the day before the span) and the
// per-customer list (bound: the tax factor, the day before the span).
const QString& TAX_EXPENSES_SELECT();
const QString& STATS_SELECT();
const QString& LIST_SELECT();

// A span of `days` days ending today, as "yyyy-MM-dd" in local time: today
// and the last day before the span; no day (a null value, which no order
// meets) where the count reaches outside the calendar.
struct SpanDates {
    QVariant today;
    QVariant first_excluded;
};
SpanDates span_dates(qint64 days);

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

// The statutory days off of `year`, in date order.
QList<QDate> holidays(int year);
// Monday to Friday from `start` to `end`, both included, less the holidays
// among them; 0 when the range is empty.
qint64 working_days(const QDate& start, const QDate& end);

// Counts the working days of a closed range for the average of a series.
using WorkingDays = std::function<qint64(const QDate& start, const QDate& end)>;
// The series of the four kinds with `today` among the dates, and their
// average over the working days that `count_working_days` counts.
StatsSeries series(const KindSeries& kinds, const QDate& today,
                   const WorkingDays& count_working_days);

// Receives the database's text of a failed statement.
using ShowError = std::function<void(const QString& message)>;

// The tax-deductible costs of the span's orders, also those dated after
// today, to two decimals; none when the query fails.
std::optional<double> tax_expenses(qint64 days);
// The net income at the factor `tax` per kind and day of the span up to
// today; none when the query fails, whose error goes to `show_error`.
std::optional<KindSeries> daily_income(double tax, qint64 days, const ShowError& show_error);
// Per customer name, largest profit first: the name, the span's income and
// its net profit at the factor `tax`, as the list shows them. No rows when
// the query fails.
QList<QStringList> customer_income(double tax, qint64 days);

} // namespace stats
