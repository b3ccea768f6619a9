/*
 * Issues invoices and creates contractors through iFirma's signed JSON interface, and fetches PDFs
 * and invoice lists from it. Bodies are built first by the free functions and invoice_payload,
 * then _post serialises, signs and sends them and _unwrap takes the result out of the envelope.
 * Reads go through _get, whose raw answer the caller either checks as a PDF or passes to _unwrap.
 * When an issued invoice comes back without a number, send_invoice finds it through list_invoices.
 * The user, key name and key set by the constructor enter each signature.
 */
#include "Main/accounting/ifirma.h"

#include "Main/accounting/builder.h"
#include "Main/accounting/client.h"
#include "Main/accounting/vat_rules.h"
#include "Main/errors.h"
#include "Main/logs.h"
#include "Main/pycompat.h"

#include <QCryptographicHash>
#include <QMessageAuthenticationCode>

#include <algorithm>
#include <limits>

namespace accounting::ifirma {

namespace {

using base::AccountingProviderError;
using client::text;
using client::text_or_null;
using Json = nlohmann::ordered_json;

const client::Service SERVICE{QStringLiteral("IFIRMA"),
                              logs::Logger(QStringLiteral("Main.accounting.ifirma"))};
const logs::Logger& logger = SERVICE.logger;

const QString KEY_NAME = QStringLiteral("faktura");
const QByteArray JSON_TYPE = "application/json";
const QByteArray PDF_TYPE = "application/pdf";

const QString DOMESTIC = QStringLiteral("fakturakraj");
const QString EXPORT = QStringLiteral("fakturaeksportuslugue");

bool is_hex_digit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// By hand: QByteArray::fromHex skips what is not a digit, blanks included.
QByteArray decoded_key(const QString& raw_key)
{
    const QString digits = pycompat::strip(raw_key);
    // Two digits make one byte, so an odd count is refused. This check has to come before fromHex,
    // which would drop a mistyped character silently and leave a wrong key that shows only as
    // failed signatures.
    if (digits.size() % 2 != 0 || !std::all_of(digits.begin(), digits.end(), is_hex_digit))
        throw errors::InvalidValue(
            QStringLiteral("Klucz iFirmy musi być zapisem szesnastkowym (jak w panelu iFirmy)"));
    // Only ASCII digits are left here, so toLatin1 loses nothing; "0aFF" becomes the two bytes 0A
    // and FF.
    return QByteArray::fromHex(digits.toLatin1());
}

// A scalar as Python's str() writes it, anything else as its JSON text.
QString text_form(const Json& value)
{
    if (const std::optional<QString> scalar = client::scalar_text(value))
        return *scalar;
    return base::json_text(value);
}

// The integer iFirma numbers the invoice by: what stands before the first
// "/", read as Python's int() reads it. parse_int saturates at 64 bits, so
// its bounds stand for a number beyond them.
qint64 invoice_numer(const QString& number)
{
    // "12/2024" gives 12, and a number without a slash is read whole; "FV/12" leaves "FV", which
    // is no integer, and is refused.
    const std::optional<qint64> numer = pycompat::parse_int(number.section(u'/', 0, 0));
    // A saturated result cannot be told from a number that equals the bound, so the bounds
    // themselves are refused too. The lower one is the negated maximum, not the type's minimum.
    if (!numer || *numer == std::numeric_limits<qint64>::max() ||
        *numer == -std::numeric_limits<qint64>::max())
        throw builder::InvoiceDataError(
            QStringLiteral("Numer faktury „%1” musi zaczynać się od liczby, aby wystawić fakturę "
                           "w IFIRMA.")
                .arg(number));
    return *numer;
}

// The domestic endpoint takes no currency: iFirma would issue the foreign
// figures as złoty.
void refuse_foreign_domestic(const base::InvoiceDocument& document)
{
    // An export invoice passes with any currency because its body names it in "Waluta". For a
    // domestic one the letter case of "PLN" does not matter.
    if (!document.is_export && document.currency.compare(u"PLN", Qt::CaseInsensitive) != 0)
        throw builder::InvoiceDataError(
            QStringLiteral("Faktury krajowej w walucie %1 nie można wystawić w IFIRMA z programu. "
                           "Wystaw ją bezpośrednio w księgowości.")
                .arg(document.currency));
}

QString endpoint(bool is_export)
{
    // Issuing and fetching the PDF both take their path from here, so get_invoice_pdf must be
    // given the same flag the invoice was issued with.
    return is_export ? EXPORT : DOMESTIC;
}

// The entries of a list page; an answer of another shape is none iFirma gives.
QList<Json> page_entries(const QString& url, const QString& body, const Json& inner)
{
    const Json& batch = client::member(inner, "Wynik");
    // A missing, null or empty "Wynik" is an empty page, not an error; list_invoices then stops,
    // as the page is shorter than a full one.
    if (!client::truthy(batch))
        return {};
    // One entry that is not an object refuses the whole page: skipping it would shorten the page,
    // and list_invoices would take that for the end of the list.
    const bool objects =
        batch.is_array() &&
        std::all_of(batch.begin(), batch.end(), [](const Json& e) { return e.is_object(); });
    if (!objects) {
        logger.error(QStringLiteral("IFIRMA GET %s - nieprawidłowa odpowiedź: %s"),
                     {url, base::redact_for_log(body)});
        throw client::communication_error(SERVICE.name);
    }
    return QList<Json>(batch.begin(), batch.end());
}

} // namespace

const QList<std::pair<QString, QString>>& PAYMENT_TYPES()
{
    static const QList<std::pair<QString, QString>> table{
        {QStringLiteral("przelew"), QStringLiteral("PRZ")},
        {QStringLiteral("kompensata"), QStringLiteral("KOM")},
        {QStringLiteral("czek"), QStringLiteral("CZK")},
        {QStringLiteral("karta"), QStringLiteral("KAR")},
        {QStringLiteral("płatność elektroniczna"), QStringLiteral("ELE")},
    };
    return table;
}

QString _exemption_pkwiu(const std::optional<QString>& basis)
{
    if (const std::optional<vat_rules::ExemptionBasis> preset =
            vat_rules::exemption_preset(basis.value_or(QString())))
        return preset->ifirma;
    if (basis && !basis->isEmpty())
        return *basis;
    return DEFAULT_PKWIU_EXEMPTION;
}

Json line_data(const base::InvoiceLine& line, const std::optional<QString>& exemption_basis)
{
    // Members keep the order in which they are first assigned, and that order reaches the body
    // that is signed and sent. Assigning "PKWiU" again below replaces its value without moving it.
    Json data;
    data["StawkaVat"] = line.vat_rate ? Json(*line.vat_rate) : Json();
    data["Ilosc"] = line.quantity;
    data["CenaJednostkowa"] = line.base_price;
    data["NazwaPelna"] = text(line.full_name);
    data["Jednostka"] = text(line.unit);
    // This follows using_VAT, while "StawkaVat" and the exemption text in "PKWiU" follow whether a
    // rate is present; neither is derived from the other.
    data["TypStawkiVat"] = line.using_VAT ? "PRC" : "ZW";
    data["PKWiU"] = text_or_null(line.pkwiu);
    // Without a rate the field states the legal basis of the exemption.
    if (!line.vat_rate)
        data["PKWiU"] = text(_exemption_pkwiu(exemption_basis));
    return data;
}

Json line_data_en(const base::InvoiceLine& line)
{
    // Starts from the domestic line and adds the foreign names beside the Polish ones. "PKWiU" is
    // erased last, so the default exemption text that line_data fills in for a line without a rate
    // does not reach an export invoice.
    Json data = line_data(line);
    data["JednostkaObca"] = text(line.en_unit);
    data["NazwaPelnaObca"] = text(line.en_full_name);
    data.erase("PKWiU");
    return data;
}

Json client_data(const base::InvoiceClient& client)
{
    Json data;
    data["Nazwa"] = text(client.name);
    data["PrefiksUE"] = text_or_null(client.prefix_UE);
    data["NIP"] = text_or_null(client.tax_id);
    data["KodPocztowy"] = text_or_null(client.postal_code);
    data["Ulica"] = text_or_null(client.street);
    data["Miejscowosc"] = text_or_null(client.city);
    data["Kraj"] = text_or_null(client.country);
    data["Email"] = text_or_null(client.email);
    data["Telefon"] = text_or_null(client.phone_number);
    data["OsobaFizyczna"] = client.customer_type == base::PERSON;
    // The other optional fields are sent as null when absent; this one is left out altogether, for
    // an empty text as well as for none.
    if (client.external_id && !client.external_id->isEmpty())
        data["Identyfikator"] = text(*client.external_id);
    return data;
}

IFirmaProvider::IFirmaProvider(const std::optional<QString>& username,
                               const std::optional<QString>& raw_key)
{
    if (!username || username->isEmpty() || !raw_key || raw_key->isEmpty())
        throw errors::InvalidValue(
            QStringLiteral("Brak wprowadzonego użytkownika lub klucza do księgowości"));
    key = decoded_key(*raw_key);
    // The user name is kept exactly as given, since it is part of the signed text as well as of
    // the header; only the key is stripped.
    user = *username;
    keyName = KEY_NAME;
}

Json IFirmaProvider::invoice_payload(const base::InvoiceDocument& document) const
{
    // Comes first so that a refused document costs no exchange rate lookup.
    refuse_foreign_domestic(document);
    const bool numbered = document.number && !document.number->isEmpty();
    // With net prices, 2 × 100 at a rate of 0.23 comes to 246; with gross prices the same line
    // comes to 200, as the VAT is already inside.
    const double total = client::gross_total(document, document.gross_prices);

    Json body;
    // A paid invoice of 246 sends 246 here and a null "TerminPlatnosci"; an unpaid one sends 0 and
    // its payment date.
    body["Zaplacono"] = document.paid ? Json(total) : Json(0);
    body["ZaplaconoNaDokumencie"] = total;
    body["LiczOd"] = document.gross_prices ? "BRT" : "NET";
    body["DataWystawienia"] = text_or_null(_fmt(document.invoice_date));
    body["DataSprzedazy"] = text_or_null(_fmt(document.delivery_date));
    body["TerminPlatnosci"] = document.paid ? Json() : text_or_null(_fmt(document.payment_date));
    body["FormatDatySprzedazy"] = "DZN";
    body["SposobZaplaty"] =
        text(client::mapped(PAYMENT_TYPES(), document.payment_type, QStringLiteral("GTK")));
    body["RodzajPodpisuOdbiorcy"] = "BPO";
    body["WidocznyNumerGios"] = false;
    // "12/2024" is sent as "Numer" 12 with "PelnyNumer" "12/2024". Without a number both are left
    // out, iFirma assigns one, and send_invoice has to find out which.
    if (numbered) {
        body["Numer"] = invoice_numer(*document.number);
        body["PelnyNumer"] = text(*document.number);
    }
    Json lines = Json::array();
    for (const base::InvoiceLine& line : document.lines)
        lines.push_back(line_data(line, document.vat_exemption_basis));
    body["Pozycje"] = std::move(lines);
    body["Kontrahent"] = client_data(document.client);
    body["NumerKontaBankowego"] = nullptr;
    body["NazwaSeriiNumeracji"] = "default";
    // The domestic body is complete here. An export invoice reuses it, and what follows replaces,
    // adds and removes members.
    if (!document.is_export)
        return body;

    body["Jezyk"] = "en";
    Json english = Json::array();
    for (const base::InvoiceLine& line : document.lines)
        english.push_back(line_data_en(line));
    // Replaces the domestic lines under the same key, which keeps its place in the body.
    body["Pozycje"] = std::move(english);
    body["Waluta"] = text(document.currency);
    body["NazwaUslugi"] = "Translation";
    // A copy: adding a key may move the members.
    const Json issued = body.at("DataWystawienia");
    body["DataObowiazkuPodatkowego"] = issued;
    // "Numer" stays, so an export invoice that came with a number still sends its leading integer.
    body.erase("LiczOd");
    body.erase("PelnyNumer");
    if (document.currency != u"PLN") {
        body["KursWalutyWidoczny"] = true;
        // The rate is looked up by the issue date already written in the body, or by an empty text
        // when there is none. A failed lookup throws and nothing is posted; a lookup that ends
        // without a rate sends null.
        const std::optional<double> rate = client::exchange_rate(
            SERVICE, client::scalar_text(issued).value_or(QString()), document.currency);
        body["KursWalutyZDniaPoprzedzajacegoDzienWystawieniaFaktury"] = rate ? Json(*rate) : Json();
    }
    return body;
}

base::InvoiceResult IFirmaProvider::send_invoice(const base::InvoiceDocument& document)
{
    const Json body = invoice_payload(document);
    const Json answer = _post(client::ifirma_base_url() + u'/' + endpoint(document.is_export) +
                                  QStringLiteral(".json"),
                              body);
    // The whole "response" is kept beside the two identifiers, either of which may be none when
    // iFirma leaves it out or gives an empty value.
    base::InvoiceResult result{client::identifier_text(client::member(answer, "Identyfikator")),
                               client::identifier_text(client::member(answer, "PelnyNumer")),
                               answer};
    const bool numbered = document.number && !document.number->isEmpty();
    // The extra request is made only when iFirma chose the number and gave an identifier to search
    // by. If the caller supplied the number and the answer does not repeat it, full_number stays
    // none.
    if (!result.full_number && !numbered && result.external_id)
        result.full_number = _issued_number(*result.external_id, document.invoice_date);
    return result;
}

base::ClientResult IFirmaProvider::create_client(const base::InvoiceClient& client)
{
    const Json answer =
        _post(client::ifirma_base_url() + QStringLiteral("/kontrahenci.json"), client_data(client));
    return {client::identifier_text(client::member(answer, "Identyfikator")), answer};
}

QByteArray IFirmaProvider::get_invoice_pdf(const QString& external_id, bool is_export)
{
    // A slash in the number would split the address into further path segments, so "12/2024" is
    // requested as "12_2024.pdf". The failure text below keeps the number as it was given.
    const QString ident = QString(external_id).replace(u'/', u'_');
    const http::Response response = _get(client::ifirma_base_url() + u'/' + endpoint(is_export) +
                                             u'/' + ident + QStringLiteral(".pdf"),
                                         PDF_TYPE, {}, client::MAX_PDF_SIZE);
    // The HTTP status is not looked at: _get returns any answer, and the body alone decides
    // whether there is an invoice to save.
    if (client::is_pdf(response.body))
        return response.body;
    logger.error(QStringLiteral("IFIRMA - odpowiedź nie jest PDF-em: %s"),
                 {base::redact_for_log(QString::fromUtf8(response.body))});
    throw AccountingProviderError(QStringLiteral("Faktura ") + external_id +
                                  QStringLiteral(" nie mogła zostać pobrana z IFIRMA. Sprawdź, czy "
                                                 "faktura istnieje bezpośrednio w księgowości."));
}

http::Headers IFirmaProvider::_headers(const QString& hash_text,
                                       const QByteArray& content_type) const
{
    // The text signed has to match the request: its address without the query, the user, the key
    // name and, for a POST, the body. The HMAC takes the decoded key bytes, not their hexadecimal
    // text.
    const QByteArray digest =
        QMessageAuthenticationCode::hash(hash_text.toUtf8(), key, QCryptographicHash::Sha1).toHex();
    return {{"Accept", content_type},
            {"Content-type", content_type + "; charset=UTF-8"},
            {"Authentication", "IAPIS user=" + user.toUtf8() + ", hmac-sha1=" + digest}};
}

Json IFirmaProvider::_post(const QString& url, const Json& payload) const
{
    // Serialised once, so that the bytes signed are the bytes sent; building the body again or
    // altering it after _headers would break the signature. It is pure ASCII, so fromLatin1 below
    // reproduces it exactly.
    const QByteArray body = client::json_body(payload);
    const client::Exchange exchange{
        "POST",
        url,
        {},
        _headers(url + user + keyName + QString::fromLatin1(body), JSON_TYPE),
        body};
    const http::Response response = client::send_logged(SERVICE, exchange);
    const QString reply = QString::fromUtf8(response.body);
    logger.info(QStringLiteral("IFIRMA POST %s - odpowiedź HTTP %s: %s"),
                {url, QString::number(response.status), base::redact_for_log(reply)});
    // A failure status is not refused by itself: the envelope's "Kod" tells success from failure,
    // and a body that is not JSON fails inside _unwrap.
    return _unwrap(QStringLiteral("POST"), url, reply);
}

http::Response IFirmaProvider::_get(const QString& url, const QByteArray& content_type,
                                    const http::Params& params, qsizetype max_body_size) const
{
    const client::Exchange exchange{
        "GET", url, params, _headers(url + user + keyName, content_type), {}, max_body_size};
    logger.info(QStringLiteral("IFIRMA GET %s %s"),
                {url, QString::fromLatin1(http::encode_form(params))});
    const http::Response response = client::send(SERVICE, exchange);
    client::log_answer_size(SERVICE, QStringLiteral("GET"), url, response);
    return response;
}

Json IFirmaProvider::_unwrap(const QString& method, const QString& url, const QString& body)
{
    // The references below point into this value, so it has to outlive them; returning inner
    // copies the result out.
    const Json parsed = client::json_answer(SERVICE, method, url, body);
    // An envelope whose "response" is no object is taken as one without it.
    const Json& inner = client::member(parsed, "response");
    // member gives null for a missing key, so this one test covers an absent, a null and a wrongly
    // typed "response".
    if (!inner.is_object()) {
        logger.error(QStringLiteral("IFIRMA %s %s - brak pola \"response\": %s"),
                     {method, url, base::redact_for_log(body)});
        throw client::communication_error(SERVICE.name);
    }
    const Json& kod = client::member(inner, "Kod");
    // A "response" without "Kod" counts as success, and so does 0 or 0.0. The text "0" is not a
    // number and is reported as an error.
    if (kod.is_null() || (kod.is_number() && kod.get<double>() == 0))
        return inner;
    const Json& information = client::member(inner, "Informacja");
    // An absent or empty explanation becomes an empty text, while a list or an object is shown as
    // JSON, so the error can be raised whatever shape iFirma gives it.
    const QString info = client::truthy(information) ? text_form(information) : QString();
    logger.error(QStringLiteral("IFIRMA %s %s - błąd Kod=%s: %s"),
                 {method, url, text_form(kod), info});
    throw AccountingProviderError(QStringLiteral("IFIRMA zwrócił błąd (kod ") + text_form(kod) +
                                  QStringLiteral("): ") + info);
}

QList<Json> IFirmaProvider::list_invoices(const QDate& date_from, const QDate& date_to) const
{
    const QString url = client::ifirma_base_url() + QStringLiteral("/faktury.json");
    QList<Json> invoices;
    // Pages are counted from 1, and the bound ends the loop even if the service keeps returning
    // full pages.
    for (int page = 1; page <= LIST_MAX_PAGES; ++page) {
        http::Params query;
        // A missing date is left out rather than sent empty.
        if (const std::optional<QString> from = _fmt(date_from))
            query.append({QStringLiteral("dataOd"), *from});
        if (const std::optional<QString> to = _fmt(date_to))
            query.append({QStringLiteral("dataDo"), *to});
        query.append({QStringLiteral("strona"), QString::number(page)});
        query.append({QStringLiteral("iloscNaStronie"), QString::number(LIST_PAGE_SIZE)});
        const QString body = QString::fromUtf8(_get(url, JSON_TYPE, query).body);
        const QList<Json> batch =
            page_entries(url, body, _unwrap(QStringLiteral("GET"), url, body));
        invoices += batch;
        // A page that is not full is the last. 45 invoices come as 20, 20 and 5; 40 take a third
        // request, whose empty page ends the list.
        if (batch.size() < LIST_PAGE_SIZE)
            return invoices;
    }
    // Reached when page 100 was full, so exactly 2000 invoices fail too: nothing shows that no
    // more follow, and a list cut short must not pass for a complete one.
    throw AccountingProviderError(
        QStringLiteral("Lista faktur IFIRMA przekracza %1 stron").arg(LIST_MAX_PAGES));
}

std::optional<QString> IFirmaProvider::_issued_number(const QString& external_id,
                                                      const QDate& issued_on) const
{
    QList<Json> listed;
    try {
        // The same date at both ends limits the list to one day. For an invalid date list_invoices
        // leaves both bounds out, and the search runs over an undated list.
        listed = list_invoices(issued_on, issued_on);
    } catch (const AccountingProviderError&) {
        // The invoice is issued: a list that fails loses only its number.
    }
    // Compared as text, so a "FakturaId" of 123 matches "123" whether the list gives it as a
    // number or as a string. An entry without the member matches nothing.
    const auto entry = std::find_if(listed.begin(), listed.end(), [&](const Json& invoice) {
        return client::scalar_text(client::member(invoice, "FakturaId")) == external_id;
    });
    if (entry != listed.end()) {
        if (std::optional<QString> number =
                client::identifier_text(client::member(*entry, "PelnyNumer")))
            return number;
    }
    // Three cases end here: the list failed, it lacks the invoice, or the entry found has no
    // number.
    logger.warning(QStringLiteral("IFIRMA - nie pobrano numeru faktury %s z listy faktur"),
                   {external_id});
    return std::nullopt;
}

} // namespace accounting::ifirma
