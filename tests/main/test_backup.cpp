/*
 * Tests the window's backup and restore commands from the user's side: which dialogs and message
 * boxes appear, which files are written and what the translator row holds afterwards. BackupTest
 * covers local copies, RestoreTest replaces the live database with a chosen file, and
 * DriveBackupTest uploads to a fake Google server with a fake browser. A test stores settings
 * first, then opens the window, installs a MessageRecorder and a DialogScript, and only then runs
 * the command, so that boxes and dialogs are answered and recorded instead of waiting for a
 * person.
 */
#include "Main/main.h"

#include "Main/config.h"
#include "Main/db.h"
#include "Main/db/backup.h"

#include "Main/google_drive.h"
#include "Main/gui/browser.h"

#include "support/databasefiles.h"
#include "support/fakehttp.h"
#include "support/fakeservices.h"
#include "support/gui/dialogscript.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/logcapture.h"
#include "support/memorycredentials.h"
#include "support/testenv.h"

#include "ui_wiklor.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

#include <functional>
#include <optional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

const QString TODAY = QDate::currentDate().toString(Qt::ISODate);

// The names a backup made since `before` may have been given.
QStringList namesSince(const QDateTime& before, const QString& prefix)
{
    // The stamp goes down to the minute, and the clock may pass into the next minute while the
    // copy is made. A start at 12:04:59 and an end at 12:05:01 allow both ..._1204.db and
    // ..._1205.db; usually the two names are the same.
    QStringList names;
    for (const QDateTime& when : {before, backup::now()})
        names << prefix + when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
    return names;
}

QStringList filesIn(const QString& folder)
{
    // Lists plain files only, so folders made by a test don't count, and a folder that doesn't
    // exist gives an empty list.
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// Adds a temporary folder for backup targets, apart from the program's data folder, and a helper
// that stores the backup settings. RestoreTest and DriveBackupTest build on it.
class BackupTest : public testenv::WindowFixture {
protected:
    // Creates the parent folder but not the file or folder named, so the result can serve as a
    // target that doesn't exist yet.
    QString outside(const QString& name)
    {
        const QString path = QDir(elsewhere.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        return path;
    }
    // Like outside(), but the named folder itself is created too.
    QString folder(const QString& name)
    {
        const QString path = outside(name);
        QDir().mkpath(path);
        return path;
    }
    void store(const QString& type, const QString& path)
    {
        // There is no where clause, so the settings go to whatever rows the translator table has.
        // With no row, nothing is stored.
        sql("update translator set backup_type = ?, backup_path = ?", {type, path});
    }

    QTemporaryDir elsewhere;
};

TEST_F(BackupTest, WhereTheCopyGoesDependsOnTypeCallerAndStoredFolder)
{
    // State of the stored folder: present, recorded but removed from the disk, or not recorded.
    enum Stored { Existing, Deleted, Empty };
    // The automatic type asks for a file when started from the tool bar, and otherwise only when
    // its stored folder is gone or empty. The ordinary type asks from the check too, and is
    // recognised regardless of letter case or further words after it. An empty type copies to the
    // stored folder without asking.
    const struct {
        const char* type;
        bool fromToolBar; // else the backup-due check, which does not ask
        Stored stored;
        bool dialog;
    } cases[] = {
        {"Google drive", true, Existing, false},
        {"Google drive", false, Empty, false},
        {"Zwykły", false, Existing, true},
        {"ZWYKŁY raz na tydzień", false, Existing, true},
        {"Automatyczny", true, Existing, true},
        {"Automatyczny", false, Existing, false},
        {"Automatyczny", false, Deleted, true},
        {"Automatyczny", false, Empty, true},
        {"", false, Existing, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.fromToolBar ? " / tool bar" : " / check") + " / " +
                     std::to_string(c.stored));
        // Each case gets folders of its own number, so files from an earlier case can't be counted
        // in a later one.
        const QString stored = folder(QStringLiteral("stored%1").arg(++n));
        const QString chosen = outside(QStringLiteral("chosen%1/kopia.db").arg(n));
        // The path is still stored below; only the folder is gone.
        if (c.stored == Deleted)
            QDir(stored).removeRecursively();
        store(QString::fromUtf8(c.type), c.stored == Empty ? QString() : stored);
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        // An answer is queued only for the cases that should ask. The count of requests further
        // down catches a missing dialog as well as a needless one.
        testenv::DialogScript dialogs;
        if (c.dialog)
            dialogs.answer(chosen);

        if (c.fromToolBar)
            w.ui->actionBackup->trigger();
        else
            w.createBackup(false);

        const QStringList inStored = filesIn(stored);
        const QStringList inChosen = filesIn(QFileInfo(chosen).path());
        // The Drive rows end early: their only result is the message that this kind of copy is
        // unavailable, and the stored folder stays empty.
        const bool drive = QString::fromUtf8(c.type).startsWith(u'G');
        if (drive) {
            // This build carries no Google client values.
            EXPECT_EQ(boxes.lines(),
                      QStringList{QStringLiteral(
                          "Błąd: Kopia na Dysku Google jest niedostępna w tej wersji "
                          "programu.\nWybierz w ustawieniach inny typ kopii bezpieczeństwa.")});
            EXPECT_TRUE(inStored.isEmpty());
            continue;
        }
        // These counts are asserted because the lines below read the first request and the first
        // box.
        ASSERT_EQ(dialogs.requests().size(), c.dialog ? 1 : 0);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Sukces"));
        if (c.dialog) {
            const dialogs::Request asked = dialogs.requests()[0];
            EXPECT_EQ(asked.kind, dialogs::Kind::SaveFile);
            EXPECT_EQ(asked.parent, &w);
            EXPECT_EQ(asked.caption, QStringLiteral("Zapisz kopię bazy danych do wybranego pliku"));
            // The dialog starts in the stored folder even when that folder has been deleted.
            EXPECT_EQ(asked.directory, c.stored == Empty ? QString() : stored);
            EXPECT_EQ(asked.filter, QString());
            EXPECT_EQ(inChosen.size(), 1);
            // A copy made through the dialog goes to the chosen folder only, and the stored one
            // gets nothing.
            EXPECT_TRUE(inStored.isEmpty());
        } else {
            EXPECT_EQ(inStored.size(), 1);
        }
    }
}

TEST_F(BackupTest, NothingHappensWithoutATranslatorRowOrWhenTheDialogIsCancelled)
{
    // The case with a row has to come first, because the other deletes the row and store() can't
    // bring it back.
    for (const bool withRow : {true, false}) {
        SCOPED_TRACE(withRow ? "dialog cancelled" : "no translator row");
        store(QStringLiteral("Zwykły"), folder(QStringLiteral("stored")));
        // An old date makes an unwanted update of last_backup visible.
        sql("update translator set last_backup = '2000-01-01'");
        if (!withRow)
            sql("delete from translator");
        // Takes up the messages that opening the window without a translator row brings. It is
        // held in an optional so that it can end before the next recorder starts, leaving that one
        // with the messages of the backup alone.
        std::optional<testenv::MessageRecorder> upgradeFailure(std::in_place);
        auto& w = openWindow();
        upgradeFailure.reset();
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        // An empty path is what a cancelled file dialog returns.
        if (withRow)
            dialogs.answer(QString());
        w.createBackup(true);
        EXPECT_EQ(dialogs.requests().size(), withRow ? 1 : 0);
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_TRUE(filesIn(folder(QStringLiteral("stored"))).isEmpty());
        if (withRow) {
            EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("2000-01-01"));
            EXPECT_EQ(translator("backup_path").toString(), folder(QStringLiteral("stored")));
        }
    }
}

TEST_F(BackupTest, ChosenNameGivesItsStemAndTheStampAndIsItselfNeverWritten)
{
    const QString chosenFolder = folder(QStringLiteral("kopie"));
    // Whatever ending is chosen, the copy is named after the stem, as in kopia_20240131_0905.db.
    for (const char* name : {"kopia.sqlite", "kopia", "kopia.db"}) {
        SCOPED_TRACE(name);
        // The folder is emptied on each pass, since copies made within the same minute would have
        // the same name.
        QDir(chosenFolder).removeRecursively();
        QDir().mkpath(chosenFolder);
        const QString chosen = QDir(chosenFolder).filePath(QString::fromUtf8(name));
        // Stands for a file the user already has under the chosen name. Its text is compared at
        // the end to show that the backup didn't touch it.
        testenv::writeFile(QDir(chosenFolder).filePath(QStringLiteral("kopia.db")), "moja kopia");
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        dialogs.answer(chosen);
        const QDateTime before = backup::now();
        w.createBackup(true);

        QStringList written = filesIn(chosenFolder);
        // Takes out the user's own file, so that exactly one new name should remain.
        written.removeOne(QStringLiteral("kopia.db"));
        ASSERT_EQ(written.size(), 1);
        EXPECT_TRUE(namesSince(before, QStringLiteral("kopia_")).contains(written[0]))
            << written[0].toStdString();
        EXPECT_EQ(testenv::readFile(QDir(chosenFolder).filePath(QStringLiteral("kopia.db"))),
                  QByteArray("moja kopia"));
    }
}

TEST_F(BackupTest, CopyHoldsTheProgramsRowsWhileItsConnectionStaysOpen)
{
    const QString stored = folder(QStringLiteral("kopie"));
    store(QStringLiteral("Automatyczny"), stored);
    auto& w = openWindow();
    for (const char* document : {"umowa", "akt urodzenia", "świadectwo"})
        db::exec_query(QStringLiteral("insert into translation (document_name) values (?)"),
                       {QString::fromUtf8(document)});
    // A read the program has not finished holds the file while it is copied.
    QSqlQuery reading = db::exec_query(QStringLiteral("select id from translation"));
    // Only the first row is fetched, so the statement stays open and keeps its read lock during
    // the backup.
    ASSERT_TRUE(reading.next());
    testenv::MessageRecorder boxes;
    const QDateTime before = backup::now();
    w.createBackup(false);

    const QStringList written = filesIn(stored);
    ASSERT_EQ(written.size(), 1);
    const QString copy = QDir(stored).filePath(written[0]);
    EXPECT_TRUE(namesSince(before, QStringLiteral("backup_")).contains(written[0]))
        << written[0].toStdString();
    // Both databases are read again from disk, and the count of 3 rules out two equally empty
    // lists.
    EXPECT_EQ(testenv::documents(copy), testenv::documents(config::db_path()));
    EXPECT_EQ(testenv::documents(copy).size(), 3);
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Nowa kopia bezpieczeństwa została zapisana w ") +
                          copy});
    // The earlier query can still go on, which would fail if the backup had closed or replaced the
    // connection.
    EXPECT_TRUE(reading.next());
    EXPECT_TRUE(w.db && w.db->isOpen());
    EXPECT_EQ(translator("last_backup").toString(), TODAY);
}

TEST_F(BackupTest, CopyThroughTheDialogRemembersItsFolderAndShowsTheResolvedPath)
{
    const QString real = folder(QStringLiteral("dysk/kopie"));
    const QString link = outside(QStringLiteral("skrót"));
    // The folder is chosen through a symbolic link, so the chosen path and the real path of the
    // copy differ.
    ASSERT_TRUE(QFile::link(real, link));
    store(QStringLiteral("Zwykły"), QString());
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(QDir(link).filePath(QStringLiteral("kopia.db")));
    w.createBackup(true);

    const QStringList written = filesIn(real);
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Nowa kopia bezpieczeństwa została zapisana w ") +
                          QDir(real).filePath(written[0])});
    // The message names the real location, but the setting keeps the link as the user chose it.
    EXPECT_EQ(translator("backup_path").toString(), link);
    EXPECT_EQ(translator("last_backup").toString(), TODAY);
}

TEST_F(BackupTest, MissingFolderIsReportedAndNothingIsStored)
{
    store(QStringLiteral("Zwykły"), QString());
    sql("update translator set last_backup = '2000-01-01'");
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    // The path is built directly and not with outside(), which would create the missing folder.
    const QString chosen = QDir(elsewhere.path()).filePath(QStringLiteral("brak/kopia.db"));
    dialogs.answer(chosen);
    w.createBackup(true);

    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Critical);
    EXPECT_EQ(
        boxes.lines(),
        QStringList{QStringLiteral("Błąd: Błąd przy zapisie kopii bezpieczeństwa do pliku ") +
                    chosen +
                    QStringLiteral(". Szczegóły: Nie można otworzyć pliku bazy danych: plik lub "
                                   "jego folder nie istnieje albo brak do niego dostępu "
                                   "(unable to open database file)")});
    // A failed copy must change neither the date nor the folder, or the next check would take the
    // backup as done.
    EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("2000-01-01"));
    EXPECT_EQ(translator("backup_path").toString(), QString());
}

TEST_F(BackupTest, DueCheckCopiesWhenAutomaticOrAgreedTo)
{
    // The automatic type copies without a question. The ordinary one asks first, and a refusal
    // leaves both the folder and the date as they were.
    const struct {
        const char* type;
        bool agree;
        bool asked;
        bool copied;
    } cases[] = {
        {"Automatyczny", false, false, true},
        {"Zwykły", true, true, true},
        {"Zwykły", false, true, false},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + (c.agree ? " / Tak" : " / Nie"));
        const QString stored = folder(QStringLiteral("stored%1").arg(++n));
        store(QString::fromUtf8(c.type), stored);
        // With a daily frequency and a date in the year 2000, the backup is due in each case.
        sql("update translator set backup_freq = 'Codziennie', last_backup = '2000-01-01'");
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        boxes.answer(c.agree);
        testenv::DialogScript dialogs;
        // The save dialog follows only for the ordinary type after consent, so only then is a file
        // answer queued.
        const bool dialog = c.copied && QString::fromUtf8(c.type) == u"Zwykły";
        if (dialog)
            dialogs.answer(QDir(stored).filePath(QStringLiteral("kopia.db")));
        w.checkBackup();

        QStringList kinds;
        for (const auto& box : boxes.boxes())
            kinds << box.title;
        // The question box has an empty title and the success box has "Sukces". The ordinary type
        // with consent therefore gives an empty text followed by "Sukces", and a refusal gives the
        // empty text alone.
        QStringList expected;
        if (c.asked)
            expected << QString();
        if (c.copied)
            expected << QStringLiteral("Sukces");
        EXPECT_EQ(kinds, expected);
        EXPECT_EQ(dialogs.requests().size(), dialog ? 1 : 0);
        EXPECT_EQ(filesIn(stored).size(), c.copied ? 1 : 0);
        EXPECT_EQ(translator("last_backup").toString(),
                  c.copied ? TODAY : QStringLiteral("2000-01-01"));
    }
}

// Runs the restore inside the program's event loop: true when it ended the
// loop. Leaving the loop closes the window's connection either way.
bool restoreQuits(main_::MyMainWindow& w)
{
    // The restore is started by a timer because asking the application to quit has no effect
    // before exec() is running.
    QTimer::singleShot(0, &w, [&w] {
        w.restoreBackup();
        // Reached only when the restore did not end the loop.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    });
    // The restore ends the loop with code 0 and the fallback with 1. The fallback goes through
    // another timer, so it runs only if the loop is still turning after the restore.
    return QCoreApplication::exec() == 0;
}

// Starts every test with a live database that holds one known document, by which the old data can
// be told from the restored data.
class RestoreTest : public BackupTest {
protected:
    void SetUp() override
    {
        // The base set-up runs first, and the live database is then written over whatever stands
        // at that path.
        BackupTest::SetUp();
        testenv::makeDatabase(config::db_path(), {QStringLiteral("dotychczasowe zlecenie")});
    }

    // Comparing this list before and after shows whether temporary or set-aside files were left in
    // the data folder.
    QStringList dataFolderFiles() { return filesIn(testenv::dataDir()); }
};

TEST_F(RestoreTest, RefusedFilesLeaveTheLiveDataAndTheConnection)
{
    const QString text = outside(QStringLiteral("notatki.txt"));
    testenv::writeFile(text, QByteArray("Zwykły tekst, nie baza danych.\n").repeated(100));
    const QString emptyTranslator = outside(QStringLiteral("pusty.db"));
    testenv::makeDatabase(emptyTranslator);
    // The connection is a temporary object that closes at the end of the statement, so the change
    // is complete before the file is offered for restoring.
    db::SqliteConnection(emptyTranslator).execute("delete from translator");
    const QString noPrices = outside(QStringLiteral("bez_cen.db"));
    testenv::makeDatabase(noPrices);
    db::SqliteConnection(noPrices).execute("drop table prices");
    const QString damaged = outside(QStringLiteral("uszkodzony.db"));
    testenv::damage(damaged);
    const QString missing = outside(QStringLiteral("nie_ma.db"));
    const QString directory = outside(QStringLiteral("folder.db"));
    QDir().mkpath(directory);
    // This path exists and can be opened, so it is refused for not being a regular file.
    const QString device = QStringLiteral("/dev/null");

    // The reasons range from no choice at all, through files that can't be opened or aren't
    // regular, to databases that open but are damaged or lack a required table or row. Each has
    // its own wording, and SQLite's own text follows in brackets where it gave one.
    const struct {
        QString chosen;
        QString message;
    } cases[] = {
        {QString(), QStringLiteral("Nie wybrano żadnego pliku.")},
        {missing, QStringLiteral("Nie można otworzyć pliku ") + missing},
        {text, QStringLiteral("Nie można wczytać bazy danych z pliku ") + text +
                   QStringLiteral(": Plik nie jest bazą danych programu (file is not a database)")},
        {emptyTranslator, QStringLiteral("Nie można wczytać bazy danych z pliku ") +
                              emptyTranslator +
                              QStringLiteral(": Baza danych nie zawiera poprawnych danych")},
        {noPrices, QStringLiteral("Nie można wczytać bazy danych z pliku ") + noPrices +
                       QStringLiteral(": Baza danych nie zawiera poprawnych danych")},
        {damaged, QStringLiteral("Nie można wczytać bazy danych z pliku ") + damaged +
                      QStringLiteral(": Baza danych jest uszkodzona")},
        {directory, QStringLiteral("Nie można wczytać bazy danych z pliku ") + directory +
                        QStringLiteral(": To nie jest zwykły plik")},
        {device, QStringLiteral("Nie można wczytać bazy danych z pliku /dev/null: To nie jest "
                                "zwykły plik")},
    };
    auto& w = openWindow();
    // Taken after the window is open, since opening it may itself write to the database.
    const QByteArray live = testenv::readFile(config::db_path());
    const QStringList files = dataFolderFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        dialogs.answer(c.chosen);
        w.restoreBackup();

        // Checked with ASSERT because the next lines read the first request.
        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.requests()[0].kind, dialogs::Kind::OpenFile);
        EXPECT_EQ(dialogs.requests()[0].caption,
                  QStringLiteral("Wybierz plik z bazą danych który chcesz wczytać"));
        EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: ") + c.message});
        EXPECT_EQ(testenv::readFile(config::db_path()), live);
        EXPECT_EQ(dataFolderFiles(), files);
        // Runs on the program's own connection, so it shows that a refused file leaves that
        // connection open and on the old data.
        QSqlQuery query = db::exec_query(QStringLiteral("select document_name from translation"));
        ASSERT_TRUE(query.next());
        EXPECT_EQ(query.value(0).toString(), QStringLiteral("dotychczasowe zlecenie"));
    }
}

TEST_F(RestoreTest, LiveFileThatCannotBeSetAsideIsReopenedAsItWas)
{
    const QString chosen = outside(QStringLiteral("kopia.db"));
    testenv::makeDatabase(chosen, {QStringLiteral("z kopii")});
    // Folders under every set-aside name of the next seconds block the set-aside.
    const QDateTime now = backup::now();
    // A set-aside name ends in a stamp with seconds, so one folder blocks one second. Ten of them
    // cover the time the test needs to reach the restore.
    for (int second = 0; second < 10; ++second)
        QDir().mkdir(backup::set_aside_name(config::db_path(), now.addSecs(second)));
    auto& w = openWindow();
    const QByteArray live = testenv::readFile(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(chosen);
    w.restoreBackup();

    ASSERT_EQ(boxes.boxes().size(), 1);
    // Only the start is compared, because the name in the message goes on with a stamp that isn't
    // known in advance.
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(
        QStringLiteral("Nie można wczytać bazy danych z pliku ") + chosen +
        QStringLiteral(": Nie można utworzyć pliku ") + config::db_path() + u'_'));
    EXPECT_EQ(testenv::readFile(config::db_path()), live);
    // The chosen file must not leave a temporary copy behind when the exchange fails halfway.
    EXPECT_EQ(filesIn(testenv::dataDir()).filter(QStringLiteral(".tmp-")), QStringList());
    // The window has to have an open connection again after the failure, and the query below shows
    // that it reads the old document.
    ASSERT_TRUE(w.db && w.db->isOpen());
    QSqlQuery query = db::exec_query(QStringLiteral("select document_name from translation"));
    ASSERT_TRUE(query.next());
    EXPECT_EQ(query.value(0).toString(), QStringLiteral("dotychczasowe zlecenie"));
}

TEST_F(RestoreTest, GoodFileReplacesTheLiveOneKeptAsideAndEndsTheProgram)
{
    const QString chosen = outside(QStringLiteral("kopia.db"));
    testenv::makeDatabase(chosen, {QStringLiteral("z kopii")});
    auto& w = openWindow();
    // The bytes as they are with the window open; the file set aside has to match them exactly.
    const QByteArray previous = testenv::readFile(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(chosen);
    // The stamp in the file name has whole seconds only. A file set aside at 10:00:05.9 is stamped
    // 10:00:05, which would seem earlier than a start at 10:00:05.4, so one second is taken off.
    const QDateTime before = backup::now().addSecs(-1);
    EXPECT_TRUE(restoreQuits(w));

    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Wskazana baza danych została wczytana.\nProgram "
                                         "zostanie zamknięty i należy go uruchomić ponownie.")});
    EXPECT_EQ(testenv::documents(config::db_path()), QStringList{QStringLiteral("z kopii")});
    // The chosen file is copied and not moved, so it still holds its data afterwards.
    EXPECT_EQ(testenv::documents(chosen), QStringList{QStringLiteral("z kopii")});

    QStringList aside = dataFolderFiles().filter(QStringLiteral("baza_danych_.db_"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^baza_danych_\\.db_\\d{8}_\\d{6}$"))
                    .match(aside[0])
                    .hasMatch())
        << aside[0].toStdString();
    // The prefix "baza_danych_.db_" is 16 characters long, and what follows is the stamp.
    const QDateTime stamp =
        QDateTime::fromString(aside[0].mid(16), QStringLiteral("yyyyMMdd_HHmmss"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, backup::now());
    // The former database is kept whole under its new name, so the user can go back to it.
    EXPECT_EQ(testenv::readFile(QDir(testenv::dataDir()).filePath(aside[0])), previous);
    EXPECT_EQ(dataFolderFiles().filter(QStringLiteral(".tmp-")), QStringList());
}

TEST_F(RestoreTest, TheLiveFileItselfRestoresToTheSameData)
{
    auto& w = openWindow();
    db::exec_query(QStringLiteral("insert into translation (document_name) values ('nowe')"));
    // Read after the insert, so the list includes the new row. Both the restored file and the one
    // set aside have to contain it.
    const QStringList live = testenv::documents(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    // Source and target are the same file here. The data has to be copied before the live file is
    // moved aside, or there would be nothing left to restore from.
    dialogs.answer(config::db_path());
    EXPECT_TRUE(restoreQuits(w));

    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(testenv::documents(config::db_path()), live);
    const QStringList aside = dataFolderFiles().filter(QStringLiteral("baza_danych_.db_"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::documents(QDir(testenv::dataDir()).filePath(aside[0])), live);
}

} // namespace

namespace {

using namespace std::chrono_literals;
using testenv::FakeHttpServer;
using Step = testenv::FakeGoogle::Step;

// These four values differ from one another, so each can be recognised in a request and searched
// for in the log.
const QByteArray REFRESH = "odswiezajacy-nowy";
const QByteArray ACCESS = "dostepowy";
const QByteArray CODE = "kod-z-przegladarki";
const QByteArray SECRET = "Sekret_klienta_123456789";
const QString UPLOADING = QStringLiteral("Wysyłanie kopii bazy danych na Dysk Google…");
const QString LOGIN_HINT =
    QStringLiteral("Zaloguj się do Google w otwartej przeglądarce i zatwierdź dostęp programu – "
                   "kopia zostanie wysłana po zalogowaniu.");
const QString SAVED = QStringLiteral(
    "Sukces: Kopia bazy danych została zapisana na Dysku Google w folderze ZEQ_BACKUPS.");
const QString NOT_SENT =
    QStringLiteral("Błąd: Kopia bazy danych nie została wysłana na Dysk Google.\n");

FakeHttpServer::Reply jsonReply(int status, const QByteArray& body)
{
    return {status, {{"Content-Type", "application/json"}}, body};
}

// The user's browser: it follows the consent page's redirect address from a
// thread of its own, as the user would after logging in.
class LoggingInBrowser : public browser::Service {
public:
    // A std::thread that is destroyed without being joined ends the program, so each visit is
    // waited for here.
    ~LoggingInBrowser() override
    {
        for (std::thread& visit : visits)
            visit.join();
    }

    // Plays a login that succeeds at once: it takes the return address and the state from the
    // consent page's query and calls that address with a code. The state has to come back
    // unchanged, as in any OAuth login, so that the answer can be matched to the question.
    bool open(const QUrl& url) override
    {
        const QUrlQuery query(url);
        // The return address is percent-encoded inside the query and has to be fully decoded
        // before it can serve as an address.
        const QString back =
            query.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded) +
            QStringLiteral("?code=") + QString::fromLatin1(CODE) + QStringLiteral("&state=") +
            query.queryItemValue(QStringLiteral("state"));
        // The address is captured by value because the thread may outlive this call. open()
        // returns straight away, as starting a real browser does.
        visits.emplace_back([back] {
            http::Request request;
            request.url = QUrl(back);
            // An exception that left the thread would end the program, so a failed visit is
            // ignored here; the test then sees that no login arrived.
            try {
                http::send(request);
            } catch (const http::HttpError&) {
            }
        });
        ++opened;
        return true;
    }

    int opened = 0;

private:
    std::vector<std::thread> visits;
};

QStringList snapshotFolders()
{
    // QDir::temp() follows TMPDIR on Unix, so the fixture below sees only the folders made in its
    // own temporary directory.
    return QDir::temp().entryList({QStringLiteral("zeq_kopia_*")}, QDir::Dirs);
}

// Sets up everything an upload needs without the network: client values in the environment, a fake
// Google server, a fake browser and short timeouts. By default login, refresh and folder search
// succeed, and a test replaces the answer to a single step to make it fail or take longer.
class DriveBackupTest : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        // The tokens and the folder of the test's own; the upload is the fake's.
        google.answer(Step::Exchange,
                      jsonReply(200, "{\"access_token\":\"" + ACCESS + "\",\"refresh_token\":\"" +
                                         REFRESH + "\"}"));
        google.answer(Step::Refresh, refreshed);
        google.answer(Step::Search, jsonReply(200, R"({"files":[{"id":"folder-1"}]})"));
        // Keeps a stalled connection from holding up the test run.
        google_drive::install_timeouts({3s, 3s});
        // A Drive upload has no use for the local folder, so this path should still be there
        // afterwards. The old date shows whether a backup was recorded.
        store(QStringLiteral("Google drive"), QStringLiteral("/zostaje"));
        sql("update translator set last_backup = '2020-01-01'");
        foldersBefore = snapshotFolders();
    }
    void TearDown() override
    {
        // The window goes first, so that an upload still running is ended and its snapshot removed
        // before the folders are compared.
        window.reset();
        // The timeouts are shared by the whole test program and have to be put back for the tests
        // that follow.
        google_drive::install_timeouts(google_drive::DEFAULT_TIMEOUTS);
        EXPECT_EQ(snapshotFolders(), foldersBefore) << "a snapshot folder was left";
        BackupTest::TearDown();
    }

    // Runs the backup command and waits for its result; the status bar's
    // texts on the way.
    QStringList backUp(main_::MyMainWindow& w)
    {
        // Filled by the connection below for each text of the status bar, including the empty one
        // that clears it.
        QStringList shown;
        const auto connection = QObject::connect(w.statusBar(), &QStatusBar::messageChanged,
                                                 [&](const QString& text) { shown << text; });
        w.createBackup(false);
        // The upload runs in the background, and drive_upload is set as long as it lasts. qWaitFor
        // keeps the event loop going, so its results can arrive, and gives up after ten seconds.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !w.drive_upload; }, 10000));
        // The slot holds a reference to the local list, so it must not stay connected after this
        // function returns.
        QObject::disconnect(connection);
        return shown;
    }

    QList<FakeHttpServer::Request> requests(const QByteArray& path) const
    {
        // Keeps the order in which the server lists its requests, so index 0 is the first one for
        // this path.
        QList<FakeHttpServer::Request> found;
        for (const auto& request : google.requests()) {
            if (request.path() == path)
                found << request;
        }
        return found;
    }

    // Snapshot folders of its own, apart from those of tests running beside it.
    QTemporaryDir temporary;
    testenv::ScopedEnv tmpdir{"TMPDIR", QFile::encodeName(temporary.path())};
    testenv::FakeGoogle google;
    testenv::ScopedEnv id{"ZEQ_GOOGLE_CLIENT_ID", QByteArray("123456789012-klient.apps.example")};
    testenv::ScopedEnv secret{"ZEQ_GOOGLE_CLIENT_SECRET", SECRET};
    // Kept as a member because the failure test needs it to bring back the good answer between its
    // cases.
    const FakeHttpServer::Reply refreshed = jsonReply(200, "{\"access_token\":\"" + ACCESS + "\"}");

    // Has to be declared before previousBrowser, whose initialiser sets it; otherwise the null
    // here would overwrite the pointer. It doesn't own the fake. In browser::install the name
    // still means the namespace, because a name before :: is looked up only among namespaces and
    // types.
    LoggingInBrowser* browser = nullptr;
    std::unique_ptr<browser::Service> previousBrowser = [this] {
        auto fake = std::make_unique<LoggingInBrowser>();
        browser = fake.get();
        // Hands the fake over and keeps the service it replaced.
        return browser::install(std::move(fake));
    }();
    // Puts the earlier browser service back when the fixture is destroyed. It is declared after
    // previousBrowser and so destroyed before it, while the reference is still valid.
    struct BrowserBack {
        std::unique_ptr<browser::Service>& previous;
        ~BrowserBack() { browser::install(std::move(previous)); }
    } browserBack{previousBrowser};
    QStringList foldersBefore;
};

} // namespace

TEST_F(DriveBackupTest, FirstBackupLogsInAndTheNextOneRefreshesTheKeptLogin)
{
    auto& w = openWindow();
    const testenv::LogCapture log;
    const QDateTime before = backup::now();
    {
        testenv::MessageRecorder boxes;

        // The empty text at the end is the status bar being cleared once the upload is over.
        EXPECT_EQ(backUp(w), QStringList({UPLOADING, LOGIN_HINT, QString()}));

        ASSERT_EQ(boxes.boxes().size(), 2);
        const auto notice = boxes.boxes()[0];
        EXPECT_EQ(notice.kind, messages::Kind::Information);
        EXPECT_EQ(notice.title, QStringLiteral("Logowanie do Google"));
        EXPECT_EQ(notice.text, main_::GOOGLE_LOGIN_TEXT);
        EXPECT_EQ(notice.parent, &w);
        EXPECT_EQ(boxes.lines()[1], SAVED);
    }
    EXPECT_EQ(browser->opened, 1);
    // Only the long-lived refresh token is kept in the password store, and the access token is
    // fetched anew for each backup.
    EXPECT_EQ(testenv::passwordStore().entries().value(google_drive::TOKEN_ENTRY),
              QString::fromLatin1(REFRESH));
    EXPECT_EQ(translator("last_backup").toString(), TODAY);
    EXPECT_EQ(translator("backup_path").toString(), QStringLiteral("/zostaje"));
    const auto started = requests("/upload/drive/v3/files");
    ASSERT_EQ(started.size(), 1);
    bool named = false;
    // Either of the two possible minute stamps will do, so the results are joined with or.
    for (const QString& name : namesSince(before, QStringLiteral("baza_danych_")))
        named |= started[0].body.contains(name.toLatin1());
    EXPECT_TRUE(named) << started[0].body.constData();
    // Every SQLite file begins with this text, so the upload carries the database itself.
    EXPECT_TRUE(requests("/put")[0].body.startsWith("SQLite format 3"));

    testenv::MessageRecorder boxes;
    // The second run finds the stored login, so neither the login hint nor the notice appears and
    // the browser stays at one opening.
    EXPECT_EQ(backUp(w), QStringList({UPLOADING, QString()}));
    EXPECT_EQ(boxes.lines(), QStringList{SAVED});
    EXPECT_EQ(browser->opened, 1);
    const auto tokens = requests("/token");
    // The first token request exchanged the code and the second used the stored refresh token.
    ASSERT_EQ(tokens.size(), 2);
    EXPECT_TRUE(tokens[1].body.contains("refresh_token=" + REFRESH));

    // Goes through the whole log of both backups, because tokens, login code and client secret
    // must not be written there.
    for (const QString& line : log.lines()) {
        for (const QByteArray& secret : {REFRESH, ACCESS, CODE, SECRET})
            EXPECT_FALSE(line.contains(QString::fromLatin1(secret))) << line.toStdString();
    }
}

TEST_F(DriveBackupTest, RefusedLoginRunsAgainWithoutTheNotice)
{
    testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("odwolany"));
    // invalid_grant is the OAuth answer for a login that has expired or been withdrawn. It makes
    // the program log in again instead of reporting a failure.
    google.answer(Step::Refresh, jsonReply(400, R"({"error":"invalid_grant"})"));
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    EXPECT_EQ(backUp(w), QStringList({UPLOADING, LOGIN_HINT, QString()}));

    // Only the success box appears; the notice shown at a first login is left out here. The new
    // token then replaces the refused one in the store.
    EXPECT_EQ(boxes.lines(), QStringList{SAVED});
    EXPECT_EQ(browser->opened, 1);
    EXPECT_EQ(testenv::passwordStore().entries().value(google_drive::TOKEN_ENTRY),
              QString::fromLatin1(REFRESH));
}

TEST_F(DriveBackupTest, OldTokenFileServesAndMovesIntoTheStore)
{
    // The store is empty here, so the login can come only from this file. After a backup that used
    // it, the token is in the store and the file is gone.
    testenv::writeFile(google_drive::token_path(), R"({"refresh_token": "z-pliku"})");
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    EXPECT_EQ(backUp(w), QStringList({UPLOADING, QString()}));

    EXPECT_EQ(boxes.lines(), QStringList{SAVED});
    EXPECT_TRUE(requests("/token")[0].body.contains("refresh_token=z-pliku"));
    EXPECT_FALSE(QFileInfo::exists(google_drive::token_path()));
    EXPECT_EQ(testenv::passwordStore().entries().value(google_drive::TOKEN_ENTRY),
              QStringLiteral("z-pliku"));
}

TEST_F(DriveBackupTest, FailuresAreShownAndLeaveTheBackupDateAlone)
{
    // unexpected marks failures that are also written to the log as errors, such as a reply
    // without an upload address. A plain refusal by the server is shown to the user but not logged
    // that way.
    const struct {
        const char* name;
        std::function<void()> prepare;
        bool unexpected;
        QStringList lines;
    } cases[] = {
        {"Drive refuses",
         [this] {
             google.answer(Step::Put, FakeHttpServer::Reply{500, {}, "awaria"});
         },
         false,
         {NOT_SENT + QStringLiteral("Dysk Google odrzucił żądanie: HTTP 500")}},
        {"no upload address",
         [this] {
             google.answer(Step::Start, FakeHttpServer::Reply{200, {}, ""});
         },
         true,
         {NOT_SENT +
          QStringLiteral("Nieoczekiwany błąd: Dysk Google nie podał adresu wysyłania pliku.")}},
        {"refresh refused",
         [this] {
             // Unlike invalid_grant, this refusal says nothing against the login itself, so the
             // stored token stays and no new login is started.
             google.answer(Step::Refresh, jsonReply(401, R"({"error":"unauthorized_client"})"));
         },
         false,
         {NOT_SENT +
          QStringLiteral("Nie można odświeżyć dostępu do Dysku Google: unauthorized_client")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("kept"));
        // The server keeps its answers between cases, so the replies changed by an earlier case
        // are set back first. An empty optional returns a step to the fake's own reply.
        google.answer(Step::Refresh, refreshed);
        google.answer(Step::Start, std::nullopt);
        google.answer(Step::Put, std::nullopt);
        c.prepare();
        auto& w = openWindow();
        const testenv::LogCapture log;
        testenv::MessageRecorder boxes;

        backUp(w);

        EXPECT_EQ(boxes.lines(), c.lines);
        EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("2020-01-01"));
        EXPECT_EQ(snapshotFolders(), foldersBefore);
        EXPECT_EQ(testenv::passwordStore().entries().value(google_drive::TOKEN_ENTRY),
                  QStringLiteral("kept"));
        const QStringList traced = log.lines().filter(
            QStringLiteral("ERROR Main.main: Błąd kopii bezpieczeństwa na Dysku Google"));
        EXPECT_EQ(traced.size(), c.unexpected ? 1 : 0);
    }
}

TEST_F(DriveBackupTest, UnreadableStoreEndsTheBackupBeforeAnything)
{
    // If the store can't be read, it isn't known whether a login exists. The program stops there
    // and doesn't treat it as a first login, so the browser stays closed and no request is sent.
    testenv::passwordStore().failReads(QStringLiteral("Brak usługi haseł."));
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    w.createBackup(false);

    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Błąd: Nie można odczytać logowania Google z "
                                         "systemowego magazynu haseł: Brak usługi "
                                         "haseł.")});
    EXPECT_FALSE(w.drive_upload);
    EXPECT_TRUE(google.requests().isEmpty());
    EXPECT_EQ(browser->opened, 0);
}

TEST_F(DriveBackupTest, LoginThatCannotBeKeptIsShownAfterTheResult)
{
    // The store can still be read, so the login and the upload go ahead and only keeping the token
    // fails. The order of the boxes matters: notice, success, then this error, since the copy
    // itself was made.
    testenv::passwordStore().refuseWrites(QStringLiteral("Zapis zablokowany."));
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    backUp(w);

    EXPECT_EQ(
        boxes.lines(),
        QStringList({QStringLiteral("Logowanie do Google: ") + main_::GOOGLE_LOGIN_TEXT, SAVED,
                     QStringLiteral("Błąd: Nie można zapisać logowania Google w systemowym "
                                    "magazynie haseł: Zapis zablokowany.")}));
}

TEST_F(DriveBackupTest, SecondCommandDuringAnUploadOnlyWarns)
{
    testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("kept"));
    FakeHttpServer::Reply slow = jsonReply(200, R"({"id":"plik-1"})");
    // The delay keeps the first upload running long enough for the second command to fall within
    // it.
    slow.delay = 800ms;
    google.answer(Step::Put, slow);
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    w.createBackup(false);
    w.createBackup(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !w.drive_upload; }, 10000));

    EXPECT_EQ(boxes.lines(),
              QStringList({QStringLiteral(
                               "Uwaga!: Kopia bazy danych jest właśnie wysyłana na Dysk Google."),
                           SAVED}));
    // A single upload request shows that the second command neither started another nor waited its
    // turn.
    EXPECT_EQ(requests("/put").size(), 1);
}

TEST_F(DriveBackupTest, QuittingDuringAnUploadStopsTheWorkerAndRemovesTheSnapshot)
{
    testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("kept"));
    FakeHttpServer::Reply slow = jsonReply(200, R"({"id":"plik-1"})");
    // Far longer than the limits below, so the test passes only if quitting breaks off the wait
    // for the reply.
    slow.delay = 20s;
    google.answer(Step::Put, slow);
    auto& w = openWindow();
    testenv::MessageRecorder boxes;
    w.createBackup(false);
    // Waits until the upload request has reached the server, so that quitting happens in the
    // middle of a transfer and the snapshot folder is known to exist.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !requests("/put").isEmpty(); }, 10000));
    EXPECT_NE(snapshotFolders(), foldersBefore);

    QElapsedTimer quitting;
    quitting.start();
    w.exit();

    // One second is also less than the three-second timeouts, so the worker can't have ended
    // merely by running into them.
    EXPECT_LT(quitting.elapsed(), 1000);
    EXPECT_FALSE(w.drive_upload);
    EXPECT_EQ(snapshotFolders(), foldersBefore);
    // Gives events still queued by the worker a chance to arrive; none of them may bring up a
    // message box now.
    QTest::qWait(100);
    EXPECT_TRUE(boxes.lines().isEmpty()) << "no result after quitting";
}

TEST_F(DriveBackupTest, WithoutClientValuesNothingIsMade)
{
    // Removes the fixture's client id for the length of this test. The check has to come before a
    // snapshot or a request is made, which the fixture's tear-down confirms for the folder.
    const testenv::ScopedEnv noId("ZEQ_GOOGLE_CLIENT_ID", std::nullopt);
    auto& w = openWindow();
    testenv::MessageRecorder boxes;

    w.createBackup(false);

    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral(
                  "Błąd: Kopia na Dysku Google jest niedostępna w tej wersji "
                  "programu.\nWybierz w ustawieniach inny typ kopii bezpieczeństwa.")});
    EXPECT_FALSE(w.drive_upload);
    EXPECT_TRUE(google.requests().isEmpty());
}
