/*
 * Checks how the application upgrades its database step by step and how it asks its website for a
 * newer version. The upgrade tests store a version in the translator table, replace entries in the
 * manager's `upgrades` map, which is keyed by version in tenths, and compare the message boxes and
 * the version stored afterwards. The website tests point ZEQ_SITE_URL at a local server and wait
 * in the event loop for the callback of check_new_version. Opening the window runs the upgrade
 * chain of the window's own manager, so it matters whether the database is prepared before or
 * after openWindow.
 */
#include "Main/upgrade/UpdateManager.h"

#include "Main/config.h"
#include "Main/db.h"
#include "Main/main.h"

#include "support/fakehttp.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/logcapture.h"
#include "support/testenv.h"

#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using testenv::FakeHttpServer;

class UpdateManagerTest : public testenv::WindowFixture {
protected:
    void storeVersion(const char* version) { sql("update translator set version = ?", {version}); }
    QString storedVersion() { return translator("version").toString(); }

    // The answer of one version check, waited for in the event loop; none
    // when no check was started or no answer came within `limit`.
    std::optional<bool> checkVersion(main_::MyMainWindow& w, std::chrono::milliseconds limit = 2s)
    {
        // The callback writes into this local, so `limit` has to be longer than the manager's
        // versionTimeout; the answer then arrives while the variable exists. An empty result means
        // that no check was started, or that none ended in time.
        std::optional<bool> answer;
        if (!w.update_manager->check_new_version(&w, [&answer](bool newer) { answer = newer; }))
            return std::nullopt;
        (void)QTest::qWaitFor([&answer] { return answer.has_value(); }, int(limit.count()));
        return answer;
    }
};

TEST_F(UpdateManagerTest, NewDatabaseIsAtTheCurrentVersionAndNothingRuns)
{
    testenv::LogCapture capture;
    // The recorder and the log capture are set up before the window, because the version is read
    // and logged while it opens.
    testenv::MessageRecorder boxes;
    auto& w = openWindow();
    EXPECT_EQ(w.update_manager->current_version, 3.3);
    EXPECT_TRUE(capture.lines().contains(
        QStringLiteral("INFO Main.upgrade.UpdateManager: Current version is 3.3")));
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(UpdateManagerTest, StepsAfterTheStoredVersionRunInOrderEachReportedAndStored)
{
    auto& w = openWindow();
    // Stored after the window has opened, so the window's own manager has already finished at 3.3
    // and only the manager built next sees 3.0.
    storeVersion("3.0");
    upgrade::UpdateManager manager(&w);
    QStringList ran;
    // The keys are added out of order, and two are not above the stored 3.0: 25 is older and 30 is
    // equal. Only 31, 32 and 33 may run, in ascending order.
    for (int tenths : {33, 30, 31, 25, 32})
        manager.upgrades[tenths] = [&ran, tenths] {
            ran << QString::number(tenths);
            return true;
        };

    testenv::MessageRecorder boxes;
    manager.run();
    EXPECT_EQ(ran, (QStringList{"31", "32", "33"}));
    EXPECT_EQ(boxes.lines(),
              (QStringList{"Sukces: Aktualizacja do wersji 3.1 zakończyła się sukcesem",
                           "Sukces: Aktualizacja do wersji 3.2 zakończyła się sukcesem",
                           "Sukces: Aktualizacja do wersji 3.3 zakończyła się sukcesem"}));
    EXPECT_EQ(storedVersion(), QStringLiteral("3.3"));
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Kwedrix - wersja 3.3"));
}

TEST_F(UpdateManagerTest, FailedStepStopsTheChainWithOneBoxAndKeepsTheVersion)
{
    auto& w = openWindow();
    storeVersion("2.0");
    upgrade::UpdateManager manager(&w);
    bool laterRan = false;
    manager.upgrades[21] = [] { return true; };
    manager.upgrades[22] = [] { return false; };
    // Sets the flag and returns true, so if the chain wrongly went on, both the flag and an extra
    // box would show it.
    manager.upgrades[23] = [&] { return laterRan = true; };

    testenv::MessageRecorder boxes;
    manager.run();
    EXPECT_FALSE(laterRan);
    EXPECT_EQ(boxes.lines(),
              (QStringList{"Sukces: Aktualizacja do wersji 2.1 zakończyła się sukcesem",
                           "Błąd: Aktualizacja do wersji 2.2 zakończona niepowodzeniem."}));
    // Each successful step stores its own version at once, so a failure at 2.2 leaves 2.1 and not
    // the 2.0 the chain began with.
    EXPECT_EQ(storedVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(manager.current_version, 2.1);
}

TEST_F(UpdateManagerTest, DatabaseWithoutAVersionCountsAsVersionZero)
{
    {
        // The block closes this connection before the window opens the same file. The old table is
        // only renamed, and the new one has a row but no version column, so reading the version
        // fails when the query is prepared.
        db::SqliteConnection connection(config::db_path());
        connection.execute("alter table translator rename to old_translator");
        connection.execute("create table translator (id INTEGER, name TEXT)");
        connection.execute("insert into translator (id) values (1)");
    }
    testenv::LogCapture capture;
    testenv::MessageRecorder boxes;
    auto& w = openWindow();
    EXPECT_FALSE(capture.lines()
                     .filter(QStringLiteral("ERROR Main.db: Błąd przygotowania zapytania: "))
                     .isEmpty());
    // The chain began at its first step; the second needs a column this
    // table lacks.
    EXPECT_EQ(boxes.lines(),
              (QStringList{"Sukces: Aktualizacja do wersji 1.4 zakończyła się sukcesem",
                           "Błąd: Aktualizacja do wersji 1.5 zakończona niepowodzeniem."}));
    EXPECT_EQ(w.update_manager->current_version, 1.4);
}

// One answer of the website. `expected` is the verdict passed to the callback and `requested`
// tells whether the site may be asked at all; an unasked site counts as not newer.
struct VersionCase {
    const char* name;
    const char* check_update; // nullptr: no value
    FakeHttpServer::Reply reply;
    bool expected;
    bool requested;
};

// GoogleTest finds this through argument-dependent lookup, so it has to stay in the namespace of
// VersionCase; without it a failing case would be printed as raw bytes.
void PrintTo(const VersionCase& c, std::ostream* os)
{
    *os << c.name;
}

class NewVersion : public UpdateManagerTest, public testing::WithParamInterface<VersionCase> {};

TEST_P(NewVersion, IsReportedOnlyForALargerNumberOnAGoodPage)
{
    const VersionCase& c = GetParam();
    FakeHttpServer server;
    server.on("GET", "/program/version.html", c.reply);
    const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
    // Written before the window opens; a null pointer in the case becomes SQL NULL, which counts
    // as switched off.
    sql("update translator set check_update = ?",
        {c.check_update ? QVariant(c.check_update) : QVariant()});
    auto& w = openWindow();
    // Well below the 1500 ms delay of the too_slow case, and below the 2 s that checkVersion
    // waits.
    w.update_manager->versionTimeout = std::chrono::milliseconds(300);

    const std::optional<bool> answer = checkVersion(w);
    // Keeps "not asked" apart from "asked, and nothing newer", which value_or(false) on the next
    // line would merge.
    EXPECT_EQ(answer.has_value(), c.requested);
    EXPECT_EQ(answer.value_or(false), c.expected);
    EXPECT_EQ(server.requests().size(), c.requested ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, NewVersion,
    testing::Values(
        VersionCase{"newer", "tak", {200, {}, "3.4"}, true, true},
        VersionCase{"newer_with_line_end", "tak", {200, {}, " 3.4\n"}, true, true},
        VersionCase{"same", "tak", {200, {}, "3.3"}, false, true},
        VersionCase{"older", "tak", {200, {}, "3.2"}, false, true},
        VersionCase{"not_a_number", "tak", {200, {}, "<html>wersja</html>"}, false, true},
        VersionCase{"error_page", "tak", {404, {}, "4.0"}, false, true},
        VersionCase{
            "too_slow", "tak", {200, {}, "3.4", std::chrono::milliseconds(1500)}, false, true},
        VersionCase{"switched_off", "nie", {200, {}, "3.4"}, false, false},
        VersionCase{"no_setting", nullptr, {200, {}, "3.4"}, false, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UpdateManagerTest, UnreachableSiteMeansNoNewVersion)
{
    const testenv::ScopedEnv site("ZEQ_SITE_URL", QByteArray("http://127.0.0.1:") +
                                                      QByteArray::number(testenv::closedPort()));
    auto& w = openWindow();
    // A failed connection still calls back with false; an empty optional would mean that the
    // callback never came.
    EXPECT_EQ(checkVersion(w), false);
}

// Sites that would hold a waiting window: one that never answers, one that
// sends a byte now and then, one that sends it on to a silent page.
TEST_F(UpdateManagerTest, SlowSiteIsAskedWhileTheEventLoopRunsAndEndsWithinTheDeadline)
{
    // All the bodies say 9.9, which would count as newer, so false proves that the check gave up.
    // The trickling reply lasts about 60 * 100 ms = 6 s with gaps shorter than the 500 ms timeout,
    // so a timer restarted by every byte would not end it in time. After the redirect the silent
    // page has to fit into the same deadline.
    const struct {
        const char* name;
        FakeHttpServer::Reply reply;
    } cases[] = {
        {"silent", {.body = "9.9", .delay = 5s}},
        {"trickling",
         {.body = "9.9" + QByteArray(60, ' '), .bodyPieces = 60, .pieceInterval = 100ms}},
        {"redirecting", {301, {{"Location", "/gdzie-indziej"}}, ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        FakeHttpServer server;
        server.on("GET", "/program/version.html", c.reply);
        server.on("GET", "/gdzie-indziej", {.body = "9.9", .delay = 5s});
        const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
        auto& w = openWindow();
        w.update_manager->versionTimeout = 500ms;
        int ticks = 0;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&ticks] { ++ticks; });
        timer.start(20ms);
        const auto start = std::chrono::steady_clock::now();

        EXPECT_EQ(checkVersion(w), false);

        const auto took = std::chrono::steady_clock::now() - start;
        // The lower bound shows that the check really waited and did not fail at once; the upper
        // one stays far below the 5 or 6 s the replies need. In 500 ms a 20 ms timer can fire
        // about 25 times, so five ticks leave room for a slow machine.
        EXPECT_GE(took, 450ms);
        EXPECT_LT(took, 1500ms);
        EXPECT_GE(ticks, 5) << "the event loop stood still while the site was asked";
    }
}

TEST_F(UpdateManagerTest, ErrorPageIsLoggedShortened)
{
    FakeHttpServer server;
    server.on("GET", "/program/version.html",
              FakeHttpServer::Reply{500, {}, "  Wewnętrzny błąd serwera, spróbuj później  "});
    const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
    auto& w = openWindow();
    // Created after the window so that its startup lines stay out of the exact comparison. The
    // logged text is trimmed first and then cut to 20 characters, not bytes, which is why it ends
    // in "serw".
    testenv::LogCapture capture;
    EXPECT_EQ(checkVersion(w), false);
    EXPECT_EQ(capture.lines(),
              QStringList{QStringLiteral(
                  "INFO Main.upgrade.UpdateManager: Latest ZEQ version: Wewnętrzny błąd serw")});
}

} // namespace
