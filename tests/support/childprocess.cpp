/*
 * Runs one test of the running test program again as a separate process and drives it from the
 * parent. The constructor starts the program's own executable with a filter naming that test, and
 * the environment variable it sets is what in_child() looks for. The child prints prefixed step
 * lines, and the parent gathers all output in `written` and searches it for them. Each way of
 * ending the child also drains its last output, so that output() can still show it.
 */
#include "support/childprocess.h"

#include "support/sanitized.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QProcessEnvironment>

#include <cstdio>
#include <stdexcept>

namespace testenv {

namespace {

constexpr char CHILD_VARIABLE[] = "ZEQ_TEST_CHILD";
constexpr char STEP_PREFIX[] = "zeq-step:";

} // namespace

bool in_child()
{
    return qEnvironmentVariableIsSet(CHILD_VARIABLE);
}

void mark_step(const char* step)
{
    // The leading line feed ends any half-written line. The flush is needed because output to a
    // pipe is buffered and would be lost with a killed child.
    std::printf("\n%s%s\n", STEP_PREFIX, step);
    std::fflush(stdout);
}

ChildTest::ChildTest(const QString& test, std::optional<rlim_t> addressSpace)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(CHILD_VARIABLE), QStringLiteral("1"));
    env.insert(QStringLiteral("ZEQ_DATA_DIR"), dataDir());
    process.setProcessEnvironment(env);
    // A sanitized child would not start under the limit.
    if (addressSpace && !SANITIZED) {
        // Runs in the child between fork and exec.
        process.setChildProcessModifier([bytes = *addressSpace] {
            const rlimit limit{bytes, bytes};
            setrlimit(RLIMIT_AS, &limit);
        });
    }
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(QCoreApplication::applicationFilePath(),
                  {QStringLiteral("--gtest_also_run_disabled_tests"),
                   QStringLiteral("--gtest_filter=") + test});
    if (!process.waitForStarted(5000))
        throw std::runtime_error("the child test did not start");
}

ChildTest::~ChildTest()
{
    kill();
}

bool ChildTest::reaches(const QByteArray& step, std::chrono::milliseconds timeout)
{
    // The closing line feed keeps step "save1" from matching "save10".
    const QByteArray line = QByteArray(STEP_PREFIX) + step + '\n';
    const QDeadlineTimer deadline(timeout);
    while (!written.contains(line)) {
        // The output is searched before the state is looked at, so a step read in the same round
        // as the child's exit still counts.
        if (process.state() == QProcess::NotRunning || deadline.hasExpired())
            return false;
        process.waitForReadyRead(static_cast<int>(std::max<qint64>(deadline.remainingTime(), 1)));
        written += process.readAll();
    }
    return true;
}

bool ChildTest::killAt(const QByteArray& step, std::chrono::milliseconds timeout)
{
    if (!reaches(step, timeout))
        return false;
    kill();
    return true;
}

bool ChildTest::killAfter(std::chrono::milliseconds delay)
{
    const bool running = !process.waitForFinished(static_cast<int>(delay.count()));
    kill();
    return running;
}

bool ChildTest::passes(std::chrono::milliseconds timeout)
{
    if (!process.waitForFinished(static_cast<int>(timeout.count())))
        kill();
    written += process.readAll();
    // The exit code is not enough: a filter that matches no test also ends with 0, so the summary
    // must count one passed test.
    return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0 &&
           written.contains("[  PASSED  ] 1 test");
}

QByteArray ChildTest::output()
{
    written += process.readAll();
    return written;
}

void ChildTest::kill()
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.kill();
    process.waitForFinished(5000);
    written += process.readAll();
}

} // namespace testenv
