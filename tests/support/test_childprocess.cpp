/*
 * Tests the helper that runs another test of this program in a child process. The two disabled
 * tests are the child's scripts, started by name; the enabled ones start them, wait or kill, and
 * then look at the files left in the data folder that both processes share.
 */
#include "support/childprocess.h"
#include "support/testenv.h"

#include <QFile>
#include <QThread>

#include <gtest/gtest.h>

namespace {

TEST(ChildTest, DISABLED_WritesMarksAndWaits)
{
    testenv::writeFile(testenv::dataDir() + "/first", "1");
    testenv::mark_step("first");
    // Long enough for the parent to kill the child here, before the second file is written.
    QThread::sleep(30);
    testenv::writeFile(testenv::dataDir() + "/second", "2");
}

TEST(ChildTest, DISABLED_Completes)
{
    testenv::writeFile(testenv::dataDir() + "/done", "1");
}

TEST(ChildTest, IsWaitedForAtItsStepThenKilledOnTheParentsDataFolder)
{
    testenv::ChildTest child(QStringLiteral("ChildTest.DISABLED_WritesMarksAndWaits"));
    ASSERT_TRUE(child.reaches("first")) << child.output().toStdString();
    EXPECT_TRUE(QFile::exists(testenv::dataDir() + "/first"));
    EXPECT_TRUE(child.killAfter(std::chrono::milliseconds(100))) << "it was still waiting";
    // The missing file shows that the child died before its sleep was over.
    EXPECT_FALSE(QFile::exists(testenv::dataDir() + "/second"));
}

TEST(ChildTest, IsKilledAtItsStepOnTheParentsDataFolder)
{
    testenv::ChildTest child(QStringLiteral("ChildTest.DISABLED_WritesMarksAndWaits"));
    ASSERT_TRUE(child.killAt("first")) << child.output().toStdString();
    EXPECT_TRUE(QFile::exists(testenv::dataDir() + "/first"));
    EXPECT_FALSE(QFile::exists(testenv::dataDir() + "/second"));
}

TEST(ChildTest, ThatEndsByItselfPassesAndCannotBeKilledAtAStepItNeverMarks)
{
    testenv::ChildTest done(QStringLiteral("ChildTest.DISABLED_Completes"));
    EXPECT_TRUE(done.passes()) << done.output().toStdString();
    EXPECT_TRUE(QFile::exists(testenv::dataDir() + "/done"));

    testenv::ChildTest again(QStringLiteral("ChildTest.DISABLED_Completes"));
    EXPECT_FALSE(again.killAt("never"));
    testenv::ChildTest third(QStringLiteral("ChildTest.DISABLED_Completes"));
    // The child ends without a mark, so waiting for one has to give up with false.
    EXPECT_FALSE(third.reaches("never"));
}

} // namespace
