#pragma once

// What the invoices of the translator's orders are built from.
namespace accounting::builder {

// Whether the translator is a VAT payer: the stored flag is exactly "tak".
// Read anew at every call, so a change in the settings counts at once.
bool using_vat();

} // namespace accounting::builder
