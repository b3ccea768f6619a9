/*
 * Writes Qt values as text for test failure messages. Lists and maps go through their items and
 * hand the values to the overloads for strings and variants, so a value looks the same alone and
 * inside a container.
 */
#include "support/qtprint.h"

#include <QDebug>

void PrintTo(const QString& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

void PrintTo(const QByteArray& value, std::ostream* os)
{
    *os << '"' << value.toStdString() << '"';
}

void PrintTo(const QVariant& value, std::ostream* os)
{
    QString text;
    // The temporary QDebug writes its text out at the latest when it is destroyed at the end of
    // this statement, so the string is complete on the next line.
    QDebug(&text).nospace() << value;
    *os << text.toStdString();
}

void PrintTo(const QStringList& value, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(value[i], os);
    }
    *os << ']';
}

void PrintTo(const QVariantList& value, std::ostream* os)
{
    *os << '[';
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (i)
            *os << ", ";
        PrintTo(value[i], os);
    }
    *os << ']';
}

void PrintTo(const QVariantMap& value, std::ostream* os)
{
    *os << '{';
    for (auto it = value.cbegin(); it != value.cend(); ++it) {
        if (it != value.cbegin())
            *os << ", ";
        *os << it.key().toStdString() << ": ";
        PrintTo(it.value(), os);
    }
    *os << '}';
}

void PrintTo(const QDate& value, std::ostream* os)
{
    *os << (value.isValid() ? value.toString(Qt::ISODate).toStdString() : "invalid date");
}
