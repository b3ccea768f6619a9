/*
 * Issues one invoice for a set of orders through an accounting provider and records the outcome in
 * the database; it also fetches the PDF of an invoice issued before. A PendingInvoice carries the
 * document, the customer and the provider from prepare_invoice through record_contractor, when a
 * contractor has to be made, to record_invoice. The provider's calls happen between these steps,
 * so the rows of the orders change after the provider has answered. The PDF path reads those rows
 * back and picks the number or the internal id as the reference.
 */
#include "Main/accounting/service.h"

#include "Main/accounting/builder.h"
#include "Main/accounting/fingerprint.h"
#include "Main/accounting/registry.h"
#include "Main/db.h"
#include "Main/logs.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

#include <QList>
#include <QSqlQuery>

#include <algorithm>
#include <limits>

namespace accounting::service {

namespace {

using base::AccountingProviderError;
using base::BaseAccountingProvider;
using builder::InvoiceDataError;

const logs::Logger logger(QStringLiteral("Main.accounting.service"));

// A given provider stays the caller's: the empty deleter keeps the shared pointer from destroying
// it, so it must outlive the PendingInvoice or PdfRequest that holds it. Without one, the stored
// service's new client is owned by the pointer.
std::shared_ptr<BaseAccountingProvider> chosen(BaseAccountingProvider* given)
{
    if (given)
        return std::shared_ptr<BaseAccountingProvider>(given, [](BaseAccountingProvider*) {});
    return registry::get_provider();
}

bool has_text(const std::optional<QString>& value)
{
    return value && !value->isEmpty();
}

// Whether the customer's stored contractor was made at this provider from
// the same data.
bool stored_contractor_stands(const QSqlQuery& row, const QString& code, const QString& fingerprint)
{
    return !utils::as_text(row.value(0)).isEmpty() && utils::as_text(row.value(2)) == code &&
           utils::as_text(row.value(1)) == fingerprint;
}

// The columns are read by position, so their order here must match stored_contractor_stands.
// Changed customer data gives another fingerprint, and a switch of provider another code; either
// yields none, and a contractor is made anew.
std::optional<QString> stored_contractor(qint64 customer_id, const QString& code,
                                         const QString& fingerprint)
{
    QSqlQuery query = db::exec_query(
        QStringLiteral("select accounting_external_id, accounting_external_fingerprint, "
                       "accounting_external_provider from customer where id=?"),
        {customer_id});
    if (query.next() && stored_contractor_stands(query, code, fingerprint))
        return utils::as_text(query.value(0));
    return std::nullopt;
}

// The number the invoice counter hands out after this invoice: the digits
// before the first "/" plus one. None when there are no such digits, or no
// room in 64 bits for the next number.
std::optional<qint64> counter_after(const QString& full_number)
{
    // "17/A" gives "17" and so 18, while "FV 3/A" has letters before the slash and gives none.
    const QString head = full_number.section(u'/', 0, 0);
    if (head.isEmpty() ||
        !std::all_of(head.begin(), head.end(), [](QChar c) { return c.isDigit(); }))
        return std::nullopt;
    const std::optional<qint64> number = pycompat::parse_int(head);
    // Checked before the addition, since overflow of a signed number is undefined.
    if (!number || *number == std::numeric_limits<qint64>::max())
        return std::nullopt;
    return *number + 1;
}

void move_counter(const QString& full_number)
{
    const std::optional<qint64> next = counter_after(full_number);
    // An invoice number that does not start with a plain counter leaves the counter alone.
    if (!next)
        return;
    // The counter never goes back: a later number may be out already.
    db::exec_query(QStringLiteral("update translator set current_invoice_number=? where "
                                  "current_invoice_number is null or current_invoice_number <= ?"),
                   {*next, *next - 1});
}

// Marks the orders as sent, which is what already_sent looks for. It runs when the invoice already
// exists at the provider, so a failure here does not undo the invoice.
void save_invoice(const QVariantList& ids, const base::InvoiceDocument& document,
                  const QString& external_id, const std::optional<QString>& full_number)
{
    // No number keeps the one the orders have.
    QVariantList params{full_number ? QVariant(db::stored_text(*full_number)) : QVariant(),
                        external_id, document.invoice_date.toString(QStringLiteral("yyyy-MM-dd"))};
    // The ids go last because the placeholders of the "in" list follow the three values being set.
    params += ids;
    const QSqlQuery query = db::exec_query(
        QStringLiteral("update translation set invoice_id=coalesce(?, invoice_id), "
                       "accounting_sent='TAK', accounting_internal_invoice_id=?, invoice_date=? "
                       "where id in (") +
            db::placeholders(ids.size()) + u')',
        params);
    if (query.lastError().isValid()) {
        // The text names the number, or the provider's id when there is none, so that the user can
        // still find the issued invoice.
        throw AccountingProviderError(
            QStringLiteral("Faktura ") + (has_text(full_number) ? *full_number : external_id) +
            QStringLiteral(" została wystawiona, ale nie udało się zapisać jej numeru w "
                           "wendolium: ") +
            query.lastError().databaseText());
    }
    // Reached after the orders are saved. For invoice 17 the counter becomes 18 if it was empty or
    // at most 17; a counter at 25 stays. A missing number is passed as empty text, which moves
    // nothing.
    move_counter(full_number.value_or(QString()));
}

} // namespace

// One marked order among the ids is enough for true.
bool already_sent(const QVariantList& translation_ids)
{
    QSqlQuery query = db::exec_query(
        QStringLiteral("select 1 from translation where accounting_sent='TAK' and id in (") +
            db::placeholders(translation_ids.size()) + u')',
        translation_ids);
    return query.next();
}

PendingInvoice prepare_invoice(const QVariantList& translation_ids,
                               BaseAccountingProvider* provider)
{
    // Built before the provider is chosen, so orders that cannot make an invoice throw before any
    // stored credentials are read.
    builder::BuiltInvoice built = builder::build_invoice_document(translation_ids);
    PendingInvoice pending{.ids = translation_ids,
                           .document = std::move(built.document),
                           .customer_id = built.customer_id,
                           .provider = chosen(provider)};
    // Such a provider takes the customer's data with the invoice, so no fingerprint is computed
    // and no stored contractor is looked up.
    if (!pending.provider->requires_client_id())
        return pending;
    pending.fingerprint = fingerprint::client_fingerprint(pending.document.client);
    // The fingerprint is kept in the pending invoice because record_contractor stores it beside
    // the new id; a later invoice compares against it.
    pending.document.client.external_id =
        stored_contractor(pending.customer_id, pending.provider->code(), pending.fingerprint);
    pending.needs_contractor = !pending.document.client.external_id;
    return pending;
}

void record_contractor(PendingInvoice& pending, const base::ClientResult& created)
{
    // Thrown before `pending` or the customer row is touched, so no empty id can be stored as a
    // contractor.
    if (!has_text(created.external_id))
        throw AccountingProviderError(
            QStringLiteral("System księgowy nie zwrócił identyfikatora kontrahenta."));
    // Set before the database is written: the invoice needs the id even when saving it for later
    // use fails.
    pending.document.client.external_id = created.external_id;
    pending.needs_contractor = false;
    const QSqlQuery query = db::exec_query(
        QStringLiteral("update customer set accounting_external_id=?, "
                       "accounting_external_fingerprint=?, "
                       "accounting_external_provider=? where id=?"),
        {*created.external_id, pending.fingerprint, pending.provider->code(), pending.customer_id});
    // The invoice goes out all the same; the next one makes a contractor again.
    if (query.lastError().isValid())
        logger.error(QStringLiteral("Nie zapisano id kontrahenta %s: %s"),
                     {QString::number(pending.customer_id), query.lastError().text()});
}

SentInvoice record_invoice(const PendingInvoice& pending, const base::InvoiceResult& issued)
{
    if (!has_text(issued.external_id))
        throw AccountingProviderError(
            QStringLiteral("System księgowy nie zwrócił identyfikatora faktury."));
    const QString external_id = *issued.external_id;
    // The provider's own number wins over the one in the document. When both are missing, the
    // orders keep the number they have.
    const std::optional<QString> full_number =
        has_text(issued.full_number) ? issued.full_number : pending.document.number;
    // Throws when the orders cannot be updated, so the log line below stands for an invoice that
    // was both issued and saved.
    save_invoice(pending.ids, pending.document, external_id, full_number);
    logger.info(QStringLiteral("Wystawiono fakturę %s (id %s, %s)"),
                {full_number.value_or(QString()), external_id, pending.provider->code()});
    return {external_id, full_number};
}

SentInvoice send_invoice_for(const QVariantList& translation_ids, BaseAccountingProvider* provider)
{
    PendingInvoice pending = prepare_invoice(translation_ids, provider);
    // The contractor comes before the invoice because send_invoice reads its id from the document
    // that record_contractor fills in.
    if (pending.needs_contractor)
        record_contractor(pending, pending.provider->create_client(pending.document.client));
    return record_invoice(pending, pending.provider->send_invoice(pending.document));
}

PdfRequest prepare_pdf(const QVariantList& translation_ids, BaseAccountingProvider* provider)
{
    if (translation_ids.isEmpty())
        throw InvoiceDataError(QStringLiteral("Nie wybrano żadnego zlecenia!"));
    QSqlQuery query = db::exec_query(
        QStringLiteral("select distinct t.invoice_id, t.accounting_internal_invoice_id, "
                       "c.country from translation t join customer c on t.customer_id = c.id "
                       "where t.id in (") +
            db::placeholders(translation_ids.size()) + u')',
        translation_ids);
    // No value and an empty text are the same here.
    QList<QStringList> invoices;
    while (query.next()) {
        const QStringList invoice{utils::as_text(query.value(0)), utils::as_text(query.value(1)),
                                  utils::as_text(query.value(2))};
        // SQL's "distinct" keeps a null and an empty number apart; once turned into text, two such
        // rows are equal and must count as one invoice.
        if (!invoices.contains(invoice))
            invoices << invoice;
    }
    if (invoices.isEmpty())
        throw InvoiceDataError(QStringLiteral("Brak wybranych zleceń."));
    // All three values are compared, so orders with the same number but customers in different
    // countries are refused too.
    if (invoices.size() > 1)
        throw InvoiceDataError(QStringLiteral("Zlecenia posiadają różne numery faktur."));
    const QString& full_number = invoices[0][0];
    const QString& external_id = invoices[0][1];

    PdfRequest request{.provider = chosen(provider)};
    const bool by_number = request.provider->pdf_by_number();
    // The provider decides which value identifies the invoice; the other may be empty without
    // stopping the download.
    request.reference = by_number ? full_number : external_id;
    if (request.reference.isEmpty()) {
        throw InvoiceDataError(
            by_number ? QStringLiteral("Nie można pobrać faktury. Brak numeru faktury.")
                      : QStringLiteral("Nie można pobrać faktury - nie została wysłana do "
                                       "księgowości z programu."));
    }
    request.is_export = builder::is_export_country(invoices[0][2]);
    // An empty number gets this far only with a provider that goes by id, so the id is not empty
    // here. "17/5" becomes "17_5.pdf", as a slash would be read as a directory; id 90 without a
    // number becomes "faktura_90.pdf".
    QString name = full_number.isEmpty() ? QStringLiteral("faktura_") + external_id : full_number;
    request.file_name = name.replace(u'/', u'_') + QStringLiteral(".pdf");
    return request;
}

InvoicePdf get_invoice_pdf_for(const QVariantList& translation_ids,
                               BaseAccountingProvider* provider)
{
    // The request holds the provider, keeping a client made for this call alive until the PDF has
    // arrived.
    const PdfRequest request = prepare_pdf(translation_ids, provider);
    return {request.provider->get_invoice_pdf(request.reference, request.is_export),
            request.file_name};
}

} // namespace accounting::service
