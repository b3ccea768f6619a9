/*
 * Drives the settings window through its own form widgets and checks what a load or a save leaves
 * behind. The fixture prepares one translator row, open() builds the main window once and a new
 * settings form on each call, and save() runs the save while recording the message boxes. Results
 * are then read from three places: the database row, the copies of the defaults held by the main
 * window, and the interface options kept outside the database. SQL that the main window must see
 * at start-up has to run before the first open(). The last test needs no window and checks the VAT
 * exemption presets alone.
 */
#include "Main/MySettings.h"

#include "Main/MyAccounting.h"
#include "Main/MyLanguages.h"
#include "Main/MyPrintouts.h"
#include "Main/MyRemarks.h"
#include "Main/MyTags.h"
#include "Main/accounting/vat_rules.h"
#include "Main/config.h"
#include "Main/google_drive.h"
#include "Main/ui_scale.h"
#include "Main/ui_theme.h"

#include "support/filesizelimit.h"
#include "support/gui/dialogscript.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/memorycredentials.h"
#include "support/testenv.h"

#include "support/gui/lists.h"
#include "ui_ustawienia.h"
#include "ui_wiklor.h"

#include <QApplication>
#include <QDir>
#include <QSqlQuery>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;

using accounting::vat_rules::EXEMPTION_BASES;

// Settings over a translator row that passes every check.
class SettingsTest : public testenv::WindowFixture {
protected:
    // The base SetUp() has to run first: the update changes an existing translator row and would
    // fill nothing without one. The values are a baseline that passes the save checks, so a test
    // that spoils one field gets the message for that field and no other.
    void SetUp() override
    {
        WindowFixture::SetUp();
        sql("update translator set name = 'Anna Nowak', current_year = 2024, "
            "current_repository_number = 7, current_invoice_number = 3, current_bill_number = 4, "
            "invoice_deadline = '14', limit_records = '200', default_tax = '18', using_VAT = "
            "'tak', default_VAT = '23', vat_exemption_basis = ''");
    }

    // Creates the main window on the first call only, so its copies of the defaults survive later
    // calls, while the settings form is rebuilt from the database each time. A reference taken
    // from an earlier open() or ui() dangles after the next call and must be fetched again.
    MySettings::MySettings& open()
    {
        if (!window)
            openWindow();
        window->settings = std::make_unique<MySettings::MySettings>(window.get());
        return *window->settings;
    }

    // Needs a preceding open(), since it dereferences window->settings without a check.
    Ui_settingsWidget& ui() { return *window->settings->settings_ui; }

    // The text of the one box the save showed.
    QStringList save()
    {
        // The recorder must exist before the save starts, and it ends with this call. One line
        // comes back per box, in the order shown, so comparing the whole list also proves that no
        // further box appeared.
        testenv::MessageRecorder boxes;
        window->settings->saveSettings();
        return boxes.lines();
    }

    // No client values from the build machine leak into a test.
    testenv::ScopedEnv noClientId{"ZEQ_GOOGLE_CLIENT_ID", std::nullopt};
    // As fixture members, both overrides are in place before SetUp() runs. The Drive tests lay
    // local values over them, and those locals are undone before these members are.
    testenv::ScopedEnv noClientSecret{"ZEQ_GOOGLE_CLIENT_SECRET", std::nullopt};
};

const QString SAVED = QStringLiteral("Sukces: Ustawienia zostały zaktualizowane.");

TEST_F(SettingsTest, FormListsTooltipsAndTabOrder)
{
    auto& w = open();
    const Ui_settingsWidget& f = ui();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Ustawienia"));
    // The lists are compared with their order, because other tests select by index and an unknown
    // stored value falls back to the first item.
    EXPECT_EQ(itemsOf(f.defaultTranslationTypeComboBox),
              (QStringList{"Pisemne poświadczone", "Pisemne zwykłe", "Ustne poświadczone",
                           "Ustne zwykłe", "Poświadczenie", "Odmowa"}));
    EXPECT_EQ(itemsOf(f.defaultPaymentTypeComboBox),
              (QStringList{"gotówka", "przelew", "karta", "czek", "kompensata", "barter",
                           "płatność elektroniczna"}));
    EXPECT_EQ(itemsOf(f.currencyComboBox),
              QStringLiteral("PLN EUR USD GBP CHF RON SEK NOK AUD CAD CZK DKK HUF HRK BGN RUB")
                  .split(u' '));
    EXPECT_EQ(itemsOf(f.outputFormatComboBox), (QStringList{"PDF", "HTML", "ODT"}));
    EXPECT_EQ(itemsOf(f.usingVAT), (QStringList{"tak", "nie"}));
    EXPECT_EQ(itemsOf(f.checkUpdateComboBox), (QStringList{"tak", "nie"}));
    EXPECT_EQ(itemsOf(f.backupNotificationComboBox),
              (QStringList{"Co tydzień", "Co miesiąc", "Codziennie", "Nigdy"}));
    EXPECT_EQ(itemsOf(f.uiScaleComboBox), (QStringList{"80%", "90%", "100% (domyślne)", "110%",
                                                       "125%", "150%", "175%", "200%"}));
    EXPECT_EQ(itemsOf(f.colorSchemeComboBox),
              (QStringList{"Systemowy (domyślny)", "Jasny", "Ciemny"}));
    EXPECT_EQ(itemsOf(f.vatExemptionComboBox),
              (QStringList{EXEMPTION_BASES()[0].label, EXEMPTION_BASES()[1].label, "Inna…"}));
    // A preset carries its full legal wording as item data, while the list shows only the short
    // label. The last entry, for the user's own wording, carries no data, which tells it apart
    // from the presets.
    EXPECT_EQ(f.vatExemptionComboBox->itemData(1).toString(), EXEMPTION_BASES()[1].text);
    EXPECT_FALSE(f.vatExemptionComboBox->itemData(2).isValid());

    EXPECT_EQ(f.label_24->toolTip(),
              QStringLiteral("Limit wpisów wyświetlnaych na zakładkach tłumaczenia i wendolium"));
    EXPECT_EQ(f.limit->toolTip(),
              QStringLiteral("Maksymalna ilość tłumaczeń wyświetlana na ekranie "));
    EXPECT_EQ(f.colorSchemeComboBox->toolTip(),
              QStringLiteral(
                  "Jasny albo ciemny wygląd programu. „Systemowy” – według ustawień systemu."));
    EXPECT_EQ(f.vatExemptionText->placeholderText(),
              QStringLiteral("Wpisz podstawę prawną zwolnienia z VAT"));
    EXPECT_EQ(f.label_14->text(),
              QStringLiteral("Ścieżka do katalogu backupu\n(kopii bezpieczeństwa):"));
    EXPECT_TRUE(f.saveButton->font().bold());
    EXPECT_EQ(f.saveButton->parentWidget(), &w);

    // Walks the focus chain from the name field and records 16 stops. The inner loop moves on at
    // least once and then skips widgets that Tab doesn't reach, such as labels, so only real tab
    // stops are compared.
    QStringList order;
    QWidget* next = f.translatorName;
    for (int i = 0; i < 16; ++i) {
        order << next->objectName();
        do
            next = next->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus));
    }
    EXPECT_EQ(order,
              (QStringList{"translatorName", "bankAccount", "bankName", "street", "PESEL", "NIP",
                           "REGON", "saveButton", "phone", "code", "city", "nextSkorvenalNumber",
                           "currentYear", "nextInvoiceNumber", "nextBillNumber", "defaultVAT"}));
}

TEST_F(SettingsTest, LoadsEveryFieldByPositionAndFallsBackToTheFirstItem)
{
    // Two of these values have no matching list entry: the currency 'XYZ', and 'Google drive',
    // which isn't offered without client values. They exercise the fallback to the first item.
    sql("update translator set account_number1 = 'a1', street = 's', code = '00-001', city = "
        "'c', phone = 'p', PESEL = 'pe', NIP = 'n', REGON = 'r', backup_path = '/kopie', "
        "backup_type = 'Google drive', backup_freq = 'Nigdy', bank_name = 'b', output_format = "
        "'ODT', default_translation_type = 'Odmowa', default_payment_type = 'barter', currency "
        "= 'XYZ', check_update = 'nie'");
    auto& w = open();
    // The order here must follow fields(), as the loop pairs the two by index. The fallbacks sit
    // at index 14, where 'Google drive' became "Zwykły", and at index 23, where 'XYZ' became
    // "PLN".
    const QStringList expected = {"Anna Nowak", "a1",     "7",   "3",  "4",   "2024", "s",
                                  "00-001",     "c",      "p",   "pe", "n",   "r",    "/kopie",
                                  "Zwykły",     "Nigdy",  "b",   "23", "18",  "200",  "ODT",
                                  "Odmowa",     "barter", "PLN", "14", "nie", "tak"};
    const QList<MySettings::Field> fields = w.fields();
    // A mismatch must stop the test here, because the loop would otherwise read past the end of
    // the shorter list.
    ASSERT_EQ(fields.size(), expected.size());
    for (int i = 0; i < fields.size(); ++i) {
        SCOPED_TRACE(fields[i].column.toStdString());
        // The cast gives null for anything but a combo box, and such a widget is then taken to be
        // a line edit. A field of a third widget kind would need its own branch here.
        const auto* list = qobject_cast<QComboBox*>(fields[i].widget);
        EXPECT_EQ(list ? list->currentText() : static_cast<QLineEdit*>(fields[i].widget)->text(),
                  expected[i]);
    }
    // Without the Drive client there is no Drive choice and no button.
    EXPECT_EQ(itemsOf(ui().backupTypeComboBox), (QStringList{"Zwykły", "Automatyczny"}));
    EXPECT_TRUE(ui().googleDisconnectButton->isHidden());

    // Saving an untouched form writes the fallbacks back, so the unknown currency and backup type
    // in the row are replaced for good.
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_EQ(translator("currency").toString(), QStringLiteral("PLN"));
    EXPECT_EQ(translator("backup_type").toString(), QStringLiteral("Zwykły"));
}

TEST_F(SettingsTest, ChecksStopTheSaveWithTheFirstFailingMessage)
{
    const QString year = QStringLiteral("Błąd: Rok musi być liczbą czterocyfrową");
    const QString number = QStringLiteral("Błąd: Kolejny numer wendolium musi być liczbą");
    const QString invoice = QStringLiteral("Błąd: Kolejny numer faktury musi być liczbą");
    const QString bill = QStringLiteral("Błąd: Kolejny numer rachunku musi być liczbą");
    const QString days = QStringLiteral("Błąd: Ilość dni na zapłacenie faktury musi być liczbą.");
    const QString basis =
        QStringLiteral("Błąd: Wpisz podstawę zwolnienia z VAT albo wybierz jedną z listy.");
    const QString rate =
        QStringLiteral("Błąd: Płatnik VAT musi podać domyślną stawkę VAT - liczbę od 0 do 99.");
    const QString limit = QStringLiteral("Błąd: Niepoprawna wartość limitu rekordów "
                                         "tłumaczeń.\nWartość musi się mieścić w przedziale od 1 "
                                         "do 20000.");
    const QString tax = QStringLiteral("Błąd: Niepoprawna wartość podatku dochodowego.\nWartość "
                                       "musi się mieścić w przedziale od 0 do 99.");
    const QString ok = SAVED;
    // Fields are named by pointer to member because every open() builds a new form, so a plain
    // widget pointer would go stale. The texts probe the edges: full-width digits count as a year,
    // but "²" and "①" are not decimal digits and fail. The limit takes digits only, so "1e3" and
    // "+5" fail, while the tax is read as a number: "1e1" is 10 and passes, "99,01" is 99.01 and
    // exceeds 99, "-0" equals 0, and "1,5,0" is no number.
    const struct {
        QLineEdit* Ui_settingsWidget::*field;
        const char* text;
        QString box;
    } cases[] = {
        {&Ui_settingsWidget::currentYear, "24", year},
        {&Ui_settingsWidget::currentYear, "20245", year},
        {&Ui_settingsWidget::currentYear, "-2024", year},
        {&Ui_settingsWidget::currentYear, "2024 ", ok},
        {&Ui_settingsWidget::currentYear, "２０２４", ok},
        {&Ui_settingsWidget::currentYear, "202²", year},
        {&Ui_settingsWidget::nextSkorvenalNumber, "", number},
        {&Ui_settingsWidget::nextSkorvenalNumber, "0", ok},
        {&Ui_settingsWidget::nextSkorvenalNumber, "①", number},
        {&Ui_settingsWidget::nextSkorvenalNumber, "1²", number},
        {&Ui_settingsWidget::nextInvoiceNumber, "abc", invoice},
        {&Ui_settingsWidget::nextInvoiceNumber, "", invoice},
        {&Ui_settingsWidget::nextBillNumber, "1/2024", bill},
        {&Ui_settingsWidget::invoiceDeadline, "", days},
        {&Ui_settingsWidget::invoiceDeadline, "0", ok},
        {&Ui_settingsWidget::invoiceDeadline, "³", days},
        {&Ui_settingsWidget::defaultVAT, "", rate},
        {&Ui_settingsWidget::defaultVAT, "100", rate},
        {&Ui_settingsWidget::defaultVAT, "23%", rate},
        {&Ui_settingsWidget::defaultVAT, "5,5", ok},
        {&Ui_settingsWidget::defaultVAT, "99", ok},
        {&Ui_settingsWidget::limit, "0", limit},
        {&Ui_settingsWidget::limit, "20001", limit},
        {&Ui_settingsWidget::limit, "1e3", limit},
        {&Ui_settingsWidget::limit, "+5", limit},
        {&Ui_settingsWidget::limit, "99999999999999999999999", limit},
        {&Ui_settingsWidget::limit, "20000", ok},
        {&Ui_settingsWidget::limit, "1", ok},
        {&Ui_settingsWidget::defaultTax, "", tax},
        {&Ui_settingsWidget::defaultTax, "abc", tax},
        {&Ui_settingsWidget::defaultTax, "99,01", tax},
        {&Ui_settingsWidget::defaultTax, "-1", tax},
        {&Ui_settingsWidget::defaultTax, "inf", tax},
        {&Ui_settingsWidget::defaultTax, "nan", tax},
        {&Ui_settingsWidget::defaultTax, "1,5,0", tax},
        {&Ui_settingsWidget::defaultTax, "-0", ok},
        {&Ui_settingsWidget::defaultTax, "1e1", ok},
        {&Ui_settingsWidget::defaultTax, "99", ok},
    };
    for (const auto& c : cases) {
        // A fresh form drops the bad text of the case before. The row itself isn't reset: an
        // accepted value stays in the database and is loaded by the next case, which works because
        // it has already passed the checks.
        open();
        QLineEdit* field = ui().*c.field;
        SCOPED_TRACE(field->objectName().toStdString() + " = '" + c.text + "'");
        field->setText(QString::fromUtf8(c.text));
        EXPECT_EQ(save(), QStringList{c.box});
        // A refused save must leave the typed text in place so that the user can correct it.
        if (c.box != ok) {
            EXPECT_EQ(field->text(), QString::fromUtf8(c.text));
        }
    }

    // Check 1 comes first; a blank-only basis of a non-payer fails check 4.
    open();
    // With the year and the limit both wrong, only the year is reported: the checks stop at the
    // first failure.
    ui().currentYear->setText(QStringLiteral("24"));
    ui().limit->setText(QStringLiteral("0"));
    EXPECT_EQ(save(), QStringList{year});
    open();
    ui().usingVAT->setCurrentText(QStringLiteral("nie"));
    ui().vatExemptionComboBox->setCurrentText(QStringLiteral("Inna…"));
    ui().vatExemptionText->setText(QStringLiteral("   "));
    EXPECT_EQ(save(), QStringList{basis});
    // The same form can be saved after the correction, this time with a preset in place of the
    // blank text.
    ui().vatExemptionComboBox->setCurrentIndex(1);
    EXPECT_EQ(save(), QStringList{ok});
}

TEST_F(SettingsTest, FailedCheckWritesNothingAndKeepsTheMirrors)
{
    open();
    // The name is valid and only the limit is wrong. Had the fields been written as they were
    // checked, the new name would have reached the row before the limit was refused.
    ui().translatorName->setText(QStringLiteral("Nowa nazwa"));
    ui().limit->setText(QStringLiteral("0"));
    save();
    EXPECT_EQ(translator("name").toString(), QStringLiteral("Anna Nowak"));
    // The main window's copy must keep matching the row, which still holds 200.
    EXPECT_EQ(window->limit, QVariant(QStringLiteral("200")));
}

TEST_F(SettingsTest, SaveWritesEveryColumnAsTextAndPassesTheDefaultsOn)
{
    // Two translations are needed so that a limit of 1 visibly shortens the list. They are
    // inserted before open() so that the main window finds them when it is built.
    sql("insert into customer (id, name) values (1, 'Klient')");
    sql("insert into translation (id, customer_id, start_date, translation_type, skorvenal_id) "
        "values (1, 1, '2024-01-10', 'Pisemne poświadczone', '1/2024'), (2, 1, '2024-01-11', "
        "'Pisemne poświadczone', '2/2024')");
    auto& w = open();
    // The trailing character is an em space, so the trimming has to cover Unicode blanks and not
    // just the ASCII space.
    ui().translatorName->setText(QStringLiteral("  Jan Kowalski \u2003"));
    ui().currentYear->setText(QStringLiteral("２０２５"));
    // Arabic-Indic digits for 12. Along with the full-width year above, they show that the
    // counters are converted by digit value and not copied as typed.
    ui().nextSkorvenalNumber->setText(QStringLiteral("١٢"));
    ui().defaultTax->setText(QStringLiteral("18,5"));
    ui().limit->setText(QStringLiteral("1"));
    ui().currencyComboBox->setCurrentText(QStringLiteral("EUR"));
    ui().outputFormatComboBox->setCurrentText(QStringLiteral("PDF"));
    ui().defaultPaymentTypeComboBox->setCurrentText(QStringLiteral("karta"));
    ui().defaultTranslationTypeComboBox->setCurrentText(QStringLiteral("Ustne zwykłe"));
    // Fixes the starting count; without it, the single row expected after the save could have been
    // there all along.
    ASSERT_EQ(shownList(window->ui->myWendoliumTableWidget)->rowCount(), 2);
    EXPECT_EQ(save(), QStringList{SAVED});

    // Every column but the two counters whose digits were rewritten holds the form's text.
    for (const auto& [column, value] : w.formValues()) {
        SCOPED_TRACE(column.toStdString());
        // These two are skipped because the row holds 2025 and 12 while the form still shows the
        // digits as typed, so a text comparison would fail.
        if (column != u"current_year" && column != u"current_repository_number") {
            EXPECT_EQ(translator(column.toUtf8().constData()).toString(), value);
        }
    }
    EXPECT_EQ(translator("name").toString(), QStringLiteral("Jan Kowalski"));
    EXPECT_EQ(translator("default_tax").toString(), QStringLiteral("18,5"));
    // The basis is written even though this translator is a VAT payer, for whom the exemption list
    // is disabled.
    EXPECT_EQ(translator("vat_exemption_basis").toString(), EXEMPTION_BASES()[0].text);
    // The counters take numbers, whatever digits were typed.
    QSqlQuery types(QStringLiteral("select typeof(current_year), current_year, "
                                   "typeof(current_repository_number), current_repository_number "
                                   "from translator"));
    ASSERT_TRUE(types.next());
    // typeof() reports how SQLite stored the value, which toInt() would hide: the text '2025'
    // would convert to the same number.
    EXPECT_EQ(types.value(0).toString(), QStringLiteral("integer"));
    EXPECT_EQ(types.value(1).toInt(), 2025);
    EXPECT_EQ(types.value(2).toString(), QStringLiteral("integer"));
    EXPECT_EQ(types.value(3).toInt(), 12);
    // The form shows what was typed.
    EXPECT_EQ(ui().currentYear->text(), QStringLiteral("２０２５"));

    // The copies differ in type: the limit stays a string, while the tax becomes the number 18.5
    // although its column keeps the text "18,5". A QVariant comparison here pins down both.
    EXPECT_EQ(window->limit, QVariant(QStringLiteral("1")));
    EXPECT_EQ(window->default_tax, QVariant(18.5));
    EXPECT_EQ(window->default_currency, QVariant(QStringLiteral("EUR")));
    EXPECT_EQ(window->output_format, QVariant(QStringLiteral("PDF")));
    EXPECT_EQ(window->default_payment_type, QVariant(QStringLiteral("karta")));
    EXPECT_EQ(window->default_translation_type, QVariant(QStringLiteral("Ustne zwykłe")));
    // The list went from two rows to one without the window being reopened, so the save itself
    // refreshes it.
    EXPECT_EQ(window->ui->myWendoliumTableWidget->rowCount(), 1) << "the tab took the new limit";
    EXPECT_TRUE(w.isVisible());
}

TEST_F(SettingsTest, NoTranslatorRowIsAnErrorAndChangesNothing)
{
    open();
    // The row goes only after the form has loaded. An update that matches no row is not an SQL
    // error, so the save has to notice it and report it itself.
    sql("delete from translator");
    EXPECT_EQ(save(), QStringList{QStringLiteral(
                          "Błąd: Ustawienia nie zostały zapisane. Brak wiersza ustawień w bazie "
                          "danych.")});
    EXPECT_EQ(window->limit, QVariant(QStringLiteral("200")));
}

TEST_F(SettingsTest, AFullDiskIsNamedInsteadOfTheData)
{
    open();
    ui().limit->setText(QStringLiteral("5"));
    QStringList shown;
    {
        // The limit is confined to this block and ends before the checks below, which is why the
        // result is declared outside it.
        const testenv::FileSizeLimit full(512);
        shown = save();
    }
    EXPECT_EQ(shown, QStringList{QStringLiteral("Błąd: Ustawienia nie zostały zapisane. Brak "
                                                "miejsca na dysku (disk I/O error)")});
    EXPECT_EQ(window->limit, QVariant(QStringLiteral("200")));
}

TEST_F(SettingsTest, DatabaseErrorOnTheUpdateIsShownAndNothingFollows)
{
    open();
    // The trigger makes the database refuse the update with its own text, and that text must reach
    // the user at the end of the message.
    sql("create trigger refuse before update on translator begin select raise(abort, 'nie "
        "wolno'); end");
    ui().limit->setText(QStringLiteral("5"));
    // Index 4 is "125%". The scale still reads 1.0 after the failed save, which shows that the
    // interface options are stored only once the database update has succeeded.
    ui().uiScaleComboBox->setCurrentIndex(4);
    EXPECT_EQ(save(), QStringList{QStringLiteral(
                          "Błąd: Ustawienia nie zostały zapisane. Są błędy w danych: nie wolno")});
    EXPECT_EQ(window->limit, QVariant(QStringLiteral("200")));
    EXPECT_EQ(ui_scale::load_scale(), 1.0);
}

TEST_F(SettingsTest, NonPayerParksTheRateAndPresetsAreChosenByTheirWording)
{
    // The preset's wording is stored with blanks around it and must still be recognised, so the
    // form trims it before comparing.
    sql("update translator set using_VAT = 'nie', default_VAT = '23', vat_exemption_basis = ?",
        {QStringLiteral("  ") + EXEMPTION_BASES()[1].text + QStringLiteral(" ")});
    open();
    const Ui_settingsWidget& f = ui();
    // The field is empty although the row holds 23. The rate is set aside rather than lost, and
    // switching to "tak" below brings it back.
    EXPECT_EQ(f.defaultVAT->text(), QString());
    EXPECT_FALSE(f.defaultVAT->isEnabled());
    EXPECT_TRUE(f.vatExemptionComboBox->isEnabled());
    EXPECT_EQ(f.vatExemptionComboBox->currentIndex(), 1);
    EXPECT_TRUE(f.vatExemptionText->isHidden());

    f.usingVAT->setCurrentText(QStringLiteral("tak"));
    EXPECT_EQ(f.defaultVAT->text(), QStringLiteral("23"));
    EXPECT_TRUE(f.defaultVAT->isEnabled());
    EXPECT_FALSE(f.vatExemptionComboBox->isEnabled());
    EXPECT_FALSE(f.vatExemptionText->isEnabled());

    f.usingVAT->setCurrentText(QStringLiteral("nie"));
    f.vatExemptionComboBox->setCurrentText(QStringLiteral("Inna…"));
    EXPECT_FALSE(f.vatExemptionText->isHidden());
    // The own wording is typed and then hidden by choosing a preset. The first save must take the
    // preset and ignore the hidden text.
    f.vatExemptionText->setText(QStringLiteral(" własna podstawa "));
    f.vatExemptionComboBox->setCurrentIndex(0);
    EXPECT_TRUE(f.vatExemptionText->isHidden());
    EXPECT_EQ(save(), QStringList{SAVED});
    // A non-payer's rate is saved as empty, so the 23 that was set aside is gone from the row
    // after this save.
    EXPECT_EQ(translator("default_VAT").toString(), QString());
    EXPECT_EQ(translator("vat_exemption_basis").toString(), EXEMPTION_BASES()[0].text);

    // Going back to the free entry finds the earlier text still in its field, and the save stores
    // it without the surrounding blanks.
    f.vatExemptionComboBox->setCurrentText(QStringLiteral("Inna…"));
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_EQ(translator("vat_exemption_basis").toString(), QStringLiteral("własna podstawa"));

    // A shortened wording is the user's own.
    sql("update translator set vat_exemption_basis = 'art. 113 ust. 1'");
    // The stored text is only the beginning of the first preset. Presets match by whole wording,
    // so it is loaded as free text and not completed. The form behind f has been replaced here,
    // hence the direct calls to ui().
    open();
    EXPECT_EQ(ui().vatExemptionComboBox->currentText(), QStringLiteral("Inna…"));
    EXPECT_EQ(ui().vatExemptionText->text(), QStringLiteral("art. 113 ust. 1"));
    EXPECT_FALSE(ui().vatExemptionText->isHidden());
}

TEST_F(SettingsTest, InterfaceOptionsAreWrittenOnlyWhenChanged)
{
    open();
    EXPECT_EQ(ui().uiScaleComboBox->currentText(), QStringLiteral("100% (domyślne)"));
    ui().uiScaleComboBox->setCurrentText(QStringLiteral("125%"));
    ui().colorSchemeComboBox->setCurrentText(QStringLiteral("Ciemny"));
    // The second box appears because the scale changed, and a new scale needs a restart. The
    // colour scheme has no such notice: it takes effect at once, as is_dark() shows below.
    EXPECT_EQ(save(), (QStringList{SAVED, QStringLiteral("Uwaga!: Nowe powiększenie interfejsu "
                                                         "zadziała po ponownym uruchomieniu "
                                                         "programu.")}));
    EXPECT_EQ(ui_scale::load_scale(), 1.25);
    EXPECT_EQ(ui_theme::load_scheme(), QStringLiteral("dark"));
    EXPECT_TRUE(ui_theme::is_dark());
    // Nothing has changed since the last save, so the restart notice must not come again.
    EXPECT_EQ(save(), QStringList{SAVED});

    open();
    EXPECT_EQ(ui().uiScaleComboBox->currentText(), QStringLiteral("125%"));
    EXPECT_EQ(ui().colorSchemeComboBox->currentText(), QStringLiteral("Ciemny"));
    // The scheme applies to the whole application and outlives this window, so it is put back for
    // the tests that follow.
    ui_theme::apply_scheme(QStringLiteral("system"));
}

TEST_F(SettingsTest, InterfaceOptionThatCannotBeWrittenIsShownAfterTheSuccess)
{
    open();
    // A folder in place of the settings file: no write can replace it.
    ASSERT_TRUE(QDir().mkpath(config::local_settings_path()));
    const QString failed =
        QStringLiteral("Błąd: Nie można zapisać pliku ") + config::local_settings_path();
    ui().uiScaleComboBox->setCurrentText(QStringLiteral("125%"));
    ui().colorSchemeComboBox->setCurrentText(QStringLiteral("Ciemny"));
    ui().limit->setText(QStringLiteral("300"));
    // The failure is listed twice because the scale and the scheme are written separately, and the
    // first failure doesn't stop the second attempt. No restart notice follows a scale that wasn't
    // stored.
    EXPECT_EQ(save(), (QStringList{SAVED, failed, failed}));
    // The database part stands: failing to write the options doesn't undo the row already saved.
    EXPECT_EQ(translator("limit_records").toString(), QStringLiteral("300"));
    // A scheme that couldn't be stored isn't applied either, so the running program and its stored
    // setting agree.
    EXPECT_FALSE(ui_theme::is_dark());
}

TEST_F(SettingsTest, FolderChooserStartsAtTheFieldAndCancelKeepsIt)
{
    auto& w = open();
    ui().dbBackupPath->setText(QStringLiteral("/stary"));
    testenv::DialogScript dialogs;
    // Answers are used in the order given. The empty string plays a cancelled dialog, and the
    // second answer a chosen folder.
    dialogs.answer(QString());
    dialogs.answer(QStringLiteral("/nowy/katalog"));
    ui().dbBackupPathButton->click();
    EXPECT_EQ(ui().dbBackupPath->text(), QStringLiteral("/stary"));
    ui().dbBackupPathButton->click();
    EXPECT_EQ(ui().dbBackupPath->text(), QStringLiteral("/nowy/katalog"));
    // Both presses must have asked for a folder; this also guards the index below.
    ASSERT_EQ(dialogs.requests().size(), 2);
    const dialogs::Request request = dialogs.requests()[0];
    EXPECT_EQ(request.kind, dialogs::Kind::Directory);
    EXPECT_EQ(request.parent, &w);
    EXPECT_EQ(request.caption, QStringLiteral("Wybierz katalog kopii bezpieczeństwa"));
    EXPECT_EQ(request.directory, QStringLiteral("/stary"));
}

TEST_F(SettingsTest, DriveButtonFollowsTheStoredLogin)
{
    // The client values must be set before open(), because the form decides while it is built
    // whether to offer Drive and show the button.
    const testenv::ScopedEnv id("ZEQ_GOOGLE_CLIENT_ID", QByteArray("id"));
    const testenv::ScopedEnv secret("ZEQ_GOOGLE_CLIENT_SECRET", QByteArray("sekret"));
    sql("update translator set backup_type = 'Google drive'");
    open();
    EXPECT_EQ(ui().backupTypeComboBox->currentText(), QStringLiteral("Google drive"));
    EXPECT_FALSE(ui().googleDisconnectButton->isHidden());
    // Visible but disabled: Drive is available, yet there is no stored login to remove.
    EXPECT_FALSE(ui().googleDisconnectButton->isEnabled());

    const QString disconnected = QStringLiteral(
        "Sukces: Konto Google zostało odłączone od programu.\nPrzy następnej kopii na Dysku "
        "Google program poprosi o zalogowanie.");
    testenv::writeFile(google_drive::token_path(), "{}");
    // The stored login is looked up when the form is built, so a token file written afterwards
    // needs a new form to enable the button.
    open();
    EXPECT_TRUE(ui().googleDisconnectButton->isEnabled());
    {
        testenv::MessageRecorder boxes;
        ui().googleDisconnectButton->click();
        EXPECT_EQ(boxes.lines(), QStringList{disconnected});
    }
    EXPECT_FALSE(QFileInfo::exists(google_drive::token_path()));
    EXPECT_FALSE(ui().googleDisconnectButton->isEnabled());

    // Already gone: still a success.
    {
        testenv::MessageRecorder boxes;
        // Called directly because the button is now disabled, and click() does nothing on a
        // disabled button.
        window->settings->disconnectGoogle();
        EXPECT_EQ(boxes.lines(), QStringList{disconnected});
    }

    // A login kept in the password store.
    testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("token"));
    open();
    EXPECT_TRUE(ui().googleDisconnectButton->isEnabled());
    testenv::MessageRecorder boxes;
    ui().googleDisconnectButton->click();
    EXPECT_EQ(boxes.lines(), QStringList{disconnected});
    // The login in the password store has to go as well; deleting the token file alone would leave
    // the account connected.
    EXPECT_TRUE(testenv::passwordStore().entries().isEmpty());
    EXPECT_FALSE(ui().googleDisconnectButton->isEnabled());
}

TEST_F(SettingsTest, DisconnectThatTheStoreRefusesKeepsTheLogin)
{
    const testenv::ScopedEnv id("ZEQ_GOOGLE_CLIENT_ID", QByteArray("id"));
    const testenv::ScopedEnv secret("ZEQ_GOOGLE_CLIENT_SECRET", QByteArray("sekret"));
    testenv::passwordStore().put(google_drive::TOKEN_ENTRY, QStringLiteral("token"));
    // Set after the login is stored, so only its removal is refused. The store's own reason must
    // appear at the end of the error message.
    testenv::passwordStore().refuseRemovals(QStringLiteral("Magazyn haseł jest zablokowany."));
    open();
    testenv::MessageRecorder boxes;

    ui().googleDisconnectButton->click();

    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: Nie można odłączyć konta Google: "
                                                        "Magazyn haseł jest zablokowany.")});
    // The button stays enabled because the login is still there and the user can try again.
    EXPECT_TRUE(ui().googleDisconnectButton->isEnabled());
    EXPECT_EQ(testenv::passwordStore().entries().value(google_drive::TOKEN_ENTRY),
              QStringLiteral("token"));
}

TEST_F(SettingsTest, DisconnectThatCannotDeleteKeepsTheButton)
{
    const testenv::ScopedEnv id("ZEQ_GOOGLE_CLIENT_ID", QByteArray("id"));
    const testenv::ScopedEnv secret("ZEQ_GOOGLE_CLIENT_SECRET", QByteArray("sekret"));
    ASSERT_TRUE(QDir().mkpath(google_drive::token_path()));
    // The file inside keeps the folder from being empty, so neither a file removal nor a plain
    // folder removal can succeed.
    testenv::writeFile(google_drive::token_path() + QStringLiteral("/x"), "x");
    open();
    EXPECT_FALSE(ui().googleDisconnectButton->isEnabled()) << "a folder is no login";
    testenv::MessageRecorder boxes;
    // The button is disabled here, so the call goes straight to the method to reach the failing
    // removal.
    window->settings->disconnectGoogle();
    ASSERT_EQ(boxes.lines().size(), 1);
    // Only the fixed beginning is compared; the rest gives the reason for the failure and isn't
    // pinned down.
    EXPECT_TRUE(
        boxes.lines()[0].startsWith(QStringLiteral("Błąd: Nie można odłączyć konta Google: ")));
    EXPECT_TRUE(QFileInfo(google_drive::token_path()).isDir());
}

TEST_F(SettingsTest, ButtonsOpenTheEditorsKeepingTheNewest)
{
    open();
    const Ui_settingsWidget& f = ui();
    f.tagsButton->click();
    // Kept only to compare addresses and never followed, since the second press replaces the
    // window it points to.
    const auto* first = window->tagsSettings.get();
    f.tagsButton->click();
    ASSERT_NE(window->tagsSettings, nullptr);
    EXPECT_NE(window->tagsSettings.get(), first);
    EXPECT_TRUE(window->tagsSettings->isVisible());
    f.remarksButton->click();
    f.languagesButton->click();
    f.printoutsButton->click();
    ASSERT_NE(window->remarksSettings, nullptr);
    ASSERT_NE(window->languagesSettings, nullptr);
    ASSERT_NE(window->printoutsSettings, nullptr);
    EXPECT_TRUE(window->remarksSettings->isVisible());
    EXPECT_TRUE(window->languagesSettings->isVisible());
    EXPECT_TRUE(window->printoutsSettings->isVisible());

    // They live on when the settings window closes, which brings the main window back.
    window->settings->close();
    EXPECT_TRUE(window->tagsSettings->isVisible());
    EXPECT_TRUE(window->isMaximized());
    // The editors' models hold the connection the fixture closes.
    window->tagsSettings.reset();
    window->remarksSettings.reset();
}

TEST_F(SettingsTest, AccountingButtonOpensItsWindowAndASecondPressReplacesIt)
{
    open();
    QPushButton* button = ui().accountingButton;
    button->click();
    ASSERT_NE(window->accountingSettings, nullptr);
    // A QPointer becomes null when its object is deleted, so the check after the second press
    // proves that the first window was really destroyed and not merely hidden.
    const QPointer<MyAccounting::MyAccounting> first = window->accountingSettings.get();
    EXPECT_TRUE(first->isVisible());
    button->click();
    EXPECT_TRUE(first.isNull()) << "the first window is gone";
    ASSERT_NE(window->accountingSettings, nullptr);
    EXPECT_TRUE(window->accountingSettings->isVisible());
    window->settings->close();
    EXPECT_TRUE(window->accountingSettings->isVisible()) << "it lives on";
}

TEST(VatRules, PresetsAreRecognisedByTheirWholeWording)
{
    const auto& bases = EXEMPTION_BASES();
    ASSERT_EQ(bases.size(), 2);
    EXPECT_EQ(bases[0].text, QStringLiteral("art. 113 ust. 1 ustawy z dnia 11 marca 2004 r. o "
                                            "podatku od towarów i usług"));
    EXPECT_EQ(bases[1].text, QStringLiteral("art. 113 ust. 9 ustawy z dnia 11 marca 2004 r. o "
                                            "podatku od towarów i usług"));
    EXPECT_EQ(bases[1].infakt_id, 1);
    EXPECT_EQ(accounting::vat_rules::exemption_preset(bases[1].text)->key,
              QStringLiteral("art113_9"));
    // Near misses of the first preset: empty text, the short label, one trailing blank, upper case
    // and the ifirma variant. The lookup is exact and doesn't trim, so a caller with padded text
    // has to trim it first.
    for (const QString& text : {QString(), bases[0].label, bases[0].text + u' ',
                                bases[0].text.toUpper(), bases[0].ifirma}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(accounting::vat_rules::exemption_preset(text).has_value());
    }
}

} // namespace
