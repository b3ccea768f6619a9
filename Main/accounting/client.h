#pragma once

#include "Main/accounting/base.h"
#include "Main/http.h"
#include "Main/logs.h"

#include <QByteArray>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>

// What the clients of the accounting services share: their addresses, the
// one way they send a request, the form of their bodies, the reading of
// identifiers from answers and their common failures.
namespace accounting::client {

inline constexpr const char DEFAULT_IFIRMA_BASE_URL[] = "https://www.ifirma.pl/iapi";
inline constexpr const char DEFAULT_WFIRMA_BASE_URL[] = "https://api2.wfirma.pl";

// The services' API addresses; tests point them at servers of their own.
// Read at each call.
QString ifirma_base_url();
QString wfirma_base_url();

// A service as its client's log lines and failure texts name it.
struct Service {
    QString name; // "IFIRMA", "inFakt", "wFirma"
    logs::Logger logger;
};

// The longest answer read: of JSON (a page of a list is some tens of
// kilobytes), and of an invoice's PDF.
inline constexpr qsizetype MAX_ANSWER_SIZE = 1 << 20;
inline constexpr qsizetype MAX_PDF_SIZE = 32 << 20;

// One request to a service, the address without its query.
struct Exchange {
    QByteArray method;
    QString address;
    http::Params query;
    http::Headers headers;
    QByteArray body;
    qsizetype maxBodySize = MAX_ANSWER_SIZE;
};

inline const QString HTTPS_REQUIRED = QStringLiteral("Adres usługi musi zaczynać się od https://.");

// Whether `url` may carry credentials: https, or plain http to this very
// computer, where the tests' fake services listen.
bool is_allowed_address(const QUrl& url);

// Sends the exchange on a connection of its own, within REQUEST_TIMEOUT,
// with certificates checked and a redirect taken as the answer. A failure
// to complete it is logged as "NAME METHOD address - błąd połączenia: text"
// and thrown as connection_error; an address that is_allowed_address
// refuses fails that way before anything is sent.
http::Response send(const Service& service, const Exchange& exchange);

// "Błąd połączenia z NAME: " and the HTTP client's text, with the error
// being handled nested as its cause. Call it inside the handler.
[[noreturn]] void throw_connection_error(const QString& service, const http::HttpError& error);

// An answer that is not what the client expects.
base::AccountingProviderError communication_error(const QString& service);

// A request body: compact JSON in the mapping's order, pure ASCII (\uXXXX
// escapes in lower case), floats in their shortest form.
QByteArray json_body(const nlohmann::ordered_json& payload);

// An answer's JSON, or none when the text is not JSON, starts with a byte
// order mark (as Python's json takes it), or nests deeper than
// MAX_ANSWER_DEPTH (no service answers so; nothing walks such a value).
inline constexpr int MAX_ANSWER_DEPTH = 900;
std::optional<nlohmann::ordered_json> parse_answer(const QString& text);

// str() of a JSON scalar as Python gives it: a text as it is, an integer in
// decimal, a float by pycompat::repr, a flag "True" or "False". None for
// null, an object or a list.
std::optional<QString> scalar_text(const nlohmann::ordered_json& value);

// Python's truth test: false for null, false, a number 0 and an empty text,
// list or object.
bool truthy(const nlohmann::ordered_json& value);

// An identifier or number of an answer, as the results carry it: the
// scalar's text when the value is truthy; none for an object or a list.
std::optional<QString> identifier_text(const nlohmann::ordered_json& value);

// A member of an object; null when it is missing or `object` is none.
const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key);

// The National Bank of Poland's rate for an invoice in a foreign currency.
// Any failure of the lookup is logged under "NAME - błąd pobierania kursu
// NBP" with its trace, and thrown as AccountingProviderError with
// NBP_FAILURE, the failure nested.
inline const QString NBP_FAILURE = QStringLiteral(
    "Nie udało się pobrać kursu waluty z API Narodowego Banku Polskiego. Spróbuj później.");
std::optional<double> exchange_rate(const Service& service, const QString& date,
                                    const QString& currency);

} // namespace accounting::client
