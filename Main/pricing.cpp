/*
 * Decides whether a translation is billed by its page price or as one whole document.
 * as_invoice_line asks document_price and, given a price, rewrites four columns in a copy of the
 * row; otherwise the row passes through unchanged. RowMap is a list searched from the front, which
 * keeps the column order.
 */
#include "Main/pricing.h"

#include "Main/pycompat.h"
#include "Main/utils.h"

#include <algorithm>

namespace pricing {

RowMap::RowMap(std::initializer_list<Entry> entries)
    : columns(entries)
{
}

qsizetype RowMap::indexOf(QStringView column) const
{
    // Duplicate columns given to the constructor are kept, but only the first is found or
    // replaced.
    const auto found = std::find_if(columns.cbegin(), columns.cend(),
                                    [&](const Entry& entry) { return entry.first == column; });
    return found == columns.cend() ? -1 : found - columns.cbegin();
}

QVariant RowMap::value(QStringView column) const
{
    const qsizetype index = indexOf(column);
    return index < 0 ? QVariant() : columns[index].second;
}

bool RowMap::contains(QStringView column) const
{
    return indexOf(column) >= 0;
}

void RowMap::set(const QString& column, const QVariant& value)
{
    if (const qsizetype index = indexOf(column); index >= 0)
        columns[index].second = value;
    else
        columns.append({column, value});
}

std::optional<double> document_price(const RowMap& translation)
{
    if (utils::to_number(translation.value(u"page_price")) != 0)
        return std::nullopt;
    double price = utils::to_number(translation.value(u"final_price"));
    // Delivery charged on the bill is a line of its own.
    if (utils::as_text(translation.value(u"delivery_on_bill")) == u"TAK")
        price -= utils::to_number(translation.value(u"delivery_price"));
    // Written as a negation so that not-a-number is turned away too. A final price of 100 with 20
    // for delivery on the bill leaves 80.
    if (!(price > 0))
        return std::nullopt;
    return pycompat::round_half_even(price, 2);
}

RowMap as_invoice_line(const RowMap& translation)
{
    const auto price = document_price(translation);
    if (!price)
        return translation;
    RowMap line = translation;
    line.set(QStringLiteral("page_count"), QStringLiteral("1"));
    line.set(QStringLiteral("page_price"), pycompat::format_fixed(*price, 2));
    line.set(QStringLiteral("count_type"), DOCUMENTS.toString());
    line.set(QStringLiteral("copies"), QStringLiteral("0"));
    return line;
}

} // namespace pricing
