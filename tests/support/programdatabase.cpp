/*
 * Sets up the program's database for a test and fills it. Rows are written through a short-lived
 * connection to the file, while the fixture keeps the default connection open for the code under
 * test and for reading the translator row back. The customer and translation helpers add their
 * defaults and end in one generic insert.
 */
#include "support/programdatabase.h"

#include "Main/config.h"
#include "Main/db.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStringList>

namespace testenv {

void sqlOnFile(const char* statement, const QVariantList& params)
{
    db::SqliteConnection(config::db_path()).execute(statement, params);
}

// Table and column names are pasted into the statement, values are bound. Names, marks and values
// grow in step: id 3 with columns a and b gives insert into t (id,a,b) values (?,?,?).
void insertRow(const char* table, qint64 id, const QVariantMap& columns)
{
    QStringList names{QStringLiteral("id")};
    QStringList marks{QStringLiteral("?")};
    QVariantList values{id};
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        marks << QStringLiteral("?");
        values << it.value();
    }
    const QByteArray statement = QStringLiteral("insert into %1 (%2) values (%3)")
                                     .arg(QLatin1String(table), names.join(u','), marks.join(u','))
                                     .toUtf8();
    sqlOnFile(statement.constData(), values);
}

void insertCustomer(qint64 id, QVariantMap columns)
{
    columns.insert(QStringLiteral("name"),
                   columns.value(QStringLiteral("name"), QStringLiteral("Klient %1").arg(id)));
    insertRow("customer", id, columns);
}

void insertTranslation(qint64 id, QVariantMap columns)
{
    const QVariantMap defaults{
        {QStringLiteral("customer_id"), 1},
        {QStringLiteral("start_date"), QStringLiteral("2024-01-10")},
        {QStringLiteral("translation_type"), QStringLiteral("Pisemne zwykłe")},
        {QStringLiteral("translation_comb"), QStringLiteral("z angielskiego na polski")},
    };
    for (auto it = defaults.cbegin(); it != defaults.cend(); ++it) {
        // A key the caller gave is kept, even when its value is null.
        if (!columns.contains(it.key()))
            columns.insert(it.key(), it.value());
    }
    insertRow("translation", id, columns);
}

QVariant translatorColumn(const char* column)
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select %1 from translator").arg(QLatin1String(column)));
    // A query starts before its first row, so value() needs this step.
    query.next();
    return query.value(0);
}

void ProgramDatabase::SetUp()
{
    db::create_initial_database(config::db_path(), false);
    QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    database.setDatabaseName(config::db_path());
    ASSERT_TRUE(database.open());
}

void ProgramDatabase::TearDown()
{
    // This handle is a temporary, gone before the connection is removed; Qt warns when a
    // connection is removed while still in use.
    QSqlDatabase::database().close();
    QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
}

} // namespace testenv
