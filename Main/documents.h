#pragma once

#include <QString>
#include <QVariant>

// The text forms of amounts and counts shown on screen and on printouts.
namespace documents {

// A fee as typed or stored, with a decimal comma and at least two decimals
// where it has fewer: never rounded, never grouped ("12.5" gives "12,50").
QString beautyPrice(const QVariant& price);

// Two decimals, rounded from the exact binary value with ties to even, the
// thousands parted by no-break spaces ("1 234,50").
QString currency(const QVariant& value);

// A page or hour count without a needless fraction ("2", "1,5").
QString format_number(const QVariant& value);

} // namespace documents
