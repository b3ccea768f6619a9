#pragma once

#include <QComboBox>
#include <QStringList>

namespace testenv {

// The item texts of a list, in order.
inline QStringList itemsOf(const QComboBox* list)
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        items << list->itemText(i);
    return items;
}

} // namespace testenv
