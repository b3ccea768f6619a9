#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <stdexcept>
#include <utility>

struct sqlite3;

// The database: its schema, its creation, and the one function through which
// the windows run statements on the default connection.
namespace db {

// Digits, a slash and digits: a register number's number and year.
inline constexpr const char SKORVENAL_NUMBER[] = "(\\d+)/(\\d+)$";

class DatabaseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A direct SQLite connection, closed on every path.
class SqliteConnection {
public:
    explicit SqliteConnection(const QString& path);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void execute(const char* sql);
    // Runs one statement with positional values bound to its "?" placeholders.
    void execute(const char* sql, const QVariantList& params);
    sqlite3* handle() const { return connection; }

private:
    [[noreturn]] void fail(const char* what) const;

    sqlite3* connection = nullptr;
};

// Runs one statement on the default connection with positional values (for
// "?") or named values (for ":name"; keys with or without the colon). Failures
// are logged with the statement text only, never the values, and stay
// readable in the returned query's lastError().
QSqlQuery exec_query(const QString& sql, const QVariantList& params = {});
QSqlQuery exec_query(const QString& sql, const QVariantMap& params);

// The database's text of an error, the driver's when it gives none; empty
// for no error.
QString error_text(const QSqlError& error);

// Whether a transaction is open on the default connection.
bool in_transaction();

// A transaction on the default connection for one scope: begun through
// exec_query, made final only by commit(), rolled back on every other path.
// It reports nothing itself; its owner shows errors only once it has ended,
// since a message box would keep the database locked while it waits.
class Transaction {
public:
    Transaction();
    ~Transaction();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

    // The database's text of a failed begin; empty once the transaction is open.
    const QString& beginError() const { return failure; }
    // Makes the statements since the begin final; the database's text of a
    // failure, after which everything is rolled back.
    QString commit();
    void rollback();

private:
    QString failure;
    bool open = false;
};

// (year, number) of a register number; (-1, -1) when the value holds none.
std::pair<qint64, qint64> skorvenal_sort_key(const QVariant& skorvenal_id);

// Creates the database with its schema and seed rows. It is built under a
// temporary name in the same folder and renamed into place only when
// complete, so a failure part-way leaves no database behind.
void create_initial_database(const QString& db_path, bool remove_old);

} // namespace db
