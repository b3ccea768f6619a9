#pragma once

#include "Main/logs.h"

#include <QStringList>

#include <memory>
#include <mutex>
#include <vector>

namespace testenv {

// Collects the records that reach the program logger while it lives. The
// program tree logs at `level` and above, INFO as after the main window set
// it up.
class LogCapture {
public:
    explicit LogCapture(logs::Level level = logs::Level::Info);
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<logs::Record> records() const;
    // "LEVEL name: message" of each record, in order.
    QStringList lines() const;

private:
    class Handler;
    std::shared_ptr<Handler> handler;
};

} // namespace testenv
