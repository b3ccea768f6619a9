/*
 * Turns the customer data that identifies a contractor into one digest by running a table of field
 * readers in order, stripping and joining their texts and hashing the result, so any change to the
 * table's order or length changes the digests of unchanged customers too.
 */
#include "Main/accounting/fingerprint.h"

#include "Main/pycompat.h"

#include <QCryptographicHash>
#include <QStringList>

#include <optional>

namespace accounting::fingerprint {

namespace {

QString text(const std::optional<QString>& value)
{
    return value.value_or(QString());
}

} // namespace

const std::array<IdentifyingField, 8> IDENTIFYING_FIELDS{{
    [](const base::InvoiceClient& client) { return client.name; },
    [](const base::InvoiceClient& client) { return text(client.tax_id); },
    [](const base::InvoiceClient& client) { return text(client.prefix_UE); },
    [](const base::InvoiceClient& client) { return text(client.street); },
    [](const base::InvoiceClient& client) { return text(client.city); },
    [](const base::InvoiceClient& client) { return text(client.postal_code); },
    [](const base::InvoiceClient& client) { return text(client.country); },
    [](const base::InvoiceClient& client) { return text(client.customer_type); },
}};

QString client_fingerprint(const base::InvoiceClient& client)
{
    QStringList texts;
    for (const IdentifyingField field : IDENTIFYING_FIELDS)
        texts << pycompat::strip(field(client));
    // The separator keeps neighbouring fields apart: without it "ab", "c" and "a", "bc" would hash
    // alike.
    const QByteArray joined = texts.join(QChar(0x1F)).toUtf8();
    return QString::fromLatin1(
        QCryptographicHash::hash(joined, QCryptographicHash::Sha256).toHex());
}

} // namespace accounting::fingerprint
