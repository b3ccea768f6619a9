#include "Main/accounting/builder.h"

#include "Main/accounting/vat_rules.h"
#include "Main/db.h"
#include "Main/pycompat.h"
#include "Main/utils.h"

namespace accounting::builder {

bool using_vat()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select using_VAT from translator"));
    return query.next() && utils::as_text(query.value(0)) == QStringLiteral("tak");
}

QString vat_exemption_basis()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select vat_exemption_basis from translator"));
    const QString basis =
        query.next() ? pycompat::strip(utils::as_text(query.value(0))) : QString();
    return basis.isEmpty() ? vat_rules::DEFAULT_EXEMPTION_BASIS : basis;
}

} // namespace accounting::builder
