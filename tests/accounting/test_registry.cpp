/*
 * Exercises the settings registry of the accounting services against a program database on disk
 * and a password store in memory. A save packs the key, puts it into the store under a new entry,
 * writes a tagged reference to that entry into the translator row and then removes the previous
 * entry; a load follows the reference back and moves a plain key it finds into the store. The
 * tests look at the row, the store and the raw database file, and make single steps fail to see
 * what is left. Clients are built from given or stored settings.
 */
#include "Main/accounting/registry.h"

#include "Main/accounting/ifirma.h"
#include "Main/accounting/infakt.h"
#include "Main/accounting/wfirma.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/errors.h"
#include "Main/translator_settings.h"

#include "support/logcapture.h"
#include "support/memorycredentials.h"
#include "support/programdatabase.h"
#include "support/testenv.h"

#include <QSqlQuery>
#include <QUuid>

#include <functional>

#include <gtest/gtest.h>

using namespace accounting::registry;

namespace {

// Marks a column value as the name of a store entry; a value without it is taken as the key
// itself. It is written out here, so a change of the prefix in the module, which would turn saved
// references into plain keys, fails the tests.
const QString TAG = QStringLiteral("zeq-keychain:");
const QString ADVICE =
    QStringLiteral(" Uruchom usługę haseł systemu (np. GNOME Keyring lub KWallet).");

const QString IFIRMA_USER = QStringLiteral("tlumacz.kowalska");
const QString IFIRMA_KEY = QStringLiteral("0A1B2C3D4E5F6071");
const QString MISSING_IFIRMA =
    QStringLiteral("Brak wprowadzonego użytkownika lub klucza do księgowości");

// "client CODE" of the client made, or the refusal's message.
QString
outcome(const std::function<std::unique_ptr<accounting::base::BaseAccountingProvider>()>& make)
{
    try {
        return QStringLiteral("client ") + make()->code();
    } catch (const errors::InvalidValue& error) {
        return error.message();
    }
}

// Shows tests both places that can hold a key: the text in the translator row and the entries of
// the password store. Several tests compare the whole content of the store, so they count on it
// being empty when they begin.
class Registry : public testenv::ProgramDatabase {
protected:
    testenv::MemoryCredentials& store() { return testenv::passwordStore(); }

    QString column() { return translator("accounting_security_key").toString(); }
    // The entry the row names; empty when it names none.
    QString namedEntry()
    {
        const QString value = column();
        return value.startsWith(TAG) ? value.mid(TAG.size()) : QString();
    }
    // The database file as it lies on the disk.
    bool fileHolds(const QString& text)
    {
        // Searches the raw bytes, so it also finds text that a query no longer returns but that
        // still lies in freed space of the file.
        return testenv::readFile(config::db_path()).contains(text.toUtf8());
    }
    // The assertion leaves this helper only; the test itself goes on after a save that failed,
    // with the failure recorded.
    void saved(const AccountingSettings& settings) { ASSERT_EQ(save_settings(settings), ""); }
    void refuseUpdates()
    {
        // Aborts updates of the row while reading goes on working, and the trigger stays until it
        // is dropped. Its text is what save_settings returns as the error.
        sql("create trigger refuse before update on translator begin select raise(abort, 'nie "
            "wolno'); end");
    }
};

TEST(Providers, ListedInOrderWithTheirLabelsAndTheClientsPages)
{
    const QList<ProviderInfo> expected = {
        {"IFIRMA", "iFirma", accounting::ifirma::API_HELP_URL,
         QStringLiteral("Nazwa użytkownika w iFirmie"), QStringLiteral("Klucz API \u201Efaktura\""),
         std::nullopt},
        {"INFAKT", "inFakt", accounting::infakt::API_HELP_URL, std::nullopt, "Klucz API",
         std::nullopt},
        {"WFIRMA", "wFirma", accounting::wfirma::API_HELP_URL,
         QStringLiteral("Identyfikator firmy (company_id)"),
         QStringLiteral("Klucz dostępu (accessKey)"), QStringLiteral("Klucz tajny (secretKey)")},
    };
    EXPECT_EQ(PROVIDERS(), expected);
    EXPECT_EQ(PROVIDERS()[0].key_label.back(), QChar(0x22)) << "a plain quotation mark closes it";
    for (const ProviderInfo& info : PROVIDERS())
        EXPECT_EQ(provider_info(info.code), info);
    EXPECT_EQ(provider_info(QStringLiteral("ifirma")), std::nullopt);
    EXPECT_EQ(DEFAULT_PROVIDER, "IFIRMA");
}

TEST(Providers, WFirmaIsOfferedOnlyWithAnApplicationKey)
{
    {
        const testenv::ScopedEnv appKey("ZEQ_WFIRMA_APP_KEY", "klucz-aplikacji");
        EXPECT_EQ(available_providers(), PROVIDERS());
    }
    const testenv::ScopedEnv noAppKey("ZEQ_WFIRMA_APP_KEY", std::nullopt);
    // The key can also come from the build; wFirma is then offered without the variable and the
    // last check would not hold.
    if (!config::wfirma_app_key().isEmpty())
        GTEST_SKIP() << "this build has a wFirma application key";
    EXPECT_EQ(available_providers(), (QList<ProviderInfo>{PROVIDERS()[0], PROVIDERS()[1]}));
}

TEST(KeyPacking, OnlyWFirmaPacksBothKeysAsOneEscapedLine)
{
    EXPECT_EQ(
        _pack_key({WFIRMA, "firma", QStringLiteral("dostęp\"1"), QStringLiteral("ta\U0001F511")}),
        QStringLiteral(R"({"access_key": "dost\u0119p\"1", "secret_key": "ta\ud83d\udd11"})"));
    EXPECT_EQ(_pack_key({WFIRMA}), R"({"access_key": "", "secret_key": ""})");
    // Packing itself keeps blanks; a saved key loses them all the same, as the round trips below
    // show. The second key is ignored for services that have one.
    EXPECT_EQ(_pack_key({IFIRMA, "u", " klucz ", "sekret"}), " klucz ");
    EXPECT_EQ(_pack_key({INFAKT, "", "klucz", "sekret"}), "klucz");
}

TEST(KeyPacking, UnpackingTakesOnlyTextMembersOfAnObject)
{
    // A member that is missing or is no text reads as empty while the other one is kept, so a null
    // secret still gives the access key a. Text that does not parse, or parses to something other
    // than an object, gives two empty keys and no exception. For the other services, an unknown
    // one included, the stored text is the key, even if it looks like packed JSON.
    const struct {
        const char* provider;
        const char* stored;
        const char* key;
        const char* secret;
    } cases[] = {
        {"WFIRMA", R"({"access_key": "a\u0119", "secret_key": "s"})", "aę", "s"},
        {"WFIRMA", R"({"secret_key": "s", "access_key": "a", "other": 1})", "a", "s"},
        {"WFIRMA", R"({"access_key": "a"})", "a", ""},
        {"WFIRMA", R"({"access_key": "a", "secret_key": null})", "a", ""},
        {"WFIRMA", R"({"access_key": 12345, "secret_key": ["s"]})", "", ""},
        {"WFIRMA", R"({"access_key": true, "secret_key": {"s": "t"}})", "", ""},
        {"WFIRMA", "", "", ""},
        {"WFIRMA", "access_key", "", ""},
        {"WFIRMA", R"({"access_key": "a")", "", ""},
        {"WFIRMA", R"(["a", "s"])", "", ""},
        {"WFIRMA", R"("a")", "", ""},
        {"IFIRMA", R"({"access_key": "a", "secret_key": "s"})",
         R"({"access_key": "a", "secret_key": "s"})", ""},
        {"INFAKT", "klucz", "klucz", ""},
        {"XYZ", "klucz", "klucz", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        const auto [key, secret] = _unpack_key(c.provider, QString::fromUtf8(c.stored));
        EXPECT_EQ(key, QString::fromUtf8(c.key));
        EXPECT_EQ(secret, QString::fromUtf8(c.secret));
    }
}

TEST_F(Registry, EachServiceComesBackAsSavedWhileTheFileHoldsNoKey)
{
    const struct {
        AccountingSettings saved;
        AccountingSettings loaded;
        QString packed;
        // The parts searched for are ASCII, because the packed form escapes letters such as ę and
        // a whole key would not be found even if it lay there. The last case has none: its key k
        // also occurs in the prefix of the reference.
        QStringList secrets; // what must not lie in the database file
    } cases[] = {
        {{IFIRMA, "  " + IFIRMA_USER + "\t", " " + IFIRMA_KEY + "\n", "zbędny-SEKRET-91"},
         {IFIRMA, IFIRMA_USER, IFIRMA_KEY, ""},
         IFIRMA_KEY,
         {IFIRMA_KEY, "SEKRET-91"}},
        {{INFAKT, "", " infakt-KLUCZ-5521 ", ""},
         {INFAKT, "", "infakt-KLUCZ-5521", ""},
         "infakt-KLUCZ-5521",
         {"KLUCZ-5521"}},
        {{WFIRMA, " 4711 ", QStringLiteral("dostęp-AK-77331"),
          QStringLiteral("tajny-SK-88442-żółw")},
         {WFIRMA, "4711", QStringLiteral("dostęp-AK-77331"), QStringLiteral("tajny-SK-88442-żółw")},
         QStringLiteral(
             R"({"access_key": "dost\u0119p-AK-77331", "secret_key": "tajny-SK-88442-\u017c\u00f3\u0142w"})"),
         {"AK-77331", "SK-88442"}},
        {{"ifirma", "u", "k", ""}, {"ifirma", "u", "k", ""}, "k", {}},
    };
    // The rounds share one row, so from the second on a save also replaces the entry of the round
    // before. Outer blanks are stripped, the iFirma round drops a second key it has no use for,
    // and a provider code in lower case comes back as given.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saved.provider.toStdString());
        saved(c.saved);
        EXPECT_EQ(load_settings(), c.loaded);
        EXPECT_EQ(translator("accounting_provider"), c.saved.provider) << "stored unchanged";
        const QString entry = namedEntry();
        EXPECT_EQ(store().entries(), (QMap<QString, QString>{{entry, c.packed}}))
            << "one entry holds the packed key, the previous one is gone";
        EXPECT_FALSE(QUuid::fromString(entry).isNull()) << entry.toStdString();
        for (const QString& secret : c.secrets)
            EXPECT_FALSE(fileHolds(secret)) << secret.toStdString();
    }
}

TEST_F(Registry, EachSaveTakesANewEntry)
{
    // Even unchanged settings get a new entry. The row can thus go on naming the old one until its
    // update succeeds, which keeps the old key readable if the update fails.
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    const QString first = namedEntry();
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    EXPECT_NE(namedEntry(), first);
    EXPECT_EQ(store().entries().keys(), QStringList{namedEntry()});
}

TEST_F(Registry, WithoutARowTheDefaultsAreReadAndASaveChangesNothing)
{
    // The store is written before the row, so a save with a key has to take its entry back once
    // the update finds no row. The save without a key has no entry to remove, yet reports the same
    // message.
    sql("delete from translator");
    EXPECT_EQ(load_settings(), AccountingSettings{DEFAULT_PROVIDER});
    EXPECT_EQ(save_settings({INFAKT, "", "klucz"}), translator_settings::NO_SETTINGS_ROW);
    EXPECT_EQ(save_settings({INFAKT}), translator_settings::NO_SETTINGS_ROW);
    EXPECT_TRUE(store().entries().isEmpty()) << "the new entry was removed again";
}

TEST_F(Registry, NullOrEmptyColumnsReadAsTheDefaultProviderAndEmptyTexts)
{
    const struct {
        QVariant provider;
        QVariant username;
        QVariant key;
        AccountingSettings loaded;
    } cases[] = {
        {QVariant(), QVariant(), QVariant(), {IFIRMA}},
        {QString(""), QString(""), QString(""), {IFIRMA}},
        {QString("XYZ"), QString("u"), QString("k"), {"XYZ", "u", "k"}},
        {QString(WFIRMA), QString("4711"), QVariant(), {WFIRMA, "4711"}},
    };
    for (const auto& c : cases) {
        sql("update translator set accounting_provider=?, accounting_username=?, "
            "accounting_security_key=?",
            {c.provider, c.username, c.key});
        EXPECT_EQ(load_settings(), c.loaded);
    }
}

TEST_F(Registry, PlainKeyOfAnEarlierVersionMovesIntoTheStoreAndLeavesTheFile)
{
    // Long enough that the shorter new row cannot cover where the key lay.
    const QString access = "AK-31337-" + QString(600, u'a');
    const QString secret = "SK-42424-" + QString(600, u's');
    const QString packed =
        R"({"access_key": ")" + access + R"(", "secret_key": ")" + secret + R"("})";
    const AccountingSettings settings{WFIRMA, "4711", access, secret};
    sql("update translator set accounting_provider='WFIRMA', accounting_username='4711', "
        "accounting_security_key=?",
        {packed});
    // The move must not count on the library's default.
    db::exec_query(QStringLiteral("pragma secure_delete = off"));
    testenv::LogCapture log;

    // The load itself makes the move: it puts the key into the store, replaces the column by a
    // reference and wipes the old bytes. With secure_delete off, SQLite can leave deleted content
    // in the file, so the move has to see to the wiping on its own and put the setting back.
    EXPECT_EQ(load_settings(), settings);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join('\n').toStdString();
    EXPECT_EQ(store().entries(), (QMap<QString, QString>{{namedEntry(), packed}}));
    EXPECT_FALSE(fileHolds("AK-31337"));
    EXPECT_FALSE(fileHolds("SK-42424"));
    QSqlQuery setting = db::exec_query(QStringLiteral("pragma secure_delete"));
    ASSERT_TRUE(setting.next());
    EXPECT_EQ(setting.value(0).toInt(), 0) << "the connection's setting is restored";
    // Read from the store from now on.
    EXPECT_EQ(load_settings(), settings);
}

TEST_F(Registry, PlainKeyStaysWhenItCannotBeMoved)
{
    const std::function<void()> failures[] = {
        [this] { store().refuseWrites(QStringLiteral("Odmowa.")); },
        [this] { refuseUpdates(); },
    };
    sql("update translator set accounting_username=?, accounting_security_key=?",
        {IFIRMA_USER, IFIRMA_KEY});
    for (const auto& fail : failures) {
        fail();
        testenv::LogCapture log;
        // A failed move costs a warning and nothing more: the load still returns the key, the
        // column keeps it, and the next load tries again, which gives the second round its own
        // line in the log.
        EXPECT_EQ(load_settings(), (AccountingSettings{IFIRMA, IFIRMA_USER, IFIRMA_KEY}));
        EXPECT_EQ(column(), IFIRMA_KEY);
        EXPECT_TRUE(store().entries().isEmpty()) << "no entry is left behind";
        ASSERT_EQ(log.lines().size(), 1);
        EXPECT_TRUE(log.lines()[0].startsWith("WARNING Main.accounting.registry: Klucz "
                                              "księgowości pozostaje w bazie danych bez ochrony"))
            << log.lines()[0].toStdString();
    }
}

TEST_F(Registry, SaveOverAKeyThatCouldNotBeMovedWipesItFromTheFile)
{
    const QString plain = "KLUCZ-60606-" + QString(600, u'k');
    sql("update translator set accounting_provider='INFAKT', accounting_security_key=?", {plain});
    // The refused update makes the load leave the plain key in the row; the trigger is then
    // dropped so that the save below can write. The wipe must come from that save, since
    // secure_delete is switched off before it.
    refuseUpdates();
    EXPECT_EQ(load_settings().key, plain);
    sql("drop trigger refuse");
    db::exec_query(QStringLiteral("pragma secure_delete = off"));

    saved({INFAKT, "", "nowy"});
    EXPECT_FALSE(fileHolds("KLUCZ-60606"));
    EXPECT_EQ(load_settings(), (AccountingSettings{INFAKT, "", "nowy"}));
}

TEST_F(Registry, RefusingStoreWritesNothing)
{
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    const QString before = column();
    const QMap<QString, QString> entries = store().entries();
    store().refuseWrites(QStringLiteral("Nie znaleziono usługi haseł systemu."));

    // The store's own text stands between a fixed beginning and the advice. Because the entry is
    // written before the row, a refusal leaves all three columns and the previous entry as they
    // were.
    EXPECT_EQ(save_settings({INFAKT, "", "klucz"}),
              "Nie można zapisać klucza w systemowym magazynie haseł: Nie znaleziono usługi "
              "haseł systemu." +
                  ADVICE);
    EXPECT_EQ(column(), before);
    EXPECT_EQ(translator("accounting_provider"), IFIRMA);
    EXPECT_EQ(translator("accounting_username"), IFIRMA_USER);
    EXPECT_EQ(store().entries(), entries);
}

TEST_F(Registry, FailedUpdateRemovesTheNewEntryAndKeepsThePrevious)
{
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    const QString before = column();
    const QMap<QString, QString> entries = store().entries();
    refuseUpdates();

    // With a key, the new entry exists when the update fails and has to be removed. Without one
    // nothing was added, but the previous entry must stay, because the row still names it.
    EXPECT_EQ(save_settings({INFAKT, "", "klucz"}), "nie wolno");
    EXPECT_EQ(save_settings({INFAKT}), "nie wolno");
    EXPECT_EQ(column(), before);
    EXPECT_EQ(store().entries(), entries);
}

TEST_F(Registry, SuccessfulSaveRemovesThePreviousEntryAlsoWhenTheKeyIsCleared)
{
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    // Blanks alone count as no key, so the column gets an empty text and not a reference, and no
    // new entry is made.
    saved({IFIRMA, IFIRMA_USER, " \t"});
    EXPECT_EQ(column(), "");
    EXPECT_TRUE(store().entries().isEmpty());
    EXPECT_EQ(load_settings(), (AccountingSettings{IFIRMA, IFIRMA_USER}));

    // An entry that cannot be removed is only logged: the row no longer names it.
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    const QString stale = namedEntry();
    store().refuseRemovals(QStringLiteral("Odmowa."));
    testenv::LogCapture log;
    saved({INFAKT, "", "klucz"});
    EXPECT_EQ(load_settings(), (AccountingSettings{INFAKT, "", "klucz"}));
    QStringList left{stale, namedEntry()};
    // QMap lists its keys in ascending order while the two names may come in either, so the
    // expected ones are sorted too.
    left.sort();
    EXPECT_EQ(store().entries().keys(), left);
    ASSERT_EQ(log.lines().size(), 1);
    EXPECT_EQ(log.lines()[0], "WARNING Main.accounting.registry: Nie można usunąć klucza "
                              "księgowości " +
                                  stale + " z systemowego magazynu haseł: Odmowa.");
}

TEST_F(Registry, EntryThatNoLongerExistsReadsAsNoKey)
{
    // A restored copy of the database names an entry that a later save removed.
    sql("update translator set accounting_username=?, accounting_security_key=?",
        {IFIRMA_USER, TAG + "5a0d3f6e-0000-4000-8000-000000000000"});
    testenv::LogCapture log;
    EXPECT_EQ(read_settings().settings, (AccountingSettings{IFIRMA, IFIRMA_USER}));
    // A missing entry is not an error of the store: there is no message and no log line, and the
    // client is refused for missing credentials.
    EXPECT_EQ(read_settings().unreadable, "");
    EXPECT_TRUE(log.lines().isEmpty());
    EXPECT_EQ(outcome([] { return get_provider(); }), MISSING_IFIRMA);
}

TEST_F(Registry, UnreadableStoreGivesNoKeyAndKeepsTheEntryItCannotRead)
{
    saved({IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    const QString before = column();
    store().failReads(QStringLiteral("Odmówiono dostępu do magazynu haseł."));
    const QString unreadable =
        "Nie można odczytać klucza księgowości z systemowego magazynu haseł: Odmówiono dostępu "
        "do magazynu haseł." +
        ADVICE;

    testenv::LogCapture log;
    // read_settings returns the reason beside the settings, whose key is empty. get_provider
    // passes that reason on, so a key that exists but cannot be read is not reported as missing.
    const LoadedSettings loaded = read_settings();
    EXPECT_EQ(loaded.settings, (AccountingSettings{IFIRMA, IFIRMA_USER}));
    EXPECT_EQ(loaded.unreadable, unreadable);
    EXPECT_EQ(log.lines(), QStringList{"WARNING Main.accounting.registry: " + unreadable});
    EXPECT_EQ(outcome([] { return get_provider(); }), unreadable) << "not the missing credentials";

    // The window shows the empty key the load gave; saving it would lose the key.
    EXPECT_EQ(save_settings(loaded.settings), unreadable);
    EXPECT_EQ(column(), before);
    EXPECT_EQ(store().entries().keys(), QStringList{namedEntry()});
}

TEST_F(Registry, ClientOfTheStoredServiceOrItsRefusal)
{
    const testenv::ScopedEnv appKey("ZEQ_WFIRMA_APP_KEY", "klucz-aplikacji");
    const QString notHex =
        QStringLiteral("Klucz iFirmy musi być zapisem szesnastkowym (jak w panelu iFirmy)");
    const QString missingWFirma =
        QStringLiteral("Brak identyfikatora firmy lub kluczy API do księgowości wFirma");
    // 0A1 fails for its odd number of digits and 0G for a letter that is no hexadecimal digit,
    // while lower case and outer blanks pass. Provider codes are compared as they stand: ifirma
    // and XYZ with a trailing blank are unknown, and the message repeats them unchanged.
    const struct {
        AccountingSettings settings;
        QString outcome;
    } cases[] = {
        {{IFIRMA, IFIRMA_USER, IFIRMA_KEY}, "client IFIRMA"},
        {{IFIRMA, IFIRMA_USER, " " + IFIRMA_KEY.toLower() + " "}, "client IFIRMA"},
        {{IFIRMA, "", IFIRMA_KEY}, MISSING_IFIRMA},
        {{IFIRMA, IFIRMA_USER, ""}, MISSING_IFIRMA},
        {{IFIRMA, IFIRMA_USER, "0A1"}, notHex},
        {{IFIRMA, IFIRMA_USER, "0G"}, notHex},
        {{INFAKT, "", "klucz"}, "client INFAKT"},
        {{INFAKT, IFIRMA_USER, ""}, "Brak klucza API do księgowości"},
        {{WFIRMA, "4711", "dostęp", "tajny"}, "client WFIRMA"},
        {{WFIRMA, "", "dostęp", "tajny"}, missingWFirma},
        {{WFIRMA, "4711", "", "tajny"}, missingWFirma},
        {{WFIRMA, "4711", "dostęp", ""}, missingWFirma},
        {{"ifirma", IFIRMA_USER, IFIRMA_KEY}, "Nieobsługiwany system księgowy: ifirma"},
        {{"XYZ ", IFIRMA_USER, IFIRMA_KEY}, "Nieobsługiwany system księgowy: XYZ "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.settings.provider.toStdString() + " " + c.settings.key.toStdString());
        // Each case runs with the settings passed in and again after a save, so both ways must
        // trim and check alike.
        EXPECT_EQ(outcome([&] { return get_provider(c.settings); }), c.outcome);
        saved(c.settings);
        EXPECT_EQ(outcome([] { return get_provider(); }), c.outcome) << "as stored";
    }
}

TEST_F(Registry, WFirmaWithoutAnApplicationKeyIsRefusedOnlyOnceItsKeysAreThere)
{
    const testenv::ScopedEnv noAppKey("ZEQ_WFIRMA_APP_KEY", std::nullopt);
    if (!config::wfirma_app_key().isEmpty())
        GTEST_SKIP() << "this build has a wFirma application key";
    // The secret key is missing here, and that is reported although there is no application key
    // either; the check for the application key comes second.
    saved({WFIRMA, "4711", "dostęp"});
    EXPECT_EQ(outcome([] { return get_provider(); }),
              "Brak identyfikatora firmy lub kluczy API do księgowości wFirma");
    saved({WFIRMA, "4711", "dostęp", "tajny"});
    EXPECT_EQ(outcome([] { return get_provider(); }),
              "Ta wersja programu nie ma klucza aplikacji wFirma");
}

TEST_F(Registry, InFaktTakesAnotherAddressOnlyFromAVariableThatIsSet)
{
    // An empty variable counts as unset; otherwise the client would get an empty address.
    const struct {
        std::optional<QByteArray> variable;
        QString address;
    } cases[] = {
        {std::nullopt, accounting::infakt::BASE_URL},
        {"", accounting::infakt::BASE_URL},
        {"https://sandbox.example/api/v3", "https://sandbox.example/api/v3"},
    };
    for (const auto& c : cases) {
        const testenv::ScopedEnv address("ZEQ_INFAKT_BASE_URL", c.variable);
        const auto client = get_provider(AccountingSettings{INFAKT, "", "klucz"});
        EXPECT_EQ(dynamic_cast<accounting::infakt::InFaktProvider&>(*client).base_url(), c.address);
    }
}

TEST_F(Registry, GivenSettingsAreUsedWithoutReadingTheDatabaseOrTheStore)
{
    // The row holds another user and the store fails on reading, so a look at either would show in
    // the client or as an error.
    sql("update translator set accounting_username='inny', accounting_security_key='FF'");
    store().failReads(QStringLiteral("Zablokowany."));
    const auto client = get_provider(AccountingSettings{IFIRMA, IFIRMA_USER, IFIRMA_KEY});
    EXPECT_EQ(dynamic_cast<accounting::ifirma::IFirmaProvider&>(*client).username(), IFIRMA_USER);
    // Even without the table the given settings are enough. Without them the load falls back to
    // the defaults, iFirma with no user and key, and the refusal follows from that.
    sql("drop table translator");
    EXPECT_NE(get_provider(AccountingSettings{IFIRMA, IFIRMA_USER, IFIRMA_KEY}), nullptr);
    EXPECT_EQ(outcome([] { return get_provider(); }), MISSING_IFIRMA)
        << "without a row the defaults are read";
}

} // namespace
