/*
 * Finds a company by its NIP in the VAT register and turns the reply into a company, no value or
 * an exception. A lookup asks the cache first, then the request spacing, and only then sends an
 * HTTP request, whose status and JSON are checked before fields are read. The result, an unknown
 * NIP included, is cached; a thrown failure is not. The free functions work through one
 * process-wide client, which install can swap.
 */
#include "Main/vat_registry.h"

#include "Main/site.h"

#include "Main/http.h"
#include "Main/pycompat.h"

#include <QRegularExpression>
#include <QUrl>

#include <nlohmann/json.hpp>

namespace vat_registry {

namespace {

using nlohmann::json;

const char* const UNAVAILABLE = "Wykaz podatników VAT jest chwilowo niedostępny. Spróbuj później.";
const char* const DAILY_LIMIT =
    "Wyczerpano dzienny limit zapytań do wykazu podatników VAT. Spróbuj jutro.";
const char* const UNEXPECTED = "Nieoczekiwana odpowiedź wykazu podatników VAT.";

const QRegularExpression& address_pattern()
{
    // The street is matched lazily, so it ends at the first place where a postal code and a city
    // can follow. "Prosta 1, 00-001 Warszawa" gives "Prosta 1", "00-001" and "Warszawa"; "00-001
    // Warszawa" gives an empty street. The Unicode option lets \s and \d match beyond ASCII.
    static const QRegularExpression pattern(
        QStringLiteral(R"(^(?<street>.*?),?\s*(?<code>\d{2}-\d{3})\s+(?<city>.+)$)"),
        QRegularExpression::UseUnicodePropertiesOption);
    return pattern;
}

// Not JSON at all reads as an empty object.
json parse_body(const QByteArray& body)
{
    // The last argument turns parse exceptions off; bad input comes back as a discarded value
    // instead.
    json parsed = json::parse(body.cbegin(), body.cend(), nullptr, false);
    return parsed.is_discarded() ? json::object() : parsed;
}

// What the register sends for a NIP it does not know.
bool is_empty_subject(const json& subject)
{
    // Null, false, 0, "", {} and [] all count as empty.
    if (subject.is_null())
        return true;
    if (subject.is_boolean())
        return !subject.get<bool>();
    if (subject.is_number())
        return subject.get<double>() == 0;
    if (subject.is_string())
        return subject.get_ref<const std::string&>().empty();
    return (subject.is_object() || subject.is_array()) && subject.empty();
}

// Absent and null read as empty text; another type than text is an answer
// the client cannot read.
QString text_member(const json& object, const char* name)
{
    // A member of the wrong type throws rather than reading as empty, so a changed answer format
    // is not taken for missing data.
    const auto found = object.find(name);
    if (found == object.end() || found->is_null())
        return {};
    if (!found->is_string())
        throw RegistryUnavailable(QString::fromUtf8(UNEXPECTED));
    return QString::fromStdString(found->get<std::string>());
}

QString error_message(int status, const json& body)
{
    if (body.is_object()) {
        const auto message = body.find("message");
        if (message != body.end() && message->is_string()) {
            // The server's own text is shown only if http::shown_server_text yields a value;
            // otherwise the message falls back to the status number.
            if (const auto shown = http::shown_server_text(
                    QString::fromStdString(message->get_ref<const std::string&>())))
                return *shown;
        }
    }
    return QStringLiteral("Wykaz podatników VAT zwrócił błąd (HTTP %1).").arg(status);
}

Result company_of(const json& subject)
{
    // Must come before the object check: null or "" means an unknown NIP here, not an unreadable
    // answer.
    if (is_empty_subject(subject))
        return std::nullopt;
    if (!subject.is_object())
        throw RegistryUnavailable(QString::fromUtf8(UNEXPECTED));
    RegistryCompany company;
    company.name = text_member(subject, "name");
    company.regon = text_member(subject, "regon");
    company.vat_status = text_member(subject, "statusVat");
    // Both addresses are read before one is chosen, so a wrong type in either fails the lookup.
    // The residence address counts only when the working address is empty.
    const QString working = text_member(subject, "workingAddress");
    const QString residence = text_member(subject, "residenceAddress");
    Address address = split_address(working.isEmpty() ? residence : working);
    company.street = std::move(address.street);
    company.code = std::move(address.code);
    company.city = std::move(address.city);
    return company;
}

Result read_answer(const http::Response& response)
{
    const json body = parse_body(response.body);
    // Tested before the general status check, which would otherwise report 429 as a plain HTTP
    // error.
    if (response.status == 429)
        throw RegistryUnavailable(QString::fromUtf8(DAILY_LIMIT));
    if (response.status != 200)
        throw RegistryUnavailable(error_message(response.status, body));
    const auto result = body.find("result"); // end() for anything but an object
    // A missing "subject" is an unreadable answer, while one that is present but null goes on to
    // company_of and means an unknown NIP.
    if (result == body.end() || !result->is_object() || !result->contains("subject"))
        throw RegistryUnavailable(QString::fromUtf8(UNEXPECTED));
    return company_of(result->at("subject"));
}

std::unique_ptr<Client>& installed()
{
    // Built on first use; install swaps the pointer through the returned reference.
    static std::unique_ptr<Client> instance = std::make_unique<Client>();
    return instance;
}

} // namespace

QString base_url()
{
    return site::address_setting("ZEQ_VAT_REGISTRY_BASE_URL", DEFAULT_BASE_URL);
}

QString api_url(const QString& nip)
{
    // The NIP goes into the path as it stands, so it must already be bare digits.
    return base_url() + QStringLiteral("/api/search/nip/") + nip;
}

RegistryUnavailable::RegistryUnavailable(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

TooManyRequests::TooManyRequests(int wait)
    : std::runtime_error(
          QStringLiteral("Kolejne zapytanie do wykazu podatników VAT możliwe za %1 s.")
              .arg(wait)
              .toStdString())
    , wait(wait)
{
}

std::optional<QString> normalize_nip(const QString& value)
{
    QString digits;
    // Read by code point, so that a digit outside the basic plane, a surrogate pair in a QString,
    // is still one character.
    for (const uint character : value.toUcs4()) {
        const auto code = char32_t(character);
        if (code == U'-' || (code <= 0xFFFF && pycompat::is_space(QChar(code))))
            continue;
        // Refuses anything that is not a decimal digit, and an eleventh digit as soon as it
        // appears.
        if (QChar::category(code) != QChar::Number_DecimalDigit || digits.size() == 10)
            return std::nullopt;
        digits += QChar(u'0' + QChar::digitValue(code));
    }
    if (digits.size() != 10)
        return std::nullopt;
    // For 1234563218 the weighted sum of the first nine digits is 118, and 118 % 11 = 8, the tenth
    // digit. A remainder of 10 equals no digit, so such a number is refused.
    int sum = 0;
    for (std::size_t i = 0; i < NIP_WEIGHTS.size(); ++i)
        sum += digits[qsizetype(i)].digitValue() * NIP_WEIGHTS[i];
    if (sum % 11 != digits[9].digitValue())
        return std::nullopt;
    return digits;
}

Address split_address(const QString& address)
{
    const QString text = pycompat::strip(address);
    const QRegularExpressionMatch match = address_pattern().match(text);
    if (!match.hasMatch())
        return {text, {}, {}};
    return {pycompat::strip(match.captured(u"street")), match.captured(u"code"),
            pycompat::strip(match.captured(u"city"))};
}

double monotonic_seconds()
{
    using namespace std::chrono;
    // A steady clock does not jump when the system time is changed; its start is arbitrary, so
    // only differences between readings mean anything.
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

std::optional<Result> Cache::get(const QString& key) const
{
    // The outer optional tells whether there is a live entry, the inner one whether the register
    // knew the NIP. An entry is already stale at the very second it expires.
    const std::lock_guard guard(lock);
    const auto found = data.constFind(key);
    if (found == data.cend() || found->expires <= clock())
        return std::nullopt;
    return found->value;
}

void Cache::set(const QString& key, const Result& value, double ttl)
{
    const std::lock_guard guard(lock);
    data.insert(key, {value, clock() + ttl});
}

// The cache copies the clock before options takes over `chosen`. This relies on cache being
// declared ahead of options in the class; in the other order the clock would already be moved
// from.
Client::Client(Options chosen)
    : cache(chosen.clock)
    , options(std::move(chosen))
{
}

Result Client::lookup_nip(const QString& nip)
{
    const QString key = QStringLiteral("nip:") + nip;
    // A hit returns before start_request, so cached answers neither wait nor delay the next
    // request.
    if (const std::optional<Result> cached = cache.get(key))
        return *cached;
    // Counted before sending, so that a failed request counts too.
    start_request();
    Result result = fetch(nip);
    cache.set(key, result, RESULT_TTL);
    return result;
}

void Client::start_request()
{
    // The lock covers both the test and the update, so two threads cannot pass on the same gap.
    // With the last request at 100.0 and now at 102.5, 2.5 s remain and the wait is int(2.5) + 1 =
    // 3. A refused call leaves last_request alone; its initial minus infinity lets the first one
    // through.
    const std::lock_guard guard(spacing);
    const double now = options.clock();
    const double elapsed = now - last_request;
    if (elapsed < MIN_INTERVAL)
        throw TooManyRequests(int(MIN_INTERVAL - elapsed) + 1);
    last_request = now;
}

Result Client::fetch(const QString& nip) const
{
    http::Request request;
    request.url = http::with_query(
        QUrl(api_url(nip)), {{QStringLiteral("date"), options.today().toString(Qt::ISODate)}});
    request.headers = {{"Accept", "application/json"}};
    // The window shows it is waiting: the whole exchange is bounded too.
    request.connectTimeout = options.timeout;
    request.readTimeout = options.timeout;
    request.totalTimeout = options.timeout;
    request.maxBodySize = MAX_ANSWER_SIZE;
    http::Response response;
    // Throwing inside the handler matters: RegistryUnavailable then captures the HttpError as its
    // nested exception, which transport_detail later unpacks.
    try {
        response = http::send(request);
    } catch (const http::HttpError& error) {
        // The register answered, but with more than any answer of its own.
        if (error.kind() == http::HttpError::Kind::TooLarge)
            throw RegistryUnavailable(QString::fromUtf8(error.what()));
        throw RegistryUnavailable(QString::fromUtf8(UNAVAILABLE));
    }
    // Outside the try block, so errors about the answer's content do not pick up a transport cause
    // here.
    return read_answer(response);
}

Client& client()
{
    return *installed();
}

std::unique_ptr<Client> install(std::unique_ptr<Client> replacement)
{
    // References from client() still point to the old client, which lives only as long as the
    // caller keeps the returned pointer.
    std::swap(installed(), replacement);
    return replacement;
}

Result lookup_nip(const QString& nip)
{
    return client().lookup_nip(nip);
}

QString transport_detail(const RegistryUnavailable& error)
{
    if (!error.nested_ptr())
        return {};
    // Rethrowing is how the stored exception's type is recovered; a cause other than HttpError
    // gives empty text.
    try {
        std::rethrow_exception(error.nested_ptr());
    } catch (const http::HttpError& cause) {
        return QString::fromStdString(cause.detail());
    } catch (...) {
    }
    return {};
}

} // namespace vat_registry
