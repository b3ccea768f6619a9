#pragma once

#include <QSqlQuery>
#include <QString>
#include <QVariant>

#include <optional>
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

// (year, number) of a text that is a register number as SKORVENAL_NUMBER
// reads it, white space around it ignored and ASCII digits only; no value for
// any other text. Numbers beyond qint64 are read as its largest value.
std::optional<std::pair<qint64, qint64>> read_skorvenal_number(QStringView text);

// (year, number) of a register number; (-1, -1) when the value holds none.
std::pair<qint64, qint64> skorvenal_sort_key(const QVariant& skorvenal_id);

// Makes skorvenal_sort_key callable in the SQL of the default connection,
// as its two halves skorvenal_year(value) and skorvenal_number(value), so
// that a statement can order by it; does nothing where they already are.
// Where they cannot be added, the statement that calls them fails.
void add_sort_key_functions();

// Creates the database with its schema and seed rows. It is built under a
// temporary name in the same folder and renamed into place only when
// complete, so a failure part-way leaves no database behind.
void create_initial_database(const QString& db_path, bool remove_old);

} // namespace db
