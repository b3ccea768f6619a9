/*
 * Checks the logging module from the formatted line to the report of an uncaught exception.
 * Records go from a Logger to a shared list of handlers, where the tests read them back either
 * from the log file or from a LogCapture. Further tests drive a RotatingFileHandler directly, put
 * several threads on one file and shut logging down in the middle of writing. The last group
 * follows an exception into its trace, its log record and the callback. As the handler list
 * outlives a single test, the fixture shuts logging down after each one.
 */
#include "Main/logs.h"

#include "support/logcapture.h"
#include "support/testenv.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <thread>

// Outside the anonymous namespace, so that the frames carry the names.
namespace trace_sample {

// Without inlining the function keeps a stack frame of its own, which the trace test looks up by
// name.
[[gnu::noinline]] void fail_deep_inside()
{
    throw std::out_of_range("głęboko");
}

[[gnu::noinline]] void wrap_the_failure()
{
    try {
        fail_deep_inside();
    } catch (...) {
        // The new exception carries the out_of_range inside it, so one failure has two throw
        // sites, and the trace must point at the deeper one.
        std::throw_with_nested(std::runtime_error("opakowanie"));
    }
}

} // namespace trace_sample

namespace {

class LogsTest : public testing::Test {
protected:
    // Runs even after a failed ASSERT, so handlers set up by one test do not write during the
    // next.
    void TearDown() override { logs::shutdown_logging(); }

    QString logFile() const { return testenv::dataDir() + QStringLiteral("/wiklor.log"); }
    QString logText() const { return QString::fromUtf8(testenv::readFile(logFile())); }
};

int ownHandlers()
{
    int count = 0;
    // Handlers set up by the module are marked as own; a LogCapture is not, which lets the tests
    // tell the two kinds apart.
    for (const auto& h : logs::handlers())
        count += h->own ? 1 : 0;
    return count;
}

TEST_F(LogsTest, LineHoldsTimeLevelLoggerAndMessage)
{
    logs::setup_logging(logFile(), false);
    logs::Logger(QStringLiteral("Main.db"))
        .info(QStringLiteral("Tworzenie bazy danych %s"), {"ąę.db"});
    // The debug record must be dropped. The pattern below is anchored at both ends without
    // multiline mode, so a second line in the file would break the match.
    logs::Logger(QStringLiteral("Main.db")).debug(QStringLiteral("niewidoczne"));

    static const QRegularExpression line(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d,\\d{3} INFO Main\\.db: "
                       "Tworzenie bazy danych ąę\\.db\\n$"));
    EXPECT_TRUE(line.match(logText()).hasMatch()) << logText().toStdString();
}

TEST_F(LogsTest, SetupTwiceKeepsOneFileAndOneConsoleHandlerAndForeignHandlersSurvive)
{
    testenv::LogCapture foreign;
    logs::setup_logging(logFile());
    logs::setup_logging(logFile());
    // A second setup has to replace the first pair. If it added another, there would be four own
    // handlers and five in all, instead of two and three with the capture.
    EXPECT_EQ(ownHandlers(), 2);
    EXPECT_EQ(logs::handlers().size(), 3u);

    logs::shutdown_logging();
    EXPECT_EQ(ownHandlers(), 0);
    ASSERT_EQ(logs::handlers().size(), 1u);

    // Shutdown removes the module's own handlers but does not silence the loggers: the foreign
    // capture still receives this record.
    logs::Logger(QStringLiteral("Main.x")).warning(QStringLiteral("po zamknięciu"));
    EXPECT_EQ(foreign.lines(), QStringList{QStringLiteral("WARNING Main.x: po zamknięciu")});
}

TEST_F(LogsTest, RecordsOutsideTheProgramTreeNeverReachTheFile)
{
    logs::setup_logging(logFile(), false);
    // The name begins with "Main" but is not a child of it. Membership needs the exact name or a
    // dot after it, so a bare prefix comparison would let this record into the file.
    logs::Logger(QStringLiteral("Mainframe")).error(QStringLiteral("obcy"));
    logs::Logger(QStringLiteral("Main")).info(QStringLiteral("własny"));
    EXPECT_FALSE(logText().contains(QStringLiteral("obcy")));
    EXPECT_TRUE(logText().contains(QStringLiteral("INFO Main: własny")));
}

TEST_F(LogsTest, ArgumentsFillPlaceholdersInOrder)
{
    testenv::LogCapture capture;
    const logs::Logger logger(QStringLiteral("Main.t"));
    logger.info(QStringLiteral("%s do %s (100%%)"), {"a", "b"});
    // Without arguments the text is not treated as a pattern, so "%%" stays doubled, while the
    // call above turns it into a single percent sign.
    logger.info(QStringLiteral("bez argumentów 100%%"));
    EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("INFO Main.t: a do b (100%)"),
                                            QStringLiteral("INFO Main.t: bez argumentów 100%%")}));
}

TEST_F(LogsTest, RecordThatWouldReachTheLimitStartsANewFile)
{
    // The file is filled before the setup, so the handler must count bytes that were already
    // there. The new line takes 40 bytes, which would bring the file to 1,000,030; the old content
    // moves whole to ".1" and the fresh file holds just the new line.
    testenv::writeFile(logFile(), QByteArray(999'990, 'x'));
    logs::setup_logging(logFile(), false);
    logs::Logger(QStringLiteral("Main")).info(QStringLiteral("nowy"));

    EXPECT_EQ(QFileInfo(logFile() + QStringLiteral(".1")).size(), 999'990);
    EXPECT_TRUE(logText().endsWith(QStringLiteral("INFO Main: nowy\n")));
    EXPECT_LT(QFileInfo(logFile()).size(), 100);
}

TEST_F(LogsTest, RecordBelowTheLimitIsAppended)
{
    // Here the line brings the file to only 900,041 bytes, so it must be appended and no backup
    // may appear.
    testenv::writeFile(logFile(), QByteArray(900'000, 'x'));
    logs::setup_logging(logFile(), false);
    logs::Logger(QStringLiteral("Main")).info(QStringLiteral("dalej"));
    EXPECT_FALSE(QFileInfo::exists(logFile() + QStringLiteral(".1")));
    EXPECT_GT(QFileInfo(logFile()).size(), 900'000);
}

TEST_F(LogsTest, RotationKeepsThreeBackupsNewestFirst)
{
    // A formatted line is about as long as the 60-byte limit, so a file has room for one record.
    // After five records the current file holds number 5, ".1" number 4 and ".3" number 2; number
    // 1 is dropped instead of moving on to ".4".
    logs::RotatingFileHandler handler(logFile(), 60, logs::LOG_BACKUPS);
    for (int i = 1; i <= 5; ++i)
        handler.handle({QDateTime::currentDateTime(),
                        logs::Level::Info,
                        QStringLiteral("Main"),
                        QStringLiteral("rekord numer %1 z tekstem").arg(i),
                        {}});
    handler.close();

    EXPECT_TRUE(logText().contains(QStringLiteral("numer 5")));
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(logFile() + QStringLiteral(".1")))
                    .contains(QStringLiteral("numer 4")));
    EXPECT_TRUE(QString::fromUtf8(testenv::readFile(logFile() + QStringLiteral(".3")))
                    .contains(QStringLiteral("numer 2")));
    EXPECT_FALSE(QFileInfo::exists(logFile() + QStringLiteral(".4")));
}

TEST_F(LogsTest, RecordsOfManyThreadsNeverInterleave)
{
    logs::setup_logging(logFile(), false);
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([t] {
            // The thread number goes into both the logger name and the message, so a line pieced
            // together from two threads can be recognised. All the output stays far below the size
            // at which the file rotates, so nothing moves to a backup.
            const logs::Logger logger(QStringLiteral("Main.w%1").arg(t));
            for (int i = 0; i < 200; ++i)
                logger.info(QStringLiteral("%s-%s-koniec"),
                            {QString::number(t), QString::number(i)});
        });
    }
    // The file is read only after every writer has finished; otherwise the count of 8 times 200
    // lines would not be settled.
    for (auto& th : threads)
        th.join();

    const QStringList lines = logText().split(u'\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1600);
    static const QRegularExpression shape(
        QStringLiteral("^\\S+ \\S+ INFO Main\\.w(\\d): (\\d)-\\d+-koniec$"));
    for (const QString& line : lines) {
        const auto m = shape.match(line);
        ASSERT_TRUE(m.hasMatch()) << line.toStdString();
        // The shape alone would accept a name from one thread with a message from another, so the
        // two captured numbers must also agree.
        EXPECT_EQ(m.captured(1), m.captured(2));
    }
}

TEST_F(LogsTest, ClosedFileHandlerWritesNothingMore)
{
    logs::RotatingFileHandler handler(logFile(), logs::MAX_LOG_BYTES, logs::LOG_BACKUPS);
    const auto record = [](const char* message) {
        return logs::Record{QDateTime::currentDateTime(),
                            logs::Level::Info,
                            QStringLiteral("Main"),
                            QString::fromUtf8(message),
                            {}};
    };
    handler.handle(record("przed"));
    handler.close();
    // A closed handler must ignore the record and not reopen the file for it.
    handler.handle(record("po"));
    EXPECT_TRUE(logText().endsWith(QStringLiteral("INFO Main: przed\n")));
    EXPECT_FALSE(logText().contains(QStringLiteral(": po")));
}

TEST_F(LogsTest, ShutdownWhileAnotherThreadLogsLeavesWholeLinesAndNoWriteAfterIt)
{
    const logs::Logger logger(QStringLiteral("Main.w"));
    // The outcome depends on timing, so the race is repeated, each round with a new file and a new
    // writer.
    for (int round = 0; round < 300; ++round) {
        SCOPED_TRACE(round);
        QFile::remove(logFile());
        logs::setup_logging(logFile(), false);
        std::atomic<int> written = 0;
        std::atomic<bool> stop = false;
        std::thread writer([&] {
            while (!stop) {
                logger.info(QStringLiteral("rekord %s"), {QString::number(written)});
                // Counted only after info() has returned, so the counter never includes a record
                // still being written.
                ++written;
            }
        });
        // Waits for 1 to 16 finished records depending on the round, which shifts the moment of
        // the shutdown and guarantees that the file is not empty.
        while (written < 1 + round % 16)
            std::this_thread::yield();
        logs::shutdown_logging();
        const qint64 sizeAtShutdown = QFileInfo(logFile()).size();
        // The record being logged at the shutdown is done once two more have been.
        const int atShutdown = written;
        // The first increment may belong to a record begun before the shutdown, but the second
        // belongs to one begun after it. A late write of either kind would therefore show up in
        // the file size.
        while (written < atShutdown + 2)
            std::this_thread::yield();
        // The writer is joined before the assertions, because a failed ASSERT returns at once and
        // destroying a joinable std::thread ends the process.
        stop = true;
        writer.join();

        ASSERT_EQ(QFileInfo(logFile()).size(), sizeAtShutdown) << "written after the close";
        const QByteArray text = testenv::readFile(logFile());
        ASSERT_TRUE(text.endsWith('\n'));
        // Each record must have both its beginning and its newline, so a line cut off by the
        // shutdown would make the two counts differ.
        ASSERT_EQ(text.count("INFO Main.w: rekord "), text.count('\n'));
    }
}

TEST_F(LogsTest, UncaughtExceptionIsLoggedCriticalThenHandedToTheCallback)
{
    testenv::LogCapture capture;
    std::vector<logs::ExceptionInfo> seen;
    // The returned hook can be called directly, so the test needs no real crash. The callback
    // copies what it receives for comparison with the logged record.
    const auto hook =
        logs::install_excepthook([&](const logs::ExceptionInfo& info) { seen.push_back(info); });

    hook(std::make_exception_ptr(std::runtime_error("coś poszło źle")));

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, logs::Level::Critical);
    EXPECT_EQ(records[0].message, QStringLiteral("Nieobsłużony wyjątek"));
    EXPECT_TRUE(records[0].trace.endsWith(QStringLiteral("std::runtime_error: coś poszło źle")));
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].kind, QStringLiteral("std::runtime_error"));
    EXPECT_EQ(seen[0].message, QStringLiteral("coś poszło źle"));
}

TEST_F(LogsTest, FailingCallbackIsLoggedAsErrorAndSwallowed)
{
    testenv::LogCapture capture;
    logs::install_excepthook([](const logs::ExceptionInfo&) { throw std::logic_error("okno"); });

    // Reaching the next statement already shows that the callback's own exception did not escape.
    // The original failure is logged first, so the callback's error is the second record.
    logs::report_uncaught(std::make_exception_ptr(std::runtime_error("pierwszy")));

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[1].level, logs::Level::Error);
    EXPECT_EQ(records[1].message, QStringLiteral("Nie udało się powiadomić o błędzie"));
    EXPECT_TRUE(records[1].trace.endsWith(QStringLiteral("std::logic_error: okno")));
}

TEST_F(LogsTest, TraceNamesTheNestedCauseFirst)
{
    std::exception_ptr error;
    try {
        try {
            throw std::out_of_range("indeks");
        } catch (...) {
            std::throw_with_nested(std::runtime_error("odczyt"));
        }
    } catch (...) {
        error = std::current_exception();
    }
    // Exactly two lines are expected: the trace built from the exception alone has no call chain
    // under it. The outer line is compared by its ending only, because its type name is the
    // wrapper made by throw_with_nested.
    const QStringList lines = logs::exception_trace(error).split(u'\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], QStringLiteral("std::out_of_range: indeks"));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(": odczyt")));
}

// The frames of the call chain that follow the heading under the error lines.
QStringList callChain(const QString& trace)
{
    const QStringList lines = trace.split(u'\n');
    // The heading must match a whole line. When it is absent indexOf gives -1, and the result is
    // empty instead of the entire trace.
    const qsizetype heading = lines.indexOf(QStringLiteral("Traceback (most recent call first):"));
    return heading < 0 ? QStringList{} : lines.mid(heading + 1);
}

TEST_F(LogsTest, UncaughtTraceNamesTheFunctionWhereTheDeepestCauseWasThrown)
{
    // Both cases end in the same deepest throw, but the nested one throws again on the way out.
    // The later throw must not replace the chain of the first.
    const struct {
        const char* name;
        void (*thrower)();
        QStringList errorLines;
    } cases[] = {
        {"thrown", trace_sample::fail_deep_inside, {"std::out_of_range: głęboko"}},
        {"nested",
         trace_sample::wrap_the_failure,
         {"std::out_of_range: głęboko", "std::_Nested_exception<std::runtime_error>: opakowanie"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::LogCapture capture;
        logs::ExceptionInfo seen;
        try {
            c.thrower();
        } catch (...) {
            logs::handle_exception(std::current_exception(),
                                   [&](const logs::ExceptionInfo& info) { seen = info; });
        }
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        // The log and the callback must get the same trace, so that what is shown agrees with what
        // is on file.
        EXPECT_EQ(records[0].trace, seen.trace);
        const QStringList lines = seen.trace.split(u'\n');
        EXPECT_EQ(lines.mid(0, c.errorLines.size()), c.errorLines) << seen.trace.toStdString();
        const QStringList chain = callChain(seen.trace);
        ASSERT_FALSE(chain.isEmpty()) << seen.trace.toStdString();
        // Error lines, one heading and the chain make up the whole trace. In the nested case that
        // is 2 + 1 + the number of frames, so a stray line in between would fail.
        EXPECT_EQ(lines.size(), c.errorLines.size() + 1 + chain.size());
        EXPECT_TRUE(chain[0].contains(QStringLiteral("(trace_sample::fail_deep_inside()+0x")))
            << seen.trace.toStdString();
        // A linker wrapping __cxa_throw gives the replacement this name. Its frame belongs to the
        // recording of the throw, so it must not appear in the chain.
        EXPECT_TRUE(chain.filter(QStringLiteral("__wrap___cxa_throw")).isEmpty());
    }
}

TEST_F(LogsTest, ExceptionNeverThrownGetsNoChainOfAnEarlierThrow)
{
    // A real throw comes first, so that there is an earlier chain which could be attached by
    // mistake.
    try {
        trace_sample::fail_deep_inside();
    } catch (const std::out_of_range&) {
    }
    logs::ExceptionInfo seen;
    logs::handle_exception(std::make_exception_ptr(std::runtime_error("bez rzutu")),
                           [&](const logs::ExceptionInfo& info) { seen = info; });
    // make_exception_ptr creates the exception without a throw of the test's own, so the exact
    // comparison allows neither a heading nor frames after the error line.
    EXPECT_EQ(seen.trace, QStringLiteral("std::runtime_error: bez rzutu"));
}

} // namespace
