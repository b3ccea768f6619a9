/*
 * Checks the customer window at three levels: the bare form from setupUi, the window on a
 * database, and the window opened from a translation. Tests insert rows through the fixture's
 * helpers, act on the widgets, then compare the table, the recorded message boxes and the main
 * window's lists. An id of 0 marks a new customer; its first successful save inserts a row and
 * takes over the row's id, so later saves update it. The windows hold on to the main window and
 * have to go before it.
 */
#include "Main/MyCustomer.h"

#include "Main/MyTranslation.h"
#include "Main/customers.h"

#include "support/filesizelimit.h"
#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/qtprint.h"

#include "support/gui/lists.h"
#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"
#include "ui_zleceniodawca.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;

// The messages of the checks made before saving. Several can stand in one box, joined by line
// breaks in the order NIP, email, payer's NIP.
const QString NO_NAME = QStringLiteral("Podaj nazwę zleceniodawcy!");
const QString BAD_NIP = QStringLiteral("NIP nie składa się z 10 cyfr");
const QString BAD_EMAIL = QStringLiteral("Nieprawidłowy format adresu email");
const QString BAD_PAYER_NIP = QStringLiteral("NIP płatnika nie składa się z 10 cyfr");

// The form alone, as setupUi leaves it.
class CustomerForm : public testing::Test {
protected:
    void SetUp() override { ui.setupUi(&widget); }

    QWidget widget;
    Ui_zleceniodawcaWidget ui;
};

TEST_F(CustomerForm, ShowsItsTextsAndTips)
{
    EXPECT_EQ(widget.objectName(), QStringLiteral("zleceniodawcaWidget"));
    EXPECT_EQ(widget.windowTitle(), QStringLiteral("Zleceniodawca"));
    EXPECT_EQ(widget.size(), QSize(713, 611));
    EXPECT_EQ(ui.customerGroupBox->title(), QStringLiteral("Dane zleceniodawcy"));
    EXPECT_EQ(ui.payerGroupBox->title(),
              QStringLiteral("Dane płatnika (wpisz tylko gdy inny niż powyżej)"));
    // Labels and buttons share no base class with text(), so the loop reads the "text" property by
    // name, which both kinds have.
    const struct {
        QWidget* widget;
        const char* text;
    } texts[] = {
        {ui.label, "Rodzaj:"},
        {ui.label_10, "Imię i nazwisko:"},
        {ui.label_15, "NIP:"},
        {ui.label_20, "REGON:"},
        {ui.label_4, "Ulica, nr domu i lokalu:"},
        {ui.label_6, "Kod pocztowy:"},
        {ui.label_5, "Miasto:"},
        {ui.label_11, "Kraj:"},
        {ui.label_14, "Email:"},
        {ui.label_13, "Telefon:"},
        {ui.label_18, "Telefon 2:"},
        {ui.label_22, "Uwagi:"},
        {ui.label_16, "NIP:"},
        {ui.label_21, "REGON:"},
        {ui.label_2, "Nazwa płatnika:"},
        {ui.label_8, "Ulica, nr domu i lokalu:"},
        {ui.label_9, "Kod pocztowy"},
        {ui.label_7, "Miasto"},
        {ui.label_12, "Kraj:"},
        {ui.label_19, "ID zleceniodawcy w bazie danych:"},
        {ui.ID, ""},
        {ui.pricesButton, "Indywidualny cennik"},
        {ui.registryButton, "Pobierz"},
        {ui.payerRegistryButton, "Pobierz"},
        {ui.saveCustomerButton, "Zapisz"},
        {ui.deleteCustomerButton, "Usuń"},
    };
    for (const auto& c : texts) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(c.widget->property("text").toString(), QString::fromUtf8(c.text));
    }
    EXPECT_EQ(ui.customerTypeComboBox->toolTip(), QStringLiteral("Rodzaj zleceniodawcy"));
    EXPECT_EQ(ui.prefixUEComboBox->toolTip(), QStringLiteral("Prefix UE"));
    EXPECT_EQ(ui.payerPrefixUEComboBox->toolTip(), QStringLiteral("Prefix UE"));
    EXPECT_EQ(ui.registryButton->toolTip(),
              QStringLiteral("Uzupełnij nazwę, adres i REGON zleceniodawcy z wykazu podatników "
                             "VAT (biała lista MF) na podstawie NIP"));
    EXPECT_EQ(ui.payerRegistryButton->toolTip(),
              QStringLiteral("Uzupełnij nazwę, adres i REGON płatnika z wykazu podatników VAT "
                             "(biała lista MF) na podstawie NIP"));
    EXPECT_TRUE(ui.saveCustomerButton->font().bold());
    EXPECT_TRUE(ui.deleteCustomerButton->font().bold());
    EXPECT_FALSE(ui.label_10->font().bold());
    EXPECT_EQ(ui.notes->maximumHeight(), 40);
}

TEST_F(CustomerForm, OffersTheFourTypesAndThirtyPrefixesWithNothingTyped)
{
    // The order counts: index 0 is what a new customer gets and what stays selected when a stored
    // value matches no item.
    EXPECT_EQ(itemsOf(ui.customerTypeComboBox),
              (QStringList{"Osoba prywatna", "Firma", "Biuro tłumaczeń", "Organ państwowy"}));
    const QStringList prefixes{"",   "AT", "BE", "BG", "CY", "CZ", "DE", "DK", "EE", "EL",
                               "ES", "EU", "FI", "FR", "GB", "HR", "HU", "IE", "IT", "LT",
                               "LU", "LV", "MT", "NL", "PL", "PT", "RO", "SE", "SI", "SK"};
    EXPECT_EQ(itemsOf(ui.prefixUEComboBox), prefixes);
    EXPECT_EQ(itemsOf(ui.payerPrefixUEComboBox), prefixes);
    for (QComboBox* list :
         {ui.customerTypeComboBox, ui.prefixUEComboBox, ui.payerPrefixUEComboBox}) {
        SCOPED_TRACE(list->objectName().toStdString());
        EXPECT_EQ(list->currentIndex(), 0);
        EXPECT_FALSE(list->isEditable());
    }
    // findChildren() also reaches line edits nested in the group boxes, so a newly added field is
    // covered without being listed here.
    for (QLineEdit* line : widget.findChildren<QLineEdit*>()) {
        SCOPED_TRACE(line->objectName().toStdString());
        EXPECT_TRUE(line->text().isEmpty());
        EXPECT_TRUE(line->placeholderText().isEmpty());
        EXPECT_FALSE(line->isReadOnly());
    }
    EXPECT_TRUE(ui.notes->toPlainText().isEmpty());
}

TEST_F(CustomerForm, TheLabelBesideTheNameFollowsTheType)
{
    ui.customerTypeComboBox->setCurrentIndex(0); // already current: no change
    EXPECT_EQ(ui.label_10->text(), QStringLiteral("Imię i nazwisko:"));
    ui.customerTypeComboBox->setCurrentIndex(1);
    EXPECT_EQ(ui.label_10->text(), QStringLiteral("Firma"));
    // Going back to the first type shows the item's own text. The opening wording "Imię i
    // nazwisko:" is there just until the first change of the type.
    ui.customerTypeComboBox->setCurrentIndex(0);
    EXPECT_EQ(ui.label_10->text(), QStringLiteral("Osoba prywatna"));
}

TEST_F(CustomerForm, TabRunsThroughTheAddressesAndSkipsThePayersRegon)
{
    const QList<QWidget*> chain{ui.name,
                                ui.NIP,
                                ui.REGON,
                                ui.street1,
                                ui.code1,
                                ui.city1,
                                ui.country1,
                                ui.email,
                                ui.phone,
                                ui.phone2,
                                ui.NIP_2,
                                ui.namePayer,
                                ui.street2,
                                ui.code2,
                                ui.city2,
                                ui.country2,
                                ui.saveCustomerButton};
    QList<QWidget*> walked{ui.name};
    // The walk collects as many stops as the expected chain has. Labels and other widgets that Tab
    // does not reach are in Qt's focus chain too, so the inner loop steps over them.
    while (walked.size() < chain.size()) {
        QWidget* next = walked.last()->nextInFocusChain();
        while (!(next->focusPolicy() & Qt::TabFocus))
            next = next->nextInFocusChain();
        walked << next;
    }
    EXPECT_EQ(walked, chain);
}

// A main window on a database with the stock language pairs; message boxes
// are recorded.
class CustomerWindow : public testenv::TabsFixture {
protected:
    // Customer windows go first, since they can refer to a translation window, then the
    // translations, and the main window they were built on goes last with the base class.
    void TearDown() override
    {
        customers.clear();
        translations.clear();
        TabsFixture::TearDown();
    }

    // Opens the main window on first use, so a test can insert its rows beforehand. The reference
    // stays valid while more windows are added, because the vector moves its pointers and not the
    // windows. An id of 0 opens a blank form.
    MyCustomer::MyCustomer& open(qint64 id = 0)
    {
        if (!window)
            openWindow();
        customers.push_back(std::make_unique<MyCustomer::MyCustomer>(window.get(), id));
        return *customers.back();
    }

    // Reaches the form of a given window, since several can be open at once in one test.
    static Ui_zleceniodawcaWidget& ui(MyCustomer::MyCustomer& customer)
    {
        return *customer.cust_ui;
    }

    // Column values of the customer rows, in id order.
    QList<QVariantList> stored(const QString& columns)
    {
        // The column list goes into the statement as it is, so it may hold expressions such as
        // typeof(name). Reading the table directly shows what was written, whatever the form
        // displays.
        QSqlQuery query(QStringLiteral("select %1 from customer order by id").arg(columns));
        QList<QVariantList> rows;
        while (query.next()) {
            QVariantList row;
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
            rows << row;
        }
        return rows;
    }

    QStringList customerNamesShown()
    {
        QStringList names;
        const QTableWidget* table = shownList(window->ui->myCustomersTableWidget);
        for (int row = 0; row < table->rowCount(); ++row)
            names << cell(table, row, 0)->fullText();
        // Sorted, so that comparisons do not depend on the order in which the list shows its rows.
        names.sort();
        return names;
    }

    // Records boxes for the whole test; lines() keeps growing, which is why some tests look at
    // last() alone.
    testenv::MessageRecorder boxes;
    std::vector<std::unique_ptr<MyCustomer::MyCustomer>> customers;
    std::vector<std::unique_ptr<MyTranslation::MyTranslation>> translations;
};

// A stored value in each of the 21 columns the window shows.
QVariantMap fullCustomer()
{
    // No two columns hold the same value, so a field filled from the wrong column, such as the
    // payer's city for the customer's, fails the comparison.
    return {
        {"name", "Biuro Alfa"},
        {"customer_type", "Biuro tłumaczeń"},
        {"street", "Długa 5/7"},
        {"code", "00-950"},
        {"city", "Warszawa"},
        {"country", "Polska"},
        {"NIP", "526-000-11-22"},
        {"REGON", "012345678"},
        {"phone", "+48 22 123 45 67"},
        {"phone2", "600 100 200"},
        {"email", "biuro@alfa.pl"},
        {"payer_name", "Alfa Holding"},
        {"payer_street", "Krótka 1"},
        {"payer_code", "10-100"},
        {"payer_city", "Berlin"},
        {"payer_country", "Niemcy"},
        {"payer_NIP", "DE123456789"},
        {"payer_REGON", "987654321"},
        {"notes", "pierwsza linia\ndruga linia"},
        {"prefix_UE", "PL"},
        {"payer_prefix_UE", "DE"},
    };
}

TEST_F(CustomerWindow, ANewWindowIsBlankAndVisible)
{
    MyCustomer::MyCustomer& customer = open();
    EXPECT_EQ(customer.item_id, 0);
    EXPECT_TRUE(customer.isVisible());
    EXPECT_TRUE(ui(customer).ID->text().isEmpty());
    EXPECT_TRUE(ui(customer).name->text().isEmpty());
    EXPECT_EQ(ui(customer).label_10->text(), QStringLiteral("Imię i nazwisko:"));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(CustomerWindow, AStoredCustomerFillsAllTwentyOneFields)
{
    customer(4, fullCustomer());
    // From here on the local name hides the fixture's customer() helper, so the row has to be
    // inserted before this line.
    MyCustomer::MyCustomer& customer = open(4);
    const Ui_zleceniodawcaWidget& form = ui(customer);
    const struct {
        QWidget* widget;
        const char* column;
    } cases[] = {
        {form.name, "name"},
        {form.customerTypeComboBox, "customer_type"},
        {form.street1, "street"},
        {form.code1, "code"},
        {form.city1, "city"},
        {form.country1, "country"},
        {form.NIP, "NIP"},
        {form.REGON, "REGON"},
        {form.phone, "phone"},
        {form.phone2, "phone2"},
        {form.email, "email"},
        {form.namePayer, "payer_name"},
        {form.street2, "payer_street"},
        {form.code2, "payer_code"},
        {form.city2, "payer_city"},
        {form.country2, "payer_country"},
        {form.NIP_2, "payer_NIP"},
        {form.payer_REGON, "payer_REGON"},
        {form.notes, "notes"},
        {form.prefixUEComboBox, "prefix_UE"},
        {form.payerPrefixUEComboBox, "payer_prefix_UE"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        // The three kinds of widget keep their value under different properties; the type decides
        // which one is compared with the column.
        const char* property = qobject_cast<QComboBox*>(c.widget)        ? "currentText"
                               : qobject_cast<QPlainTextEdit*>(c.widget) ? "plainText"
                                                                         : "text";
        EXPECT_EQ(c.widget->property(property), fullCustomer().value(c.column));
    }
    EXPECT_EQ(form.ID->text(), QStringLiteral("4"));
    // Loading the type selects a list item, and the label beside the name follows it as it does
    // for a user's choice.
    EXPECT_EQ(form.label_10->text(), QStringLiteral("Biuro tłumaczeń"));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(CustomerWindow, NullsAndUnknownListValuesLeaveTheFirstItems)
{
    // List values must match exactly: "firma" differs in case, "Firma " and " PL" have a stray
    // space, and "GR" is not offered. NULL and these all leave index 0.
    customer(1, {{"customer_type", QVariant()}, {"prefix_UE", QVariant()}});
    customer(2, {{"customer_type", "firma"}, {"prefix_UE", "GR"}, {"payer_prefix_UE", "pl"}});
    customer(3, {{"customer_type", "Firma "}, {"prefix_UE", " PL"}});
    for (qint64 id : {1, 2, 3}) {
        SCOPED_TRACE(id);
        MyCustomer::MyCustomer& customer = open(id);
        const Ui_zleceniodawcaWidget& form = ui(customer);
        EXPECT_EQ(form.customerTypeComboBox->currentIndex(), 0);
        EXPECT_EQ(form.prefixUEComboBox->currentIndex(), 0);
        EXPECT_EQ(form.payerPrefixUEComboBox->currentIndex(), 0);
        // The index never changed, so the label still has its opening text and not that of the
        // first type.
        EXPECT_EQ(form.label_10->text(), QStringLiteral("Imię i nazwisko:"));
        EXPECT_TRUE(form.street1->text().isEmpty());
        EXPECT_TRUE(form.notes->toPlainText().isEmpty());
        EXPECT_EQ(form.ID->text(), QString::number(id));
    }
    // Saving such a window stores the first type.
    customers.back()->saveCustomer();
    // The last row is customer 3, stored as "Firma " before: saving writes what the list shows and
    // so replaces a value it could not match.
    EXPECT_EQ(stored("customer_type").last(), QVariantList{"Osoba prywatna"});
}

TEST_F(CustomerWindow, AnIdThatMatchesNoRowOpensAsNewButKeepsTheId)
{
    customer(1);
    MyCustomer::MyCustomer& customer = open(99);
    // The id from the caller is kept although no row was found. A window in this state is not the
    // same as a new one, whose item_id is 0.
    EXPECT_EQ(customer.item_id, 99);
    EXPECT_TRUE(ui(customer).ID->text().isEmpty());
    EXPECT_TRUE(ui(customer).name->text().isEmpty());
    EXPECT_TRUE(customer.isVisible());
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(CustomerWindow, AFailedLoadIsShown)
{
    openWindow();
    // The main window is opened before the table is renamed, so the customer window's own query is
    // the one that fails.
    sql("alter table customer rename to old_customer");
    MyCustomer::MyCustomer& customer = open(1);
    EXPECT_TRUE(ui(customer).ID->text().isEmpty());
    ASSERT_EQ(boxes.lines().size(), 1);
    // Just the beginning is compared, because more of the driver's text can follow it.
    EXPECT_TRUE(boxes.lines()[0].startsWith(QStringLiteral("Błąd: no such table: customer")))
        << boxes.lines()[0].toStdString();
}

TEST_F(CustomerWindow, AFirstSaveInsertsAndTheNextUpdatesTheSameRow)
{
    MyCustomer::MyCustomer& customer = open();
    Ui_zleceniodawcaWidget& form = ui(customer);
    // Text fields are tidied when saved: outer white space goes, the no-break space included, and
    // the inner line break becomes one space, giving "Jan Kowalski". The notes below keep their
    // spaces and lines.
    form.name->setText(QStringLiteral("  Jan\nKowalski "));
    form.city1->setText(QStringLiteral("\tKraków\u00a0"));
    // The country prefix is allowed in front of the ten digits, and the leading space is removed.
    form.NIP->setText(QStringLiteral(" PL1234567890"));
    form.code1->setText(QStringLiteral("31-000"));
    form.country1->setText(QStringLiteral("Polska"));
    form.notes->setPlainText(QStringLiteral("  pierwsza\ndruga  "));
    form.customerTypeComboBox->setCurrentIndex(1);
    form.payerPrefixUEComboBox->setCurrentText(QStringLiteral("DE"));
    form.saveCustomerButton->click();

    ASSERT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Sukces: Zleceniodawca został dodany do bazy danych.")});
    const QList<QVariantList> rows =
        stored("id, name, city, NIP, code, notes, customer_type, payer_prefix_UE, street, "
               "prefix_UE, accounting_external_id, accounting_external_fingerprint, "
               "accounting_external_provider");
    ASSERT_EQ(rows.size(), 1);
    // Index 0 is the id, which the database chooses, so the comparison covers the nine columns
    // after it. The last two show that a field left blank is stored as an empty text.
    EXPECT_EQ(rows[0].mid(1, 9), (QVariantList{"Jan Kowalski", "Kraków", "PL1234567890", "31-000",
                                               "  pierwsza\ndruga  ", "Firma", "DE", "", ""}));
    // From index 10 on come the three accounting columns, which an insert leaves NULL.
    for (const QVariant& accounting : rows[0].mid(10))
        EXPECT_TRUE(accounting.isNull()) << accounting.toString().toStdString();
    const qint64 id = rows[0][0].toLongLong();
    // Taking over the new row's id is what turns the next save into an update; without it a second
    // click would add a second customer.
    EXPECT_EQ(customer.item_id, id);
    EXPECT_EQ(form.ID->text(), QString::number(id));
    // The tidied values go to the database and are not put back into the form.
    EXPECT_EQ(form.name->text(), QStringLiteral("  Jan\nKowalski ")); // the form keeps the typing
    EXPECT_EQ(customerNamesShown(), QStringList{"Jan Kowalski"});

    form.name->setText(QStringLiteral("Jan Nowak"));
    form.saveCustomerButton->click();
    EXPECT_EQ(boxes.lines().last(),
              QStringLiteral("Sukces: Dane zleceniodawcy zostały zaktualizowane."));
    // Still a single row with the same id, so the second save did not insert.
    EXPECT_EQ(stored("id, name"), (QList<QVariantList>{{id, "Jan Nowak"}}));
    EXPECT_EQ(customerNamesShown(), QStringList{"Jan Nowak"});
    EXPECT_TRUE(customer.isVisible());
}

TEST_F(CustomerWindow, FieldsLeftEmptyAreStoredAsTheEmptyTextOnInsertAndUpdate)
{
    customer(1, {{"name", "Anna"}, {"prefix_UE", QVariant()}, {"payer_prefix_UE", QVariant()}});
    // Builds one expression per column: for two columns a and b the result is "typeof(a),
    // typeof(b)". SQLite's typeof() gives "null" for NULL but "text" for an empty text, a
    // difference that is lost once values are turned into strings.
    const QString types = QStringLiteral("typeof(") +
                          customers::CUSTOMER_COLUMNS().join(QStringLiteral("), typeof(")) + u')';
    const QVariantList allText(customers::CUSTOMER_COLUMNS().size(), QStringLiteral("text"));

    // This row starts with NULL prefixes, so an update must replace them with empty texts even
    // though the user touched nothing.
    MyCustomer::MyCustomer& stored_one = open(1);
    stored_one.saveCustomer();
    MyCustomer::MyCustomer& fresh = open();
    ui(fresh).name->setText(QStringLiteral("Jan"));
    fresh.saveCustomer();
    // The second save takes the update path, so both statements are covered for a new customer as
    // well.
    fresh.saveCustomer();

    const QList<QVariantList> rows = stored(types);
    ASSERT_EQ(rows.size(), 2);
    for (const QVariantList& row : rows)
        EXPECT_EQ(row, allText);
    EXPECT_EQ(stored("prefix_UE, payer_prefix_UE"), (QList<QVariantList>{{"", ""}, {"", ""}}));
}

TEST_F(CustomerWindow, AnUpdateKeepsTheAccountingColumnsAndRefreshesTheRegister)
{
    customer(1, {{"name", "Stara nazwa"},
                 {"accounting_external_id", "ext-7"},
                 {"accounting_external_fingerprint", "abc"},
                 {"accounting_external_provider", "wfirma"}});
    // The translation names no customer_id and falls to customer 1, as the name found in its row
    // below shows.
    translation(1, {{"translation_type", "Pisemne poświadczone"}, {"skorvenal_id", "1/2024"}});
    MyCustomer::MyCustomer& customer = open(1);
    const QTableWidget* wendolium = shownList(window->ui->myWendoliumTableWidget);
    // Checked before the save, so that the new name found later can be put down to a refresh by
    // it.
    ASSERT_EQ(wendolium->rowCount(), 1);
    ASSERT_TRUE(rowTexts(wendolium, 1).contains(QStringLiteral("Stara nazwa")));

    ui(customer).name->setText(QStringLiteral("Nowa nazwa"));
    customer.saveCustomer();
    // The form has no fields for the accounting columns, so an update has to leave them out of its
    // statement or their values would be lost.
    EXPECT_EQ(stored("name, accounting_external_id, accounting_external_fingerprint, "
                     "accounting_external_provider"),
              (QList<QVariantList>{{"Nowa nazwa", "ext-7", "abc", "wfirma"}}));
    EXPECT_TRUE(rowTexts(wendolium, 1).contains(QStringLiteral("Nowa nazwa")));
    EXPECT_EQ(customerNamesShown(), QStringList{"Nowa nazwa"});
}

TEST_F(CustomerWindow, FailedChecksShowOneBoxAndWriteNothing)
{
    MyCustomer::MyCustomer& customer = open();
    Ui_zleceniodawcaWidget& form = ui(customer);
    // With all fields blank the missing name is the sole complaint: an empty NIP or email passes
    // the checks.
    form.saveCustomerButton->click();
    form.name->setText(QStringLiteral("Firma"));
    form.NIP->setText(QStringLiteral("12345"));
    form.email->setText(QStringLiteral("brak"));
    form.NIP_2->setText(QStringLiteral("1"));
    form.saveCustomerButton->click();
    // Two clicks give two boxes. The second gathers its three faults in one box, so the user can
    // correct them together.
    EXPECT_EQ(boxes.lines(),
              (QStringList{"Błąd: " + NO_NAME,
                           "Błąd: " + BAD_NIP + '\n' + BAD_EMAIL + '\n' + BAD_PAYER_NIP}));
    EXPECT_TRUE(stored("id").isEmpty());
    EXPECT_TRUE(form.ID->text().isEmpty());
}

TEST_F(CustomerWindow, AFailedStatementIsShownWithTheDriversTextAndChangesNothing)
{
    customer(1, {{"name", "Anna"}});
    openWindow();
    // The trigger aborts the statement with a known text, which has to reach the user unchanged at
    // the end of the message.
    sql("create trigger no_insert before insert on customer begin "
        "select raise(abort, 'brak miejsca'); end");
    sql("create trigger no_update before update on customer begin "
        "select raise(abort, 'za długie'); end");
    MyCustomer::MyCustomer& added = open();
    ui(added).name->setText(QStringLiteral("Nowy"));
    added.saveCustomer();
    // The id stays 0 after a failed insert, so another try inserts again and does not update a row
    // that does not exist.
    EXPECT_EQ(added.item_id, 0);
    EXPECT_TRUE(ui(added).ID->text().isEmpty());

    MyCustomer::MyCustomer& edited = open(1);
    ui(edited).name->setText(QStringLiteral("Zmieniona"));
    edited.saveCustomer();

    EXPECT_EQ(boxes.lines(),
              (QStringList{"Błąd: Zleceniodawca nie został dodany. Są błędy w danych, sprawdź je, "
                           "a w szczególności ich długość: brak miejsca",
                           "Błąd: Zleceniodawca nie został zaktualizowany. Są błędy w danych, "
                           "sprawdź je, a w szczególności ich długość: za długie"}));
    EXPECT_EQ(stored("name"), QList<QVariantList>{{"Anna"}});
    // A failed update does not reload the form, so the user's typing is still there to be
    // corrected.
    EXPECT_EQ(ui(edited).name->text(), QStringLiteral("Zmieniona"));
}

TEST_F(CustomerWindow, AFullDiskIsNamedInsteadOfTheData)
{
    MyCustomer::MyCustomer& added = open();
    ui(added).name->setText(QStringLiteral("Nowy"));
    {
        // The database file cannot grow past the limit in this block, so SQLite reports an I/O
        // error. The message then speaks of disk space, where the trigger's failure in the test
        // before was put down to the data.
        const testenv::FileSizeLimit full(512);
        added.saveCustomer();
    }
    EXPECT_EQ(boxes.lines(), QStringList{QStringLiteral("Błąd: Zleceniodawca nie został dodany. "
                                                        "Brak miejsca na dysku (disk I/O error)")});
    EXPECT_TRUE(ui(added).ID->text().isEmpty());
}

TEST_F(CustomerWindow, SavingACustomerDeletedInAnotherWindowKeepsTheTypedData)
{
    customer(1, {{"name", "Anna"}});
    // Two windows on the same row: the second does not learn of the deletion until it tries to
    // save.
    MyCustomer::MyCustomer& deleting = open(1);
    MyCustomer::MyCustomer& editing = open(1);
    deleting.deleteCustomer();
    ui(editing).name->setText(QStringLiteral("Anna Nowak"));
    // Taken after the deletion and before the save, so it shows that a save which changed nothing
    // leaves the main window's list alone.
    const QStringList shown = customerNamesShown();
    editing.saveCustomer();

    // An update that matches no row is no SQL error; the window has to notice that nothing was
    // changed. It does not insert the customer anew, and the old id stays on the form.
    EXPECT_EQ(boxes.lines().last(),
              QStringLiteral("Błąd: Zleceniodawca nie został zaktualizowany, ponieważ nie ma go "
                             "już w bazie danych."));
    EXPECT_TRUE(stored("id").isEmpty());
    EXPECT_TRUE(editing.isVisible());
    EXPECT_EQ(ui(editing).name->text(), QStringLiteral("Anna Nowak"));
    EXPECT_EQ(ui(editing).ID->text(), QStringLiteral("1"));
    EXPECT_EQ(customerNamesShown(), shown);
}

TEST_F(CustomerWindow, DeletionIsRefusedForAnUnsavedCustomerAndOneWithOrders)
{
    customer(1, {{"name", "Anna"}});
    // Three translations without a customer_id, which all fall to customer 1; the refusal below
    // names that number.
    for (qint64 id : {1, 2, 3})
        translation(id);
    MyCustomer::MyCustomer& unsaved = open();
    // A window with no saved row has nothing to delete and gets a message of its own.
    unsaved.deleteCustomer();
    MyCustomer::MyCustomer& used = open(1);
    used.deleteCustomer();
    EXPECT_EQ(boxes.lines(),
              (QStringList{"Błąd: Nie można usunąć niezapisanego zleceniodawcy!",
                           "Błąd: Nie można usunąć zleceniodawcy ponieważ jest przypisany do 3 "
                           "tłumaczeń!"}));
    EXPECT_EQ(stored("name"), QList<QVariantList>{{"Anna"}});
    EXPECT_TRUE(unsaved.isVisible());
    EXPECT_TRUE(used.isVisible());
}

TEST_F(CustomerWindow, DeletionRemovesTheRowKeepsItsPricesClosesAndRefreshes)
{
    customer(1, {{"name", "Anna"}});
    customer(2, {{"name", "Zenon"}});
    // The translation belongs to customer 2. Given to customer 1, it would make the deletion be
    // refused.
    translation(1, {{"customer_id", 2}});
    insert("prices", 1, {{"customer_id", 1}, {"languages_comb", "z angielskiego na polski"}});
    MyCustomer::MyCustomer& customer = open(1);
    ui(customer).deleteCustomerButton->click();

    EXPECT_EQ(boxes.lines(), QStringList{"Sukces: Zleceniodawca został pomyślnie usunięty"});
    EXPECT_EQ(stored("name"), QList<QVariantList>{{"Zenon"}});
    QSqlQuery prices(QStringLiteral("select count(*) from prices where customer_id=1"));
    ASSERT_TRUE(prices.next());
    // The price row outlives its customer: deletion touches the customer table alone, so
    // customer_id can point at a row that is gone.
    EXPECT_EQ(prices.value(0).toInt(), 1);
    // The window has closed, but the fixture's vector still owns it, so it can be asked.
    EXPECT_FALSE(customer.isVisible());
    EXPECT_EQ(customerNamesShown(), QStringList{"Zenon"});
}

TEST_F(CustomerWindow, AFailedDeletionIsShownAndTheWindowStays)
{
    customer(1, {{"name", "Anna"}});
    openWindow();
    // The first failure is in the deletion itself, since the customer has no translations that
    // would refuse it earlier.
    sql("create trigger no_delete before delete on customer begin "
        "select raise(abort, 'zablokowane'); end");
    MyCustomer::MyCustomer& blocked = open(1);
    blocked.deleteCustomer();
    // Now the count of translations fails. The trigger is still in place, yet the second box names
    // the missing table, so the count comes before the deletion and its failure stops it.
    sql("drop table translation");
    MyCustomer::MyCustomer& uncounted = open(1);
    uncounted.deleteCustomer();

    ASSERT_EQ(boxes.lines().size(), 2);
    EXPECT_EQ(boxes.lines()[0], QStringLiteral("Błąd: zablokowane"));
    EXPECT_TRUE(boxes.lines()[1].startsWith(QStringLiteral("Błąd: no such table: translation")))
        << boxes.lines()[1].toStdString();
    // A count that failed must not be taken for zero, or the customer would be deleted here
    // without the check.
    EXPECT_EQ(stored("name"), QList<QVariantList>{{"Anna"}});
    EXPECT_TRUE(blocked.isVisible());
    EXPECT_TRUE(uncounted.isVisible());
    EXPECT_EQ(customerNamesShown(), QStringList{"Anna"});
}

class CustomerFromTranslation : public CustomerWindow {
protected:
    MyTranslation::MyTranslation& openTranslation()
    {
        if (!window)
            openWindow();
        translations.push_back(std::make_unique<MyTranslation::MyTranslation>(window.get()));
        return *translations.back();
    }

    // Clicks the translation window's button and returns the customer window it has just made.
    // `tmp` points at the latest one, so a further click changes what it refers to.
    static MyCustomer::MyCustomer& newCustomer(MyTranslation::MyTranslation& translation)
    {
        translation.trans_ui->newCustomerButton->click();
        return *translation.tmp;
    }
};

TEST_F(CustomerFromTranslation, IsAppendedToTheListAndSelectedWithoutRepricing)
{
    customer(1, {{"name", "Anna"}, {"city", "Gdańsk"}});
    // The page price of 60 comes from Anna, who is first in the list and so selected when the
    // translation opens. Bartek has no prices, so a new calculation on selecting him would show.
    insert("prices", 1,
           {{"customer_id", 1},
            {"languages_comb", "z angielskiego na polski"},
            {"gov_written", "60"}});
    customer(2, {{"name", "Zenon"}});
    MyTranslation::MyTranslation& translation = openTranslation();
    ASSERT_EQ(translation.trans_ui->pagePrice->text(), QStringLiteral("60"));

    MyCustomer::MyCustomer& customer = newCustomer(translation);
    EXPECT_TRUE(customer.isVisible());
    EXPECT_EQ(customer.translation, &translation);
    ui(customer).name->setText(QStringLiteral(" Bartek "));
    ui(customer).city1->setText(QStringLiteral("Łódź"));
    customer.saveCustomer();

    QComboBox* list = translation.trans_ui->customerComboBox;
    // An entry is the name, the city and the id, joined by commas; an empty city leaves two commas
    // together, as in "Zenon,,2". The name is added without its outer spaces.
    EXPECT_EQ(itemsOf(list), (QStringList{"Anna,Gdańsk,1", "Zenon,,2", "Bartek,Łódź,3"}));
    EXPECT_EQ(list->currentIndex(), 2);
    // The new customer is selected at index 2, but the price stays as it was, so figures already
    // worked out in the translation are not disturbed.
    EXPECT_EQ(translation.trans_ui->pagePrice->text(), QStringLiteral("60"));
    EXPECT_EQ(customerNamesShown(), (QStringList{"Anna", "Bartek", "Zenon"}));

    // Updating it later leaves the translation window's entry as it is.
    ui(customer).name->setText(QStringLiteral("Bartosz"));
    customer.saveCustomer();
    EXPECT_EQ(list->itemText(2), QStringLiteral("Bartek,Łódź,3"));
    // An update must not append a second entry either; just the insert reports to the translation
    // window.
    EXPECT_EQ(list->count(), 3);
}

TEST_F(CustomerFromTranslation, AReplacedWindowStaysOpenAndWorkingUntilItCloses)
{
    MyTranslation::MyTranslation& translation = openTranslation();
    // QPointer turns null when the window is destroyed, so the test can tell a window that lives
    // on from one that is gone.
    QPointer<MyCustomer::MyCustomer> first = &newCustomer(translation);
    MyCustomer::MyCustomer& second = newCustomer(translation);
    ASSERT_NE(first.data(), &second);
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());

    // It outlives even the translation window, which it then no longer serves.
    translations.clear();
    // The translation window no longer exists at this point, so saving has to work without
    // reaching for its customer list.
    ui(*first).name->setText(QStringLiteral("Anna"));
    first->saveCustomer();
    EXPECT_EQ(stored("name"), QList<QVariantList>{{"Anna"}});

    // The main window keeps it among its customer windows until then.
    EXPECT_EQ(window->cust_ui_list.size(), 1u);
    first->close();
    // Events are handled before the check, so that a removal queued by the close has taken place.
    QCoreApplication::processEvents();
    EXPECT_FALSE(first);
    EXPECT_TRUE(window->cust_ui_list.empty());
}

TEST_F(CustomerFromTranslation, AClosedWindowGoesWhenReplaced)
{
    MyTranslation::MyTranslation& translation = openTranslation();
    QPointer<MyCustomer::MyCustomer> first = &newCustomer(translation);
    // Closed before it is replaced, the window has nothing left to show, so the next click
    // destroys it and does not pass it on to the main window's list.
    first->close();
    newCustomer(translation);
    EXPECT_FALSE(first);
}

} // namespace
