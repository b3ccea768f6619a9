/*
 * Computes income figures from the translation and customer tables, along with the calendar
 * arithmetic behind them. stats_span turns a count of days, months or years into a number of days;
 * span_dates turns that number into the date the SELECT statements bind as their excluded lower
 * bound. daily_income reads amounts by customer kind and day, and series lines them up on shared
 * dates and averages them over the working days. Nothing is kept between calls apart from the
 * constant SQL texts.
 */
#include "Main/stats.h"

#include "Main/db.h"
#include "Main/documents.h"
#include "Main/errors.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QHash>
#include <QSqlError>
#include <QSqlQuery>

#include <algorithm>
#include <cmath>

namespace stats {

namespace {

// The days off that the law added later.
constexpr int FIRST_YEAR_OFF_ON_EPIPHANY = 2011;
constexpr int FIRST_YEAR_OFF_ON_CHRISTMAS_EVE = 2025;

constexpr int FIRST_YEAR = 1;
constexpr int LAST_YEAR = 9999;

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

// The position in CUSTOMER_TYPES, which also indexes a KindSeries. The stored kind is lower-cased
// before comparing, so an entry of CUSTOMER_TYPES with a capital would not match.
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
    // Refuses empty text and a lone sign before the digits are checked.
    if (stripped.size() == digitsFrom ||
        !std::all_of(stripped.cbegin() + digitsFrom, stripped.cend(),
                     [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    bool ok = false;
    // Digits alone can still exceed 64 bits; ok is then false and the result is empty.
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
    // A count of 1 means the current month, so one less is stepped back. For 3 months in January
    // 2024, back is 2, years 0 and rest 2; the month becomes 11 and the borrow takes one year,
    // giving 2023-11-01.
    const qint64 back = count - 1;
    // Division rounded down, since C++ rounds toward zero: back = -1 gives years = -1 and rest =
    // 11. This keeps rest within 0 to 11, so one borrowed year is enough.
    const qint64 years = back >= 0 ? back / 12 : -((11 - back) / 12);
    const qint64 rest = back - years * 12;
    const qint64 month = ((today.month() - 1 - back) % 12 + 12) % 12 + 1;
    const qint64 year = today.year() - years - notPositive(today.month() - rest);
    if (year < FIRST_YEAR || year > LAST_YEAR)
        return std::nullopt;
    return QDate(int(year), int(month), 1);
}

// The 1st of January of the year that starts a span of `count` years; a count of 1 gives the
// current year.
std::optional<QDate> first_of_years(qint64 count, const QDate& today)
{
    // Compared before subtracting, so that no count overflows.
    if (count > today.year() - FIRST_YEAR + 1 || count < today.year() - LAST_YEAR + 1)
        return std::nullopt;
    return QDate(int(today.year() - count + 1), 1, 1);
}

bool is_weekday(const QDate& day)
{
    return day.dayOfWeek() >= Qt::Monday && day.dayOfWeek() <= Qt::Friday;
}

// Mondays to Fridays of a non-empty range of valid dates.
qint64 weekdays_between(const QDate& start, const QDate& end)
{
    const qint64 days = start.daysTo(end) + 1;
    // Seven consecutive days hold five weekdays wherever they begin, so only the remainder is
    // walked. Ten days from a Friday give 5 for the week, then Friday, Saturday and Sunday add 1,
    // making 6.
    qint64 weekdays = days / 7 * 5;
    QDate day = start;
    for (qint64 rest = days % 7; rest > 0; --rest) {
        weekdays += is_weekday(day) ? 1 : 0;
        day = day.addDays(1);
    }
    return weekdays;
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
    // n packs month and day for the last line. For 2024, a = 10, h = 4, l = 5 and m = 0, so n =
    // 123: 123 / 31 is month 3 and 123 % 31 + 1 is day 31.
    const int n = h + l - 7 * m + 114;
    return QDate(year, n / 31, n % 31 + 1);
}

} // namespace

// Binds one value, the excluded day before the span. The percent sign is stripped first, so "20%"
// counts as 0.2 of the price.
const QString& TAX_EXPENSES_SELECT()
{
    static const QString select =
        QStringLiteral("select sum((cast(replace(t.author_tax, '%', '') as decimal)/100.0)*"
                       "cast(t.final_price as real)) from translation t where t.start_date > ?");
    return select;
}

// Binds the income factor, the last day included and the day before the first, in that order.
// Missing expenses count as 0. The order by date is what lets daily_income reuse the last parsed
// day.
const QString& STATS_SELECT()
{
    static const QString select = QStringLiteral(
        "select c.customer_type, t.start_date, sum(? * (cast(t.final_price as real) - "
        "coalesce(cast(t.expenses as real), 0))) from translation t, customer c where "
        "t.customer_id = c.id and t.start_date <= ? and t.start_date > ? group by "
        "c.customer_type, t.start_date order by t.start_date");
    return select;
}

// Binds the factor, then the excluded day; there is no upper date limit. Grouping is by name, so
// customers of the same name share a row.
const QString& LIST_SELECT()
{
    static const QString select = QStringLiteral(
        "select c.name, sum(t.final_price), sum(? * (cast(t.final_price as real) - "
        "coalesce(cast(t.expenses as real), 0))) as income from translation t, customer c "
        "where t.customer_id=c.id and t.start_date > ? group by c.name order by income desc");
    return select;
}

// The statements compare with a strict >, so the second date lies just outside the span: 3 days on
// 2024-05-10 give 2024-05-07, leaving the 8th, 9th and 10th.
SpanDates span_dates(qint64 days)
{
    // SQL's own date functions keep the reach of a span as it was when the
    // statements counted it themselves, with no day for one they cannot count.
    QSqlQuery query = db::exec_query(
        QStringLiteral("select date('now', 'localtime'), date('now', 'localtime', ?)"),
        {u'-' + QString::number(days) + QStringLiteral(" days")});
    if (!query.next())
        return {};
    return {query.value(0), query.value(1)};
}

QDate today()
{
    return QDate::currentDate();
}

// The label for the count field and the span in days, today included. Three months on 2024-05-10
// start on 2024-03-01 and give 71 days. The number is empty when the count is unreadable or its
// first day falls outside the supported years.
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

// Numbers months consecutively across year ends: "2024-05" gives 2024 * 12 + 4 = 24292. Januaries
// are multiples of 12, which sparse_ticks can use to label whole years.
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

// Returns indexes into `ordinals`, not the ordinals themselves. The first step that brings the
// count within MAX_X_LABELS wins, else the last one, so `steps` must be non-empty, free of zeros
// and ascending.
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
        // Tested on the ordinal rather than the index, so ticks fall on round values wherever the
        // data starts.
        if (ordinals[i] % step == 0)
            ticks << int(i);
    }
    return ticks;
}

QList<QDate> holidays(int year)
{
    const QDate easter = easter_sunday(year);
    QList<QDate> days{QDate(year, 1, 1)};
    if (year >= FIRST_YEAR_OFF_ON_EPIPHANY)
        days << QDate(year, 1, 6);
    // No two dates of the list coincide, as Easter falls between 22 March and 25 April.
    // working_days relies on this, taking off one day per entry.
    days << easter << easter.addDays(1) << QDate(year, 5, 1) << QDate(year, 5, 3)
         << easter.addDays(49) // Pentecost
         << easter.addDays(60) // Corpus Christi
         << QDate(year, 8, 15) << QDate(year, 11, 1) << QDate(year, 11, 11);
    if (year >= FIRST_YEAR_OFF_ON_CHRISTMAS_EVE)
        days << QDate(year, 12, 24);
    days << QDate(year, 12, 25) << QDate(year, 12, 26);
    return days;
}

// Both ends count; an invalid or reversed range gives 0. From 2025-12-22 to 2025-12-26 there are 5
// weekdays less 3 holidays, so 2.
qint64 working_days(const QDate& start, const QDate& end)
{
    if (!start.isValid() || !end.isValid() || end < start)
        return 0;
    qint64 days = weekdays_between(start, end);
    for (int year = start.year(); year <= end.year(); ++year) {
        for (const QDate& holiday : holidays(year)) {
            // Holidays at a weekend were not counted in the first place, so they are not taken
            // off.
            if (start <= holiday && holiday <= end && is_weekday(holiday))
                --days;
        }
    }
    return days;
}

// Today is put in beforehand with zeros, so the dates are never empty and front() and back() below
// are valid. The map keeps dates ascending, and a kind without an amount on a date gets 0, so the
// value lists match all_dates in length.
StatsSeries series(const KindSeries& kinds, const QDate& today,
                   const WorkingDays& count_working_days)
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
    const qint64 days = count_working_days(drawn.all_dates.front(), drawn.all_dates.back());
    // Without a working day in the range the total itself stands in, which avoids dividing by
    // zero.
    drawn.avg_income = days > 0 ? total / double(days) : total;
    return drawn;
}

// Empty when the query fails. A sum over no rows is NULL, which becomes 0.
std::optional<double> tax_expenses(qint64 days)
{
    QSqlQuery query = db::exec_query(TAX_EXPENSES_SELECT(), {span_dates(days).first_excluded});
    if (query.lastError().isValid())
        return std::nullopt;
    double total = 0.0;
    if (query.next())
        total = number_of(query.value(0));
    return pycompat::round_half_even(total, 2);
}

std::optional<KindSeries> daily_income(double tax, qint64 days, const ShowError& show_error)
{
    const SpanDates span = span_dates(days);
    QSqlQuery query = db::exec_query(STATS_SELECT(), {tax, span.today, span.first_excluded});
    if (query.lastError().isValid()) {
        show_error(db::error_text(query));
        return std::nullopt;
    }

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
        // Parses the date only when its text changes, or when the previous one could not be
        // parsed.
        if (!day || date.toString() != dayText) {
            dayText = date.toString();
            day = utils::parse_date(date);
        }
        // Rows of an unknown kind or with an unreadable date are left out of the result.
        if (!kind || !day)
            continue;
        // The database groups by the kind as stored, so "Firma" and "firma"
        // come as two rows of one day.
        series[*kind][*day] += std::trunc(number_of(query.value(2)));
    }
    return series;
}

// Name, summed price and income per row, in the statement's order of falling income. The list is
// empty when the query yields no rows.
QList<QStringList> customer_income(double tax, qint64 days)
{
    QSqlQuery query = db::exec_query(LIST_SELECT(), {tax, span_dates(days).first_excluded});
    QList<QStringList> rows;
    while (query.next()) {
        rows << QStringList{utils::as_text(query.value(0)), list_amount(query.value(1)),
                            list_amount(query.value(2))};
    }
    return rows;
}

} // namespace stats
