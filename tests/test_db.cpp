/*
 * Checks the database layer on real SQLite files: the schema and rows a new database starts with,
 * statements and transactions, the indexes added later, the sort key of register numbers and the
 * Polish wording of storage faults. The DatabaseTest fixture creates a file and then opens Qt's
 * default connection on it; exec_query and the rows helper work through that connection. Tests
 * outside the fixture handle their files themselves, where they need any. Several narrow the
 * process for a while with a file-size limit or an ordinary user's rights, and leave it to scope
 * to lift this.
 */
#include "Main/db.h"

#include "Main/accounting/vat_rules.h"
#include "Main/version.h"

#include "support/databasefiles.h"
#include "support/filesizelimit.h"
#include "support/logcapture.h"
#include "support/ordinaryuser.h"
#include "support/testenv.h"

#include <QDate>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <cerrno>
#include <limits>
#include <optional>
#include <stdexcept>

#include <sqlite3.h>

namespace {

QString newDbPath()
{
    return testenv::dataDir() + QStringLiteral("/baza_danych_.db");
}

// Opens the default connection on a new database, as the main window does.
class DefaultConnection {
public:
    // addDatabase without a connection name registers the default connection. The handle is local,
    // so no copy of it outlives the constructor; removeDatabase later needs all copies gone.
    explicit DefaultConnection(const QString& path)
    {
        auto database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        database.setDatabaseName(path);
        database.open();
    }
    ~DefaultConnection()
    {
        // The temporary handle dies at the end of this statement, so none is left in use when the
        // connection is removed.
        QSqlDatabase::database().close();
        QSqlDatabase::removeDatabase(QLatin1String(QSqlDatabase::defaultConnection));
    }
};

QList<QVariantList> rows(const QString& sql)
{
    // Each row becomes a list of values in column order. A statement that fails yields an empty
    // list, just as one that finds nothing does.
    QSqlQuery query = db::exec_query(sql);
    QList<QVariantList> out;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.record().count(); ++i)
            row << query.value(i);
        out << row;
    }
    return out;
}

class DatabaseTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Creation comes first: create_initial_database leaves an existing file alone, and opening
        // the connection could make an empty one.
        db::create_initial_database(newDbPath(), false);
        connection.emplace(newDbPath());
    }
    // Optional so that it can be opened in SetUp, after the file exists. A test's own transactions
    // end before it does, since they are locals of the test body.
    std::optional<DefaultConnection> connection;
};

// Column names with their declared types, "name type" in table order.
QStringList declaredColumns(const QString& table)
{
    QStringList out;
    for (const auto& row : rows(QStringLiteral("PRAGMA table_info(%1)").arg(table))) {
        // table_info gives position, name, type and the not-null flag in that order, so columns 1
        // to 3 are read. Defaults and primary keys are not compared.
        QString column = row[1].toString() + u' ' + row[2].toString();
        if (row[3].toInt())
            column += QStringLiteral(" NOT NULL");
        out << column;
    }
    return out;
}

QStringList textColumns(const char* names)
{
    // Names must be parted by single blanks; a doubled one would add a column with no name.
    QStringList out;
    for (const QString& name : QString::fromLatin1(names).split(u' '))
        out << name + QStringLiteral(" TEXT");
    return out;
}

TEST_F(DatabaseTest, SchemaHasTheSevenTablesInOrderWithTheirDeclaredTypes)
{
    QStringList tables;
    // The row order of sqlite_master follows the creation of the tables. sqlite_sequence is left
    // out because SQLite makes it itself for AUTOINCREMENT columns.
    for (const auto& row :
         rows(QStringLiteral("select name from sqlite_master where type = 'table' and name != "
                             "'sqlite_sequence' order by rowid")))
        tables << row[0].toString();
    EXPECT_EQ(tables, (QStringList{"customer", "languages", "prices", "remarks", "tags",
                                   "translator", "translation"}));
    // A new database has no indexes of its own; db::add_indexes brings them later. Those named
    // sqlite_autoindex belong to table constraints and are made by SQLite.
    EXPECT_TRUE(
        rows(QStringLiteral(
                 "select name from sqlite_master where type in ('index', 'trigger', 'view') "
                 "and name not like 'sqlite_autoindex%'"))
            .isEmpty());

    const QString id = QStringLiteral("id INTEGER");
    EXPECT_EQ(
        declaredColumns("customer"),
        QStringList(QStringList{id} +
                    textColumns("name customer_type street payer_name phone phone2 email prefix_UE "
                                "NIP payer_prefix_UE payer_NIP city code payer_code payer_street "
                                "payer_city country payer_country REGON payer_REGON notes "
                                "accounting_external_id accounting_external_fingerprint "
                                "accounting_external_provider")));
    EXPECT_EQ(
        declaredColumns("languages"),
        QStringList(textColumns(
            "translation_comb gov_written_price gov_oral_price com_written_price com_oral_price "
            "copy_price authorization_price language_from language_to")));
    EXPECT_EQ(
        declaredColumns("prices"),
        QStringList(
            QStringList{id, "customer_id INTEGER"} +
            textColumns(
                "languages_comb gov_written gov_oral com_written com_oral authorization copy")));
    EXPECT_EQ(declaredColumns("remarks"), textColumns("value"));
    EXPECT_EQ(declaredColumns("tags"), textColumns("tag"));
    EXPECT_EQ(
        declaredColumns("translator"),
        QStringList(
            QStringList{id} +
            textColumns("name account_number1 account_number2 sworn_number PESEL NIP "
                        "place_of_birth parents_names") +
            QStringList{"current_repository_number INTEGER", "current_invoice_number INTEGER",
                        "current_bill_number INTEGER", "current_year INTEGER NOT NULL"} +
            textColumns("documentID document_name street city code phone default_price "
                        "default_price_gov default_price_copy backup_path last_backup backup_freq "
                        "backup_type google_secret_path bank_name default_VAT using_VAT "
                        "vat_exemption_basis default_tax REGON limit_records output_format "
                        "default_translation_type default_payment_type currency version "
                        "invoice_deadline check_update accounting_provider accounting_username "
                        "accounting_security_key send_exception")));
    // Declared types are compared letter by letter, so the lower-case date of document_date and
    // the upper-case DATE of invoice_date must both stay.
    EXPECT_EQ(
        declaredColumns("translation"),
        QStringList(
            QStringList{id} + textColumns("translation_type translation_comb skorvenal_id") +
            QStringList{"customer_id INTEGER"} +
            textColumns("page_count page_price final_price copies document_name") +
            QStringList{"document_date date", "document_creator TEXT", "start_date date",
                        "end_date date"} +
            textColumns("description comments expenses") + QStringList{"last_modified datetime"} +
            textColumns("page_copy_price payment_type author_tax payment_days document_type notes "
                        "invoice_id") +
            QStringList{"invoice_date DATE"} +
            textColumns(
                "translation_path payed delivery_price delivery_on_bill VAT currency count_type "
                "pkwiu accounting_sent accounting_internal_invoice_id tag document_language "
                "empty_document_date")));
}

TEST_F(DatabaseTest, IdsAreNeverReusedAfterDeletion)
{
    db::exec_query(QStringLiteral("insert into tags (tag) values ('x')"));
    db::exec_query(QStringLiteral("insert into customer (name) values ('a')"));
    // The deleted customer had id 1. Without AUTOINCREMENT SQLite takes the highest id present
    // plus one, which in an emptied table is 1 again; the expected 2 shows that the old number is
    // remembered.
    db::exec_query(QStringLiteral("delete from customer"));
    db::exec_query(QStringLiteral("insert into customer (name) values ('b')"));
    EXPECT_EQ(rows(QStringLiteral("select id from customer")), (QList<QVariantList>{{2}}));
}

TEST_F(DatabaseTest, SeedsTwoLanguagePairsWithPricesStoredAsText)
{
    EXPECT_EQ(rows(QStringLiteral("select * from languages order by rowid")),
              (QList<QVariantList>{{"z angielskiego na polski", "44.07", "74.94", "40", "90", "5",
                                    "22.03", "angielski", "polski"},
                                   {"z polskiego na angielski", "57.65", "74.94", "40", "90", "5",
                                    "28.82", "polski", "angielski"}}));
    // typeof is worked out inside SQLite, so it shows how the value is stored and not how Qt hands
    // it over.
    EXPECT_EQ(rows(QStringLiteral(
                  "select count(*) from languages where typeof(gov_written_price) = 'text' "
                  "and typeof(copy_price) = 'text'")),
              (QList<QVariantList>{{2}}));
}

TEST_F(DatabaseTest, SeedsFourteenRemarksKeepingTheirDoubledSpaces)
{
    // The first 3 texts end without a full stop, the other 11 with one. Doubled blanks in some of
    // them are part of the expected values, so tidying them in the seed data fails here.
    const auto remarks = rows(QStringLiteral("select value from remarks order by rowid"));
    ASSERT_EQ(remarks.size(), 14);
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(remarks[i][0].toString().endsWith(u'.')) << i;
    for (int i = 3; i < 14; ++i)
        EXPECT_TRUE(remarks[i][0].toString().endsWith(u'.')) << i;
    EXPECT_EQ(remarks[9][0].toString(),
              QStringLiteral("Dokument sporządzony na stronach formatu A6 ze stałymi rubrykami  "
                             "ułożonych w kształcie książeczki "
                             "wypełnionych pismem odręcznym. Stan dokumentu - bez zarzutu."));
    EXPECT_EQ(remarks[10][0].toString(),
              QStringLiteral("Dokument sporządzony na stronach  formatu A6 ze stałymi rubrykami "
                             "ułożonych w kształcie książeczki "
                             "wypełnionych pismem komputerowym. Stan dokumentu - bez zarzutu."));
    EXPECT_TRUE(remarks[11][0].toString().contains(QStringLiteral("rubrykami  ułożonych")));
    EXPECT_EQ(remarks[0][0].toString(),
              QStringLiteral("Dokument sporządzony na stronach licowych formatu A5 wypełnionych "
                             "pismem odręcznym. Stan dokumentu "
                             "- z zastrzeżeniami co do czytelności"));
}

TEST_F(DatabaseTest, SeedsOneTranslatorRowAndNothingElse)
{
    const auto translator =
        rows(QStringLiteral("select id, name is null, currency, current_year, "
                            "current_repository_number, current_invoice_number, "
                            "current_bill_number, using_VAT, vat_exemption_basis, default_VAT, "
                            "default_tax, limit_records, "
                            "output_format, version, invoice_deadline, check_update, "
                            "typeof(current_repository_number), "
                            "typeof(default_tax) from translator"));
    ASSERT_EQ(translator.size(), 1);
    // The values follow the order of the select: the first 1 is the id and the second the truth of
    // "name is null". The last two tell that the repository number is stored as an integer and the
    // default tax as text.
    EXPECT_EQ(translator[0],
              (QVariantList{1, 1, "PLN", QDate::currentDate().year(), 1, 1, 1, "nie",
                            accounting::vat_rules::DEFAULT_EXEMPTION_BASIS, "", "18", "200", "HTML",
                            version::APP_VERSION, "30", "tak", "integer", "text"}));
    EXPECT_EQ(accounting::vat_rules::DEFAULT_EXEMPTION_BASIS,
              QStringLiteral(
                  "art. 113 ust. 1 ustawy z dnia 11 marca 2004 r. o podatku od towarów i usług"));

    // The 15 seeded columns are set; the other 30 hold no value.
    const auto nulls = rows(QStringLiteral(
        "select (name is null) + (account_number1 is null) + (account_number2 is null) + "
        "(sworn_number is null) + "
        "(PESEL is null) + (NIP is null) + (place_of_birth is null) + (parents_names is null) + "
        "(documentID is null) + (document_name is null) + (street is null) + (city is null) + "
        "(code is null) + "
        "(phone is null) + (default_price is null) + (default_price_gov is null) + "
        "(default_price_copy is null) + "
        "(backup_path is null) + (last_backup is null) + (backup_freq is null) + (backup_type is "
        "null) + "
        "(google_secret_path is null) + (bank_name is null) + (REGON is null) + "
        "(default_translation_type is null) + (default_payment_type is null) + "
        "(accounting_provider is null) + "
        "(accounting_username is null) + (accounting_security_key is null) + (send_exception is "
        "null) "
        "from translator"));
    // In SQLite "is null" gives 1 or 0, so the sum reaches 30 only if all the columns listed are
    // null. A column that starts to be seeded has to leave this list and join the one above.
    EXPECT_EQ(nulls[0][0].toInt(), 30);

    for (const char* table : {"customer", "prices", "tags", "translation"})
        EXPECT_EQ(rows(QStringLiteral("select count(*) from %1").arg(table))[0][0].toInt(), 0)
            << table;
}

TEST_F(DatabaseTest, ExecQueryBindsPositionalAndNamedValues)
{
    db::exec_query(QStringLiteral("insert into tags (tag) values (?)"), {QStringLiteral("pilne")});
    // The named values may be given with or without the colon; both reach :id.
    db::exec_query(QStringLiteral("insert into tags (tag) values (:id)"),
                   QVariantMap{{"id", "bez dwukropka"}});
    db::exec_query(QStringLiteral("insert into tags (tag) values (:id)"),
                   QVariantMap{{":id", "z dwukropkiem"}});
    EXPECT_EQ(rows(QStringLiteral("select tag from tags order by rowid")),
              (QList<QVariantList>{{"pilne"}, {"bez dwukropka"}, {"z dwukropkiem"}}));
}

TEST_F(DatabaseTest, FailedStatementsAreLoggedWithoutTheirValues)
{
    testenv::LogCapture capture;
    const QString broken = QStringLiteral("selec * from tags where tag = ?");
    QSqlQuery prepared = db::exec_query(broken, {QStringLiteral("TAJNE-1")});
    EXPECT_TRUE(prepared.lastError().isValid());
    EXPECT_FALSE(prepared.isActive());

    // The statement is well formed, so this one fails when it is run and not when it is prepared:
    // id 1 is taken by the seeded translator.
    const QString insert =
        QStringLiteral("insert into translator (id, current_year, name) values (?, ?, ?)");
    QSqlQuery failed = db::exec_query(insert, {1, 2024, QStringLiteral("TAJNE-2")});
    EXPECT_TRUE(failed.lastError().isValid());

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].level, logs::Level::Error);
    EXPECT_EQ(records[0].name, QStringLiteral("Main.db"));
    EXPECT_EQ(records[0].message, QStringLiteral("Błąd przygotowania zapytania: ") +
                                      prepared.lastError().text() + QStringLiteral(" | ") + broken);
    EXPECT_EQ(records[1].message, QStringLiteral("Błąd zapytania: ") + failed.lastError().text() +
                                      QStringLiteral(" | ") + insert);
    // The statement is logged with its placeholders, so the bound values must not appear in either
    // record.
    for (const auto& r : records)
        EXPECT_FALSE(r.message.contains(QStringLiteral("TAJNE"))) << r.message.toStdString();
    EXPECT_EQ(rows(QStringLiteral("select count(*) from translator"))[0][0].toInt(), 1);
}

int tagCount()
{
    return rows(QStringLiteral("select count(*) from tags"))[0][0].toInt();
}

TEST_F(DatabaseTest, ATransactionTakesEffectOnlyWhenCommitted)
{
    {
        // Without a commit the destructor rolls back, so the insert must leave no row.
        db::Transaction transaction;
        ASSERT_TRUE(transaction.beginError().isEmpty());
        EXPECT_TRUE(db::in_transaction());
        db::exec_query(QStringLiteral("insert into tags (tag) values ('porzucony')"));
    }
    EXPECT_FALSE(db::in_transaction());
    EXPECT_EQ(tagCount(), 0);

    {
        db::Transaction transaction;
        db::exec_query(QStringLiteral("insert into tags (tag) values ('zapisany')"));
        // commit returns an empty text on success and ends the transaction at once, not at the end
        // of the scope.
        EXPECT_TRUE(transaction.commit().isEmpty());
        EXPECT_FALSE(db::in_transaction());
    }
    EXPECT_EQ(tagCount(), 1);

    // An exception leaving the scope rolls back as any other path does.
    try {
        db::Transaction transaction;
        db::exec_query(QStringLiteral("insert into tags (tag) values ('przerwany')"));
        throw std::runtime_error("przerwano");
    } catch (const std::runtime_error&) {
    }
    EXPECT_FALSE(db::in_transaction());
    EXPECT_EQ(tagCount(), 1);
}

TEST_F(DatabaseTest, ATransactionEndedByTheDatabaseIsNotRolledBackAgain)
{
    // raise(rollback) makes SQLite itself end the transaction in the middle of the insert.
    // in_transaction has to notice that, the later commit must fail, and the destructor must not
    // issue a rollback of its own.
    db::exec_query(QStringLiteral("create trigger stop before insert on tags begin "
                                  "select raise(rollback, 'wycofane'); end"));
    testenv::LogCapture capture;
    {
        db::Transaction transaction;
        EXPECT_TRUE(
            db::error_text(
                db::exec_query(QStringLiteral("insert into tags (tag) values ('x')")).lastError())
                .contains(QStringLiteral("wycofane")));
        EXPECT_FALSE(db::in_transaction());
        const QString failed = transaction.commit();
        EXPECT_FALSE(failed.isEmpty());
        EXPECT_EQ(db::error_text(transaction.error()), failed);
    }
    // The insert and the commit failed; no rollback was tried on nothing.
    ASSERT_EQ(capture.records().size(), 2u);
    EXPECT_TRUE(capture.records()[1].message.contains(QStringLiteral("commit")));
    EXPECT_FALSE(db::in_transaction());
}

TEST_F(DatabaseTest, IndexesAreAddedOnceAndChangeNoTable)
{
    const auto tables = [] {
        return rows(QStringLiteral("select name, sql from sqlite_master where type = 'table' "
                                   "order by name"));
    };
    const QList<QVariantList> before = tables();
    // The four rows try the year expression on a padded number, a year too long for 64 bits, a
    // null and a number with two slashes. The results below are 2024, the largest 64-bit integer,
    // null and 2: in '1/2/2024' the text after the first slash begins with 2. skorvenal_sort_key
    // refuses that same value, so the two do not agree on malformed numbers.
    db::exec_query(
        QStringLiteral("insert into translation (id, skorvenal_id, start_date) values "
                       "(1, ' 12/2024\u2003', '2024-03-05'), (2, 'x/99999999999999999999', "
                       "'2024-03-06'), (3, null, '2024-03-07'), (4, '1/2/2024', null)"));
    // The second round must find the indexes in place and add none, so the count stays at 2.
    for (int time = 0; time < 2; ++time) {
        db::add_indexes();
        EXPECT_TRUE(db::has_index(QStringLiteral("translation_start_date")));
        EXPECT_TRUE(db::has_index(db::REGISTER_YEAR_INDEX));
        EXPECT_EQ(rows(QStringLiteral("select count(*) from sqlite_master where type = 'index' "
                                      "and name not like 'sqlite_autoindex%'")),
                  (QList<QVariantList>{{2}}));
    }
    EXPECT_EQ(tables(), before);
    EXPECT_FALSE(db::has_index(QStringLiteral("translation_nothing")));
    // The year the index holds is the year of every register number.
    QStringList years;
    for (const QVariantList& row :
         rows(QStringLiteral("select ") + db::register_year_of(QStringLiteral("skorvenal_id")) +
              QStringLiteral(" from translation order by id")))
        years << (row[0].isNull() ? QStringLiteral("null") : row[0].toString());
    EXPECT_EQ(years, (QStringList{QStringLiteral("2024"), QStringLiteral("9223372036854775807"),
                                  QStringLiteral("null"), QStringLiteral("2")}));
}

TEST(AddIndexes, ADatabaseThatCannotBeWrittenStaysAsItWas)
{
    db::create_initial_database(newDbPath(), false);
    QFile::setPermissions(newDbPath(), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray bytes = testenv::readFile(newDbPath());
    // Permission bits do not bind root, so the rights of an ordinary user are needed for the file
    // to be read-only in effect.
    const testenv::OrdinaryUser user;
    {
        // The inner scope closes the connection before the bytes are compared with those read at
        // the start.
        const DefaultConnection connection(newDbPath());
        const testenv::LogCapture capture;
        db::add_indexes();
        EXPECT_FALSE(db::has_index(db::REGISTER_YEAR_INDEX));
    }
    EXPECT_EQ(testenv::readFile(newDbPath()), bytes);
}

TEST_F(DatabaseTest, ASecondTransactionCannotBeginInsideTheFirst)
{
    db::Transaction outer;
    testenv::LogCapture capture;
    // SQLite has no nested transactions, so this begin fails and leaves the outer one running. Its
    // commit must fail as well: were it passed on to the database, it would commit the outer work
    // too early.
    db::Transaction inner;
    EXPECT_FALSE(inner.beginError().isEmpty());
    EXPECT_EQ(db::error_text(inner.error()), inner.beginError());
    EXPECT_FALSE(inner.commit().isEmpty());
    db::exec_query(QStringLiteral("insert into tags (tag) values ('x')"));
    EXPECT_TRUE(db::in_transaction());
    EXPECT_TRUE(outer.commit().isEmpty());
    EXPECT_EQ(tagCount(), 1);
}

TEST_F(DatabaseTest, SortKeyReadsWholeRegisterNumbersOnly)
{
    // The key is the year and then the number: 12/2024 gives {2024, 12}. White space around it is
    // ignored and leading zeros drop out. Anything other than ASCII digits, one slash and ASCII
    // digits gives {-1, -1}, which sorts before every real register number; empty and null values
    // do the same.
    const struct {
        QVariant value;
        std::pair<qint64, qint64> key;
    } cases[] = {
        {"12/2024", {2024, 12}},
        {" 3/2023 \n", {2023, 3}},
        {"007/2024", {2024, 7}},
        {"", {-1, -1}},
        {QVariant(), {-1, -1}},
        {"12/2024a", {-1, -1}},
        {"a12/2024", {-1, -1}},
        {"12-2024", {-1, -1}},
        {"1/2/2024", {-1, -1}},
        {"/2024", {-1, -1}},
        {"12/", {-1, -1}},
        {" 12/2024 ", {2024, 12}},
        {QStringLiteral("１２/２０２４"), {-1, -1}}, // full-width digits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value.toString().toStdString());
        EXPECT_EQ(db::skorvenal_sort_key(c.value), c.key);
    }
    // As text "9/2024" would come after "10/2024"; the numeric key puts them in order.
    EXPECT_LT(db::skorvenal_sort_key("9/2024"), db::skorvenal_sort_key("10/2024"));
    EXPECT_LT(db::skorvenal_sort_key("5/2023"), db::skorvenal_sort_key("1/2024"));
    EXPECT_LT(db::skorvenal_sort_key(""), db::skorvenal_sort_key("1/1990"));
}

TEST(CreateInitialDatabase, LeavesAnExistingFileAlone)
{
    // With the second argument false the existence of the file decides, not its content: neither
    // an empty file nor one that is no database is touched.
    for (const QByteArray& content : {QByteArray(), QByteArray("to nie jest baza")}) {
        testenv::writeFile(newDbPath(), content);
        db::create_initial_database(newDbPath(), false);
        EXPECT_EQ(testenv::readFile(newDbPath()), content);
    }
}

TEST(CreateInitialDatabase, RemoveOldReplacesTheFile)
{
    testenv::LogCapture capture;
    testenv::writeFile(newDbPath(), "stara zawartość");
    db::create_initial_database(newDbPath(), true);
    // A SQLite file begins with these bytes, so the old text has really given way to a database.
    EXPECT_TRUE(testenv::readFile(newDbPath()).startsWith("SQLite format 3"));
    EXPECT_EQ(capture.lines(),
              (QStringList{"INFO Main.db: Usuwanie starej bazy danych " + newDbPath(),
                           "INFO Main.db: Baza danych usunięta",
                           "INFO Main.db: Tworzenie bazy danych " + newDbPath()}));
}

TEST(CreateInitialDatabase, FailurePartWayLeavesNoDatabase)
{
    // A small file-size limit stands in for a full disk.
    {
        // Six kilobytes are less than the finished database takes, so writing breaks off part way.
        // The limit ends with this scope, before the second attempt needs the space.
        const testenv::FileSizeLimit full(6 * 1024);
        EXPECT_THROW(db::create_initial_database(newDbPath(), false), db::DatabaseError);
    }

    // No file of any kind may stay, a journal or half-written copy included. A remnant under the
    // database's name would make the next call take it for an existing database and leave it.
    EXPECT_EQ(QDir(testenv::dataDir()).entryList(QDir::Files), QStringList());
    db::create_initial_database(newDbPath(), false);
    DefaultConnection connection(newDbPath());
    EXPECT_EQ(rows(QStringLiteral("select count(*) from remarks"))[0][0].toInt(), 14);
}

TEST(StorageFaults, EachSqliteStorageCodeHasItsPolishWordsWithSqlitesInBrackets)
{
    const struct {
        const char* name;
        int code;
        int system_errno;
        const char* expected;
    } cases[] = {
        {"full disk", SQLITE_FULL, 0, "Brak miejsca na dysku (x)"},
        {"write past a file-size limit", SQLITE_IOERR_WRITE, EFBIG, "Brak miejsca na dysku (x)"},
        {"write on a full disk", SQLITE_IOERR, ENOSPC, "Brak miejsca na dysku (x)"},
        {"failed read", SQLITE_IOERR_READ, EIO,
         "Odczyt lub zapis bazy danych został przerwany przez błąd dysku (x)"},
        {"read-only file", SQLITE_READONLY, 0,
         "Plik bazy danych lub jego folder jest tylko do odczytu (x)"},
        {"missing file", SQLITE_CANTOPEN, ENOENT,
         "Nie można otworzyć pliku bazy danych: plik lub jego folder nie istnieje albo brak do "
         "niego dostępu (x)"},
        {"damaged file", SQLITE_CORRUPT, 0, "Baza danych jest uszkodzona (x)"},
        {"foreign file", SQLITE_NOTADB, 0, "Plik nie jest bazą danych programu (x)"},
        {"refused data", SQLITE_CONSTRAINT, 0, ""},
        {"aborted statement", SQLITE_ERROR, EFBIG, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The errno matters only next to an I/O code: EFBIG or ENOSPC turns it into a full disk
        // and EIO into a disk fault, while SQLITE_ERROR with EFBIG is no storage fault. For what
        // is no storage fault the text is empty, and the bracketed x, which takes the place of
        // SQLite's own words, is dropped with it.
        EXPECT_EQ(
            db::storage_fault_text(db::storage_fault(c.code, c.system_errno), QStringLiteral("x")),
            QString::fromUtf8(c.expected));
    }
}

TEST(StorageFaults, FilesTheProgramCannotUseAreNamedForWhatTheyAre)
{
    const QString text = testenv::dataDir() + QStringLiteral("/notatki.db");
    testenv::writeFile(text, QByteArray("Zwykły tekst, nie baza danych.\n").repeated(100));
    const QString damaged = testenv::dataDir() + QStringLiteral("/uszkodzona.db");
    testenv::damage(damaged);
    const QString folder = testenv::dataDir() + QStringLiteral("/folder.db");
    QDir().mkpath(folder);
    const QString locked = testenv::dataDir() + QStringLiteral("/zamknięty");
    QDir().mkpath(locked);
    // The folder can be entered and listed but not written, so no new file can be created in it.
    QFile::setPermissions(locked, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    const QString small = testenv::dataDir() + QStringLiteral("/mała.db");
    // Created before the 512-byte limit below applies to it.
    testenv::makeDatabase(small);

    const struct {
        const char* name;
        QString path;
        const char* statement;
        QString expected;
    } cases[] = {
        {"a text file", text, "select count(*) from sqlite_master",
         QStringLiteral("Plik nie jest bazą danych programu (file is not a database)")},
        {"a damaged database", damaged, "vacuum",
         QStringLiteral("Baza danych jest uszkodzona (database disk image is malformed)")},
        {"a folder in place of the file", folder, "select 1",
         QStringLiteral("Nie można otworzyć pliku bazy danych: plik lub jego folder nie istnieje "
                        "albo brak do niego dostępu (unable to open database file)")},
        {"a read-only folder", locked + QStringLiteral("/nowa.db"), "create table t (a)",
         QStringLiteral("Nie można otworzyć pliku bazy danych: plik lub jego folder nie istnieje "
                        "albo brak do niego dostępu (unable to open database file)")},
        {"a full disk", small, "create table t (a); insert into t values (zeroblob(100000))",
         QStringLiteral("Brak miejsca na dysku (disk I/O error)")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testenv::OrdinaryUser user;
        // Only the small database gets a limit: 512 bytes cannot take the 100000-byte blob. For
        // the other cases RLIM_INFINITY means none.
        const testenv::FileSizeLimit full(c.path == small ? 512 : RLIM_INFINITY);
        try {
            // Opening and running share the try block, since the faults arise in either: "select
            // 1" reads nothing from the file, so a folder in its place is refused on opening.
            db::SqliteConnection(c.path).execute(c.statement);
            ADD_FAILURE() << "the statement succeeded";
        } catch (const db::DatabaseError& error) {
            EXPECT_EQ(error.user_message(), c.expected) << error.what();
        }
    }
}

TEST_F(DatabaseTest, AWriteTheStorageRefusesIsNamedForItsStorageNotForItsData)
{
    const QString outcome = QStringLiteral("Nie zapisano.");
    const QString advice = QStringLiteral("Są błędy w danych: ");
    db::exec_query(QStringLiteral("create table t (a text check (a <> 'zły'))"));
    // A broken CHECK is the data's doing, so the advice and SQLite's message follow the outcome.
    EXPECT_EQ(
        db::write_failure_text(
            outcome, advice,
            db::exec_query(QStringLiteral("insert into t values ('zły')")).lastError()),
        QStringLiteral("Nie zapisano. Są błędy w danych: CHECK constraint failed: a <> 'zły'"));

    // Set only after the table exists. The 100000-character value does not fit in 512 bytes, so an
    // insert into the same table now fails for storage, and the advice about the data must then be
    // left out.
    const testenv::FileSizeLimit full(512);
    const QSqlError error =
        db::exec_query(QStringLiteral("insert into t values (?)"), {QString(100000, u'x')})
            .lastError();
    EXPECT_EQ(db::storage_fault(error), db::StorageFault::DiskFull);
    EXPECT_EQ(db::write_failure_text(outcome, advice, error),
              QStringLiteral("Nie zapisano. Brak miejsca na dysku (disk I/O error)"));
}

} // namespace
