/*
 * Exercises the customers tab of the main window end to end, from customer records to table
 * contents and opened customer windows. Each test creates its records with customer(), calls
 * openWindow(), then drives the real widgets and reads the outcome back as ids or cell texts. The
 * helpers reach widgets through the fixture's window, so they are used only after openWindow().
 */
#include "Main/main.h"

#include "Main/MyCustomer.h"

#include "support/gui/main_tabs_fixture.h"

#include "ui_wiklor.h"
#include "ui_zleceniodawca.h"

#include <gtest/gtest.h>

namespace {

using main_::MyMainWindow;

class CustomersTab : public testenv::TabsFixture {
protected:
    QTableWidget* table() { return shownList(window->ui->myCustomersTableWidget); }

    QList<qint64> search(const QString& text)
    {
        // setText() does not emit returnPressed(), so the signal is emitted by hand to stand for
        // the Enter key. The ids are read afterwards, from the filtered table.
        window->ui->customerFilter->setText(text);
        window->ui->customerFilter->returnPressed();
        return shownIds(table());
    }
};

TEST_F(CustomersTab, TheSearchLooksInTenColumnsWithWildcardsAsTyped)
{
    // Customer n + 1 holds "kow" in searched column n only.
    const QStringList columns = main_::CUSTOMER_SEARCH_COLUMNS();
    // Stops here on another size, because the expected ids below are fixed and a longer list would
    // run into customer 11.
    ASSERT_EQ(columns.size(), 10);
    for (qsizetype n = 0; n < columns.size(); ++n) {
        QVariantMap values{{QStringLiteral("name"), QStringLiteral("Klient")}};
        // insert() replaces an existing key, so when the searched column is name itself, "xKowy"
        // takes the place of "Klient".
        values.insert(columns[n], QStringLiteral("xKowy"));
        customer(n + 1, values);
    }
    customer(11, {{QStringLiteral("name"), QStringLiteral("Łukasz Abc")},
                  {QStringLiteral("customer_type"), QStringLiteral("Firma")},
                  {QStringLiteral("phone2"), QStringLiteral("kow")}}); // not searched
    customer(12, {{QStringLiteral("name"), QVariant()}});              // nothing to match
    openWindow();

    // QList equality covers order as well as content, so the ids have to come back ascending.
    const QList<qint64> tenColumns{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    EXPECT_EQ(search(QStringLiteral("kow")), tenColumns);
    // The underscore stands for exactly one character: "x_o" fits the "xKo" of "xKowy". In the
    // next search the percent sign spans "Kow".
    EXPECT_EQ(search(QStringLiteral("x_o")), tenColumns);
    EXPECT_EQ(search(QStringLiteral("x%y")), tenColumns);
    EXPECT_EQ(search(QStringLiteral("firma")), QList<qint64>{11});
    EXPECT_EQ(search(QStringLiteral("łukasz")), QList<qint64>{}); // only ASCII letters fold case
    // One underscore needs at least one character somewhere, which leaves out customer 12 with its
    // null name.
    EXPECT_EQ(search(QStringLiteral("_")), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11}));
    EXPECT_EQ(search(QStringLiteral(" Abc")), QList<qint64>{11}); // blanks take part
    EXPECT_EQ(search(QStringLiteral("zzz")), QList<qint64>{});
}

TEST_F(CustomersTab, AnEmptySearchListsEveryCustomerAlsoOneWithoutData)
{
    customer(1);
    customer(2, {{QStringLiteral("name"), QVariant()}});
    openWindow();
    EXPECT_EQ(shownIds(table()), (QList<qint64>{1, 2}));

    EXPECT_EQ(search(QStringLiteral("Klient")), QList<qint64>{1});
    // The button alone has to empty the field and bring back the full list; no Enter follows it.
    window->ui->clearCustomerFilterButton->click();
    EXPECT_EQ(window->ui->customerFilter->text(), QString());
    EXPECT_EQ(shownIds(table()), (QList<qint64>{1, 2}));
}

TEST_F(CustomersTab, RowsShowTheEightColumnsUnderTheirHeaders)
{
    customer(3, {{QStringLiteral("name"), QStringLiteral("Urząd")},
                 {QStringLiteral("street"), QStringLiteral("Długa 1")},
                 {QStringLiteral("code"), QStringLiteral("00-001")},
                 {QStringLiteral("city"), QStringLiteral("Warszawa")},
                 {QStringLiteral("NIP"), QStringLiteral("5260001122")},
                 {QStringLiteral("payer_name"), QVariant()},
                 {QStringLiteral("notes"), QStringLiteral("uwaga")},
                 {QStringLiteral("customer_type"), QStringLiteral("Organ państwowy")}});
    openWindow();
    QTableWidget* list = table();
    // Guards the loop below, which dereferences a header item for each of the eight columns.
    ASSERT_EQ(list->columnCount(), 8);
    for (int column = 0; column < 8; ++column)
        EXPECT_EQ(list->horizontalHeaderItem(column)->text(),
                  main_::CUSTOMER_TAB_HEADERS()[column]);
    // The null payer_name is expected as an empty text in the sixth cell, keeping the later values
    // in their columns.
    EXPECT_EQ(
        rowTexts(list, 3),
        (QStringList{QStringLiteral("Urząd"), QStringLiteral("Długa 1"), QStringLiteral("00-001"),
                     QStringLiteral("Warszawa"), QStringLiteral("5260001122"), QString(),
                     QStringLiteral("uwaga"), QStringLiteral("Organ państwowy")}));
}

TEST_F(CustomersTab, ADoubleClickOpensTheFirstSelectedCustomerEachTime)
{
    customer(1);
    customer(2);
    customer(3);
    openWindow();
    QTableWidget* list = table();
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Rows are looked up by customer id, so the test does not depend on how the table is sorted.
    const int row2 = *MyMainWindow::findTableRow(list, 2);
    const int row3 = *MyMainWindow::findTableRow(list, 3);
    list->item(row2, 1)->setSelected(true);
    list->item(row3, 0)->setSelected(true);
    // The expected customer is taken from the selection itself, since either row may come first in
    // selectedItems().
    const auto* first = dynamic_cast<const QTWI::QTWI*>(list->selectedItems().first());
    EXPECT_EQ(main_::first_selected_id(list), first->getID());
    // Emitting the signal directly leaves the selection as set above. The clicked item is in
    // customer 2's row, yet the customer opened is the first selected one, whichever that is.
    list->itemDoubleClicked(list->item(row2, 1));
    list->itemDoubleClicked(list->item(row2, 1));

    ASSERT_EQ(window->cust_ui_list.size(), 2u);
    for (const auto& opened : window->cust_ui_list) {
        const auto* customer = dynamic_cast<const MyCustomer::MyCustomer*>(opened.get());
        ASSERT_NE(customer, nullptr);
        EXPECT_EQ(customer->item_id, first->getID().toLongLong());
        EXPECT_EQ(customer->cust_ui->name->text(),
                  QStringLiteral("Klient %1").arg(customer->item_id));
        EXPECT_TRUE(customer->isVisible());
    }
    // Both entries show the same customer but must be separate window objects, so the second
    // double click does not reuse the first window.
    EXPECT_NE(window->cust_ui_list[0].get(), window->cust_ui_list[1].get());
}

} // namespace
