#pragma once

#include "Main/stats.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>
#include <span>

class Ui_MainWindow;

namespace main_ {
class MyMainWindow;
}

// The statistics tab: income, costs and working days of a span of days
// ending today, as figures, charts and a per-customer list.
namespace MyStats {

// The tab's constants and label arithmetic, which the stats module holds.
using stats::CUSTOMER_TYPES;
using stats::MAX_X_LABELS;
using stats::month_ordinal;
using stats::MONTH_STEPS;
using stats::sparse_ticks;
using stats::YEAR_STEPS;

inline constexpr double BAR_WIDTH = 0.8;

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
    stats::KindSeries getStats(qint64 days = 365) const;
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

    std::optional<stats::KindSeries> querySeries(qint64 days) const;
    void showCanvas();
    void drawDays(bool stacked, const QList<QDate>& all_dates, const stats::KindValues& values,
                  double avg_income);
    void drawPeriods(Period period, bool stacked, const QList<QDate>& all_dates,
                     const stats::KindValues& values);
};

} // namespace MyStats
