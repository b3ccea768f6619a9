/*
 * Exercises the window that keeps the language pairs and their default prices, over a test
 * database and a real main window. Tests put rows into the table with SQL, open the window, work
 * its widgets, and compare three things: the stored row, the shown table and the source language
 * filter of the main window. These are refreshed at different times, so many tests change the
 * database behind the window's back to see which of them is read again. Errors from the database
 * are made with triggers and caught by the message recorder.
 */
#include "Main/MyLanguages.h"

#include "Main/utils.h"

#include "support/gui/main_tabs_fixture.h"
#include "support/gui/messagerecorder.h"
#include "support/qtprint.h"

#include "support/gui/lists.h"
#include "ui_jezyki.h"
#include "ui_wiklor.h"

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;

const QString ENGLISH = QStringLiteral("z angielskiego na polski");
const QString TO_ENGLISH = QStringLiteral("z polskiego na angielski");

class LanguagesWindow : public testenv::TabsFixture {
protected:
    // Builds the main window on the first call and hands it the languages window, replacing any
    // earlier one. Rows inserted before this call are in the first listing; later ones appear only
    // when the window reads the table again.
    MyLanguages::MyLanguages& open()
    {
        if (!window)
            openWindow();
        window->languagesSettings = std::make_unique<MyLanguages::MyLanguages>(window.get());
        return *window->languagesSettings;
    }

    // Usable only after open(), as it goes through the window stored there.
    Ui_languagesWidget& ui() { return *window->languagesSettings->languages_ui; }

    // Pair name and six prices of every row, as the table shows them.
    QList<QStringList> shownRows()
    {
        QList<QStringList> rows;
        const QTableWidget* table = ui().priceTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            QStringList texts;
            for (int column = 0; column < table->columnCount(); ++column) {
                texts << cell(table, row, column)->fullText();
                // The ID of every cell has to be the pair name from the first column, so that a
                // click in any column leads to the right pair.
                EXPECT_EQ(cell(table, row, column)->getID(), cell(table, row, 0)->fullText());
            }
            rows << texts;
        }
        return rows;
    }

    // The three prices that the window fills in itself when the languages change; the other three
    // are left to the user.
    QStringList sworn()
    {
        return {ui().govWrittenPrice->text(), ui().govOralPrice->text(),
                ui().authorizationPrice->text()};
    }

    // Each of the two changes makes the window work out the sworn prices again. Call this before
    // type(), or the typed ones are overwritten. A text that a combo box does not list would leave
    // it unchanged, which the two assertions catch.
    void choose(const QString& source, const QString& target)
    {
        ui().fromLanguageComboBox->setCurrentText(source);
        ui().toLanguageComboBox->setCurrentText(target);
        ASSERT_EQ(ui().fromLanguageComboBox->currentText(), source);
        ASSERT_EQ(ui().toLanguageComboBox->currentText(), target);
    }

    void type(const QStringList& prices)
    {
        // Same order as the table's columns, with the authorization before the copy. The database
        // has these two the other way round, so the lists given to type() and those returned by
        // stored() differ there. Six entries are expected.
        QLineEdit* fields[] = {ui().govWrittenPrice, ui().govOralPrice,       ui().comWrittenPrice,
                               ui().comOralPrice,    ui().authorizationPrice, ui().copyPrice};
        for (int i = 0; i < 6; ++i)
            fields[i]->setText(prices[i]);
    }

    QStringList fields()
    {
        // Same order as type(), so what was typed and what is shown can be compared directly.
        return {ui().govWrittenPrice->text(),    ui().govOralPrice->text(),
                ui().comWrittenPrice->text(),    ui().comOralPrice->text(),
                ui().authorizationPrice->text(), ui().copyPrice->text()};
    }

    void doubleClick(const QString& name)
    {
        QTableWidget* table = ui().priceTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            if (cell(table, row, 0)->fullText() == name) {
                // The cell is made current first because loadPrices() takes no argument and has to
                // find the pair through the table. The signal is then emitted by hand, which needs
                // no mouse position.
                table->setCurrentCell(row, 2);
                Q_EMIT table->itemDoubleClicked(table->item(row, 2));
                return;
            }
        }
        FAIL() << "no row " << name.toStdString();
    }

    void select(const QString& name)
    {
        QTableWidget* table = ui().priceTableWidget;
        for (int row = 0; row < table->rowCount(); ++row) {
            // Column 1 is a price, not the name, so deleting from here also shows that the pair is
            // found from any cell of its row.
            if (cell(table, row, 0)->fullText() == name)
                return table->setCurrentCell(row, 1);
        }
        FAIL() << "no row " << name.toStdString();
    }

    // Every column of a stored pair, in stored order; empty when it is gone.
    QVariantList stored(const QString& name)
    {
        // Columns come in table order: name, two government prices, two commercial ones, copy,
        // authorization, then both languages. An empty list means that there is no such pair.
        QSqlQuery query;
        query.prepare(QStringLiteral("select * from languages where translation_comb=?"));
        query.addBindValue(name);
        query.exec();
        QVariantList row;
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                row << query.value(i);
        }
        return row;
    }

    // The list in the main window, not in the languages window. It tells whether a change here was
    // passed on to the order filters.
    QStringList sourceFilters() { return itemsOf(window->ui->sourceLanguageComboBox); }

    testenv::MessageRecorder boxes;
};

TEST_F(LanguagesWindow, ANewDatabaseListsItsTwoSeededPairsWithEmptyFields)
{
    MyLanguages::MyLanguages& languages = open();
    EXPECT_TRUE(languages.isVisible());
    EXPECT_EQ(languages.windowTitle(), QStringLiteral("Języki tłumaczeń"));
    EXPECT_EQ(ui().fromLanguageComboBox->currentText(), QStringLiteral("albański"));
    EXPECT_EQ(ui().toLanguageComboBox->currentText(), QStringLiteral("albański"));
    EXPECT_EQ(itemsOf(ui().fromLanguageComboBox), utils::languages());
    EXPECT_EQ(itemsOf(ui().toLanguageComboBox), utils::languages());
    // Both lists start on the same language, and a pair without Polish gets no sworn prices, so
    // all six fields are empty.
    EXPECT_EQ(fields(), QStringList(6, QString()));

    QList<QStringList> rows = shownRows();
    // Sorted because the order of the rows is not the subject here; both seeded names are equally
    // long, and the window orders by length.
    std::sort(rows.begin(), rows.end());
    // The authorization is half of the written government price, without rounding up: 57.65 / 2 =
    // 28.825 is shown as 28.82, and 44.07 / 2 = 22.035 as 22.03.
    EXPECT_EQ(rows, (QList<QStringList>{
                        {ENGLISH, "44.07", "74.94", "40", "90", "22.03", "5"},
                        {TO_ENGLISH, "57.65", "74.94", "40", "90", "28.82", "5"},
                    }));
    QStringList headers;
    for (int column = 0; column < ui().priceTableWidget->columnCount(); ++column)
        headers << ui().priceTableWidget->horizontalHeaderItem(column)->text();
    EXPECT_EQ(headers,
              (QStringList{"Kombinacja języków", "Pisemne\norgany rządowe", "Ustne\norgany rządowe",
                           "Pisemne\nklienci komercyjni", "Ustne\nklienci komercyjni",
                           "Poświadczenie\nklienci komercyjni", "Kopia"}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, ListsTheShortestNameFirst)
{
    sql("insert into languages (translation_comb) values ('z greki starożytnej na polski')");
    sql("insert into languages (translation_comb) values ('z dari na polski')");
    open();
    QStringList names;
    for (const QStringList& row : shownRows())
        names << row[0];
    // The names have 16, 24, 24 and 29 characters. The two of 24 are tied, so only the ends are
    // checked. Sorted by alphabet, "z angielskiego na polski" would come first instead.
    ASSERT_EQ(names.size(), 4);
    EXPECT_EQ(names.first(), QStringLiteral("z dari na polski"));
    EXPECT_EQ(names.last(), QStringLiteral("z greki starożytnej na polski"));
}

TEST_F(LanguagesWindow, TheSwornPricesFollowTheChosenLanguages)
{
    open();
    // Only the commercial and copy prices get values; each case below checks that they survive the
    // change of languages.
    type({"", "", "50", "100", "", "6"});
    // One side has to be Polish and the other not; otherwise the three fields are cleared. Such
    // cases come right after ones with prices, so values left over from the previous pair would be
    // noticed. The amounts depend on the other language and on the direction.
    const struct {
        const char* source;
        const char* target;
        QStringList sworn;
    } cases[] = {
        {"polski", "angielski", {"57.65", "74.94", "28.82"}},
        {"niemiecki", "francuski", {"", "", ""}},
        {"dari", "polski", {"64.44", "122.68", "32.22"}},
        {"polski", "greka starożytna", {"67.82", "88.17", "33.91"}},
        {"polski", "polski", {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        choose(QString::fromUtf8(c.source), QString::fromUtf8(c.target));
        EXPECT_EQ(sworn(), c.sworn);
        EXPECT_EQ(ui().comWrittenPrice->text(), QStringLiteral("50"));
        EXPECT_EQ(ui().comOralPrice->text(), QStringLiteral("100"));
        EXPECT_EQ(ui().copyPrice->text(), QStringLiteral("6"));
    }
}

TEST_F(LanguagesWindow, ANewPairIsInsertedAsTypedAndRefreshesTheFilters)
{
    open();
    // Makes sure that the filter lacks the language beforehand, or finding it later would prove
    // nothing.
    ASSERT_FALSE(sourceFilters().contains(QStringLiteral("niemiecki")));
    choose(QStringLiteral("niemiecki"), QStringLiteral("polski"));
    // Typed after the languages are chosen, because that choice fills the sworn prices. The values
    // show that nothing is parsed or trimmed: a decimal comma, blanks around a number and plain
    // letters are stored as they stand.
    type({"12,5", " 80 ", "abc", "", "23.75", ""});
    ui().addButton->click();

    // Copy comes before authorization here, so the empty copy precedes "23.75"; in the shown row
    // below it is the other way round.
    EXPECT_EQ(stored(QStringLiteral("z niemieckiego na polski")),
              (QVariantList{"z niemieckiego na polski", "12,5", " 80 ", "abc", "", "", "23.75",
                            "niemiecki", "polski"}));
    EXPECT_TRUE(sourceFilters().contains(QStringLiteral("niemiecki")));
    EXPECT_TRUE(shownRows().contains(
        QStringList{"z niemieckiego na polski", "12,5", " 80 ", "abc", "", "23.75", ""}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, AStoredPairGetsItsNewPricesAndLeavesTheFilters)
{
    open();
    // A pair written behind the window's back shows in the filters only
    // once they are refilled.
    sql("insert into languages (translation_comb, language_from, language_to) values "
        "('z hebrajskiego na polski', 'hebrajski', 'polski')");
    // This pair is already stored, so the same button updates it instead of inserting a second
    // row.
    choose(QStringLiteral("angielski"), QStringLiteral("polski"));
    type({"1", "2", "3", "4", "5", "6"});
    ui().addButton->click();

    // The typed 5 and 6 are authorization and copy, and are stored as 6, 5 in column order.
    EXPECT_EQ(stored(ENGLISH),
              (QVariantList{ENGLISH, "1", "2", "3", "4", "6", "5", "angielski", "polski"}));
    // Hebrew is still absent from the filter, so an update did not refill it, while the table
    // below shows the new row and so was read again.
    EXPECT_FALSE(sourceFilters().contains(QStringLiteral("hebrajski")));
    EXPECT_TRUE(shownRows().contains(QStringList{ENGLISH, "1", "2", "3", "4", "5", "6"}));
    EXPECT_TRUE(
        shownRows().contains(QStringList{"z hebrajskiego na polski", "", "", "", "", "", ""}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, LoadingAPairShowsItsLanguagesAndStoredPrices)
{
    // The language columns are left out, so the window has to get both languages from the name of
    // the pair. That includes turning inflected forms back into list entries: "grekę starożytną"
    // becomes "greka starożytna".
    sql("insert into languages (translation_comb, gov_written_price, gov_oral_price, "
        "com_written_price, com_oral_price, copy_price, authorization_price) values "
        "('z dari na polski', '70', '130', '60', '110', '8', '35'), "
        "('z polskiego na grekę starożytną', '99', NULL, '', '1', '2', '3')");
    open();
    doubleClick(QStringLiteral("z dari na polski"));
    EXPECT_EQ(ui().fromLanguageComboBox->currentText(), QStringLiteral("dari"));
    EXPECT_EQ(ui().toLanguageComboBox->currentText(), QStringLiteral("polski"));
    // Stored prices win over the ones that choosing the languages fills in: 70 stays and is not
    // replaced by 64.44. They therefore have to be written to the fields after the languages are
    // set.
    EXPECT_EQ(fields(), (QStringList{"70", "130", "60", "110", "35", "8"}));

    doubleClick(QStringLiteral("z polskiego na grekę starożytną"));
    EXPECT_EQ(ui().fromLanguageComboBox->currentText(), QStringLiteral("polski"));
    EXPECT_EQ(ui().toLanguageComboBox->currentText(), QStringLiteral("greka starożytna"));
    // NULL and an empty text both leave an empty field, so neither the previous pair's 130 nor the
    // default 88.17 remains for the oral price.
    EXPECT_EQ(fields(), (QStringList{"99", "", "", "1", "3", "2"}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, LoadingAPairThatIsGoneOrANameNotFormedChangesLittle)
{
    sql("insert into languages (translation_comb, gov_written_price) values ('łacina', '9')");
    open();
    choose(QStringLiteral("czeski"), QStringLiteral("polski"));
    ui().copyPrice->setText(QStringLiteral("7"));
    // Deleted behind the window's back, so the row is still in the table and can be
    // double-clicked, but the database no longer has it. Loading then leaves the languages and the
    // fields alone.
    sql("delete from languages where translation_comb = ?", {ENGLISH});
    doubleClick(ENGLISH);
    EXPECT_EQ(ui().fromLanguageComboBox->currentText(), QStringLiteral("czeski"));
    EXPECT_EQ(ui().copyPrice->text(), QStringLiteral("7"));

    // Neither word of it is a listed language: only the prices change.
    doubleClick(QStringLiteral("łacina"));
    EXPECT_EQ(ui().fromLanguageComboBox->currentText(), QStringLiteral("czeski"));
    EXPECT_EQ(ui().toLanguageComboBox->currentText(), QStringLiteral("polski"));
    // The 7 typed as the copy price is gone: all six fields take the stored values, and the
    // missing ones become empty.
    EXPECT_EQ(fields(), (QStringList{"9", "", "", "", "", ""}));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, DeletingAsksNothingAndKeepsOrdersPricesAndFilters)
{
    // A customer's own price for the same pair, which has to survive when the pair is deleted.
    insert("prices", 1, {{"customer_id", 1}, {"languages_comb", ENGLISH}, {"gov_written", "60"}});
    open();
    const QStringList filters = sourceFilters();
    select(ENGLISH);
    ui().delButton->click();

    EXPECT_TRUE(stored(ENGLISH).isEmpty());
    EXPECT_FALSE(stored(TO_ENGLISH).isEmpty());
    ASSERT_EQ(shownRows().size(), 1);
    EXPECT_EQ(shownRows()[0][0], TO_ENGLISH);
    // The filter still offers the language of the deleted pair; deleting refills the table but not
    // the filter.
    EXPECT_EQ(sourceFilters(), filters);
    // A query built from a text runs at once, so next() goes straight to the single row of the
    // count.
    QSqlQuery prices(QStringLiteral("select count(*) from prices"));
    prices.next();
    EXPECT_EQ(prices.value(0), 1);
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, WithoutASelectedCellDeleteAndLoadDoNothing)
{
    open();
    ui().priceTableWidget->clearSelection();
    // A value that a load would overwrite, so an unwanted one can be seen.
    ui().copyPrice->setText(QStringLiteral("7"));
    ui().delButton->click();
    // Called directly, because a double click needs a cell and would select one.
    window->languagesSettings->loadPrices();
    EXPECT_EQ(shownRows().size(), 2);
    EXPECT_EQ(ui().copyPrice->text(), QStringLiteral("7"));
    EXPECT_TRUE(boxes.lines().isEmpty());
}

TEST_F(LanguagesWindow, RefusedStatementsAreShownAndTheWindowGoesOn)
{
    open();
    // The trigger makes SQLite refuse the insert, and its message comes back as the text of the
    // error box.
    sql("create trigger no_insert before insert on languages begin "
        "select raise(abort, 'brak miejsca'); end");
    sql("create trigger no_delete before delete on languages begin "
        "select raise(abort, 'zablokowane'); end");
    choose(QStringLiteral("czeski"), QStringLiteral("polski"));
    ui().addButton->click();
    // The filters are refilled all the same.
    EXPECT_TRUE(sourceFilters().contains(QStringLiteral("angielski")));

    // Removed so that the next pair can be inserted here; the trigger against deleting stays for
    // the second half.
    sql("drop trigger no_insert");
    sql("insert into languages (translation_comb) values ('z dari na polski')");
    select(ENGLISH);
    ui().delButton->click();

    // One box for each refused statement, in the order they were tried, each with the trigger's
    // own message after the title.
    EXPECT_EQ(boxes.lines(), (QStringList{"Błąd: brak miejsca", "Błąd: zablokowane"}));
    EXPECT_TRUE(stored(QStringLiteral("z czeskiego na polski")).isEmpty());
    EXPECT_FALSE(stored(ENGLISH).isEmpty());
    // Refilled after the refused deletion: the pair added meanwhile shows.
    EXPECT_EQ(shownRows().size(), 3);
}

TEST_F(LanguagesWindow, ThePairsFitTheWindowWithOnlyTheLastColumnTakingTheRoomLeft)
{
    open();
    const QTableWidget* table = ui().priceTableWidget;
    // Handling events once may post new ones, as when a layout changes the size of a header, so a
    // few rounds are run before anything is measured.
    const auto expectFitted = [&] {
        for (int pass = 0; pass < 3; ++pass) {
            QApplication::processEvents();
            QCoreApplication::sendPostedEvents();
        }
        ASSERT_TRUE(table->isVisible());
        EXPECT_FALSE(table->horizontalScrollBar()->isVisible());
        // A maximum of 0 means that the columns fit, which a hidden scroll bar alone would not
        // prove.
        EXPECT_EQ(table->horizontalScrollBar()->maximum(), 0);
        const QHeaderView* header = table->horizontalHeader();
        // The last column takes up the spare width, and the others stay adjustable by hand.
        for (int column = 0; column < table->columnCount(); ++column)
            EXPECT_EQ(header->sectionResizeMode(column), column == table->columnCount() - 1
                                                             ? QHeaderView::Stretch
                                                             : QHeaderView::Interactive)
                << "column " << column;
    };
    expectFitted();
    choose(QStringLiteral("niemiecki"), QStringLiteral("polski"));
    type({"12,5", "80", "100", "120", "23.75", "5"});
    ui().addButton->click();
    // Checked again after an insert, because the table is refilled then and the widths have to fit
    // the new contents as well.
    expectFitted();
}

} // namespace
