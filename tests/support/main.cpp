// Shared main of every test program: an offscreen application object, and a
// fresh data folder for each test so that no test sees another's files.
#include "support/testenv.h"

#include <QApplication>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace {

class DataFolderPerTest : public testing::EmptyTestEventListener {
public:
    void OnTestStart(const testing::TestInfo&) override { folder = std::make_unique<testenv::DataFolder>(); }
    void OnTestEnd(const testing::TestInfo&) override { folder.reset(); }

private:
    std::unique_ptr<testenv::DataFolder> folder;
};

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    testing::InitGoogleMock(&argc, argv);
    QApplication app(argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new DataFolderPerTest);
    return RUN_ALL_TESTS();
}
