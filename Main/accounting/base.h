#pragma once

#include <QByteArray>
#include <QDate>
#include <QList>
#include <QString>

#include <nlohmann/json.hpp>

#include <chrono>
#include <optional>
#include <stdexcept>

namespace http {
struct Request;
}

// The invoice as every accounting service client takes it, the contract those
// clients implement, and what they share: their error, their time-outs and
// the masking of their traffic in the log.
//
// Provider calls run off the window's thread: nothing here touches the
// database, a widget or the credential store.
namespace accounting::base {

inline const QString PERSON = QStringLiteral("person");
inline const QString FIRM = QStringLiteral("firm");

struct Timeouts {
    std::chrono::milliseconds connect;
    // The longest wait for the next data of the answer.
    std::chrono::milliseconds read;
};

inline constexpr Timeouts REQUEST_TIMEOUT{std::chrono::seconds(5), std::chrono::seconds(20)};

// Gives `request` the time-outs of every accounting and exchange-rate
// request; the cap on the whole exchange stays the HTTP client's.
void apply_request_timeout(http::Request& request);

// Replaces REQUEST_TIMEOUT for the whole process (tests wait less) and
// returns the time-outs it replaced.
Timeouts install_request_timeout(Timeouts timeouts);

// The buyer, as the contractor at the provider.
struct InvoiceClient {
    QString name;
    std::optional<QString> street;
    std::optional<QString> city;
    std::optional<QString> postal_code;
    std::optional<QString> country;
    std::optional<QString> customer_type; // PERSON or FIRM
    std::optional<QString> tax_id;
    std::optional<QString> prefix_UE;
    std::optional<QString> email;
    std::optional<QString> phone_number;
    // Filled in by the sending service for a provider that requires_client_id.
    std::optional<QString> external_id;

    bool operator==(const InvoiceClient&) const = default;
};

struct InvoiceLine {
    std::optional<double> vat_rate; // a fraction: 0.23 for 23 %
    double quantity = 0;
    double base_price = 0; // net unless the document has gross_prices
    QString full_name;
    QString en_full_name;
    QString unit;
    QString en_unit;
    bool using_VAT = false; // false: the line is VAT-exempt
    std::optional<QString> pkwiu;

    bool operator==(const InvoiceLine&) const = default;
};

struct InvoiceDocument {
    InvoiceClient client;
    QList<InvoiceLine> lines;
    QDate invoice_date;
    QDate delivery_date;
    QDate payment_date;
    QString payment_type; // the program's own wording; each client maps it
    QString currency;
    std::optional<QString> number; // none: the provider numbers the invoice
    bool paid = false;
    bool is_export = false;
    bool gross_prices = false;
    std::optional<QString> vat_exemption_basis;

    bool operator==(const InvoiceDocument&) const = default;
};

struct InvoiceResult {
    std::optional<QString> external_id;
    std::optional<QString> full_number;
    nlohmann::ordered_json raw; // the decoded reply; null when none is kept

    bool operator==(const InvoiceResult&) const = default;
};

struct ClientResult {
    std::optional<QString> external_id;
    nlohmann::ordered_json raw;

    bool operator==(const ClientResult&) const = default;
};

// A failed exchange with an accounting service or the connection to it. The
// message is a Polish sentence shown to the user unchanged. Not a kind of
// errors::InvalidValue: that one reports bad data or configuration.
class AccountingProviderError : public std::runtime_error {
public:
    explicit AccountingProviderError(const QString& message);
    QString message() const { return QString::fromUtf8(what()); }
};

// The contract of a service client. Each client takes its credentials in
// its own constructor and overrides all of it; every failure of the service
// or the connection reaches the caller as AccountingProviderError.
class BaseAccountingProvider {
public:
    virtual ~BaseAccountingProvider() = default;

    // Stored as the chosen provider, and beside a contractor id it gave.
    virtual QString code() const { return {}; }
    // True: the sending service makes sure the contractor exists there
    // (create_client) before send_invoice; false: the invoice carries the buyer.
    virtual bool requires_client_id() const { return true; }
    // True: get_invoice_pdf takes the full invoice number, else the
    // provider's own identifier of the invoice.
    virtual bool pdf_by_number() const { return false; }

    virtual ClientResult create_client(const InvoiceClient& client);
    virtual InvoiceResult send_invoice(const InvoiceDocument& document);
    virtual QByteArray get_invoice_pdf(const QString& external_id, bool is_export);
};

// A request or reply body fit for the log, which reaches the error reports
// too. Of JSON there remain its structure, numbers, flags and nulls, the
// providers' technical members and the status and description of errors;
// every other text becomes "***". Of anything else only the size remains.
// Never throws: it runs while an error is being reported.
QString redact_for_log(const QByteArray& body);
QString redact_for_log(const QString& body);

enum class NonAscii { AsIs, Escaped };

// One line of JSON as Python's json.dumps writes it: ", " and ": " between
// items, integers bare, floats as repr. With NonAscii::Escaped every
// character outside printable ASCII is a \uXXXX escape, as json.dumps does
// by default. Throws std::invalid_argument for binary values.
QString json_text(const nlohmann::ordered_json& value, NonAscii nonAscii = NonAscii::AsIs);

} // namespace accounting::base
