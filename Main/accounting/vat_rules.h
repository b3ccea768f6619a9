#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace accounting::vat_rules {

// The VAT act's name in the genitive, as legal bases of exemption cite it.
inline const QString _VAT_ACT =
    QStringLiteral("ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług");

// The basis printed on invoices of a translator who is no VAT payer, unless
// the settings name another.
inline const QString DEFAULT_EXEMPTION_BASIS = QStringLiteral("art. 113 ust. 1 ") + _VAT_ACT;

// A legal basis of exemption the program offers ready-made, with the
// values the accounting services take for it.
struct ExemptionBasis {
    QString key;
    // The caption a choice list offers it under.
    QString label;
    // The wording printed on invoices and stored in the settings.
    QString text;
    QString ifirma;
    int infakt_id;
};

const QList<ExemptionBasis>& EXEMPTION_BASES();

// The preset of exactly this wording; a wording changed by hand, even in
// its blanks, is the user's own basis.
std::optional<ExemptionBasis> exemption_preset(const QString& text);

// Whether a VAT payer may state this rate: a number from 0 to 99, both
// included, with a decimal point or comma and blanks around it.
bool is_vat_rate(const QString& text);

} // namespace accounting::vat_rules
