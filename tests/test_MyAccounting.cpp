/*
 * Tests the window for the accounting service settings through its own widgets: the list of
 * services, the three credential rows, and the save, help and close buttons. A test usually puts
 * settings in the store, opens the window over them, acts on the widgets and compares the rows,
 * the message boxes and what load_settings() returns. The fixture wraps these steps; ui() and its
 * callers need open() to have run first. The password store is a test double that can be told to
 * refuse writes or fail reads.
 */
#include "Main/MyAccounting.h"

#include "Main/accounting/ifirma.h"
#include "Main/accounting/infakt.h"
#include "Main/accounting/registry.h"
#include "Main/accounting/wfirma.h"
#include "Main/config.h"

#include "support/gui/lists.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/urlcatcher.h"
#include "support/gui/windowfixture.h"
#include "support/memorycredentials.h"
#include "support/testenv.h"

#include "ui_ksiegowosc.h"

#include <gtest/gtest.h>

namespace {

using accounting::registry::AccountingSettings;
using testenv::itemsOf;

const QString IFIRMA_KEY_LABEL = QStringLiteral("Klucz API \u201Efaktura\"");

// Sets an application key for wFirma, so that the service is in the list whatever the build
// contains.
class AccountingWindow : public testenv::WindowFixture {
protected:
    // The main window has to exist first, since open() hangs the accounting window on it.
    void SetUp() override
    {
        WindowFixture::SetUp();
        openWindow();
    }

    // Opens a new window over what is stored, with its boxes recorded.
    MyAccounting::MyAccounting& open()
    {
        // Starts before the constructor runs, because a failed read of the store is already told
        // while the window opens.
        testenv::MessageRecorder boxes;
        // Replaces and destroys the window of an earlier open(), so references and widgets taken
        // from that one must not be used any more.
        window->accountingSettings = std::make_unique<MyAccounting::MyAccounting>(window.get());
        opening = boxes.lines();
        return *window->accountingSettings;
    }
    Ui_AccountingWidget& ui() { return *window->accountingSettings->accounting_ui; }

    // An ASSERT in a helper leaves only the helper; the test goes on with whatever was stored
    // before.
    void store(const AccountingSettings& settings)
    {
        ASSERT_EQ(accounting::registry::save_settings(settings), "");
    }
    // Picks by the text the user sees. The assertion keeps an unknown name from reaching
    // setCurrentIndex() as -1, which would clear the selection.
    void select(const char* name)
    {
        QComboBox* list = ui().accountingProviderComboBox;
        const int index = list->findText(QString::fromUtf8(name));
        ASSERT_GE(index, 0) << name;
        list->setCurrentIndex(index);
    }
    // The boxes a save showed.
    QStringList save()
    {
        // click() runs the save before it returns, so a recorder living just for this call sees
        // the boxes of this save and no others.
        testenv::MessageRecorder boxes;
        ui().saveButton->click();
        return boxes.lines();
    }
    // Sets all three fields, hidden ones too; without a third argument the secret is emptied.
    void type(const QString& username, const QString& key, const QString& secret = {})
    {
        ui().accountingUsername->setText(username);
        ui().accountingSecurityKey->setText(key);
        ui().accountingSecretKey->setText(secret);
    }

    // (label, field) texts of the rows shown, empty for a hidden row.
    struct Rows {
        QString title;
        QStringList username, key, secret;
        // Lets one EXPECT_EQ compare the title and all three rows.
        bool operator==(const Rows&) const = default;
    };
    Rows rows()
    {
        const auto row = [](const QLabel* label, const QLineEdit* field) {
            // isHidden() tells whether the widget itself was hidden, not whether it is on screen,
            // so the result does not depend on the window being shown. A label and its field must
            // agree, and a hidden pair must hold no leftover text.
            EXPECT_EQ(label->isHidden(), field->isHidden());
            if (field->isHidden()) {
                EXPECT_EQ(label->text(), "");
                EXPECT_EQ(field->text(), "");
                return QStringList();
            }
            return QStringList{label->text(), field->text()};
        };
        const Ui_AccountingWidget& f = ui();
        return {f.providerSettingsGroupBox->title(), row(f.usernameLabel, f.accountingUsername),
                row(f.keyLabel, f.accountingSecurityKey),
                row(f.secretLabel, f.accountingSecretKey)};
    }

    // The boxes shown by the latest open().
    QStringList opening;
    // A member, so it is set before SetUp() runs and restored when the fixture is destroyed.
    testenv::ScopedEnv appKey{"ZEQ_WFIRMA_APP_KEY", "app-key-of-the-test"};
};

// A build without the wFirma application key; skipped where one is built in.
class AccountingWindowWithoutAppKey : public AccountingWindow {
protected:
    void SetUp() override
    {
        AccountingWindow::SetUp();
        // The variable is already unset here, so a key that is still found must come from the
        // build, and the list could not be tested without one.
        if (!config::wfirma_app_key().isEmpty())
            GTEST_SKIP() << "this build has a wFirma application key";
    }
    // Built after the base class's appKey, so it takes effect over it, and destroyed before it, so
    // the two are undone in reverse order.
    testenv::ScopedEnv noAppKey{"ZEQ_WFIRMA_APP_KEY", std::nullopt};
};

TEST_F(AccountingWindow, StoredIFirmaOpensFilledWithoutTheSecretRow)
{
    store({"IFIRMA", "tlumacz.kowalska", "0A1B2C"});
    MyAccounting::MyAccounting& w = open();
    EXPECT_TRUE(opening.isEmpty());
    EXPECT_TRUE(w.isVisible());
    // The main window is passed to the constructor but does not become the Qt parent: this is a
    // separate window that blocks no other.
    EXPECT_EQ(w.parentWidget(), nullptr);
    EXPECT_FALSE(w.isModal());
    EXPECT_EQ(itemsOf(ui().accountingProviderComboBox),
              (QStringList{"iFirma", "inFakt", "wFirma"}));
    // The item data holds the code that is stored, while the text is the name shown.
    EXPECT_EQ(ui().accountingProviderComboBox->itemData(2), "WFIRMA");
    EXPECT_EQ(ui().accountingProviderComboBox->currentText(), "iFirma");
    // The empty last list means that the secret row is hidden, as iFirma needs just a name and a
    // key.
    EXPECT_EQ(rows(), (Rows{"Ustawienia iFirma",
                            {"Nazwa użytkownika w iFirmie", "tlumacz.kowalska"},
                            {IFIRMA_KEY_LABEL, "0A1B2C"},
                            {}}));
}

// The fields are filled from the stored settings at each switch, and only for the service those
// settings belong to; the others start blank.
TEST_F(AccountingWindow, SwitchingDropsWhatWasTypedAndBringsTheStoredBack)
{
    store({"IFIRMA", "tlumacz.kowalska", "0A1B2C"});
    open();
    type("inny", "FFFF");
    select("inFakt");
    EXPECT_EQ(rows(), (Rows{"Ustawienia inFakt", {}, {"Klucz API", ""}, {}}));
    // Set directly, since inFakt shows a key row alone. The value must not turn up in wFirma's key
    // field next.
    ui().accountingSecurityKey->setText("wpisany");
    select("wFirma");
    EXPECT_EQ(rows(), (Rows{"Ustawienia wFirma",
                            {"Identyfikator firmy (company_id)", ""},
                            {"Klucz dostępu (accessKey)", ""},
                            {"Klucz tajny (secretKey)", ""}}));
    type("4711", "a", "s");
    // Comes back as stored, not as "inny", which was typed at the start.
    select("iFirma");
    EXPECT_EQ(rows(), (Rows{"Ustawienia iFirma",
                            {"Nazwa użytkownika w iFirmie", "tlumacz.kowalska"},
                            {IFIRMA_KEY_LABEL, "0A1B2C"},
                            {}}));
}

// Blanks around a value are cut off before it is stored, and one service's settings replace those
// of the other.
TEST_F(AccountingWindow, SavingStoresTheSelectedServiceWithoutBlanks)
{
    store({"IFIRMA", "tlumacz.kowalska", "0A1B2C"});
    MyAccounting::MyAccounting& w = open();
    select("inFakt");
    ui().accountingSecurityKey->setText("  klucz-inFakt\t");
    EXPECT_EQ(save(), QStringList{"Sukces: Dane zostały zaktualizowane"});
    EXPECT_TRUE(w.isVisible()) << "saving keeps the window open";
    // Checks the window's own copy first and then a fresh load, since switching services fills the
    // fields from the copy.
    EXPECT_EQ(w._stored, (AccountingSettings{"INFAKT", "", "klucz-inFakt"}));
    EXPECT_EQ(accounting::registry::load_settings(), w._stored);

    // inFakt is now the service whose credentials come back.
    select("iFirma");
    // The name stored for iFirma at the start is gone, because the settings hold a single service.
    EXPECT_EQ(rows().username, (QStringList{"Nazwa użytkownika w iFirmie", ""}));
    select("inFakt");
    EXPECT_EQ(rows().key, (QStringList{"Klucz API", "klucz-inFakt"}));

    select("wFirma");
    type(" 4711 ", " dostęp ", " tajny ");
    EXPECT_EQ(save(), QStringList{"Sukces: Dane zostały zaktualizowane"});
    EXPECT_EQ(accounting::registry::load_settings(),
              (AccountingSettings{"WFIRMA", "4711", "dostęp", "tajny"}));
    // A new window shows that the choice and the secret come from the store and not from the old
    // window's memory.
    open();
    EXPECT_EQ(ui().accountingProviderComboBox->currentText(), "wFirma");
    EXPECT_EQ(rows().secret, (QStringList{"Klucz tajny (secretKey)", "tajny"}));
}

TEST_F(AccountingWindow, FailedSaveIsShownAndKeepsTheStoredSettings)
{
    store({"IFIRMA", "tlumacz.kowalska", "0A1B2C"});
    MyAccounting::MyAccounting& w = open();
    // A copy, not a reference: it has to keep the old values for comparing with w._stored after
    // each failed save.
    const AccountingSettings stored = w._stored;
    testenv::passwordStore().refuseWrites("Nie znaleziono usługi haseł systemu.");
    select("inFakt");
    ui().accountingSecurityKey->setText("klucz");
    EXPECT_EQ(save(), QStringList{"Błąd: Nie można zapisać klucza w systemowym magazynie haseł: "
                                  "Nie znaleziono usługi haseł systemu. Uruchom usługę haseł "
                                  "systemu (np. GNOME Keyring lub KWallet)."});
    EXPECT_EQ(w._stored, stored);
    EXPECT_EQ(rows().key, (QStringList{"Klucz API", "klucz"})) << "the fields stay";
    EXPECT_TRUE(w.isVisible());
    // Switching back shows iFirma's old key, so the failed save has not made inFakt the stored
    // service.
    select("iFirma");
    EXPECT_EQ(rows().key, (QStringList{IFIRMA_KEY_LABEL, "0A1B2C"}));

    // The password store still refuses writes. With an empty key it is left out, so the save gets
    // as far as the missing database row and reports that instead.
    sql("delete from translator");
    ui().accountingSecurityKey->clear(); // the store is not asked
    EXPECT_EQ(save(), QStringList{"Błąd: Ustawienia nie zostały zapisane. Brak wiersza ustawień "
                                  "w bazie danych."});
    EXPECT_EQ(w._stored, stored);
}

TEST_F(AccountingWindow, UnreadableStoreIsToldOnceWhenTheWindowOpens)
{
    store({"WFIRMA", "4711", "dostęp", "tajny"});
    // Set after store(), so the secrets are written normally and only reading them back fails.
    testenv::passwordStore().failReads("Odmówiono dostępu do magazynu haseł.");
    MyAccounting::MyAccounting& w = open();
    EXPECT_EQ(opening, QStringList{"Uwaga!: Nie można odczytać klucza księgowości z systemowego "
                                   "magazynu haseł: Odmówiono dostępu do magazynu haseł. "
                                   "Uruchom usługę haseł systemu (np. GNOME Keyring lub "
                                   "KWallet)."});
    EXPECT_TRUE(w.isVisible());
    // The service and the company identifier still appear, as they do not depend on the password
    // store; just the two secrets are blank.
    EXPECT_EQ(rows(), (Rows{"Ustawienia wFirma",
                            {"Identyfikator firmy (company_id)", "4711"},
                            {"Klucz dostępu (accessKey)", ""},
                            {"Klucz tajny (secretKey)", ""}}));
    // Switching services tells nothing more.
    testenv::MessageRecorder boxes;
    select("iFirma");
    select("wFirma");
    EXPECT_TRUE(boxes.lines().isEmpty());
}

// The name 'u' and the key 'k' of the unknown code must not show up as iFirma's credentials.
TEST_F(AccountingWindow, UnknownOrUnreadCodeSelectsIFirmaWithEmptyFields)
{
    // The statements act one after the other on the same database: first a row with an unknown
    // code, then no row at all.
    for (const char* statement :
         {"update translator set accounting_provider='XYZ', accounting_username='u', "
          "accounting_security_key='k'",
          "delete from translator"}) {
        SCOPED_TRACE(statement);
        sql(statement);
        open();
        EXPECT_EQ(itemsOf(ui().accountingProviderComboBox),
                  (QStringList{"iFirma", "inFakt", "wFirma"}));
        EXPECT_EQ(rows(), (Rows{"Ustawienia iFirma",
                                {"Nazwa użytkownika w iFirmie", ""},
                                {IFIRMA_KEY_LABEL, ""},
                                {}}));
    }
}

// Without an application key wFirma is not offered as a new choice, but a user who already has it
// stored still sees it with the credentials.
TEST_F(AccountingWindowWithoutAppKey, WFirmaIsListedOnlyWhenItIsTheStoredChoice)
{
    store({"INFAKT", "", "klucz"});
    open();
    EXPECT_EQ(itemsOf(ui().accountingProviderComboBox), (QStringList{"iFirma", "inFakt"}));
    EXPECT_EQ(ui().accountingProviderComboBox->currentText(), "inFakt");

    store({"WFIRMA", "4711", "dostęp", "tajny"});
    open();
    EXPECT_EQ(itemsOf(ui().accountingProviderComboBox),
              (QStringList{"iFirma", "inFakt", "wFirma"}));
    EXPECT_EQ(ui().accountingProviderComboBox->currentText(), "wFirma");
    EXPECT_EQ(rows(), (Rows{"Ustawienia wFirma",
                            {"Identyfikator firmy (company_id)", "4711"},
                            {"Klucz dostępu (accessKey)", "dostęp"},
                            {"Klucz tajny (secretKey)", "tajny"}}));
}

// Nothing is stored here, so the first click expects the page of iFirma, the service selected by
// default.
TEST_F(AccountingWindow, HelpOpensThePageOfTheSelectedServiceAndCloseHidesTheWindow)
{
    MyAccounting::MyAccounting& w = open();
    testenv::UrlCatcher browser(false);
    testenv::MessageRecorder boxes;
    ui().apiInstructionButton->click();
    select("inFakt");
    ui().apiInstructionButton->click();
    select("wFirma");
    ui().apiInstructionButton->click();
    // The list is compared in order, so each click must open one address and it must belong to the
    // service selected at that moment.
    EXPECT_EQ(browser.opened, (QList<QUrl>{QUrl(accounting::ifirma::API_HELP_URL),
                                           QUrl(accounting::infakt::API_HELP_URL),
                                           QUrl(accounting::wfirma::API_HELP_URL)}));
    EXPECT_TRUE(boxes.lines().isEmpty()) << "no browser started, and nothing is said";

    ui().closeButton->click();
    // The window is hidden but not deleted, since the main window still owns it; that is why `w`
    // can still be asked.
    EXPECT_FALSE(w.isVisible());
}

} // namespace
