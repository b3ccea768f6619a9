/*
 * Asks the bank for a currency's mid rate one day at a time until a table answers. The date text
 * becomes a day, steps back past the weekend, and each day asked costs one request over a session
 * shared by the loop. A 200 answer is parsed and ends the search, a 404 or 400 moves one day back,
 * and another status throws.
 */
#include "Main/accounting/nbp.h"

#include "Main/accounting/base.h"
#include "Main/clock.h"
#include "Main/errors.h"
#include "Main/http.h"
#include "Main/pycompat.h"
#include "Main/site.h"

#include <QDate>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace accounting::nbp {

namespace {

using nlohmann::json;

constexpr const char RATES_PATH[] = "/api/exchangerates/rates/a/";

QDate start_day(const QString& date_str)
{
    if (date_str.isEmpty())
        return clock_::today();
    const std::optional<QDate> date = pycompat::date_fromisoformat(date_str);
    if (!date)
        throw errors::InvalidValue(QStringLiteral("Nieprawidłowa data kursu waluty: ") + date_str);
    return *date;
}

QDate day_before(const QDate& day)
{
    // QDate has no year 0, so a step back from here would land before our era. A null date
    // compares below the bound as well and throws here too.
    if (day <= QDate(1, 1, 1))
        throw errors::InvalidValue(QStringLiteral("Brak kursu waluty sprzed roku 1."));
    return day.addDays(-1);
}

QDate last_working_day_before(const QDate& day)
{
    QDate asked = day_before(day);
    // From a Monday the steps give Sunday (7), Saturday (6), then Friday (5), which stops the
    // loop. Public holidays are not known here; the bank's refusal reveals them.
    while (asked.dayOfWeek() > Qt::Friday)
        asked = day_before(asked);
    return asked;
}

// The bank has no table for that day: 404 for a day without one, 400 for a
// day it cannot serve yet. Any other refusal (a failing server, too many
// requests, a proxy) says nothing of an earlier day's rate.
bool no_table_that_day(int status)
{
    return status == 404 || status == 400;
}

http::Request rate_request(const QString& currency, const QDate& day)
{
    http::Request request;
    // Percent-encoding keeps a "/" or "?" in the currency text inside its own path segment.
    request.url = QUrl(rates_url() + QString::fromLatin1(QUrl::toPercentEncoding(currency)) + u'/' +
                       day.toString(Qt::ISODate) + u'/');
    request.headers = {{"Accept", "application/json"}};
    // A rate answer is some 150 bytes.
    request.maxBodySize = 64 << 10;
    base::apply_request_timeout(request);
    return request;
}

// Null for a non-object or an absent name. The pointer leads into `value`, so it must not outlive
// the parsed answer.
const json* member(const json& value, const char* name)
{
    if (!value.is_object())
        return nullptr;
    const auto found = value.find(name);
    return found == value.end() ? nullptr : &*found;
}

double mid_rate(const QByteArray& body)
{
    // The last argument makes malformed text a discarded value instead of a parser exception, so
    // callers see ExchangeRateError.
    const json answer = json::parse(body.cbegin(), body.cend(), nullptr, false);
    if (answer.is_discarded())
        throw ExchangeRateError(QStringLiteral("Odpowiedź NBP nie jest JSON-em."));
    const json* rates = member(answer, "rates");
    const json* mid =
        rates && rates->is_array() && !rates->empty() ? member(rates->front(), "mid") : nullptr;
    if (!mid)
        throw ExchangeRateError(QStringLiteral("Odpowiedź NBP nie zawiera kursu (rates[0].mid)."));
    if (!mid->is_number())
        throw ExchangeRateError(QStringLiteral("Kurs w odpowiedzi NBP nie jest liczbą."));
    return mid->get<double>();
}

} // namespace

QString rates_url()
{
    return site::address_setting("ZEQ_NBP_BASE_URL", DEFAULT_BASE_URL) +
           QString::fromLatin1(RATES_PATH);
}

ExchangeRateError::ExchangeRateError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

std::optional<double> get_exchange_rate(const QString& date_str, const QString& currency_symbol)
{
    QDate day = last_working_day_before(start_day(date_str));
    const QString currency = currency_symbol.toLower();
    http::Session session;
    // Weekends are not skipped here: starting on a Friday, seven requests reach back to the
    // Saturday before.
    for (int asked = 0; asked < MAX_LOOKBACK_DAYS; ++asked) {
        if (asked > 0)
            day = day_before(day);
        const http::Response response = session.send(rate_request(currency, day));
        if (response.status == 200)
            return mid_rate(response.body);
        if (!no_table_that_day(response.status))
            throw ExchangeRateError(
                QStringLiteral("NBP odpowiedział statusem HTTP %1.").arg(response.status));
    }
    return std::nullopt;
}

} // namespace accounting::nbp
