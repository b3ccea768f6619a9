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

#include <QComboBox>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QSqlError>
#include <QSqlQuery>
#include <QTableWidget>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numeric>
#include <stdexcept>
#include <vector>

namespace MyStats {

namespace {

// The days off that the law added later.
constexpr int FIRST_YEAR_OFF_ON_EPIPHANY = 2011;
constexpr int FIRST_YEAR_OFF_ON_CHRISTMAS_EVE = 2025;

// The short names and bar colours of the kinds, in CUSTOMER_TYPES order.
constexpr std::array<QStringView, CUSTOMER_TYPES.size()> KIND_NAMES{u"organ", u"biuro", u"firma",
                                                                    u"osoba"};
constexpr std::array<QStringView, CUSTOMER_TYPES.size()> KIND_COLOURS{u"brown", u"orange", u"cyan",
                                                                      u"yellow"};
const QColor GENERAL_COLOUR(u"brown");

constexpr int FIRST_YEAR = 1;
constexpr int LAST_YEAR = 9999;

const QString DAILY_TITLE =
    QStringLiteral("Średni dzienny (bez dni ustawowo wolnych od pracy) dochód netto: ");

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

// The year borrow of the month arithmetic: 1 for x at most 0, else 0.
constexpr int notPositive(qint64 x)
{
    return x > 0 ? 0 : 1;
}

// A whole number with blanks around it and an optional sign; nothing else.
std::optional<qint64> whole_number(const QString& text)
{
    const QString stripped = pycompat::strip(text);
    const qsizetype digitsFrom = stripped.startsWith(u'+') || stripped.startsWith(u'-') ? 1 : 0;
    if (stripped.size() == digitsFrom ||
        !std::all_of(stripped.cbegin() + digitsFrom, stripped.cend(),
                     [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    const qint64 number = stripped.toLongLong(&ok, 10);
    return ok ? std::optional(number) : std::nullopt;
}

// The first day of the span of `count` months or years ending in the month
// or year of `today`; none outside the years 1 to 9999.
std::optional<QDate> first_of_months(qint64 count, const QDate& today)
{
    // Beyond this many months the year is out of range whatever today is.
    constexpr qint64 MONTHS_LIMIT = qint64(LAST_YEAR + 1) * 12;
    if (count > MONTHS_LIMIT || count < -MONTHS_LIMIT)
        return std::nullopt;
    const qint64 back = count - 1;
    const qint64 years = back >= 0 ? back / 12 : -((11 - back) / 12);
    const qint64 rest = back - years * 12;
    const qint64 month = ((today.month() - 1 - back) % 12 + 12) % 12 + 1;
    const qint64 year = today.year() - years - notPositive(today.month() - rest);
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return std::nullopt;
    return QDate(int(year), int(month), 1);
}

std::optional<QDate> first_of_years(qint64 count, const QDate& today)
{
    // Compared before subtracting, so that no count overflows.
    if (count > today.year() - FIRST_YEAR + 1 || count < today.year() - LAST_YEAR + 1)
        return std::nullopt;
    return QDate(int(today.year() - count + 1), 1, 1);
}

// The element-wise sum of two lists of one length.
QList<double> plus(const QList<double>& a, const QList<double>& b)
{
    if (a.size() != b.size())
        throw std::invalid_argument("plus: the lists differ in length");
    QList<double> sum(a.size());
    std::transform(a.cbegin(), a.cend(), b.cbegin(), sum.begin(), std::plus<>());
    return sum;
}

double sum_of(const QList<double>& values)
{
    return std::accumulate(values.cbegin(), values.cend(), 0.0);
}

// Per date, the sum of the four kinds.
QList<double> totals_of(const KindValues& values)
{
    QList<double> totals(values[0].size(), 0.0);
    for (const QList<double>& kind : values)
        totals = plus(totals, kind);
    return totals;
}

// Each kind's share of the total, "organ 33.3%"; the kind names alone when
// the total is 0 and a share would be no number.
chart::Legend shares_legend(const KindValues& values)
{
    std::array<double, CUSTOMER_TYPES.size()> sums{};
    std::transform(values.cbegin(), values.cend(), sums.begin(), sum_of);
    const double total = std::accumulate(sums.cbegin(), sums.cend(), 0.0);
    chart::Legend legend;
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
void stack_bars(chart::Axes& ax, const QList<double>& x, const KindValues& values)
{
    QList<double> bottom(x.size(), 0.0);
    for (size_t kind = 0; kind < values.size(); ++kind) {
        ax.bar(x, values[kind], QColor(KIND_COLOURS[kind]), BAR_WIDTH, bottom);
        bottom = plus(bottom, values[kind]);
    }
}

QString title_of(const QString& prefix, double average)
{
    return prefix + pycompat::format_fixed(average, 2) + QStringLiteral(" PLN.");
}

QList<double> positions(qsizetype count)
{
    QList<double> x(count);
    std::iota(x.begin(), x.end(), 0.0);
    return x;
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

const QString& TAX_EXPENSES_SELECT()
{
    static const QString select =
        QStringLiteral("select sum((cast(replace(t.author_tax, '%', '') as decimal)/100.0)*"
                       "cast(t.final_price as real)) from translation t where t.start_date > "
                       "date('now', 'localtime', ?)");
    return select;
}

const QString& STATS_SELECT()
{
    static const QString select = QStringLiteral(
        "select c.customer_type, t.start_date, sum(? * (cast(t.final_price as real) - "
        "coalesce(cast(t.expenses as real), 0))) from translation t, customer c where "
        "t.customer_id = c.id and t.start_date <= date('now', 'localtime') and t.start_date "
        "> date('now', 'localtime', ?) group by c.customer_type, t.start_date order by "
        "t.start_date");
    return select;
}

const QString& LIST_SELECT()
{
    static const QString select = QStringLiteral(
        "select c.name, sum(t.final_price), sum(? * (cast(t.final_price as real) - "
        "coalesce(cast(t.expenses as real), 0))) as income from translation t, customer c "
        "where t.customer_id=c.id and t.start_date > date('now', 'localtime', ?) group by "
        "c.name order by income desc");
    return select;
}

QString span_modifier(qint64 days)
{
    return u'-' + QString::number(days) + QStringLiteral(" days");
}

QDate today()
{
    return QDate::currentDate();
}

StatsSpan stats_span(const QString& period, const QString& count, const QDate& today)
{
    const std::optional<qint64> number = whole_number(count);
    const auto span_from = [&](const std::optional<QDate>& first) {
        return first ? std::optional(first->daysTo(today) + 1) : std::nullopt;
    };
    if (period.contains(u"miesi")) {
        return {QStringLiteral("ilość miesięcy:"),
                number ? span_from(first_of_months(*number, today)) : std::nullopt};
    }
    if (period.contains(u"roczne")) {
        return {QStringLiteral("ilość lat:"),
                number ? span_from(first_of_years(*number, today)) : std::nullopt};
    }
    return {QStringLiteral("ilość dni:"), number};
}

void MyStats::updateStats()
{
    main->statsPeriod = ui->statsPeriodComboBox->currentText();
    main->statsType = ui->statsTypeComboBox->currentText();
    const StatsSpan span = stats_span(main->statsPeriod, ui->statsDays->text(), today());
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
    if (const std::optional<double> costs = queryTaxExpenses(main->statsDays)) {
        main->tax_expenses = *costs;
        ui->taxExpenses->setText(QStringLiteral("Sumaryczne koszty uzyskania przychodu: ") +
                                 documents::beautyPrice(pycompat::repr(main->tax_expenses)) +
                                 QStringLiteral("     "));
    }
    const std::optional<KindSeries> kinds = querySeries(main->statsDays);
    if (!kinds)
        return;
    showCanvas();
    if (main->statsType == u"lista") {
        statsList(main->statsDays);
        return;
    }
    const StatsSeries drawn = series(*kinds, today());

    using Chart = void (MyStats::*)(const QList<QDate>&, const QList<double>&, const QList<double>&,
                                    const QList<double>&, const QList<double>&, double);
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

void MyStats::showCanvas()
{
    QScrollArea* area = ui->statsWidget->scrollArea;
    // Setting the canvas in place of the list deletes the list.
    if (main->old_canvas && area->widget() != main->old_canvas) {
        area->setWidget(main->old_canvas);
        main->old_canvas->show();
    }
    area->setWidgetResizable(true);
}

StatsSeries MyStats::series(const KindSeries& kinds, const QDate& today) const
{
    // One pass over the amounts gathers each date's four values.
    std::map<QDate, std::array<double, CUSTOMER_TYPES.size()>> byDate{{today, {}}};
    double total = 0;
    for (size_t kind = 0; kind < kinds.size(); ++kind) {
        for (const auto& [date, amount] : kinds[kind]) {
            byDate[date][kind] = amount;
            total += amount;
        }
    }
    StatsSeries drawn;
    drawn.all_dates.reserve(qsizetype(byDate.size()));
    for (QList<double>& values : drawn.values)
        values.reserve(qsizetype(byDate.size()));
    for (const auto& [date, amounts] : byDate) {
        drawn.all_dates.append(date);
        for (size_t kind = 0; kind < amounts.size(); ++kind)
            drawn.values[kind].append(amounts[kind]);
    }
    const qint64 working_days = get_working_days(drawn.all_dates.front(), drawn.all_dates.back());
    drawn.avg_income = working_days > 0 ? total / double(working_days) : total;
    return drawn;
}

double MyStats::calcTaxExpenses(qint64 days) const
{
    return queryTaxExpenses(days).value_or(0.0);
}

std::optional<double> MyStats::queryTaxExpenses(qint64 days) const
{
    QSqlQuery query = db::exec_query(TAX_EXPENSES_SELECT(), {span_modifier(days)});
    if (query.lastError().isValid())
        return std::nullopt;
    double total = 0.0;
    if (query.next())
        total = number_of(query.value(0));
    return pycompat::round_half_even(total, 2);
}

KindSeries MyStats::getStats(qint64 days) const
{
    return querySeries(days).value_or(KindSeries());
}

std::optional<KindSeries> MyStats::querySeries(qint64 days) const
{
    QSqlQuery query = db::exec_query(STATS_SELECT(), {tax, span_modifier(days)});
    main->logError(db::error_text(query));
    if (query.lastError().isValid())
        return std::nullopt;

    KindSeries series;
    // Rows come by date, a few kinds a day: each kind and date is read once.
    QHash<QString, std::optional<qsizetype>> kinds;
    QString dayText;
    std::optional<QDate> day;
    while (query.next()) {
        const QString type = query.value(0).toString();
        if (!kinds.contains(type))
            kinds.insert(type, kind_index(type));
        const std::optional<qsizetype> kind = kinds.value(type);
        const QVariant date = query.value(1);
        if (!day || date.toString() != dayText) {
            dayText = date.toString();
            day = utils::parse_date(date);
        }
        if (!kind || !day)
            continue;
        // The database groups by the kind as stored, so "Firma" and "firma"
        // come as two rows of one day.
        series[*kind][*day] += std::trunc(number_of(query.value(2)));
    }
    return series;
}

void MyStats::statsList(qint64 periods)
{
    QSqlQuery query = db::exec_query(LIST_SELECT(), {tax, span_modifier(periods)});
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

void MyStats::drawDays(bool stacked, const QList<QDate>& all_dates, const KindValues& values,
                       double avg_income)
{
    MplCanvas* canvas = ui->statsWidget->canvas;
    chart::Axes& ax = canvas->ax;
    ax.clear();
    ax.xaxis.dateTicks = chart::DateTicks{3, MAX_X_LABELS};
    QList<double> days;
    days.reserve(all_dates.size());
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

void MyStats::drawPeriods(Period period, bool stacked, const QList<QDate>& all_dates,
                          const KindValues& values)
{
    // Keyed by the period's ordinal, which sorts in order of time.
    std::map<qint64, std::array<double, CUSTOMER_TYPES.size() + 1>> sums;
    const QList<double> totals = totals_of(values);
    for (qsizetype i = 0; i < all_dates.size(); ++i) {
        const QDate& date = all_dates[i];
        const qint64 key = period == Period::Month ? qint64(date.year()) * 12 + date.month() - 1
                                                   : qint64(date.year());
        auto& sum = sums[key];
        sum[0] += totals[i];
        for (size_t kind = 0; kind < values.size(); ++kind)
            sum[kind + 1] += values[kind][i];
    }
    QStringList labels;
    std::vector<qint64> ordinals;
    QList<double> periodTotals;
    KindValues periodValues;
    for (const auto& [key, sum] : sums) {
        labels << (period == Period::Month ? QStringLiteral("%1-%2").arg(key / 12).arg(
                                                 key % 12 + 1, 2, 10, QLatin1Char('0'))
                                           : QString::number(key));
        ordinals.push_back(key);
        periodTotals.append(sum[0]);
        for (size_t kind = 0; kind < periodValues.size(); ++kind)
            periodValues[kind].append(sum[kind + 1]);
    }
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
    setPeriodTicks(labels, ordinals,
                   period == Period::Month ? std::span<const int>(MONTH_STEPS)
                                           : std::span<const int>(YEAR_STEPS));
    ax.grid = true;
    canvas->draw();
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
