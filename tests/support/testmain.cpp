#include "support/testmain.h"

#include "support/childprocess.h"
#include "support/testenv.h"

#include <QDir>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class DataFolderPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override
    {
        folder = std::make_unique<testenv::DataFolder>();
    }
    void OnTestEnd(const testing::TestInfo&) override { folder.reset(); }

private:
    std::unique_ptr<testenv::DataFolder> folder;
};

// A test can start its own program again as a helper process that holds the
// instance lock of a data folder until it is killed.
int holdLock(const QByteArray& path)
{
    QLockFile lock(QString::fromLocal8Bit(path));
    lock.setStaleLockTime(0);
    if (!lock.tryLock(1000))
        return 2;
    std::fputs("locked\n", stdout);
    std::fflush(stdout);
    for (;;)
        QThread::sleep(1);
}

} // namespace

namespace testenv {

int prepare_test_process(int& argc, char** argv)
{
    if (qEnvironmentVariableIsSet("ZEQ_TEST_HOLD_LOCK"))
        return holdLock(qgetenv("ZEQ_TEST_HOLD_LOCK"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Without a runtime folder Qt warns at every start of a test program.
    if (!qEnvironmentVariableIsSet("XDG_RUNTIME_DIR")) {
        const QByteArray runtime =
            QDir::tempPath().toLocal8Bit() + "/kwedrix-tests-" + QByteArray::number(getuid());
        mkdir(runtime.constData(), 0700);
        qputenv("XDG_RUNTIME_DIR", runtime);
    }
    // No test may reach the maker's real site or the real register of VAT
    // taxpayers: a test that wants one points its address at a server of its own.
    qputenv("ZEQ_SITE_URL", "http://127.0.0.1:9");
    qputenv("ZEQ_VAT_REGISTRY_BASE_URL", "http://127.0.0.1:9");
    testing::InitGoogleMock(&argc, argv);
    return -1;
}

int run_all_tests()
{
    // A child test works on its parent's data folder.
    if (!in_child())
        testing::UnitTest::GetInstance()->listeners().Append(new DataFolderPerTest);
    return RUN_ALL_TESTS();
}

} // namespace testenv
