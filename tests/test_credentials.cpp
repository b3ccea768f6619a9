/*
 * Checks what callers of the credential functions may count on, first with a store held in memory
 * and then with the system's own. The functions work on whichever store was installed last. A read
 * has three outcomes, found, missing and failed, and the tests insist that a store that cannot be
 * read is not taken for one without the entry. The system's store is tried in a child process
 * whose environment leads to no password service, after which the data folder is searched for the
 * secret.
 */
#include "Main/credentials.h"

#include "support/childprocess.h"
#include "support/memorycredentials.h"
#include "support/testenv.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

using testenv::MemoryCredentials;

// Holds Polish letters, a euro sign and a character of two storage units, so a store that loses
// anything outside ASCII fails the comparison.
const QString SECRET = QStringLiteral("klucz-żółw-€-\U0001F511-7f3c9a");

// Works as a pair with the next test, which expects the entry written here to be gone. That is
// proved only when both run in one process, in this order.
TEST(Credentials, EachTestStartsWithAnEmptyStore)
{
    EXPECT_TRUE(testenv::passwordStore().entries().isEmpty());
    // Left behind for whichever test runs next in a plain run of the program.
    EXPECT_TRUE(credentials::write(QStringLiteral("left-behind"), SECRET).ok());
}

TEST(Credentials, MemoryStoreKeepsEachNameApart)
{
    const QString first = QStringLiteral("pierwszy");
    const QString second = QStringLiteral("drugi");
    EXPECT_TRUE(credentials::read(first).missing());
    EXPECT_TRUE(credentials::read(QStringLiteral("left-behind")).missing());

    ASSERT_TRUE(credentials::write(first, SECRET).ok());
    ASSERT_TRUE(credentials::write(second, QStringLiteral("inny")).ok());
    ASSERT_TRUE(credentials::write(first, SECRET + u'2').ok());
    const credentials::Secret read = credentials::read(first);
    ASSERT_TRUE(read.found());
    EXPECT_EQ(read.value(), SECRET + u'2');
    EXPECT_TRUE(read.reason().isEmpty());

    ASSERT_TRUE(credentials::remove(first).ok());
    EXPECT_TRUE(credentials::read(first).missing());
    EXPECT_TRUE(credentials::remove(first).ok()) << "removing what is gone succeeds";
    EXPECT_EQ(credentials::read(second).value(), QStringLiteral("inny"));
    EXPECT_EQ(testenv::passwordStore().entries(),
              (QMap<QString, QString>{{second, QStringLiteral("inny")}}));
}

TEST(Credentials, AFailingOperationGivesItsReasonAndChangesNothing)
{
    enum class Failing { Write, Read, Remove };
    const struct {
        const char* name;
        void (MemoryCredentials::*make_fail)(const QString&);
        Failing failing;
    } cases[] = {
        {"refused writes", &MemoryCredentials::refuseWrites, Failing::Write},
        {"failed reads", &MemoryCredentials::failReads, Failing::Read},
        {"refused removals", &MemoryCredentials::refuseRemovals, Failing::Remove},
    };
    const QString reason = QStringLiteral("Magazyn haseł jest zablokowany.");
    const QString stored = QStringLiteral("zapisany");
    const QString added = QStringLiteral("nowy");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryCredentials store;
        // The functions reach this store until the previous one is put back at the end of the loop
        // body, which has to happen before the local store is destroyed. The checks in between are
        // EXPECTs, so a failed one does not skip the restoring.
        auto previous = credentials::install(store.store());
        // Put in before the failure is switched on, so that there is something to read and to
        // remove.
        store.put(stored, QStringLiteral("stary"));
        (store.*c.make_fail)(reason);

        const credentials::Outcome written = credentials::write(added, SECRET);
        const credentials::Secret read = credentials::read(stored);
        const credentials::Secret unknown = credentials::read(QStringLiteral("nieznany"));
        const credentials::Outcome removed = credentials::remove(stored);

        const auto reasonIf = [&](Failing failing) {
            return c.failing == failing ? reason : QString();
        };
        EXPECT_EQ(written.ok(), c.failing != Failing::Write);
        EXPECT_EQ(written.reason(), reasonIf(Failing::Write));
        EXPECT_EQ(read.failed(), c.failing == Failing::Read);
        EXPECT_EQ(read.reason(), reasonIf(Failing::Read));
        EXPECT_EQ(read.value(), c.failing == Failing::Read ? QString() : QStringLiteral("stary"));
        EXPECT_EQ(unknown.failed(), c.failing == Failing::Read)
            << "an unreadable store must not read as an empty one";
        EXPECT_EQ(removed.ok(), c.failing != Failing::Remove);
        EXPECT_EQ(removed.reason(), reasonIf(Failing::Remove));
        // The contents are checked too: the new entry is absent only where writes are refused, and
        // the old one remains only where removals are.
        EXPECT_EQ(store.entries().contains(added), c.failing != Failing::Write);
        EXPECT_EQ(store.entries().contains(stored), c.failing == Failing::Remove);
        credentials::install(std::move(previous));
    }
}

// The child's data folder holds a home of its own, so that any file the
// library might write instead of the password service is found there.
QString childHome()
{
    return testenv::dataDir() + QStringLiteral("/home");
}

// The DISABLED_ prefix keeps this out of ordinary runs; the next test starts it by name in a child
// process, with the environment it needs already set.
TEST(Credentials, DISABLED_SystemStoreWithoutASessionBus)
{
    credentials::install(credentials::system_store());
    QElapsedTimer timer;
    timer.start();
    const credentials::Outcome written = credentials::write(QStringLiteral("wpis"), SECRET);
    const qint64 elapsed = timer.elapsed();
    EXPECT_FALSE(written.ok());
    EXPECT_LT(elapsed, 5000) << "a write without a password service should fail at once";
    EXPECT_FALSE(written.reason().isEmpty());
    EXPECT_TRUE(written.reason().endsWith(u'.')) << written.reason().toStdString();
    std::printf("write refused in %lld ms: %s\n", elapsed, written.reason().toUtf8().constData());

    const credentials::Secret read = credentials::read(QStringLiteral("wpis"));
    EXPECT_TRUE(read.failed()) << "an unreachable store must not read as an empty one";
    EXPECT_FALSE(read.reason().isEmpty());
    EXPECT_FALSE(credentials::remove(QStringLiteral("wpis")).ok());
}

TEST(Credentials, SystemStoreFailsPromptlyWithoutASessionBusAndWritesNoFile)
{
    ASSERT_TRUE(QDir().mkpath(childHome()));
    // These must be set before the child starts, as it inherits them. With the XDG variables
    // unset, their usual defaults lie under HOME, inside the folder searched below.
    const testenv::ScopedEnv bus("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent");
    const testenv::ScopedEnv home("HOME", childHome().toUtf8());
    const testenv::ScopedEnv config("XDG_CONFIG_HOME", std::nullopt);
    const testenv::ScopedEnv data("XDG_DATA_HOME", std::nullopt);
    const testenv::ScopedEnv cache("XDG_CACHE_HOME", std::nullopt);
    testenv::ChildTest child(QStringLiteral("Credentials.DISABLED_SystemStoreWithoutASessionBus"));
    ASSERT_TRUE(child.passes()) << child.output().toStdString();

    // Hidden entries are included because settings and data in a home folder usually lie under
    // names with a leading dot.
    QDirIterator files(testenv::dataDir(), QDir::Files | QDir::Hidden,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        EXPECT_FALSE(testenv::readFile(path).contains(SECRET.toUtf8())) << path.toStdString();
    }
}

} // namespace
