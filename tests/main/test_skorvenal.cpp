/*
 * Checks the register tab of the main window: which translations it lists, how entries are ordered
 * and limited, how one row is redrawn, and what a double click opens. The tests write rows to the
 * database and then call openWindow(), so the tab fills from data already there; later changes
 * reach it through the window's insert, update and init calls. Results are read as entry lists
 * from getSkorvenal() or as ids and cell texts of the shown table.
 */
#include "Main/errors.h"
#include "Main/main.h"

#include "Main/MyTranslation.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"

#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"

#include <QHeaderView>

#include <gtest/gtest.h>

namespace {

using main_::MyMainWindow;
namespace at = register_::skorvenal_entry;

class SkorvenalTab : public testenv::TabsFixture {
protected:
    // The list is filled when first shown, so a test that needs the earlier rows on screen has to
    // call this before it changes the database.
    QTableWidget* table() { return shownList(window->ui->myWendoliumTableWidget); }

    void registered(qint64 id, const QString& number,
                    const QString& type = QStringLiteral("Pisemne poświadczone"))
    {
        translation(id, {{QStringLiteral("skorvenal_id"), number},
                         {QStringLiteral("translation_type"), type}});
    }

    QList<qint64> ids(const QList<QVariantList>& entries)
    {
        QList<qint64> result;
        for (const QVariantList& e : entries)
            result << e[at::ID].toLongLong();
        return result;
    }
};

TEST_F(SkorvenalTab, TheRegisterHoldsNumberedCertifiedOrdersAndEveryRefusal)
{
    customer(1);
    registered(1, QStringLiteral("1/2024"));
    registered(2, QStringLiteral("2/2024"), QStringLiteral("Ustne poświadczone"));
    registered(3, QStringLiteral("3/2024"), QStringLiteral("Poświadczenie"));
    registered(4, QString(), QStringLiteral("Odmowa"));
    registered(5, QString()); // certified, unnumbered
    registered(6, QStringLiteral("6/2024"), QStringLiteral("Pisemne zwykłe")); // numbered by hand
    translation(7);                                                            // ordinary
    // Customer 99 is not created here, and the row is missing from the results below, even from
    // "wszystkie", which returns 1 to 7.
    translation(8, {{QStringLiteral("skorvenal_id"), QStringLiteral("8/2024")},
                    {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")},
                    {QStringLiteral("customer_id"), 99}});
    openWindow();

    EXPECT_EQ(shownIds(table()), (QList<qint64>{1, 2, 3, 4}));
    const auto kinds = [&](const QString& type) {
        QList<qint64> result = ids(window->getSkorvenal(QStringLiteral("1980-01-01"),
                                                        QStringLiteral("2099-12-31"), 100, type));
        std::sort(result.begin(), result.end());
        return result;
    };
    // Entries 5 and 6 are in neither the register nor this list: 5 is certified but has no number,
    // 6 has a number but an ordinary type. They turn up under "wszystkie".
    EXPECT_EQ(kinds(QStringLiteral("zwykłe")), QList<qint64>{7});
    EXPECT_EQ(kinds(QStringLiteral("wszystkie")), (QList<qint64>{1, 2, 3, 4, 5, 6, 7}));

    // The free function throws on an unknown kind, while the window's method turns the same case
    // into a message box and an empty list.
    EXPECT_THROW(register_::get_skorvenal(QStringLiteral("1980-01-01"),
                                          QStringLiteral("2099-12-31"), 100,
                                          QStringLiteral("nieznany")),
                 errors::InvalidValue);
    testenv::MessageRecorder boxes;
    EXPECT_TRUE(kinds(QStringLiteral("nieznany")).isEmpty());
    EXPECT_EQ(boxes.lines(),
              QStringList{QStringLiteral("Błąd: Nieznany rodzaj eksportu wendolium: nieznany")});
    EXPECT_EQ(rowTexts(table(), 2)[8],
              QStringLiteral("Ustne poświadczone tłumaczenie z angielskiego na polski"));
}

TEST_F(SkorvenalTab, EntriesComeInTheChosenOrderAndTheLimitCutsTheLast)
{
    customer(1);
    registered(1, QStringLiteral("13/2017"));
    registered(2, QStringLiteral("10/2018"));
    registered(3, QString(), QStringLiteral("Odmowa"));
    registered(4, QStringLiteral("9/2018"));
    registered(5, QStringLiteral("9a/2018")); // sorts as unnumbered
    openWindow();

    const auto ordered = [&](const char* order, const QVariant& limit = 100) {
        return ids(window->getSkorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"),
                                        limit, QStringLiteral("poświadczone (wendolium)"),
                                        QString::fromUtf8(order)));
    };
    // The year counts before the number, and numbers compare as integers: 10/2018 precedes 9/2018,
    // and 13/2017 follows both. Entries 3 and 5 go last here and first in the ascending order,
    // with 3 before 5 both times.
    EXPECT_EQ(ordered("Od największego numeru wendolium"), (QList<qint64>{2, 4, 1, 3, 5}));
    EXPECT_EQ(ordered("Od najmniejszego numeru wendolium"), (QList<qint64>{3, 5, 1, 4, 2}));
    EXPECT_EQ(ordered("Od najpóźniej wprowadzonego"), (QList<qint64>{5, 4, 3, 2, 1}));
    EXPECT_EQ(ordered("Od najwcześniej wprowadzonego"), (QList<qint64>{1, 2, 3, 4, 5}));
    EXPECT_EQ(ordered("inny"), (QList<qint64>{1, 2, 3, 4, 5}));
    // The limit may come as text and is applied after sorting, so 3 keeps ids 2, 4 and 1. Text
    // that is no number does not cut the list to nothing.
    EXPECT_EQ(ordered("Od największego numeru wendolium", QStringLiteral("3")),
              (QList<qint64>{2, 4, 1}));
    EXPECT_EQ(ordered("Od największego numeru wendolium", QStringLiteral("abc")).size(), 5);

    window->limit = QStringLiteral("2");
    window->initSkorvenalTab();
    EXPECT_EQ(shownIds(table()), (QList<qint64>{2, 4}));
}

TEST_F(SkorvenalTab, AnUnreadableLimitGivesTwoHundredEntries)
{
    customer(1);
    // Makes entries 1/2024 to 201/2024, one more than the fallback limit, so that a cut to 200 can
    // be told from a full list.
    sql("with recursive n(i) as (select 1 union all select i + 1 from n where i < 201) "
        "insert into translation (id, customer_id, start_date, translation_type, skorvenal_id) "
        "select i, 1, '2024-01-10', 'Pisemne poświadczone', i || '/2024' from n");
    openWindow();
    EXPECT_EQ(
        window->getSkorvenal(QStringLiteral("1980-01-01"), QStringLiteral("2099-12-31"), QString())
            .size(),
        200);
    // Both ends of the period are inclusive: a range of the single day 2024-01-10 finds all 201
    // entries, and one starting a day later finds none.
    EXPECT_EQ(window->getSkorvenal(QStringLiteral("2024-01-10"), QStringLiteral("2024-01-10"), 1000)
                  .size(),
              201);
    EXPECT_TRUE(
        window->getSkorvenal(QStringLiteral("2024-01-11"), QStringLiteral("2099-12-31"), 1000)
            .isEmpty());
}

TEST_F(SkorvenalTab, OneEntryIsInsertedOrRewrittenWithoutAReload)
{
    customer(1);
    registered(1, QStringLiteral("1/2024"));
    openWindow();
    table(); // filled once shown, before the changes

    registered(2, QStringLiteral("2/2024"));
    translation(3, {{QStringLiteral("start_date"), QStringLiteral("1900-01-01")},
                    {QStringLiteral("translation_type"), QStringLiteral("Odmowa")}});
    translation(4);
    window->insertToSkorvenalTab(2);
    window->insertToSkorvenalTab(3); // outside the tab's period, shown all the same
    window->insertToSkorvenalTab(4); // no register entry
    EXPECT_EQ(shownIds(table()), (QList<qint64>{1, 2, 3}));

    sql("update translation set document_type = 'Dyplom', currency = 'EUR', final_price = '5' "
        "where id = 1");
    // The id works as text as well as a number. The stored price 5 and the currency are joined in
    // one cell, with two decimals and a comma.
    window->updateSkorvenalTab(QStringLiteral("1"));
    EXPECT_EQ(rowTexts(table(), 1)[4], QStringLiteral("Dyplom"));
    EXPECT_EQ(rowTexts(table(), 1)[11], QStringLiteral("5,00 EUR"));

    // The document type x is a marker: had the row been redrawn, column 4 would show it instead of
    // staying empty.
    sql("update translation set translation_type = 'Pisemne zwykłe', document_type = 'x' where id "
        "= 2");
    window->updateSkorvenalTab(2); // left the register: its row stays as it was
    EXPECT_EQ(rowTexts(table(), 2)[4], QString());
    sql("update translation set translation_type = 'Pisemne poświadczone', skorvenal_id = '9/2024' "
        "where id = 4");
    window->updateSkorvenalTab(4); // joined it: no row until the next reload
    EXPECT_EQ(shownIds(table()), (QList<qint64>{1, 2, 3}));
}

TEST_F(SkorvenalTab, ADoubleClickOpensTheFirstSelectedEntry)
{
    customer(1);
    registered(1, QStringLiteral("1/2024"));
    registered(2, QStringLiteral("2/2024"));
    openWindow();
    // The row is looked up by id because its position depends on the sorting; the dereference
    // needs the entry to be in the table.
    const int row = *MyMainWindow::findTableRow(table(), 1);
    table()->setCurrentCell(row, 5);
    EXPECT_EQ(main_::first_selected_id(table()), QVariant(qint64(1)));
    table()->itemDoubleClicked(table()->item(row, 5));

    ASSERT_EQ(window->trans_ui_list.size(), 1u);
    const auto* opened =
        dynamic_cast<const MyTranslation::MyTranslation*>(window->trans_ui_list[0].get());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->item_id, 1);
    EXPECT_EQ(opened->trans_ui->wendoliumID->text(), QStringLiteral("1/2024"));
}

} // namespace
