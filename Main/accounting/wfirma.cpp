/*
 * Turns invoices and contractors into wFirma's JSON, posts them and reads ids, numbers and PDFs
 * from the answers. send_invoice and create_client share one path: _url makes the address, the
 * body is built in full, _post sends it through _request and lets through only a status of "OK",
 * and _entity digs out the record. get_invoice_pdf calls _request directly, since its good answer
 * is no JSON. A new contractor comes before its invoice, because invoice_payload refers to the
 * client by id alone. The provider's account strings are set in the constructor and only read
 * afterwards.
 */
#include "Main/accounting/wfirma.h"

#include "Main/errors.h"
#include "Main/logs.h"
#include "Main/pycompat.h"

#include <QStringList>

#include <string>

namespace accounting::wfirma {

namespace {

using base::AccountingProviderError;
using client::text;
using client::text_or_null;
using Json = nlohmann::ordered_json;

const client::Service SERVICE{QStringLiteral("wFirma"),
                              logs::Logger(QStringLiteral("Main.accounting.wfirma"))};
// A reference into SERVICE, so it stays below it: the objects of one source file are initialised
// from top to bottom.
const logs::Logger& logger = SERVICE.logger;

// Ends with the name of the company parameter, so _url has to append the id last and nothing may
// follow "company_id=" here.
const QString QUERY = QStringLiteral("?inputFormat=json&outputFormat=json&company_id=");

const std::pair<const char*, const char*> DOWNLOAD_PARAMS[] = {
    {"page", "invoice"},
    {"duplicate", "0"},
    {"address", "0"},
    {"leaflet", "0"},
};

// Absent and empty are the same to the constructor, which tests the settings with this before it
// dereferences them.
bool missing(const std::optional<QString>& value)
{
    return !value || value->isEmpty();
}

// The code of the answer's "status"; null when there is none. A member of
// anything but an object is null.
const Json& answer_code(const Json& answer)
{
    // The result may refer into the answer, so the caller keeps the answer alive while it reads
    // the code.
    return client::member(client::member(answer, "status"), "code");
}

// Words the status for the log and the exception: a string without its JSON quotes, and a Polish
// phrase when the answer carried no code.
QString code_text(const Json& code)
{
    if (code.is_null())
        return QStringLiteral("brak kodu");
    if (code.is_string())
        return QString::fromStdString(code.get_ref<const std::string&>());
    return base::json_text(code);
}

// Numbers the parameters by their place in the table:
// {"invoices":{"parameters":{"0":{"parameter":{"name":"page","value":"invoice"}}, "1": ...}}}. The
// values stay strings, so "0" does not go out as a number.
Json download_body()
{
    Json parameters = Json::object();
    for (std::size_t i = 0; i < std::size(DOWNLOAD_PARAMS); ++i) {
        Json parameter;
        parameter["name"] = DOWNLOAD_PARAMS[i].first;
        parameter["value"] = DOWNLOAD_PARAMS[i].second;
        parameters[std::to_string(i)]["parameter"] = std::move(parameter);
    }
    Json body;
    body["invoices"]["parameters"] = std::move(parameters);
    return body;
}

} // namespace

// Each piece but the last ends in a blank because adjacent literals are joined: without it BR and
// BN would become the single token BRBN and neither code would be recognised.
const char WFIRMA_COUNTRY_CODES_RAW[] =
    "AF AX AL DZ AD AO AI AQ AG AN SA AR AM AW AU AT AZ BS BH BD BB BE BZ BJ BM BT BY BO BA BW BR "
    "BN IO BG BF BI CL CN HR CY TD ME DK DM DO DJ EG EC ER EE ET FK FJ PH FI FR TF GA GM GH GI GR "
    "GD GL GE GU GG GY GF GP GT GN GQ GW HT ES NL HN HK IN ID IQ IR IE IS IL JM JP YE JE JO KY KH "
    "CM CA QA KZ KE KG KI CO KM CG CD KP XK CR CU KW LA LS LB LR LY LI LT LV LU MK MG YT MO MW MV "
    "MY ML MT MP MA MQ MR MU MX XL FM UM MD MC MN MS MZ MM NA NR NP DE NE NG NI NU NF NO NC NZ PS "
    "OM PK PW PA PG PY PE PN PF PL GS PT PR CF CZ KR ZA RE RU RO RW EH BL KN LC MF VC SV WS AS SM "
    "SN RS SC SL SG SK SI SO LK PM US SZ SD SR SJ SH SY CH SE TJ TH TW TZ TG TK TO TT TN TR TM TV "
    "UG UA UY UZ VU WF VA HU VE GB VN IT TL CI BV CX IM CK VI VG HM CC MH FO SB ST TC ZM CV ZW AE "
    "XI BQ XC CW SS SX";

// Built once, at first use. C++ makes the initialisation of a local static thread-safe, which
// matters because the provider's calls may run off the caller's thread.
const QSet<QString>& WFIRMA_COUNTRY_CODES()
{
    static const QSet<QString> codes = [] {
        const QStringList tokens = QString::fromLatin1(WFIRMA_COUNTRY_CODES_RAW).split(u' ');
        return QSet<QString>(tokens.begin(), tokens.end());
    }();
    return codes;
}

// The groups are written code first and turned round into one entry per name; a name listed under
// two codes would keep the later one. Names have to be in lower case, since _country_code lowers
// the typed text before it looks here.
const QHash<QString, QString>& COUNTRY_NAME_TO_CODE()
{
    static const QHash<QString, QString> names = [] {
        // QString reads these narrow literals as UTF-8, so the source has to keep that encoding
        // for names such as "łotwa" to match.
        const std::pair<const char*, QStringList> groups[] = {
            {"PL", {"polska", "poland"}},
            {"DE", {"niemcy", "germany", "deutschland"}},
            {"CZ", {"czechy", "czech republic", "czechia"}},
            {"SK", {"słowacja", "slowacja", "slovakia"}},
            {"LT", {"litwa", "lithuania"}},
            {"LV", {"łotwa", "lotwa", "latvia"}},
            {"EE", {"estonia"}},
            {"UA", {"ukraina", "ukraine"}},
            {"BY", {"białoruś", "bialorus", "belarus"}},
            {"RU", {"rosja", "russia"}},
            {"GB", {"wielka brytania", "united kingdom", "great britain", "anglia"}},
            {"IE", {"irlandia", "ireland"}},
            {"FR", {"francja", "france"}},
            {"ES", {"hiszpania", "spain"}},
            {"IT", {"włochy", "wlochy", "italy", "italia"}},
            {"NL", {"holandia", "niderlandy", "netherlands"}},
            {"BE", {"belgia", "belgium"}},
            {"AT", {"austria"}},
            {"CH", {"szwajcaria", "switzerland"}},
            {"SE", {"szwecja", "sweden"}},
            {"NO", {"norwegia", "norway"}},
            {"DK", {"dania", "denmark"}},
            {"FI", {"finlandia", "finland"}},
            {"PT", {"portugalia", "portugal"}},
            {"GR", {"grecja", "greece"}},
            {"HU", {"węgry", "wegry", "hungary"}},
            {"RO", {"rumunia", "romania"}},
            {"BG", {"bułgaria", "bulgaria"}},
            {"HR", {"chorwacja", "croatia"}},
            {"SI", {"słowenia", "slowenia", "slovenia"}},
            {"LU", {"luksemburg", "luxembourg"}},
            {"US", {"stany zjednoczone", "usa", "united states"}},
            {"CA", {"kanada", "canada"}},
        };
        QHash<QString, QString> table;
        for (const auto& [code, countryNames] : groups) {
            for (const QString& name : countryNames)
                table.insert(name, QString::fromLatin1(code));
        }
        return table;
    }();
    return names;
}

const QList<std::pair<QString, QString>>& PAYMENT_METHODS()
{
    // The rows giving "transfer" agree with the fallback that invoice_payload passes along with
    // this table.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("przelew"), QStringLiteral("transfer")},
        {QStringLiteral("karta"), QStringLiteral("payment_card")},
        {QStringLiteral("kompensata"), QStringLiteral("compensation")},
        {QStringLiteral("czek"), QStringLiteral("transfer")},
        {QStringLiteral("płatność elektroniczna"), QStringLiteral("transfer")},
    };
    return table;
}

// Tries the text as a code, then as a name: " de " is trimmed and raised to "DE", "Niemcy" is
// lowered and found as "DE", while "Japonia" is in neither table and gives "", although "JP" is a
// known code. An unknown country therefore does not stop client_data from building the contractor.
QString _country_code(const std::optional<QString>& country)
{
    const QString raw = pycompat::strip(country.value_or(QString()));
    if (raw.isEmpty())
        return QStringLiteral("PL");
    const QString upper = raw.toUpper();
    if (upper.size() == 2 && WFIRMA_COUNTRY_CODES().contains(upper))
        return upper;
    const auto named = COUNTRY_NAME_TO_CODE().constFind(raw.toLower());
    if (named != COUNTRY_NAME_TO_CODE().constEnd())
        return *named;
    logger.warning(QStringLiteral("wFirma: nierozpoznana nazwa kraju %s - wysyłam bez kraju"),
                   {pycompat::repr(raw)});
    return {};
}

// The rate is a fraction: 0.23 gives 23. A rate of 0 is still a rate and goes out as 0, while a
// missing one makes the line exempt even when using_VAT is set.
Json _vat_value(const base::InvoiceLine& line)
{
    if (!line.using_VAT || !line.vat_rate)
        return "zw";
    const double percent = *line.vat_rate * 100;
    return client::exact_integer(
        percent, percent,
        QStringLiteral("Stawka VAT %1 przekracza zakres, który przyjmuje wFirma."));
}

// line_data_en starts from this object, so a key added here reaches export invoices too.
Json line_data(const base::InvoiceLine& line)
{
    Json data;
    data["name"] = text(line.full_name);
    data["unit"] = text(line.unit);
    data["count"] = line.quantity;
    data["price"] = line.base_price;
    data["vat"] = _vat_value(line);
    data["classification"] = text(line.pkwiu.value_or(QString()));
    return data;
}

// Overwrites just the worded keys; quantity, price and classification stay those of line_data.
Json line_data_en(const base::InvoiceLine& line)
{
    Json data = line_data(line);
    data["name"] = text(line.en_full_name);
    data["unit"] = text(line.en_unit);
    return data;
}

Json client_data(const base::InvoiceClient& client)
{
    Json data;
    data["name"] = text(client.name);
    data["nip"] = text_or_null(client.tax_id);
    data["street"] = text_or_null(client.street);
    data["zip"] = text_or_null(client.postal_code);
    data["city"] = text_or_null(client.city);
    data["country"] = text(_country_code(client.country));
    data["email"] = text_or_null(client.email);
    data["phone"] = text_or_null(client.phone_number);
    // Follows the customer type alone: any type other than PERSON gets "nip", whether or not a tax
    // id was given.
    data["tax_id_type"] = client.customer_type == base::PERSON ? "none" : "nip";
    return data;
}

WFirmaProvider::WFirmaProvider(const std::optional<QString>& company_id,
                               const std::optional<QString>& access_key,
                               const std::optional<QString>& secret_key,
                               const std::optional<QString>& app_key,
                               const std::optional<QString>& base_url)
{
    if (missing(company_id) || missing(access_key) || missing(secret_key))
        throw errors::InvalidValue(
            QStringLiteral("Brak identyfikatora firmy lub kluczy API do księgowości wFirma"));
    if (missing(app_key))
        throw errors::InvalidValue(
            QStringLiteral("Ta wersja programu nie ma klucza aplikacji wFirma"));
    companyId = pycompat::strip(*company_id);
    accessKey = pycompat::strip(*access_key);
    secretKey = pycompat::strip(*secret_key);
    appKey = *app_key;
    // _url puts its own slash after this address, so it is expected without one at the end.
    baseUrl = missing(base_url) ? client::wfirma_base_url() : *base_url;
}

// The keys keep the order of the assignments, as ordered_json preserves insertion order. The
// contractor is named by id only, so a changed name or address of the client does not travel with
// an invoice.
Json WFirmaProvider::invoice_payload(const base::InvoiceDocument& document) const
{
    const double total = client::gross_total(document);
    // An object, not an array: the keys "0", "1" and so on number the lines, and a document
    // without lines sends {} rather than null.
    Json contents = Json::object();
    for (qsizetype i = 0; i < document.lines.size(); ++i) {
        const base::InvoiceLine& line = document.lines[i];
        Json content = document.is_export ? line_data_en(line) : line_data(line);
        // Replaces what _vat_value gave. That function has still run for the line, so a rate it
        // refuses stops an export invoice as well.
        if (document.is_export)
            content["vat"] = "np";
        contents[std::to_string(i)]["invoicecontent"] = std::move(content);
    }

    Json body;
    body["contractor"]["id"] = text_or_null(document.client.external_id);
    body["paymentmethod"] =
        text(client::mapped(PAYMENT_METHODS(), document.payment_type, QStringLiteral("transfer")));
    body["paymentdate"] = text_or_null(_fmt(document.payment_date));
    body["date"] = text_or_null(_fmt(document.invoice_date));
    body["disposaldate"] = text_or_null(_fmt(document.delivery_date));
    body["currency"] = text(document.currency);
    body["fullnumber"] = text(document.number.value_or(QString()));
    // Without lines the total is an integer 0 too.
    body["alreadypaid_initial"] = document.paid && !document.lines.isEmpty()
                                      ? Json(pycompat::round_half_even(total, 2))
                                      : Json(0);
    body["invoicecontents"] = std::move(contents);
    // A domestic invoice, or one in PLN, leaves the key out altogether, while a lookup that ends
    // without a rate sends null. The date is read back from the body, so "date" has to be set
    // before this point; at() throws for a key that is not there.
    if (document.is_export && document.currency != u"PLN") {
        const std::optional<double> rate = client::exchange_rate(
            SERVICE, client::scalar_text(body.at("date")).value_or(QString()), document.currency);
        body["currency_exchange"] = rate ? Json(*rate) : Json();
    }
    return body;
}

// An answer can be "OK" and still hold no invoice. No error is raised for that here;
// service::record_invoice is the one that refuses a result without an id. The payload is built
// before the post, so when building it throws, no invoice has been sent.
base::InvoiceResult WFirmaProvider::send_invoice(const base::InvoiceDocument& document)
{
    const QString url = _url(QStringLiteral("invoices"), QStringLiteral("add"));
    Json body;
    body["invoices"]["invoice"] = invoice_payload(document);
    const Json answer = _post(url, body);
    const Json invoice = _entity(answer, "invoices", "invoice");
    return {client::scalar_text(client::member(invoice, "id")),
            client::scalar_text(client::member(invoice, "fullnumber")), answer};
}

// The parameter does not get in the way of the namespace of the same name: before "::" C++ looks
// up only namespaces and types.
base::ClientResult WFirmaProvider::create_client(const base::InvoiceClient& client)
{
    const QString url = _url(QStringLiteral("contractors"), QStringLiteral("add"));
    Json body;
    body["contractors"]["contractor"] = client_data(client);
    const Json answer = _post(url, body);
    // _entity returns a temporary and member may refer into it, so the id has to be taken out
    // within this one expression.
    return {client::scalar_text(client::member(_entity(answer, "contractors", "contractor"), "id")),
            answer};
}

// The content decides, not the HTTP status: a body recognised as a PDF is returned, and anything
// else is treated as an error text.
QByteArray WFirmaProvider::get_invoice_pdf(const QString& external_id, bool /*is_export*/)
{
    const QString url = _url(QStringLiteral("invoices"), QStringLiteral("download"), external_id);
    // PDFs get a size limit of their own in place of _request's default, which serves the JSON
    // answers.
    const http::Response response =
        _request(url, client::json_body(download_body()), client::MAX_PDF_SIZE);
    client::log_answer_size(SERVICE, QStringLiteral("POST"), url, response);
    if (client::is_pdf(response.body))
        return response.body;
    // The callers show the exception's text to the user, so the exception gets the same redacted
    // copy as the log, not the raw body.
    const QString masked = base::redact_for_log(QString::fromUtf8(response.body));
    logger.error(QStringLiteral("wFirma POST %s - odpowiedź nie jest PDF-em: %s"), {url, masked});
    throw AccountingProviderError(QStringLiteral("wFirma nie zwróciła PDF-a: ") + masked);
}

// The content type matches the bodies made by client::json_body, the ones both callers of _request
// pass to it.
http::Headers WFirmaProvider::_headers() const
{
    return {{"accessKey", accessKey.toUtf8()},
            {"secretKey", secretKey.toUtf8()},
            {"appKey", appKey.toUtf8()},
            {"Accept", "application/json"},
            {"Content-type", "application/json; charset=UTF-8"}};
}

// For company 7, the resource "invoices", the action "download" and the identifier "15" give
// baseUrl followed by /invoices/download/15?inputFormat=json&outputFormat=json&company_id=7.
QString WFirmaProvider::_url(const QString& resource, const QString& action,
                             const std::optional<QString>& ident) const
{
    QString url = baseUrl + u'/' + resource + u'/' + action;
    if (ident)
        url += u'/' + *ident;
    return url + QUERY + companyId;
}

// Judges nothing itself: _post checks the status code in the body and get_invoice_pdf checks for a
// PDF.
http::Response WFirmaProvider::_request(const QString& url, const QByteArray& content,
                                        qsizetype max_body_size) const
{
    return client::send_logged(SERVICE, {"POST", url, {}, _headers(), content, max_body_size});
}

// The reply is redacted and logged before it is parsed, so one that is not valid JSON is on record
// too. The same redacted copy then serves the error log and the exception.
Json WFirmaProvider::_post(const QString& url, const Json& payload) const
{
    const http::Response response = _request(url, client::json_body(payload));
    const QString reply = QString::fromUtf8(response.body);
    const QString masked = base::redact_for_log(reply);
    logger.info(QStringLiteral("wFirma POST %s - odpowiedź: %s"), {url, masked});
    Json answer = client::json_answer(SERVICE, QStringLiteral("POST"), url, reply);
    const Json& code = answer_code(answer);
    // The type is tested first because get_ref throws on a value that is not a string. A missing
    // or numeric code therefore counts as a failure and is worded by code_text.
    if (code.is_string() && code.get_ref<const std::string&>() == "OK")
        return answer;
    logger.error(QStringLiteral("wFirma POST %s - błąd status=%s: %s"),
                 {url, code_text(code), masked});
    throw AccountingProviderError(QStringLiteral("wFirma zwrócił błąd (") + code_text(code) +
                                  QStringLiteral("): ") + masked);
}

// Walks data[resource]["0"][entity]: {"invoices":{"0":{"invoice":{"id":"7"}}}} gives {"id":"7"}.
// The result is a copy, so it may outlive the answer.
Json WFirmaProvider::_entity(const Json& data, const char* resource, const char* entity)
{
    const Json* level = &data;
    // The pointer moves down a level at each key without copying the answer. The walk stops at the
    // first level that is no object.
    for (const char* key : {resource, "0", entity}) {
        if (!level->is_object())
            return Json::object();
        level = &client::member(*level, key);
    }
    // An entity that is no object has no members to read.
    return level->is_object() ? *level : Json::object();
}

} // namespace accounting::wfirma
