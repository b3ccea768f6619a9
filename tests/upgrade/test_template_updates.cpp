// The upgrade chain's work on the user's templates, on small folders.
#include "Main/upgrade/UpdateManager.h"

#include "Main/config.h"
#include "Main/db.h"

#include "support/logcapture.h"
#include "support/testenv.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testenv::readFile;
using testenv::writeFile;

// "Zażółć" in Windows-1250: no UTF-8 text.
const QByteArray CP1250 = QByteArray("Za\xbf\xf3\xb3\xe6 {{ customer_city }} .unit\n");

// Gives each test a fresh database, a temporary folder in the role of the bundled templates, and a
// manager working on both. The fixture is itself the manager's host, with empty callbacks, so no
// window is needed and results are read from the files and the log.
class TemplateUpdates : public testing::Test, public upgrade::UpdateHost {
protected:
    void SetUp() override
    {
        db::create_initial_database(config::db_path(), false);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
        db.setDatabaseName(config::db_path());
        ASSERT_TRUE(db.open());
        // Built only once the default database connection is open. The bundled folder is replaced
        // right after, before a test can copy anything.
        manager = std::make_unique<upgrade::UpdateManager>(this);
        manager->bundled_dir = bundled.path();
    }
    void TearDown() override
    {
        // The manager goes first, while its connection is still open. Connections are removed by
        // name only after closing, since Qt wants no open use of a connection that is being
        // removed, and the next test adds the default one again.
        manager.reset();
        QSqlDatabase::database().close();
        for (const QString& name : QSqlDatabase::connectionNames())
            QSqlDatabase::removeDatabase(name);
    }

    void logError(const QString&) override {}
    void logSuccess(const QString&) override {}
    void showVersion(const QString&) override {}

    static QString user(const QString& name)
    {
        return QDir(config::templates_dir()).filePath(name);
    }
    void bundle(const QString& name, const QByteArray& bytes)
    {
        writeFile(bundled.filePath(name), bytes);
    }
    // Marks a file as written long ago, so that a rewrite shows in its time.
    static QDateTime age(const QString& path)
    {
        const QDateTime old = QDateTime::currentDateTime().addDays(-10).addMSecs(-123);
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadWrite));
        file.setFileTime(old, QFileDevice::FileModificationTime);
        // Returns the time as the file system reports it, which may be coarser than the one
        // requested, so that later comparisons can be exact.
        return QFileInfo(path).lastModified();
    }
    // The folders beside "templates" that keep the user's own versions.
    static QStringList keptFolders()
    {
        // The pattern matches the start of the folder names that copy_templates creates; an empty
        // list means that no user version was put aside.
        return QDir(config::data_dir())
            .entryList({QStringLiteral("szablony_*")}, QDir::Dirs | QDir::NoDotAndDotDot);
    }

    QTemporaryDir bundled;
    std::unique_ptr<upgrade::UpdateManager> manager;
};

TEST_F(TemplateUpdates, CopyWithoutNamesTakesEveryBundledFileAndLeavesTheUsersOthers)
{
    bundle(QStringLiteral("b.txt"), "nowe b\n");
    bundle(QStringLiteral("a.txt"), "nowe a\n");
    bundle(QStringLiteral("podfolder/c.txt"), "c\n");
    // An unusual set of permissions, so that the comparison below shows they come from the bundled
    // file.
    QFile(bundled.filePath(QStringLiteral("a.txt")))
        .setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup);
    const QDateTime bundledTime = age(bundled.filePath(QStringLiteral("a.txt")));
    // The bundled text with other line ends is no edit of the user's.
    writeFile(user(QStringLiteral("a.txt")), "nowe a\r\n");
    writeFile(user(QStringLiteral("moje.txt")), "moje\n");

    testenv::LogCapture capture;
    ASSERT_TRUE(manager->copy_templates());
    EXPECT_EQ(readFile(user(QStringLiteral("a.txt"))), QByteArray("nowe a\n"));
    EXPECT_EQ(readFile(user(QStringLiteral("b.txt"))), QByteArray("nowe b\n"));
    EXPECT_EQ(readFile(user(QStringLiteral("moje.txt"))), QByteArray("moje\n"));
    // Only files directly in the bundled folder are copied; subfolders are left out.
    EXPECT_FALSE(QFileInfo::exists(user(QStringLiteral("podfolder"))));
    EXPECT_EQ(QFileInfo(user(QStringLiteral("a.txt"))).permissions(),
              QFileInfo(bundled.filePath(QStringLiteral("a.txt"))).permissions());
    // The bundled file is ten days old, so a copy more than nine days younger has the time of
    // copying and did not inherit the old one.
    EXPECT_GT(QFileInfo(user(QStringLiteral("a.txt"))).lastModified(), bundledTime.addDays(9));
    EXPECT_TRUE(keptFolders().isEmpty());
    EXPECT_TRUE(capture.lines().isEmpty()) << capture.lines().join(u'\n').toStdString();
}

TEST_F(TemplateUpdates, CopyCreatesAMissingTemplatesFolder)
{
    bundle(QStringLiteral("faktura_bez_vat.txt"), "faktura\n");
    // The folder is removed with everything in it, so the copy succeeds only if copy_templates
    // creates the folder itself.
    QDir(config::templates_dir()).removeRecursively();
    ASSERT_TRUE(manager->copy_templates(QStringList{QStringLiteral("faktura_bez_vat.txt")}));
    EXPECT_EQ(readFile(user(QStringLiteral("faktura_bez_vat.txt"))), QByteArray("faktura\n"));
}

TEST_F(TemplateUpdates, CopyOfAMissingNameFailsNamingTheWholeListAndKeepsEarlierCopies)
{
    bundle(QStringLiteral("a.txt"), "a\n");
    bundle(QStringLiteral("b.txt"), "b\n");
    testenv::LogCapture capture;
    // The names are handled in the order given: a.txt is copied, brak.txt fails, and b.txt is no
    // longer tried. Nothing is rolled back, and the single log record names the full list instead
    // of the one missing file.
    EXPECT_FALSE(manager->copy_templates(
        QStringList{QStringLiteral("a.txt"), QStringLiteral("brak.txt"), QStringLiteral("b.txt")}));
    EXPECT_TRUE(QFileInfo::exists(user(QStringLiteral("a.txt"))));
    EXPECT_FALSE(QFileInfo::exists(user(QStringLiteral("b.txt"))));
    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(capture.lines().front(),
              QStringLiteral("ERROR Main.upgrade.UpdateManager: Nie udało się skopiować szablonów "
                             "['a.txt', 'brak.txt', 'b.txt']"));
    EXPECT_FALSE(records.front().trace.isEmpty());
}

TEST_F(TemplateUpdates, CopyKeepsTheUsersOwnVersionsBesideTheTemplatesFirst)
{
    bundle(QStringLiteral("faktura.txt"), "nowa faktura\n");
    bundle(QStringLiteral("umowa.txt"), "nowa umowa\n");
    bundle(QStringLiteral("raport.txt"), "raport\n");
    // Two of the three files differ from the bundled ones and must be set aside before they are
    // overwritten; raport.txt is identical and must not be. The Windows-1250 file shows that the
    // copy works on bytes and needs no valid UTF-8.
    writeFile(user(QStringLiteral("faktura.txt")), "moja faktura\n");
    writeFile(user(QStringLiteral("umowa.txt")), CP1250);
    writeFile(user(QStringLiteral("raport.txt")), "raport\n");

    testenv::LogCapture capture;
    ASSERT_TRUE(manager->copy_templates());
    const QStringList folders = keptFolders();
    ASSERT_EQ(folders.size(), 1);
    const QDir kept(QDir(config::data_dir()).filePath(folders.front()));
    EXPECT_EQ(kept.entryList(QDir::Files), (QStringList{"faktura.txt", "umowa.txt"}));
    EXPECT_EQ(readFile(kept.filePath(QStringLiteral("faktura.txt"))), QByteArray("moja faktura\n"));
    EXPECT_EQ(readFile(kept.filePath(QStringLiteral("umowa.txt"))), CP1250);
    EXPECT_EQ(readFile(user(QStringLiteral("umowa.txt"))), QByteArray("nowa umowa\n"));
    // One log line for each file set aside, naming the folder where the user can find it.
    EXPECT_EQ(capture.lines().filter(kept.path()).size(), 2)
        << capture.lines().join(u'\n').toStdString();

    // A later copy of the same second does not mix its files into that folder.
    writeFile(user(QStringLiteral("faktura.txt")), "znowu moja\n");
    // Even if this runs within the same second as the first copy, it has to open a second folder;
    // otherwise the first kept faktura.txt would be overwritten and the user's earlier text lost.
    ASSERT_TRUE(manager->copy_templates(QStringList{QStringLiteral("faktura.txt")}));
    EXPECT_EQ(readFile(kept.filePath(QStringLiteral("faktura.txt"))), QByteArray("moja faktura\n"));
    EXPECT_EQ(keptFolders().size(), 2);
}

// One template with old fragments and the text the fix must leave. Both are written with LF; the
// CR LF variant is derived in the test.
struct Fix {
    const char* name;
    const char* file;
    QByteArray before;
    QByteArray after;
};

// Lets GoogleTest print a case by its name instead of dumping the bytes of the struct.
void PrintTo(const Fix& f, std::ostream* os)
{
    *os << f.name;
}

class TemplateFix : public TemplateUpdates, public testing::WithParamInterface<Fix> {};

TEST_P(TemplateFix, ReplacesTheOldFragmentsForLfAndCrLfFiles)
{
    const Fix& f = GetParam();
    // Both rounds expect the same LF text, so the old fragments have to be found across CR LF line
    // ends as well, and a file that gets changed is saved with LF. The file is written anew in
    // each round, because the first fix has already replaced the fragments.
    for (const bool crlf : {false, true}) {
        SCOPED_TRACE(crlf ? "CR LF" : "LF");
        QByteArray before = f.before;
        if (crlf)
            before.replace("\n", "\r\n");
        writeFile(user(QLatin1String(f.file)), before);
        ASSERT_TRUE(manager->fix_invoice_templates());
        EXPECT_EQ(readFile(user(QLatin1String(f.file))), f.after);
    }
}

// The tag placeholder disappears with its whole lines, at every place it occurs. The rate changes
// put "%" inside the expression or drop it, because the value may now be 'zw', which takes no
// percent sign. The street line is inserted between name and code with the same indentation. In
// the reminder only the numeric price gets the currency filter; the price in words does not.
INSTANTIATE_TEST_SUITE_P(
    Cases, TemplateFix,
    testing::Values(
        Fix{"tag_placeholder_twice_and_old_note", "faktura_bez_vat.txt",
            "<p>\n  {% if translation.tag %}\n      translation.tag\n  {% endif %}\n</p>\n"
            "  {% if translation.tag %}\n      translation.tag\n  {% endif %}\n"
            "Sprzedawca zwolniony podmiotowo z podatku  od towarów i usług (art. 113 ust. 1 i 9)\n"
            "ustawy z dn. 11.03.2004 (Dz. U. z 2011, nr 177, poz. 1054, z późn. zmianami) "
            "<br/><br/>\n",
            "<p>\n</p>\nPodstawa zwolnienia z VAT: {{ translator.vat_exemption_basis }} "
            "<br/><br/>\n"},
        Fix{"invoice_rates_note_and_street", "faktura.txt",
            "<td>{{ translation.VAT }} %</td>\n<td>{{ summary.VAT }} % </td>\n"
            "{% if invoice.summary.0.VAT == '0' %}\n"
            "Sprzedawca zwolniony podmiotowo z podatku  od towarów i usług (art. 113 ust. 1 "
            "(albo ust.9)\n"
            "ustawy z dn. 11.03.2004 (Dz. U. z 2011, nr 177, poz. 1054, z późn. zmianami) "
            "<br/><br/>\n"
            "{{ translator.name }}<br/>\n\t\t{{ translator.code }}\n",
            "<td>{{ translation.VAT ~ ' %' if translation.VAT else 'zw' }}</td>\n"
            "<td>{{ summary.rate }} </td>\n{% if invoice.summary.0.rate == 'zw' %}\n"
            "Podstawa zwolnienia z VAT: {{ translator.vat_exemption_basis }} <br/><br/>\n\n"
            "{{ translator.name }}<br/>\n\t\t{{ translator.street }}<br/>\n\t\t"
            "{{ translator.code }}\n"},
        Fix{"contract_city", "umowa.txt", "{{ customer_city }}, {{ customer_city }}\n",
            "{{ customer.city }}, {{ customer.city }}\n"},
        Fix{"reminder_variables", "wezwanie_do_zaplaty.html",
            "{{invoices.final_price }} {{ invoices.currency }}\n{{ invoices.final_price_words }}\n"
            "{{ translator.current_date }}\n",
            "{{ invoice.final_price|currency }} {{ invoice.currency }}\n"
            "{{ invoice.final_price_words }}\n{{ today }}\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(TemplateUpdates, FixesWriteOnlyWhatChangedAndSkipWhatTheyCannotRead)
{
    writeFile(user(QStringLiteral("faktura.txt")), CP1250);
    // A folder under a template's name is passed over without a warning: the log below mentions
    // only faktura.txt, which is not valid UTF-8. Neither of them makes the fix as a whole fail.
    QDir().mkpath(user(QStringLiteral("umowa.txt")));
    writeFile(user(QStringLiteral("faktura_bez_vat.txt")), "nic do poprawy\r\n");
    writeFile(user(QStringLiteral("wezwanie_do_zaplaty.html")), "{{ translator.current_date }}\n");
    const QDateTime untouched = age(user(QStringLiteral("faktura_bez_vat.txt")));

    testenv::LogCapture capture;
    ASSERT_TRUE(manager->fix_invoice_templates());
    EXPECT_EQ(readFile(user(QStringLiteral("faktura.txt"))), CP1250);
    EXPECT_EQ(readFile(user(QStringLiteral("faktura_bez_vat.txt"))),
              QByteArray("nic do poprawy\r\n"));
    // With nothing to replace, the file is not written at all: it keeps both its CR LF line ends
    // and its old time.
    EXPECT_EQ(QFileInfo(user(QStringLiteral("faktura_bez_vat.txt"))).lastModified(), untouched);
    EXPECT_EQ(readFile(user(QStringLiteral("wezwanie_do_zaplaty.html"))),
              QByteArray("{{ today }}\n"));
    EXPECT_EQ(capture.lines(),
              QStringList{QStringLiteral("WARNING Main.upgrade.UpdateManager: Nie poprawiono "
                                         "szablonu ") +
                          user(QStringLiteral("faktura.txt"))});

    // The first run has already put in `{{ today }}`, so the second one finds nothing to do and
    // must leave the time alone.
    const QDateTime fixed = age(user(QStringLiteral("wezwanie_do_zaplaty.html")));
    ASSERT_TRUE(manager->fix_invoice_templates());
    EXPECT_EQ(QFileInfo(user(QStringLiteral("wezwanie_do_zaplaty.html"))).lastModified(), fixed);
}

TEST_F(TemplateUpdates, UnitRewriteRenamesTheUnitEverywhereAndAddsTheDocumentsLineOnce)
{
    // The line that marks where the new branch for documents belongs: the rewrite adds the
    // 'Dokumenty' line directly after it.
    const QByteArray pages = "{% elif translation.count_type == 'Stron' %} strona";
    writeFile(user(QStringLiteral("raport.txt")),
              "{{ t.unit }} {{ t.units }}\r\n{% if translation.unit == 'x' %}\r\n" + pages +
                  "\r\n");
    writeFile(user(QStringLiteral("umowa.txt")), "bez jednostek\r\n");
    // Holds ".unit" among bytes that are not UTF-8, so a rewrite that decoded it regardless would
    // show up as a changed file.
    writeFile(user(QStringLiteral("stary.txt")), CP1250);
    writeFile(user(QStringLiteral("folder/w_srodku.txt")), ".unit\n");

    testenv::LogCapture capture;
    // The second pass meets its own output and must neither add the 'Dokumenty' line again nor
    // alter the new names. `.units` turns into `.count_types` because only the `.unit` part is
    // replaced.
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        manager->rewrite_unit_names();
        EXPECT_EQ(readFile(user(QStringLiteral("raport.txt"))),
                  "{{ t.count_type }} {{ t.count_types }}\n"
                  "{% if translation.count_type == 'x' %}\n" +
                      pages + "\n{% elif translation.count_type == 'Dokumenty' %} dokument\n");
    }
    // Written back even where nothing was replaced.
    EXPECT_EQ(readFile(user(QStringLiteral("umowa.txt"))), QByteArray("bez jednostek\n"));
    EXPECT_EQ(readFile(user(QStringLiteral("stary.txt"))), CP1250);
    // Subfolders are not searched, so the old name stays in this file.
    EXPECT_EQ(readFile(user(QStringLiteral("folder/w_srodku.txt"))), QByteArray(".unit\n"));
    // The unreadable file is reported once in each of the two passes, and no other file causes a
    // warning.
    EXPECT_EQ(capture.lines().filter(QStringLiteral("WARNING")).size(), 2);
    EXPECT_EQ(capture.lines().filter(user(QStringLiteral("stary.txt"))).size(), 2);
}

TEST_F(TemplateUpdates, BundledDefaultsComeThroughEveryFixUnchanged)
{
    // Uses the real templates instead of the temporary folder. They must already be in the form
    // the fixes produce, including LF line ends and the 'Dokumenty' line, so a template added with
    // an old fragment fails here.
    manager->bundled_dir = config::BUNDLED_TEMPLATES_DIR;
    ASSERT_TRUE(manager->copy_templates());
    manager->rewrite_unit_names();
    ASSERT_TRUE(manager->fix_invoice_templates());
    const auto defaults =
        QDir(config::BUNDLED_TEMPLATES_DIR).entryInfoList(QDir::Files, QDir::Name);
    // Without this check an empty or wrong folder would let the loop below pass without comparing
    // anything.
    ASSERT_FALSE(defaults.isEmpty());
    for (const QFileInfo& file : defaults) {
        SCOPED_TRACE(file.fileName().toStdString());
        EXPECT_EQ(readFile(user(file.fileName())), readFile(file.filePath()));
    }
    EXPECT_TRUE(keptFolders().isEmpty());
}

} // namespace
