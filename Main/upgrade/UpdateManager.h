#pragma once

#include "Main/logs.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>

class QObject;

namespace upgrade {

QString VERSION_URL();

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

    explicit UpdateManager(UpdateHost* host);

    void run();
    // Asks the maker's version page, off the calling thread, whether a newer
    // version is published; `answered` gets the answer (false for a page
    // that cannot be read) on the thread of `receiver`, never once it is
    // gone. Reads the setting anew at every call: false, asking nothing, when
    // it switches the check off.
    bool check_new_version(QObject* receiver, std::function<void(bool newer)> answered);
    void update_current_version(double version);

    QString url;
    UpdateHost* host;
    // Version (in tenths, so that 2.0 and 3.3 compare exactly) to its step.
    std::map<int, Step> upgrades;
    double current_version = 0;
    QVariant check_update;

    // How long the version check may take in all, and so each of its waits.
    std::chrono::milliseconds versionTimeout{3000};

private:
    logs::Logger logger{QStringLiteral("Main.upgrade.UpdateManager")};
};

// A version number as the database and the messages write it: "2.0", "3.3".
QString version_text(double version);

} // namespace upgrade
