/*
 * Offers the ready-made legal bases of exemption and judges whether typed text is a usable VAT
 * rate. The table of bases is built once, at first use, and exemption_preset searches it by the
 * printed wording and hands back a copy.
 */
#include "Main/accounting/vat_rules.h"

#include "Main/pycompat.h"

namespace accounting::vat_rules {

const QList<ExemptionBasis>& EXEMPTION_BASES()
{
    // The first entry's wording is DEFAULT_EXEMPTION_BASIS itself, so exemption_preset recognises
    // the default.
    static const QList<ExemptionBasis> bases = {
        {QStringLiteral("art113_1"), QStringLiteral("art. 113 ust. 1 - sprzedaż poniżej limitu"),
         DEFAULT_EXEMPTION_BASIS, QStringLiteral("art. 113 ust. 1 ustawy o VAT"), 1},
        {QStringLiteral("art113_9"),
         QStringLiteral("art. 113 ust. 9 - rozpoczęcie działalności w trakcie roku"),
         QStringLiteral("art. 113 ust. 9 ") + _VAT_ACT,
         QStringLiteral("art. 113 ust. 9 ustawy o VAT"), 1},
    };
    return bases;
}

std::optional<ExemptionBasis> exemption_preset(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    for (const ExemptionBasis& basis : EXEMPTION_BASES()) {
        if (basis.text == text)
            return basis;
    }
    return std::nullopt;
}

bool is_vat_rate(const QString& text)
{
    const QString number = pycompat::strip(QString(text).replace(u',', u'.'));
    // Digit groups ("1_0") are no way to write a rate, though float() reads them.
    if (number.contains(u'_'))
        return false;
    const std::optional<double> value = pycompat::parse_float(number);
    // " 8,5 " arrives here as 8.5 and passes; NaN fails the comparison and is refused.
    return value && *value >= 0 && *value <= 99;
}

} // namespace accounting::vat_rules
