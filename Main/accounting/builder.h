#pragma once

#include <QString>

// Invoices built from translation orders, and the translator settings they
// depend on.
namespace accounting::builder {

// Whether the translator is a VAT payer: the stored flag is exactly "tak".
// Read anew at every call, so a change in the settings counts at once.
bool using_vat();

// The legal basis of VAT exemption that invoices state: the stored one
// without surrounding white space, or DEFAULT_EXEMPTION_BASIS when none is
// stored (also when the database cannot be read). Never empty.
QString vat_exemption_basis();

} // namespace accounting::builder
