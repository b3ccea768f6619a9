/*
 * Edits the translator row in one window, together with the interface scale and colour scheme,
 * which are stored apart from it. The list from fields() drives both directions: loadSettings
 * builds its query from it and formValues reads the widgets back through it, while the VAT
 * exemption basis travels separately. A save checks the values, writes the row, hands the new
 * defaults to the main window and only then stores the two interface options. The VAT status
 * decides which of the rate and exemption controls can be edited.
 */
#include "Main/MySettings.h"

#include "Main/MyAccounting.h"
#include "Main/MyLanguages.h"
#include "Main/MyPrintouts.h"
#include "Main/MyRemarks.h"
#include "Main/MyTags.h"
#include "Main/accounting/vat_rules.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/google_drive.h"
#include "Main/gui/dialogs.h"
#include "Main/main.h"
#include "Main/pycompat.h"
#include "Main/ui_scale.h"
#include "Main/ui_theme.h"
#include "Main/utils.h"

#include "ui_ustawienia.h"

#include <QCloseEvent>
#include <QSqlQuery>

namespace MySettings {

using translator_settings::FormValues;
using translator_settings::PAYER;
using translator_settings::percentage;
using translator_settings::value_of;

namespace {

// A text that is not in the list leaves the selection as it was. A change of index emits
// currentIndexChanged, so selecting a stored VAT status can run usingVatChanged.
void select_text(QComboBox* list, const QString& text)
{
    if (const int index = list->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
        index >= 0)
        list->setCurrentIndex(index);
}

// Matches on the item's data instead of its label; as in select_text, a missing value changes
// nothing.
void select_data(QComboBox* list, const QVariant& data)
{
    if (const int index = list->findData(data); index >= 0)
        list->setCurrentIndex(index);
}

} // namespace

// The window has no Qt parent, so it is a top-level window of its own. The order in the body
// matters: widgets first, then the choice lists, the VAT connections, the stored values and
// finally the display.
MySettings::MySettings(main_::MyMainWindow* mainWindow)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , mainUI(mainWindow->ui.get())
    , settings_ui(std::make_unique<Ui_settingsWidget>())
{
    Ui_settingsWidget& ui = *settings_ui;
    ui.setupUi(this);
    connect(ui.saveButton, &QPushButton::clicked, this, &MySettings::saveSettings);
    connect(ui.languagesButton, &QPushButton::clicked, this, &MySettings::showLanguagesSettings);
    connect(ui.accountingButton, &QPushButton::clicked, this, &MySettings::showAccountingSettings);
    connect(ui.remarksButton, &QPushButton::clicked, this, &MySettings::showRemarks);
    connect(ui.tagsButton, &QPushButton::clicked, this, &MySettings::showTags);
    connect(ui.printoutsButton, &QPushButton::clicked, this, &MySettings::showPrintoutsSettings);
    connect(ui.dbBackupPathButton, &QPushButton::clicked, this, &MySettings::chooseBackupDirectory);
    connect(ui.googleDisconnectButton, &QPushButton::clicked, this, &MySettings::disconnectGoogle);

    if (!google_drive::is_available()) {
        // This runs before loadSettings, so a stored "Google drive" then finds no matching item
        // and the list keeps its current one.
        ui.backupTypeComboBox->removeItem(
            ui.backupTypeComboBox->findText(QStringLiteral("Google drive")));
        ui.googleDisconnectButton->hide();
    }
    fillChoiceLists();
    hiddenDefaultVAT.clear();
    // Wired after the lists are filled, so that filling runs no VAT rule.
    connect(ui.usingVAT, &QComboBox::currentIndexChanged, this, &MySettings::usingVatChanged);
    // Choosing another exemption must show or hide the free text field, which depends on the
    // selected item's data.
    connect(ui.vatExemptionComboBox, &QComboBox::currentIndexChanged, this,
            &MySettings::updateVatControls);

    // Loading comes after the VAT connections, so a status that changes the list's index also
    // parks the rate loaded just before it.
    loadSettings();
    updateGoogleDisconnectButton();
    ui_scale::fit_to_screen(this);
    show();
}

MySettings::~MySettings() = default;

void MySettings::fillChoiceLists()
{
    Ui_settingsWidget& ui = *settings_ui;
    // Each item carries the scale itself as data; loadSettings and saveUiScale work with that
    // number and never parse the label.
    for (const double scale : ui_scale::SCALES)
        ui.uiScaleComboBox->addItem(ui_scale::scale_label(scale), scale);
    for (const QStringView scheme : ui_theme::SCHEMES)
        ui.colorSchemeComboBox->addItem(ui_theme::scheme_label(scheme.toString()),
                                        scheme.toString());
    for (const accounting::vat_rules::ExemptionBasis& basis :
         accounting::vat_rules::EXEMPTION_BASES())
        ui.vatExemptionComboBox->addItem(basis.label, basis.text);
    // This item gets no data, unlike the presets above. vatExemptionBasis and updateVatControls
    // recognise the user's own wording by that absence, so giving it data would break both.
    ui.vatExemptionComboBox->addItem(OTHER_EXEMPTION);
}

// A column added here is loaded, checked and saved without further code. Its widget must be a
// QComboBox or a QLineEdit, because whatever is not a combo box is cast to a line edit unchecked.
QList<Field> MySettings::fields() const
{
    const Ui_settingsWidget& ui = *settings_ui;
    return {
        {QStringLiteral("name"), ui.translatorName},
        {QStringLiteral("account_number1"), ui.bankAccount},
        {QStringLiteral("current_repository_number"), ui.nextSkorvenalNumber},
        {QStringLiteral("current_invoice_number"), ui.nextInvoiceNumber},
        {QStringLiteral("current_bill_number"), ui.nextBillNumber},
        {QStringLiteral("current_year"), ui.currentYear},
        {QStringLiteral("street"), ui.street},
        {QStringLiteral("code"), ui.code},
        {QStringLiteral("city"), ui.city},
        {QStringLiteral("phone"), ui.phone},
        {QStringLiteral("PESEL"), ui.PESEL},
        {QStringLiteral("NIP"), ui.NIP},
        {QStringLiteral("REGON"), ui.REGON},
        {QStringLiteral("backup_path"), ui.dbBackupPath},
        {QStringLiteral("backup_type"), ui.backupTypeComboBox},
        {QStringLiteral("backup_freq"), ui.backupNotificationComboBox},
        {QStringLiteral("bank_name"), ui.bankName},
        {QStringLiteral("default_VAT"), ui.defaultVAT},
        {QStringLiteral("default_tax"), ui.defaultTax},
        {QStringLiteral("limit_records"), ui.limit},
        {QStringLiteral("output_format"), ui.outputFormatComboBox},
        {QStringLiteral("default_translation_type"), ui.defaultTranslationTypeComboBox},
        {QStringLiteral("default_payment_type"), ui.defaultPaymentTypeComboBox},
        {QStringLiteral("currency"), ui.currencyComboBox},
        {QStringLiteral("invoice_deadline"), ui.invoiceDeadline},
        {QStringLiteral("check_update"), ui.checkUpdateComboBox},
        {QStringLiteral("using_VAT"), ui.usingVAT},
    };
}

void MySettings::loadSettings()
{
    Ui_settingsWidget& ui = *settings_ui;
    select_data(ui.uiScaleComboBox, ui_scale::load_scale());
    select_data(ui.colorSchemeComboBox, ui_theme::load_scheme());

    const QList<Field> map = fields();
    QStringList columns;
    for (const Field& field : map)
        columns << field.column;
    // The column names are joined in the order of the list, so result column i belongs to map[i]
    // in the loop below.
    QSqlQuery query =
        db::exec_query(QStringLiteral("select ") + columns.join(QStringLiteral(", ")) +
                       QStringLiteral(" from translator"));
    // next() is false both for a failed query and for a table without rows; either way the widgets
    // keep their contents and the exemption is not loaded.
    if (!query.next()) {
        mainWindow->logError(db::error_text(query));
        return;
    }
    for (int i = 0; i < map.size(); ++i) {
        const QString value = utils::as_text(query.value(i));
        if (auto* list = qobject_cast<QComboBox*>(map[i].widget))
            select_text(list, value);
        else
            static_cast<QLineEdit*>(map[i].widget)->setText(value);
    }
    loadVatExemption();
    // The signals fire only when an index really changes, so the controls are brought in line once
    // more explicitly.
    updateVatControls();
}

// Combo box texts are taken as they are. The exemption basis has two widgets behind it, so it is
// not in fields() and is appended here, which also brings it into the check and the update.
FormValues MySettings::formValues() const
{
    FormValues values;
    for (const Field& field : fields()) {
        if (const auto* list = qobject_cast<const QComboBox*>(field.widget))
            values.append({field.column, list->currentText()});
        else
            values.append({field.column,
                           pycompat::strip(static_cast<const QLineEdit*>(field.widget)->text())});
    }
    values.append({QStringLiteral("vat_exemption_basis"), vatExemptionBasis()});
    return values;
}

void MySettings::saveSettings()
{
    FormValues values = formValues();
    // A failed check stops here, before the database, the main window or the interface options are
    // touched.
    if (const std::optional<QString> failure = translator_settings::check_values(values)) {
        mainWindow->logError(*failure);
        return;
    }

    QStringList columns;
    QVariantMap params;
    // The columns form the text of the statement while the values travel separately in params,
    // keyed by column name, so quotes in a value need no escaping.
    for (const auto& [column, value] : values) {
        columns << column;
        params.insert(column, value);
    }
    // The statement has no where clause: the table is treated as holding a single row, just as
    // loadSettings reads only the first.
    QSqlQuery query =
        db::exec_query(QStringLiteral("update translator set ") + db::assignments(columns), params);
    if (query.lastError().isValid()) {
        mainWindow->logError(
            db::write_failure_text(QStringLiteral("Ustawienia nie zostały zapisane."),
                                   QStringLiteral("Są błędy w danych: "), query.lastError()));
        return;
    }
    // An update that matches no row is not an SQL error, so an empty table has to be detected by
    // the count. Qt's -1 for an unknown count is refused here too.
    if (query.numRowsAffected() < 1) {
        mainWindow->logError(translator_settings::NO_SETTINGS_ROW);
        return;
    }
    mainWindow->logSuccess(QStringLiteral("Ustawienia zostały zaktualizowane."));
    // The same values that were written are passed on, so the main window agrees with the row
    // without reading it again.
    passOnSaved(values);
    saveUiScale();
    saveColorScheme();
}

// The members are set before the two tabs are initialised again. The tax rate goes through
// percentage() first; MyStats reads default_tax only in its constructor, so an existing object
// keeps its old share.
void MySettings::passOnSaved(const FormValues& values)
{
    mainWindow->limit = value_of(values, QStringLiteral("limit_records"));
    mainWindow->output_format = value_of(values, QStringLiteral("output_format"));
    mainWindow->default_translation_type =
        value_of(values, QStringLiteral("default_translation_type"));
    mainWindow->default_payment_type = value_of(values, QStringLiteral("default_payment_type"));
    mainWindow->default_currency = value_of(values, QStringLiteral("currency"));
    mainWindow->default_tax = percentage(value_of(values, QStringLiteral("default_tax")));
    mainWindow->initSkorvenalTab();
    mainWindow->initTranslationsTab();
}

// A known preset is selected by its text; other wording selects the last item and fills the text
// field. An empty basis, or a query without a row, leaves the selection unchanged.
void MySettings::loadVatExemption()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select vat_exemption_basis from translator"));
    const QString basis =
        query.next() ? pycompat::strip(utils::as_text(query.value(0))) : QString();
    Ui_settingsWidget& ui = *settings_ui;
    if (accounting::vat_rules::exemption_preset(basis)) {
        select_data(ui.vatExemptionComboBox, basis);
    } else if (!basis.isEmpty()) {
        select_text(ui.vatExemptionComboBox, OTHER_EXEMPTION);
        ui.vatExemptionText->setText(basis);
    }
}

// A preset's data wins over anything left in the text field; the item without data yields an empty
// string and falls through to the typed text. The VAT status plays no part, so a payer's basis is
// saved as well.
QString MySettings::vatExemptionBasis() const
{
    const QString preset = settings_ui->vatExemptionComboBox->currentData().toString();
    if (!preset.isEmpty())
        return preset;
    return pycompat::strip(settings_ui->vatExemptionText->text());
}

// With "23" in the field, leaving the payer status stores "23" in hiddenDefaultVAT and clears the
// field; returning finds the field empty and puts "23" back. A rate already in the field is never
// overwritten.
void MySettings::usingVatChanged()
{
    QLineEdit* rate = settings_ui->defaultVAT;
    if (settings_ui->usingVAT->currentText() == PAYER) {
        if (rate->text().isEmpty())
            rate->setText(hiddenDefaultVAT);
    } else {
        // Without this test, moving between two non-payer entries would replace the parked rate
        // with the field's empty text.
        if (!rate->text().isEmpty())
            hiddenDefaultVAT = rate->text();
        rate->clear();
    }
    updateVatControls();
}

// The rate and the exemption controls are enabled in opposition to each other. Visibility is
// separate: the text field shows whenever the selected item has no data, even for a payer, who
// then sees it disabled.
void MySettings::updateVatControls()
{
    Ui_settingsWidget& ui = *settings_ui;
    const bool payer = ui.usingVAT->currentText() == PAYER;
    ui.defaultVAT->setEnabled(payer);
    ui.vatExemptionComboBox->setEnabled(!payer);
    ui.vatExemptionText->setEnabled(!payer);
    ui.vatExemptionText->setVisible(!ui.vatExemptionComboBox->currentData().isValid());
}

// The new scale is only stored here, not applied, hence the message about a restart. If storing
// fails, the error is shown in its place.
void MySettings::saveUiScale()
{
    const double scale = settings_ui->uiScaleComboBox->currentData().toDouble();
    if (scale == ui_scale::load_scale())
        return;
    try {
        ui_scale::save_scale(scale);
    } catch (const config::IoError& error) {
        mainWindow->logError(error.message());
        return;
    }
    mainWindow->logWarning(
        QStringLiteral("Nowe powiększenie interfejsu zadziała po ponownym uruchomieniu programu."));
}

void MySettings::saveColorScheme()
{
    const QString scheme = settings_ui->colorSchemeComboBox->currentData().toString();
    if (scheme == ui_theme::load_scheme())
        return;
    try {
        ui_theme::save_scheme(scheme);
    } catch (const config::IoError& error) {
        mainWindow->logError(error.message());
        return;
    }
    // Reached only after a successful save, so a failed one leaves the running interface in the
    // old scheme.
    ui_theme::apply_scheme(scheme);
}

void MySettings::chooseBackupDirectory()
{
    const QString folder =
        dialogs::existing_directory(this, QStringLiteral("Wybierz katalog kopii bezpieczeństwa"),
                                    settings_ui->dbBackupPath->text());
    // An empty result means that no folder was chosen, and the old path stays. A new path is only
    // put in the field; saveSettings stores it.
    if (!folder.isEmpty())
        settings_ui->dbBackupPath->setText(folder);
}

// Runs at construction and after a disconnection, so a connection made in between does not enable
// the button of an open window.
void MySettings::updateGoogleDisconnectButton()
{
    settings_ui->googleDisconnectButton->setEnabled(google_drive::is_connected());
}

void MySettings::disconnectGoogle()
{
    const QString failed = QStringLiteral("Nie można odłączyć konta Google: ");
    // Both kinds of error end the same way: a message is shown, and the button keeps its state so
    // that the user can try again.
    try {
        google_drive::disconnect();
    } catch (const fsutil::IoError& error) {
        mainWindow->logError(failed + error.message());
        return;
    } catch (const google_drive::GoogleDriveError& error) {
        mainWindow->logError(failed + error.message());
        return;
    }
    updateGoogleDisconnectButton();
    mainWindow->logSuccess(QStringLiteral(
        "Konto Google zostało odłączone od programu.\nPrzy następnej kopii na Dysku Google "
        "program poprosi o zalogowanie."));
}

// The main window's member owns the editor, so it can outlive this settings window. The new editor
// is fully constructed before it replaces an earlier one; the four methods below work alike.
void MySettings::showLanguagesSettings()
{
    mainWindow->languagesSettings = std::make_unique<MyLanguages::MyLanguages>(mainWindow);
}

void MySettings::showAccountingSettings()
{
    mainWindow->accountingSettings = std::make_unique<MyAccounting::MyAccounting>(mainWindow);
}

void MySettings::showRemarks()
{
    mainWindow->remarksSettings = std::make_unique<MyRemarks::MyRemarks>(mainWindow);
}

void MySettings::showTags()
{
    mainWindow->tagsSettings = std::make_unique<MyTags::MyTags>(mainWindow);
}

void MySettings::showPrintoutsSettings()
{
    mainWindow->printoutsSettings = std::make_unique<MyPrintouts::MyPrintouts>(mainWindow);
}

// Closing brings the main window back and does not save, so edits made since the last save are not
// written.
void MySettings::closeEvent(QCloseEvent* event)
{
    mainWindow->showMaximized();
    event->accept();
}

} // namespace MySettings
