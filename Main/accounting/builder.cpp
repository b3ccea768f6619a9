#include "Main/accounting/builder.h"

#include "Main/db.h"
#include "Main/utils.h"

namespace accounting::builder {

bool using_vat()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select using_VAT from translator"));
    return query.next() && utils::as_text(query.value(0)) == QStringLiteral("tak");
}

} // namespace accounting::builder
