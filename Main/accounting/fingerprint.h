#pragma once

#include "Main/accounting/base.h"

#include <QString>

#include <array>

// A digest of the customer data that identifies a contractor at an
// accounting service, whichever service it is: when it changes, the
// contractor made from the old data no longer stands for the customer.
namespace accounting::fingerprint {

// The text of one field of the client, empty for none.
using IdentifyingField = QString (*)(const base::InvoiceClient& client);

// name, tax_id, prefix_UE, street, city, postal_code, country and
// customer_type, in digest order. The e-mail address and the telephone
// number are left out: changing them makes no new contractor.
extern const std::array<IdentifyingField, 8> IDENTIFYING_FIELDS;

// 64 lower-case hexadecimal digits of SHA-256 over the fields' texts,
// stripped of white space around them, joined by U+001F. Letter case and
// inner spaces count.
QString client_fingerprint(const base::InvoiceClient& client);

} // namespace accounting::fingerprint
