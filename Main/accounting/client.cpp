/*
 * Gives the accounting services their common ground: base addresses, sending, reading of answers
 * and conversion of values. A request passes from send_logged, which logs its redacted body, to
 * send, which builds it, checks the address and turns a transport error into a provider error with
 * the cause nested inside. An answer's text goes through json_answer, which either returns parsed
 * JSON or logs and throws. The remaining helpers pick fields out of such JSON or prepare texts,
 * dates and amounts, and keep no state between calls.
 */
#include "Main/accounting/client.h"

#include "Main/accounting/builder.h"
#include "Main/accounting/nbp.h"
#include "Main/pycompat.h"
#include "Main/site.h"

#include <QRegularExpression>
#include <QUrl>

#include <algorithm>
#include <cmath>
#include <exception>

namespace accounting::client {

namespace {

bool is_loopback_ipv4(const QString& host)
{
    // Anchored at both ends, so a name such as 127.0.0.1.example.com does not match. Each of the
    // last three parts may be at most 255.
    static const QRegularExpression loopback(
        QStringLiteral("^127(\\.(25[0-5]|2[0-4][0-9]|1?[0-9]?[0-9])){3}$"));
    return loopback.match(host).hasMatch();
}

bool is_loopback(const QString& host)
{
    // QUrl writes hosts in lower case and IPv6 addresses in their shortest form.
    return host == u"localhost" || host == u"::1" || is_loopback_ipv4(host);
}

http::Request request_of(const Exchange& exchange)
{
    http::Request request;
    request.method = exchange.method;
    request.url = http::with_query(QUrl(exchange.address), exchange.query);
    request.headers = exchange.headers;
    request.body = exchange.body;
    // Redirects are not followed, since the address check in send covers only this URL and not one
    // an answer might name.
    request.maxRedirects = 0;
    request.maxBodySize = exchange.maxBodySize;
    base::apply_request_timeout(request);
    return request;
}

// Thrown by the parser's callback to stop at the depth limit, so that
// nothing ever walks a deeper value.
struct TooDeep {};

QString message_of(const http::HttpError& error)
{
    return QString::fromUtf8(error.what());
}

} // namespace

QString ifirma_base_url()
{
    return site::address_setting("ZEQ_IFIRMA_BASE_URL", DEFAULT_IFIRMA_BASE_URL);
}

QString wfirma_base_url()
{
    return site::address_setting("ZEQ_WFIRMA_BASE_URL", DEFAULT_WFIRMA_BASE_URL);
}

// Plain http is accepted only for this machine, where the traffic does not cross a network; any
// other scheme is refused, as is a missing one.
bool is_allowed_address(const QUrl& url)
{
    const QString scheme = url.scheme();
    return scheme == u"https" || (scheme == u"http" && is_loopback(url.host()));
}

http::Response send(const Service& service, const Exchange& exchange)
{
    try {
        // Built inside the try, so that an HttpError raised here is logged and wrapped like one
        // from the transfer. The check then sees the URL with its query, exactly as it will be
        // sent.
        const http::Request request = request_of(exchange);
        if (!is_allowed_address(request.url))
            throw http::HttpError(http::HttpError::Kind::InvalidRequest, HTTPS_REQUIRED);
        return http::send(request);
    } catch (const http::HttpError& error) {
        // Logs the bare address and not the request's URL, so the query parameters are not written
        // with it.
        service.logger.log(logs::Level::Error,
                           service.name + u' ' + QString::fromLatin1(exchange.method) +
                               QStringLiteral(" %s - błąd połączenia: %s"),
                           {exchange.address, message_of(error)},
                           QString::fromStdString(error.detail()));
        throw_connection_error(service.name, error);
    }
}

// Must be called while the error is being handled: throw_with_nested attaches the exception
// currently caught, and outside a handler there would be none to attach.
void throw_connection_error(const QString& service, const http::HttpError& error)
{
    std::throw_with_nested(base::AccountingProviderError(
        QStringLiteral("Błąd połączenia z ") + service + QStringLiteral(": ") + message_of(error)));
}

base::AccountingProviderError communication_error(const QString& service)
{
    return base::AccountingProviderError(QStringLiteral("Błąd komunikacji z ") + service);
}

QByteArray json_body(const nlohmann::ordered_json& payload)
{
    return QByteArray::fromStdString(payload.dump(-1, ' ', true));
}

http::Response send_logged(const Service& service, const Exchange& exchange)
{
    // Logged before sending, so the request is on record even when the connection fails.
    service.logger.info(service.name + u' ' + QString::fromLatin1(exchange.method) +
                            QStringLiteral(" %s - żądanie: %s"),
                        {exchange.address, base::redact_for_log(exchange.body)});
    return send(service, exchange);
}

void log_answer_size(const Service& service, const QString& method, const QString& url,
                     const http::Response& response)
{
    service.logger.info(
        service.name + u' ' + method + QStringLiteral(" %s - odpowiedź HTTP %s (%d bajtów)"),
        {url, QString::number(response.status), QString::number(response.body.size())});
}

bool is_pdf(const QByteArray& body)
{
    // Goes by the first four bytes, without regard to the declared content type; an empty body is
    // no PDF.
    return body.startsWith("%PDF");
}

std::optional<nlohmann::ordered_json> parse_answer(const QString& text)
{
    // nlohmann skips a byte order mark that Python's json refuses.
    if (text.startsWith(QChar(0xFEFF)))
        return std::nullopt;
    const auto depthBound = [](int depth, nlohmann::ordered_json::parse_event_t event,
                               nlohmann::ordered_json&) {
        using Event = nlohmann::ordered_json::parse_event_t;
        // The outermost container starts at depth 0, so MAX_ANSWER_DEPTH nested levels pass and
        // the next one stops the parser. Returning false would not do: it only drops the value
        // while parsing goes on.
        if ((event == Event::object_start || event == Event::array_start) &&
            depth >= MAX_ANSWER_DEPTH)
            throw TooDeep();
        return true;
    };
    try {
        // The last argument turns off parse exceptions, so malformed text comes back as a
        // discarded value.
        nlohmann::ordered_json value =
            nlohmann::ordered_json::parse(text.toStdString(), depthBound, false);
        if (value.is_discarded())
            return std::nullopt;
        return value;
    } catch (const TooDeep&) {
        return std::nullopt;
    }
}

nlohmann::ordered_json json_answer(const Service& service, const QString& method,
                                   const QString& url, const QString& text)
{
    std::optional<nlohmann::ordered_json> answer = parse_answer(text);
    if (!answer) {
        // The redacted answer goes to the log only; the exception names just the service.
        service.logger.error(service.name + u' ' + method +
                                 QStringLiteral(" %s - nieprawidłowa odpowiedź: %s"),
                             {url, base::redact_for_log(text)});
        throw communication_error(service.name);
    }
    return std::move(*answer);
}

// Spells scalars as Python's str does, hence "True" and "False" with capitals. Null, arrays and
// objects have no text.
std::optional<QString> scalar_text(const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::string:
        return QString::fromStdString(value.get_ref<const std::string&>());
    case nlohmann::ordered_json::value_t::number_integer:
        return QString::number(value.get<qint64>());
    case nlohmann::ordered_json::value_t::number_unsigned:
        return QString::number(value.get<quint64>());
    case nlohmann::ordered_json::value_t::number_float:
        return pycompat::repr(value.get<double>());
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>() ? QStringLiteral("True") : QStringLiteral("False");
    default:
        return std::nullopt;
    }
}

// Follows Python's truth test: null, false, 0, "" and empty containers are false, but the text "0"
// is true.
bool truthy(const nlohmann::ordered_json& value)
{
    switch (value.type()) {
    case nlohmann::ordered_json::value_t::boolean:
        return value.get<bool>();
    case nlohmann::ordered_json::value_t::number_integer:
    case nlohmann::ordered_json::value_t::number_unsigned:
    case nlohmann::ordered_json::value_t::number_float:
        return value.get<double>() != 0;
    case nlohmann::ordered_json::value_t::string:
        return !value.get_ref<const std::string&>().empty();
    case nlohmann::ordered_json::value_t::array:
    case nlohmann::ordered_json::value_t::object:
        return !value.empty();
    default:
        return false;
    }
}

// An id of 0 or "" counts as no id, which scalar_text alone would return as a text.
std::optional<QString> identifier_text(const nlohmann::ordered_json& value)
{
    return truthy(value) ? scalar_text(value) : std::nullopt;
}

nlohmann::ordered_json text(const QString& value)
{
    return value.toStdString();
}

nlohmann::ordered_json text_or_null(const std::optional<QString>& value)
{
    return value ? text(*value) : nlohmann::ordered_json();
}

std::optional<QString> date_text(const QDate& date)
{
    if (!date.isValid())
        return std::nullopt;
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString mapped(const QList<std::pair<QString, QString>>& table, const QString& value,
               const QString& fallback)
{
    const auto entry = std::find_if(table.begin(), table.end(),
                                    [&](const auto& pair) { return pair.first == value; });
    return entry != table.end() ? entry->second : fallback;
}

qint64 exact_integer(double value, double shown, const QString& refusal)
{
    // Ties go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4.
    const double rounded = pycompat::round_half_even(value, 0);
    // Written as a negation so that NaN, which fails every comparison, is refused too. The message
    // carries `shown`, letting a caller name the amount the user knows when `value` was scaled
    // from it.
    if (!(std::abs(rounded) <= MAX_EXACT_INTEGER))
        throw builder::InvoiceDataError(refusal.arg(pycompat::repr(shown)));
    return qint64(rounded);
}

double gross_total(const base::InvoiceDocument& document, bool prices_include_vat)
{
    double total = 0;
    for (const base::InvoiceLine& line : document.lines) {
        double factor = 1;
        // VAT is added only to net prices with a rate: 2 pieces at 100 and 0.23 make 246, or 200
        // when prices already include it. The sum is not rounded here.
        if (!prices_include_vat && line.using_VAT && line.vat_rate && *line.vat_rate != 0)
            factor = 1 + *line.vat_rate;
        total += line.quantity * line.base_price * factor;
    }
    return total;
}

const nlohmann::ordered_json& member(const nlohmann::ordered_json& object, const char* key)
{
    // Static, so the reference returned for a missing key stays valid. A found member is a
    // reference into `object`, which must therefore outlive its use; anything but a JSON object
    // yields this null.
    static const nlohmann::ordered_json none;
    const auto found = object.find(key);
    return found != object.end() ? *found : none;
}

std::optional<double> exchange_rate(const Service& service, const QString& date,
                                    const QString& currency)
{
    // Whatever the lookup throws is logged with its cause and rethrown under one fixed message. An
    // empty result is no failure and passes to the caller unchanged.
    try {
        return nbp::get_exchange_rate(date, currency);
    } catch (...) {
        service.logger.exception(logs::Level::Error,
                                 service.name + QStringLiteral(" - błąd pobierania kursu NBP"), {},
                                 std::current_exception());
        std::throw_with_nested(base::AccountingProviderError(NBP_FAILURE));
    }
}

} // namespace accounting::client
