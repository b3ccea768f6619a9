#pragma once

#include "Main/accounting/base.h"
#include "Main/accounting/client.h"
#include "Main/config.h"
#include "Main/http.h"

#include <QByteArray>
#include <QDate>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// The client of wFirma's API2: three key headers on every request, the
// verdict in the answer's "status", the contractor and invoice bodies with
// the country codes wFirma accepts, and the PDFs. Its API address is
// client::wfirma_base_url().
namespace accounting::wfirma {

inline constexpr const char API_HELP_URL[] =
    "https://www.youtube.com/results?search_query=wFirma+klucze+API";

// The program's payment types and wFirma's methods for them, compared
// exactly; any other type is paid "transfer".
const QList<std::pair<QString, QString>>& PAYMENT_METHODS();

// The two-letter codes wFirma accepts, upper case, separated by blanks.
extern const char WFIRMA_COUNTRY_CODES_RAW[];
const QSet<QString>& WFIRMA_COUNTRY_CODES();
// Country names in lower case, Polish with and without diacritics, English
// and a few others, each with its code.
const QHash<QString, QString>& COUNTRY_NAME_TO_CODE();

// A date as "yyyy-MM-dd"; none for no date.
inline std::optional<QString> _fmt(const QDate& date)
{
    return client::date_text(date);
}

// The code of a country typed by the user: "PL" for none, a code or a name
// wFirma knows, else "" with a warning quoting the text.
QString _country_code(const std::optional<QString>& country);

// "zw" for an exempt line, else the whole percentage as a JSON integer.
// Throws builder::InvoiceDataError for a rate no integer of a double holds.
nlohmann::ordered_json _vat_value(const base::InvoiceLine& line);

nlohmann::ordered_json line_data(const base::InvoiceLine& line);
nlohmann::ordered_json line_data_en(const base::InvoiceLine& line);
nlohmann::ordered_json client_data(const base::InvoiceClient& client);

class WFirmaProvider : public base::BaseAccountingProvider {
public:
    // Throws errors::InvalidValue when the company id or either account key
    // is missing, then when the application key is. The three account
    // values are kept trimmed, the application key as given; an empty
    // `base_url` counts as none.
    WFirmaProvider(const std::optional<QString>& company_id,
                   const std::optional<QString>& access_key,
                   const std::optional<QString>& secret_key,
                   const std::optional<QString>& app_key = config::wfirma_app_key(),
                   const std::optional<QString>& base_url = std::nullopt);

    QString code() const override { return QStringLiteral("WFIRMA"); }

    base::ClientResult create_client(const base::InvoiceClient& client) override;
    base::InvoiceResult send_invoice(const base::InvoiceDocument& document) override;
    // The same request for either kind of invoice.
    QByteArray get_invoice_pdf(const QString& external_id, bool is_export) override;

    // The whole invoice, built before anything is sent: throws
    // builder::InvoiceDataError for a rate wFirma cannot take, and
    // AccountingProviderError when the exchange rate cannot be fetched.
    nlohmann::ordered_json invoice_payload(const base::InvoiceDocument& document) const;

    http::Headers _headers() const;
    // The address of a call, the company id in its query; an identifier,
    // empty or not, adds its own segment.
    QString _url(const QString& resource, const QString& action,
                 const std::optional<QString>& ident = std::nullopt) const;
    // The answer, whatever its status.
    http::Response _request(const QString& url, const QByteArray& content,
                            qsizetype max_body_size = client::MAX_ANSWER_SIZE) const;
    // The whole answer once its status code is "OK".
    nlohmann::ordered_json _post(const QString& url, const nlohmann::ordered_json& payload) const;
    // The first entity of an answer, or an empty object when it has none.
    static nlohmann::ordered_json _entity(const nlohmann::ordered_json& data, const char* resource,
                                          const char* entity);

    const QString& company_id() const { return companyId; }
    const QString& base_url() const { return baseUrl; }

private:
    QString companyId;
    QString accessKey;
    QString secretKey;
    QString appKey;
    QString baseUrl;
};

} // namespace accounting::wfirma
