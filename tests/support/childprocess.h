#pragma once

#include <QByteArray>
#include <QProcess>
#include <QString>

#include <chrono>
#include <optional>

#include <sys/resource.h>

namespace testenv {

// Whether this process is a child that a ChildTest started. A child test is
// named DISABLED_…, so that it runs only there, on its parent's data folder.
bool in_child();

// Tells the parent that the child has reached `step` (a line of its own on
// the standard output), so that it can be killed there.
void mark_step(const char* step);

// One test of the running test program, run in a child process on the data
// folder of the running test, to be ended at any moment as a power cut ends
// the program.
class ChildTest {
public:
    // `test` as GoogleTest names it: "Suite.DISABLED_Name". With
    // `addressSpace`, the child may map no more than that many bytes
    // (RLIMIT_AS), so that what it allocates beyond fails; a sanitized
    // build cannot start under such a limit and runs it without.
    explicit ChildTest(const QString& test, std::optional<rlim_t> addressSpace = std::nullopt);
    ~ChildTest();
    ChildTest(const ChildTest&) = delete;
    ChildTest& operator=(const ChildTest&) = delete;

    // Waits until the child has marked `step`; false when it ended, or took
    // longer than `timeout`, before marking it.
    bool reaches(const QByteArray& step,
                 std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Kills the child (SIGKILL) once it has marked `step`; false as for reaches.
    bool killAt(const QByteArray& step,
                std::chrono::milliseconds timeout = std::chrono::seconds(30));
    // Kills the child after `delay`; false when it had already ended.
    bool killAfter(std::chrono::milliseconds delay);
    // Waits until the child ends by itself; true when its test passed.
    bool passes(std::chrono::milliseconds timeout = std::chrono::seconds(30));

    // Everything the child wrote so far, for a failure message.
    QByteArray output();

private:
    void kill();

    QProcess process;
    QByteArray written;
};

} // namespace testenv
