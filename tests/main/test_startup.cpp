/*
 * Tests what the main window does around startup: the backup reminder, the first-run welcome, the
 * question about a new version, the change of year with its numbering, and the recovery of a
 * database left behind by a restore. State is prepared in the translator row, the data folder, the
 * clock or a local HTTP server, and then a check is called on an opened window while a recorder
 * catches the message boxes. Opening the window settles what happens with a missing database;
 * start() then runs the checks in sequence and clears up leftovers.
 */
#include "Main/main.h"

#include "Main/MyLanguages.h"
#include "Main/MySettings.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/fsutil.h"
#include "Main/upgrade/UpdateManager.h"

#include "support/databasefiles.h"
#include "support/fakehttp.h"
#include "support/fixedclock.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/urlcatcher.h"
#include "support/gui/windowfixture.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QMap>
#include <QSqlQuery>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

using main_::MyMainWindow;

using StartupTest = testenv::WindowFixture;

TEST_F(StartupTest, FirstBackupCheckOnlyRecordsToday)
{
    const testenv::FixedClock clock(QDate(2024, 12, 31));
    sql("update translator set backup_freq = 'Codziennie', backup_type = 'Automatyczny'");
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    // This test sets no last_backup, so there is no date to count from: the check stores today's
    // and asks nothing.
    w.checkBackup();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("2024-12-31"));
}

TEST_F(StartupTest, DueBackupIsAskedForQuotingTheStoredText)
{
    sql("update translator set backup_freq = 'Co tydzień', backup_type = 'Zwykły', last_backup = "
        "'dawno temu'");
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    // Text that is not a date counts as overdue and is quoted unchanged in the question. The
    // recorder has been given no answer, and the stored text stays, so asking alone does not move
    // the date.
    w.checkBackup();
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral(
                  ": Ostatnia kopia bezpieczeństwa bazy danych wykonana była dawno temu.\n"
                  "Czy chcesz teraz stworzyć nową kopię bezpieczeństwa?")});
    EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("dawno temu"));
}

TEST_F(StartupTest, BackupNotYetDueAsksNothing)
{
    // No clock is fixed here, so SQLite has to supply the local date; without 'localtime' it would
    // give the UTC day, which can differ from the local one near midnight.
    sql("update translator set backup_freq = 'Codziennie', backup_type = 'Zwykły', last_backup = "
        "date('now', 'localtime')");
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    w.checkBackup();
    EXPECT_TRUE(boxes.boxes().isEmpty());
}

TEST_F(StartupTest, BackupIsAskedForOnceItsPeriodHasPassedAcrossTheYearsEnd)
{
    // A daily backup of 2024-12-31 is zero days old on the same day and one day old on 2025-01-01,
    // although month and year change in between.
    const struct {
        QDate today;
        const char* type;
        bool asked;
    } cases[] = {
        {QDate(2024, 12, 31), "Zwykły", false},
        {QDate(2025, 1, 1), "Zwykły", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.today.toString(Qt::ISODate).toStdString() + " " + c.type);
        const testenv::FixedClock clock(c.today);
        sql("update translator set backup_freq = 'Codziennie', last_backup = '2024-12-31', "
            "backup_type = ?",
            {QString::fromUtf8(c.type)});
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        w.checkBackup();
        EXPECT_EQ(boxes.boxes().size(), c.asked ? 1 : 0);
    }
}

TEST_F(StartupTest, FirstRunWelcomesUntilANameIsSaved)
{
    const testenv::ScopedEnv site("ZEQ_SITE_URL", QByteArray("https://strona.example"));
    // No name and a name of blanks both count as a first run; a real name ends it.
    for (const QVariant& name :
         {QVariant(), QVariant(QStringLiteral("   ")), QVariant(QStringLiteral("Anna Nowak"))}) {
        SCOPED_TRACE(name.toString().toStdString());
        sql("update translator set name = ?", {name});
        auto& w = openWindow();
        w.show();
        testenv::MessageRecorder boxes;
        const bool welcomed = w.welcomeFirstRun();
        EXPECT_EQ(welcomed, name.toString().trimmed().isEmpty());
        // The settings and the language pairs open beside the main window.
        EXPECT_EQ(w.settings != nullptr, welcomed);
        EXPECT_EQ(w.languagesSettings != nullptr, welcomed);
        EXPECT_FALSE(w.isMinimized());
        if (welcomed) {
            EXPECT_TRUE(w.settings->isVisible());
            EXPECT_TRUE(w.languagesSettings->isVisible());
            ASSERT_EQ(boxes.boxes().size(), 1);
            EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Information);
            EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Witamy"));
            EXPECT_EQ(boxes.boxes()[0].parent, &w);
            EXPECT_TRUE(boxes.boxes()[0].text.startsWith(
                QStringLiteral("Dziękujemy za korzystanie z programu Kwedrix.")));
            EXPECT_TRUE(boxes.boxes()[0].text.endsWith(QStringLiteral(
                "W razie pytań prosimy o kontakt: https://strona.example/program/kontakt.html")));
        } else {
            EXPECT_TRUE(boxes.boxes().isEmpty());
        }
    }
}

TEST_F(StartupTest, NewerVersionOffersTheDownloadPageWhenTheAnswerComes)
{
    testenv::FakeHttpServer server;
    server.on("GET", "/program/version.html", testenv::FakeHttpServer::Reply{200, {}, "3.4"});
    const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
    testenv::UrlCatcher browser;
    auto& w = openWindow();
    w.show();
    for (bool yes : {false, true}) {
        testenv::MessageRecorder boxes;
        boxes.answer(yes);
        w.check_for_update();
        // The answer is handled in the event loop, which the test does not run until qWaitFor
        // below; a box already here would mean the check blocked.
        EXPECT_TRUE(boxes.boxes().isEmpty()) << "the window waited for the site";
        EXPECT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().isEmpty(); }, 2000));
        EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral(
                                     ": Nowa wersja jest dostępna. Czy chcesz ją teraz pobrać?")});
    }
    EXPECT_EQ(browser.opened, QList<QUrl>{server.url(QStringLiteral("/program/pobierz.html"))});
}

TEST_F(StartupTest, VersionAnswerAfterTheWindowClosedShowsNothing)
{
    testenv::FakeHttpServer server;
    // The answer takes 300 ms and the test waits 600 ms, so it is due after the window has been
    // closed or destroyed.
    server.on("GET", "/program/version.html", {.body = "9.9", .delay = 300ms});
    const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
    for (bool destroyed : {false, true}) {
        SCOPED_TRACE(destroyed ? "destroyed" : "closed");
        auto& w = openWindow();
        w.show();
        testenv::MessageRecorder boxes;
        w.check_for_update();
        if (destroyed) {
            w.closeConnection();
            window.reset();
        } else {
            w.close();
        }
        QTest::qWait(600);
        EXPECT_TRUE(boxes.boxes().isEmpty());
    }
    // Two requests prove that both rounds did ask the site, so the missing boxes are not due to a
    // check that did not run.
    EXPECT_EQ(server.requests().size(), 2);
}

TEST_F(StartupTest, TheYearChangesOnTheFirstOfJanuaryAndNumberingRestarts)
{
    sql("update translator set current_year = 2024, current_repository_number = 57");
    sql("insert into translation (skorvenal_id) values ('56/2024')");
    {
        // The block ends the first fixed clock before the second is set. The prepared yes would
        // change the year if the question came a day early, so finding 2024 still stored means
        // something.
        const testenv::FixedClock clock(QDate(2024, 12, 31));
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        boxes.answer(true);
        w.check_year_change();
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_EQ(translator("current_year").toInt(), 2024);
    }
    const testenv::FixedClock clock(QDate(2025, 1, 1));
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    boxes.answer(true);
    // No entry is numbered for 2025, so counting restarts at 1 and neither the stored 57 nor
    // 56/2024 matters.
    w.check_year_change();
    EXPECT_EQ(boxes.lines(),
              (QStringList{
                  QStringLiteral(": Aktualny 2025 rok jest inny niż ustawiony w programie 2024.\n"
                                 "Czy chcesz teraz zaktualizować rok i ustawić następny numer "
                                 "wendolium na 1?"),
                  QStringLiteral("Sukces: Rok został zaktualizowany na 2025, a aktualny numer "
                                 "wendolium ustawiony na 1")}));
    EXPECT_EQ(translator("current_year").toInt(), 2025);
    EXPECT_EQ(translator("current_repository_number").toInt(), 1);
}

TEST_F(StartupTest, YearBackIntoAYearWithEntriesContinuesAfterTheHighestNumber)
{
    // The clock set back from the new year to the 31st of December.
    const testenv::FixedClock clock(QDate(2024, 12, 31));
    const int year = 2024;
    sql("update translator set current_year = ?, current_repository_number = 3", {year + 1});
    // The numbers of 2024 alone count: the highest of 9 and 12 gives 13. The entries 2/2025 and
    // 40/2023 and the stored 3 are passed over. Compared as text, 9 would beat 12 and the result
    // would be 10.
    for (const QString& number :
         {QStringLiteral("9/%1").arg(year), QStringLiteral("12/%1").arg(year),
          QStringLiteral("2/%1").arg(year + 1), QStringLiteral("40/%1").arg(year - 1)})
        sql("insert into translation (skorvenal_id) values (?)", {number});
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    boxes.answer(true);
    w.check_year_change();
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(QStringLiteral("następny numer wendolium na 13?")));
    EXPECT_TRUE(boxes.boxes()[1].text.endsWith(QStringLiteral("ustawiony na 13")));
    EXPECT_EQ(translator("current_repository_number").toInt(), 13);
}

TEST_F(StartupTest, DeclinedOrFailedYearChangeWritesNothingAndShowsNoSuccess)
{
    sql("update translator set current_year = 0");
    auto& w = openWindow();
    {
        // Without a prepared answer the question counts as declined and no second box follows. A
        // stored year of 0 is compared like another year.
        testenv::MessageRecorder boxes;
        w.check_year_change();
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("ustawiony w programie 0.")));
    }
    // The trigger makes a later update of translator fail, so it has to come after the setup. Its
    // message is what the critical box shows in place of the success notice.
    db::exec_query(QStringLiteral("create trigger blokada before update on translator begin select "
                                  "raise(abort, 'zablokowane'); end"));
    testenv::MessageRecorder boxes;
    boxes.answer(true);
    w.check_year_change();
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[1].kind, messages::Kind::Critical);
    EXPECT_EQ(boxes.boxes()[1].text, QStringLiteral("zablokowane"));
    EXPECT_EQ(translator("current_year").toInt(), 0);
}

TEST_F(StartupTest, StartRunsTheChecksInOrderWithTheVersionAnswerLast)
{
    testenv::FakeHttpServer server;
    // The answer is held back for one second, so it arrives after the three local checks and
    // leaves room to prove that start() returned within 500 ms.
    server.on("GET", "/program/version.html", {.body = "9.0", .delay = 1s});
    const testenv::ScopedEnv site("ZEQ_SITE_URL", server.url(QString()).toString().toUtf8());
    // A backup from 2000 and a year of 1999 make both checks ask against the fixed 2025-01-01;
    // together with the welcome and the version that gives four boxes.
    sql("update translator set current_year = 1999, backup_freq = 'Codziennie', last_backup = "
        "'2000-01-01'");
    const testenv::FixedClock clock(QDate(2025, 1, 1));
    auto& w = openWindow();
    ASSERT_FALSE(w.isVisible());
    testenv::MessageRecorder boxes;
    QElapsedTimer timer;
    timer.start();
    w.start();
    EXPECT_LT(timer.elapsed(), 500) << "start waited for the site";
    EXPECT_TRUE(w.isVisible());
    EXPECT_TRUE(QTest::qWaitFor([&] { return boxes.boxes().size() == 4; }, 3000));
    QStringList titles;
    for (const auto& box : boxes.boxes())
        titles << box.title + u'|' + box.text.left(12);
    EXPECT_EQ(titles, (QStringList{"Witamy|Dziękujemy z", "|Ostatnia kop", "|Aktualny 202",
                                   "|Nowa wersja "}));
    EXPECT_TRUE(w.isMaximized());
}

// Every file of the data folder with its bytes, but the log, which the start
// writes as it goes.
QMap<QString, QByteArray> dataFolder()
{
    QMap<QString, QByteArray> files;
    const QDir folder(testenv::dataDir());
    // Subfolders are not entered, so changes inside them would go unnoticed; hidden files are
    // named because entryList() leaves them out otherwise.
    for (const QString& name : folder.entryList(QDir::Files | QDir::Hidden))
        if (name != QStringLiteral("wiklor.log"))
            files[name] = testenv::readFile(folder.filePath(name));
    return files;
}

// In place of the message boxes while it lives: notes each box with the data
// folder as it is when the box is shown, and answers every question alike.
class FolderAtEachBox : public messages::Service {
public:
    explicit FolderAtEachBox(bool yes)
        : yes(yes)
    {
    }

    // The folder is read before the answer is returned, so it shows the state before the caller
    // acts on it. boxes and folders grow together: the same index belongs to the same box.
    QMessageBox::StandardButton show(messages::Kind kind, QWidget*, const QString& title,
                                     const QString& text) override
    {
        boxes << title + QStringLiteral(": ") + text;
        folders << dataFolder();
        if (kind != messages::Kind::Question)
            return QMessageBox::Ok;
        return yes ? QMessageBox::Yes : QMessageBox::No;
    }

    const bool yes;
    QStringList boxes;
    QList<QMap<QString, QByteArray>> folders;
};

// Swaps the message service for a scope and puts the previous one back at its end, also when an
// ASSERT leaves the test early. Copying is barred because two objects would both try to restore
// it.
class Installed {
public:
    explicit Installed(std::unique_ptr<messages::Service> service)
        : previous(messages::install(std::move(service)))
    {
    }
    ~Installed() { messages::install(std::move(previous)); }
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

private:
    std::unique_ptr<messages::Service> previous;
};

// A database of the program left at `path`, last written on 31.01.2025 at 9:05.
void leaveCopy(const QString& path)
{
    testenv::makeDatabase(path, {QStringLiteral("odłożone zlecenie")});
    QFile file(path);
    // ReadWrite keeps the contents, where WriteOnly alone would empty the file. The time is set
    // last because writing the database would change it again.
    file.open(QIODevice::ReadWrite);
    file.setFileTime(QDateTime(QDate(2025, 1, 31), QTime(9, 5)), QFileDevice::FileModificationTime);
}

TEST_F(StartupTest, MissingDatabaseWithACopyLeftByARestoreAsksBeforeTouchingAnything)
{
    const QString live = config::db_path();
    for (const bool temporary : {false, true}) {
        for (const bool yes : {true, false}) {
            SCOPED_TRACE(std::string(temporary ? "temporary copy" : "set aside") +
                         (yes ? ", put back" : ", new database"));
            QDir(testenv::dataDir()).removeRecursively();
            QDir().mkpath(testenv::dataDir());
            const QString copy = temporary ? fsutil::temporary_name_for(live)
                                           : live + QStringLiteral("_20250131_090512");
            leaveCopy(copy);
            // Called before the snapshot, so that what it puts in the folder is not taken for a
            // change made while the window opens.
            config::ensure_data_dir(bundled.path());
            const QMap<QString, QByteArray> before = dataFolder();
            // The raw pointer is kept for reading the notes; ownership goes to the installed
            // service, so it is meant for use while recorder lives.
            auto* boxes = new FolderAtEachBox(yes);
            const Installed recorder{std::unique_ptr<messages::Service>(boxes)};

            auto& w = openWindow();

            EXPECT_EQ(
                boxes->boxes,
                QStringList{QStringLiteral(": Nie znaleziono bazy danych programu, ale w folderze "
                                           "danych jest jej kopia odłożona przy przywracaniu: ") +
                            QFileInfo(copy).fileName() +
                            QStringLiteral(" z 31.01.2025 09:05. Czy przywrócić tę kopię? Wybierz "
                                           "„Nie”, aby zacząć z nową, pustą bazą danych.")});
            ASSERT_FALSE(boxes->folders.isEmpty());
            // Equal folders mean that opening the window had neither created a database nor moved
            // the copy by the time it asked.
            EXPECT_EQ(boxes->folders[0], before);
            EXPECT_FALSE(w.failed());
            w.closeConnection();
            if (yes) {
                // Saying yes moves the copy into place, so its own name is gone; saying no leaves
                // its bytes untouched beside a new database without documents.
                EXPECT_EQ(testenv::documents(live),
                          QStringList{QStringLiteral("odłożone zlecenie")});
                EXPECT_FALSE(QFileInfo::exists(copy));
            } else {
                EXPECT_EQ(testenv::documents(live), QStringList());
                EXPECT_EQ(testenv::readFile(copy), before[QFileInfo(copy).fileName()]);
            }
        }
    }
}

TEST_F(StartupTest, StartRemovesWhatKilledRestoresLeftOnceTheDatabaseIsDecidedOn)
{
    const QString live = config::db_path();
    QFile::remove(live);
    // A copy killed part-way fails the restore's check: it is not offered.
    const QString killed = fsutil::temporary_name_for(live);
    testenv::damage(killed);
    testenv::writeFile(killed + QStringLiteral("-journal"), "resztki");
    // This name also begins with the database's file name, so the clean-up must not go by that
    // beginning alone.
    const QString userFile = live + QStringLiteral(".tmp-Notatki");
    testenv::writeFile(userFile, "notatki");

    testenv::MessageRecorder boxes;
    auto& w = openWindow();
    EXPECT_TRUE(boxes.boxes().isEmpty());
    EXPECT_TRUE(QFileInfo::exists(killed)) << "removed before the start was decided on";

    // Opening the window left the leftovers alone; start() is what removes the copy and its
    // journal, and the new database stays without documents.
    w.start();
    EXPECT_FALSE(QFileInfo::exists(killed));
    EXPECT_FALSE(QFileInfo::exists(killed + QStringLiteral("-journal")));
    EXPECT_EQ(testenv::readFile(userFile), QByteArray("notatki"));
    EXPECT_EQ(testenv::documents(live), QStringList());
}

} // namespace
