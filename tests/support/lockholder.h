#pragma once

#include <QProcess>
#include <QString>

namespace testenv {

// Another process that holds the instance lock at `path` until it is killed.
class LockHolder {
public:
    explicit LockHolder(const QString& path);
    ~LockHolder();
    LockHolder(const LockHolder&) = delete;
    LockHolder& operator=(const LockHolder&) = delete;

    // Ends the holder at once, as a crash would, leaving its lock file behind.
    void crash();

private:
    QProcess process;
};

} // namespace testenv
