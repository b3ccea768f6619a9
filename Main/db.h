#pragma once

#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <chrono>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>

struct sqlite3;

// The database: its schema, its creation, and the one function through which
// the windows run statements on the default connection.
namespace db {

// Digits, a slash and digits: a register number's number and year.
inline constexpr const char SKORVENAL_NUMBER[] = "(\\d+)/(\\d+)$";

// What a failed SQLite call says of the storage under the database, as
// opposed to the data given to it.
enum class StorageFault {
    None,
    DiskFull,
    ReadOnly,     // the file or its folder cannot be written
    CannotOpen,   // the file or its folder is missing or out of reach
    Damaged,      // the program's file, broken
    NotADatabase, // not an SQLite file at all
    Interrupted,  // a read or write that the disk did not complete
};

// The fault behind SQLite's result code `code` (primary or extended); the
// system's errno of the failure, where SQLite keeps one, tells a disk that
// refuses to grow from another I/O error.
StorageFault storage_fault(int code, int system_errno = 0);
// The same for an error of the default connection, by its native code.
StorageFault storage_fault(const QSqlError& error);

// The user's words for a storage fault, SQLite's own `sqlite_text` in
// brackets after them; empty for StorageFault::None.
QString storage_fault_text(StorageFault fault, const QString& sqlite_text);

// The text of a failed write on the default connection: `outcome` ("… nie
// zostało zapisane."), then the storage fault of `error`, or, where the
// storage is not at fault, `data_advice` followed by the database's text.
QString write_failure_text(const QString& outcome, const QString& data_advice,
                           const QSqlError& error);

class DatabaseError : public std::runtime_error {
public:
    explicit DatabaseError(const std::string& what, std::string sqlite_message = {},
                           StorageFault fault = StorageFault::None)
        : std::runtime_error(what)
        , sqlite(std::move(sqlite_message))
        , storage(fault)
    {
    }
    // SQLite's error on `connection`, with the storage fault behind it.
    static DatabaseError of(sqlite3* connection, const std::string& doing = {});

    // SQLite's own words without what was being done: what() when none were given.
    QString sqlite_message() const
    {
        return QString::fromUtf8(sqlite.empty() ? what() : sqlite.c_str());
    }
    StorageFault fault() const { return storage; }
    // The words for the user: the storage fault's, else sqlite_message().
    QString user_message() const;

private:
    std::string sqlite;
    StorageFault storage;
};

enum class Access { ReadWrite, ReadOnly };

// A direct SQLite connection, closed on every path. Read-write opens create
// the file when it does not exist.
class SqliteConnection {
public:
    explicit SqliteConnection(const QString& path, Access access = Access::ReadWrite);
    ~SqliteConnection();
    SqliteConnection(const SqliteConnection&) = delete;
    SqliteConnection& operator=(const SqliteConnection&) = delete;

    void execute(const char* sql);
    // Runs one statement with positional values bound to its "?" placeholders.
    void execute(const char* sql, const QVariantList& params);
    // The first value of every row, as text.
    QStringList first_column(const char* sql);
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

// "?,?,…": the marks of `count` positional values, for a list in a statement.
QString placeholders(qsizetype count);
// "insert into TABLE (a, b) values (:a, :b)": a row of named values.
QString insert_statement(const QString& table, const QStringList& columns);
// "a=:a, b=:b": the set clause of an update by named values.
QString assignments(const QStringList& columns);
// The value to bind for a typed text: Qt binds a null text as NULL, and an
// empty field is stored as the empty text, as every reader and condition expects.
QString stored_text(const QString& text);

// The database's text of an error, the driver's when it gives none; empty
// for no error.
QString error_text(const QSqlError& error);
// The same for the last statement of a query.
QString error_text(const QSqlQuery& query);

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
    // The failed begin's or commit's error, for what it tells of the storage.
    const QSqlError& error() const { return sql_error; }

private:
    QString failure;
    QSqlError sql_error;
    bool open = false;
};
// (year, number) of a text that is a register number as SKORVENAL_NUMBER
// reads it, white space around it ignored and ASCII digits only; no value for
// any other text. Numbers beyond qint64 are read as its largest value.
std::optional<std::pair<qint64, qint64>> read_skorvenal_number(QStringView text);

// (year, number) of a register number; (-1, -1) when the value holds none.
std::pair<qint64, qint64> skorvenal_sort_key(const QVariant& skorvenal_id);

// The year of the register number in `column` as SQL reads it: the whole
// number after the first "/", the year of every number that
// read_skorvenal_number reads (and anything for other texts).
QString register_year_of(const QString& column);
inline const QString REGISTER_YEAR_INDEX = QStringLiteral("translation_register_year");

// The indexes of the orders that the lists and the statistics read by, the
// start dates and the register numbers' years, made where missing. Only
// indexes: no table changes, and a database that cannot take them (one
// that cannot be written) works on without them.
void add_indexes();
// Whether the database has the index of that name.
bool has_index(const QString& name);

// The stock remarks of a new database, in their order.
const QStringList& stock_remarks();

// Whether the table names include those the upgrade chain cannot create.
bool has_program_tables(const QStringList& tables);

// What a database file is fit for, as found before connecting to it.
enum class FileState {
    Usable,
    Empty,         // missing, or without a single table: nothing to lose
    NotADatabase,  // not SQLite, damaged, or not a file at all
    ForeignSchema, // SQLite, but without the program's tables
    ReadOnly,      // the program's database, which cannot be written
    Locked,        // the program's database, held by another program
};

// Reads the file without changing a byte of it; waits up to `wait` for a
// lock held by another program to be released.
FileState inspect_database(const QString& path,
                           std::chrono::milliseconds wait = std::chrono::milliseconds(1000));

// Creates the database with its schema and seed rows. It is built under a
// temporary name in the same folder and renamed into place only when
// complete, so a failure part-way leaves no database behind.
void create_initial_database(const QString& db_path, bool remove_old);

// Whether an SQLite result code means another connection holds the file.
bool is_busy(int rc);
// Removes a database file and its rollback journal, as far as they exist.
void remove_database_file(const QString& path);

} // namespace db
