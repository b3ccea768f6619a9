#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <array>
#include <map>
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

    // The tax-deductible costs of the span's orders, also those dated after
    // today, to two decimals; 0.0 when the query fails.
    double calcTaxExpenses(int days) const;
    // The net income per kind and day of the span up to today. A failed query
    // is shown to the user and gives empty series.
    KindSeries getStats(int days = 365) const;
    // Shows the span's income and net profit per customer name, largest profit
    // first, in the chart's place; the canvas is kept in the main window's
    // old_canvas.
    void statsList(int periods);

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
};

} // namespace MyStats
