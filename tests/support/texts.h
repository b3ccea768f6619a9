#pragma once

#include <QComboBox>
#include <QString>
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

// A text whose no-break spaces are written here as "_".
inline QString nbsp(const char* text)
{
    return QString::fromUtf8(text).replace(u'_', QChar::Nbsp);
}

} // namespace testenv
