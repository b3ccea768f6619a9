#pragma once

#include <QString>

namespace accounting::vat_rules {

// The VAT act's name in the genitive, as legal bases of exemption cite it.
inline const QString _VAT_ACT =
    QStringLiteral("ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług");

// The basis printed on invoices of a translator who is no VAT payer, unless
// the settings name another.
inline const QString DEFAULT_EXEMPTION_BASIS = QStringLiteral("art. 113 ust. 1 ") + _VAT_ACT;

} // namespace accounting::vat_rules
