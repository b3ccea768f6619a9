// The accounting commands: an invoice for orders issued at the online
// accounting service, and its PDF saved where the user chooses. Each call to
// the service runs off the window's thread; the database, the password store
// and the message boxes stay on it.
#include "Main/main.h"

#include "Main/accounting/service.h"
#include "Main/errors.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/progress.h"

#include <QApplication>
#include <QDir>
#include <QSaveFile>

#include <type_traits>

namespace main_ {

namespace {

using accounting::base::AccountingProviderError;
using accounting::service::InvoicePdf;
using accounting::service::SentInvoice;

// The dialog goes over the window the user works in.
QWidget* shownOver(QWidget* mainWindow)
{
    QWidget* active = QApplication::activeWindow();
    return active ? active : mainWindow;
}

// What `call` returned, run off this thread; none when the program was
// quitting and it never started. What it threw is thrown here.
template <class Call>
std::optional<std::invoke_result_t<Call>> offThread(QWidget* parent, const QString& label,
                                                    Call call)
{
    std::optional<std::invoke_result_t<Call>> result;
    const progress::Outcome outcome =
        progress::run(parent, label, [&](const progress::Report&) { result = call(); });
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return result;
}

// There is no cancelling a call: one cut off may have issued the invoice
// already. Once the program quits, a call under way is still recorded, but
// no further one starts.
std::optional<SentInvoice> issue(QWidget* parent, const QVariantList& ids)
{
    accounting::service::PendingInvoice pending = accounting::service::prepare_invoice(ids);
    accounting::base::BaseAccountingProvider& provider = *pending.provider;
    if (pending.needs_contractor) {
        const auto created =
            offThread(parent, QStringLiteral("Zakładanie kontrahenta w księgowości…"),
                      [&] { return provider.create_client(pending.document.client); });
        if (!created)
            return std::nullopt;
        accounting::service::record_contractor(pending, *created);
    }
    const auto issued = offThread(parent, QStringLiteral("Wysyłanie faktury do księgowości…"),
                                  [&] { return provider.send_invoice(pending.document); });
    if (!issued)
        return std::nullopt;
    return accounting::service::record_invoice(pending, *issued);
}

std::optional<InvoicePdf> fetch(QWidget* parent, const QVariantList& ids)
{
    const accounting::service::PdfRequest request = accounting::service::prepare_pdf(ids);
    const auto content =
        offThread(parent, QStringLiteral("Pobieranie faktury z księgowości…"), [&] {
            return request.provider->get_invoice_pdf(request.reference, request.is_export);
        });
    if (!content)
        return std::nullopt;
    return InvoicePdf{*content, request.file_name};
}

// Empty on success, else why not. A failure part-way leaves an earlier file
// of that name whole.
QString writeWhole(const QString& path, const QByteArray& content)
{
    QSaveFile file(path);
    // A folder that takes no new file may still let its old one be rewritten.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    // A full disk first takes part of the data without a word; the next
    // write tells why.
    for (qsizetype written = 0; written < content.size();) {
        const qint64 now = file.write(content.constData() + written, content.size() - written);
        if (now <= 0) {
            const QString reason = file.errorString();
            file.cancelWriting();
            return reason;
        }
        written += now;
    }
    return file.commit() ? QString() : file.errorString();
}

} // namespace

std::optional<SentInvoice> MyMainWindow::sendInvoice(const QStringList& ids)
{
    const QStringList chosen = ids.isEmpty() ? getSelectedTranslations() : ids;
    if (chosen.isEmpty()) {
        logWarning(QStringLiteral("Nie wybrano żadnego zlecenia!"));
        return std::nullopt;
    }
    const QVariantList orders(chosen.cbegin(), chosen.cend());
    if (accounting::service::already_sent(orders) &&
        !askYesNo(QStringLiteral("Faktura była już wysłana do księgowości dla wybranego zlecenia. "
                                 "Wystawić kolejną?")))
        return std::nullopt;

    std::optional<SentInvoice> sent;
    try {
        sent = issue(shownOver(this), orders);
    } catch (const errors::InvalidValue& error) {
        reportAccountingFailure(QStringLiteral("Faktura nie została wysłana do księgowości: %s"),
                                error.message());
        return std::nullopt;
    } catch (const AccountingProviderError& error) {
        reportAccountingFailure(QStringLiteral("Faktura nie została wysłana do księgowości: %s"),
                                error.message());
        return std::nullopt;
    }
    if (!sent)
        return std::nullopt;
    refreshTranslationRows(chosen);
    if (sent->full_number && !sent->full_number->isEmpty()) {
        logSuccess(QStringLiteral("Faktura ") + *sent->full_number +
                   QStringLiteral(" została wystawiona w księgowości internetowej."));
    } else {
        logWarning(QStringLiteral(
            "Faktura została wystawiona, ale nie udało się pobrać jej numeru z księgowości "
            "internetowej. Sprawdź numer faktury bezpośrednio w księgowości i uzupełnij go w "
            "wendolium ręcznie."));
    }
    return sent;
}

void MyMainWindow::retrieveInvoice(const QStringList& ids)
{
    const QStringList chosen = ids.isEmpty() ? getSelectedTranslations() : ids;
    std::optional<InvoicePdf> pdf;
    try {
        pdf = fetch(shownOver(this), QVariantList(chosen.cbegin(), chosen.cend()));
    } catch (const errors::InvalidValue& error) {
        reportAccountingFailure(QStringLiteral("Nie pobrano faktury z księgowości: %s"),
                                error.message());
        return;
    } catch (const AccountingProviderError& error) {
        reportAccountingFailure(QStringLiteral("Nie pobrano faktury z księgowości: %s"),
                                error.message());
        return;
    }
    if (!pdf)
        return;
    const QString folder =
        dialogs::existing_directory(this, QStringLiteral("Wybierz katalog do zapisu"));
    if (folder.isEmpty())
        return;
    const QString target = QDir(folder).filePath(pdf->file_name);
    if (const QString failure = writeWhole(target, pdf->content); !failure.isEmpty())
        logError(QStringLiteral("Nie można zapisać faktury do pliku ") + target +
                 QStringLiteral(": ") + failure);
}

void MyMainWindow::reportAccountingFailure(const QString& logged, const QString& message)
{
    logger.warning(logged, {message});
    logError(message);
}

} // namespace main_
