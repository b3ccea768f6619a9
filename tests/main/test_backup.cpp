#include "Main/main.h"

#include "Main/config.h"
#include "Main/db.h"
#include "Main/db/backup.h"

#include "support/databasefiles.h"
#include "support/gui/dialogscript.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/testenv.h"

#include "ui_wiklor.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QTimer>

#include <optional>

#include <gtest/gtest.h>

namespace {

const QString TODAY = QDate::currentDate().toString(Qt::ISODate);

// The names a backup made since `before` may have been given.
QStringList namesSince(const QDateTime& before, const QString& prefix)
{
    QStringList names;
    for (const QDateTime& when : {before, backup::now()})
        names << prefix + when.toString(QStringLiteral("yyyyMMdd_HHmm")) + QStringLiteral(".db");
    return names;
}

QStringList filesIn(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

class BackupTest : public testenv::WindowFixture {
protected:
    QString outside(const QString& name)
    {
        const QString path = QDir(elsewhere.path()).filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        return path;
    }
    QString folder(const QString& name)
    {
        const QString path = outside(name);
        QDir().mkpath(path);
        return path;
    }
    void store(const QString& type, const QString& path)
    {
        sql("update translator set backup_type = ?, backup_path = ?", {type, path});
    }

    QTemporaryDir elsewhere;
};

TEST_F(BackupTest, WhereTheCopyGoesDependsOnTypeCallerAndStoredFolder)
{
    enum Stored { Existing, Deleted, Empty };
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
        const QString stored = folder(QStringLiteral("stored%1").arg(++n));
        const QString chosen = outside(QStringLiteral("chosen%1/kopia.db").arg(n));
        if (c.stored == Deleted)
            QDir(stored).removeRecursively();
        store(QString::fromUtf8(c.type), c.stored == Empty ? QString() : stored);
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        if (c.dialog)
            dialogs.answer(chosen);

        if (c.fromToolBar)
            w.ui->actionBackup->trigger();
        else
            w.createBackup(false);

        const QStringList inStored = filesIn(stored);
        const QStringList inChosen = filesIn(QFileInfo(chosen).path());
        const bool drive = QString::fromUtf8(c.type).startsWith(u'G');
        if (drive) {
            EXPECT_TRUE(boxes.boxes().isEmpty());
            EXPECT_TRUE(inStored.isEmpty());
            continue;
        }
        ASSERT_EQ(dialogs.requests().size(), c.dialog ? 1 : 0);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Sukces"));
        if (c.dialog) {
            const dialogs::Request& asked = dialogs.requests()[0];
            EXPECT_EQ(asked.kind, dialogs::Kind::SaveFile);
            EXPECT_EQ(asked.parent, &w);
            EXPECT_EQ(asked.caption, QStringLiteral("Zapisz kopię bazy danych do wybranego pliku"));
            EXPECT_EQ(asked.directory, c.stored == Empty ? QString() : stored);
            EXPECT_EQ(asked.filter, QString());
            EXPECT_EQ(inChosen.size(), 1);
            EXPECT_TRUE(inStored.isEmpty());
        } else {
            EXPECT_EQ(inStored.size(), 1);
        }
    }
}

TEST_F(BackupTest, NothingHappensWithoutATranslatorRowOrWhenTheDialogIsCancelled)
{
    for (const bool withRow : {true, false}) {
        SCOPED_TRACE(withRow ? "dialog cancelled" : "no translator row");
        store(QStringLiteral("Zwykły"), folder(QStringLiteral("stored")));
        sql("update translator set last_backup = '2000-01-01'");
        if (!withRow)
            sql("delete from translator");
        std::optional<testenv::MessageRecorder> upgradeFailure(std::in_place);
        auto& w = openWindow();
        upgradeFailure.reset();
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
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
    for (const char* name : {"kopia.sqlite", "kopia", "kopia.db"}) {
        SCOPED_TRACE(name);
        QDir(chosenFolder).removeRecursively();
        QDir().mkpath(chosenFolder);
        const QString chosen = QDir(chosenFolder).filePath(QString::fromUtf8(name));
        testenv::writeFile(QDir(chosenFolder).filePath(QStringLiteral("kopia.db")), "moja kopia");
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        dialogs.answer(chosen);
        const QDateTime before = backup::now();
        w.createBackup(true);

        QStringList written = filesIn(chosenFolder);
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
    ASSERT_TRUE(reading.next());
    testenv::MessageRecorder boxes;
    const QDateTime before = backup::now();
    w.createBackup(false);

    const QStringList written = filesIn(stored);
    ASSERT_EQ(written.size(), 1);
    const QString copy = QDir(stored).filePath(written[0]);
    EXPECT_TRUE(namesSince(before, QStringLiteral("backup_")).contains(written[0]))
        << written[0].toStdString();
    EXPECT_EQ(testenv::documents(copy), testenv::documents(config::db_path()));
    EXPECT_EQ(testenv::documents(copy).size(), 3);
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Nowa kopia bezpieczeństwa została zapisana w ") +
                          copy});
    EXPECT_TRUE(reading.next());
    EXPECT_TRUE(w.db && w.db->isOpen());
    EXPECT_EQ(translator("last_backup").toString(), TODAY);
}

TEST_F(BackupTest, CopyThroughTheDialogRemembersItsFolderAndShowsTheResolvedPath)
{
    const QString real = folder(QStringLiteral("dysk/kopie"));
    const QString link = outside(QStringLiteral("skrót"));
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
    EXPECT_EQ(translator("last_backup").toString(), QStringLiteral("2000-01-01"));
    EXPECT_EQ(translator("backup_path").toString(), QString());
}

TEST_F(BackupTest, DueCheckCopiesWhenAutomaticOrAgreedTo)
{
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
        sql("update translator set backup_freq = 'Codziennie', last_backup = '2000-01-01'");
        auto& w = openWindow();
        testenv::MessageRecorder boxes;
        boxes.answer(c.agree);
        testenv::DialogScript dialogs;
        const bool dialog = c.copied && QString::fromUtf8(c.type) == u"Zwykły";
        if (dialog)
            dialogs.answer(QDir(stored).filePath(QStringLiteral("kopia.db")));
        w.checkBackup();

        QStringList kinds;
        for (const auto& box : boxes.boxes())
            kinds << box.title;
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
    QTimer::singleShot(0, &w, [&w] {
        w.restoreBackup();
        // Reached only when the restore did not end the loop.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(1); });
    });
    return QCoreApplication::exec() == 0;
}

class RestoreTest : public BackupTest {
protected:
    void SetUp() override
    {
        BackupTest::SetUp();
        testenv::makeDatabase(config::db_path(), {QStringLiteral("dotychczasowe zlecenie")});
    }

    QStringList dataFolderFiles() { return filesIn(testenv::dataDir()); }
};

TEST_F(RestoreTest, RefusedFilesLeaveTheLiveDataAndTheConnection)
{
    const QString text = outside(QStringLiteral("notatki.txt"));
    testenv::writeFile(text, QByteArray("Zwykły tekst, nie baza danych.\n").repeated(100));
    const QString emptyTranslator = outside(QStringLiteral("pusty.db"));
    testenv::makeDatabase(emptyTranslator);
    db::SqliteConnection(emptyTranslator).execute("delete from translator");
    const QString noPrices = outside(QStringLiteral("bez_cen.db"));
    testenv::makeDatabase(noPrices);
    db::SqliteConnection(noPrices).execute("drop table prices");
    const QString damaged = outside(QStringLiteral("uszkodzony.db"));
    testenv::damage(damaged);
    const QString missing = outside(QStringLiteral("nie_ma.db"));
    const QString directory = outside(QStringLiteral("folder.db"));
    QDir().mkpath(directory);
    const QString device = QStringLiteral("/dev/null");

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
    const QByteArray live = testenv::readFile(config::db_path());
    const QStringList files = dataFolderFiles();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        testenv::MessageRecorder boxes;
        testenv::DialogScript dialogs;
        dialogs.answer(c.chosen);
        w.restoreBackup();

        ASSERT_EQ(dialogs.requests().size(), 1);
        EXPECT_EQ(dialogs.requests()[0].kind, dialogs::Kind::OpenFile);
        EXPECT_EQ(dialogs.requests()[0].caption,
                  QStringLiteral("Wybierz plik z bazą danych który chcesz wczytać"));
        EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: ") + c.message});
        EXPECT_EQ(testenv::readFile(config::db_path()), live);
        EXPECT_EQ(dataFolderFiles(), files);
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
    for (int second = 0; second < 10; ++second)
        QDir().mkdir(backup::set_aside_name(config::db_path(), now.addSecs(second)));
    auto& w = openWindow();
    const QByteArray live = testenv::readFile(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(chosen);
    w.restoreBackup();

    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(
        QStringLiteral("Nie można wczytać bazy danych z pliku ") + chosen +
        QStringLiteral(": Nie można utworzyć pliku ") + config::db_path() + u'_'));
    EXPECT_EQ(testenv::readFile(config::db_path()), live);
    EXPECT_EQ(filesIn(testenv::dataDir()).filter(QStringLiteral(".tmp-")), QStringList());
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
    const QByteArray previous = testenv::readFile(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(chosen);
    const QDateTime before = backup::now().addSecs(-1);
    EXPECT_TRUE(restoreQuits(w));

    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Wskazana baza danych została wczytana.\nProgram "
                                         "zostanie zamknięty i należy go uruchomić ponownie.")});
    EXPECT_EQ(testenv::documents(config::db_path()), QStringList{QStringLiteral("z kopii")});
    EXPECT_EQ(testenv::documents(chosen), QStringList{QStringLiteral("z kopii")});

    QStringList aside = dataFolderFiles().filter(QStringLiteral("baza_danych_.db_"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^baza_danych_\\.db_\\d{8}_\\d{6}$"))
                    .match(aside[0])
                    .hasMatch())
        << aside[0].toStdString();
    const QDateTime stamp =
        QDateTime::fromString(aside[0].mid(16), QStringLiteral("yyyyMMdd_HHmmss"));
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, backup::now());
    EXPECT_EQ(testenv::readFile(QDir(testenv::dataDir()).filePath(aside[0])), previous);
    EXPECT_EQ(dataFolderFiles().filter(QStringLiteral(".tmp-")), QStringList());
}

TEST_F(RestoreTest, TheLiveFileItselfRestoresToTheSameData)
{
    auto& w = openWindow();
    db::exec_query(QStringLiteral("insert into translation (document_name) values ('nowe')"));
    const QStringList live = testenv::documents(config::db_path());
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    dialogs.answer(config::db_path());
    EXPECT_TRUE(restoreQuits(w));

    EXPECT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(testenv::documents(config::db_path()), live);
    const QStringList aside = dataFolderFiles().filter(QStringLiteral("baza_danych_.db_"));
    ASSERT_EQ(aside.size(), 1);
    EXPECT_EQ(testenv::documents(QDir(testenv::dataDir()).filePath(aside[0])), live);
}

} // namespace
