#pragma once

#include "Main/accounting/base.h"

#include <QByteArray>
#include <QString>
#include <QVariantList>

#include <memory>
#include <optional>

// Invoices for translation orders issued at the chosen accounting service
// and recorded with the orders, their customer and the invoice counter, and
// their PDFs fetched back. It never asks the user anything: its callers
// catch errors::InvalidValue (builder::InvoiceDataError among them) and
// base::AccountingProviderError and show their texts.
//
// The database and the credential store are used on the caller's thread;
// the provider's calls may run on another one. No statement runs inside a
// transaction: what ran before a failure stays written.
namespace accounting::service {

struct SentInvoice {
    QString external_id; // the service's; never empty
    // None or empty when neither the service nor the orders gave a number.
    std::optional<QString> full_number;

    bool operator==(const SentInvoice&) const = default;
};

struct InvoicePdf {
    QByteArray content; // as the provider returned it
    QString file_name;  // ending in ".pdf"

    bool operator==(const InvoicePdf&) const = default;
};

// Whether any of the orders has been sent already ("TAK", exactly). A
// further invoice is still issued when asked for.
bool already_sent(const QVariantList& translation_ids);

// An invoice about to be issued: the orders, their document and the
// provider, the document's client carrying the contractor's id when a
// stored one still stands for the customer.
struct PendingInvoice {
    QVariantList ids;
    base::InvoiceDocument document;
    qint64 customer_id = 0;
    QString fingerprint;
    // The caller's, not owned, or the configured one.
    std::shared_ptr<base::BaseAccountingProvider> provider;
    // The provider needs a contractor and none stored will do: create_client
    // comes first.
    bool needs_contractor = false;
};

// send_invoice_for in steps, for a caller that runs the provider's calls
// elsewhere: prepare_invoice; provider->create_client(document.client) when
// needs_contractor, then record_contractor; provider->send_invoice(document);
// record_invoice. Only the provider's two calls may run off the caller's
// thread.
//
// Throws builder::InvoiceDataError for orders that cannot make one invoice,
// errors::InvalidValue for the configuration when no provider is given.
PendingInvoice prepare_invoice(const QVariantList& translation_ids,
                               base::BaseAccountingProvider* provider = nullptr);
// Gives the document's client the new contractor and stores it with the
// customer; a failed write is only logged. Throws AccountingProviderError
// when the service returned no id.
void record_contractor(PendingInvoice& pending, const base::ClientResult& created);
// Records the invoice with the orders and moves the invoice counter past
// its number. Throws AccountingProviderError when the service returned no
// id, or when the orders could not be updated.
SentInvoice record_invoice(const PendingInvoice& pending, const base::InvoiceResult& issued);

// Issues a new invoice for the orders, every call another one, through
// `provider` or the configured one.
SentInvoice send_invoice_for(const QVariantList& translation_ids,
                             base::BaseAccountingProvider* provider = nullptr);

// What get_invoice_pdf_for asks the provider for.
struct PdfRequest {
    QString reference; // the invoice's full number or the service's id
    bool is_export = false;
    QString file_name;
    std::shared_ptr<base::BaseAccountingProvider> provider;
};

// get_invoice_pdf_for before the provider's call, which may run elsewhere:
// provider->get_invoice_pdf(reference, is_export). Reads the orders and
// writes nothing. Throws builder::InvoiceDataError when they do not share
// one invoice or it cannot be fetched, errors::InvalidValue for the
// configuration (only once the orders were found fit).
PdfRequest prepare_pdf(const QVariantList& translation_ids,
                       base::BaseAccountingProvider* provider = nullptr);

// The PDF of the one invoice of the orders, from the provider given or the
// configured one, whichever service issued it.
InvoicePdf get_invoice_pdf_for(const QVariantList& translation_ids,
                               base::BaseAccountingProvider* provider = nullptr);

} // namespace accounting::service
