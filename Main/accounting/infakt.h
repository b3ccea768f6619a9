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

// The client of inFakt's API: requests that carry the user's API key in a
// header, answers taken by their status, the PDFs, and the bodies of
// invoices and customers with their amounts in grosze.
namespace accounting::infakt {

inline constexpr const char BASE_URL[] = "https://api.infakt.pl/api/v3";
inline constexpr const char API_HELP_URL[] = "https://docs.infakt.pl/";
inline constexpr int GROSZ = 100;

// The bound of the amounts and rates sent.
inline constexpr double MAX_EXACT_INTEGER = client::MAX_EXACT_INTEGER;

// The program's payment types and inFakt's methods for them, compared
// exactly; any other type is paid "other".
const QList<std::pair<QString, QString>>& PAYMENT_METHODS();

// A date as "yyyy-MM-dd"; none for no date.
inline std::optional<QString> _fmt(const QDate& date)
{
    return client::date_text(date);
}

// The amount in whole grosze, an exact half going to the even neighbour.
// Throws builder::InvoiceDataError when that is beyond MAX_EXACT_INTEGER.
qint64 _grosze(double value);

// "zw" for a line without VAT, else the rate in whole percent ("23"). Throws
// builder::InvoiceDataError for a percentage beyond MAX_EXACT_INTEGER.
QString _tax_symbol(const base::InvoiceLine& line);

nlohmann::ordered_json line_data(const base::InvoiceLine& line);
nlohmann::ordered_json line_data_en(const base::InvoiceLine& line);
nlohmann::ordered_json client_data(const base::InvoiceClient& client);

class InFaktProvider : public base::BaseAccountingProvider {
public:
    // Throws errors::InvalidValue for a missing key. No base address, or an
    // empty one, is BASE_URL.
    explicit InFaktProvider(const std::optional<QString>& api_key,
                            const std::optional<QString>& base_url = std::nullopt);

    QString code() const override { return QStringLiteral("INFAKT"); }

    base::ClientResult create_client(const base::InvoiceClient& client) override;
    base::InvoiceResult send_invoice(const base::InvoiceDocument& document) override;
    // Throws AccountingProviderError for an answer that is no PDF.
    QByteArray get_invoice_pdf(const QString& external_id, bool is_export) override;

    // The whole body, built before anything is sent: throws
    // builder::InvoiceDataError for an amount or rate inFakt cannot take.
    nlohmann::ordered_json invoice_payload(const base::InvoiceDocument& document) const;

    // "X-inFakt-ApiKey", "Accept" and "Content-type", in that order.
    http::Headers _headers(const QByteArray& content_type = "application/json") const;
    // The JSON of a 2xx answer, whatever its shape.
    nlohmann::ordered_json _post(const QString& url, const nlohmann::ordered_json& payload) const;
    // A 2xx answer, its body unexamined.
    http::Response _get(const QString& url, const QByteArray& content_type,
                        const http::Params& params = {},
                        qsizetype max_body_size = client::MAX_ANSWER_SIZE) const;

    const QString& api_key() const { return key; }
    const QString& base_url() const { return base; }

private:
    QString key;
    QString base;
};

} // namespace accounting::infakt
