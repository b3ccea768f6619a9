/*
 * Lets the user pick an accounting service and edit its credentials. The constructor reads the
 * stored settings into _stored, fills the list and loads the rows; after that a change of item
 * loads them again. save() writes the typed texts through the registry and, on success, makes them
 * the new _stored. The code held by the selected item drives the other methods through provider(),
 * so the list has to be filled before they run.
 */
#include "Main/MyAccounting.h"

#include "Main/gui/browser.h"
#include "Main/main.h"
#include "Main/pycompat.h"
#include "Main/ui_scale.h"

#include "ui_ksiegowosc.h"

#include <QUrl>

namespace MyAccounting {

namespace registry = accounting::registry;
using registry::AccountingSettings;
using registry::ProviderInfo;

namespace {

// A row without a label is one the service does not have: hidden, and
// empty, so that nothing typed there is saved.
void fill_row(QLabel* label, QLineEdit* field, const std::optional<QString>& text,
              const QString& value)
{
    label->setVisible(text.has_value());
    field->setVisible(text.has_value());
    label->setText(text.value_or(QString()));
    field->setText(text ? value : QString());
}

} // namespace

MyAccounting::MyAccounting(main_::MyMainWindow* mainWindow)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , accounting_ui(std::make_unique<Ui_AccountingWidget>())
{
    Ui_AccountingWidget& ui = *accounting_ui;
    ui.setupUi(this);
    const registry::LoadedSettings loaded = registry::read_settings();
    _stored = loaded.settings;
    fillProviders();
    // Called directly, since filling the list reached no slot: the signal is connected only below.
    loadCredentials();
    // Wired once the list is filled and its item chosen.
    connect(ui.accountingProviderComboBox, &QComboBox::currentIndexChanged, this,
            &MyAccounting::loadCredentials);
    connect(ui.saveButton, &QPushButton::clicked, this, &MyAccounting::save);
    connect(ui.closeButton, &QPushButton::clicked, this, &QWidget::close);
    connect(ui.apiInstructionButton, &QPushButton::clicked, this, &MyAccounting::showApiHelpPage);
    ui_scale::fit_to_screen(this);
    show();
    if (!loaded.unreadable.isEmpty())
        mainWindow->logWarning(loaded.unreadable);
}

// Defined here, where Ui_AccountingWidget is complete; the header only declares it, and unique_ptr
// could not delete it there.
MyAccounting::~MyAccounting() = default;

void MyAccounting::fillProviders()
{
    QComboBox* list = accounting_ui->accountingProviderComboBox;
    QList<ProviderInfo> offered = registry::available_providers();
    const std::optional<ProviderInfo> stored = registry::provider_info(_stored.provider);
    if (stored && !offered.contains(*stored))
        offered.append(*stored);
    for (const ProviderInfo& info : offered)
        list->addItem(info.name, info.code);
    // A stored code the registry does not know gives no info, so the default is sought instead;
    // when the list lacks that too, findData() gives -1 and the first item is taken.
    const int index = list->findData(stored ? stored->code : registry::DEFAULT_PROVIDER);
    list->setCurrentIndex(index >= 0 ? index : 0);
}

ProviderInfo MyAccounting::provider() const
{
    // Every item carries a code of the registry's table.
    return registry::provider_info(
               accounting_ui->accountingProviderComboBox->currentData().toString())
        .value();
}

void MyAccounting::loadCredentials()
{
    const ProviderInfo info = provider();
    // Another service gets settings with only its code, so going from stored A to B empties the
    // rows and going back to A brings the stored texts again.
    const AccountingSettings shown =
        _stored.provider == info.code ? _stored : AccountingSettings{info.code};
    Ui_AccountingWidget& ui = *accounting_ui;
    ui.providerSettingsGroupBox->setTitle(QStringLiteral("Ustawienia ") + info.name);
    fill_row(ui.usernameLabel, ui.accountingUsername, info.username_label, shown.username);
    fill_row(ui.keyLabel, ui.accountingSecurityKey, info.key_label, shown.key);
    fill_row(ui.secretLabel, ui.accountingSecretKey, info.secret_label, shown.secret);
}

AccountingSettings MyAccounting::settings() const
{
    // Hidden rows are read too; fill_row() emptied them, so they give empty texts.
    const Ui_AccountingWidget& ui = *accounting_ui;
    return {provider().code, pycompat::strip(ui.accountingUsername->text()),
            pycompat::strip(ui.accountingSecurityKey->text()),
            pycompat::strip(ui.accountingSecretKey->text())};
}

void MyAccounting::save()
{
    const AccountingSettings typed = settings();
    if (const QString failure = registry::save_settings(typed); !failure.isEmpty()) {
        mainWindow->logError(failure);
        return;
    }
    // Only after a successful write: after a failure loadCredentials() must go on showing what is
    // really stored.
    _stored = typed;
    mainWindow->logSuccess(QStringLiteral("Dane zostały zaktualizowane"));
}

void MyAccounting::showApiHelpPage()
{
    // Whether a browser started is the desktop's to show.
    browser::open_silently(QUrl(provider().help_url));
}

} // namespace MyAccounting
