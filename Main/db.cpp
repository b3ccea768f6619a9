/*
 * Creates and inspects the SQLite database file and offers helpers for statements, transactions
 * and error texts. There are two routes to SQLite: SqliteConnection uses the C interface on its
 * own handle and throws DatabaseError, while exec_query runs on Qt's default connection, logs a
 * failure and returns the query for the caller to look at. Both kinds of failure are sorted by
 * storage_fault, and storage_fault_text puts the result into words for the user. Transaction also
 * works on Qt's default connection, so the exec_query calls made between its construction and its
 * commit belong to it.
 */
#include "Main/db.h"

#include "Main/accounting/vat_rules.h"
#include "Main/clock.h"
#include "Main/fsutil.h"
#include "Main/logs.h"
#include "Main/pycompat.h"
#include "Main/version.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>
#include <limits>
#include <memory>

#include <sqlite3.h>

namespace db {

namespace {

const logs::Logger logger(QStringLiteral("Main.db"));

// Prices are TEXT columns, so SQLite turns a number inserted into them, such as the 44.07 of the
// language seeds, into text.
const char* const TABLES[] = {
    "CREATE TABLE customer (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, customer_type TEXT, "
    "street TEXT, payer_name TEXT, phone TEXT, phone2 TEXT, email TEXT, prefix_UE TEXT, NIP TEXT, "
    "payer_prefix_UE TEXT, payer_NIP TEXT, city TEXT, code TEXT, payer_code TEXT, "
    "payer_street TEXT, payer_city TEXT, country TEXT, payer_country TEXT, REGON TEXT, "
    "payer_REGON TEXT, notes TEXT, accounting_external_id TEXT, "
    "accounting_external_fingerprint TEXT, accounting_external_provider TEXT)",

    "CREATE TABLE languages (translation_comb TEXT, gov_written_price TEXT, gov_oral_price TEXT, "
    "com_written_price TEXT, com_oral_price TEXT, copy_price TEXT, authorization_price TEXT, "
    "language_from TEXT, language_to TEXT, PRIMARY KEY(translation_comb))",

    "CREATE TABLE prices (id INTEGER PRIMARY KEY AUTOINCREMENT, customer_id INTEGER, "
    "languages_comb TEXT, gov_written TEXT, gov_oral TEXT, com_written TEXT, com_oral TEXT, "
    "authorization TEXT, copy TEXT)",

    "CREATE TABLE remarks (value TEXT)",

    "CREATE TABLE tags (tag TEXT)",

    "CREATE TABLE translator (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT, "
    "account_number1 TEXT, account_number2 TEXT, sworn_number TEXT, PESEL TEXT, NIP TEXT, "
    "place_of_birth TEXT, parents_names TEXT, current_repository_number INTEGER, "
    "current_invoice_number INTEGER, current_bill_number INTEGER, "
    "current_year INTEGER NOT NULL, documentID TEXT, document_name TEXT, street TEXT, city TEXT, "
    "code TEXT, phone TEXT, default_price TEXT, default_price_gov TEXT, default_price_copy TEXT, "
    "backup_path TEXT, last_backup TEXT, backup_freq TEXT, backup_type TEXT, "
    "google_secret_path TEXT, bank_name TEXT, default_VAT TEXT, using_VAT TEXT, "
    "vat_exemption_basis TEXT, default_tax TEXT, REGON TEXT, limit_records TEXT, "
    "output_format TEXT, default_translation_type TEXT, default_payment_type TEXT, "
    "currency TEXT, version TEXT, invoice_deadline TEXT, check_update TEXT, "
    "accounting_provider TEXT, accounting_username TEXT, accounting_security_key TEXT, "
    "send_exception TEXT)",

    "CREATE TABLE translation (id INTEGER PRIMARY KEY AUTOINCREMENT, translation_type TEXT, "
    "translation_comb TEXT, skorvenal_id TEXT, customer_id INTEGER, page_count TEXT, "
    "page_price TEXT, final_price TEXT, copies TEXT, document_name TEXT, document_date date, "
    "document_creator TEXT, start_date date, end_date date, description TEXT, comments TEXT, "
    "expenses TEXT, last_modified datetime, page_copy_price TEXT, payment_type TEXT, "
    "author_tax TEXT, payment_days TEXT, document_type TEXT, notes TEXT, invoice_id TEXT, "
    "invoice_date DATE, translation_path TEXT, payed TEXT, delivery_price TEXT, "
    "delivery_on_bill TEXT, VAT TEXT, currency TEXT, count_type TEXT, pkwiu TEXT, "
    "accounting_sent TEXT, accounting_internal_invoice_id TEXT, tag TEXT, "
    "document_language TEXT, empty_document_date TEXT)",
};

// translation_comb is the primary key, so each seed needs its own: a repeated one would fail its
// insert and with it the whole build.
const char* const LANGUAGE_SEEDS[] = {
    "INSERT INTO languages (translation_comb, gov_written_price, gov_oral_price, "
    "com_written_price, com_oral_price, copy_price, authorization_price, language_from, "
    "language_to) VALUES ('z angielskiego na polski', 44.07, 74.94, 40, 90, 5, 22.03, "
    "'angielski', 'polski')",
    "INSERT INTO languages (translation_comb, gov_written_price, gov_oral_price, "
    "com_written_price, com_oral_price, copy_price, authorization_price, language_from, "
    "language_to) VALUES ('z polskiego na angielski', 57.65, 74.94, 40, 90, 5, 28.82, "
    "'polski', 'angielski')",
};

// UTF-8 texts, decoded by stock_remarks. Some differ only in the final full stop and are still
// separate remarks.
const char* const REMARKS[] = {
    "Dokument sporządzony na stronach licowych formatu A5 wypełnionych pismem odręcznym. Stan "
    "dokumentu - z zastrzeżeniami co do czytelności",
    "Dokument sporządzony na stronach licowych formatu A4 wypełnionych pismem odręcznym. Stan "
    "dokumentu - z zastrzeżeniami co do czytelności",
    "Dokument sporządzony na stronach licowych formatu A5 wypełnionych pismem komputerowym. Stan "
    "dokumentu - bez zarzutu",
    "Dokument sporządzony na stronach licowych formatu A4 ze stałymi rubrykami wypełnionych "
    "pismem komputerowym. Stan dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach licowych formatu A4 wypełnionych pismem odręcznym. Stan "
    "dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach licowych formatu A4 wypełnionych pismem odręcznym. Stan "
    "dokumentu - z zastrzeżeniami co do czytelności.",
    "Dokument sporządzony na stronach licowych formatu A5 wypełnionych pismem odręcznym. Stan "
    "dokumentu - z zastrzeżeniami co do czytelności.",
    "Dokument sporządzony na stronach licowych formatu A5 wypełnionych pismem odręcznym. Stan "
    "dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach licowych formatu A5 wypełnionych pismem komputerowym. Stan "
    "dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach formatu A6 ze stałymi rubrykami  ułożonych w kształcie "
    "książeczki wypełnionych pismem odręcznym. Stan dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach  formatu A6 ze stałymi rubrykami ułożonych w kształcie "
    "książeczki wypełnionych pismem komputerowym. Stan dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach formatu A6 ze stałymi rubrykami  ułożonych w kształcie "
    "książeczki wypełnionych pismem odręcznym. Stan dokumentu - z zastrzeżeniami co do "
    "czytelności.",
    "Dokument sporządzony na stronach formatu A4 ze stałymi rubrykami wypełnionych pismem "
    "odręcznym. Stan dokumentu - bez zarzutu.",
    "Dokument sporządzony na stronach formatu A4 ze stałymi rubrykami wypełnionych pismem "
    "odręcznym. Stan dokumentu - z zastrzeżeniami co do czytelności.",
};

// The three marks stand for the year, the exemption basis and the version; build_database binds
// them by position, so its list must keep this order.
const char TRANSLATOR_SEED[] =
    "INSERT INTO translator (id, currency, current_year, current_repository_number, "
    "current_invoice_number, current_bill_number, using_VAT, vat_exemption_basis, default_VAT, "
    "default_tax, limit_records, output_format, version, invoice_deadline, check_update) "
    "VALUES (1, 'PLN', ?, 1, 1, 1, 'nie', ?, '', '18', '200', 'HTML', ?, '30', 'tak')";

// Owns a prepared statement for its scope.
class Statement {
public:
    Statement(sqlite3* connection, const char* sql)
    {
        // A failed prepare leaves the pointer null, which users of the class must test through
        // get(). Finalizing null does nothing, so the destructor needs no test.
        sqlite3_prepare_v2(connection, sql, -1, &statement, nullptr);
    }
    ~Statement() { sqlite3_finalize(statement); }
    // A copy would finalize the same statement a second time.
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;
    sqlite3_stmt* get() const { return statement; }

private:
    sqlite3_stmt* statement = nullptr;
};

int bind(sqlite3_stmt* statement, int index, const QVariant& value)
{
    // Types without a case of their own are bound as the text QVariant makes of them: a bool is
    // stored as "true", not as 1.
    switch (value.typeId()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
        return sqlite3_bind_null(statement, index);
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
        return sqlite3_bind_int64(statement, index, value.toLongLong());
    case QMetaType::Double:
        return sqlite3_bind_double(statement, index, value.toDouble());
    default: {
        const QByteArray text = value.toString().toUtf8();
        // SQLITE_TRANSIENT makes SQLite copy the bytes: the array is gone at the end of this
        // block, before the statement is stepped.
        return sqlite3_bind_text(statement, index, text.constData(), int(text.size()),
                                 SQLITE_TRANSIENT);
    }
    }
}

void remove_existing(const QString& path)
{
    logger.info(QStringLiteral("Usuwanie starej bazy danych %s"), {path});
    QFile file(path);
    // A failure is only logged, and that includes a file that was not there;
    // create_initial_database builds the new database in either case.
    if (file.remove()) {
        logger.info(QStringLiteral("Baza danych usunięta"));
        return;
    }
    logger.log(logs::Level::Error, QStringLiteral("Nie można usunąć bazy danych %s"), {path},
               QStringLiteral("QFile: ") + file.errorString());
}

void build_database(const QString& path)
{
    // Closed when the function is left, by return or by exception, so that create_initial_database
    // publishes or removes a file that this connection no longer holds open.
    SqliteConnection connection(path);
    for (const char* table : TABLES)
        connection.execute(table);
    // One transaction for all the inserts spares a separate write to disk for each. If one throws,
    // COMMIT is not reached and closing the connection drops them all.
    connection.execute("BEGIN");
    for (const char* seed : LANGUAGE_SEEDS)
        connection.execute(seed);
    for (const QString& remark : stock_remarks())
        connection.execute("INSERT INTO remarks (value) VALUES (?)", {remark});
    connection.execute(TRANSLATOR_SEED,
                       {clock_::today().year(), accounting::vat_rules::DEFAULT_EXEMPTION_BASIS,
                        QString::fromLatin1(version::APP_VERSION)});
    connection.execute("COMMIT");
}

bool ascii_digits(QStringView text)
{
    // Only ASCII digits count, not those of other scripts. An empty text fails, so "/2024" gives
    // no number.
    return !text.isEmpty() &&
           std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

qint64 to_integer(QStringView digits)
{
    // Expects text that ascii_digits has accepted; for another character digitValue could be -1.
    qint64 value = 0;
    for (const QChar c : digits) {
        const int digit = c.digitValue();
        // Tested before multiplying, so that the value stops at the maximum instead of
        // overflowing. With 922337203685477580 read so far, a 7 still fits and gives exactly the
        // maximum, 9223372036854775807; an 8 lowers the limit to 922337203685477579, and the
        // maximum is returned.
        if (value > (std::numeric_limits<qint64>::max() - digit) / 10)
            return std::numeric_limits<qint64>::max();
        value = value * 10 + digit;
    }
    return value;
}

// Lets a unique_ptr close the handle whichever return inspect_database takes.
struct Closer {
    void operator()(sqlite3* connection) const { sqlite3_close(connection); }
};

// The names of the file's tables, or the SQLite error that prevented reading them.
std::pair<int, QStringList> tableNames(sqlite3* connection)
{
    Statement statement(connection, "select name from sqlite_master where type = 'table'");
    // Preparing already reads the schema, so a locked file or one that is no database can fail
    // here, before the first step.
    if (!statement.get())
        return {sqlite3_errcode(connection), {}};
    QStringList names;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW)
        names << QString::fromUtf8(
            reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0)));
    // SQLITE_DONE is the normal end of the rows; it is turned into SQLITE_OK so that the caller
    // has one value for success.
    return {rc == SQLITE_DONE ? SQLITE_OK : rc, names};
}

} // namespace

const QStringList& stock_remarks()
{
    static const QStringList remarks = [] {
        QStringList texts;
        for (const char* remark : REMARKS)
            texts << QString::fromUtf8(remark);
        return texts;
    }();
    return remarks;
}

bool has_program_tables(const QStringList& tables)
{
    // Every version of the program has had these; the upgrade chain adds the others.
    static const char* const program_tables[] = {"customer", "languages",  "prices",
                                                 "remarks",  "translator", "translation"};
    for (const char* table : program_tables) {
        // SQLite ignores case in table names, so "Customer" is the same table as "customer".
        if (!tables.contains(QLatin1String(table), Qt::CaseInsensitive))
            return false;
    }
    return true;
}

FileState inspect_database(const QString& path, std::chrono::milliseconds wait)
{
    const QFileInfo file(path);
    // exists() follows links, so a link to a missing file looks absent. isSymLink() keeps such a
    // link from passing as Empty; the next test reports it as NotADatabase.
    if (!file.exists() && !file.isSymLink())
        return FileState::Empty;
    if (!file.isFile())
        return FileState::NotADatabase;
    if (file.size() == 0)
        return FileState::Empty;

    // Without SQLITE_OPEN_CREATE, a file that vanishes after the checks above is not created by
    // this inspection. A write-protected file still opens, but read-only, which is why
    // sqlite3_db_readonly is asked further down.
    sqlite3* opened = nullptr;
    const int rc =
        sqlite3_open_v2(path.toUtf8().constData(), &opened, SQLITE_OPEN_READWRITE, nullptr);
    // Owned before the result is looked at, because SQLite can hand out a handle even when opening
    // fails, and that one must be closed too.
    const std::unique_ptr<sqlite3, Closer> connection(opened);
    if (rc != SQLITE_OK)
        return FileState::NotADatabase;
    // The limit holds for each wait on a lock: reading the tables and taking the write lock may
    // each use it up, so the whole call can last longer than the given time.
    sqlite3_busy_timeout(opened, int(wait.count()));

    const auto [readRc, tables] = tableNames(opened);
    if (is_busy(readRc))
        return FileState::Locked;
    if (readRc != SQLITE_OK)
        return FileState::NotADatabase;
    // Must come before the test for the program's tables, which would call a database without
    // tables foreign.
    if (tables.isEmpty())
        return FileState::Empty;
    if (!has_program_tables(tables))
        return FileState::ForeignSchema;
    if (sqlite3_db_readonly(opened, "main") == 1)
        return FileState::ReadOnly;
    // Taking the write lock and giving it back at once writes nothing.
    const int lockRc = sqlite3_exec(opened, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
    if (is_busy(lockRc))
        return FileState::Locked;
    if (lockRc == SQLITE_READONLY)
        return FileState::ReadOnly;
    sqlite3_exec(opened, "ROLLBACK", nullptr, nullptr, nullptr);
    return FileState::Usable;
}

SqliteConnection::SqliteConnection(const QString& path, Access access)
{
    // Read-only access fails on a missing file; the other mode creates it, which build_database
    // needs.
    const int flags = access == Access::ReadOnly ? SQLITE_OPEN_READONLY
                                                 : SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;
    const int rc = sqlite3_open_v2(path.toUtf8().constData(), &connection, flags, nullptr);
    if (rc != SQLITE_OK) {
        // The handle is null when SQLite could not allocate it; then the text comes from the
        // result code alone and there is no errno to ask for.
        const std::string message = connection ? sqlite3_errmsg(connection) : sqlite3_errstr(rc);
        const StorageFault fault =
            storage_fault(rc, connection ? sqlite3_system_errno(connection) : 0);
        // The destructor does not run when a constructor throws, so the handle is closed here. The
        // message and the errno have to be read before this, as they belong to the handle.
        sqlite3_close(connection);
        connection = nullptr;
        throw DatabaseError("unable to open database file " + path.toStdString() + ": " + message,
                            message, fault);
    }
}

SqliteConnection::~SqliteConnection()
{
    sqlite3_close(connection);
}

void SqliteConnection::fail(const char* what) const
{
    // Does not return, so code after a call to it may count on the step having succeeded.
    throw DatabaseError::of(connection, what);
}

DatabaseError DatabaseError::of(sqlite3* connection, const std::string& doing)
{
    // Copied at once, since a later call on the connection may overwrite SQLite's own buffer.
    const std::string message = sqlite3_errmsg(connection);
    return DatabaseError(
        doing.empty() ? message : doing + ": " + message, message,
        storage_fault(sqlite3_extended_errcode(connection), sqlite3_system_errno(connection)));
}

QString DatabaseError::user_message() const
{
    // Empty for an error that is not about storage, such as a broken constraint; SQLite's message
    // is then shown by itself.
    const QString words = storage_fault_text(storage, sqlite_message());
    return words.isEmpty() ? sqlite_message() : words;
}

void SqliteConnection::execute(const char* sql)
{
    execute(sql, {});
}

void SqliteConnection::execute(const char* sql, const QVariantList& params)
{
    // Only the first statement of the text is prepared, so each call must carry just one.
    Statement statement(connection, sql);
    if (!statement.get())
        fail("prepare");
    // SQLite numbers parameters from 1 and the list starts at 0. A parameter with no value in the
    // list stays NULL.
    for (int i = 0; i < params.size(); ++i) {
        if (bind(statement.get(), i + 1, params[i]) != SQLITE_OK)
            fail("bind");
    }
    int rc = SQLITE_ROW;
    // Rows are passed over unread, so that a statement which returns some still runs to its end.
    while (rc == SQLITE_ROW)
        rc = sqlite3_step(statement.get());
    if (rc != SQLITE_DONE)
        fail("step");
}

QStringList SqliteConnection::first_column(const char* sql)
{
    Statement statement(connection, sql);
    if (!statement.get())
        fail("prepare");
    QStringList values;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(statement.get())) == SQLITE_ROW) {
        // A NULL cell gives a null pointer, from which fromUtf8 makes a null string; the list
        // therefore keeps one entry for each row.
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), 0));
        values << QString::fromUtf8(text);
    }
    if (rc != SQLITE_DONE)
        fail("step");
    return values;
}

namespace {

QSqlQuery run(QSqlQuery query, const QString& sql)
{
    // A failed query is returned like a good one: the caller finds the error in lastError(), and
    // next() on it gives false.
    if (!query.exec())
        logger.error(QStringLiteral("Błąd zapytania: %s | %s"), {query.lastError().text(), sql});
    return query;
}

bool prepare(QSqlQuery& query, const QString& sql)
{
    // Rows are read once, in order: no copy of the whole result is kept.
    query.setForwardOnly(true);
    if (query.prepare(sql))
        return true;
    logger.error(QStringLiteral("Błąd przygotowania zapytania: %s | %s"),
                 {query.lastError().text(), sql});
    return false;
}

} // namespace

QSqlQuery exec_query(const QString& sql, const QVariantList& params)
{
    QSqlQuery query;
    // The query goes back with the error of its preparation and is never executed, so the caller
    // checks it in the same way as a failed run.
    if (!prepare(query, sql))
        return query;
    // Bound by position: the values must come in the order of the marks in the statement.
    for (const QVariant& value : params)
        query.addBindValue(value);
    return run(std::move(query), sql);
}

QSqlQuery exec_query(const QString& sql, const QVariantMap& params)
{
    QSqlQuery query;
    if (!prepare(query, sql))
        return query;
    for (auto it = params.cbegin(); it != params.cend(); ++it) {
        const QString& key = it.key();
        // A key may be given with or without its colon: "name" and ":name" both bind to :name.
        query.bindValue(key.startsWith(u':') ? key : u':' + key, it.value());
    }
    return run(std::move(query), sql);
}

QString error_text(const QSqlError& error)
{
    // An empty text means that there was no error; Transaction decides by it whether it is open.
    if (!error.isValid())
        return {};
    // SQLite's own words are preferred, because text() adds the driver's words to them; it serves
    // when the database gave none.
    return error.databaseText().isEmpty() ? error.text() : error.databaseText();
}

QString error_text(const QSqlQuery& query)
{
    return error_text(query.lastError());
}

namespace {

// The SQLite connection under the default one; null when there is none.
sqlite3* default_sqlite_handle()
{
    // The false keeps Qt from opening a closed connection merely to ask for its handle.
    const QVariant handle =
        QSqlDatabase::database(QSqlDatabase::defaultConnection, false).driver()->handle();
    // The variant holds a pointer whose type only its name reveals. Another driver's handle must
    // be turned away before the cast below, which reads the stored value as a sqlite3*.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3* const*>(handle.constData());
}

} // namespace

StorageFault storage_fault(int code, int system_errno)
{
    // The low byte of an extended code is the primary one, so both kinds are accepted:
    // SQLITE_IOERR_WRITE is 778, and 778 & 0xff gives 10, SQLITE_IOERR.
    switch (code & 0xff) {
    case SQLITE_FULL:
        return StorageFault::DiskFull;
    case SQLITE_IOERR:
        // SQLite calls a write past a file-size limit an I/O error.
        return fsutil::is_full_disk(system_errno) ? StorageFault::DiskFull
                                                  : StorageFault::Interrupted;
    case SQLITE_READONLY:
        return StorageFault::ReadOnly;
    case SQLITE_CANTOPEN:
        return StorageFault::CannotOpen;
    case SQLITE_CORRUPT:
        return StorageFault::Damaged;
    case SQLITE_NOTADB:
        return StorageFault::NotADatabase;
    // Whatever does not concern the file itself, a broken constraint or a busy database for
    // instance.
    default:
        return StorageFault::None;
    }
}

StorageFault storage_fault(const QSqlError& error)
{
    if (!error.isValid())
        return StorageFault::None;
    bool numeric = false;
    // Qt keeps the code as text; one that is not a number, an empty one included, cannot be sorted
    // and counts as no storage fault.
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (!numeric)
        return StorageFault::None;
    // The connection keeps the errno of its last I/O failure, which is this one.
    sqlite3* connection = default_sqlite_handle();
    return storage_fault(code, connection ? sqlite3_system_errno(connection) : 0);
}

QString storage_fault_text(StorageFault fault, const QString& sqlite_text)
{
    QString words;
    switch (fault) {
    case StorageFault::None:
        // The empty text tells user_message and write_failure_text to fall back on the error's own
        // words.
        return {};
    case StorageFault::DiskFull:
        words = QStringLiteral("Brak miejsca na dysku");
        break;
    case StorageFault::ReadOnly:
        words = QStringLiteral("Plik bazy danych lub jego folder jest tylko do odczytu");
        break;
    case StorageFault::CannotOpen:
        words = QStringLiteral("Nie można otworzyć pliku bazy danych: plik lub jego folder nie "
                               "istnieje albo brak do niego dostępu");
        break;
    case StorageFault::Damaged:
        words = QStringLiteral("Baza danych jest uszkodzona");
        break;
    case StorageFault::NotADatabase:
        words = QStringLiteral("Plik nie jest bazą danych programu");
        break;
    case StorageFault::Interrupted:
        words = QStringLiteral("Odczyt lub zapis bazy danych został przerwany przez błąd dysku");
        break;
    }
    // For a full disk this gives "Brak miejsca na dysku (database or disk is full)".
    return sqlite_text.isEmpty() ? words : words + QStringLiteral(" (") + sqlite_text + u')';
}

QString write_failure_text(const QString& outcome, const QString& data_advice,
                           const QSqlError& error)
{
    const QString storage = storage_fault_text(storage_fault(error), error_text(error));
    // Advice about the data would mislead when the disk or the file is at fault, so it appears
    // only without a storage fault. The error text follows data_advice directly, so the advice
    // must end with its own separator.
    return outcome + u' ' + (storage.isEmpty() ? data_advice + error_text(error) : storage);
}

QString insert_statement(const QString& table, const QStringList& columns)
{
    // Each column name also names its placeholder, to be filled by exec_query with a map: table
    // tags with the column tag gives "insert into tags (tag) values (:tag)". Names enter the SQL
    // as they are, so they must not come from typed text.
    QStringList marks;
    for (const QString& column : columns)
        marks << u':' + column;
    return QStringLiteral("insert into ") + table + QStringLiteral(" (") +
           columns.join(QStringLiteral(", ")) + QStringLiteral(") values (") +
           marks.join(QStringLiteral(", ")) + u')';
}

QString assignments(const QStringList& columns)
{
    // The columns name and city give "name=:name, city=:city", ready for an update's set clause.
    QStringList set;
    for (const QString& column : columns)
        set << column + QStringLiteral("=:") + column;
    return set.join(QStringLiteral(", "));
}

QString stored_text(const QString& text)
{
    // Qt binds a null string as SQL NULL; the empty literal is not null and is stored as ''.
    return text.isNull() ? QStringLiteral("") : text;
}

bool is_busy(int rc)
{
    // Expects a primary result code, which is what SQLite returns unless extended codes are
    // switched on.
    return rc == SQLITE_BUSY || rc == SQLITE_LOCKED;
}

void remove_database_file(const QString& path)
{
    QFile::remove(path);
    // SQLite could take a journal left behind for that of a later database with the same name and
    // roll it back into that file.
    QFile::remove(path + QStringLiteral("-journal"));
}

QString register_year_of(const QString& column)
{
    // For "12/2024" instr gives 3, substr starts at 4 and the cast yields 2024. SQLite uses an
    // index on an expression only for the same expression, so queries should build theirs with
    // this function too.
    return QStringLiteral("cast(substr(%1, instr(%1, '/') + 1) as integer)").arg(column);
}

void add_indexes()
{
    // A failure is logged by the statement; every query works without them.
    exec_query(QStringLiteral(
        "create index if not exists translation_start_date on translation(start_date)"));
    exec_query(QStringLiteral("create index if not exists %1 on translation(%2)")
                   .arg(REGISTER_YEAR_INDEX, register_year_of(QStringLiteral("skorvenal_id"))));
}

bool has_index(const QString& name)
{
    QSqlQuery query = exec_query(
        QStringLiteral("select 1 from sqlite_master where type = 'index' and name = ?"), {name});
    // A failed lookup also gives false, just as a missing index does.
    return query.next();
}

QString placeholders(qsizetype count)
{
    // A count of 3 gives "?,?,?"; 0 gives an empty text.
    return QStringList(count, QStringLiteral("?")).join(u',');
}

bool in_transaction()
{
    sqlite3* connection = default_sqlite_handle();
    // SQLite leaves autocommit mode at BEGIN and returns to it when the transaction ends, even if
    // it ended the transaction itself after an error.
    return connection && !sqlite3_get_autocommit(connection);
}

Transaction::Transaction()
{
    // Immediate, so that no other writer gets between what it reads and
    // what it writes.
    sql_error = exec_query(QStringLiteral("begin immediate")).lastError();
    failure = error_text(sql_error);
    open = failure.isEmpty();
}

Transaction::~Transaction()
{
    // Leaving the scope without a commit undoes the writes; after a successful commit open is
    // false and nothing is done.
    rollback();
}

QString Transaction::commit()
{
    // Gives the error of the failed begin, so a caller that looks only at commit still learns of
    // it.
    if (!open)
        return failure;
    sql_error = exec_query(QStringLiteral("commit")).lastError();
    const QString error = error_text(sql_error);
    // A refused commit can leave the transaction open and its lock held, so it is rolled back.
    if (error.isEmpty())
        open = false;
    else
        rollback();
    return error;
}

void Transaction::rollback()
{
    // A failed statement may have ended the transaction already.
    if (open && in_transaction())
        exec_query(QStringLiteral("rollback"));
    open = false;
}

std::optional<std::pair<qint64, qint64>> read_skorvenal_number(QStringView text)
{
    // Parsed by hand: every cell of the lists asks.
    text = pycompat::stripped(text);
    const qsizetype slash = text.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    const QStringView number = text.first(slash);
    const QStringView year = text.sliced(slash + 1);
    // A second slash ends up in the year part and fails here, so "12/3/2024" is no number.
    if (!ascii_digits(number) || !ascii_digits(year))
        return std::nullopt;
    // The year comes first so that pairs sort by year and then by number: "5/2023" gives {2023,
    // 5}, which is before {2024, 1}.
    return std::pair{to_integer(year), to_integer(number)};
}

std::pair<qint64, qint64> skorvenal_sort_key(const QVariant& skorvenal_id)
{
    // Parsed numbers are never negative, so missing and unreadable ones sort before all of them.
    if (skorvenal_id.isNull())
        return {-1, -1};
    return read_skorvenal_number(skorvenal_id.toString())
        .value_or(std::pair<qint64, qint64>{-1, -1});
}

void create_initial_database(const QString& db_path, bool remove_old)
{
    const QFileInfo target(db_path);
    // exists() is false for a link to a missing file; isSymLink() makes sure that such a link is
    // left alone as well.
    if (!remove_old && (target.exists() || target.isSymLink())) {
        logger.debug(QStringLiteral("Baza danych %s istnieje"), {db_path});
        return;
    }
    if (remove_old)
        remove_existing(db_path);

    logger.info(QStringLiteral("Tworzenie bazy danych %s"), {db_path});
    // Built under another name, so that a failure on the way leaves no half-made database at
    // db_path.
    const QString building = fsutil::temporary_name_for(db_path);
    try {
        build_database(building);
    } catch (...) {
        // Clears away the partial file and its journal, then passes the error on to the caller.
        remove_database_file(building);
        throw;
    }
    fsutil::publish(building, db_path);
}

} // namespace db
