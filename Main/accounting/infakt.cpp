/*
 * Issues invoices, creates contractors and fetches PDFs at inFakt, with the API key sent as a
 * header of each request. Bodies are built in full before _post serialises and sends them, so an
 * amount or rate out of range is refused while nothing has been issued. _post and _get both turn a
 * status outside 2xx into an exception, so their callers see only successful answers. The
 * constructor sets the key and the base address that the later calls use.
 */
#include "Main/accounting/infakt.h"

#include "Main/accounting/client.h"
#include "Main/accounting/vat_rules.h"
#include "Main/errors.h"
#include "Main/logs.h"
#include "Main/pycompat.h"

namespace accounting::infakt {

namespace {

using base::AccountingProviderError;
using client::text;
using client::text_or_null;
using Json = nlohmann::ordered_json;

const client::Service SERVICE{QStringLiteral("inFakt"),
                              logs::Logger(QStringLiteral("Main.accounting.infakt"))};
const logs::Logger& logger = SERVICE.logger;

const QByteArray PDF_TYPE = "application/pdf";
const QString OTHER_METHOD = QStringLiteral("other");

bool is_success(int status)
{
    // client::send hands back a redirect as the answer, so a 3xx status arrives here and counts as
    // a failure.
    return status >= 200 && status < 300;
}

// The ERROR line and the failure of an answer whose status is no success.
[[noreturn]] void refuse_status(const QString& method, const QString& url, int status,
                                const QString& masked)
{
    // The text has to be masked by the caller, since it goes both into the log and into the
    // message of the exception.
    const QString code = QString::number(status);
    logger.error(QStringLiteral("inFakt ") + method + QStringLiteral(" %s - błąd HTTP %s: %s"),
                 {url, code, masked});
    throw AccountingProviderError(QStringLiteral("inFakt zwrócił błąd (HTTP ") + code +
                                  QStringLiteral("): ") + masked);
}

} // namespace

const QList<std::pair<QString, QString>>& PAYMENT_METHODS()
{
    // The last two entries give the same result as the fallback in invoice_payload; they list the
    // types as known ones without a code of their own.
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("przelew"), QStringLiteral("transfer")},
        {QStringLiteral("kompensata"), QStringLiteral("compensation")},
        {QStringLiteral("karta"), QStringLiteral("card")},
        {QStringLiteral("czek"), OTHER_METHOD},
        {QStringLiteral("płatność elektroniczna"), OTHER_METHOD},
    };
    return table;
}

qint64 _grosze(double value)
{
    // The product is what gets rounded and checked against the bound, while a refusal quotes the
    // unscaled amount, the one the user entered or can recognise.
    return client::exact_integer(
        value * GROSZ, value,
        QStringLiteral("Kwota %1 przekracza zakres, który przyjmuje inFakt."));
}

QString _tax_symbol(const base::InvoiceLine& line)
{
    // Only a missing rate or a line not charged VAT is exempt. A rate of 0 on a charged line is
    // still a rate and gives "0", not "zw".
    if (!line.using_VAT || !line.vat_rate)
        return QStringLiteral("zw");
    // Named in percent, as the order states it.
    const double percent = *line.vat_rate * 100;
    // Multiplying a binary fraction can miss the whole number: 0.07 * 100 is 7.000000000000001,
    // which is rounded to "7".
    return QString::number(client::exact_integer(
        percent, percent,
        QStringLiteral("Stawka VAT %1 przekracza zakres, który przyjmuje inFakt.")));
}

Json line_data(const base::InvoiceLine& line)
{
    Json data;
    data["name"] = text(line.full_name);
    data["unit"] = text(line.unit);
    data["quantity"] = line.quantity;
    data["unit_net_price"] = _grosze(line.base_price);
    data["tax_symbol"] = text(_tax_symbol(line));
    // An absent code is sent as an empty text, unlike the client's optional fields, which are sent
    // as null.
    data["pkwiu"] = text(line.pkwiu.value_or(QString()));
    return data;
}

Json line_data_en(const base::InvoiceLine& line)
{
    // Overwrites the two texts in place, so prices, tax symbol and the order of members stay those
    // of the domestic line.
    Json data = line_data(line);
    data["name"] = text(line.en_full_name);
    data["unit"] = text(line.en_unit);
    return data;
}

Json client_data(const base::InvoiceClient& client)
{
    Json data;
    data["nip"] = text_or_null(client.tax_id);
    data["street"] = text_or_null(client.street);
    data["city"] = text_or_null(client.city);
    data["postal_code"] = text_or_null(client.postal_code);
    data["country"] = text_or_null(client.country);
    data["email"] = text_or_null(client.email);
    data["phone_number"] = text_or_null(client.phone_number);
    if (client.customer_type == base::PERSON) {
        // Split at the first space: "A B C" gives "A" and "B C". A name without a space goes whole
        // into first_name and leaves last_name empty.
        const qsizetype space = client.name.indexOf(u' ');
        data["first_name"] = text(space < 0 ? client.name : client.name.left(space));
        data["last_name"] = text(space < 0 ? QString() : client.name.mid(space + 1));
        data["business_activity_kind"] = "private_person";
    } else {
        // Any customer type other than PERSON, an absent one included, is sent as a company.
        data["company_name"] = text(client.name);
        data["business_activity_kind"] = "other_business";
    }
    return data;
}

InFaktProvider::InFaktProvider(const std::optional<QString>& api_key,
                               const std::optional<QString>& base_url)
{
    if (!api_key || api_key->isEmpty())
        throw errors::InvalidValue(QStringLiteral("Brak klucza API do księgowości"));
    key = pycompat::strip(*api_key);
    // Paths are appended with their own leading slash, so the address is expected without a
    // trailing one.
    base = base_url && !base_url->isEmpty() ? *base_url : QString::fromLatin1(BASE_URL);
}

Json InFaktProvider::invoice_payload(const base::InvoiceDocument& document) const
{
    // inFakt takes every price as net.
    const double total = client::gross_total(document);
    const bool numbered = document.number && !document.number->isEmpty();

    Json invoice;
    invoice["invoice_date"] = text_or_null(_fmt(document.invoice_date));
    invoice["sale_date"] = text_or_null(_fmt(document.delivery_date));
    invoice["payment_date"] = text_or_null(_fmt(document.payment_date));
    invoice["payment_method"] =
        text(client::mapped(PAYMENT_METHODS(), document.payment_type, OTHER_METHOD));
    invoice["currency"] = text(document.currency);
    invoice["status"] = document.paid ? "paid" : "draft";
    // The total is converted only for a paid invoice, so a total too large for inFakt does not
    // refuse an unpaid one; unit prices are checked in either case.
    invoice["paid_price"] = document.paid ? _grosze(total) : 0;
    // Sent as null rather than left out when the document has no number; the number then comes
    // from the answer, where send_invoice reads it.
    invoice["number"] = numbered ? text(*document.number) : Json();
    Json services = Json::array();
    for (const base::InvoiceLine& line : document.lines)
        services.push_back(document.is_export ? line_data_en(line) : line_data(line));
    invoice["services"] = std::move(services);
    // Only a preset has an inFakt identifier to send. A basis in the user's own words matches
    // none, and the member is left out.
    if (const std::optional<vat_rules::ExemptionBasis> preset =
            vat_rules::exemption_preset(document.vat_exemption_basis.value_or(QString())))
        invoice["vat_exemption_reason"] = preset->infakt_id;
    // The buyer is named by this identifier alone: no name, address or tax number is put into the
    // invoice. The contractor therefore has to exist at inFakt first, as create_client makes it.
    const std::optional<QString>& client_id = document.client.external_id;
    if (client_id && !client_id->isEmpty())
        invoice["client_id"] = text(*client_id);
    if (document.is_export)
        invoice["locale"] = "en";

    Json body;
    body["invoice"] = std::move(invoice);
    return body;
}

// Members are read only from an object: an answer of another shape has no
// identifier, which the sending service reports.
base::InvoiceResult InFaktProvider::send_invoice(const base::InvoiceDocument& document)
{
    const Json body = invoice_payload(document);
    const Json answer = _post(base + QStringLiteral("/invoices.json"), body);
    return {client::identifier_text(client::member(answer, "id")),
            client::identifier_text(client::member(answer, "number")), answer};
}

base::ClientResult InFaktProvider::create_client(const base::InvoiceClient& client)
{
    Json body;
    body["client"] = client_data(client);
    const Json answer = _post(base + QStringLiteral("/clients.json"), body);
    return {client::identifier_text(client::member(answer, "id")), answer};
}

QByteArray InFaktProvider::get_invoice_pdf(const QString& external_id, bool is_export)
{
    const QString url =
        base + QStringLiteral("/invoices/") + external_id + QStringLiteral("/pdf.json");
    // The address is the same for domestic and export invoices; is_export only selects the
    // language of the document.
    const http::Params query{
        {QStringLiteral("document_type"), QStringLiteral("original")},
        {QStringLiteral("locale"), is_export ? QStringLiteral("en") : QStringLiteral("pl")}};
    const http::Response response = _get(url, PDF_TYPE, query, client::MAX_PDF_SIZE);
    // _get has already thrown for a failure status, so what is caught here is a successful answer
    // whose body is not a PDF.
    if (client::is_pdf(response.body))
        return response.body;
    const QString masked = base::redact_for_log(QString::fromUtf8(response.body));
    logger.error(QStringLiteral("inFakt GET %s - odpowiedź nie jest PDF-em: %s"), {url, masked});
    throw AccountingProviderError(QStringLiteral("inFakt nie zwrócił PDF-a: ") + masked);
}

http::Headers InFaktProvider::_headers(const QByteArray& content_type) const
{
    return {{"X-inFakt-ApiKey", key.toUtf8()},
            {"Accept", content_type},
            {"Content-type", content_type + "; charset=UTF-8"}};
}

Json InFaktProvider::_post(const QString& url, const Json& payload) const
{
    const QByteArray body = client::json_body(payload);
    const http::Response response =
        client::send_logged(SERVICE, {"POST", url, {}, _headers(), body});
    const QString reply = QString::fromUtf8(response.body);
    const QString masked = base::redact_for_log(reply);
    logger.info(QStringLiteral("inFakt POST %s - odpowiedź HTTP %s: %s"),
                {url, QString::number(response.status), masked});
    // Checked before the body is parsed: an error page is often not JSON, and json_answer would
    // then report an unexpected answer and hide the status.
    if (!is_success(response.status))
        refuse_status(QStringLiteral("POST"), url, response.status, masked);
    return client::json_answer(SERVICE, QStringLiteral("POST"), url, reply);
}

http::Response InFaktProvider::_get(const QString& url, const QByteArray& content_type,
                                    const http::Params& params, qsizetype max_body_size) const
{
    logger.info(QStringLiteral("inFakt GET %s (params=%s)"),
                {url, QString::fromLatin1(http::encode_form(params))});
    http::Response response =
        client::send(SERVICE, {"GET", url, params, _headers(content_type), {}, max_body_size});
    // Logged before the status is judged, so a refused request leaves its size line as well as the
    // error line.
    client::log_answer_size(SERVICE, QStringLiteral("GET"), url, response);
    if (!is_success(response.status))
        refuse_status(QStringLiteral("GET"), url, response.status,
                      base::redact_for_log(QString::fromUtf8(response.body)));
    return response;
}

} // namespace accounting::infakt
