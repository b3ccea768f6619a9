/*
 * Shows one customer to be added, edited or deleted, and can fill the customer's or the payer's
 * data from the register of VAT taxpayers. The fields are paired by position with
 * CUSTOMER_COLUMNS, and loading, inserting and updating all rest on that pairing. The ID field is
 * filled once the customer has been loaded or inserted; saving and deletion go by it, while the
 * price list goes by item_id. A register lookup works in the background and changes the form only
 * when its answer is back, and nothing it fills in is stored until the user saves.
 */
#include "Main/MyCustomer.h"

#include "Main/MyPrices.h"
#include "Main/MyTranslation.h"
#include "Main/customers.h"
#include "Main/db.h"
#include "Main/gui/kept_windows.h"
#include "Main/http.h"
#include "Main/main.h"
#include "Main/ui_scale.h"
#include "Main/utils.h"
#include "Main/vat_registry.h"

#include "ui_tlumaczenie.h"
#include "ui_zleceniodawca.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariantMap>

#include <algorithm>
#include <array>

namespace MyCustomer {

namespace {

// The field of each column of CUSTOMER_COLUMNS, in its order.
std::array<QWidget*, 21> fields_of(const Ui_zleceniodawcaWidget& ui)
{
    // Name is at position 0 and the payer's prefix at 20. A field out of place would be loaded
    // from and saved to another field's column, with no error to show it, so a change here has to
    // go together with one in CUSTOMER_COLUMNS.
    return {ui.name,
            ui.customerTypeComboBox,
            ui.street1,
            ui.code1,
            ui.city1,
            ui.country1,
            ui.NIP,
            ui.REGON,
            ui.phone,
            ui.phone2,
            ui.email,
            ui.namePayer,
            ui.street2,
            ui.code2,
            ui.city2,
            ui.country2,
            ui.NIP_2,
            ui.payer_REGON,
            ui.notes,
            ui.prefixUEComboBox,
            ui.payerPrefixUEComboBox};
}

// A list keeps its item when the stored text is none of its items.
void show_value(QWidget* field, const QString& text)
{
    if (auto* list = qobject_cast<QComboBox*>(field)) {
        // The match is exact and minds the case; -1 means no such item.
        const int index = list->findText(text);
        if (index >= 0)
            list->setCurrentIndex(index);
    } else if (auto* box = qobject_cast<QPlainTextEdit*>(field)) {
        box->setPlainText(text);
    } else if (auto* line = qobject_cast<QLineEdit*>(field)) {
        line->setText(text);
    }
}

// The notes are stored as typed, line breaks and all. A list's empty item
// has a null text, which would be stored as NULL.
QString stored_value(const QWidget* field)
{
    if (const auto* list = qobject_cast<const QComboBox*>(field))
        return db::stored_text(list->currentText());
    if (const auto* box = qobject_cast<const QPlainTextEdit*>(field))
        return box->toPlainText();
    if (const auto* line = qobject_cast<const QLineEdit*>(field))
        return customers::clean_line(line->text());
    return {};
}

QString value_of(const customers::ColumnValues& values, const QString& column)
{
    const auto found = std::find_if(values.cbegin(), values.cend(),
                                    [&](const auto& value) { return value.first == column; });
    // A column that is not among the values gives a null text rather than an error.
    return found == values.cend() ? QString() : found->second;
}

QVariantMap bound(const customers::ColumnValues& values)
{
    QVariantMap params;
    // The keys are bare column names without the colon of a placeholder, like the ID that
    // updateCustomer() adds for :ID.
    for (const auto& [column, value] : values)
        params.insert(column, value);
    return params;
}

const QString& load_statement()
{
    // Selects the columns in the order of CUSTOMER_COLUMNS, so column n of the result belongs to
    // field n of fields_of(). Built at the first call and then reused.
    static const QString statement = QStringLiteral("select ") +
                                     customers::CUSTOMER_COLUMNS().join(QStringLiteral(", ")) +
                                     QStringLiteral(" from customer where id=?");
    return statement;
}

const QString& insert_statement()
{
    static const QString statement =
        db::insert_statement(QStringLiteral("customer"), customers::CUSTOMER_COLUMNS());
    return statement;
}

const QString& update_statement()
{
    // The id has a placeholder of its own beside those of the columns, so the values of the form
    // are not enough: the caller must bind ID too.
    static const QString statement = QStringLiteral("update customer set ") +
                                     db::assignments(customers::CUSTOMER_COLUMNS()) +
                                     QStringLiteral(" where id=:ID");
    return statement;
}

// The fields a register lookup reads and fills, of the customer or the payer.
struct RegistryFields {
    // The number and its prefix are only read, hence const; the fields below them are overwritten
    // with the company found.
    const QLineEdit* nip;
    const QComboBox* prefix;
    QLineEdit* name;
    QLineEdit* street;
    QLineEdit* code;
    QLineEdit* city;
    QLineEdit* country;
    QLineEdit* regon;
};

RegistryFields registry_fields(const Ui_zleceniodawcaWidget& ui, bool payer)
{
    // The payer has a number, prefix and address of its own in the form, so one lookup serves both
    // halves. The initialisers must keep the order of the members.
    if (payer)
        return {.nip = ui.NIP_2,
                .prefix = ui.payerPrefixUEComboBox,
                .name = ui.namePayer,
                .street = ui.street2,
                .code = ui.code2,
                .city = ui.city2,
                .country = ui.country2,
                .regon = ui.payer_REGON};
    return {.nip = ui.NIP,
            .prefix = ui.prefixUEComboBox,
            .name = ui.name,
            .street = ui.street1,
            .code = ui.code1,
            .city = ui.city1,
            .country = ui.country1,
            .regon = ui.REGON};
}

void fill_registry_fields(const RegistryFields& fields,
                          const vat_registry::RegistryCompany& company)
{
    // Replaces whatever stood in the six fields, typed text included. The country is a fixed text
    // because fillFromRegistry() asks only about Polish prefixes.
    fields.name->setText(company.name);
    fields.street->setText(company.street);
    fields.code->setText(company.code);
    fields.city->setText(company.city);
    fields.country->setText(QStringLiteral("Polska"));
    fields.regon->setText(company.regon);
}

// The failure with its cause and, for a transport failure, libcurl's account of it.
void log_registry_failure(const logs::Logger& logger,
                          const vat_registry::RegistryUnavailable& error)
{
    // current_exception() is null outside a handler, so this function has to be called from within
    // a catch block, as showRegistryFailure() does.
    QString trace = logs::exception_trace(std::current_exception());
    const QString detail = vat_registry::transport_detail(error);
    if (!detail.isEmpty())
        trace += u'\n' + detail;
    logger.log(logs::Level::Warning,
               QStringLiteral("Wykaz podatników VAT: wyszukiwanie NIP nieudane"), {}, trace);
}

} // namespace

// An item_id of 0 opens an empty form for a new customer. The translation may be null; when given,
// it is the order whose list of customers receives the one added here.
MyCustomer::MyCustomer(main_::MyMainWindow* mainWindow, qint64 item_id,
                       MyTranslation::MyTranslation* translation)
    : QWidget(nullptr)
    , item_id(item_id)
    , translation(translation)
    , mainWindow(mainWindow)
    , cust_ui(std::make_unique<Ui_zleceniodawcaWidget>())
{
    cust_ui->setupUi(this);
    connect(cust_ui->pricesButton, &QPushButton::clicked, this, &MyCustomer::openPrices);
    connect(cust_ui->saveCustomerButton, &QPushButton::clicked, this, &MyCustomer::saveCustomer);
    connect(cust_ui->deleteCustomerButton, &QPushButton::clicked, this,
            &MyCustomer::deleteCustomer);
    connect(cust_ui->registryButton, &QPushButton::clicked, this,
            [this] { fillFromRegistry(false); });
    connect(cust_ui->payerRegistryButton, &QPushButton::clicked, this,
            [this] { fillFromRegistry(true); });
    if (item_id != 0)
        loadCustomer();
    ui_scale::fit_to_screen(this);
    show();
}

MyCustomer::~MyCustomer() = default;

void MyCustomer::openPrices()
{
    // The price list is opened for a customer's id, and a new customer gets one only in
    // insertCustomer().
    if (item_id == 0) {
        mainWindow->logError(QStringLiteral("Zapisz najpierw dane klienta!"));
        return;
    }
    // A new list would throw away the edits not saved in the one shown.
    if (prices && prices->isVisible()) {
        // Clears the minimised state alone, so a maximised window stays maximised; raise() by
        // itself would not bring a minimised one back.
        prices->setWindowState(prices->windowState() & ~Qt::WindowMinimized);
        prices->raise();
        prices->activateWindow();
        return;
    }
    // Reached when no price list is visible, so one closed earlier is replaced here.
    prices = std::make_unique<MyPrices::MyPrices>(mainWindow, item_id);
    kept_windows::hold_while_shown(this, prices.get());
}

void MyCustomer::loadCustomer()
{
    QSqlQuery query = db::exec_query(load_statement(), {item_id});
    const auto fields = fields_of(*cust_ui);
    while (query.next()) {
        for (int column = 0; column < int(fields.size()); ++column)
            show_value(fields[column], utils::as_text(query.value(column)));
        // Set only when a row was read. For an id no longer in the table the field stays empty, so
        // deleteCustomer() refuses and saveCustomer() inserts.
        cust_ui->ID->setText(QString::number(item_id));
    }
    mainWindow->logError(db::error_text(query));
}

customers::CheckedFields MyCustomer::checkedFields() const
{
    const Ui_zleceniodawcaWidget& ui = *cust_ui;
    // Passed by position and as typed; the cleaning of texts for storage is done apart from this,
    // in formValues().
    return {ui.name->text(),
            ui.NIP->text(),
            ui.prefixUEComboBox->currentText(),
            ui.email->text(),
            ui.phone->text(),
            ui.phone2->text(),
            ui.code1->text(),
            ui.country1->text(),
            ui.NIP_2->text(),
            ui.payerPrefixUEComboBox->currentText()};
}

customers::ColumnValues MyCustomer::formValues() const
{
    customers::ColumnValues values;
    const auto fields = fields_of(*cust_ui);
    for (int column = 0; column < int(fields.size()); ++column)
        values.append({customers::CUSTOMER_COLUMNS()[column], stored_value(fields[column])});
    return values;
}

void MyCustomer::saveCustomer()
{
    // Its boxes may outlast the window's closing.
    const kept_windows::Busy busy(this);
    // All the errors are gathered and shown in one message, and nothing is written while there is
    // even one.
    const QStringList errors = customers::customer_errors(checkedFields());
    if (!errors.isEmpty()) {
        mainWindow->logError(errors.join(u'\n'));
        return;
    }
    const customers::ColumnValues values = formValues();
    // The ID field decides, not item_id. insertCustomer() fills it, so saving the same form again
    // updates the new row instead of adding a second one.
    if (cust_ui->ID->text().isEmpty())
        insertCustomer(values);
    else
        updateCustomer(values);
}

void MyCustomer::insertCustomer(const customers::ColumnValues& values)
{
    QSqlQuery query = db::exec_query(insert_statement(), bound(values));
    // After a failed insert neither item_id nor the ID field changes, so the form still counts as
    // new and can be corrected and saved again.
    if (query.lastError().isValid()) {
        mainWindow->logError(db::write_failure_text(
            QStringLiteral("Zleceniodawca nie został dodany."),
            QStringLiteral("Są błędy w danych, sprawdź je, a w szczególności ich długość: "),
            query.lastError()));
        return;
    }
    mainWindow->logSuccess(QStringLiteral("Zleceniodawca został dodany do bazy danych."));
    // Both are set, since openPrices() looks at item_id while saving and deletion look at the ID
    // field.
    item_id = query.lastInsertId().toLongLong();
    cust_ui->ID->setText(QString::number(item_id));
    if (translation) {
        // Selected by the program, not picked: the order keeps its prices.
        QComboBox* customers = translation->trans_ui->customerComboBox;
        customers->addItem(utils::customer_label(value_of(values, QStringLiteral("name")),
                                                 value_of(values, QStringLiteral("city")),
                                                 item_id));
        // addItem() puts the new customer last: after 8 earlier items it is the ninth, with index
        // 8, which is count() - 1.
        customers->setCurrentIndex(customers->count() - 1);
    }
    mainWindow->initCustomersTab();
}

void MyCustomer::updateCustomer(const customers::ColumnValues& values)
{
    QVariantMap params = bound(values);
    // Added to the values of the form for the where clause; the other placeholders are columns.
    params.insert(QStringLiteral("ID"), cust_ui->ID->text());
    QSqlQuery query = db::exec_query(update_statement(), params);
    if (query.lastError().isValid()) {
        mainWindow->logError(db::write_failure_text(
            QStringLiteral("Zleceniodawca nie został zaktualizowany."),
            QStringLiteral("Są błędy w danych, sprawdź je, a w szczególności ich długość: "),
            query.lastError()));
        // The typed data stay in the form for another try, and the lists of the main window are
        // not read again.
        return;
    }
    // Another window may have deleted the customer; the typed data stay here.
    if (query.numRowsAffected() == 0) {
        mainWindow->logError(QStringLiteral("Zleceniodawca nie został zaktualizowany, ponieważ "
                                            "nie ma go już w bazie danych."));
        return;
    }
    mainWindow->logSuccess(QStringLiteral("Dane zleceniodawcy zostały zaktualizowane."));
    mainWindow->initCustomersTab();
    mainWindow->initSkorvenalTab();
}

void MyCustomer::fillFromRegistry(bool payer)
{
    const RegistryFields fields = registry_fields(*cust_ui, payer);
    // Both refusals come before the buttons are disabled and the work is started, so they leave
    // nothing to undo.
    if (!customers::is_polish_prefix(fields.prefix->currentText())) {
        mainWindow->logWarning(
            QStringLiteral("Wykaz podatników VAT obejmuje tylko polskie firmy."));
        return;
    }
    // No value means a number that was rejected. The lookup is given the normalised number, not
    // the text of the field.
    const std::optional<QString> nip = vat_registry::normalize_nip(fields.nip->text());
    if (!nip) {
        mainWindow->logError(QStringLiteral("Niepoprawny numer NIP."));
        return;
    }
    showRegistryLookup(true);
    // Shared by the worker, which writes the answer, and the handler, which reads it afterwards;
    // it lives until both have let go of it.
    auto company = std::make_shared<vat_registry::Result>();
    // The worker captures the place for the answer and a copy of the number, but no widget, as
    // widgets may be used only on the window's own thread.
    http::detail::run_in_background(
        this, [company, nip = *nip] { *company = vat_registry::lookup_nip(nip); },
        // Held until the answer is taken: a window closed meanwhile goes after it.
        [this, payer, company, busy = kept_windows::Busy(this)](std::exception_ptr error) {
            // Before any of the returns below, so that the buttons and the cursor come back after
            // a failure or an empty answer as well.
            showRegistryLookup(false);
            // Looked at before the answer: a failed lookup leaves it empty, which would otherwise
            // be reported as a company not found.
            if (error)
                return showRegistryFailure(error);
            // A window closed meanwhile no longer waits for the answer.
            if (!isVisible())
                return;
            if (!*company)
                return mainWindow->logWarning(QStringLiteral(
                    "Nie znaleziono podmiotu o podanym numerze NIP w wykazie podatników "
                    "VAT.\nWykaz obejmuje tylko firmy zarejestrowane jako podatnicy VAT."));
            // The first star reaches the lookup's answer, the second the company in it, known by
            // now to be there. The fields are gathered anew from the form by the same payer flag,
            // and text typed in them during the lookup is replaced.
            fill_registry_fields(registry_fields(*cust_ui, payer), **company);
        });
}

// Called with true before a lookup and with false when it ends. While the buttons are disabled,
// neither half of the form can start a second lookup from this window.
void MyCustomer::showRegistryLookup(bool running)
{
    // Both ask the register, which takes one request every few seconds.
    cust_ui->registryButton->setEnabled(!running);
    cust_ui->payerRegistryButton->setEnabled(!running);
    if (running)
        setCursor(Qt::BusyCursor);
    else
        unsetCursor();
}

void MyCustomer::showRegistryFailure(std::exception_ptr error)
{
    try {
        // Thrown again so that the handlers can tell the failures apart by type; an exception of
        // another type goes on to the caller.
        std::rethrow_exception(error);
    } catch (const vat_registry::TooManyRequests& tooSoon) {
        if (isVisible())
            mainWindow->logWarning(tooSoon.message());
    } catch (const vat_registry::RegistryUnavailable& unavailable) {
        // Logged even when the window has been closed meanwhile; only the message to the user
        // depends on its being visible. A request made too soon gives just the message.
        log_registry_failure(logger, unavailable);
        if (isVisible())
            mainWindow->logError(unavailable.message());
    }
}

void MyCustomer::deleteCustomer()
{
    const QString id_text = cust_ui->ID->text();
    // An empty field means a customer never stored, with no row to delete.
    if (id_text.isEmpty()) {
        mainWindow->logError(QStringLiteral("Nie można usunąć niezapisanego zleceniodawcy!"));
        return;
    }
    const qint64 id = id_text.toLongLong();
    QSqlQuery count = db::exec_query(
        QStringLiteral("select count(*) from translation where customer_id=?"), {id});
    // count(*) gives one row even when it counts nothing, so the lack of a row means that the
    // query failed, not that there are no orders.
    if (!count.next()) {
        mainWindow->logError(db::error_text(count));
        return;
    }
    const qint64 orders = count.value(0).toLongLong();
    // A single order is enough to keep the customer, as its customer_id refers to this row.
    if (orders > 0) {
        mainWindow->logError(
            QStringLiteral("Nie można usunąć zleceniodawcy ponieważ jest przypisany do ") +
            QString::number(orders) + QStringLiteral(" tłumaczeń!"));
        return;
    }
    QSqlQuery removal = db::exec_query(QStringLiteral("delete from customer where id=?"), {id});
    // After a failed deletion the window stays open with its data; it is closed only once the row
    // has been deleted without an error.
    if (removal.lastError().isValid()) {
        mainWindow->logError(db::error_text(removal));
        return;
    }
    mainWindow->logSuccess(QStringLiteral("Zleceniodawca został pomyślnie usunięty"));
    close();
    mainWindow->initCustomersTab();
}

} // namespace MyCustomer
