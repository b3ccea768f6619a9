// The customers tab: its search, list and opening.
#include "Main/main.h"

#include "Main/MyCustomer.h"
#include "Main/db.h"
#include "Main/db/customers_list.h"
#include "Main/utils.h"

#include "ui_wiklor.h"

#include <QSqlQuery>
#include <QTableWidget>

namespace main_ {

namespace {

// The shown columns as text; the id after them is the record id.
QStringList customer_tab_row(const QVariantList& customer)
{
    QStringList cells;
    for (qsizetype at = 0; at < CUSTOMER_TAB_COLUMNS().size(); ++at)
        cells << utils::as_text(customer.value(at));
    return cells;
}

} // namespace

void MyMainWindow::initCustomersTab()
{
    // An empty search lists every customer, also one with none of the
    // searched columns filled in, which no LIKE would match.
    const QString search = ui->customerFilter->text();
    QSqlQuery query =
        search.isEmpty()
            ? db::exec_query(customers_list::customers_statement(false))
            : db::exec_query(customers_list::customers_statement(true),
                             QVariantMap{{QStringLiteral("text"), u'%' + search + u'%'}});
    const QList<QVariantList> customers = register_::rows_of(query);
    logError(db::error_text(query));
    QTableWidget* table = ui->myCustomersTableWidget;
    loadTable(table, CUSTOMER_TAB_HEADERS(), customers, CUSTOMER_TAB_COLUMNS().size(),
              customer_tab_row);
    fitToWindow(table, table->columnCount() - 1);
}

void MyMainWindow::filterCustomersTab()
{
    initCustomersTab();
}

void MyMainWindow::resetCustomerFilters()
{
    ui->customerFilter->clear();
    initCustomersTab();
}

void MyMainWindow::showCustomer()
{
    const std::optional<QVariant> id = first_selected_id(ui->myCustomersTableWidget);
    if (!id)
        return;
    cust_ui_list.keep(std::make_unique<MyCustomer::MyCustomer>(this, id->toLongLong()));
}

} // namespace main_
