// Shared main of every test program: an offscreen application object, and a
// fresh data folder for each test so that no test sees another's files.
#include "support/testenv.h"

#include "Main/browser.h"
#include "Main/dialogs.h"
#include "Main/main_entry.h"
#include "Main/messages.h"

#include <QDir>
#include <QLockFile>
#include <QThread>

#include <cstdio>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

// A box no test asked for would wait for a click that never comes.
class UnexpectedBoxes : public messages::Service {
public:
    QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                     const QString& text) override
    {
        ADD_FAILURE() << "unexpected message box: " << title.toStdString() << ": "
                      << text.toStdString();
        return QMessageBox::No;
    }
};

// Likewise a file dialog no test answered.
class UnexpectedDialogs : public dialogs::Service {
public:
    QString ask(const dialogs::Request& request) override
    {
        ADD_FAILURE() << "unexpected dialog: " << request.caption.toStdString();
        return {};
    }
    QStringList ask_files(const dialogs::Request& request) override
    {
        ask(request);
        return {};
    }
};

// Nor may a test start the desktop's browser.
class UnexpectedBrowser : public browser::Service {
public:
    bool open(const QUrl& url) override
    {
        ADD_FAILURE() << "unexpected browser: " << url.toString().toStdString();
        return true;
    }
};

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

} // namespace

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

int main(int argc, char** argv)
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
    // The program's own application object, which hands exceptions thrown in
    // slots to the program's hook.
    main_::Application app(argc, argv);
    messages::install(std::make_unique<UnexpectedBoxes>());
    dialogs::install(std::make_unique<UnexpectedDialogs>());
    browser::install(std::make_unique<UnexpectedBrowser>());
    testing::UnitTest::GetInstance()->listeners().Append(new DataFolderPerTest);
    return RUN_ALL_TESTS();
}
