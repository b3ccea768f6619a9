#pragma once

#include "Main/logs.h"

#include <QString>
#include <QVariant>

#include <QStringList>

#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

class QObject;

namespace upgrade {

QString VERSION_URL();

// Fragments of older default templates that step 3.2 mends in the user's
// copies, each line ending with "\n".
extern const QString TAG_PLACEHOLDER;
extern const QString OLD_EXEMPTION_NOTE;
extern const QString EXEMPTION_NOTE;

// (old text, new text), applied in order.
using Replacements = std::vector<std::pair<QString, QString>>;
// Template file name to its replacements, in the order the files are fixed.
extern const std::vector<std::pair<QString, Replacements>> TEMPLATE_FIXES;

// What the upgrade chain needs of the window it reports to.
class UpdateHost {
public:
    virtual ~UpdateHost() = default;
    // Each writes the text to the log and shows it in a box.
    virtual void logError(const QString& message) = 0;
    virtual void logSuccess(const QString& message) = 0;
    // Shows the schema version the database has reached.
    virtual void showVersion(const QString& version) = 0;
};

// Brings an older database up to the current schema step by step, and tells
// whether a newer program version has been published.
class UpdateManager {
public:
    using Step = std::function<bool()>;
    // Column name to its declared type, in the order they are added.
    using Columns = std::vector<std::pair<QString, QString>>;

    explicit UpdateManager(UpdateHost* host);
    // Its steps are bound to it.
    UpdateManager(const UpdateManager&) = delete;
    UpdateManager& operator=(const UpdateManager&) = delete;

    // Each step with its version write runs in one transaction, so a step
    // that fails leaves the database as it was and runs whole next time.
    void run();
    // Asks the maker's version page, off the calling thread, whether a newer
    // version is published; `answered` gets the answer (false for a page
    // that cannot be read) on the thread of `receiver`, never once it is
    // gone. Reads the setting anew at every call: false, asking nothing, when
    // it switches the check off.
    bool check_new_version(QObject* receiver, std::function<void(bool newer)> answered);
    // Takes the version the database has reached and reports it.
    void update_current_version(double version);

    // Runs each statement in turn; false at the first that fails.
    bool run_sqls(const QStringList& sqls, const std::optional<QString>& version);
    bool add_missing_columns(const QString& table, const Columns& columns);

    // Copies the named bundled templates, or all of them, over the user's;
    // a copy the user edited is kept in a dated folder first.
    bool copy_templates(const std::optional<QStringList>& file_names = std::nullopt);
    bool fix_invoice_templates();
    void rewrite_unit_names();

    bool upgrade_to_version_14();
    bool upgrade_to_version_15();
    bool upgrade_to_version_16();
    bool upgrade_to_version_17();
    bool upgrade_to_version_18();
    bool upgrade_to_version_19();
    bool upgrade_to_version_20();
    bool upgrade_to_version_21();
    bool upgrade_to_version_22();
    bool upgrade_to_version_23();
    bool upgrade_to_version_24();
    bool upgrade_to_version_25();
    bool upgrade_to_version_26();
    bool upgrade_to_version_27();
    bool upgrade_to_version_28();
    bool upgrade_to_version_29();
    bool upgrade_to_version_30();
    bool upgrade_to_version_31();
    bool upgrade_to_version_32();
    bool upgrade_to_version_33();

    QString url;
    UpdateHost* host;
    // Version (in tenths, so that 2.0 and 3.3 compare exactly) to its step.
    std::map<int, Step> upgrades;
    double current_version = 0;
    QVariant check_update;
    // Where copy_templates takes the default templates from.
    QString bundled_dir;

    // How long the version check may take in all, and so each of its waits.
    std::chrono::milliseconds versionTimeout{3000};

private:
    bool run_step(double version, const Step& step);
    bool store_version(double version);
    bool run_sql(const QString& sql, const QVariantList& params,
                 const std::optional<QString>& version);
    bool add_stock_remarks();

    logs::Logger logger{QStringLiteral("Main.upgrade.UpdateManager")};
};

// A version number as the database and the messages write it: "2.0", "3.3".
QString version_text(double version);

} // namespace upgrade
