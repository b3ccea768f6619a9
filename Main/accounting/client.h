#pragma once

#include "Main/accounting/base.h"
#include "Main/http.h"
#include "Main/logs.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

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

// Logs "NAME METHOD address - żądanie: body" with the body masked, then
// sends the exchange as send() does.
http::Response send_logged(const Service& service, const Exchange& exchange);

// Logs "NAME METHOD url - odpowiedź HTTP status (size bajtów)": an answer
// whose body is not shown.
void log_answer_size(const Service& service, const QString& method, const QString& url,
                     const http::Response& response);

// Whether an answer is a PDF: an error page or an empty answer must not be
// saved as the invoice.
bool is_pdf(const QByteArray& body);

// A request body: compact JSON in the mapping's order, pure ASCII (\uXXXX
// escapes in lower case), floats in their shortest form.
QByteArray json_body(const nlohmann::ordered_json& payload);

// An answer's JSON, or none when the text is not JSON, starts with a byte
// order mark (as Python's json takes it), or nests deeper than
// MAX_ANSWER_DEPTH (no service answers so; nothing walks such a value).
inline constexpr int MAX_ANSWER_DEPTH = 900;
std::optional<nlohmann::ordered_json> parse_answer(const QString& text);

// parse_answer's JSON; for an answer that is none, logs "NAME METHOD url -
// nieprawidłowa odpowiedź: text" with the text masked and throws
// communication_error.
nlohmann::ordered_json json_answer(const Service& service, const QString& method,
                                   const QString& url, const QString& text);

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

// A text as a JSON string, and an optional one with null for none.
nlohmann::ordered_json text(const QString& value);
nlohmann::ordered_json text_or_null(const std::optional<QString>& value);

// A date as the services write it, "yyyy-MM-dd"; none for no date.
std::optional<QString> date_text(const QDate& date);

// The service's code for a value of the program's in an exact,
// case-sensitive table of the client, else `fallback`.
QString mapped(const QList<std::pair<QString, QString>>& table, const QString& value,
               const QString& fallback);

// The largest whole number a double holds exactly, and so the bound of the
// integers sent: beyond it the number sent would not be the one computed.
inline constexpr double MAX_EXACT_INTEGER = 9007199254740992.0; // 2^53

// `value` rounded to a whole number, ties to even; beyond MAX_EXACT_INTEGER
// (or not finite) it is refused by builder::InvoiceDataError with
// `refusal`, whose %1 takes pycompat::repr(shown).
qint64 exact_integer(double value, double shown, const QString& refusal);

// What the invoice's lines come to with their VAT: quantity × price, raised
// by a line's nonzero rate when the line is charged VAT, unless the prices
// already include it.
double gross_total(const base::InvoiceDocument& document, bool prices_include_vat = false);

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
