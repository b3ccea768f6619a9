/*
 * Creates, fills, reads and spoils database files for tests, each function opening its own
 * connection to the given path. damage() builds on makeDatabase() and then writes to the file
 * directly, behind SQLite's back.
 */
#include "support/databasefiles.h"

#include "Main/db.h"

#include "support/testenv.h"

#include <QFile>

#include <sqlite3.h>

#include <stdexcept>

namespace testenv {

void makeDatabase(const QString& path, const QStringList& documents)
{
    db::create_initial_database(path, false);
    db::SqliteConnection connection(path);
    // One transaction spares a separate commit for each document.
    connection.execute("BEGIN");
    for (const QString& document : documents)
        connection.execute("insert into translation (document_name) values (?)", {document});
    connection.execute("COMMIT");
}

void databaseFromScript(const QString& script, const QString& path)
{
    QFile::remove(path);
    const QByteArray sql = readFile(QStringLiteral(ZEQ_SOURCE_DIR "/tests/fixtures/") + script);
    // SQLite would run an empty script without error and leave a database without tables.
    if (sql.isEmpty())
        throw std::runtime_error("no fixture script " + script.toStdString());
    db::SqliteConnection connection(path);
    char* error = nullptr;
    if (sqlite3_exec(connection.handle(), sql.constData(), nullptr, nullptr, &error) != SQLITE_OK) {
        // The message is copied before SQLite's buffer is freed.
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        throw std::runtime_error(script.toStdString() + ": " + message);
    }
}

QStringList documents(const QString& path)
{
    db::SqliteConnection connection(path, db::Access::ReadOnly);
    return connection.first_column("select document_name from translation order by id");
}

void damage(const QString& path)
{
    const QString longText(500, u'x');
    QStringList many;
    for (int i = 0; i < 200; ++i)
        many << longText + QString::number(i);
    makeDatabase(path, many);

    QFile file(path);
    file.open(QIODevice::ReadWrite);
    const qint64 page = 4096;
    // The division rounds down to a whole page: 122880 bytes are 30 pages, so writing starts at 15
    // * 4096 = 61440. The start of the file, with SQLite's header, stays intact and the damage
    // lies further in.
    file.seek((file.size() / page / 2) * page);
    file.write(QByteArray(page, '\x5a'));
}

} // namespace testenv
