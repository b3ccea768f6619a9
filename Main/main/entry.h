#pragma once

#include "Main/logs.h"

#include <QApplication>
#include <QLockFile>
#include <QString>

#include <memory>

// The program's entry: the instance lock, the self-check and the start.
namespace main_ {

// The instance lock "zeq.lock" of the data folder, or why it was refused.
struct InstanceLock {
    std::unique_ptr<QLockFile> lock; // held while it lives; none when refused
    QLockFile::LockError error = QLockFile::NoError;
    QString path;
};
InstanceLock acquire_instance_lock();

// The program's text when the lock is refused.
QString lock_refused_text(const InstanceLock& refused);

// The program's application object, every exception that escapes an event
// handler routed to the program's hook.
using Application = logs::ReportingApplication<QApplication>;

int smoke_test(int argc, char** argv);
// What main does once the application object exists: the data folder, the
// instance lock, the main window and the event loop. A data folder that
// cannot be prepared is shown in a box and gives 1.
int launch();
int main(int argc, char** argv);

} // namespace main_
