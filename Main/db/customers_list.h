#pragma once

#include <QString>
#include <QStringList>

// The customers list of the main window: the columns it shows, their
// headers, and the query that fills it.
namespace customers_list {

// The columns of the customers tab and the columns its search looks in.
const QStringList& CUSTOMER_TAB_COLUMNS();
const QStringList& CUSTOMER_TAB_HEADERS();
const QStringList& CUSTOMER_SEARCH_COLUMNS();

// The customers query: searching adds the condition on CUSTOMER_SEARCH_COLUMNS
// with the bound parameter ":text".
QString customers_statement(bool searching);

} // namespace customers_list
