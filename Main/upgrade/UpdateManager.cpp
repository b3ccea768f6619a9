/*
 * Brings the database up to the program's version, one numbered step at a time, and asks the
 * server whether a newer version exists. The constructor reads the stored version and fills the
 * table of steps; run() then executes those above that version, each in a transaction that also
 * stores the new number. The first failure ends the run, because later steps build on the tables
 * and columns of earlier ones. The version in memory moves with each finished step, so a version
 * check made after run() compares against the upgraded number.
 */
#include "Main/upgrade/UpdateManager.h"

#include "Main/accounting/vat_rules.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/http.h"
#include "Main/pycompat.h"
#include "Main/site.h"
#include "Main/utils.h"

#include <QSqlError>
#include <QSqlQuery>

namespace upgrade {

namespace {

constexpr int MAX_REDIRECTS = 10;
// The answer is a version number; a page instead is no newer version.
constexpr qsizetype MAX_VERSION_ANSWER_SIZE = 4 << 10;

// Far below the database's limit on bound values in one statement.
constexpr qsizetype IDS_PER_STATEMENT = 500;

// Dividing by ten gives the double nearest to the decimal, the same one that parsing the stored
// text gives. Step 22 thus equals a stored "2.2" exactly, and run() can compare the two without a
// tolerance.
double to_version(int tenths)
{
    return tenths / 10.0;
}

} // namespace

QString VERSION_URL()
{
    return site::version_url();
}

// One fixed decimal, so 3.0 is written "3.0" and not "3". The same text is stored in the database,
// logged and shown.
QString version_text(double version)
{
    return pycompat::format_fixed(version, 1);
}

// Queries the database, so the connection must be usable before the object is built.
UpdateManager::UpdateManager(UpdateHost* host)
    : url(VERSION_URL())
    , host(host)
    , check_update(QStringLiteral("nie"))
    , bundled_dir(config::BUNDLED_TEMPLATES_DIR)
{
    // The keys are tenths of the version number, which keeps the table's keys exact integers. A
    // new step needs a method and an entry here; without the entry run() never reaches it.
    const std::pair<int, bool (UpdateManager::*)()> steps[] = {
        {14, &UpdateManager::upgrade_to_version_14}, {15, &UpdateManager::upgrade_to_version_15},
        {16, &UpdateManager::upgrade_to_version_16}, {17, &UpdateManager::upgrade_to_version_17},
        {18, &UpdateManager::upgrade_to_version_18}, {19, &UpdateManager::upgrade_to_version_19},
        {20, &UpdateManager::upgrade_to_version_20}, {21, &UpdateManager::upgrade_to_version_21},
        {22, &UpdateManager::upgrade_to_version_22}, {23, &UpdateManager::upgrade_to_version_23},
        {24, &UpdateManager::upgrade_to_version_24}, {25, &UpdateManager::upgrade_to_version_25},
        {26, &UpdateManager::upgrade_to_version_26}, {27, &UpdateManager::upgrade_to_version_27},
        {28, &UpdateManager::upgrade_to_version_28}, {29, &UpdateManager::upgrade_to_version_29},
        {30, &UpdateManager::upgrade_to_version_30}, {31, &UpdateManager::upgrade_to_version_31},
        {32, &UpdateManager::upgrade_to_version_32}, {33, &UpdateManager::upgrade_to_version_33},
    };
    // Each closure holds this object's address, so the table is valid only for the object that
    // built it.
    for (const auto& [tenths, step] : steps)
        upgrades[tenths] = [this, step = step] { return (this->*step)(); };

    QSqlQuery query = db::exec_query(QStringLiteral("select version from translator"));
    // This also covers a database from before version 1.4: it has no version column yet, the
    // select fails, and current_version keeps its initial value.
    if (!query.next())
        return;
    const QVariant stored = query.value(0);
    const auto number = stored.isNull() ? std::nullopt : pycompat::parse_float(stored.toString());
    if (!number) {
        // Counted as the oldest version: its first step then fails on the
        // columns the database has, and says so.
        logger.error(
            QStringLiteral("Zapisana wersja bazy danych nie jest liczbą: %s"),
            {stored.isNull() ? QStringLiteral("NULL") : u'\'' + stored.toString() + u'\''});
        return;
    }
    current_version = *number;
    logger.info(QStringLiteral("Current version is %s"), {version_text(current_version)});
}

// From a stored 3.1 this runs 3.2 and then 3.3. If 3.2 fails, 3.3 is not tried and current_version
// stays at 3.1.
void UpdateManager::run()
{
    for (const auto& [tenths, step] : upgrades) {
        const double version = to_version(tenths);
        if (version <= current_version)
            continue;
        if (!run_step(version, step)) {
            host->logError(QStringLiteral("Aktualizacja do wersji ") + version_text(version) +
                           QStringLiteral(" zakończona niepowodzeniem."));
            return;
        }
        // Reached only after the commit, so the host is never told of a version that was not
        // stored.
        update_current_version(version);
    }
}

// The changes of a step and its version number are committed together. Otherwise a crash between
// the two could leave columns added under the old number, and the next run would fail on adding
// them again.
bool UpdateManager::run_step(double version, const Step& step)
{
    db::Transaction transaction;
    QString error = transaction.beginError();
    if (error.isEmpty()) {
        // The step comes before the version is stored, since step 1.4 itself creates the version
        // column. Returning here leaves the transaction without a commit.
        if (!step() || !store_version(version))
            return false;
        error = transaction.commit();
    }
    if (error.isEmpty())
        return true;
    logger.error(QStringLiteral("Aktualizacja bazy do wersji %s: %s"),
                 {version_text(version), error});
    return false;
}

// There is no WHERE clause, so every row of translator gets the number. The constructor parses
// this text at the next start.
bool UpdateManager::store_version(double version)
{
    return run_sql(QStringLiteral("update translator set version=?"), {version_text(version)},
                   version_text(version));
}

void UpdateManager::update_current_version(double version)
{
    current_version = version;
    host->logSuccess(QStringLiteral("Aktualizacja do wersji ") + version_text(version) +
                     QStringLiteral(" zakończyła się sukcesem"));
    host->showVersion(version_text(version));
}

bool UpdateManager::run_sql(const QString& sql, const QVariantList& params,
                            const std::optional<QString>& version)
{
    // Only a database error counts as failure; an UPDATE that matches no row succeeds. The version
    // serves the log message alone.
    if (!db::exec_query(sql, params).lastError().isValid())
        return true;
    logger.error(QStringLiteral("Aktualizacja bazy do wersji %s przerwana na: %s"),
                 {version.value_or(QStringLiteral("None")), sql});
    return false;
}

// Stops at the first failing statement and undoes nothing itself; statements that already ran are
// left to the transaction opened in run_step.
bool UpdateManager::run_sqls(const QStringList& sqls, const std::optional<QString>& version)
{
    for (const QString& sql : sqls) {
        if (!run_sql(sql, {}, version))
            return false;
    }
    return true;
}

// SQLite refuses to add a column that already exists, so the present columns are read first and
// only the others are added. When all exist, no statement runs and the result is true.
bool UpdateManager::add_missing_columns(const QString& table, const Columns& columns)
{
    // Table and column names cannot be bound as parameters and are joined into the SQL text, so
    // callers must pass fixed names. Field 1 of each table_info row is the column's name.
    QSqlQuery query = db::exec_query(QStringLiteral("pragma table_info(") + table + u')');
    QStringList existing;
    while (query.next())
        existing << query.value(1).toString();
    QStringList sqls;
    for (const auto& [name, type] : columns) {
        if (!existing.contains(name))
            sqls << QStringLiteral("ALTER TABLE ") + table + QStringLiteral(" ADD COLUMN '") +
                        name + QStringLiteral("' ") + type;
    }
    return run_sqls(sqls, std::nullopt);
}

// From this step on the database records its own version, in the column added here.
bool UpdateManager::upgrade_to_version_14()
{
    return run_sqls({QStringLiteral("ALTER TABLE translator ADD COLUMN 'invoice_deadline' TEXT"),
                     QStringLiteral("ALTER TABLE translator ADD COLUMN 'version' TEXT"),
                     QStringLiteral("UPDATE translator SET invoice_deadline='30'")},
                    QStringLiteral("1.4"));
}

// The "tak" set here is what check_new_version looks for, so upgraded databases check for updates
// until the setting is changed.
bool UpdateManager::upgrade_to_version_15()
{
    return run_sqls({QStringLiteral("UPDATE translator SET limit_records='200'"),
                     QStringLiteral("ALTER TABLE translator ADD COLUMN 'check_update' TEXT"),
                     QStringLiteral("UPDATE translator SET check_update='tak'")},
                    QStringLiteral("1.5"));
}

bool UpdateManager::upgrade_to_version_16()
{
    // The unit names the translation window and the templates know.
    return run_sqls(
        {QStringLiteral("ALTER TABLE translation ADD COLUMN 'count_type' TEXT default 'Stron'"),
         QStringLiteral("UPDATE translation set count_type = 'Godzin' where translation_type "
                        "LIKE '%stne%'")},
        QStringLiteral("1.6"));
}

bool UpdateManager::upgrade_to_version_17()
{
    return copy_templates();
}

// The template copy comes first; if it fails, no statement is run. The column's default gives
// existing orders one code, then the UPDATE replaces it where the type contains "stne", such as
// "Ustne".
bool UpdateManager::upgrade_to_version_18()
{
    return copy_templates() &&
           run_sqls({QStringLiteral(
                         "ALTER TABLE translation ADD COLUMN 'pkwiu' TEXT default '74.30.11.0'"),
                     QStringLiteral("UPDATE translation set pkwiu = '74.30.12.0' where "
                                    "translation_type LIKE '%stne%'")},
                    QStringLiteral("1.8"));
}

bool UpdateManager::upgrade_to_version_19()
{
    rewrite_unit_names();
    return true;
}

bool UpdateManager::upgrade_to_version_20()
{
    return copy_templates(QStringList{QStringLiteral("faktura_bez_vat.txt")});
}

bool UpdateManager::upgrade_to_version_21()
{
    return copy_templates(
               QStringList{QStringLiteral("faktura_bez_vat.txt"), QStringLiteral("faktura.txt")}) &&
           add_stock_remarks();
}

bool UpdateManager::add_stock_remarks()
{
    // The translator's own remarks stay; a stock remark is added only once.
    const QString sql = QStringLiteral("insert into remarks (value) select ? where not exists "
                                       "(select 1 from remarks where value = ?)");
    // The remark is bound twice, once as the value to insert and once for the search. Running this
    // again therefore adds nothing.
    for (const QString& remark : db::stock_remarks()) {
        if (!run_sql(sql, {remark, remark}, QStringLiteral("2.1")))
            return false;
    }
    return true;
}

// The order of the statements matters: each UPDATE fills a column added just before it. Bill
// numbering starts from the current invoice number, because the new column has no default of its
// own.
bool UpdateManager::upgrade_to_version_22()
{
    return copy_templates(
               QStringList{QStringLiteral("faktura.txt"), QStringLiteral("faktura_bez_vat.txt"),
                           QStringLiteral("instrukcja.txt"), QStringLiteral("rachunek.txt"),
                           QStringLiteral("rachunek_organ.txt"), QStringLiteral("raport.txt"),
                           QStringLiteral("umowa.txt")}) &&
           run_sqls(
               {QStringLiteral("ALTER TABLE customer ADD COLUMN 'prefix_UE' TEXT default ''"),
                QStringLiteral(
                    "ALTER TABLE customer ADD COLUMN 'payer_prefix_UE' TEXT default 'PL'"),
                QStringLiteral("ALTER TABLE translator ADD COLUMN 'accounting_provider' TEXT "
                               "default 'IFIRMA'"),
                QStringLiteral(
                    "ALTER TABLE translator ADD COLUMN 'accounting_username' TEXT default ''"),
                QStringLiteral(
                    "ALTER TABLE translator ADD COLUMN 'accounting_security_key' TEXT default ''"),
                QStringLiteral("ALTER TABLE translator ADD COLUMN 'using_VAT' TEXT default 'nie'"),
                QStringLiteral("UPDATE translator set using_VAT='tak' where default_VAT = '0' or "
                               "default_VAT = ''"),
                QStringLiteral("ALTER TABLE translator ADD COLUMN 'current_bill_number' INTEGER"),
                QStringLiteral("UPDATE translator set current_bill_number=current_invoice_number"),
                QStringLiteral(
                    "ALTER TABLE translation ADD COLUMN 'accounting_sent' TEXT default 'NIE'"),
                QStringLiteral("ALTER TABLE translation ADD COLUMN "
                               "'accounting_internal_invoice_id' TEXT default ''")},
               QStringLiteral("2.2"));
}

// The column has no default, so the UPDATE is what gives existing rows their payment type.
bool UpdateManager::upgrade_to_version_23()
{
    return run_sqls(
        {QStringLiteral("ALTER TABLE translator ADD COLUMN 'default_payment_type' TEXT"),
         QStringLiteral("UPDATE translator SET default_payment_type='przelew'")},
        QStringLiteral("2.3"));
}

bool UpdateManager::upgrade_to_version_24()
{
    return run_sqls({QStringLiteral("CREATE TABLE 'tags' (`tag`\tTEXT)"),
                     QStringLiteral("ALTER TABLE translation ADD COLUMN 'tag' TEXT")},
                    QStringLiteral("2.4"));
}

// No change to the database; returning true still makes run_step store 2.5, so the step is not
// repeated.
bool UpdateManager::upgrade_to_version_25()
{
    return true;
}

bool UpdateManager::upgrade_to_version_26()
{
    return run_sqls(
        {QStringLiteral("ALTER TABLE translator ADD COLUMN 'send_exception' TEXT default 'tak'")},
        QStringLiteral("2.6"));
}

bool UpdateManager::upgrade_to_version_27()
{
    return true;
}

bool UpdateManager::upgrade_to_version_28()
{
    return true;
}

// Fills the new column from each order's language pair. All rows are read and grouped by language
// before the first UPDATE, so the table is not changed while it is being read, and orders sharing
// a language are updated together instead of one by one.
bool UpdateManager::upgrade_to_version_29()
{
    if (!run_sqls({QStringLiteral("ALTER TABLE translation ADD COLUMN 'document_language' TEXT")},
                  QStringLiteral("2.9")))
        return false;
    QSqlQuery rows = db::exec_query(
        QStringLiteral("SELECT id, translation_comb FROM translation WHERE translation_type "
                       "LIKE 'Pisemne%' or translation_type LIKE 'Po%'"));
    if (rows.lastError().isValid())
        return false;

    // Source language (none for a pair not recognised) to its orders, in the
    // order each language first appears.
    std::vector<std::pair<std::optional<QString>, QVariantList>> groups;
    // Holds positions in groups rather than pointers, because push_back may move the elements.
    std::map<std::optional<QString>, size_t> group_of;
    while (rows.next()) {
        const auto language = utils::get_source_language(utils::as_text(rows.value(1)));
        // The current size is the position the new group will take. For a language already seen
        // try_emplace changes nothing and returns the existing entry.
        const auto [found, added] = group_of.try_emplace(language, groups.size());
        if (added)
            groups.push_back({language, {}});
        groups[found->second].second << rows.value(0);
    }

    for (const auto& [language, ids] : groups) {
        // An unrecognised pair binds an invalid QVariant, which stores NULL.
        const QVariant value = language ? QVariant(*language) : QVariant();
        // With 1200 orders in one language the passes take 500, 500 and 200 ids. Each statement
        // binds one value more than it has ids, the language coming first.
        for (qsizetype start = 0; start < ids.size(); start += IDS_PER_STATEMENT) {
            const QVariantList chunk = ids.mid(start, IDS_PER_STATEMENT);
            const QString sql =
                QStringLiteral("UPDATE translation SET document_language = ? WHERE id in (") +
                db::placeholders(chunk.size()) + u')';
            if (db::exec_query(sql, QVariantList{value} + chunk).lastError().isValid())
                return false;
        }
    }
    return true;
}

bool UpdateManager::upgrade_to_version_30()
{
    return run_sqls(
        {QStringLiteral(
            "ALTER TABLE translation ADD COLUMN 'empty_document_date' TEXT default 'NIE'")},
        QStringLiteral("3.0"));
}

bool UpdateManager::upgrade_to_version_31()
{
    return true;
}

// Can be repeated on a database that already has some of these columns, unlike the steps that use
// ALTER TABLE directly. The columns must exist before the UPDATE below refers to one of them.
bool UpdateManager::upgrade_to_version_32()
{
    const QString text = QStringLiteral("TEXT");
    if (!add_missing_columns(QStringLiteral("customer"),
                             {{QStringLiteral("accounting_external_id"), text},
                              {QStringLiteral("accounting_external_fingerprint"), text},
                              {QStringLiteral("accounting_external_provider"), text}}) ||
        !add_missing_columns(QStringLiteral("translator"),
                             {{QStringLiteral("vat_exemption_basis"), text}}))
        return false;
    // coalesce treats NULL and empty text alike, so a basis the translator has already entered is
    // kept.
    const QSqlQuery query =
        db::exec_query(QStringLiteral("UPDATE translator SET vat_exemption_basis=? WHERE "
                                      "coalesce(vat_exemption_basis, '')=''"),
                       {accounting::vat_rules::DEFAULT_EXEMPTION_BASIS});
    if (query.lastError().isValid()) {
        logger.error(QStringLiteral("Aktualizacja bazy do wersji 3.2: %s"),
                     {query.lastError().databaseText()});
        return false;
    }
    return fix_invoice_templates();
}

bool UpdateManager::upgrade_to_version_33()
{
    return true;
}

// False means that no request was started and answered will not be called. True means that the
// request went to the background and the result comes through answered.
bool UpdateManager::check_new_version(QObject* receiver, std::function<void(bool newer)> answered)
{
    QSqlQuery query = db::exec_query(QStringLiteral("select check_update from translator"));
    // Without a row the member keeps its earlier value, "nie" from the constructor, and no request
    // is sent.
    if (query.next())
        check_update = query.value(0);
    if (check_update.isNull() || check_update.toString() != u"tak")
        return false;

    http::Request request;
    request.url = QUrl(url);
    request.connectTimeout = versionTimeout;
    request.readTimeout = versionTimeout;
    request.totalTimeout = versionTimeout;
    request.maxRedirects = MAX_REDIRECTS;
    request.maxBodySize = MAX_VERSION_ANSWER_SIZE;
    // The callbacks copy the version and the logger instead of capturing this, so they do not
    // depend on the manager still existing when the answer arrives.
    http::send_in_background(
        receiver, request,
        [answered, current = current_version, logger = logger](const http::Response& response) {
            const QString body = pycompat::strip(QString::fromUtf8(response.body));
            logger.info(QStringLiteral("Latest ZEQ version: %s"), {body.left(20)});
            const auto latest = pycompat::parse_float(body);
            // Versions compare as decimal numbers: with 3.3 installed, an answer of "3.4" is newer
            // and "3.3" is not. An error status or a body that is no number reports false, as does
            // a failed request.
            answered(response.status < 400 && latest && *latest > current);
        },
        [answered](const http::HttpError&) { answered(false); });
    return true;
}

} // namespace upgrade
