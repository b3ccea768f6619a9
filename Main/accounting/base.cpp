#include "Main/accounting/base.h"

#include "Main/http.h"

#include <mutex>
#include <utility>

namespace accounting::base {

namespace {

struct InstalledTimeouts {
    std::mutex mutex;
    Timeouts timeouts = REQUEST_TIMEOUT;
};

InstalledTimeouts& installed()
{
    static InstalledTimeouts instance;
    return instance;
}

} // namespace

void apply_request_timeout(http::Request& request)
{
    InstalledTimeouts& current = installed();
    const std::lock_guard guard(current.mutex);
    request.connectTimeout = current.timeouts.connect;
    request.readTimeout = current.timeouts.read;
}

Timeouts install_request_timeout(Timeouts timeouts)
{
    InstalledTimeouts& current = installed();
    const std::lock_guard guard(current.mutex);
    return std::exchange(current.timeouts, timeouts);
}

AccountingProviderError::AccountingProviderError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

ClientResult BaseAccountingProvider::create_client(const InvoiceClient&)
{
    throw std::logic_error("create_client() must be implemented by the provider");
}

InvoiceResult BaseAccountingProvider::send_invoice(const InvoiceDocument&)
{
    throw std::logic_error("send_invoice() must be implemented by the provider");
}

QByteArray BaseAccountingProvider::get_invoice_pdf(const QString&, bool)
{
    throw std::logic_error("get_invoice_pdf() must be implemented by the provider");
}

} // namespace accounting::base
