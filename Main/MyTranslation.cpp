/*
 * Runs the window in which one translation order is entered, priced, saved, copied, linked to a
 * folder and invoiced. The constructor fills the lists, then either sets defaults (id 0) or loads
 * the stored row, and connects the repricing signals last so that filling the form triggers no
 * recalculation. Saving goes from the checks through formValues to an insert or an update, and
 * then refreshes the main window's tabs. The map `known` remembers the columns that may also
 * change outside this form, so an update writes those only when the user changed them here.
 */
#include "Main/MyTranslation.h"

#include "Main/MyCustomer.h"
#include "Main/MyPrintouts.h"
#include "Main/MyStats.h"
#include "Main/accounting/builder.h"
#include "Main/accounting/service.h"
#include "Main/db.h"
#include "Main/errors.h"
#include "Main/gui/browser.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/kept_windows.h"
#include "Main/main.h"
#include "Main/ui_scale.h"
#include "Main/utils.h"

#include "ui_tlumaczenie.h"

#include <QDateTime>
#include <QGuiApplication>
#include <QHash>
#include <QIcon>
#include <QPixmap>
#include <QPointer>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringListModel>
#include <QUrl>

#include <algorithm>

namespace MyTranslation {

namespace {

// Both words are looked for inside the type's text with contains, so a longer type name that
// includes one of them gets the same treatment.
const QString REFUSAL = QStringLiteral("Odmowa");
const QString ORAL = QStringLiteral("Ustne");
// Flag columns such as payed and empty_document_date hold these words as text, so loading compares
// with YES instead of converting to a boolean.
const QString YES = QStringLiteral("TAK");
const QString NO = QStringLiteral("NIE");
// What a failed save tells the user when the storage is not at fault.
const QString DATA_ADVICE =
    QStringLiteral("Są błędy w danych, sprawdź je, a w szczególności ich długość i format: ");
// Shown in place of a missing path and never written to the database; the code that opens a folder
// reads the column, not this label.
const QString NO_FOLDER = QStringLiteral("Powiąż z folderem");
const QString NOT_SAVED = QStringLiteral("Najpierw zapisz tłumaczenie!");
const QString DATE_FORMAT = QStringLiteral("yyyy-MM-dd");

// These four names key both sharedValues and the list made by formValues. updateRecord matches the
// two by name, so a column spelled differently in one of them would be written on every save.
const QString PAYED = QStringLiteral("payed");
const QString INVOICE_ID = QStringLiteral("invoice_id");
const QString INVOICE_DATE = QStringLiteral("invoice_date");
const QString SKORVENAL_ID = QStringLiteral("skorvenal_id");

// loadRecord reads the result by position, 0 for translation_type up to 34 for
// empty_document_date, so a new column belongs at the end. The inner join yields no row for an
// order whose customer is gone.
const QString LOAD_STATEMENT = QStringLiteral(
    "select t.translation_type, t.translation_comb, c.name, c.city, c.id, t.page_count, "
    "t.page_price, t.copies, t.page_copy_price, t.final_price, t.expenses, t.payment_type, "
    "t.author_tax, t.payment_days, t.start_date, t.end_date, t.document_type, t.document_date, "
    "t.document_creator, t.notes, t.skorvenal_id, t.invoice_id, t.invoice_date, t.payed, "
    "t.delivery_price, t.delivery_on_bill, t.VAT, t.currency, t.count_type, t.accounting_sent, "
    "t.translation_path, t.tag, t.comments, t.document_language, t.empty_document_date from "
    "translation t, customer c where t.customer_id=c.id and t.id=?");

// Makes the entry of exactly this text current; without one the list stays.
void select(QComboBox* list, const QString& text)
{
    const int index = list->findText(text);
    if (index >= 0)
        list->setCurrentIndex(index);
}

void showDate(QDateEdit* edit, const QDate& date)
{
    // QDateEdit ignores an invalid date, so with a null one the field keeps the date it already
    // showed.
    edit->setDate(date);
    edit->setCalendarPopup(true);
}

// One icon per picture and size for every window of the process, so that a
// window neither decodes the pictures again nor keeps them at full size.
QIcon shared_icon(const QString& picture, const QSize& size)
{
    // Built on the first call, which also registers the cleanup once. The pixmaps have to be
    // released while the application object still exists, and a plain static would live longer
    // than that.
    static QHash<QString, QIcon> icons = [] {
        // Pixmaps go with the application.
        qAddPostRoutine([] { icons.clear(); });
        return QHash<QString, QIcon>();
    }();
    // The size is part of the key, because one picture may serve buttons of different icon sizes:
    // folder.jpg at 32 by 32 ends in "folder.jpg@32x32".
    const QString key =
        picture + u'@' + QString::number(size.width()) + u'x' + QString::number(size.height());
    auto found = icons.find(key);
    if (found == icons.end()) {
        // Scaled in device pixels and then marked with the ratio, so it stays sharp on dense
        // screens: a square picture for a 32 by 32 icon at ratio 2 becomes 64 by 64 pixels and is
        // still drawn at 32.
        const qreal ratio = qGuiApp->devicePixelRatio();
        QPixmap scaled =
            QPixmap(picture).scaled(size * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        scaled.setDevicePixelRatio(ratio);
        found = icons.insert(key, QIcon(scaled));
    }
    return *found;
}

// Needs a form that has been through setupUi, since both the buttons and their icon sizes come
// from it.
void show_button_pictures(const Ui_translationWidget& ui)
{
    const struct {
        QPushButton* button;
        const char* picture;
    } buttons[] = {{ui.newCustomerButton, ":/pictures/new_cust.png"},
                   {ui.folderButton, ":/pictures/folder.jpg"},
                   {ui.folderDeleteButton, ":/pictures/folder2.jpg"}};
    for (const auto& [button, picture] : buttons)
        button->setIcon(shared_icon(QString::fromLatin1(picture), button->iconSize()));
}

// A one-line field of the register: every line break becomes one blank.
QString one_line(const QString& text)
{
    // The pair \r\n stands first in the pattern so that it is taken as one break: "a\r\nb" gives
    // "a b", where matching the characters singly would give two blanks.
    static const QRegularExpression breaks(QStringLiteral("\\r\\n|[\\r\\n\\x{2028}\\x{2029}]"));
    return QString(text).replace(breaks, QStringLiteral(" "));
}

} // namespace

// An item_id of 0 means an order not stored yet. The order of the steps matters: the lists must be
// full before loadRecord selects entries in them, and the price signals must stay unconnected
// until the fields are filled.
MyTranslation::MyTranslation(main_::MyMainWindow* mainWindow, qint64 item_id)
    : QWidget(nullptr)
    , mainWindow(mainWindow)
    , item_id(item_id)
    , trans_ui(std::make_unique<Ui_translationWidget>())
{
    trans_ui->setupUi(this);
    show_button_pictures(*trans_ui);
    ui_scale::set_visible_lines(trans_ui->notes, 3);
    init_remarks();
    init_tags();

    // Printouts and invoices are wired as their windows come.
    connectCommands();
    // These listen before the lists and the record are filled in, so the price caption and the
    // document language already follow the values set during loading.
    connect(trans_ui->countTypeComboBox, &QComboBox::currentIndexChanged, this,
            &MyTranslation::updatePagePriceLabel);
    connect(trans_ui->languageComboBox, &QComboBox::currentIndexChanged, this,
            &MyTranslation::updateLanguageComb);
    // The signal is clicked, which setChecked does not emit, so loadRecord has to disable the date
    // field itself.
    connect(trans_ui->isEmptyDocumentDateBox, &QCheckBox::clicked, this,
            &MyTranslation::updateIsEmptyDocumentDateBox);

    // Measuring thousands of customers on the first show would take most of
    // the opening; the grid gives the list its width anyway.
    trans_ui->customerComboBox->setSizeAdjustPolicy(
        QComboBox::AdjustToMinimumContentsLengthWithIcon);
    init_customers();
    init_translation_comb();
    if (item_id == 0)
        applyNewRecordDefaults();
    else
        loadRecord();

    // Repricing starts only now, so that opening a stored order changes none
    // of its prices.
    connectRepricing();
    ui_scale::fit_to_screen(this);
    show();
    // Connected after loading because loadRecord sets transport and taxVAT after finalPrice; with
    // the signals live, those two would replace the stored final price with a computed one.
    connectFinalPrice();
}

MyTranslation::~MyTranslation() = default;

void MyTranslation::connectCommands()
{
    connect(trans_ui->sendInvoiceButton, &QPushButton::clicked, this, &MyTranslation::sendInvoice);
    connect(trans_ui->retrieveInvoiceButton, &QPushButton::clicked, this,
            &MyTranslation::retrieveInvoice);
    connect(trans_ui->saveTranslationButton, &QPushButton::clicked, this,
            &MyTranslation::saveTranslation);
    connect(trans_ui->searchCustomer, &QLineEdit::returnPressed, this,
            &MyTranslation::searchCustomer);
    connect(trans_ui->copyButton, &QPushButton::clicked, this,
            &MyTranslation::customerToDocCreator);
    connect(trans_ui->newCustomerButton, &QPushButton::clicked, this, &MyTranslation::newCustomer);
    connect(trans_ui->copyTransButton, &QPushButton::clicked, this,
            &MyTranslation::copyTrnaslation);
    connect(trans_ui->folderButton, &QPushButton::clicked, this,
            &MyTranslation::savePathToTranslation);
    connect(trans_ui->folderDeleteButton, &QPushButton::clicked, this,
            &MyTranslation::deletePathToTranslation);
    connect(trans_ui->openInvoiceButton, &QPushButton::clicked, this,
            &MyTranslation::showPrintouts);
    // Reaches this window for numbers given to other orders too; takeInvoiceNumber sorts out
    // whether its own is among them. Qt drops the connection when this widget is destroyed.
    connect(mainWindow, &main_::MyMainWindow::invoiceNumbered, this,
            &MyTranslation::takeInvoiceNumber);
}

void MyTranslation::init_remarks()
{
    trans_ui->notesComboBox->clear();
    QSqlQuery query = db::exec_query(QStringLiteral("select value from remarks"));
    while (query.next())
        trans_ui->notesComboBox->addItem(utils::as_text(query.value(0)));
}

void MyTranslation::init_tags()
{
    trans_ui->tagComboBox->clear();
    // The blank entry comes first so that an order can be saved without a tag.
    trans_ui->tagComboBox->addItem(QString());
    QSqlQuery query = db::exec_query(QStringLiteral("select tag from tags"));
    while (query.next())
        trans_ui->tagComboBox->addItem(utils::as_text(query.value(0)));
}

void MyTranslation::init_customers()
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select name, city, id from customer order by name"));
    fillCustomers(query);
    mainWindow->logError(db::error_text(query));
}

// Expects name, city and id in this column order. The entries must come from the same
// customer_label call as in loadRecord, which finds the order's customer by comparing whole texts.
void MyTranslation::fillCustomers(QSqlQuery& query)
{
    QStringList entries;
    while (query.next())
        entries << utils::customer_label(utils::as_text(query.value(0)),
                                         utils::as_text(query.value(1)),
                                         query.value(2).toLongLong());
    // A list of texts takes thousands of customers at once, where the
    // form's own model would make an item of each.
    QComboBox* customers = trans_ui->customerComboBox;
    // The cast gives null the first time, when the combo box still has the form's model. Later
    // calls, such as those from searchCustomer, reuse the list model, which the combo box owns as
    // its parent.
    auto* texts = qobject_cast<QStringListModel*>(customers->model());
    if (!texts) {
        texts = new QStringListModel(customers);
        customers->setModel(texts);
    }
    customers->clear();
    texts->setStringList(entries);
}

void MyTranslation::init_translation_comb()
{
    QSqlQuery query = db::exec_query(QStringLiteral("select translation_comb from languages"));
    QStringList pairs;
    while (query.next())
        pairs << utils::as_text(query.value(0));
    trans_ui->languageComboBox->addItems(pairs);
}

// Works without the repricing signals, which are connected after it, so whatever should follow
// from a default has to be called here by name.
void MyTranslation::applyNewRecordDefaults()
{
    const QDate date = orders::today();
    for (QDateEdit* edit : {trans_ui->documentDate, trans_ui->startDateEdit, trans_ui->endDateEdit,
                            trans_ui->invoiceDateEdit})
        showDate(edit, date);
    // The number is given when the order is saved; insertRecord enables this field again once the
    // row exists.
    trans_ui->wendoliumID->setEnabled(false);
    trans_ui->invoiceID->setEnabled(false);

    updateDefaultVAT();
    // Has to follow updateDefaultVAT: for someone who does not use VAT it empties the rate that
    // was just filled in, and then locks the field.
    lockVatForNonPayer(true);
    updateDefaultPrice();
    // Only moves the list. The call of updateTranslationType at the end of this method applies the
    // type's effects and works the prices out again, since updateDefaultPrice above ran before the
    // default type was chosen.
    updateDefaultTranslationType();
    updateDefaultPaymentType();
    updateDefaultCurrency();
    updateDefaultInvoiceDeadline();
    // A new order follows its default type at once: unit, caption, document
    // language and prices as if the user had picked it.
    if (trans_ui->translationTypeComboBox->findText(
            utils::as_text(mainWindow->default_translation_type)) >= 0)
        updateTranslationType();
}

// Copies the stored row into the widgets. Some fields depend on the order of the assignments,
// because the form's signals for language, unit and dates are already live while it runs.
void MyTranslation::loadRecord()
{
    QSqlQuery query = db::exec_query(LOAD_STATEMENT, {item_id});
    Ui_translationWidget& ui = *trans_ui;
    while (query.next()) {
        const auto text = [&](int column) { return utils::as_text(query.value(column)); };
        select(ui.translationTypeComboBox, text(0));
        // A language pair that has since left the languages table is added to this window's list,
        // as select would otherwise leave another pair current and the next save would store that
        // one.
        if (ui.languageComboBox->findText(text(1)) < 0)
            ui.languageComboBox->insertItem(0, text(1));
        select(ui.languageComboBox, text(1));
        select(ui.customerComboBox,
               utils::customer_label(text(2), text(3), query.value(4).toLongLong()));
        ui.pagesCount->setText(text(5));
        ui.pagePrice->setText(text(6));
        ui.copies->setText(text(7));
        ui.pageCopyPrice->setText(text(8));
        ui.finalPrice->setText(text(9));
        ui.expenses->setText(text(10));
        select(ui.paymentTypeComboBox, text(11));
        select(ui.authorComboBox, text(12));
        ui.paymentDays->setText(text(13));
        showDate(ui.startDateEdit, orders::to_qdate(query.value(14)));
        showDate(ui.endDateEdit, orders::to_qdate(query.value(15)));
        ui.documentType->setText(text(16));
        showDate(ui.documentDate, orders::to_qdate(query.value(17)));
        ui.documentCreator->setText(text(18));
        ui.notes->setPlainText(text(19));
        ui.wendoliumID->setText(text(20));
        ui.invoiceID->setText(text(21));
        // Comes after endDateEdit, whose change the form passes on to the invoice date, so that
        // the stored invoice date has the last word.
        showDate(ui.invoiceDateEdit, orders::to_qdate(query.value(22)));
        ui.payedBox->setChecked(text(23) == YES);
        ui.ID->setText(QString::number(item_id));
        ui.transport->setText(text(24));
        // findText gives -1 for a text that is not in the list, and max turns that into 0, the
        // first entry.
        ui.transportComboBox->setCurrentIndex(
            std::max(ui.transportComboBox->findText(text(25)), 0));
        ui.taxVAT->setText(text(26));
        select(ui.currencyComboBox, text(27));
        select(ui.countTypeComboBox, text(28));
        ui.accountingSent->setText(text(29));
        ui.folder_path->setText(text(30).isEmpty() ? NO_FOLDER : text(30));
        select(ui.tagComboBox, text(31));
        ui.comments->setText(text(32));
        // Set after languageComboBox, because selecting a pair there runs updateLanguageComb,
        // which writes the pair's source language into this field.
        ui.documentLanguage->setText(text(33));
        // A row with no document date at all counts as marked too, even if its flag column does
        // not say TAK.
        if (text(34) == YES || text(17).trimmed().isEmpty()) {
            ui.isEmptyDocumentDateBox->setChecked(true);
            ui.documentDate->setEnabled(false);
        }
    }
    // Taken from the widgets and not from the row, so that a later save compares texts formatted
    // the same way, for example both dates as yyyy-MM-dd.
    known = sharedValues();
    mainWindow->logError(db::error_text(query));
    // Passing false keeps the stored rate visible: an old order shows the VAT it was made with,
    // though a non-payer cannot edit it.
    lockVatForNonPayer(false);
}

void MyTranslation::connectRepricing()
{
    // The signal activated comes only from the user's own choice, so refilling the list does not
    // fire it. That is why searchCustomer calls updateDefaultPrice itself.
    connect(trans_ui->customerComboBox, &QComboBox::activated, this,
            &MyTranslation::updateDefaultPrice);
    connect(trans_ui->languageComboBox, &QComboBox::currentIndexChanged, this,
            &MyTranslation::updateDefaultPrice);
    // updateTranslationType ends by calling updateDefaultPrice, so a change of type needs no
    // second connection for the prices.
    connect(trans_ui->translationTypeComboBox, &QComboBox::currentIndexChanged, this,
            &MyTranslation::updateTranslationType);
}

void MyTranslation::connectFinalPrice()
{
    for (QLineEdit* field : {trans_ui->pagePrice, trans_ui->pagesCount, trans_ui->copies,
                             trans_ui->pageCopyPrice, trans_ui->taxVAT, trans_ui->transport})
        connect(field, &QLineEdit::textChanged, this, &MyTranslation::updateFinalPrice);
}

// The list's model holds plain strings, so the id is read back out of the entry's text. The result
// is empty when the text carries no id, and callers have to allow for that.
std::optional<qint64> MyTranslation::selectedCustomerId() const
{
    return orders::customer_id_of(trans_ui->customerComboBox->currentText());
}

std::optional<std::pair<QString, QString>>
MyTranslation::getIndividualPrice(const QString& price_column, qint64 customer_id,
                                  const QString& languages_comb)
{
    const orders::IndividualPrice own =
        orders::individual_price(price_column, customer_id, languages_comb);
    // The error goes to the main window's log here, so the caller receives the prices alone.
    mainWindow->logError(own.error);
    return own.prices;
}

// Asks for prices by customer, type and language pair. Each of the two price fields is replaced
// only if a value came back; otherwise it keeps what it showed, including a price typed by hand.
void MyTranslation::updateDefaultPrice()
{
    const orders::DefaultPrices prices = orders::default_prices(
        selectedCustomerId(), trans_ui->translationTypeComboBox->currentText(),
        trans_ui->languageComboBox->currentText());
    for (const QString& error : prices.errors)
        mainWindow->logError(error);
    if (prices.page_price)
        trans_ui->pagePrice->setText(*prices.page_price);
    if (prices.copy_price)
        trans_ui->pageCopyPrice->setText(*prices.copy_price);
    // Called directly because setText emits textChanged only when the text differs, and because
    // that signal is not connected yet while a new window is being filled.
    if (prices.priced)
        updateFinalPrice();
}

// Passes on the field texts as typed. When no result text comes back, the previous final price
// stays and the error is logged.
void MyTranslation::updateFinalPrice()
{
    const orders::FinalPrice price = orders::final_price(
        {trans_ui->pagePrice->text(), trans_ui->pagesCount->text(), trans_ui->copies->text(),
         trans_ui->pageCopyPrice->text(), trans_ui->transport->text()});
    if (price.text)
        trans_ui->finalPrice->setText(*price.text);
    mainWindow->logError(price.error);
}

// Gives an empty text when no source language can be taken from the pair, which leaves the
// document language blank.
QString MyTranslation::sourceLanguage() const
{
    return utils::get_source_language(trans_ui->languageComboBox->currentText())
        .value_or(QString());
}

// An oral type is counted in hours and has no document language; a refusal costs 0, has no
// document language and keeps the current unit; anything else is counted in pages and takes the
// pair's source language. Setting the unit also updates the price caption through its signal.
void MyTranslation::updateTranslationType()
{
    const QString type = trans_ui->translationTypeComboBox->currentText();
    if (type.contains(ORAL)) {
        select(trans_ui->countTypeComboBox, QStringLiteral("Godzin"));
        trans_ui->documentLanguage->clear();
    } else if (!type.contains(REFUSAL)) {
        select(trans_ui->countTypeComboBox, QStringLiteral("Stron"));
        trans_ui->documentLanguage->setText(sourceLanguage());
    } else {
        trans_ui->finalPrice->setText(QStringLiteral("0"));
        trans_ui->documentLanguage->clear();
    }
    updateDefaultPrice();
}

void MyTranslation::updateLanguageComb()
{
    const QString type = trans_ui->translationTypeComboBox->currentText();
    // A refusal had its document language cleared when the type was picked, and changing the pair
    // must not fill it in again.
    if (type.contains(REFUSAL))
        return;
    trans_ui->documentLanguage->setText(type.contains(ORAL) ? QString() : sourceLanguage());
}

void MyTranslation::updateIsEmptyDocumentDateBox()
{
    // Disabling leaves the date in the widget, and formValues still stores it; the
    // empty_document_date flag is what marks it as not applying.
    trans_ui->documentDate->setEnabled(!trans_ui->isEmptyDocumentDateBox->isChecked());
}

void MyTranslation::updatePagePriceLabel()
{
    // A unit without a caption of its own leaves the label as it is.
    if (const auto caption = orders::page_price_caption(trans_ui->countTypeComboBox->currentText()))
        trans_ui->pagePriceLabel->setText(*caption);
}

// Does nothing where VAT is in use. New and copied orders pass true so that they start without a
// rate; loadRecord passes false.
void MyTranslation::lockVatForNonPayer(bool clear)
{
    if (accounting::builder::using_vat())
        return;
    if (clear)
        trans_ui->taxVAT->clear();
    trans_ui->taxVAT->setEnabled(false);
}

// The statement must select a single column, of which the first row is used. With no row the field
// keeps its content.
void MyTranslation::fillFromTranslator(const QString& statement, QLineEdit* field)
{
    QSqlQuery query = db::exec_query(statement);
    mainWindow->logError(db::error_text(query));
    if (query.next())
        field->setText(utils::as_text(query.value(0)));
}

void MyTranslation::updateDefaultVAT()
{
    fillFromTranslator(QStringLiteral("select default_VAT from translator"), trans_ui->taxVAT);
}

// The default type, payment type and currency come from members of the main window, while the VAT
// rate and the invoice deadline are read from the translator table. A default missing from its
// list leaves the list where it was.
void MyTranslation::updateDefaultTranslationType()
{
    select(trans_ui->translationTypeComboBox, utils::as_text(mainWindow->default_translation_type));
}

void MyTranslation::updateDefaultPaymentType()
{
    select(trans_ui->paymentTypeComboBox, utils::as_text(mainWindow->default_payment_type));
}

void MyTranslation::updateDefaultCurrency()
{
    select(trans_ui->currencyComboBox, utils::as_text(mainWindow->default_currency));
}

void MyTranslation::updateDefaultInvoiceDeadline()
{
    fillFromTranslator(QStringLiteral("select invoice_deadline from translator"),
                       trans_ui->paymentDays);
}

orders::SaveInput MyTranslation::saveInput() const
{
    const Ui_translationWidget& ui = *trans_ui;
    // The values are matched to the members of SaveInput by position. Many neighbours are plain
    // texts, such as the final price and the VAT rate, so swapping two of them would still
    // compile.
    return {
        ui.customerComboBox->currentText(),
        ui.translationTypeComboBox->currentText(),
        ui.finalPrice->text(),
        ui.taxVAT->text(),
        ui.startDateEdit->date(),
        ui.endDateEdit->date(),
        ui.documentDate->date(),
        ui.isEmptyDocumentDateBox->isChecked(),
        ui.wendoliumID->text(),
        ui.pagePrice->text(),
        ui.pagesCount->text(),
        ui.documentType->text(),
        ui.documentCreator->text(),
        ui.notes->toPlainText(),
    };
}

// Holds the columns compared with `known`. The texts must have the form that formValues stores,
// which is why that method takes these values from here instead of reading the widgets again.
QVariantMap MyTranslation::sharedValues() const
{
    return {
        {SKORVENAL_ID, trans_ui->wendoliumID->text()},
        {INVOICE_ID, trans_ui->invoiceID->text()},
        {INVOICE_DATE, trans_ui->invoiceDateEdit->date().toString(DATE_FORMAT)},
        {PAYED, trans_ui->payedBox->isChecked() ? YES : NO},
    };
}

// Turns the form into column and value pairs and throws InvalidValue when the customer entry has
// no id. It leaves out accounting_sent and translation_path, which are written elsewhere, so an
// ordinary update does not touch them.
orders::ColumnValues MyTranslation::formValues() const
{
    const Ui_translationWidget& ui = *trans_ui;
    const QString type = ui.translationTypeComboBox->currentText();
    const QString customer = ui.customerComboBox->currentText();
    const std::optional<qint64> customer_id = orders::customer_id_of(customer);
    if (!customer_id)
        throw errors::InvalidValue(QStringLiteral("Brak numeru zleceniodawcy: ") + customer);
    const QVariantMap shared = sharedValues();
    const auto date = [](const QDateEdit* edit) { return edit->date().toString(DATE_FORMAT); };
    // Delivery price and VAT stay texts and only swap the decimal comma, so "12,50" becomes
    // "12.50". The pkwiu choice looks for "stne", which makes the case of the first letter in
    // "Ustne" irrelevant.
    orders::ColumnValues values{
        {QStringLiteral("translation_type"), type},
        {QStringLiteral("translation_comb"), ui.languageComboBox->currentText()},
        {QStringLiteral("customer_id"), *customer_id},
        {QStringLiteral("page_count"), orders::parse_number(ui.pagesCount->text())},
        {QStringLiteral("page_price"), orders::parse_number(ui.pagePrice->text())},
        {QStringLiteral("copies"), orders::parse_whole_number(ui.copies->text())},
        {QStringLiteral("page_copy_price"), orders::parse_number(ui.pageCopyPrice->text())},
        {QStringLiteral("final_price"), orders::parse_number(ui.finalPrice->text())},
        {QStringLiteral("expenses"), orders::parse_number(ui.expenses->text())},
        {QStringLiteral("payment_type"), ui.paymentTypeComboBox->currentText()},
        {QStringLiteral("author_tax"), one_line(ui.authorComboBox->currentText())},
        {QStringLiteral("payment_days"), ui.paymentDays->text()},
        {QStringLiteral("start_date"), date(ui.startDateEdit)},
        {QStringLiteral("end_date"), date(ui.endDateEdit)},
        {INVOICE_DATE, shared[INVOICE_DATE]},
        {QStringLiteral("document_type"), one_line(ui.documentType->text())},
        {QStringLiteral("document_date"), date(ui.documentDate)},
        {QStringLiteral("document_creator"), one_line(ui.documentCreator->text())},
        {QStringLiteral("notes"), ui.notes->toPlainText()},
        {QStringLiteral("last_modified"),
         QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {SKORVENAL_ID, shared[SKORVENAL_ID]},
        {INVOICE_ID, shared[INVOICE_ID]},
        {PAYED, shared[PAYED]},
        {QStringLiteral("delivery_price"), QString(ui.transport->text()).replace(u',', u'.')},
        {QStringLiteral("delivery_on_bill"), ui.transportComboBox->currentText()},
        {QStringLiteral("VAT"), QString(ui.taxVAT->text()).replace(u',', u'.')},
        {QStringLiteral("currency"), ui.currencyComboBox->currentText()},
        {QStringLiteral("count_type"), ui.countTypeComboBox->currentText()},
        {QStringLiteral("pkwiu"),
         QString::fromLatin1(type.contains(QStringLiteral("stne")) ? orders::ORAL_PKWIU
                                                                   : orders::WRITTEN_PKWIU)},
        {QStringLiteral("tag"), ui.tagComboBox->currentText()},
        {QStringLiteral("comments"), ui.comments->text()},
        {QStringLiteral("document_language"), ui.documentLanguage->text()},
        {QStringLiteral("empty_document_date"), ui.isEmptyDocumentDateBox->isChecked() ? YES : NO},
    };
    // Done in one pass over the finished list, so a text column added above cannot miss it. Values
    // of other types, such as the customer id, are left alone.
    for (auto& [name, value] : values) {
        if (value.typeId() == QMetaType::QString)
            value = db::stored_text(value.toString());
    }
    return values;
}

void MyTranslation::saveTranslation()
{
    // Its boxes may outlast the window's closing.
    const kept_windows::Busy busy(this);
    // Stops at the first failed check, before anything is converted or written, so the form stays
    // as typed for correction.
    if (const QString failed = orders::first_failed_check(saveInput()); !failed.isEmpty()) {
        mainWindow->logError(failed);
        return;
    }
    orders::ColumnValues values;
    try {
        values = formValues();
    } catch (const errors::InvalidValue& error) {
        mainWindow->logError(QStringLiteral("Nieprawidłowa wartość liczbowa w formularzu: ") +
                             error.message());
        return;
    }
    // Dereferencing is possible here because formValues has already thrown for an entry without an
    // id.
    if (!customerExists(*selectedCustomerId()))
        return;
    // Decided before saving, because insertRecord fills the ID field, and the choice between
    // adding and refreshing the rows in the tabs further down still depends on it.
    const bool inserting = trans_ui->ID->text().isEmpty();
    const bool certified = orders::is_certified(trans_ui->translationTypeComboBox->currentText());
    const bool numbered = !trans_ui->wendoliumID->text().isEmpty();
    // A number is requested for a certified translation whose number field is still empty. With
    // "12" already in the field it is false, and the order keeps 12.
    const bool withNumber = certified && !numbered;
    if (!(inserting ? insertRecord(std::move(values), withNumber)
                    : updateRecord(values, withNumber)))
        return;
    // Read after the save, when the form already shows a newly assigned number, so the next save
    // sees it as unchanged.
    known = sharedValues();

    if (!certified && numbered) {
        mainWindow->logWarning(QStringLiteral(
            "Tłumaczenie zwykłe z wypełnionym numerem wendolium. Numer wendolium nie zostanie "
            "usunięty automatycznie, ale można usunąć go ręcznie."));
    }

    if (inserting) {
        mainWindow->insertToTranslationTab(item_id);
        mainWindow->insertToSkorvenalTab(item_id);
    } else {
        mainWindow->updateTranslationTab(trans_ui->ID->text());
        mainWindow->updateSkorvenalTab(trans_ui->ID->text());
    }
    mainWindow->stats->initStatsTab();
    mainWindow->checkBackup();
}

bool MyTranslation::customerExists(qint64 customer_id)
{
    // Every list joins the customer: an order of a deleted one would be
    // stored and never shown again.
    QSqlQuery query =
        db::exec_query(QStringLiteral("select id from customer where id=?"), {customer_id});
    if (query.next())
        return true;
    // No row can mean that the query failed or that the customer is gone; an empty error text
    // tells the second case, which has a message of its own.
    const QString error = db::error_text(query);
    mainWindow->logError(!error.isEmpty()
                             ? error
                             : QStringLiteral("Wybrany zleceniodawca został usunięty z bazy "
                                              "danych. Wybierz innego zleceniodawcę."));
    return false;
}

// Takes the values by copy because it adds a column. Only an insert sets accounting_sent, so
// saving an order again never resets it to NIE.
bool MyTranslation::insertRecord(orders::ColumnValues values, bool withNumber)
{
    values.append({QStringLiteral("accounting_sent"), NO});
    const orders::Saved saved = orders::save(std::nullopt, values, withNumber);
    if (saved.error.isValid()) {
        mainWindow->logError(db::write_failure_text(
            QStringLiteral("Tłumaczenie nie zostało zapisane."), DATA_ADVICE, saved.error));
        return false;
    }
    mainWindow->logSuccess(QStringLiteral("Tłumaczenie zostało zapisane w bazie danych."));
    // From here on the window stands for a stored order: the next save becomes an update, and the
    // folder and invoice actions accept it.
    item_id = saved.id;
    trans_ui->ID->setText(QString::number(item_id));
    trans_ui->wendoliumID->setEnabled(true);
    if (withNumber)
        assignSkorvenalNumber(saved.number);
    return true;
}

// Columns missing from `known` are written every time. A shared one is written only if it differs:
// with payed known as NIE and the box still unticked it is left out, so a payment recorded
// elsewhere meanwhile is not undone.
bool MyTranslation::updateRecord(const orders::ColumnValues& values, bool withNumber)
{
    orders::ColumnValues changed;
    for (const auto& [name, value] : values) {
        if (!known.contains(name) || known.value(name) != value)
            changed.append({name, value});
    }
    const orders::Saved saved = orders::save(item_id, changed, withNumber);
    if (saved.error.isValid()) {
        mainWindow->logError(db::write_failure_text(
            QStringLiteral("Tłumaczenie nie zostało zaktualizowane."), DATA_ADVICE, saved.error));
        return false;
    }
    mainWindow->logSuccess(QStringLiteral("Dane tłumaczenia zostały uaktualnione"));
    if (withNumber)
        assignSkorvenalNumber(saved.number);
    return true;
}

// The field and `known` change together; with the field alone, the number would look like the
// user's own edit and be written again.
void MyTranslation::assignSkorvenalNumber(const QString& number)
{
    trans_ui->wendoliumID->setText(number);
    known[SKORVENAL_ID] = number;
}

void MyTranslation::takeInvoiceNumber(const QString& number, const QStringList& ids)
{
    // The ids arrive as texts, hence the conversion. An order not stored yet has no id that could
    // be meant.
    if (item_id == 0 || !ids.contains(QString::number(item_id)))
        return;
    // Known as stored: a later save neither clears nor rewrites it.
    trans_ui->invoiceID->setText(number);
    known[INVOICE_ID] = number;
}

// The folder path is written straight to the order's row, so there must be one. Warns and returns
// false when the order has not been saved.
bool MyTranslation::savedForFolder()
{
    if (item_id != 0)
        return true;
    mainWindow->logWarning(NOT_SAVED);
    return false;
}

// Writes at once, without waiting for the save button. An empty path removes the link and brings
// the placeholder back on the label.
void MyTranslation::setTranslationPath(const QString& path)
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("update translation set translation_path=? where id=?"),
                       {db::stored_text(path), item_id});
    mainWindow->logError(db::error_text(query));
    trans_ui->folder_path->setText(path.isEmpty() ? NO_FOLDER : path);
}

void MyTranslation::deletePathToTranslation()
{
    if (savedForFolder())
        setTranslationPath(QString());
}

// The button has two uses: it opens the folder already linked, or asks for one when none is.
// Choosing a different folder therefore means removing the link first.
void MyTranslation::savePathToTranslation()
{
    if (!savedForFolder())
        return;
    // The path is read from the database, as the label may show the placeholder. The inner block
    // ends the query before a folder is opened or a dialog waits for the user.
    QString linked;
    {
        QSqlQuery query = db::exec_query(
            QStringLiteral("select translation_path from translation where id=?"), {item_id});
        if (query.next())
            linked = utils::as_text(query.value(0));
    }
    if (!linked.isEmpty()) {
        browser::open(this, QUrl::fromLocalFile(linked));
        return;
    }
    // An empty answer means nothing was chosen, and the order stays without a link.
    const QString chosen = dialogs::existing_directory(this, QStringLiteral("Wybierz folder"));
    if (!chosen.isEmpty())
        setTranslationPath(chosen);
}

void MyTranslation::searchCustomer()
{
    // Finds the text anywhere in the name: "kow" becomes "%kow%". An empty search becomes "%%",
    // which matches every name and so brings the full list back.
    QSqlQuery query = db::exec_query(
        QStringLiteral("select name, city, id from customer where name like ? order by name"),
        {u'%' + trans_ui->searchCustomer->text() + u'%'});
    fillCustomers(query);
    updateDefaultPrice();
}

void MyTranslation::customerToDocCreator()
{
    const QString entry = trans_ui->customerComboBox->currentText();
    // Takes the text before the first comma, so an entry starting "Nowak, " gives "Nowak". Without
    // a comma indexOf returns -1, for which left returns the whole text.
    trans_ui->documentCreator->setText(entry.left(entry.indexOf(u',')));
}

// Opens a second window on the stored row and then strips what belongs to the original alone.
// Edits not yet saved in this window are therefore missing from the copy.
void MyTranslation::copyTrnaslation()
{
    if (item_id == 0) {
        mainWindow->logError(
            QStringLiteral("Zapisz tłumaczenie.\nNie można skopiować niezapisanego tłumaczenia!"));
        return;
    }
    auto copy = std::make_unique<MyTranslation>(mainWindow, item_id);
    Ui_translationWidget& ui = *copy->trans_ui;
    // Both marks of a stored order have to go: saveTranslation looks at the ID field, while the
    // folder actions and takeInvoiceNumber look at item_id. Leaving either would tie the copy to
    // the original row.
    copy->item_id = 0;
    ui.ID->clear();
    ui.accountingSent->setText(NO);
    ui.invoiceID->clear();
    ui.wendoliumID->clear();
    ui.expenses->clear();
    // The form's own connection dates the invoice with the handover.
    ui.startDateEdit->setDate(orders::today());
    ui.endDateEdit->setDate(orders::today());
    ui.folder_path->setText(NO_FOLDER);
    // The constructor kept the stored VAT because it loaded an existing order; as a new order, the
    // copy of a non-payer starts without it.
    copy->lockVatForNonPayer(true);
    // Hands over ownership; otherwise the window, already shown by its constructor, would be
    // destroyed when this method returns.
    mainWindow->trans_ui_list.keep(std::move(copy));
}

void MyTranslation::showPrintouts()
{
    // Made anew on each click, so it gets the ID the form shows now; the assignment lets go of the
    // window from the click before.
    printouts = std::make_unique<MyPrintouts::MyPrintoutsPrint>(mainWindow,
                                                                QVariantList{trans_ui->ID->text()});
    kept_windows::hold_while_shown(this, printouts.get());
}

void MyTranslation::sendInvoice()
{
    const QString id = trans_ui->ID->text();
    if (id.isEmpty()) {
        mainWindow->logWarning(NOT_SAVED);
        return;
    }
    // The window may be gone once the service has answered.
    const QPointer<MyTranslation> alive(this);
    const std::optional<accounting::service::SentInvoice> sent = mainWindow->sendInvoice({id});
    // The pointer is tested first, because after the call this object may no longer exist and its
    // members must not be touched. An empty result leaves the form unchanged.
    if (!alive || !sent)
        return;
    trans_ui->accountingSent->setText(YES);
    // The service may answer without a number, and then the field keeps its content.
    if (sent->full_number && !sent->full_number->isEmpty()) {
        // Known as stored: a later save neither clears nor rewrites it.
        trans_ui->invoiceID->setText(*sent->full_number);
        known[INVOICE_ID] = *sent->full_number;
    }
}

// Changes no field itself: a number gets into the form through takeInvoiceNumber, when the main
// window announces one for this order.
void MyTranslation::retrieveInvoice()
{
    const QString id = trans_ui->ID->text();
    if (id.isEmpty()) {
        mainWindow->logWarning(NOT_SAVED);
        return;
    }
    mainWindow->retrieveInvoice({id});
}

void MyTranslation::newCustomer()
{
    // A replaced window the user still has open lives on until it closes.
    if (tmp && tmp->isVisible())
        mainWindow->cust_ui_list.keep(std::move(tmp));
    // If the old window was still visible, tmp has been moved from and is empty, so this
    // assignment destroys an earlier window only when it is hidden.
    tmp = std::make_unique<MyCustomer::MyCustomer>(mainWindow, 0, this);
    kept_windows::hold_while_shown(this, tmp.get());
}

} // namespace MyTranslation
