// Old databases, written out as SQL scripts, brought up to the current schema.
#include "Main/upgrade/UpdateManager.h"

#include "Main/accounting/vat_rules.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/main.h"

#include "support/databasefiles.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/logcapture.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>

namespace {

// Versions are counted in tenths, so 14 is 1.4 and 33 is 3.3, which keeps comparisons with a
// fixture's version exact. The order is the one in which the success boxes are expected.
const int STEPS[] = {14, 15, 16, 17, 18, 19, 20, 21, 22, 23,
                     24, 25, 26, 27, 28, 29, 30, 31, 32, 33};

// Dividing by 10.0 keeps the fraction: 21 is passed on as 2.1, where an integer division would
// give 2 for both 20 and 21.
QString versionText(int tenths)
{
    return upgrade::version_text(tenths / 10.0);
}

// SQL null gets a text of its own, so it compares as different from an empty string in rows,
// defaults and dumps.
QString text(const QVariant& value)
{
    return value.isNull() ? QStringLiteral("NULL") : value.toString();
}

// Statements and reads on a database file through a connection of its own.
class FileConnection {
public:
    // The connection is registered under this object's own name, so it can stand beside the
    // default connection and other objects of this class.
    explicit FileConnection(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        db.open();
    }
    // Both steps go by name and keep no handle: the temporary from database() is gone at the end
    // of its statement. Qt warns when a connection is removed while a handle or query still uses
    // it, so queries taken from this object must end before it does.
    ~FileConnection()
    {
        QSqlDatabase::database(name).close();
        QSqlDatabase::removeDatabase(name);
    }

    // A failing statement marks the test as failed and shows its SQL, but the query is still
    // returned. Its next() then gives false, so the callers' loops simply read nothing.
    QSqlQuery query(const QString& sql)
    {
        QSqlQuery query(QSqlDatabase::database(name));
        EXPECT_TRUE(query.exec(sql)) << sql.toStdString();
        return query;
    }

    // "name type notnull default pk" of each column, in table order.
    QStringList columns(const QString& table)
    {
        QSqlQuery q = query(QStringLiteral("pragma table_info(%1)").arg(table));
        QStringList columns;
        while (q.next())
            columns << QStringList{q.value(1).toString(), q.value(2).toString(),
                                   q.value(3).toString(), text(q.value(4)), q.value(5).toString()}
                           .join(u' ');
        return columns;
    }

    // Each row as column to value, in stored order; none for a missing table.
    QList<std::map<QString, QString>> rows(const QString& table)
    {
        // A fixture may be older than one of the tables asked for. Selecting from a missing table
        // would fail the expectation in query(), so that case is answered here with an empty list.
        if (!tables().contains(table))
            return {};
        // Ordering by rowid makes the lists comparable position by position, so a row that moved
        // or was written anew under another rowid can show up as a difference.
        QSqlQuery q = query(QStringLiteral("select * from %1 order by rowid").arg(table));
        QList<std::map<QString, QString>> rows;
        while (q.next()) {
            std::map<QString, QString> row;
            // Values are keyed by column name, so comparing rows does not depend on column order.
            // That order is checked separately through columns().
            for (int i = 0; i < q.record().count(); ++i)
                row[q.record().fieldName(i)] = text(q.value(i));
            rows << row;
        }
        return rows;
    }

    // The schema and every row: what a second start must leave alone.
    QStringList dump()
    {
        // sqlite_master also lists indexes and triggers, so a change to one of those alters the
        // dump even when no table row differs.
        QSqlQuery q = query(QStringLiteral("select sql from sqlite_master order by name"));
        QStringList lines;
        while (q.next())
            lines << q.value(0).toString();
        for (const QString& table : tables()) {
            // SQLite's own tables, such as sqlite_sequence, give their schema line above, but
            // their rows are left out.
            if (table.startsWith(QStringLiteral("sqlite_")))
                continue;
            for (const auto& row : rows(table)) {
                QStringList values;
                // The map hands its columns out sorted by name, so a line looks like
                // "translator:...|version=3.3" with the parts in a stable order.
                for (const auto& [column, value] : row)
                    values << column + u'=' + value;
                lines << table + u':' + values.join(u'|');
            }
        }
        return lines;
    }

private:
    QStringList tables()
    {
        // Sorting by name makes the order of tables in a dump independent of the order in which
        // they were created.
        QSqlQuery q = query(
            QStringLiteral("select name from sqlite_master where type = 'table' order by name"));
        QStringList names;
        while (q.next())
            names << q.value(0).toString();
        return names;
    }

    // The object's address is unique among living objects, which keeps two open connections from
    // sharing a name. The initialiser runs before the constructor's body, where the name is first
    // needed.
    QString name = QStringLiteral("fixture-") + QString::number(quintptr(this));
};

// These tables are read before and after the chain and in a newly created database.
// Expectations::columns() accepts no table outside this list.
const char* const TABLES[] = {"customer", "languages",  "prices",     "remarks",
                              "tags",     "translator", "translation"};

// One column that a step of the chain adds to an existing table.
struct Added {
    int step;
    const char* table;
    const char* column;
    const char* default_value; // as the schema states it; nullptr for none
};

const Added ADDED[] = {
    {14, "translator", "invoice_deadline", nullptr},
    {14, "translator", "version", nullptr},
    {15, "translator", "check_update", nullptr},
    {16, "translation", "count_type", "'Stron'"},
    {18, "translation", "pkwiu", "'74.30.11.0'"},
    {22, "customer", "prefix_UE", "''"},
    {22, "customer", "payer_prefix_UE", "'PL'"},
    {22, "translator", "accounting_provider", "'IFIRMA'"},
    {22, "translator", "accounting_username", "''"},
    {22, "translator", "accounting_security_key", "''"},
    {22, "translator", "using_VAT", "'nie'"},
    {22, "translator", "current_bill_number", nullptr},
    {22, "translation", "accounting_sent", "'NIE'"},
    {22, "translation", "accounting_internal_invoice_id", "''"},
    {23, "translator", "default_payment_type", nullptr},
    {24, "translation", "tag", nullptr},
    {26, "translator", "send_exception", "'tak'"},
    {29, "translation", "document_language", nullptr},
    {30, "translation", "empty_document_date", "'NIE'"},
    {32, "customer", "accounting_external_id", nullptr},
    {32, "customer", "accounting_external_fingerprint", nullptr},
    {32, "customer", "accounting_external_provider", nullptr},
    {32, "translator", "vat_exemption_basis", nullptr},
};

// One starting point for the chain: a script and the version, in tenths, that decides which steps
// are expected to run.
struct Fixture {
    const char* script;
    int tenths; // the version it was written at; 0 before versions were stored
};

// GoogleTest finds this function by the type of its argument and uses it to show the parameter, so
// a failure names the script instead of listing raw bytes.
void PrintTo(const Fixture& f, std::ostream* os)
{
    *os << f.script;
}

// What the chain should leave of a fixture's tables and rows.
class Expectations {
public:
    // A database created from scratch serves as the model for names, types, not-null flags and
    // keys. It lives in this object's temporary folder, apart from the database under test, and
    // just its column lists are kept.
    explicit Expectations(int fixture)
        : fixture(fixture)
    {
        const QString path = folder.filePath(QStringLiteral("nowa.db"));
        db::create_initial_database(path, false);
        FileConnection fresh(path);
        for (const char* table : TABLES)
            newColumns[table] = fresh.columns(QLatin1String(table));
    }

    // A new database's columns, those the steps add after the others.
    QStringList columns(const char* table) const
    {
        // Columns no step adds keep the order of the new database; the others follow in the order
        // of ADDED. The fixture's version does not change this order, because a database already
        // past a step has that step's columns at the end too.
        QStringList older;
        QStringList added;
        // at() throws for a table that was not read in the constructor, so a mistyped name cannot
        // pass as a table without columns.
        const QStringList& all = newColumns.at(table);
        for (const QString& column : all) {
            // The parts follow the format of FileConnection::columns(): index 0 is the name and
            // index 3 the default. This relies on names and types that contain no blank.
            const QStringList parts = column.split(u' ');
            if (!addedColumn(table, parts[0]))
                older << column;
        }
        for (const Added& a : ADDED) {
            if (qstrcmp(a.table, table) != 0)
                continue;
            for (const QString& column : all) {
                QStringList parts = column.split(u' ');
                if (parts[0] != QLatin1String(a.column))
                    continue;
                // Type, not-null flag and key are taken from the new database, but the default is
                // the one the step states, since an upgraded table may keep another default than a
                // new one.
                parts[3] = defaultOf(a);
                added << parts.join(u' ');
            }
        }
        return older + added;
    }

    // A fixture row after the chain: its values, the defaults of the added
    // columns and what the steps set.
    std::map<QString, QString> row(const char* table, std::map<QString, QString> row) const
    {
        // Just the columns of steps that ran are filled in. A fixture of 2.5 already has "tag"
        // from step 24 and must keep its stored value, while "send_exception" from step 26 gets
        // its default.
        for (const Added& a : ADDED) {
            if (a.step > fixture && qstrcmp(a.table, table) == 0) {
                const QString value = defaultOf(a);
                // The quotes belong to the SQL text and not to the value: 'Stron' loses its first
                // and last character and becomes Stron, and '' becomes an empty string. NULL has
                // no quotes and stays as it is.
                row[QLatin1String(a.column)] = value == u"NULL" ? value : value.mid(1).chopped(1);
            }
        }
        // From here on come the values the steps write themselves. They must follow the defaults
        // above, which would otherwise overwrite them.
        const auto ran = [this](int step) { return step > fixture; };
        if (qstrcmp(table, "translator") == 0) {
            // This needs no condition, because each fixture is older than 3.3 and so the last step
            // runs for it.
            row[QStringLiteral("version")] = QStringLiteral("3.3");
            if (ran(14))
                row[QStringLiteral("invoice_deadline")] = QStringLiteral("30");
            if (ran(15)) {
                // This column is not in ADDED: it existed before step 15, and the step replaces
                // whatever value the fixture held.
                row[QStringLiteral("limit_records")] = QStringLiteral("200");
                row[QStringLiteral("check_update")] = QStringLiteral("tak");
            }
            // The bill counter starts from the invoice counter of the same row, so the expected
            // value comes from the fixture and not from a constant.
            if (ran(22))
                row[QStringLiteral("current_bill_number")] =
                    row[QStringLiteral("current_invoice_number")];
            if (ran(23))
                row[QStringLiteral("default_payment_type")] = QStringLiteral("przelew");
            if (ran(32))
                row[QStringLiteral("vat_exemption_basis")] =
                    accounting::vat_rules::DEFAULT_EXEMPTION_BASIS;
        }
        if (qstrcmp(table, "translation") == 0) {
            const QString type = row[QStringLiteral("translation_type")];
            // Leaving out the first letter lets both "Ustne" and "ustne" count as oral, although
            // contains() minds the case.
            const bool oral = type.contains(QStringLiteral("stne"));
            // The default has already set Stron; an oral row then gets Godzin, and likewise
            // another pkwiu below. Rows of other types keep the defaults.
            if (ran(16) && oral)
                row[QStringLiteral("count_type")] = QStringLiteral("Godzin");
            if (ran(18) && oral)
                row[QStringLiteral("pkwiu")] = QStringLiteral("74.30.12.0");
            if (ran(29)) {
                // The fixtures' rows 1 and 3 are the ones for which the step finds a language.
                // Other rows keep the NULL set as default above.
                const QString id = row[QStringLiteral("id")];
                if (id == u"1")
                    row[QStringLiteral("document_language")] = QStringLiteral("angielski");
                if (id == u"3")
                    row[QStringLiteral("document_language")] = QStringLiteral("niemiecki");
            }
        }
        return row;
    }

private:
    // The answer does not depend on the step or the fixture's version: a column counts as added
    // even when the fixture already had it.
    static bool addedColumn(const char* table, const QString& column)
    {
        for (const Added& a : ADDED) {
            if (qstrcmp(a.table, table) == 0 && column == QLatin1String(a.column))
                return true;
        }
        return false;
    }

    QString defaultOf(const Added& a) const
    {
        // A database past that step holds the unit its program wrote.
        if (a.step == 16 && fixture >= 16)
            return QStringLiteral("'Strona'");
        return a.default_value ? QString::fromLatin1(a.default_value) : QStringLiteral("NULL");
    }

    int fixture;
    QTemporaryDir folder;
    std::map<std::string, QStringList> newColumns;
};

// Each file of the templates folder with its size and time.
QStringList templateFiles()
{
    // The time of change is included so that a file rewritten with the same contents is noticed as
    // well. entryInfoList() sorts by name, which makes two lists comparable.
    QStringList files;
    for (const QFileInfo& entry : QDir(config::templates_dir()).entryInfoList(QDir::Files)) {
        files << entry.fileName() + u' ' + QString::number(entry.size()) + u' ' +
                     QString::number(entry.lastModified().toMSecsSinceEpoch());
    }
    return files;
}

// The window fixture supplies openWindow(), and the parameter interface supplies the fixture
// through GetParam().
class OldDatabase : public testenv::WindowFixture, public testing::WithParamInterface<Fixture> {};

// The chain runs here as part of a normal start: the script becomes the program's database,
// opening the window upgrades it, and boxes, columns and rows are then compared with Expectations.
// A second start must leave the database and the templates as they are.
TEST_P(OldDatabase, ReachesTheCurrentSchemaKeepingEveryRowAndASecondStartChangesNothing)
{
    const Fixture& f = GetParam();
    // The old database has to be in place before the window opens, because the start works on
    // config::db_path().
    testenv::databaseFromScript(QStringLiteral("upgrade/") + QLatin1String(f.script),
                                config::db_path());
    std::map<std::string, QList<std::map<QString, QString>>> before;
    {
        // The inner block closes this connection before the upgrade starts, so the test holds no
        // handle on the file while the steps change its schema.
        FileConnection old(config::db_path());
        for (const char* table : TABLES)
            before[table] = old.rows(QLatin1String(table));
    }

    // The optional lets the test end this recorder by hand, before the one for the second start is
    // created. It must exist before the window opens to catch the boxes of the start.
    std::optional<testenv::MessageRecorder> boxes(std::in_place);
    auto& w = openWindow();
    QStringList expectedBoxes;
    for (int step : STEPS) {
        // Each step above the fixture's version announces itself once: version 31 expects boxes
        // for 3.2 and 3.3, and version 0 expects one for each entry of STEPS.
        if (step > f.tenths)
            expectedBoxes << QStringLiteral("Sukces: Aktualizacja do wersji ") + versionText(step) +
                                 QStringLiteral(" zakończyła się sukcesem");
    }
    EXPECT_EQ(boxes->lines(), expectedBoxes);
    // A box waits for the user. If it appeared inside a transaction, the database would stay
    // locked until someone closed it.
    for (const auto& box : boxes->boxes())
        EXPECT_FALSE(box.during_transaction) << box.text.toStdString();
    boxes.reset();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kwedrix - wersja 3.3"));

    const Expectations expected(f.tenths);
    FileConnection upgraded(config::db_path());
    for (const char* table : TABLES) {
        SCOPED_TRACE(table);
        EXPECT_EQ(upgraded.columns(QLatin1String(table)), expected.columns(table));
        QList<std::map<QString, QString>> rows;
        // Rows are compared as whole lists, so a lost, additional or reordered row fails too. A
        // table the fixture did not have has no rows here and is expected to be empty after the
        // chain.
        for (const auto& row : before[table])
            rows << expected.row(table, row);
        EXPECT_EQ(upgraded.rows(QLatin1String(table)), rows);
    }

    // Both snapshots are taken after the first start and before the second, so a difference can
    // come just from the second one.
    const QStringList upgradedDump = upgraded.dump();
    const QStringList templates = templateFiles();
    testenv::MessageRecorder secondStart;
    openWindow();
    EXPECT_TRUE(secondStart.lines().isEmpty()) << secondStart.lines().join(u'\n').toStdString();
    EXPECT_EQ(upgraded.dump(), upgradedDump);
    EXPECT_EQ(templateFiles(), templates);
}

// The fixtures start the chain at its beginning, at two points on the way and shortly before its
// end.
INSTANTIATE_TEST_SUITE_P(Fixtures, OldDatabase,
                         testing::Values(Fixture{"before_1_4.sql", 0},
                                         Fixture{"version_2_0.sql", 20},
                                         Fixture{"version_2_5.sql", 25},
                                         Fixture{"version_3_1.sql", 31}),
                         [](const auto& info) {
                             // GoogleTest allows letters, digits and underscores in these names,
                             // so the four characters of ".sql" are cut off: version_2_0.sql
                             // becomes version_2_0.
                             return QString::fromLatin1(info.param.script).chopped(4).toStdString();
                         });

// The chain run on the default connection without a window, as often as a
// test likes.
class Chain : public testing::Test, public upgrade::UpdateHost {
protected:
    // load() writes the database into this folder, so it has to exist first.
    void SetUp() override { config::create_data_dir(); }
    // Tests with several cases also call this between them, to start each case without managers or
    // connections from the one before.
    void TearDown() override
    {
        // The managers go before the connection is closed, so none of them outlives the database
        // it worked on.
        managers.clear();
        QSqlDatabase::database().close();
        // connectionNames() returns a list of its own, so removing connections inside the loop
        // does not disturb it.
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }

    // The script is written to the file first, and the default connection is opened on the result.
    // That connection must not exist yet, which is why a test calls TearDown() before loading
    // again.
    void load(const char* script)
    {
        testenv::databaseFromScript(QStringLiteral("upgrade/") + QLatin1String(script),
                                    config::db_path());
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(config::db_path());
        ASSERT_TRUE(db.open());
    }

    // The parameters fill the question marks in order. A statement that fails is reported with its
    // text, and the test goes on.
    void sql(const QString& statement, const QVariantList& params = {})
    {
        EXPECT_FALSE(db::exec_query(statement, params).lastError().isValid())
            << statement.toStdString();
    }

    // Just the first column is read, so a test that needs several values joins them in its SQL.
    QStringList values(const QString& select)
    {
        QSqlQuery query = db::exec_query(select);
        QStringList values;
        while (query.next())
            values << text(query.value(0));
        return values;
    }

    // The dump is read through a second connection, so it shows what has been committed and not
    // the changes of a transaction still open on the default one.
    QStringList dump() { return FileConnection(config::db_path()).dump(); }

    // A new manager stands for a new start of the program. It is kept until TearDown(), so the
    // returned reference stays valid; the vector may grow and move its pointers, but not the
    // managers they point to.
    upgrade::UpdateManager& manager()
    {
        managers.push_back(std::make_unique<upgrade::UpdateManager>(this));
        return *managers.back();
    }

    // The fixture is the manager's host: its messages end up in "boxes" with the same prefixes the
    // real message boxes are expected to show.
    void logError(const QString& message) override { box(QStringLiteral("Błąd: ") + message); }
    void logSuccess(const QString& message) override { box(QStringLiteral("Sukces: ") + message); }
    void showVersion(const QString& version) override { shownVersion = version; }

    // The check runs at the moment of the message, so a step that reports before it has committed
    // or rolled back fails here.
    void box(const QString& line)
    {
        boxes << line;
        EXPECT_FALSE(db::in_transaction()) << "a box while the transaction is open";
    }

    QStringList boxes;
    QString shownVersion;
    std::vector<std::unique_ptr<upgrade::UpdateManager>> managers;
};

// Each case makes the first step after the fixture's version fail, checks that nothing changed,
// then removes the cause and expects the chain to go through to 3.3.
TEST_F(Chain, FailedStepLeavesTheDatabaseAsBeforeAndCompletesOnceTheCauseIsGone)
{
    QTemporaryDir incomplete;
    for (const QFileInfo& file : QDir(config::BUNDLED_TEMPLATES_DIR).entryInfoList(QDir::Files)) {
        // Leaving out one file gives a folder that is complete but for the template the step to
        // 2.1 needs.
        if (file.fileName() != u"faktura.txt")
            QFile::copy(file.filePath(), incomplete.filePath(file.fileName()));
    }
    // The causes strike at different points: a column that already exists makes ALTER TABLE fail,
    // a missing template has nothing to do with SQL, and the trigger refuses the write of the
    // version, so the step's other work must be undone as well. A null cause or cure means that no
    // statement is needed.
    const struct {
        const char* name;
        const char* script;
        const char* cause;
        const char* cure;
        QString bundled;
        const char* failing;
    } cases[] = {
        {"existing column", "version_2_5.sql",
         "ALTER TABLE translator ADD COLUMN send_exception TEXT",
         "ALTER TABLE translator DROP COLUMN send_exception", config::BUNDLED_TEMPLATES_DIR, "2.6"},
        {"missing bundled template", "version_2_0.sql", nullptr, nullptr, incomplete.path(), "2.1"},
        {"version write refused", "version_3_1.sql",
         "CREATE TRIGGER refuse BEFORE UPDATE OF version ON translator BEGIN SELECT "
         "RAISE(ABORT, 'wersja zablokowana'); END",
         "DROP TRIGGER refuse", config::BUNDLED_TEMPLATES_DIR, "3.2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        boxes.clear();
        load(c.script);
        if (c.cause)
            sql(QLatin1String(c.cause));
        // The dump is taken after the cause has been put in, so the added column or trigger
        // belongs to the state that must survive.
        const QStringList before = dump();

        auto& failing = manager();
        failing.bundled_dir = c.bundled;
        failing.run();
        // Comparing the whole list shows that the chain stops at the first failure: one box and no
        // later step.
        EXPECT_EQ(boxes, QStringList{QStringLiteral("Błąd: Aktualizacja do wersji ") +
                                     QLatin1String(c.failing) +
                                     QStringLiteral(" zakończona niepowodzeniem.")});
        EXPECT_EQ(dump(), before);

        if (c.cure)
            sql(QLatin1String(c.cure));
        boxes.clear();
        // The new manager has its own bundled_dir, not the incomplete folder set above. For the
        // missing template this alone is the cure.
        manager().run();
        // front() and back() below need at least one entry, so an empty list has to end the test
        // here.
        ASSERT_FALSE(boxes.isEmpty());
        // The first success names the step that failed before, so the chain went on from the
        // stored version and skipped nothing.
        EXPECT_EQ(boxes.front(), QStringLiteral("Sukces: Aktualizacja do wersji ") +
                                     QLatin1String(c.failing) +
                                     QStringLiteral(" zakończyła się sukcesem"));
        EXPECT_EQ(boxes.back(),
                  QStringLiteral("Sukces: Aktualizacja do wersji 3.3 zakończyła się sukcesem"));
        EXPECT_EQ(values(QStringLiteral("select version from translator")),
                  QStringList{QStringLiteral("3.3")});
    }
}

TEST_F(Chain, StoredVersionThatIsNoNumberCountsAsNoneAndTheFirstStepRefuses)
{
    // The empty case uses QString(""), which is empty but not null. A null string would be bound
    // as SQL null and repeat the first case.
    const struct {
        const char* name;
        QVariant stored;
        const char* logged;
    } cases[] = {
        {"no value", QVariant(), "NULL"},
        {"empty", QString(""), "''"},
        {"text", QStringLiteral("trzy"), "'trzy'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TearDown();
        boxes.clear();
        load("version_3_1.sql");
        sql(QStringLiteral("update translator set version = ?"), {c.stored});
        const QStringList before = dump();

        // The capture has to start before the manager is made, because the stored version is read
        // and the error logged during construction.
        testenv::LogCapture capture;
        auto& m = manager();
        EXPECT_EQ(m.current_version, 0);
        EXPECT_TRUE(capture.lines().contains(
            QStringLiteral("ERROR Main.upgrade.UpdateManager: Zapisana wersja bazy danych nie jest "
                           "liczbą: ") +
            QLatin1String(c.logged)))
            << capture.lines().join(u'\n').toStdString();
        // With version 0 the chain begins at 1.4, although the tables are already those of 3.1.
        // That step must refuse and leave the database as it was.
        m.run();
        EXPECT_EQ(boxes, QStringList{QStringLiteral(
                             "Błąd: Aktualizacja do wersji 1.4 zakończona niepowodzeniem.")});
        EXPECT_EQ(dump(), before);
    }
}

// The step is called directly, without the ones before it, on a group of rows with the same type
// and language pair.
TEST_F(Chain, DocumentLanguagesAreWrittenForAGroupBeyondTheParameterLimit)
{
    load("version_2_5.sql");
    // SQLite accepts 32766 parameters in one statement by default, so 33000 rows of one group
    // cannot be named in a single list of ids.
    sql(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       "33000) INSERT INTO translation (translation_type, translation_comb) "
                       "SELECT 'Pisemne zwykłe', 'z angielskiego na polski' FROM n"));
    ASSERT_TRUE(manager().upgrade_to_version_29());
    // The 33000 new rows and the fixture's row 1 make 33001.
    EXPECT_EQ(values(QStringLiteral("select count(*) from translation where document_language = "
                                    "'angielski'")),
              QStringList{QStringLiteral("33001")});
    // Oral, refusal, an unknown pair and none: no language.
    EXPECT_EQ(values(QStringLiteral(
                  "select id || ' ' || coalesce(document_language, '-') from translation "
                  "where id <= 6 order by id")),
              (QStringList{"1 angielski", "2 -", "3 niemiecki", "4 -", "5 -", "6 -"}));
}

// Four translator rows with counters 10, 20, 30 and 40 show that the bill number is copied row by
// row. The rates 0 and empty give "tak", while 23 and null give "nie".
TEST_F(Chain, BillNumbersFollowTheInvoiceCounterAndTheVatFlagFollowsTheRate)
{
    load("version_2_0.sql");
    const struct {
        int id;
        QVariant rate;
        const char* using_vat;
    } cases[] = {
        {1, QStringLiteral("23"), "nie"},
        {2, QStringLiteral("0"), "tak"},
        {3, QString(""), "tak"},
        {4, QVariant(), "nie"},
    };
    for (const auto& c : cases) {
        // "Insert or replace" lets a case take over an id the fixture already uses.
        sql(QStringLiteral("insert or replace into translator (id, current_year, "
                           "current_invoice_number, default_VAT) values (?, 2019, ?, ?)"),
            {c.id, c.id * 10, c.rate});
    }
    ASSERT_TRUE(manager().upgrade_to_version_22());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(values(QStringLiteral("select using_VAT || ' ' || current_bill_number from "
                                        "translator where id = %1")
                             .arg(c.id)),
                  QStringList{QLatin1String(c.using_vat) + u' ' + QString::number(c.id * 10)});
    }
}

// Two stock remarks are removed, one from the start and one from further on, so both the choice of
// missing ones and their order can be seen.
TEST_F(Chain, StockRemarksMissingAreAddedInTheirOrderAndOwnOnesStay)
{
    load("version_2_0.sql");
    const QStringList& stock = db::stock_remarks();
    sql(QStringLiteral("delete from remarks where value in (?, ?)"), {stock[0], stock[4]});
    // The list is read after the deletion, so it holds the remaining stock remarks together with
    // the fixture's own.
    const QStringList kept = values(QStringLiteral("select value from remarks order by rowid"));
    ASSERT_TRUE(kept.contains(QStringLiteral("Pieczęć urzędu nieczytelna")));

    ASSERT_TRUE(manager().upgrade_to_version_21());
    // The missing remarks come after the kept ones, the earlier of the two first; nothing that was
    // there is moved or repeated.
    EXPECT_EQ(values(QStringLiteral("select value from remarks order by rowid")),
              kept + (QStringList{stock[0], stock[4]}));
}

TEST_F(Chain, ExemptionStepRunTwiceChangesNothingTheSecondTime)
{
    load("version_3_1.sql");
    const QString contract = QDir(config::templates_dir()).filePath(QStringLiteral("umowa.txt"));
    // The template uses the older placeholder with an underscore, which the step turns into the
    // form with a dot.
    testenv::writeFile(contract, "<p>{{ customer_city }}</p>\n");

    ASSERT_TRUE(manager().upgrade_to_version_32());
    EXPECT_EQ(testenv::readFile(contract), QByteArray("<p>{{ customer.city }}</p>\n"));
    EXPECT_EQ(values(QStringLiteral("select vat_exemption_basis from translator")),
              QStringList{accounting::vat_rules::DEFAULT_EXEMPTION_BASIS});

    // A basis other than the default shows whether the second run writes over a value that is
    // already set.
    const QString own = QStringLiteral("art. 43 ust. 1 pkt 18 ustawy o VAT");
    sql(QStringLiteral("update translator set vat_exemption_basis = ?"), {own});
    // Setting the file's time three days back makes a rewrite visible even if it stores the same
    // bytes; without this, two writes close together could carry the same time.
    const QDateTime old = QDateTime::currentDateTime().addDays(-3);
    {
        QFile file(contract);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(old, QFileDevice::FileModificationTime);
    }
    // The schema is kept after the first run, so a column added again or a table rebuilt by the
    // second run would show.
    const QStringList schema = values(QStringLiteral("select sql from sqlite_master"));

    ASSERT_TRUE(manager().upgrade_to_version_32());
    EXPECT_EQ(values(QStringLiteral("select sql from sqlite_master")), schema);
    EXPECT_EQ(values(QStringLiteral("select vat_exemption_basis from translator")),
              QStringList{own});
    EXPECT_EQ(QFileInfo(contract).lastModified(), old);
}

} // namespace
