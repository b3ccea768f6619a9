#pragma once

#include "Main/accounting/base.h"
#include "Main/accounting/client.h"
#include "Main/http.h"

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>

// The client of iFirma's API: requests signed with the user's "faktura" key,
// the answer's envelope, the invoice list and the PDFs, and the bodies of
// invoices and contractors. Its API address is client::ifirma_base_url().
namespace accounting::ifirma {

inline constexpr const char API_HELP_URL[] = "https://www.ifirma.pl/api";
inline constexpr int LIST_PAGE_SIZE = 20;
inline constexpr int LIST_MAX_PAGES = 100;

inline const QString DEFAULT_PKWIU_EXEMPTION = QStringLiteral("art. 113 ust. 1 ustawy o VAT");

// The program's payment types and iFirma's codes for them, compared
// exactly; any other type is paid "GTK".
const QList<std::pair<QString, QString>>& PAYMENT_TYPES();

// A date as "yyyy-MM-dd"; none for no date.
inline std::optional<QString> _fmt(const QDate& date)
{
    return client::date_text(date);
}

// What a line without a VAT rate states as its exemption: iFirma's text of
// a preset basis, else the basis itself, else the default.
QString _exemption_pkwiu(const std::optional<QString>& basis);

nlohmann::ordered_json line_data(const base::InvoiceLine& line,
                                 const std::optional<QString>& exemption_basis = std::nullopt);
nlohmann::ordered_json line_data_en(const base::InvoiceLine& line);
nlohmann::ordered_json client_data(const base::InvoiceClient& client);

class IFirmaProvider : public base::BaseAccountingProvider {
public:
    // Throws errors::InvalidValue for a missing user or key, and for a key
    // that is not an even number of hexadecimal digits.
    IFirmaProvider(const std::optional<QString>& username, const std::optional<QString>& raw_key);

    QString code() const override { return QStringLiteral("IFIRMA"); }
    // The invoice carries the buyer's data.
    bool requires_client_id() const override { return false; }
    bool pdf_by_number() const override { return true; }

    base::ClientResult create_client(const base::InvoiceClient& client) override;
    // Numbered by iFirma, an invoice comes back without its number; it is
    // then looked up in the day's list of invoices.
    base::InvoiceResult send_invoice(const base::InvoiceDocument& document) override;
    QByteArray get_invoice_pdf(const QString& external_id, bool is_export) override;

    // The whole body, built before anything is sent: throws
    // builder::InvoiceDataError for what iFirma cannot issue, and
    // AccountingProviderError when the exchange rate cannot be fetched.
    nlohmann::ordered_json invoice_payload(const base::InvoiceDocument& document) const;

    // "Accept", "Content-type" and "Authentication" signed over `hash_text`.
    http::Headers _headers(const QString& hash_text, const QByteArray& content_type) const;
    // The "response" of the answer once its "Kod" says success.
    nlohmann::ordered_json _post(const QString& url, const nlohmann::ordered_json& payload) const;
    // The answer, whatever its status; `url` is signed without the query.
    http::Response _get(const QString& url, const QByteArray& content_type,
                        const http::Params& params = {},
                        qsizetype max_body_size = client::MAX_ANSWER_SIZE) const;
    static nlohmann::ordered_json _unwrap(const QString& method, const QString& url,
                                          const QString& body);

    // Every page of the invoices issued in the period.
    QList<nlohmann::ordered_json> list_invoices(const QDate& date_from, const QDate& date_to) const;
    // The full number of the invoice in that day's list; none when the list
    // cannot be read or lacks it, since the invoice exists already.
    std::optional<QString> _issued_number(const QString& external_id, const QDate& issued_on) const;

    const QString& username() const { return user; }
    const QString& key_name() const { return keyName; }
    const QByteArray& key_value() const { return key; }

private:
    QString user;
    QString keyName;
    QByteArray key;
};

} // namespace accounting::ifirma
