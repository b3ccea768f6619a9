#include "Main/MyStats.h"

#include "Main/QTWI.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/gui/matplotWidgetFile.h"
#include "Main/main.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QHeaderView>
#include <QScrollArea>
#include <QSqlQuery>
#include <QTableWidget>

#include <cmath>
#include <memory>

namespace MyStats {

namespace {

// The days off that the law added later.
constexpr int FIRST_YEAR_OFF_ON_EPIPHANY = 2011;
constexpr int FIRST_YEAR_OFF_ON_CHRISTMAS_EVE = 2025;

// Binds last in every statement: a span of `days` days ending today.
QString span_modifier(int days)
{
    return u'-' + QString::number(days) + QStringLiteral(" days");
}

// A column read as a float, NULL as 0.
double number_of(const QVariant& value)
{
    return value.isNull() ? 0.0 : value.toDouble();
}

// An amount of the list: two decimals, then the Polish form of its shortest
// decimal text ("1500.0" gives "1500,00").
QString list_amount(const QVariant& value)
{
    return documents::beautyPrice(pycompat::repr(pycompat::round_half_even(number_of(value), 2)));
}

std::optional<qsizetype> kind_index(const QVariant& customer_type)
{
    const QString kind = utils::as_text(customer_type).toLower();
    for (qsizetype i = 0; i < qsizetype(CUSTOMER_TYPES.size()); ++i) {
        if (kind == CUSTOMER_TYPES[i])
            return i;
    }
    return std::nullopt;
}

bool is_weekday(const QDate& day)
{
    return day.dayOfWeek() >= Qt::Monday && day.dayOfWeek() <= Qt::Friday;
}

// Mondays to Fridays of a non-empty range of valid dates.
qint64 weekdays_between(const QDate& start, const QDate& end)
{
    const qint64 days = start.daysTo(end) + 1;
    qint64 weekdays = days / 7 * 5;
    QDate day = start;
    for (qint64 rest = days % 7; rest > 0; --rest) {
        weekdays += is_weekday(day) ? 1 : 0;
        day = day.addDays(1);
    }
    return weekdays;
}

qint64 working_days_between(const QDate& start, const QDate& end)
{
    if (!start.isValid() || !end.isValid() || end < start)
        return 0;
    qint64 days = weekdays_between(start, end);
    for (int year = start.year(); year <= end.year(); ++year) {
        for (const QDate& holiday : MyStats::getHolidays(year)) {
            if (start <= holiday && holiday <= end && is_weekday(holiday))
                --days;
        }
    }
    return days;
}

// Easter Sunday of a Gregorian year (the anonymous computus).
QDate easter_sunday(int year)
{
    const int a = year % 19;
    const int b = year / 100;
    const int c = year % 100;
    const int d = b / 4;
    const int e = b % 4;
    const int f = (b + 8) / 25;
    const int g = (b - f + 1) / 3;
    const int h = (19 * a + b - d - g + 15) % 30;
    const int i = c / 4;
    const int k = c % 4;
    const int l = (32 + 2 * e + 2 * i - h - k) % 7;
    const int m = (a + 11 * h + 22 * l) / 451;
    const int n = h + l - 7 * m + 114;
    return QDate(year, n / 31, n % 31 + 1);
}

} // namespace

qint64 month_ordinal(const QString& period)
{
    const QStringList parts = period.split(u'-');
    bool yearOk = false;
    bool monthOk = false;
    const qint64 year = parts.size() == 2 ? parts[0].toLongLong(&yearOk) : 0;
    const qint64 month = parts.size() == 2 ? parts[1].toLongLong(&monthOk) : 0;
    if (!yearOk || !monthOk)
        throw errors::InvalidValue(QStringLiteral("Niepoprawny miesiąc: ") + period);
    return year * 12 + month - 1;
}

QList<int> sparse_ticks(std::span<const qint64> ordinals, std::span<const int> steps)
{
    const qint64 count = qint64(ordinals.size());
    int step = steps.back();
    for (const int candidate : steps) {
        if (count <= qint64(MAX_X_LABELS) * candidate) {
            step = candidate;
            break;
        }
    }
    QList<int> ticks;
    for (qsizetype i = 0; i < qsizetype(ordinals.size()); ++i) {
        if (ordinals[i] % step == 0)
            ticks << int(i);
    }
    return ticks;
}

MyStats::MyStats(main_::MyMainWindow* main)
    : main(main)
    , ui(std::to_address(main->ui))
    , tax((100.0 - utils::to_number(main->default_tax, documents::DEFAULT_INCOME_TAX)) / 100.0)
{
}

double MyStats::calcTaxExpenses(int days) const
{
    QSqlQuery query = db::exec_query(
        QStringLiteral("select sum((cast(replace(t.author_tax, '%', '') as decimal)/100.0)*"
                       "cast(t.final_price as real)) from translation t where t.start_date > "
                       "date('now', 'localtime', ?)"),
        {span_modifier(days)});
    double total = 0.0;
    if (query.next())
        total = number_of(query.value(0));
    return pycompat::round_half_even(total, 2);
}

KindSeries MyStats::getStats(int days) const
{
    QSqlQuery query = db::exec_query(
        QStringLiteral(
            "select c.customer_type, t.start_date, sum(? * (cast(t.final_price as real) - "
            "coalesce(cast(t.expenses as real), 0))) from translation t, customer c where "
            "t.customer_id = c.id and t.start_date <= date('now', 'localtime') and t.start_date "
            "> date('now', 'localtime', ?) group by c.customer_type, t.start_date order by "
            "t.start_date"),
        {tax, span_modifier(days)});
    main->logError(db::error_text(query));

    KindSeries series;
    while (query.next()) {
        const std::optional<qsizetype> kind = kind_index(query.value(0));
        const std::optional<QDate> day = utils::parse_date(query.value(1));
        if (!kind || !day)
            continue;
        // The database groups by the kind as stored, so "Firma" and "firma"
        // come as two rows of one day.
        series[*kind][*day] += std::trunc(number_of(query.value(2)));
    }
    return series;
}

void MyStats::statsList(int periods)
{
    QSqlQuery query = db::exec_query(
        QStringLiteral(
            "select c.name, sum(t.final_price), sum(? * (cast(t.final_price as real) - "
            "coalesce(cast(t.expenses as real), 0))) as income from translation t, customer c "
            "where t.customer_id=c.id and t.start_date > date('now', 'localtime', ?) group by "
            "c.name order by income desc"),
        {tax, span_modifier(periods)});
    QList<QStringList> rows;
    while (query.next()) {
        rows << QStringList{utils::as_text(query.value(0)), list_amount(query.value(1)),
                            list_amount(query.value(2))};
    }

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
        QWidget* canvas = area->takeWidget();
        canvas->setParent(ui->statsWidget);
        canvas->hide();
        main->old_canvas = canvas;
    }
    area->setWidget(table.release());
}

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
    const QDate easter = easter_sunday(year);
    QList<QDate> holidays{QDate(year, 1, 1)};
    if (year >= FIRST_YEAR_OFF_ON_EPIPHANY)
        holidays << QDate(year, 1, 6);
    holidays << easter << easter.addDays(1) << QDate(year, 5, 1) << QDate(year, 5, 3)
             << easter.addDays(49) // Pentecost
             << easter.addDays(60) // Corpus Christi
             << QDate(year, 8, 15) << QDate(year, 11, 1) << QDate(year, 11, 11);
    if (year >= FIRST_YEAR_OFF_ON_CHRISTMAS_EVE)
        holidays << QDate(year, 12, 24);
    holidays << QDate(year, 12, 25) << QDate(year, 12, 26);
    return holidays;
}

qint64 MyStats::get_working_days(const QDate& date_start, const QDate& date_end) const
{
    const qint64 days = working_days_between(date_start, date_end);
    main->logger.info(QStringLiteral("get_working_days(date_start=%1, date_end=%2) = %3")
                          .arg(date_start.toString(Qt::ISODate), date_end.toString(Qt::ISODate),
                               QString::number(days)));
    return days;
}

} // namespace MyStats
