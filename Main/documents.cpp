#include "Main/documents.h"

#include "Main/pycompat.h"
#include "Main/utils.h"

#include <cmath>

namespace documents {

QString beautyPrice(const QVariant& price)
{
    QString text = utils::as_text(price);
    if (text.isEmpty())
        text = QStringLiteral("0");
    if (text.size() > 2 && (text[text.size() - 2] == u',' || text[text.size() - 2] == u'.'))
        return text.replace(u'.', u',') + u'0';
    if (!text.contains(u',') && !text.contains(u'.'))
        return text + QStringLiteral(",00");
    return text.replace(u'.', u',');
}

QString currency(const QVariant& value)
{
    return pycompat::format_grouped(utils::to_number(value), 2)
        .replace(u',', QChar::Nbsp)
        .replace(u'.', u',');
}

QString format_number(const QVariant& value)
{
    const double x = utils::to_number(value);
    if (x == 0) // also -0.0, which would keep its sign
        return QStringLiteral("0");
    if (std::isfinite(x) && x == std::trunc(x))
        return pycompat::format_fixed(x, 0);
    return pycompat::repr(x).replace(u'.', u',');
}

} // namespace documents
