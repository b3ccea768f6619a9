#pragma once

#include <QString>

#include <optional>
#include <stdexcept>

// Average ("mid") rates of foreign currencies in złoty from table A of the
// National Bank of Poland: the rate an invoice in a foreign currency quotes
// for the working day before its date. Every call asks the bank anew.
namespace accounting::nbp {

inline constexpr const char DEFAULT_BASE_URL[] = "https://api.nbp.pl";
inline constexpr int MAX_LOOKBACK_DAYS = 7;

// The bank's API address: ZEQ_NBP_BASE_URL when set, read at each call,
// else DEFAULT_BASE_URL; joined with the path of table A rates.
QString rates_url();

// An answer of the bank that brings no rate: a status that is neither a rate
// nor "no table that day", or a 200 answer without the rate in it.
class ExchangeRateError : public std::runtime_error {
public:
    explicit ExchangeRateError(const QString& message);
};

// The mid rate of `currency_symbol` (any letter case) on the last working day
// before `date_str` (YYYY-MM-DD; empty for today). Goes back a day while the
// bank has no table for the day asked, MAX_LOOKBACK_DAYS requests in all;
// none when each of them was refused so.
//
// Throws errors::InvalidValue for a date it cannot read (before any
// request), http::HttpError when a request brings no answer, and
// ExchangeRateError. Runs on the caller's thread, each request bounded by
// accounting::base::REQUEST_TIMEOUT.
std::optional<double> get_exchange_rate(const QString& date_str, const QString& currency_symbol);

} // namespace accounting::nbp
