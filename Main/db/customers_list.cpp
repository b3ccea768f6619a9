/*
 * Supplies the column lists of the customers tab and builds its select statement from them.
 * Columns and headers are matched by position, so an entry added to or moved in one list needs the
 * same change in the other.
 */
#include "Main/db/customers_list.h"

namespace customers_list {

const QStringList& CUSTOMER_TAB_COLUMNS()
{
    static const QStringList columns = {
        QStringLiteral("name"),  QStringLiteral("street"),        QStringLiteral("code"),
        QStringLiteral("city"),  QStringLiteral("NIP"),           QStringLiteral("payer_name"),
        QStringLiteral("notes"), QStringLiteral("customer_type"),
    };
    return columns;
}

const QStringList& CUSTOMER_TAB_HEADERS()
{
    static const QStringList headers = {
        QStringLiteral("Nazwa"),  QStringLiteral("Ulica"),  QStringLiteral("Kod"),
        QStringLiteral("Miasto"), QStringLiteral("NIP"),    QStringLiteral("Płatnik"),
        QStringLiteral("Uwagi"),  QStringLiteral("Rodzaj"),
    };
    return headers;
}

// Wider than the shown columns: phone and email are searched though the tab does not display them.
const QStringList& CUSTOMER_SEARCH_COLUMNS()
{
    static const QStringList columns = {
        QStringLiteral("name"),          QStringLiteral("city"),  QStringLiteral("NIP"),
        QStringLiteral("street"),        QStringLiteral("code"),  QStringLiteral("payer_name"),
        QStringLiteral("phone"),         QStringLiteral("email"), QStringLiteral("notes"),
        QStringLiteral("customer_type"),
    };
    return columns;
}

QString customers_statement(bool searching)
{
    // The id comes after the eight shown columns, at index 8, so the shown values keep the
    // positions of their headers.
    QString statement = QStringLiteral("select ") +
                        CUSTOMER_TAB_COLUMNS().join(QStringLiteral(", ")) +
                        QStringLiteral(", id from customer");
    if (searching) {
        QStringList tests;
        // Every test shares one parameter, and no wildcards are added here: a search for part of a
        // text needs its "%" in the bound value.
        for (const QString& column : CUSTOMER_SEARCH_COLUMNS())
            tests << column + QStringLiteral(" like :text");
        statement += QStringLiteral(" where ") + tests.join(QStringLiteral(" or "));
    }
    return statement + QStringLiteral(" order by id desc");
}

} // namespace customers_list
