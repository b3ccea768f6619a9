// The customers tab: its search, list and opening.
#include "Main/main.h"

#include "Main/MyCustomer.h"
#include "Main/db.h"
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
    QString statement = QStringLiteral("select ") +
                        CUSTOMER_TAB_COLUMNS().join(QStringLiteral(", ")) +
                        QStringLiteral(", id from customer");
    if (searching) {
        QStringList tests;
        for (const QString& column : CUSTOMER_SEARCH_COLUMNS())
            tests << column + QStringLiteral(" like :text");
        statement += QStringLiteral(" where ") + tests.join(QStringLiteral(" or "));
    }
    return statement + QStringLiteral(" order by id desc");
}

void MyMainWindow::initCustomersTab()
{
    // An empty search lists every customer, also one with none of the
    // searched columns filled in, which no LIKE would match.
    const QString search = ui->customerFilter->text();
    QSqlQuery query =
        search.isEmpty()
            ? db::exec_query(customers_statement(false))
            : db::exec_query(customers_statement(true),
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
    cust_ui_list.push_back(std::make_unique<MyCustomer::MyCustomer>(this, id->toLongLong()));
}

} // namespace main_
