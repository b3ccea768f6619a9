/*
 * Starts this same test executable again as a child, told through an environment variable which
 * lock to hold, and kills it on crash() or destruction.
 */
#include "support/lockholder.h"

#include <QCoreApplication>
#include <QProcessEnvironment>

#include <stdexcept>

namespace testenv {

LockHolder::LockHolder(const QString& path)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("ZEQ_TEST_HOLD_LOCK"), path);
    process.setProcessEnvironment(env);
    process.start(QCoreApplication::applicationFilePath(), {});
    // Returning only after the child reports "locked" means that a test never races it for the
    // lock.
    if (!process.waitForStarted(5000) || !process.waitForReadyRead(5000) ||
        !process.readAll().startsWith("locked"))
        throw std::runtime_error("the lock holder did not take the lock");
}

LockHolder::~LockHolder()
{
    crash();
}

void LockHolder::crash()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    // Waits so that the killed process is gone before the caller looks at the lock.
    process.waitForFinished(5000);
}

} // namespace testenv
