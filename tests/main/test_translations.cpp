/*
 * Drives the main window's list of orders from the database to the screen and back. The tests
 * store customers and orders, open the window, work its filters, context menu and double-click,
 * and then read either the rows shown or the stored values. Orders stored after a fill appear only
 * after a reload or a call for that single row, so the order of storing, opening and filtering
 * decides the expected ids. StatementCounter listens on the window's SQLite connection to tell how
 * often the list was read.
 */
#include "Main/main.h"

#include "Main/MyTranslation.h"
#include "Main/db.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"

#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QTimer>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace {

using main_::MyMainWindow;

// Counts the statements a connection runs that begin with `prefix`.
class StatementCounter {
public:
    // The driver's handle is a variant holding a sqlite3 pointer, so its data is a pointer to that
    // pointer. This needs an open connection of Qt's SQLite driver. A connection has one trace
    // callback, so a second counter on it would replace the first.
    StatementCounter(const QSqlDatabase& db, const QString& prefix)
        : connection(*static_cast<sqlite3* const*>(db.driver()->handle().data()))
        , prefix(prefix.toUtf8())
    {
        sqlite3_trace_v2(connection, SQLITE_TRACE_STMT, &StatementCounter::traced, this);
    }
    // Removes the callback, which holds the address of this object. The counter therefore has to
    // go before the connection is closed.
    ~StatementCounter() { sqlite3_trace_v2(connection, 0, nullptr, nullptr); }
    // A copy would not be the object SQLite calls, and its destructor would end the counting of
    // the original.
    StatementCounter(const StatementCounter&) = delete;
    StatementCounter& operator=(const StatementCounter&) = delete;

    int count() const { return statements; }

private:
    // SQLite hands back the pointer given at registration, here the counter, and for this kind of
    // event the last argument is the statement's text.
    static int traced(unsigned, void* self, void*, void* sql)
    {
        auto* counter = static_cast<StatementCounter*>(self);
        // Compares bytes, so upper and lower case and spacing must match the statement exactly.
        if (QByteArray(static_cast<const char*>(sql)).startsWith(counter->prefix))
            ++counter->statements;
        return 0;
    }

    // Borrowed from the Qt connection and not closed here.
    sqlite3* connection;
    QByteArray prefix;
    int statements = 0;
};

// table() and shown() go through the window, so a test calls openWindow() before using them.
class TranslationsTab : public testenv::TabsFixture {
protected:
    QTableWidget* table() { return window->ui->myTranslationsTableWidget; }
    QList<qint64> shown() { return shownIds(table()); }

    // Asks the database and not the list, so a test can tell a stored change from one that is only
    // displayed. An unset column reads as null, and so does an id without an order.
    QVariant payed(qint64 id)
    {
        QSqlQuery query =
            db::exec_query(QStringLiteral("select payed from translation where id = ?"), {id});
        query.next();
        return query.value(0);
    }
};

// The form starts with the period from 2014-01-01 to 2099-12-31, which leaves out order 1 of 2013
// and takes in order 3, thirty days ahead. After the fill the period is set to the oldest order's
// date and today. The next reload uses it, so the list changes from 2 and 3 to 1 and 2.
TEST_F(TranslationsTab, TheFirstFillUsesTheFormsPeriodAndReloadsNothing)
{
    customer(1);
    const QString later = QDate::currentDate().addDays(30).toString(QStringLiteral("yyyy-MM-dd"));
    translation(1, {{QStringLiteral("start_date"), QStringLiteral("2013-05-01")}});
    translation(2, {{QStringLiteral("start_date"), QStringLiteral("2020-02-02")}});
    translation(3, {{QStringLiteral("start_date"), later}});
    openWindow();

    // The period set after the fill would have listed 1 and dropped 3.
    EXPECT_EQ(shown(), (QList<qint64>{2, 3}));
    EXPECT_EQ(window->ui->startDate->date(), QDate(2013, 5, 1));
    EXPECT_EQ(window->ui->endDate->date(), QDate::currentDate());

    // Emits the signal that pressing Enter in the field sends, which reloads the list.
    window->ui->customerTransFilter->returnPressed();
    EXPECT_EQ(shown(), (QList<qint64>{1, 2}));
}

TEST_F(TranslationsTab, TheFormsFiltersNarrowTheList)
{
    // Order 1 passes every filter below; each other order fails exactly one.
    customer(1, {{QStringLiteral("name"), QStringLiteral("Jan Kowalski")}});
    customer(2, {{QStringLiteral("name"), QStringLiteral("Anna Nowak")}});
    sql("insert into tags (tag) values ('pilne')");
    const QVariantMap passing{
        {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")},
        {QStringLiteral("tag"), QStringLiteral("pilne")},
        {QStringLiteral("payed"), QStringLiteral("TAK")},
    };
    // Copies the passing values and replaces a single one, so when an order is wrongly listed its
    // id names the filter that let it through.
    const auto failing = [&](qint64 id, const char* column, const char* value) {
        QVariantMap columns = passing;
        columns.insert(QString::fromUtf8(column), QString::fromUtf8(value));
        translation(id, columns);
    };
    // Sets neither date nor languages, so for those filters order 1 relies on the values the
    // fixture gives an order.
    translation(1, passing);
    failing(2, "customer_id", "2");
    failing(3, "translation_type", "Pisemne zwykłe");
    failing(4, "tag", "");
    // Order 5 has the wrong source language and order 6 the wrong target language, so each of the
    // two lists is tested by itself.
    failing(5, "translation_comb", "z niemieckiego na polski");
    failing(6, "translation_comb", "z angielskiego na niemiecki");
    failing(7, "payed", "NIE");
    // One day before and one day after the period set below, which checks both of its ends.
    failing(8, "start_date", "2023-12-31");
    failing(9, "start_date", "2025-01-01");
    openWindow();

    auto& ui = *window->ui;
    ui.customerTransFilter->setText(QStringLiteral("Kowal"));
    ui.translationTypeComboBox->setCurrentText(QStringLiteral("Pisemne poświadczone"));
    ui.translationTagComboBox->setCurrentText(QStringLiteral("pilne"));
    ui.sourceLanguageComboBox->setCurrentText(QStringLiteral("angielski"));
    ui.targetLanguageComboBox->setCurrentText(QStringLiteral("polski"));
    ui.paymentStatusComboBox->setCurrentText(QStringLiteral("Opłacone"));
    ui.startDate->setDate(QDate(2024, 1, 1));
    ui.endDate->setDate(QDate(2024, 12, 31));
    // The list is read after this reload, when all the filters are in place.
    ui.customerTransFilter->returnPressed();
    EXPECT_EQ(shown(), QList<qint64>{1});
}

TEST_F(TranslationsTab, TheFilterListsHoldTheStoredLanguagesAndTags)
{
    // Removes the language pairs already stored, so the lists can be compared entry by entry with
    // the rows below.
    sql("delete from languages");
    sql("insert into languages (translation_comb, language_from, language_to) values "
        "('z angielskiego na polski', 'angielski', 'polski'), "
        "('z polskiego na angielski', 'polski', 'angielski'), "
        "('z angielskiego na niemiecki', 'angielski', 'niemiecki'), "
        "('z łacińskiego na włoski', 'łaciński', 'włoski'), "
        "('bez nazw', NULL, '')");
    // A repeated tag and a null one, to show that tags are listed as stored, unlike the languages.
    sql("insert into tags (tag) values ('pilne'), ('pilne'), (NULL)");
    openWindow();

    // Collects the entries in their displayed order, including the heading at index 0 that stands
    // for no filter.
    const auto items = [](const QComboBox* list) {
        QStringList texts;
        for (int i = 0; i < list->count(); ++i)
            texts << list->itemText(i);
        return texts;
    };
    // "angielski" is the source of two pairs but is listed once, and the null and empty names are
    // left out. "łaciński" comes after "polski", so the order is not that of the Polish alphabet.
    EXPECT_EQ(items(window->ui->sourceLanguageComboBox),
              (QStringList{QStringLiteral("Język źródłowy"), QStringLiteral("angielski"),
                           QStringLiteral("polski"), QStringLiteral("łaciński")}));
    EXPECT_EQ(items(window->ui->targetLanguageComboBox),
              (QStringList{QStringLiteral("Język docelowy"), QStringLiteral("angielski"),
                           QStringLiteral("niemiecki"), QStringLiteral("polski"),
                           QStringLiteral("włoski")}));
    // Both "pilne" entries stay, and the null tag becomes an empty entry.
    EXPECT_EQ(items(window->ui->translationTagComboBox),
              (QStringList{QStringLiteral("Klasyfikacja własna"), QStringLiteral("pilne"),
                           QStringLiteral("pilne"), QString()}));
    // Without orders the period stays as the form has it.
    EXPECT_EQ(window->ui->startDate->date(), QDate(2014, 1, 1));
    EXPECT_EQ(window->ui->endDate->date(), QDate(2099, 12, 31));
}

TEST_F(TranslationsTab, TheLimitKeepsTheNewestOrders)
{
    customer(1);
    for (qint64 id = 1; id <= 5; ++id)
        translation(id);
    // Stored before the window opens, so the first fill is already limited: of the orders 1 to 5
    // it keeps the last three.
    sql("update translator set limit_records = '3'");
    openWindow();
    EXPECT_EQ(shown(), (QList<qint64>{3, 4, 5}));

    // None of these texts is a whole number, so the limit falls back to 2000 in each case.
    for (const char* text : {"abc", "", "2.5"}) {
        SCOPED_TRACE(text);
        window->limit = QString::fromUtf8(text);
        EXPECT_EQ(window->limitRecords(), 2000);
    }
    // Zero is a valid number and is not replaced by the fallback, so the list becomes empty.
    window->limit = QStringLiteral("0");
    window->filterTranslationsTab();
    EXPECT_EQ(shown(), QList<qint64>{});
}

TEST_F(TranslationsTab, ResetPutsEveryFilterBackAndReloads)
{
    customer(1);
    translation(1, {{QStringLiteral("payed"), QStringLiteral("TAK")}});
    // Lies before 2014, so it is outside the period the form starts with but inside the one set
    // after the first fill.
    translation(2, {{QStringLiteral("start_date"), QStringLiteral("2013-01-01")}});
    openWindow();
    auto& ui = *window->ui;
    ui.customerTransFilter->setText(QStringLiteral("nic takiego"));
    ui.paymentStatusComboBox->setCurrentIndex(2);
    ui.translationTypeComboBox->setCurrentIndex(1);
    ui.sourceLanguageComboBox->setCurrentIndex(1);
    ui.endDate->setDate(QDate(2030, 1, 1));
    ui.customerTransFilter->returnPressed();
    // The filters must hide everything first, or the rows after the reset would prove nothing.
    ASSERT_EQ(shown(), QList<qint64>{});

    // Resetting every filter at once reloads the list once, not once per filter.
    const StatementCounter lists(*window->db, register_::TRANSLATIONS_SELECT());
    ui.clearFiltersButton->click();
    EXPECT_EQ(lists.count(), 1);
    EXPECT_EQ(ui.customerTransFilter->text(), QString());
    for (const QComboBox* list :
         {ui.translationTypeComboBox, ui.translationTagComboBox, ui.sourceLanguageComboBox,
          ui.targetLanguageComboBox, ui.paymentStatusComboBox})
        EXPECT_EQ(list->currentIndex(), 0);
    // The dates return to those the form starts with and not to the period found at the first
    // fill, which is why order 2 is missing from the list below.
    EXPECT_EQ(ui.startDate->date(), QDate(2014, 1, 1));
    EXPECT_EQ(ui.endDate->date(), QDate(2099, 12, 31));
    EXPECT_EQ(shown(), QList<qint64>{1});

    // With nothing to change it still reloads.
    translation(3);
    ui.clearFiltersButton->click();
    EXPECT_EQ(shown(), (QList<qint64>{1, 3}));
}

TEST_F(TranslationsTab, SelectedIdsAreDistinctPerRow)
{
    customer(1);
    for (qint64 id = 1; id <= 4; ++id)
        translation(id);
    openWindow();
    QTableWidget* list = table();
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Selecting column by column makes the ids come up as row 0, 1, 2, 0, 1, 2 and so on. Repeats
    // are thus never next to each other, and removing only adjacent ones would not be enough.
    for (int column = 0; column < list->columnCount(); ++column)
        for (int row = 0; row < 3; ++row)
            list->item(row, column)->setSelected(true);
    QStringList ids = window->getSelectedTranslations();
    // Both lists are sorted because the test sets no rule for the order of the ids.
    ids.sort();
    QStringList expected;
    for (int row = 0; row < 3; ++row)
        expected << cell(list, row, 0)->getID().toString();
    expected.sort();
    EXPECT_EQ(ids, expected);

    // Two cells of one row, neither in the first column, must still give one id.
    list->clearSelection();
    list->item(1, 2)->setSelected(true);
    list->item(1, 5)->setSelected(true);
    EXPECT_EQ(window->getSelectedTranslations(), QStringList{cell(list, 1, 0)->getID().toString()});
}

TEST_F(TranslationsTab, TheMenuMarksTheSelectedOrdersPaidAndRewritesOnlyTheirRows)
{
    customer(1);
    translation(1, {{QStringLiteral("final_price"), QStringLiteral("120.0")},
                    {QStringLiteral("payed"), QStringLiteral("NIE")},
                    {QStringLiteral("translation_type"), QStringLiteral("Pisemne poświadczone")},
                    {QStringLiteral("skorvenal_id"), QStringLiteral("1/2024")}});
    // Orders 2 and 3 have no payment status at all, and the filter for unpaid orders lists them
    // too.
    translation(2, {{QStringLiteral("final_price"), QStringLiteral("7")}});
    translation(3, {{QStringLiteral("final_price"), QStringLiteral("5")}});
    openWindow();
    auto& ui = *window->ui;
    ui.paymentStatusComboBox->setCurrentIndex(2); // "Nieopłacone"
    QTableWidget* list = table();
    list->setSelectionMode(QAbstractItemView::MultiSelection);
    // Selects two cells in each of the rows of orders 1 and 2, so an order could be handled twice.
    // Order 3 stays unselected to show that other rows are left alone.
    for (int row = 0; row < list->rowCount(); ++row) {
        if (cell(list, row, 0)->getID().toLongLong() != 3) {
            list->item(row, 0)->setSelected(true);
            list->item(row, 4)->setSelected(true);
        }
    }

    // Through the menu as a right-click runs it.
    QTimer::singleShot(0, [] {
        // Runs while showTranslationsMenu() below is waiting in the open menu, so it has to be
        // scheduled before that call.
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // A failed assertion here leaves only this lambda, and the test itself goes on.
        ASSERT_NE(menu, nullptr);
        const QList<QAction*> actions = menu->actions();
        menu->close(); // first, so that no failed check leaves the test waiting
        ASSERT_EQ(actions.size(), 4);
        EXPECT_EQ(actions[0]->text(), QStringLiteral("Oznacz jako zapłacone"));
        EXPECT_EQ(actions[1]->text(), QStringLiteral("Oznacz jako niezapłacone"));
        EXPECT_TRUE(actions[2]->isSeparator());
        EXPECT_EQ(actions[3]->text(), QStringLiteral("Otwórz"));
        actions[0]->trigger();
    });
    window->showTranslationsMenu(QPoint(5, 5));

    // The stored values are checked first and the displayed ones after them, since either could
    // change without the other.
    EXPECT_EQ(payed(1), QVariant(QStringLiteral("TAK")));
    EXPECT_EQ(payed(2), QVariant(QStringLiteral("TAK")));
    EXPECT_TRUE(payed(3).isNull());
    // Still listed under "Nieopłacone" until the next reload.
    EXPECT_EQ(shown(), (QList<qint64>{1, 2, 3}));
    // Column 7 shows the price with two decimals and a comma, followed by "(brak)" while the order
    // is unpaid. Orders 1 and 2 have lost that mark and order 3 has kept it.
    EXPECT_EQ(rowTexts(list, 1)[7], QStringLiteral("120,00 PLN"));
    EXPECT_EQ(rowTexts(list, 2)[7], QStringLiteral("7,00 PLN"));
    EXPECT_EQ(rowTexts(list, 3)[7], QStringLiteral("5,00 PLN  (brak)"));

    // The menu belongs to the caller, hence the smart pointer. Orders 1 and 2 are still selected
    // after their rows were rewritten, so the second action applies to them without a new
    // selection.
    const std::unique_ptr<QMenu> menu(window->translationsMenu());
    menu->actions()[1]->trigger();
    EXPECT_EQ(payed(1), QVariant(QStringLiteral("NIE")));
    EXPECT_EQ(rowTexts(list, 1)[7], QStringLiteral("120,00 PLN  (brak)"));
}

TEST_F(TranslationsTab, WithoutASelectionNoMenuOpens)
{
    customer(1);
    translation(1);
    openWindow();
    window->showTranslationsMenu(QPoint(5, 5)); // would wait for a click if it opened
    // Checks both that no menu is open and that none was created and left behind as a child of the
    // window.
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
    EXPECT_TRUE(window->findChildren<QMenu*>().isEmpty());
}

TEST_F(TranslationsTab, AFailedPaidUpdateIsShownAndRewritesNothing)
{
    customer(1);
    translation(1, {{QStringLiteral("payed"), QStringLiteral("NIE")}});
    // Makes the database refuse any change of `payed` with a message of its own, which can then be
    // looked for in the box.
    sql("create trigger keep_paid before update of payed on translation "
        "begin select raise(abort, 'zablokowane'); end");
    openWindow();
    testenv::MessageRecorder boxes;
    // Takes the ids directly, so no selection is needed.
    window->setTranslationsPaid({QStringLiteral("1")}, true);
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Błąd"));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("zablokowane")));
    // The row still shows the order as unpaid: it is not rewritten when the update fails.
    EXPECT_EQ(rowTexts(table(), 1)[7], QStringLiteral("0,00 PLN  (brak)"));
}

TEST_F(TranslationsTab, OneRowIsInsertedOrRewrittenWithoutAReload)
{
    customer(1);
    translation(1, {{QStringLiteral("document_type"), QStringLiteral("stary")}});
    translation(2);
    openWindow();
    // Neither order has this type, yet the assertion finds both, so choosing a type does not
    // reload the list by itself.
    window->ui->translationTypeComboBox->setCurrentText(QStringLiteral("Pisemne zwykłe"));
    ASSERT_EQ(shown(), (QList<qint64>{1, 2}));

    // Listed at once though it matches no filter.
    translation(3, {{QStringLiteral("translation_type"), QStringLiteral("Odmowa")},
                    {QStringLiteral("document_type"), QString(70, u'd')}});
    window->insertToTranslationTab(3);
    EXPECT_EQ(shown(), (QList<qint64>{1, 2, 3}));
    const auto row3 = MyMainWindow::findTableRow(table(), 3);
    ASSERT_TRUE(row3);
    // Remembers the height the insertion gave the row; fitting it again with Qt must change
    // nothing, even with the long document type.
    const int height = table()->rowHeight(*row3);
    table()->resizeRowToContents(*row3);
    EXPECT_EQ(table()->rowHeight(*row3), height);

    // An id without an order, and then an order whose customer does not exist, must both leave the
    // list as it was.
    window->insertToTranslationTab(42); // no such order
    translation(4, {{QStringLiteral("customer_id"), 99}});
    window->insertToTranslationTab(4); // its customer is gone
    EXPECT_EQ(shown(), (QList<qint64>{1, 2, 3}));

    // The new type does not match the chosen filter either, but a rewritten row stays in the list
    // until a reload.
    sql("update translation set document_type = 'nowy', translation_type = 'Odmowa' where id = 1");
    // The id is given as text here and as a number further down, and both must find the same row.
    window->updateTranslationTab(QStringLiteral("1"));
    EXPECT_EQ(rowTexts(table(), 1)[8], QStringLiteral("nowy"));
    sql("update translation set document_type = 'nowszy' where id = 1");
    window->updateTranslationTab(1);
    EXPECT_EQ(rowTexts(table(), 1)[8], QStringLiteral("nowszy"));
    // The rewritten cells must carry the record id again, also beyond the first column, because a
    // selection can start in any of them.
    EXPECT_EQ(cell(table(), *MyMainWindow::findTableRow(table(), 1), 3)->getID(),
              QVariant(qint64(1)));

    // Updating an order that is stored but not listed must not add a row for it.
    translation(5);
    window->updateTranslationTab(5); // not shown: stays out
    EXPECT_EQ(shown(), (QList<qint64>{1, 2, 3}));
}

TEST_F(TranslationsTab, ADoubleClickOpensTheFirstSelectedOrder)
{
    customer(1);
    translation(1);
    translation(2);
    openWindow();
    QTableWidget* list = table();
    const int row = *MyMainWindow::findTableRow(list, 2);
    // Makes the cell current and thereby selects it; the command goes by this selection.
    list->setCurrentCell(row, 3);
    EXPECT_EQ(main_::first_selected_id(list), QVariant(qint64(2)));
    // Emits the signal directly, as a double-click on the cell would.
    list->itemDoubleClicked(list->item(row, 3));

    ASSERT_EQ(window->trans_ui_list.size(), 1u);
    // The list holds its windows by a more general type, so the cast also checks that an order's
    // window was opened and not another kind.
    const auto* opened =
        dynamic_cast<const MyTranslation::MyTranslation*>(window->trans_ui_list[0].get());
    ASSERT_NE(opened, nullptr);
    EXPECT_EQ(opened->item_id, 2);
    EXPECT_EQ(opened->trans_ui->ID->text(), QStringLiteral("2"));

    // The signal still names a cell, but with nothing selected no second window opens: the
    // selection decides and not the clicked cell.
    list->clearSelection();
    list->itemDoubleClicked(list->item(row, 3));
    EXPECT_EQ(window->trans_ui_list.size(), 1u);
}

} // namespace
