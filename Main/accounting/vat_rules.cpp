#include "Main/accounting/vat_rules.h"

#include "Main/pycompat.h"

namespace accounting::vat_rules {

bool is_vat_rate(const QString& text)
{
    const QString number = pycompat::strip(QString(text).replace(u',', u'.'));
    // Digit groups ("1_0") are no way to write a rate, though float() reads them.
    if (number.contains(u'_'))
        return false;
    const std::optional<double> value = pycompat::parse_float(number);
    return value && *value >= 0 && *value <= 99;
}

} // namespace accounting::vat_rules
