/*
 * Collects log records in a handler shared with the logger, from construction until the destructor
 * removes it. A mutex guards the records, so threads may log while a test reads.
 */
#include "support/logcapture.h"

namespace testenv {

class LogCapture::Handler : public logs::Handler {
public:
    std::vector<logs::Record> records() const
    {
        const std::lock_guard lock(mutex);
        // The copy is made under the lock, so the caller can go through it while more records
        // arrive.
        return stored;
    }

    // Keeps the whole record, from which lines() later takes level, name and message; write() gets
    // only text and stays empty.
    void handle(const logs::Record& record) override
    {
        const std::lock_guard lock(mutex);
        stored.push_back(record);
    }

protected:
    void write(const QString&) override {}

private:
    mutable std::mutex mutex;
    std::vector<logs::Record> stored;
};

LogCapture::LogCapture(logs::Level level)
    : handler(std::make_shared<Handler>())
{
    logs::set_level(level);
    logs::add_handler(handler);
}

LogCapture::~LogCapture()
{
    logs::remove_handler(handler);
}

std::vector<logs::Record> LogCapture::records() const
{
    return handler->records();
}

QStringList LogCapture::lines() const
{
    QStringList out;
    for (const auto& r : records())
        out << logs::level_name(r.level) + u' ' + r.name + QStringLiteral(": ") + r.message;
    return out;
}

} // namespace testenv
