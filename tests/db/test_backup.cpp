#include "Main/db/backup.h"

#include "Main/db.h"
#include "Main/fsutil.h"

#include "support/databasefiles.h"
#include "support/filesizelimit.h"
#include "support/testenv.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <optional>

namespace {

using namespace std::chrono_literals;

QString inData(const QString& name)
{
    return QDir(testenv::dataDir()).filePath(name);
}

QStringList filesInData()
{
    return QDir(testenv::dataDir()).entryList(QDir::Files, QDir::Name);
}

TEST(BackupDue, OncePeriodHasPassedInWholeDays)
{
    const QDate today(2026, 3, 15);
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
        EXPECT_EQ(backup::backup_due(QString::fromUtf8(c.last), QString::fromUtf8(c.freq), today),
                  c.due);
    }
}

TEST(BackupNames, StampToTheMinuteIntoAFolderOrBesideAChosenName)
{
    const QDateTime when(QDate(2025, 1, 31), QTime(9, 5, 12));
    QDir(testenv::dataDir()).mkdir(QStringLiteral("kopie.db"));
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
    EXPECT_EQ(backup::set_aside_name(QStringLiteral("/dane/baza_danych_.db"), when),
              QStringLiteral("/dane/baza_danych_.db_20250131_090512"));
}

TEST(WriteBackup, ReplacesAnEarlierFileOfTheSameNameAsAWhole)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::makeDatabase(live, {QStringLiteral("umowa"), QStringLiteral("akt urodzenia")});
    const QString file = inData(QStringLiteral("backup_20250131_0905.db"));
    testenv::writeFile(file, QByteArray(300 * 1024, 'k'));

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
        EXPECT_TRUE(backup::failure_of([&] { backup::write_backup(live, file); }));
    }
    EXPECT_EQ(testenv::readFile(file), QByteArray("wcześniejsza kopia"));
    EXPECT_EQ(filesInData(), (QStringList{QStringLiteral("baza_danych_.db"),
                                          QStringLiteral("kopia_20250131_0905.db")}));
}

TEST(CopyDatabase, SourceThatIsNoDatabaseIsNamedSoWithSqlitesWordsAndLeavesNoTarget)
{
    const QString source = inData(QStringLiteral("notatki.txt"));
    testenv::writeFile(
        source, QByteArray("To jest zwykły plik tekstowy, nie baza danych.\n").repeated(200));
    const QString target = inData(QStringLiteral("kopia.db"));
    const auto failure = backup::failure_of([&] { backup::copy_database(source, target); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure,
              QStringLiteral("Plik nie jest bazą danych programu (file is not a database)"));
    EXPECT_FALSE(QFileInfo::exists(target));
}

TEST(CopyDatabase, BusySourceIsWaitedForAFewRetriesThenRefused)
{
    const QString live = inData(QStringLiteral("baza_danych_.db"));
    testenv::makeDatabase(live);
    const QString target = inData(QStringLiteral("kopia.db"));
    // Another program in the middle of writing holds the file exclusively.
    auto writer = std::make_unique<db::SqliteConnection>(live);
    writer->execute("BEGIN EXCLUSIVE");
    writer->execute("insert into translation (document_name) values ('w trakcie')");

    int steps = 0;
    QElapsedTimer clock;
    clock.start();
    const auto failure = backup::failure_of([&] {
        backup::copy_database(live, target, [&](int, int) { ++steps; }, {3, 20ms});
    });
    ASSERT_TRUE(failure);
    EXPECT_EQ(*failure, QStringLiteral("database is locked"));
    EXPECT_EQ(steps, 3); // one report per pause
    EXPECT_GE(clock.elapsed(), 60);
    EXPECT_FALSE(QFileInfo::exists(target));

    // Released while the copy waits, the copy goes on and holds the committed rows.
    steps = 0;
    backup::copy_database(live, target,
                          [&](int, int) {
                              if (++steps == 2)
                                  writer->execute("COMMIT");
                          },
                          {3, 20ms});
    EXPECT_EQ(testenv::documents(target),
              (QStringList{QStringLiteral("umowa"), QStringLiteral("w trakcie")}));
}

TEST(CheckRestorable, RefusesDamagedFilesAndFilesWithoutTheProgramsData)
{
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
            if (c.change)
                db::SqliteConnection(path).execute(c.change);
        }
        const auto failure = backup::failure_of([&] { backup::check_restorable(path); });
        if (c.refusal)
            EXPECT_EQ(failure, QString::fromUtf8(c.refusal));
        else
            EXPECT_EQ(failure, std::nullopt);
    }
}

class PutInPlace : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::writeFile(live, "dotychczasowe dane");
        testenv::writeFile(copy, "wczytane dane");
    }

    QString live = inData(QStringLiteral("baza_danych_.db"));
    QString copy = inData(QStringLiteral("baza_danych_.db.tmp-1"));
    QString aside = inData(QStringLiteral("baza_danych_.db_20250131_090512"));
};

TEST_F(PutInPlace, KeepsTheLiveFileAsideAndPutsTheCopyInItsPlace)
{
    backup::put_in_place(copy, live, aside);
    EXPECT_EQ(testenv::readFile(live), QByteArray("wczytane dane"));
    EXPECT_EQ(testenv::readFile(aside), QByteArray("dotychczasowe dane"));
    EXPECT_FALSE(QFileInfo::exists(copy));
}

TEST_F(PutInPlace, FailedFinalRenameMovesTheLiveFileBack)
{
    QFile::remove(copy);
    EXPECT_THROW(backup::put_in_place(copy, live, aside), fsutil::IoError);
    EXPECT_EQ(testenv::readFile(live), QByteArray("dotychczasowe dane"));
    EXPECT_FALSE(QFileInfo::exists(aside));
}

TEST_F(PutInPlace, LiveFileThatCannotBeSetAsideStaysInPlace)
{
    QDir().mkdir(aside);
    EXPECT_THROW(backup::put_in_place(copy, live, aside), fsutil::IoError);
    EXPECT_EQ(testenv::readFile(live), QByteArray("dotychczasowe dane"));
}

} // namespace
