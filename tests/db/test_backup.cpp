/*
 * Exercises the backup library against real files and SQLite databases in the test data folder:
 * when a backup is due, how it is named, how it is written, and how a database is restored, put
 * back or cleaned up after. Expected failures are caught with failure_of, which gives the message
 * or nothing, or with fsutil::IoError. Tests that could hang, or that must die part-way, live in
 * DISABLED_ tests; a parent test starts them by name in a child process, then inspects the files
 * left behind. Many checks compare the complete file list of the folder, so a stray temporary file
 * fails them too.
 */
#include "Main/db/backup.h"

#include "Main/db.h"
#include "Main/fsutil.h"

#include "support/childprocess.h"
#include "support/databasefiles.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QThread>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

QString inData(const QString& name)
{
    return QDir(testenv::dataDir()).filePath(name);
}

// Sorted by name, so that tests can compare the complete list. Subfolders are left out, and so are
// hidden files, since QDir::Hidden is not asked for.
QStringList filesInData()
{
    return QDir(testenv::dataDir()).entryList(QDir::Files, QDir::Name);
}

TEST(BackupDue, OncePeriodHasPassedInWholeDays)
{
    // A fixed day makes the expected results independent of the clock.
    const QDate today(2026, 3, 15);
    // The rows sit on both sides of each limit. Weekly: 8 March is 7 days before 15 March and due,
    // 9 March is 6 days and not. Monthly means 30 days: 13 February is 30 days back in 2026 and
    // due, 14 February is 29 and not. A date in the future or an empty one is not due, while an
    // unreadable one is. An empty frequency gives no backup, and letter case does not matter.
    const struct {
        const char* last;
        const char* freq;
        bool due;
    } cases[] = {
        {"2026-03-14", "Codziennie", true},
        {"2026-03-15", "Codziennie", false},
        {"2026-03-08", "Co tydzień", true},
        {"2026-03-09", "Co tydzień", false},
        {"2026-02-13", "Co miesiąc", true},
        {"2026-02-14", "Co miesiąc", false},
        {"2026-01-01", "Nigdy", false},
        {"2026-01-01", "", false},
        {"2026-04-01", "Codziennie", false},
        {"wczoraj", "Codziennie", true},
        {"2026-03-14 10:00:00", "CODZIENNIE", true},
        {"", "Codziennie", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.last) + " / " + c.freq);
        // The frequencies hold Polish letters, so the literals have to be decoded as UTF-8 to
        // match.
        EXPECT_EQ(backup::backup_due(QString::fromUtf8(c.last), QString::fromUtf8(c.freq), today),
                  c.due);
    }
}

TEST(BackupNames, StampToTheMinuteIntoAFolderOrBesideAChosenName)
{
    // The 12 seconds tell the two name forms apart: backup names drop them, set-aside names keep
    // them.
    const QDateTime when(QDate(2025, 1, 31), QTime(9, 5, 12));
    // A folder whose name ends like a database file. The backup has to go inside it, so what
    // exists on disk decides and not the suffix.
    QDir(testenv::dataDir()).mkdir(QStringLiteral("kopie.db"));
    // For a target that is no folder, just the last suffix gives way to the stamp: kopia.tar.gz
    // becomes kopia.tar_20250131_0905.db. The folder brak is not created here, and the name is
    // still built.
    const struct {
        const char* target;
        const char* file;
    } cases[] = {
        {"kopie.db", "kopie.db/backup_20250131_0905.db"},
        {"kopia.sqlite", "kopia_20250131_0905.db"},
        {"kopia", "kopia_20250131_0905.db"},
        {"kopia.db", "kopia_20250131_0905.db"},
        {"kopia.tar.gz", "kopia.tar_20250131_0905.db"},
        {"brak/kopia.db", "brak/kopia_20250131_0905.db"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(backup::backup_file_for(inData(QString::fromUtf8(c.target)), when),
                  inData(QString::fromUtf8(c.file)));
    }
    // The stamp follows the whole file name, suffix included. The restore tests below recognise
    // set-aside files by this "baza_danych_.db_" beginning.
    EXPECT_EQ(backup::set_aside_name(QStringLiteral("/dane/baza_danych_.db"), when),
              QStringLiteral("/dane/baza_danych_.db_20250131_090512"));
}

TEST(WriteBackup, ReplacesAnEarlierFileOfTheSameNameAsAWhole)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::makeDatabase(live, {QStringLiteral("umowa"), QStringLiteral("akt urodzenia")});
    const QString file = inData(QStringLiteral("backup_20250131_0905.db"));
    // Filler that is no database. If the backup wrote over the file in place and some of these
    // bytes stayed, the documents or the size compared below would give it away.
    testenv::writeFile(file, QByteArray(300 * 1024, 'k'));

    // Unequal start values, so the comparison below cannot pass when progress is not reported at
    // all.
    int lastCopied = -1;
    int lastTotal = 0;
    backup::write_backup(live, file, [&](int copied, int total) {
        lastCopied = copied;
        lastTotal = total;
    });

    EXPECT_EQ(testenv::documents(file), testenv::documents(live));
    EXPECT_EQ(QFileInfo(file).size(), QFileInfo(live).size());
    EXPECT_GT(lastTotal, 0);
    EXPECT_EQ(lastCopied, lastTotal);
    // The exact list also shows that no temporary file or journal stays behind after a success.
    EXPECT_EQ(filesInData(), (QStringList{QStringLiteral("backup_20250131_0905.db"),
                                          QStringLiteral("baza_danych_.db")}));
}

TEST(WriteBackup, FailurePartWayKeepsTheEarlierFileAndLeavesNoPartialOne)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::damage(live); // large enough to pass the limit below
    const QString file = inData(QStringLiteral("kopia_20250131_0905.db"));
    testenv::writeFile(file, "wcześniejsza kopia");
    {
        // A small file-size limit stands in for a full disk.
        const testenv::FileSizeLimit full(16 * 1024);
        // The limit object lives just for this block, so the checks below run after it has gone.
        // failure_of turns what write_backup throws into an optional message, which counts as true
        // when there was a failure.
        EXPECT_TRUE(backup::failure_of([&] { backup::write_backup(live, file); }));
    }
    // The earlier backup must survive byte for byte, so the new one may not touch it before it is
    // complete.
    EXPECT_EQ(testenv::readFile(file), QByteArray("wcześniejsza kopia"));
    EXPECT_EQ(filesInData(), (QStringList{QStringLiteral("baza_danych_.db"),
                                          QStringLiteral("kopia_20250131_0905.db")}));
}

TEST(CopyDatabase, SourceThatIsNoDatabaseIsNamedSoWithSqlitesWordsAndLeavesNoTarget)
{
    const QString source = inData(QStringLiteral("notatki.txt"));
    // Several kilobytes of text, far more than SQLite's 100-byte header, so the file is refused
    // for its content and not for being too short.
    testenv::writeFile(
        source, QByteArray("To jest zwykły plik tekstowy, nie baza danych.\n").repeated(200));
    const QString target = inData(QStringLiteral("kopia.db"));
    const auto failure = backup::failure_of([&] { backup::copy_database(source, target); });
    ASSERT_TRUE(failure);
    // The program's own sentence comes first and SQLite's message follows in brackets.
    EXPECT_EQ(*failure,
              QStringLiteral("Plik nie jest bazą danych programu (file is not a database)"));
    // The failed copy must not leave an empty or half-written target that could pass for a backup.
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(CopyDatabase, BusySourceIsWaitedForAFewRetriesThenRefused)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::makeDatabase(live);
    const QString target = inData(QStringLiteral("kopia.db"));
    // Another program in the middle of writing holds the file exclusively.
    auto writer = std::make_unique<db::SqliteConnection>(live);
    // The lock is held by a second connection in this same process, and it stays until the COMMIT
    // further down.
    writer->execute("BEGIN EXCLUSIVE");
    // Uncommitted at first, so the row can reach a copy only after the COMMIT.
    writer->execute("insert into translation (document_name) values ('w trakcie')");

    int steps = 0;
    QElapsedTimer clock;
    clock.start();
    // The last argument allows 3 retries with a pause of 20 ms, short enough for a test.
    const auto failure = backup::failure_of([&] {
        backup::copy_database(live, target, [&](int, int) { ++steps; }, {3, 20ms});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("database is locked"));
    EXPECT_EQ(steps, 3); // one report per pause
    // Three pauses of 20 ms add up to at least 60 ms, which proves that the copy really waited
    // between its tries.
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_FALSE(QFileInfo::exists(target));

    // Released while the copy waits, the copy goes on and holds the committed rows.
    steps = 0;
    backup::copy_database(live, target,
                          [&](int, int) {
                              // The callback runs while the copy is pausing, so the second report
                              // frees the source with one retry still left. Testing for exactly 2
                              // commits once, although later progress reports raise the counter
                              // further; a second COMMIT would have no transaction to end.
                              if (++steps == 2)
                                  writer->execute("COMMIT");
                          },
                          {3, 20ms});
    // The first name comes from makeDatabase, which was given no list above; the second is the row
    // the writer committed during the wait.
    EXPECT_EQ(testenv::documents(target),
              (QStringList{QStringLiteral("umowa"), QStringLiteral("w trakcie")}));
}

TEST(CheckRestorable, RefusesDamagedFilesAndFilesWithoutTheProgramsData)
{
    // A database without the tags table is accepted. The customer and translation tables must
    // exist, and an empty translator table is refused with the same message as a missing table.
    // Damage has a message of its own.
    const struct {
        const char* name;
        const char* change; // a statement run on a good database, or none
        bool damaged;
        const char* refusal; // none when the file may be restored
    } cases[] = {
        {"good", nullptr, false, nullptr},
        {"old without tags", "drop table tags", false, nullptr},
        {"empty translator", "delete from translator", false,
         "Baza danych nie zawiera poprawnych danych"},
        {"no customer table", "drop table customer", false,
         "Baza danych nie zawiera poprawnych danych"},
        {"no translation table", "drop table translation", false,
         "Baza danych nie zawiera poprawnych danych"},
        {"damaged", nullptr, true, "Baza danych jest uszkodzona"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = inData(QString::fromUtf8(c.name) + QStringLiteral(".db"));
        if (c.damaged) {
            testenv::damage(path);
        } else {
            testenv::makeDatabase(path);
            // The connection is a temporary that closes at the end of the statement, so the change
            // is finished before the file is checked.
            if (c.change)
                db::SqliteConnection(path).execute(c.change);
        }
        const auto failure = backup::failure_of([&] { backup::check_restorable(path); });
        // The whole optional is compared: a message means refused with exactly these words,
        // std::nullopt means accepted.
        if (c.refusal)
            EXPECT_EQ(failure, QString::fromUtf8(c.refusal));
        else
            EXPECT_EQ(failure, std::nullopt);
    }
}

// Refuses a folder, a device and a FIFO; the FIFO would keep SQLite waiting
// for ever, so this runs in a child its parent kills should it hang.
TEST(Restore, DISABLED_RefusesWhatIsNoRegularFile)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::makeDatabase(live);
    const QByteArray before = testenv::readFile(live);
    const QString fifo = inData(QStringLiteral("potok.db"));
    // Without a FIFO in place the hanging case would not be tested, so a failure here ends the
    // test.
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    for (const QString& chosen : {fifo, QStringLiteral("/dev/null"), testenv::dataDir()}) {
        SCOPED_TRACE(chosen.toStdString());
        // Release is where the caller lets go of the live database. A refused file must be turned
        // away before that, so the flag has to stay false.
        bool released = false;
        const auto failure = backup::failure_of(
            [&] { backup::restore(chosen, live, [&released] { released = true; }); });
        EXPECT_EQ(failure, QStringLiteral("To nie jest zwykły plik"));
        EXPECT_FALSE(released);
        EXPECT_EQ(testenv::readFile(live), before);
    }
}

TEST(Restore, WhatIsNoRegularFileIsRefusedUnopened)
{
    // The DISABLED_ prefix keeps the test out of a normal run, and the child is told its full
    // name. Renaming that test means changing this string too.
    testenv::ChildTest child(QStringLiteral("Restore.DISABLED_RefusesWhatIsNoRegularFile"));
    EXPECT_TRUE(child.passes(10s)) << child.output().toStdString();
}

// Plain text stands in for databases here, because put_in_place is tested for where the bytes end
// up and not for what they mean.
class PutInPlace : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::writeFile(live, "dotychczasowe dane");
        testenv::writeFile(copy, "wczytane dane");
    }

    // GoogleTest builds a new fixture object for each test, so these paths are worked out afresh
    // before SetUp writes the first two. Nothing exists under the aside name until a test or
    // put_in_place creates it.
    QString live = inData(QStringLiteral("baza_danych_.db"));
    QString copy = inData(QStringLiteral("baza_danych_.db.tmp-1"));
    QString aside = inData(QStringLiteral("baza_danych_.db_20250131_090512"));
};

TEST_F(PutInPlace, KeepsTheLiveFileAsideAndPutsTheCopyInItsPlace)
{
    backup::put_in_place(copy, live, aside);
    EXPECT_EQ(testenv::readFile(live), QByteArray("wczytane dane"));
    EXPECT_EQ(testenv::readFile(aside), QByteArray("dotychczasowe dane"));
    // The copy is moved and not duplicated, so its temporary name must be gone.
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(PutInPlace, ReleaseFindsTheLiveFileAlsoAsideAndTheCopyNotYetInPlace)
{
    QStringList atRelease;
    // The callback reads the three files in the middle of the operation. The old data is then
    // under both names and the new data still under its temporary one, so a process dying here
    // leaves a live database.
    backup::put_in_place(copy, live, aside, [&] {
        atRelease = {testenv::readFile(live), testenv::readFile(aside), testenv::readFile(copy)};
    });
    EXPECT_EQ(atRelease,
              (QStringList{"dotychczasowe dane", "dotychczasowe dane", "wczytane dane"}));
    EXPECT_EQ(testenv::readFile(live), QByteArray("wczytane dane"));
    EXPECT_EQ(testenv::readFile(aside), QByteArray("dotychczasowe dane"));
}

TEST_F(PutInPlace, FailedFinalRenameLeavesTheLiveFileAndRemovesTheSetAsideOne)
{
    // With no copy to rename, the last step fails after the old file was set aside, which forces
    // put_in_place to undo that.
    QFile::remove(copy);
    EXPECT_THROW(backup::put_in_place(copy, live, aside), fsutil::IoError);
    EXPECT_EQ(testenv::readFile(live), QByteArray("dotychczasowe dane"));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(PutInPlace, LiveFileThatCannotBeSetAsideStaysInPlace)
{
    // A folder occupies the set-aside name, so the first step fails. The live file must not have
    // been moved or replaced by then.
    QDir().mkdir(aside);
    EXPECT_THROW(backup::put_in_place(copy, live, aside), fsutil::IoError);
    EXPECT_EQ(testenv::readFile(live), QByteArray("dotychczasowe dane"));
}

// A database whose copy takes some milliseconds, so that kills land inside it.
QStringList manyDocuments(const QString& prefix)
{
    // 6000 names of more than 400 characters make about 2.4 million characters of text. The number
    // at the end keeps the names distinct.
    QStringList documents;
    for (int i = 0; i < 6000; ++i)
        documents << prefix + QString(400, u'x') + QString::number(i);
    return documents;
}

// A subfolder keeps the source databases out of filesInData, which lists files alone, so emptying
// the data folder between runs does not delete them.
QString sourcesDir()
{
    return inData(QStringLiteral("zrodla"));
}

QString oldDatabase()
{
    return QDir(sourcesDir()).filePath(QStringLiteral("dotychczasowa.db"));
}

QString chosenDatabase()
{
    return QDir(sourcesDir()).filePath(QStringLiteral("wybrana.db"));
}

QString liveDatabase()
{
    return inData(QStringLiteral("baza_danych_.db"));
}

// Runs in the child process, while the parent has prepared the databases. Both must therefore
// resolve the same data folder.
void restoreTheChosenDatabase(const std::function<void()>& release)
{
    backup::restore(chosenDatabase(), liveDatabase(), release);
}

TEST(RestoreKilled, DISABLED_Restores)
{
    restoreTheChosenDatabase([] {});
}

TEST(RestoreKilled, DISABLED_RestoresPausingAtTheRelease)
{
    restoreTheChosenDatabase([] {
        // Tells the parent, which waits in killAt for this very word, that the old file is set
        // aside and the copy is not yet in place.
        testenv::mark_step("released");
        // Holds the child at this point long enough for the kill to arrive; returning would let
        // the restore finish.
        QThread::sleep(30);
    });
}

// Named differently from the RestoreKilled tests above because GoogleTest does not allow TEST and
// TEST_F in one suite.
class RestoreKilledTest : public testing::Test {
protected:
    void SetUp() override
    {
        QDir().mkpath(sourcesDir());
        testenv::makeDatabase(oldDatabase(), {QStringLiteral("dotychczasowe zlecenie")});
        testenv::makeDatabase(chosenDatabase(), manyDocuments(QStringLiteral("wczytane ")));
        // The expected lists are read back from the databases, so they have the same form and
        // order as what documents() gives for the live file later.
        oldDocuments = testenv::documents(oldDatabase());
        chosenDocuments = testenv::documents(chosenDatabase());
    }

    // The data folder as a restore finds it: the old database live, nothing else.
    void freshDataFolder()
    {
        // Clears what the previous run left, such as set-aside files and journals. It has to come
        // first, since QFile::copy does not overwrite an existing file.
        for (const QString& name : filesInData())
            QFile::remove(inData(name));
        QFile::copy(oldDatabase(), liveDatabase());
    }

    // The live database opens whole and holds the old data or the restored.
    void expectALiveDatabase()
    {
        // A fatal assertion ends this helper but not the test that called it.
        ASSERT_TRUE(QFileInfo::exists(liveDatabase())) << "no live database";
        db::SqliteConnection live(liveDatabase());
        EXPECT_EQ(live.first_column("PRAGMA integrity_check"), QStringList{QStringLiteral("ok")});
        const QStringList held = testenv::documents(liveDatabase());
        // Either state is right, depending on when the kill came. A mixture, or an empty database,
        // is not.
        EXPECT_TRUE(held == oldDocuments || held == chosenDocuments)
            << "the live database holds " << held.size() << " documents";
    }

    // The next start leaves the live database and the set-aside old one.
    void expectTheStartToCleanUp()
    {
        // Plays the part of the next program start by calling the clean-up directly.
        backup::remove_leftovers(testenv::dataDir());
        QStringList left = filesInData();
        // Once the live file is taken off the list, whatever remains must be a set-aside file with
        // the old data. An empty list passes too, as a kill may come before anything was set
        // aside.
        left.removeOne(QStringLiteral("baza_danych_.db"));
        for (const QString& name : left) {
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(name.startsWith(QStringLiteral("baza_danych_.db_")));
            EXPECT_EQ(testenv::documents(inData(name)), oldDocuments);
        }
    }

    QStringList oldDocuments;
    QStringList chosenDocuments;
};

TEST_F(RestoreKilledTest, BetweenTheSetAsideAndTheReplacingTheOldDatabaseStaysLive)
{
    freshDataFolder();
    testenv::ChildTest child(QStringLiteral("RestoreKilled.DISABLED_RestoresPausingAtTheRelease"));
    ASSERT_TRUE(child.killAt("released")) << child.output().toStdString();
    expectALiveDatabase();
    // Stricter than the helper: at this point the new data may not be live yet.
    EXPECT_EQ(testenv::documents(liveDatabase()), oldDocuments);
    EXPECT_EQ(filesInData().filter(QStringLiteral(".tmp-")).size(), 1) << "the verified copy";
    expectTheStartToCleanUp();
    // The live database and the set-aside one; the temporary copy counted above has been cleared.
    EXPECT_EQ(filesInData().size(), 2);
}

TEST_F(RestoreKilledTest, AtRandomMomentsALiveDatabaseIsAlwaysThere)
{
    freshDataFolder();
    QElapsedTimer clock;
    clock.start();
    // One undisturbed restore measures how long a child takes, its start included. That time is
    // the upper bound for the random kills.
    testenv::ChildTest whole(QStringLiteral("RestoreKilled.DISABLED_Restores"));
    ASSERT_TRUE(whole.passes()) << whole.output().toStdString();
    const int lasts = int(clock.elapsed());
    EXPECT_EQ(testenv::documents(liveDatabase()), chosenDocuments);

    int killed = 0;
    for (int run = 0; run < 24; ++run) {
        // The upper bound of bounded() is exclusive, hence the + 1. With a measured 180 ms the
        // delay is anything from 0 to 180.
        const int delay = QRandomGenerator::global()->bounded(lasts + 1);
        SCOPED_TRACE("killed after " + std::to_string(delay) + " of " + std::to_string(lasts) +
                     " ms");
        // The run before may have left the new database live, so each run starts from the old one
        // again.
        freshDataFolder();
        testenv::ChildTest child(QStringLiteral("RestoreKilled.DISABLED_Restores"));
        killed += child.killAfter(std::chrono::milliseconds(delay)) ? 1 : 0;
        expectALiveDatabase();
        expectTheStartToCleanUp();
    }
    // If no child was killed, the loop has shown nothing about interruptions, so that counts as a
    // failure.
    EXPECT_GT(killed, 0) << "every restore ended before its kill";
}

TEST(RemoveLeftovers, RemovesTheProgramsTemporaryFilesAndTheirJournalsOnly)
{
    // The names come from the function the library offers for temporary files, so the test follows
    // along if their pattern changes.
    const QString backup =
        fsutil::temporary_name_for(inData(QStringLiteral("backup_20250131_0905.db")));
    const QString restore = fsutil::temporary_name_for(liveDatabase());
    // Built for a dot file, which an ordinary listing of a Unix folder leaves out.
    const QString probe = fsutil::temporary_name_for(inData(QStringLiteral(".zapis")));
    const QStringList leftovers = {backup,
                                   backup + QStringLiteral("-journal"),
                                   restore,
                                   restore + QStringLiteral("-wal"),
                                   restore + QStringLiteral("-shm"),
                                   probe,
                                   inData(QStringLiteral("kopia.db.tmp-3w5e11264sgsf"))};
    // Near misses that must stay. The live database's own journal may be needed to recover it. The
    // others break the pattern by capitals, an empty ending, 14 characters where the 13 of the
    // last leftover are accepted, nothing before ".tmp-", or more text after the ending.
    const QStringList kept = {
        liveDatabase(),
        inData(QStringLiteral("baza_danych_.db-journal")),
        inData(QStringLiteral("baza_danych_.db_20250131_090512")),
        inData(QStringLiteral("notatki.tmp-kopia.txt")),
        inData(QStringLiteral("raport.tmp-ABC")),
        inData(QStringLiteral("raport.tmp-")),
        inData(QStringLiteral("raport.tmp-12345678901234")),
        inData(QStringLiteral(".tmp-abc")),
        inData(QStringLiteral("raport.tmp-abc-kopia")),
        inData(QStringLiteral("raport.tmp-abc.txt")),
    };
    for (const QString& path : leftovers + kept)
        testenv::writeFile(path, "dane");
    // The name fits the pattern, but it is a folder, and those are left alone.
    QDir().mkdir(inData(QStringLiteral("folder.tmp-abc")));

    backup::remove_leftovers(testenv::dataDir());

    for (const QString& path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString& path : kept)
        EXPECT_EQ(testenv::readFile(path), QByteArray("dane")) << path.toStdString();
    EXPECT_TRUE(QFileInfo(inData(QStringLiteral("folder.tmp-abc"))).isDir());
}

TEST(RemoveLeftovers, BackupAndRestoreClearTheirFoldersFirst)
{
    testenv::makeDatabase(liveDatabase(), {QStringLiteral("zlecenie")});
    const QString backups = inData(QStringLiteral("kopie"));
    QDir().mkdir(backups);
    const QString chosen = QDir(backups).filePath(QStringLiteral("wybrana.db"));
    testenv::makeDatabase(chosen, {QStringLiteral("z kopii")});
    // Looks similar to a temporary file but is the user's own. It lies in both folders and has to
    // outlive both clean-ups.
    const QString userFile = QStringLiteral("notatki.tmp-kopia.txt");
    for (const QString& folder : {testenv::dataDir(), backups})
        testenv::writeFile(QDir(folder).filePath(userFile), "dane");
    const QString killedBackup = fsutil::temporary_name_for(
        QDir(backups).filePath(QStringLiteral("backup_20250131_0905.db")));
    // Lies in the data folder, so the backup must leave it for the restore to clear.
    const QString killedRestore = fsutil::temporary_name_for(liveDatabase());
    for (const QString& path : {killedBackup, killedBackup + QStringLiteral("-journal"),
                                killedRestore, killedRestore + QStringLiteral("-journal")})
        testenv::writeFile(path, "resztki");

    backup::write_backup(liveDatabase(),
                         QDir(backups).filePath(QStringLiteral("backup_20250201_1000.db")));
    // The leftovers of the killed backup and their journal are gone, and the new backup stands
    // beside the files that were there before.
    EXPECT_EQ(QDir(backups).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("backup_20250201_1000.db"), userFile,
                           QStringLiteral("wybrana.db")}));
    EXPECT_TRUE(QFileInfo::exists(killedRestore)) << "the backup cleared the data folder";

    // No connection to the live database is open here, so there is nothing to release.
    backup::restore(chosen, liveDatabase(), [] {});
    QStringList data = filesInData();
    // The live database, the user's file and the old database set aside; both leftovers of the
    // killed restore are gone.
    EXPECT_EQ(data.size(), 3) << data.join(u' ').toStdString();
    EXPECT_TRUE(data.contains(QStringLiteral("baza_danych_.db")));
    EXPECT_TRUE(data.contains(userFile));
    EXPECT_EQ(data.filter(QStringLiteral("baza_danych_.db_")).size(), 1);
    EXPECT_EQ(testenv::documents(liveDatabase()), QStringList{QStringLiteral("z kopii")});
}

class LeftCopies : public testing::Test {
protected:
    // A file in the data folder last written at `minute` past nine.
    QString leftAt(const QString& name, int minute, bool database = true)
    {
        const QString path = inData(name);
        // The file's own name is its single document, so a test can tell later which copy it is
        // reading.
        if (database)
            testenv::makeDatabase(path, {name});
        else
            testenv::damage(path);
        QFile file(path);
        // setFileTime needs an open file, and ReadWrite opens it without cutting its content. The
        // time is set last because writing the database would change it again.
        file.open(QIODevice::ReadWrite);
        file.setFileTime(QDateTime(QDate(2025, 1, 31), QTime(9, minute)),
                         QFileDevice::FileModificationTime);
        return path;
    }

    // Every file of the data folder with its bytes.
    QMap<QString, QByteArray> folder()
    {
        // Hidden entries and folders are included, so a journal or other side file created by a
        // mere look would show up in the comparison.
        QMap<QString, QByteArray> files;
        for (const QString& name :
             QDir(testenv::dataDir())
                 .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
            files[name] = testenv::readFile(inData(name));
        return files;
    }
};

TEST_F(LeftCopies, TheNewestSetAsideOrVerifiedTemporaryCopyIsOfferedByReadingOnly)
{
    // The files are added one at a time with times that do not go backwards. The damaged one and
    // the look-alikes are newer than the good ones, so choosing by time alone would pick them.
    const struct {
        const char* name;
        int minute;
        bool database;
    } files[] = {
        {"baza_danych_.db_20250130_120000", 10, true},
        {"baza_danych_.db_20250131_080000", 20, true},
        {"baza_danych_.db.tmp-k3x9", 30, true},
        {"baza_danych_.db.tmp-zz1", 40, false}, // damaged
        {"baza_danych_.db_2025", 50, true},     // look-alikes
        {"baza_danych_.db.tmp-ABC", 50, true},
        {"inna.db_20250131_080000", 50, true},
        {"baza_danych_.db_20250131_0800", 50, true},
    };
    EXPECT_EQ(backup::newest_left_copy(liveDatabase()), std::nullopt);
    QString newest;
    for (const auto& f : files) {
        const QString path = leftAt(QString::fromUtf8(f.name), f.minute, f.database);
        SCOPED_TRACE(f.name);
        // Just the rows at 10, 20 and 30 are valid copies and move the expected answer on. From
        // the damaged row onwards it stays with baza_danych_.db.tmp-k3x9.
        if (f.minute == 10 || f.minute == 20 || f.minute == 30)
            newest = path;
        const QMap<QString, QByteArray> before = folder();
        const auto offered = backup::newest_left_copy(liveDatabase());
        ASSERT_TRUE(offered);
        EXPECT_EQ(offered->path, newest);
        EXPECT_EQ(offered->modified, QFileInfo(newest).lastModified());
        // Names and bytes are the same as before the call, so looking for a copy changed nothing
        // in the folder.
        EXPECT_EQ(folder(), before);
    }
}

TEST_F(LeftCopies, PutBackRenamesTheCopyOverALiveFileWithoutTablesOrKeepsItWhenItCannot)
{
    const QString copy = leftAt(QStringLiteral("baza_danych_.db_20250131_080000"), 10);
    // A folder with something in it stands at the live path, and a file cannot be renamed over
    // that, so put_back has to fail.
    QDir().mkpath(QDir(liveDatabase()).filePath(QStringLiteral("zajęte")));
    EXPECT_THROW(backup::put_back(copy, liveDatabase()), fsutil::IoError);
    // After the failure the copy is still under its own name and readable; it may be the last good
    // data there is.
    EXPECT_EQ(testenv::documents(copy),
              QStringList{QStringLiteral("baza_danych_.db_20250131_080000")});

    QDir(liveDatabase()).removeRecursively();
    // SQLite takes a file of zero bytes for a database without tables, which is the kind of live
    // file that may be replaced.
    testenv::writeFile(liveDatabase(), QByteArray());
    backup::put_back(copy, liveDatabase());
    EXPECT_EQ(testenv::documents(liveDatabase()),
              QStringList{QStringLiteral("baza_danych_.db_20250131_080000")});
    // One file is left, so the copy was renamed and not duplicated, and the empty live file was
    // not set aside.
    EXPECT_EQ(filesInData(), QStringList{QStringLiteral("baza_danych_.db")});
}

} // namespace
