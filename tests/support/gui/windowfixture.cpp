#include "support/gui/windowfixture.h"

#include "Main/config.h"
#include "Main/db.h"

#include <QSqlDatabase>
#include <QSqlQuery>

namespace testenv {

void WindowFixture::SetUp()
{
    config::ensure_data_dir(bundled.path());
}

void WindowFixture::TearDown()
{
    if (window)
        window->closeConnection();
    window.reset();
    logs::shutdown_logging();
    for (const QString& name : QSqlDatabase::connectionNames())
        QSqlDatabase::removeDatabase(name);
}

main_::MyMainWindow& WindowFixture::openWindow()
{
    if (window)
        window->closeConnection();
    window.reset();
    window = std::make_unique<main_::MyMainWindow>();
    return *window;
}

void WindowFixture::sql(const char* statement, const QVariantList& params)
{
    db::SqliteConnection(config::db_path()).execute(statement, params);
}

QVariant WindowFixture::translator(const char* column)
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select %1 from translator").arg(QLatin1String(column)));
    query.next();
    return query.value(0);
}

} // namespace testenv
