#pragma once

#include "Main/logs.h"

#include <QString>
#include <QVariant>

#include <chrono>
#include <functional>
#include <map>

namespace main_ {
class MyMainWindow;
}

namespace upgrade {

QString VERSION_URL();

// Brings an older database up to the current schema step by step, and tells
// whether a newer program version has been published.
class UpdateManager {
public:
    using Step = std::function<bool()>;

    explicit UpdateManager(main_::MyMainWindow* main_window);

    void run();
    // Reads the setting and the maker's version page anew at every call.
    bool new_version_available();
    void update_current_version(double version);

    QString url;
    main_::MyMainWindow* main_window;
    // Version (in tenths, so that 2.0 and 3.3 compare exactly) to its step.
    std::map<int, Step> upgrades;
    double current_version = 0;
    QVariant check_update;

    // How long the version check waits for a connection and for each answer.
    std::chrono::milliseconds versionTimeout{3000};

private:
    logs::Logger logger{QStringLiteral("Main.upgrade.UpdateManager")};
};

// A version number as the database and the messages write it: "2.0", "3.3".
QString version_text(double version);

} // namespace upgrade
