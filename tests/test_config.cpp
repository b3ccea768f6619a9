/*
 * Checks where the program keeps its data, how it reads settings and build values, and how it
 * prepares or takes over a database. Most tests set environment variables through scoped objects,
 * call the configuration functions, and then look at the returned paths or at the files on disk.
 * Since the paths are worked out anew at each call, the variables have to be in place before the
 * call and stay so until the results are read. The later fixtures build small folder trees, one
 * with bundled templates and one with candidates for an older database.
 */
#include "Main/config.h"

#include "support/filesizelimit.h"
#include "support/logcapture.h"
#include "support/testenv.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

using testenv::ScopedEnv;

// Tries the variables in the order of the columns. An empty one counts as unset: with ZEQ_DATA_DIR
// empty, APPDATA decides. ZEQ_DATA_DIR is taken as it stands, while the other places get "/ZEQ"
// appended.
TEST(DataDir, FirstSetVariableGivesTheFolder)
{
    const struct {
        const char* zeq;
        const char* appdata;
        const char* xdg;
        const char* expected; // "~" stands for the home folder
    } cases[] = {
        {"/d/zeq", "/w/app", "/x", "/d/zeq"},
        {"", "/w/app", "/x", "/w/app/ZEQ"},
        {nullptr, nullptr, "/x/data", "/x/data/ZEQ"},
        {nullptr, "", "", "~/.local/share/ZEQ"},
        {nullptr, nullptr, nullptr, "~/.local/share/ZEQ"},
    };
    const ScopedEnv home("HOME", QByteArray("/home/tlumacz"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        // Keeps an absent variable (null pointer, no value) apart from one that is set but empty,
        // since both have to lead on to the next place.
        const auto value = [](const char* v) {
            return v ? std::optional<QByteArray>(v) : std::nullopt;
        };
        // These objects need names: an unnamed temporary would be destroyed at the end of its own
        // line, before data_dir() is called.
        const ScopedEnv zeq("ZEQ_DATA_DIR", value(c.zeq));
        const ScopedEnv appdata("APPDATA", value(c.appdata));
        const ScopedEnv xdg("XDG_DATA_HOME", value(c.xdg));
        const QString expected =
            QString::fromUtf8(c.expected).replace(u'~', QStringLiteral("/home/tlumacz"));
        EXPECT_EQ(config::data_dir(), expected);
    }
}

// The second setting is made while the first is still in scope, and db_path() must follow it from
// /a to /b. A path remembered from the first call would fail here.
TEST(DataDir, EveryPathFollowsTheEnvironmentAtTheMomentOfTheCall)
{
    const ScopedEnv first("ZEQ_DATA_DIR", QByteArray("/a"));
    EXPECT_EQ(config::db_path(), QStringLiteral("/a/baza_danych_.db"));
    const ScopedEnv second("ZEQ_DATA_DIR", QByteArray("/b"));
    EXPECT_EQ(config::db_path(), QStringLiteral("/b/baza_danych_.db"));
    EXPECT_EQ(config::templates_dir(), QStringLiteral("/b/templates"));
    EXPECT_EQ(config::log_path(), QStringLiteral("/b/wiklor.log"));
    EXPECT_EQ(config::local_settings_path(), QStringLiteral("/b/ustawienia.ini"));
}

TEST(BuildSecrets, EnvironmentWinsWhenNotEmpty)
{
    // A test build is configured without the variables, so nothing is built in.
    for (const char* name : {"WFIRMA_APP_KEY", "GOOGLE_CLIENT_ID", "GOOGLE_CLIENT_SECRET"}) {
        SCOPED_TRACE(name);
        const QByteArray variable = QByteArray("ZEQ_") + name;
        {
            // An empty variable does not count as a value, so the lookup falls back to what is
            // built in, which is nothing here.
            const ScopedEnv empty(variable.constData(), QByteArray());
            EXPECT_EQ(config::_build_secret(QString::fromLatin1(name)), QString());
        }
        const ScopedEnv set(variable.constData(), QByteArray("z-otoczenia"));
        EXPECT_EQ(config::_build_secret(QString::fromLatin1(name)), QStringLiteral("z-otoczenia"));
    }
    // Three different letters show that each accessor reads its own variable; two swapped names
    // would change the order in "kis".
    const ScopedEnv key("ZEQ_WFIRMA_APP_KEY", QByteArray("k"));
    const ScopedEnv id("ZEQ_GOOGLE_CLIENT_ID", QByteArray("i"));
    const ScopedEnv secret("ZEQ_GOOGLE_CLIENT_SECRET", QByteArray("s"));
    EXPECT_EQ(config::wfirma_app_key() + config::google_client_id() +
                  config::google_client_secret(),
              QStringLiteral("kis"));
}

// An empty variable gives no value at all instead of an empty address, so callers can test
// has_value() to see whether one was set.
TEST(BuildSecrets, InfaktAddressOnlyWhenSet)
{
    {
        const ScopedEnv empty("ZEQ_INFAKT_BASE_URL", QByteArray());
        EXPECT_FALSE(config::infakt_base_url().has_value());
    }
    const ScopedEnv set("ZEQ_INFAKT_BASE_URL", QByteArray("http://127.0.0.1:1"));
    EXPECT_EQ(config::infakt_base_url(), QStringLiteral("http://127.0.0.1:1"));
}

// Each read asks for the settings again, so the values must have reached a place that later
// readers share. The number is compared as text to show that 1.25 keeps its exact form.
TEST(LocalSettings, WrittenValueIsSeenByEveryLaterReader)
{
    config::save_local_setting(QStringLiteral("interfejs/powiekszenie"), 1.25);
    config::save_local_setting(QStringLiteral("zliczacz/entery"), true);
    EXPECT_EQ(config::local_settings()->value(QStringLiteral("interfejs/powiekszenie")).toString(),
              QStringLiteral("1.25"));
    EXPECT_TRUE(config::local_settings()->value(QStringLiteral("zliczacz/entery")).toBool());
    // The part of a key before the slash becomes a section of the INI file, here [interfejs].
    EXPECT_TRUE(testenv::readFile(config::local_settings_path()).contains("[interfejs]"));
}

// Merely reading must not create the data folder: the caller's default comes back and the path is
// still absent afterwards.
TEST(LocalSettings, ReadingBeforeTheFolderExistsGivesTheDefaultAndCreatesNothing)
{
    const QString missing = testenv::dataDir() + QStringLiteral("/jeszcze-nie");
    const ScopedEnv env("ZEQ_DATA_DIR", missing.toUtf8());
    EXPECT_EQ(config::local_settings()->value(QStringLiteral("wydruki/ostatni_folder"),
                                              QStringLiteral("dom")),
              QStringLiteral("dom"));
    EXPECT_FALSE(QFileInfo::exists(missing));
}

TEST(LocalSettings, FailedWriteNamesTheFileAndKeepsEarlierValues)
{
    config::save_local_setting(QStringLiteral("zliczacz/znaki_na_strone"), 1800);

    // A file-size limit makes the write fail even for root.
    {
        // The limit applies only inside this block, so the save that follows it can succeed and
        // show what the failed ones left behind.
        const testenv::FileSizeLimit full(8);
        try {
            config::save_local_setting(QStringLiteral("zliczacz/spacje"), false);
            // Reached only if the save returns normally, which would mean that the failure was
            // swallowed.
            ADD_FAILURE() << "no error";
        } catch (const config::IoError& e) {
            EXPECT_EQ(e.message(),
                      QStringLiteral("Nie można zapisać pliku ") + config::local_settings_path());
        }
        // The first refused save adds a key, this one changes an existing key. They could fail
        // differently: a new key could linger, an old one could lose its earlier value of 1800.
        try {
            config::save_local_setting(QStringLiteral("zliczacz/znaki_na_strone"), 900);
            ADD_FAILURE() << "no error";
        } catch (const config::IoError&) {
        }
    }
    // The refused values are neither read back nor written with a later change.
    config::save_local_setting(QStringLiteral("zliczacz/entery"), true);
    const auto settings = config::local_settings();
    EXPECT_EQ(settings->value(QStringLiteral("zliczacz/znaki_na_strone")).toInt(), 1800);
    EXPECT_FALSE(settings->contains(QStringLiteral("zliczacz/spacje")));
    // The raw file is checked besides the reader, because the later successful save rewrites
    // settings and could carry a refused value along to disk.
    const QByteArray written = testenv::readFile(config::local_settings_path());
    EXPECT_TRUE(written.contains("znaki_na_strone=1800")) << written.toStdString();
    EXPECT_FALSE(written.contains("spacje")) << written.toStdString();
}

// The remembered path is tested when it is read, not only when it is stored: the same folder is
// returned while it exists and gives way to the home folder once deleted.
TEST(LastSaveDir, IsTheRememberedFolderWhileItIsOne)
{
    QTemporaryDir folders;
    const QString kept = QDir(folders.path()).filePath(QStringLiteral("wydruki"));
    const QString gone = QDir(folders.path()).filePath(QStringLiteral("usunięty"));
    const QString file = QDir(folders.path()).filePath(QStringLiteral("plik.txt"));
    QDir().mkpath(kept);
    QDir().mkpath(gone);
    testenv::writeFile(file, "x");
    EXPECT_EQ(config::last_save_dir(), QDir::homePath()) << "nothing remembered yet";

    config::remember_save_dir(gone);
    EXPECT_EQ(config::last_save_dir(), gone);
    QDir(gone).removeRecursively();
    const struct {
        const char* name;
        QString stored;
        QString expected;
    } cases[] = {
        {"a folder", kept, kept},
        {"a deleted folder", gone, QDir::homePath()},
        {"a file", file, QDir::homePath()},
        {"empty", QString(), QDir::homePath()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Writes the setting directly under its key, so that values such as a plain file or an
        // empty path can be stored without going through remember_save_dir().
        config::save_local_setting(config::SAVE_DIR_KEY, c.stored);
        EXPECT_EQ(config::last_save_dir(), c.expected);
    }
}

// A folder of bundled templates for the preparation to copy from.
class EnsureDataDir : public testing::Test {
protected:
    void SetUp() override
    {
        testenv::writeFile(bundled.filePath("faktura.txt"), "faktura");
        testenv::writeFile(bundled.filePath("umowa.txt"), "umowa");
        // Lies in a subfolder to show that only the top level is copied; the listing of a fresh
        // templates folder must not contain it.
        testenv::writeFile(bundled.filePath("podfolder/ukryty.txt"), "pominięty");
    }
    // Path of a template in the user's folder, worked out at each call, so it follows a data
    // folder set by the test.
    QString user(const QString& name) const { return config::templates_dir() + u'/' + name; }

    QTemporaryDir bundled;
};

TEST_F(EnsureDataDir, FreshFolderGetsTemplatesAndANewDatabaseOnly)
{
    // Two levels are missing, so the preparation has to create parent folders as well.
    const QString dataDir = testenv::dataDir() + QStringLiteral("/nowy/ZEQ");
    const ScopedEnv env("ZEQ_DATA_DIR", dataDir.toUtf8());
    config::ensure_data_dir(bundled.path());

    // The listing is compared whole: preparing the folder must not leave a log, a settings file or
    // anything else beside these two entries.
    EXPECT_EQ(QDir(dataDir).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"baza_danych_.db", "templates"}));
    EXPECT_EQ(QDir(config::templates_dir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              (QStringList{"faktura.txt", "umowa.txt"}));
    // The copy keeps the modification time of the bundled file, not just its content.
    EXPECT_EQ(QFileInfo(user("faktura.txt")).lastModified(),
              QFileInfo(bundled.filePath("faktura.txt")).lastModified());
    // The header shows that a real SQLite database was written and not merely an empty file.
    EXPECT_TRUE(testenv::readFile(config::db_path()).startsWith("SQLite format 3"));
}

// The second run sees one template edited and one deleted. It fills gaps by name only: the edited
// file keeps its content, the deleted one returns with the bundled text. The database is compared
// byte for byte with its state after the first run.
TEST_F(EnsureDataDir, UserTemplatesAreKeptAndDeletedDefaultsComeBack)
{
    config::ensure_data_dir(bundled.path());
    testenv::writeFile(user("faktura.txt"), "moja faktura");
    QFile::remove(user("umowa.txt"));
    const QByteArray database = testenv::readFile(config::db_path());

    config::ensure_data_dir(bundled.path());
    EXPECT_EQ(testenv::readFile(user("faktura.txt")), "moja faktura");
    EXPECT_EQ(testenv::readFile(user("umowa.txt")), "umowa");
    EXPECT_EQ(testenv::readFile(config::db_path()), database);
}

// A file named after the database path plus a time suffix is enough to hold back the creation of a
// new database. The call still succeeds and leaves that file as it was.
TEST_F(EnsureDataDir, MissingDatabaseWithACopyLeftByARestoreIsNotCreated)
{
    const QString aside = config::db_path() + QStringLiteral("_20250131_090512");
    testenv::writeFile(aside, "odłożona baza");
    config::ensure_data_dir(bundled.path());
    EXPECT_FALSE(QFileInfo::exists(config::db_path()));
    EXPECT_EQ(testenv::readFile(aside), "odłożona baza");
}

// Shows the order of the steps: the templates folder is made first, copying from the absent source
// then throws, and the database, which would come after, is not created.
TEST_F(EnsureDataDir, MissingBundledFolderFailsAfterCreatingTheDataFolder)
{
    EXPECT_THROW(config::ensure_data_dir(bundled.path() + QStringLiteral("/brak")),
                 config::IoError);
    EXPECT_TRUE(QFileInfo(config::templates_dir()).isDir());
    EXPECT_FALSE(QFileInfo::exists(config::db_path()));
}

// Supplies the places where an older database may lie: one in the data folder, two under the
// folder named by LOCALAPPDATA. The old name baza_danych.db differs from the current
// baza_danych_.db only by the underscore.
class LegacyImport : public testing::Test {
protected:
    QString dataCandidate() const { return testenv::dataDir() + QStringLiteral("/baza_danych.db"); }
    QString storeCandidate(const char* programFiles) const
    {
        return local.path() + QStringLiteral("/VirtualStore/") + QLatin1String(programFiles) +
               QStringLiteral("/zeq/data/baza_danych.db");
    }

    // Must stay declared before localEnv: members are initialised in order of declaration, and the
    // variable takes its value from this folder's path.
    QTemporaryDir local;
    ScopedEnv localEnv{"LOCALAPPDATA", local.path().toUtf8()};
};

TEST_F(LegacyImport, CandidatesNewestFirstAndVirtualStoreOnlyWithLocalAppData)
{
    EXPECT_EQ(config::legacy_db_paths(),
              (QStringList{dataCandidate(), storeCandidate("Program Files (x86)"),
                           storeCandidate("Program Files")}));
    // An empty LOCALAPPDATA counts as missing, so no path is built from an empty base and only the
    // data folder's candidate remains.
    const ScopedEnv empty("LOCALAPPDATA", QByteArray());
    EXPECT_EQ(config::legacy_db_paths(), QStringList{dataCandidate()});
}

// Each case sets up some candidates, and the content of the copy tells which one was chosen,
// because every file holds its own label.
TEST_F(LegacyImport, FirstRegularFileIsCopiedWithItsTimesAndLeftUntouched)
{
    const struct {
        const char* name;
        bool dataFile;
        bool x86;
        bool plain;
        bool x86IsFolder;
        const char* expected;
    } cases[] = {
        {"data folder wins", true, true, true, false, "data"},
        {"x86 before plain", false, true, true, false, "x86"},
        {"folder passed over", false, true, true, true, "plain"},
        {"only plain", false, false, true, false, "plain"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case needs a data folder free of the previous case's files, since a database
        // already there would stop the import. The store is separate for the same reason, so the
        // paths come from the lambda below and not from storeCandidate().
        const testenv::DataFolder folder;
        const QTemporaryDir store;
        const ScopedEnv env("LOCALAPPDATA", store.path().toUtf8());
        const auto candidate = [&](const char* pf) -> QString {
            return store.path() + QStringLiteral("/VirtualStore/") + QLatin1String(pf) +
                   QStringLiteral("/zeq/data/baza_danych.db");
        };
        if (c.dataFile)
            testenv::writeFile(dataCandidate(), "data");
        // Makes a folder that bears the database's own file name. It exists but is not a regular
        // file, so the search has to go on to the next candidate.
        if (c.x86IsFolder)
            QDir().mkpath(candidate("Program Files (x86)"));
        else if (c.x86)
            testenv::writeFile(candidate("Program Files (x86)"), "x86");
        if (c.plain)
            testenv::writeFile(candidate("Program Files"), "plain");
        // Wrapped in QByteArray because comparing two char pointers would compare addresses, not
        // text.
        const QString source = c.dataFile                        ? dataCandidate()
                               : QByteArray(c.expected) == "x86" ? candidate("Program Files (x86)")
                                                                 : candidate("Program Files");
        QFile file(source);
        // Qt can set a file's time only while it is open; ReadWrite keeps the content, which the
        // check on the copy relies on.
        file.open(QIODevice::ReadWrite);
        // A date 400 days back cannot be confused with the moment of copying. It is compared in
        // whole seconds below, so finer parts of the time do not matter.
        const QDateTime old = QDateTime::currentDateTime().addDays(-400);
        file.setFileTime(old, QFileDevice::FileModificationTime);
        file.close();

        config::import_legacy_database();
        EXPECT_EQ(testenv::readFile(config::db_path()), QByteArray(c.expected));
        EXPECT_EQ(QFileInfo(config::db_path()).lastModified().toSecsSinceEpoch(),
                  old.toSecsSinceEpoch());
        EXPECT_EQ(testenv::readFile(source), QByteArray(c.expected));
    }
}

// With a database in place the import does nothing at all: the content stays and no log line
// claims a copy.
TEST_F(LegacyImport, NothingIsImportedOverAnExistingDatabase)
{
    testenv::writeFile(config::db_path(), "obecna");
    testenv::writeFile(dataCandidate(), "stara");
    testenv::LogCapture capture;
    config::import_legacy_database();
    EXPECT_EQ(testenv::readFile(config::db_path()), "obecna");
    EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(LegacyImport, CopyIsLogged)
{
    testenv::writeFile(dataCandidate(), "stara");
    testenv::LogCapture capture;
    config::import_legacy_database();
    // The whole list is compared, so exactly one line is expected, naming both the source and the
    // target.
    EXPECT_EQ(capture.lines(), QStringList{"INFO Main.config: Kopiowanie bazy starszej wersji " +
                                           dataCandidate() + " do " + config::db_path()});
}

TEST_F(LegacyImport, FailedCopyLeavesNoDatabase)
{
    // At 64 KiB the source is far over the limit of 4096 bytes, so the copy breaks off partway and
    // not at the start.
    testenv::writeFile(dataCandidate(), QByteArray(64 * 1024, 'x'));
    {
        const testenv::FileSizeLimit full(4096);
        EXPECT_THROW(config::import_legacy_database(), config::IoError);
    }
    // Only the source may remain. A partial file under the database's name would count as an
    // existing database and keep the next import from running.
    EXPECT_EQ(QDir(testenv::dataDir()).entryList(QDir::Files), QStringList{"baza_danych.db"});
}

} // namespace
