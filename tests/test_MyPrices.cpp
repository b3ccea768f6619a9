/*
 * Checks a customer's own price list from the button that opens it to the prices proposed in a new
 * order. Opening the list writes one empty row for each language pair the customer lacks; edits
 * then stay in the model until they are saved, all together or not at all. Tests therefore compare
 * two views, the model through shown() and the database through stored(). The last test follows
 * saved prices into orders::default_prices() and the translation window, where an empty price
 * falls back to the default of the pair.
 */
#include "Main/MyPrices.h"

#include "Main/MyCustomer.h"
#include "Main/MyTranslation.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/qtprint.h"

#include "ui_ceny.h"
#include "ui_tlumaczenie.h"
#include "ui_zleceniodawca.h"

#include <QCoreApplication>
#include <QPointer>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

const QString ENGLISH = QStringLiteral("z angielskiego na polski");
const QString TO_ENGLISH = QStringLiteral("z polskiego na angielski");
const QString CZECH = QStringLiteral("z czeskiego na polski");

class PriceList : public testenv::TabsFixture {
protected:
    // The customer windows were built on the main window, so they have to go before the base
    // fixture is torn down.
    void TearDown() override
    {
        customers.clear();
        TabsFixture::TearDown();
    }

    // An id of 0 opens a customer who is not stored yet. The windows are held by pointer, so a
    // reference returned earlier stays valid when the vector grows.
    MyCustomer::MyCustomer& openCustomer(qint64 id)
    {
        if (!window)
            openWindow();
        customers.push_back(std::make_unique<MyCustomer::MyCustomer>(window.get(), id));
        return *customers.back();
    }

    // The price list of a stored customer, opened by its button.
    MyPrices::MyPrices& openPrices(MyCustomer::MyCustomer& customer)
    {
        // Goes through the real button, so the check for an unsaved customer and the reuse of an
        // open list are part of what is tested. The customer window owns the list, and the
        // returned reference lasts until that list is replaced.
        customer.cust_ui->pricesButton->click();
        EXPECT_TRUE(customer.prices);
        return *customer.prices;
    }

    // Pair name and the six prices of each row of the customer, as stored.
    QList<QStringList> stored(qint64 customer_id)
    {
        // Sorted by pair name, so expected rows have to be in that order too. NULL is spelled out
        // to tell a price that was never set from an empty text.
        QSqlQuery query;
        query.prepare(QStringLiteral("select languages_comb, gov_written, gov_oral, com_written, "
                                     "com_oral, authorization, copy from prices where "
                                     "customer_id=? order by languages_comb"));
        query.addBindValue(customer_id);
        query.exec();
        QList<QStringList> rows;
        while (query.next()) {
            QStringList row;
            for (int i = 0; i < 7; ++i)
                row << (query.isNull(i) ? QStringLiteral("NULL") : query.value(i).toString());
            rows << row;
        }
        return rows;
    }

    // The shown row of a pair.
    static int rowOf(const MyPrices::MyPrices& prices, const QString& pair)
    {
        // Rows are looked up by name, so tests do not depend on the order of the model.
        for (int row = 0; row < prices.model->rowCount(); ++row) {
            if (prices.model->index(row, MyPrices::PriceListModel::PAIR_COLUMN).data() == pair)
                return row;
        }
        ADD_FAILURE() << "no row " << pair.toStdString();
        // With -1 the index made from it is invalid, so a following edit fails its own assertion
        // as well.
        return -1;
    }

    static void edit(MyPrices::MyPrices& prices, const QString& pair, int column,
                     const QString& value)
    {
        const QModelIndex index = prices.model->index(rowOf(prices, pair), column);
        // Sets the value in the model, as a cell editor would; nothing reaches the database until
        // the list is saved.
        ASSERT_TRUE(prices.model->setData(index, value));
    }

    static QString shown(const MyPrices::MyPrices& prices, const QString& pair, int column)
    {
        return prices.model->index(rowOf(prices, pair), column).data().toString();
    }

    static QStringList emptyRow(const QString& pair)
    {
        return {pair, "NULL", "NULL", "NULL", "NULL", "NULL", "NULL"};
    }

    testenv::MessageRecorder boxes;
    std::vector<std::unique_ptr<MyCustomer::MyCustomer>> customers;
};

// Columns of the model, which begins with two ids and the pair name. In a row from stored() the
// ids are missing, so the same prices are two places earlier: 1, 3 and 6.
constexpr int GOV_WRITTEN = 3;
constexpr int COM_WRITTEN = 5;
constexpr int COPY = 8;

TEST_F(PriceList, IsRefusedUntilTheCustomerIsSavedInThatWindow)
{
    MyCustomer::MyCustomer& customer = openCustomer(0);
    customer.cust_ui->pricesButton->click();
    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: Zapisz najpierw dane klienta!"});
    EXPECT_FALSE(customer.prices);

    customer.cust_ui->name->setText(QStringLiteral("Anna"));
    // Saving gives this window its item_id, and the same button that was refused above now opens
    // the list for that id.
    customer.saveCustomer();
    MyPrices::MyPrices& prices = openPrices(customer);
    EXPECT_TRUE(prices.isVisible());
    EXPECT_EQ(prices.customer_id, customer.item_id);
    EXPECT_EQ(prices.prices_ui->customerLabel->text(), QStringLiteral("Szczegółowy cennik - Anna"));
}

TEST_F(PriceList, SeedsOneEmptyRowPerPairOnceAndKeepsThemWithoutSaving)
{
    customer(1, {{"name", "Anna"}});
    customer(2);
    sql("insert into languages (translation_comb) values (?)", {CZECH});
    // Another customer's price for a pair that customer 1 lacks. Seeding has to look at the pairs
    // of one customer only, and must leave this row alone.
    insert("prices", 1, {{"customer_id", 2}, {"languages_comb", ENGLISH}, {"gov_written", "9"}});
    MyCustomer::MyCustomer& customer = openCustomer(1);
    MyPrices::MyPrices& prices = openPrices(customer);
    EXPECT_EQ(prices.model->rowCount(), 3);
    prices.close();
    // The list was closed without saving, yet the rows are there: they are written on opening, not
    // by the save button.
    EXPECT_EQ(stored(1),
              (QList<QStringList>{emptyRow(ENGLISH), emptyRow(CZECH), emptyRow(TO_ENGLISH)}));

    // Reopening after a new pair: one new row, the others as they were.
    sql("update prices set gov_written = '50' where customer_id = 1 and languages_comb = ?",
        {ENGLISH});
    sql("insert into languages (translation_comb) values ('z dari na polski')");
    // Four pairs now exist and three rows are stored, so opening adds just the one for "z dari na
    // polski" and leaves the 50 in place.
    MyPrices::MyPrices& reopened = openPrices(customer);
    EXPECT_EQ(reopened.model->rowCount(), 4);
    EXPECT_EQ(shown(reopened, ENGLISH, GOV_WRITTEN), QStringLiteral("50"));
    QStringList english = emptyRow(ENGLISH);
    english[1] = QStringLiteral("50");
    EXPECT_EQ(stored(1), (QList<QStringList>{english, emptyRow(CZECH), emptyRow("z dari na polski"),
                                             emptyRow(TO_ENGLISH)}));
    // Customer 2 still has a single row, since only opening a customer's own list adds the missing
    // pairs.
    EXPECT_EQ(stored(2),
              (QList<QStringList>{{ENGLISH, "9", "NULL", "NULL", "NULL", "NULL", "NULL"}}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(PriceList, ShowsThePairAndTheSixPricesUnderTheirHeaders)
{
    sql("insert into customer (id, name) values (7, 'Biuro')");
    MyPrices::MyPrices& prices = openPrices(openCustomer(7));
    EXPECT_EQ(prices.windowTitle(), QStringLiteral("Cennik indywidualny"));
    QStringList headers;
    QStringList visible;
    for (int column = 0; column < prices.model->columnCount(); ++column) {
        const QString header = prices.model->headerData(column, Qt::Horizontal).toString();
        headers << header;
        // The ids stay in the model, where saving can use them, but are hidden in the view; the
        // visible headers are therefore the full list from the third on.
        if (!prices.prices_ui->priceTableView->isColumnHidden(column))
            visible << header;
    }
    EXPECT_EQ(headers, (QStringList{"ID", "Customer ID", "Kombinacja języków",
                                    "Pisemne\npoświadczone", "Ustne\npoświadczone",
                                    "Pisemne\nzwykłe", "Ustne\nzwykłe", "Poświadczenie", "Kopia"}));
    EXPECT_EQ(visible, headers.mid(2));
    EXPECT_EQ(prices.prices_ui->label->text(),
              QStringLiteral("W przypadku braku ceny, zostanie użyta domyślna cena z głównych "
                             "ustawień języków"));
}

TEST_F(PriceList, ThePairNameCannotBeEditedButEveryPriceCan)
{
    customer(1);
    MyPrices::MyPrices& prices = openPrices(openCustomer(1));
    // Starts at the pair name; the two ids before it are hidden and cannot be reached in the view.
    for (int column = 2; column < prices.model->columnCount(); ++column) {
        SCOPED_TRACE(column);
        const Qt::ItemFlags flags = prices.model->flags(prices.model->index(0, column));
        EXPECT_EQ(bool(flags & Qt::ItemIsEditable),
                  column != MyPrices::PriceListModel::PAIR_COLUMN);
        EXPECT_TRUE(flags & Qt::ItemIsSelectable);
    }
}

TEST_F(PriceList, SavesWithAndWithoutEdits)
{
    customer(1);
    MyPrices::MyPrices& prices = openPrices(openCustomer(1));
    // Saving without any edit counts as a success and shows the same box as a real save, hence two
    // equal lines below.
    prices.prices_ui->saveButton->click();
    // Prices are kept as typed, so "12,50" keeps its comma and its final zero, and even "x" is
    // accepted.
    edit(prices, ENGLISH, GOV_WRITTEN, QStringLiteral("12,50"));
    edit(prices, TO_ENGLISH, COPY, QStringLiteral("x"));
    // Nothing is written before the button.
    EXPECT_EQ(stored(1), (QList<QStringList>{emptyRow(ENGLISH), emptyRow(TO_ENGLISH)}));
    prices.prices_ui->saveButton->click();

    EXPECT_EQ(boxes.lines(), (QStringList{"Sukces: Dane zostały zaktualizowane",
                                          "Sukces: Dane zostały zaktualizowane"}));
    EXPECT_EQ(stored(1),
              (QList<QStringList>{{ENGLISH, "12,50", "NULL", "NULL", "NULL", "NULL", "NULL"},
                                  {TO_ENGLISH, "NULL", "NULL", "NULL", "NULL", "NULL", "x"}}));
    // After a successful save the model holds no pending edits.
    EXPECT_FALSE(prices.model->isDirty());
}

TEST_F(PriceList, ARefusedSaveWritesNothingAndKeepsEveryEditForAnotherTry)
{
    customer(1);
    MyPrices::MyPrices& prices = openPrices(openCustomer(1));
    // Refuses just the row whose copy price becomes 'zła', so the update of the other row goes
    // through first.
    sql("create trigger no_bad before update on prices when new.copy = 'zła' begin "
        "select raise(abort, 'odmowa'); end");
    // The first row in the model's order is written before the refused one.
    const QString first = prices.model->index(0, 2).data().toString();
    const QString second = prices.model->index(1, 2).data().toString();
    edit(prices, first, GOV_WRITTEN, QStringLiteral("10"));
    edit(prices, second, COPY, QStringLiteral("zła"));
    edit(prices, second, COM_WRITTEN, QStringLiteral("20"));
    prices.saveChanges();

    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: Zmiany nie zostały zapisane!"});
    // The first row had already been updated when the second was refused; all values being NULL
    // shows that the whole save was rolled back.
    EXPECT_EQ(stored(1), (QList<QStringList>{emptyRow(ENGLISH), emptyRow(TO_ENGLISH)}));
    EXPECT_EQ(shown(prices, first, GOV_WRITTEN), QStringLiteral("10"));
    EXPECT_EQ(shown(prices, second, COPY), QStringLiteral("zła"));
    // The edits have to remain pending, not just visible, or the second try below would find
    // nothing to write.
    EXPECT_TRUE(prices.model->isDirty());

    sql("drop trigger no_bad");
    // Nothing is edited again: the pending changes of the failed save are written now.
    prices.saveChanges();
    EXPECT_EQ(boxes.lines().last(), QStringLiteral("Sukces: Dane zostały zaktualizowane"));
    QStringList firstRow = emptyRow(first);
    // Positions in a row from stored(), not model columns: 1 is the written certified price, 3 the
    // ordinary one and 6 the copy.
    firstRow[1] = QStringLiteral("10");
    QStringList secondRow = emptyRow(second);
    secondRow[3] = QStringLiteral("20");
    secondRow[6] = QStringLiteral("zła");
    QList<QStringList> expected{firstRow, secondRow};
    // The two rows were named after the model's order, while stored() sorts by pair, so the
    // expected list is sorted to match.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(stored(1), expected);
}

TEST_F(PriceList, AListStillShownIsBroughtBackWithItsEditsAndAClosedOneReplaced)
{
    customer(1);
    MyCustomer::MyCustomer& customer = openCustomer(1);
    QPointer<MyPrices::MyPrices> first = &openPrices(customer);
    edit(*first, ENGLISH, GOV_WRITTEN, QStringLiteral("77"));
    // The list is still open, so the button returns the same object, and the unsaved 77 is still
    // in its model.
    EXPECT_EQ(&openPrices(customer), first.data());
    EXPECT_EQ(shown(*first, ENGLISH, GOV_WRITTEN), QStringLiteral("77"));

    first->close();
    MyPrices::MyPrices& second = openPrices(customer);
    // Once closed, the old list is destroyed and a new one takes its place. The 77 was not saved
    // and is lost with it, as the stored rows show.
    EXPECT_FALSE(first);
    EXPECT_TRUE(second.isVisible());
    EXPECT_EQ(stored(1), (QList<QStringList>{emptyRow(ENGLISH), emptyRow(TO_ENGLISH)}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(PriceList, TheTranslationWindowProposesTheSavedPricesAndFallsBackOnEmptyOnes)
{
    customer(1);
    MyPrices::MyPrices& prices = openPrices(openCustomer(1));
    // Zero is a price like any other and has to be proposed as it is; only an empty one falls back
    // to the pair.
    edit(prices, ENGLISH, GOV_WRITTEN, QStringLiteral("0"));
    edit(prices, ENGLISH, COM_WRITTEN, QStringLiteral("35"));
    edit(prices, ENGLISH, COPY, QStringLiteral("3"));
    edit(prices, TO_ENGLISH, COM_WRITTEN, QStringLiteral("61"));
    prices.saveChanges();

    // The customer has no oral price for English, so the third case takes 74.94 and also the copy
    // at 5 from the pair, although the customer's own copy costs 3. In the last case just the copy
    // is empty: 61 stays, and only the copy falls back to 5.
    const struct {
        const char* type;
        const QString& pair;
        std::optional<QString> page;
        std::optional<QString> copy;
    } cases[] = {
        {"Pisemne poświadczone", ENGLISH, "0", "3"},
        {"Pisemne zwykłe", ENGLISH, "35", "3"},
        // An empty price takes both from the pair, the customer's copy too.
        {"Ustne poświadczone", ENGLISH, "74.94", "5"},
        {"Pisemne zwykłe", TO_ENGLISH, "61", "5"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + c.pair.toStdString());
        const orders::DefaultPrices proposed =
            orders::default_prices(1, QString::fromUtf8(c.type), c.pair);
        EXPECT_EQ(proposed.page_price, c.page);
        EXPECT_EQ(proposed.copy_price, c.copy);
    }

    // A new order opens on the only customer, the first pair and the
    // certified type.
    MyTranslation::MyTranslation translation(window.get());
    // Same values as the first case above: the customer's 0 for a page and 3 for a copy, not the
    // pair's 44.07 and 5.
    EXPECT_EQ(translation.trans_ui->pagePrice->text(), QStringLiteral("0"));
    EXPECT_EQ(translation.trans_ui->pageCopyPrice->text(), QStringLiteral("3"));
}

} // namespace
