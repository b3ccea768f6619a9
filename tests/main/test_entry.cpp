/*
 * Checks the single-instance lock, the start of the program, a rename helper and the self-check of
 * the built executable. The lock and launch tests work in one data folder given by testenv: they
 * first put an obstacle there, such as a foreign lock or a folder in place of the database, then
 * compare the result, the recorded message boxes and the files on disk. The self-check tests start
 * the real program as a child process and judge it from outside, by its exit code, its standard
 * output and what it leaves in its temporary folder.
 */
#include "Main/main/entry.h"

#include "Main/main.h"

#include "Main/config.h"
#include "Main/fsutil.h"

#include "support/filesizelimit.h"
#include "support/gui/messagerecorder.h"
#include "support/lockholder.h"
#include "support/ordinaryuser.h"
#include "support/testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Has to name the same file that acquire_instance_lock() uses, otherwise LockHolder would hold an
// unrelated file and the refusal tests would get the lock.
QString lockPath()
{
    return testenv::dataDir() + QStringLiteral("/zeq.lock");
}

TEST(InstanceLock, HeldByAnotherProcessIsRefusedAsARunningProgram)
{
    // The holder lives to the end of the test, so the lock is still taken while the refusal is
    // examined.
    testenv::LockHolder other(lockPath());
    const main_::InstanceLock refused = main_::acquire_instance_lock();
    EXPECT_FALSE(refused.lock);
    EXPECT_EQ(main_::lock_refused_text(refused), QStringLiteral("Program już jest uruchomiony!"));
}

TEST(InstanceLock, LeftByACrashedProcessIsTakenOver)
{
    testenv::LockHolder other(lockPath());
    other.crash();
    // A missing file would make this the plain case of a free lock, so the leftover is confirmed
    // before the lock is tried.
    ASSERT_TRUE(QFileInfo::exists(lockPath()));
    const main_::InstanceLock taken = main_::acquire_instance_lock();
    EXPECT_TRUE(taken.lock);
}

TEST(InstanceLock, ReleasedWhenTheHolderEnds)
{
    {
        // The lock belongs to the returned object. Leaving the inner scope destroys it, and that
        // has to remove the file before the check below.
        const main_::InstanceLock first = main_::acquire_instance_lock();
        ASSERT_TRUE(first.lock);
    }
    EXPECT_FALSE(QFileInfo::exists(lockPath()));
}

TEST(InstanceLock, UnwritableFolderIsNamedInsteadOfARunningProgram)
{
    // A plain file in the role of the data folder makes it impossible to create zeq.lock under it,
    // whatever rights the test runs with.
    const QString notAFolder = testenv::dataDir() + QStringLiteral("/plik");
    testenv::writeFile(notAFolder, "x");
    const testenv::ScopedEnv env("ZEQ_DATA_DIR", notAFolder.toUtf8());
    const main_::InstanceLock refused = main_::acquire_instance_lock();
    EXPECT_FALSE(refused.lock);
    // QLockFile reports LockFailedError when somebody else holds the lock, so another value is
    // what separates a folder problem from a running program.
    EXPECT_NE(refused.error, QLockFile::LockFailedError);
    EXPECT_TRUE(main_::lock_refused_text(refused).startsWith(
        QStringLiteral("Nie można utworzyć pliku blokady ") + notAFolder +
        QStringLiteral("/zeq.lock")));
}

TEST(Launch, SecondStartShowsTheRunningProgramAndEndsWithOne)
{
    testenv::LockHolder other(lockPath());
    testenv::MessageRecorder boxes;
    EXPECT_EQ(main_::launch(), 1);
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: Program już jest uruchomiony!")});
    EXPECT_EQ(boxes.boxes()[0].parent, nullptr);
    // The database path doubles as evidence of order: the lock has to be tried before anything is
    // prepared in the folder.
    EXPECT_FALSE(QFileInfo::exists(config::db_path()))
        << "the folder was prepared without the lock";
}

TEST(Launch, DatabaseThatIsNotOneEndsWithOneAfterItsMessage)
{
    QDir().mkpath(config::db_path()); // a folder where the database should be
    testenv::MessageRecorder boxes;
    EXPECT_EQ(main_::launch(), 1);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(
        boxes.boxes()[0].text.startsWith(QStringLiteral("Plik bazy danych ") + config::db_path()));
    // This launch got past the lock and the folder as far as the database, so logging is closed
    // here and does not carry over into the next test.
    logs::shutdown_logging();
}

TEST(Launch, DataFolderThatCannotBePreparedIsShownAndEndsWithOne)
{
    const QString base = testenv::dataDir();
    const QString file = base + QStringLiteral("/plik");
    const QString closed = base + QStringLiteral("/zamkniety");
    testenv::writeFile(file, "x");
    QDir().mkpath(closed);
    // Reading and entering stay allowed but writing does not, so creating ZEQ inside this folder
    // fails on permissions.
    QFile::setPermissions(closed, QFile::ReadOwner | QFile::ExeOwner);
    const struct {
        const char* name;
        QString folder;
        QString cause;
        // The largest file the process may write, in bytes. With 1024 the folders can still be
        // made, but writing a larger file into pelny/templates fails part way, which the program
        // has to report as a full disk.
        rlim_t fileSizeLimit;
    } cases[] = {
        {"a file in the path", file + QStringLiteral("/ZEQ"),
         QStringLiteral("Ścieżka %1 prowadzi do pliku, a nie do folderu.").arg(file),
         RLIM_INFINITY},
        {"no permission", closed + QStringLiteral("/ZEQ"),
         QStringLiteral("Brak uprawnień do zapisu w folderze %1.").arg(closed), RLIM_INFINITY},
        {"a full disk", base + QStringLiteral("/pelny"),
         QStringLiteral("Brak miejsca na dysku w folderze %1/pelny/templates.").arg(base), 1024},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testenv::ScopedEnv env("ZEQ_DATA_DIR", c.folder.toUtf8());
        // Root ignores permission bits, so the "no permission" case works only under an ordinary
        // user.
        const testenv::OrdinaryUser user;
        testenv::MessageRecorder boxes;
        int code = 0;
        {
            // The limit covers launch() alone. It ends with this scope, before the checks run,
            // which is why the exit code is declared outside.
            const testenv::FileSizeLimit full(c.fileSizeLimit);
            code = main_::launch();
        }
        EXPECT_EQ(code, 1);
        EXPECT_EQ(boxes.lines(),
                  QStringList{QStringLiteral("Błąd: Nie można przygotować folderu danych "
                                             "programu ") +
                              c.folder + QStringLiteral(". ") + c.cause});
        EXPECT_FALSE(QFileInfo::exists(c.folder + QStringLiteral("/baza_danych_.db")));
    }
}

TEST(RenameWhenReleased, RenamesOrFailsAtOnceOnAMissingSource)
{
    const QString source = testenv::dataDir() + QStringLiteral("/a.db");
    const QString target = testenv::dataDir() + QStringLiteral("/b.db");
    testenv::writeFile(source, "baza");
    main_::rename_when_released(source, target);
    EXPECT_EQ(testenv::readFile(target), "baza");
    EXPECT_FALSE(QFileInfo::exists(source));

    QElapsedTimer timer;
    timer.start();
    // The first call moved the source away, so it is missing now. The limit of 200 ms shows that a
    // missing source is reported at once and not waited for.
    EXPECT_THROW(main_::rename_when_released(source, target, 20, 0.25), fsutil::IoError);
    EXPECT_LT(timer.elapsed(), 200);
    // With 0 as the third argument the same missing source must not throw, since an exception here
    // would fail the test.
    main_::rename_when_released(source, target, 0);
}

// The installed program, started the way a user or an installer would.
class SmokeTest : public testing::Test {
protected:
    QString program() const
    {
        return QCoreApplication::applicationDirPath() + QStringLiteral("/Wendolium");
    }

    // A copy of the program beside a templates folder of our making.
    QString copyWith(bool withTemplatesFolder)
    {
        // The program looks for Main/templates next to its own executable, so a copy in an empty
        // folder controls what it finds: an empty templates folder with true, none at all with
        // false.
        const QString copy = installed.filePath(QStringLiteral("Wendolium"));
        QFile::copy(program(), copy);
        if (withTemplatesFolder)
            QDir().mkpath(installed.filePath(QStringLiteral("Main/templates")));
        return copy;
    }

    // Runs the self-check with its temporary files in `temporary`, on no
    // screen at all: neither a display nor a platform is named.
    std::pair<int, QStringList> run(const QString& path)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("TMPDIR"), temporary.path());
        QProcess process;
        process.setProcessEnvironment(env);
        process.start(path, {QStringLiteral("--smoke-test")});
        process.waitForFinished(60000);
        const QString out = QString::fromUtf8(process.readAllStandardOutput());
        // A crash has no meaningful exit code, so it becomes -1, which matches neither 0 nor 1.
        // Skipping empty parts keeps the final newline from adding a line.
        return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
                out.split(u'\n', Qt::SkipEmptyParts)};
    }

    // Hidden entries count as leftovers too, while "." and ".." are left out because they would
    // keep the list from being empty.
    QStringList leftBehind() const
    {
        return QDir(temporary.path())
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Both folders are new for each test and are deleted with the fixture, so leftovers of one run
    // cannot show up in another.
    QTemporaryDir temporary;
    QTemporaryDir installed;
};

TEST_F(SmokeTest, CompleteProgramPrintsOnlyItsOkLineWithoutADisplay)
{
    const auto [code, lines] = run(program());
    EXPECT_EQ(code, 0);
    EXPECT_EQ(lines, QStringList{QStringLiteral("Test paczki: OK")});
    EXPECT_EQ(leftBehind(), QStringList());
}

TEST_F(SmokeTest, EmptyTemplatesFolderIsReported)
{
    const auto [code, lines] = run(copyWith(true));
    EXPECT_EQ(code, 1);
    EXPECT_EQ(lines, (QStringList{QStringLiteral("BŁĄD: Brak szablonów wydruków"),
                                  QStringLiteral("Test paczki: BŁĄD")}));
    EXPECT_EQ(leftBehind(), QStringList());
}

TEST_F(SmokeTest, MissingTemplatesFolderIsReportedAsAnUnpreparedDataFolder)
{
    const auto [code, lines] = run(copyWith(false));
    EXPECT_EQ(code, 1);
    // The lines are indexed below, so a different count has to stop the test here. The same
    // failure is printed twice, as "Błąd" and as "BŁĄD", before the closing verdict.
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral("Błąd: Nie można przygotować folderu danych")));
    EXPECT_TRUE(lines[1].startsWith(QStringLiteral("BŁĄD: Nie można przygotować folderu danych")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral("Brak folderu szablonów programu ") +
                                  installed.filePath(QStringLiteral("Main/templates"))));
    EXPECT_EQ(lines[2], QStringLiteral("Test paczki: BŁĄD"));
    EXPECT_EQ(leftBehind(), QStringList());
}

} // namespace
