/*
 * Clicks the save button of translation windows and checks what follows: the message boxes shown,
 * the row in the translation table and the register counter in the translator table. The fixture
 * starts that counter at 7 in 2024, so the first certified order a test saves is expected to
 * become 7/2024. A test opens a window, edits its form, saves, and then compares the box lines,
 * the form and the database. The later tests add outside interference: refusing triggers, a
 * limited file size, changes written behind an open window, and two windows on one order. The last
 * fixture has child processes killed while they save and reads the database file afterwards.
 */
#include "Main/MyTranslation.h"

#include "Main/QTWI.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/main.h"

#include "support/childprocess.h"
#include "support/filesizelimit.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/translation_window_fixture.h"
#include "support/qtprint.h"

#include "Main/gui/matplotWidgetFile.h"

#include "ui_wiklor.h"

#include <QRandomGenerator>
#include <QSqlQuery>
#include <QSqlRecord>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>

namespace {

using main_::MyMainWindow;
using testenv::ENGLISH;
using testenv::storedOrder;

// Expected lines consist of a title, a colon and the text. This one stands for an insert, the next
// for an update, so comparing with them also tells which of the two a save did.
const QString SAVED = QStringLiteral("Sukces: Tłumaczenie zostało zapisane w bazie danych.");
const QString UPDATED = QStringLiteral("Sukces: Dane tłumaczenia zostały uaktualnione");
const QString ORDINARY_NUMBERED = QStringLiteral(
    "Uwaga!: Tłumaczenie zwykłe z wypełnionym numerem wendolium. Numer wendolium nie zostanie "
    "usunięty automatycznie, ale można usunąć go ręcznie.");

// Saving from translation windows, with the register counter at 7 in 2024.
class SavingTranslation : public testenv::TranslationWindow {
protected:
    // The base SetUp comes first because the customer and the counter are written into what it
    // prepares. Customer 1 is the one that the order in openFilled() is for.
    void SetUp() override
    {
        TranslationWindow::SetUp();
        customer(1, {{"name", "Anna"}, {"city", "Kraków"}});
        sql("update translator set current_repository_number = 7, current_year = 2024");
    }

    // A new order that passes every check of a certified written one.
    MyTranslation::MyTranslation& openFilled(const QString& type = "Pisemne poświadczone")
    {
        // The window has to be opened before the form is filled, since ui() means the window
        // opened last.
        MyTranslation::MyTranslation& opened = open();
        pick(ui().translationTypeComboBox, type);
        // The numbers agree with each other: 2 pages at 50 make the final price of 100.
        ui().pagesCount->setText(QStringLiteral("2"));
        ui().pagePrice->setText(QStringLiteral("50"));
        ui().finalPrice->setText(QStringLiteral("100"));
        ui().documentType->setText(QStringLiteral("Akt urodzenia"));
        ui().documentCreator->setText(QStringLiteral("USC Kraków"));
        ui().notes->setPlainText(QStringLiteral("Stan dobry"));
        return opened;
    }

    // Saves, recording the boxes shown, and returns their lines.
    QStringList save()
    {
        // The recorder must exist before the click, because the boxes come up while the click is
        // being handled.
        testenv::MessageRecorder boxes;
        ui().saveTranslationButton->click();
        // A box waits for the user, and a transaction left open behind it would hold its lock on
        // the database for as long as that takes. Each box must therefore come before the
        // transaction or after its end.
        for (const auto& box : boxes.boxes())
            EXPECT_FALSE(box.during_transaction) << box.text.toStdString();
        return boxes.lines();
    }

    // The stored columns of an order, through the window's connection.
    QVariantMap row(qint64 id, const QString& columns)
    {
        // Column names cannot be bound as SQL parameters, so they are put into the text, while the
        // id is bound. Expressions with an alias work too, and the alias becomes the key in the
        // map.
        QSqlQuery query = db::exec_query(
            QStringLiteral("select %1 from translation where id=?").arg(columns), {id});
        // If there is no such order the map stays empty, and a comparison with expected columns
        // fails instead of reading a missing record.
        QVariantMap values;
        if (query.next()) {
            for (int i = 0; i < query.record().count(); ++i)
                values.insert(query.record().fieldName(i), query.value(i));
        }
        return values;
    }

    // An aggregate without grouping gives one row even for an empty table, so next() needs no
    // check.
    int count()
    {
        QSqlQuery query = db::exec_query(QStringLiteral("select count(*) from translation"));
        query.next();
        return query.value(0).toInt();
    }

    // The number that the next certified order will get, not the last one given: 7 before the
    // first such save, 8 after it.
    qint64 counter() { return translator("current_repository_number").toLongLong(); }
};

// Each case opens a new window with a form that would pass, spoils it with one edit and expects a
// single box. As no case may write, the count has to stay 0 through the whole loop without any
// cleaning up.
TEST_F(SavingTranslation, EachFailedCheckIsShownAndNothingIsWritten)
{
    // Makes the translator a VAT payer, without which the rate is not checked, as the next test
    // shows with the rate "zw".
    sql("update translator set using_VAT = 'tak'");
    using Edit = std::function<void(Ui_translationWidget&)>;
    // Changes the type once the form is complete, so that the empty notes are all that this type
    // can be refused for.
    const auto certification = [](Ui_translationWidget& ui) {
        ui.translationTypeComboBox->setCurrentText(QStringLiteral("Poświadczenie"));
    };
    // The messages are UTF-8 literals, hence the fromUtf8() where they are compared. The
    // std::function gives the generic lambdas of the table one common type.
    const struct {
        const char* message;
        Edit edit;
    } cases[] = {
        {"Wybierz zleceniodawcę!", [](auto& ui) { ui.customerComboBox->clear(); }},
        {"Wpisz cenę końcową!", [](auto& ui) { ui.finalPrice->clear(); }},
        {"Płatnik VAT musi podać stawkę VAT - liczbę od 0 do 99.",
         [](auto& ui) { ui.taxVAT->setText(QStringLiteral("23%")); }},
        {"Płatnik VAT musi podać stawkę VAT - liczbę od 0 do 99.",
         [](auto& ui) { ui.taxVAT->clear(); }},
        {"Data przyjęcia tłumaczenia nie może być późniejsza niż data wydania",
         [](auto& ui) { ui.startDateEdit->setDate(ui.endDateEdit->date().addDays(1)); }},
        {"Data wystawienia dokumentu nie może być późniejsza niż data przyjęcia tłumaczenia",
         [](auto& ui) { ui.documentDate->setDate(ui.startDateEdit->date().addDays(1)); }},
        {"Dozwolony format numeru wendolium to LICZBA/ROK, np. 13/2018",
         [](auto& ui) { ui.wendoliumID->setText(QStringLiteral("12-2023")); }},
        {"Dozwolony format numeru wendolium to LICZBA/ROK, np. 13/2018",
         [](auto& ui) { ui.wendoliumID->setText(QStringLiteral(" 12/2023")); }},
        {"Brakuje ceny strony!", [](auto& ui) { ui.pagePrice->setText(QStringLiteral(" ")); }},
        {"Brakuje ilości stron!", [](auto& ui) { ui.pagesCount->clear(); }},
        {"Brakuje opisu tłumaczenia!", [](auto& ui) { ui.documentType->clear(); }},
        {"Brakuje informacji o osobie/instytucji wystawiającej dokument!",
         [](auto& ui) { ui.documentCreator->clear(); }},
        {"Wpisz uwagi o dokumencie!", [](auto& ui) { ui.notes->clear(); }},
        {"Wpisz uwagi o dokumencie!",
         [&](auto& ui) {
             certification(ui);
             ui.notes->clear();
         }},
        // The first failed check decides.
        {"Wpisz cenę końcową!",
         [](auto& ui) {
             ui.finalPrice->clear();
             ui.notes->clear();
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        openFilled();
        // A valid rate goes in before the edit. Otherwise the cases that have nothing to do with
        // VAT could fail on the rate instead of on their own check.
        ui().taxVAT->setText(QStringLiteral("23"));
        c.edit(ui());
        // Comparing the whole list also proves that no second box followed the error.
        EXPECT_EQ(save(), QStringList{QStringLiteral("Błąd: ") + QString::fromUtf8(c.message)});
        EXPECT_EQ(count(), 0);
        // An empty ID field means that the window still takes the order for a new one, so a
        // corrected form would be inserted.
        EXPECT_TRUE(ui().ID->text().isEmpty());
    }
}

// Counterpart of the test before: forms close to a refusal that must still be saved. Every case
// inserts a row of its own, so only the messages and the ID field are looked at, not the number of
// rows.
TEST_F(SavingTranslation, ChecksThatPassAtTheirEdges)
{
    using Edit = std::function<void(Ui_translationWidget&)>;
    const struct {
        const char* what;
        const char* type;
        Edit edit;
    } cases[] = {
        {"equal dates", "Pisemne poświadczone",
         [](auto& ui) {
             // All three dates are the same day. The date checks refuse only a later date, so
             // equality has to pass.
             ui.startDateEdit->setDate(QDate(2024, 5, 6));
             ui.endDateEdit->setDate(QDate(2024, 5, 6));
             ui.documentDate->setDate(QDate(2024, 5, 6));
         }},
        {"an undated document", "Pisemne poświadczone",
         [](auto& ui) {
             // The document date lies a year after the start and would be refused, were the box
             // for an undated document not ticked.
             ui.isEmptyDocumentDateBox->setChecked(true);
             ui.documentDate->setDate(ui.startDateEdit->date().addYears(1));
         }},
        {"two blanks as page price", "Pisemne poświadczone",
         [](auto& ui) { ui.pagePrice->setText(QStringLiteral("  ")); }},
        {"a non-payer's rate unchecked", "Pisemne poświadczone",
         [](auto& ui) { ui.taxVAT->setText(QStringLiteral("zw")); }},
        {"no language pair", "Pisemne poświadczone",
         [](auto& ui) { ui.languageComboBox->clear(); }},
        {"an ordinary order without its details", "Pisemne zwykłe",
         [](auto& ui) {
             // Each of these edits would have a certified written order refused: no page price, no
             // document type, no notes, and a number that is not in the LICZBA/ROK form.
             ui.pagePrice->clear();
             ui.documentType->clear();
             ui.notes->clear();
             ui.wendoliumID->setText(QStringLiteral("dowolny"));
         }},
        {"a refusal without a final price", "Odmowa", [](auto& ui) { ui.finalPrice->clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        openFilled(QString::fromUtf8(c.type));
        c.edit(ui());
        const QStringList lines = save();
        // Calling first() on an empty list is not allowed, so the test stops here if no box was
        // shown. Only the first line is compared because more may follow a success, such as the
        // warning about the number typed into the ordinary order.
        ASSERT_FALSE(lines.isEmpty());
        EXPECT_EQ(lines.first(), SAVED);
        EXPECT_FALSE(ui().ID->text().isEmpty());
    }
}

// For a refusal the rate is neither checked nor converted: its text reaches the VAT column
// unchanged although the translator pays VAT. The empty final price is stored as 0.0.
TEST_F(SavingTranslation, ARefusalAsksNothingOfTheVatSettings)
{
    sql("update translator set using_VAT = 'tak'");
    openFilled(QStringLiteral("Odmowa"));
    ui().taxVAT->setText(QStringLiteral("bez stawki"));
    ui().finalPrice->clear();
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_EQ(row(1, "final_price, VAT"),
              (QVariantMap{{"final_price", "0.0"}, {"VAT", "bez stawki"}}));
}

// These texts are not empty, so they get past the checks for missing fields and fail only when
// they are turned into numbers. The message quotes the text as typed, and nothing is written.
TEST_F(SavingTranslation, ANumberThatIsNoNumberEndsTheSaveWithItsText)
{
    using Edit = std::function<void(Ui_translationWidget&)>;
    // The number of copies has to be whole, so both 1,5 and 1.5 are refused. The other fields take
    // decimals, as the insert test shows with 12,5, but no unit or word beside the number.
    const struct {
        const char* message;
        Edit edit;
    } cases[] = {
        {"To nie jest liczba całkowita: 1,5", [](auto& ui) { ui.copies->setText("1,5"); }},
        {"To nie jest liczba całkowita: 1.5", [](auto& ui) { ui.copies->setText("1.5"); }},
        {"To nie jest liczba: 2 strony", [](auto& ui) { ui.pagesCount->setText("2 strony"); }},
        {"To nie jest liczba: 10 zł", [](auto& ui) { ui.expenses->setText("10 zł"); }},
        {"To nie jest liczba: sto", [](auto& ui) { ui.finalPrice->setText("sto"); }},
        // The first field of the row decides.
        {"To nie jest liczba: 2 strony",
         [](auto& ui) {
             ui.pagesCount->setText("2 strony");
             ui.copies->setText("x");
         }},
        {"Brak numeru zleceniodawcy: Anna,Kraków",
         [](auto& ui) { ui.customerComboBox->setItemText(0, "Anna,Kraków"); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // The case that renames the customer entry takes away its number, and the save reports
        // that under the same heading as a bad number field.
        openFilled();
        {
            // Typing into a priced field may complain on its own; only the save counts here.
            testenv::MessageRecorder typing;
            c.edit(ui());
        }
        // The heading is the same in every case; what follows it names the kind of number expected
        // and the text found.
        EXPECT_EQ(save(), QStringList{QStringLiteral("Błąd: Nieprawidłowa wartość liczbowa w "
                                                     "formularzu: ") +
                                      QString::fromUtf8(c.message)});
        EXPECT_EQ(count(), 0);
    }
}

// Compares the stored form of each column with what was typed or left as the window had it. A
// change in how one field is converted shows up here under the name of its column.
TEST_F(SavingTranslation, AnInsertStoresEveryColumnInItsForm)
{
    sql("update translator set using_VAT = 'tak'");
    openFilled();
    Ui_translationWidget& form = ui();
    form.startDateEdit->setDate(QDate(2024, 5, 6));
    form.endDateEdit->setDate(QDate(2024, 5, 8));
    form.invoiceDateEdit->setDate(QDate(2024, 5, 20));
    form.documentDate->setDate(QDate(2001, 2, 3));
    // Decimals are typed with a comma and stored with a point, so 12,5 becomes 12.5. Whole values
    // get a decimal as well: 2 pages are stored as 2.0, while the copies, typed with blanks around
    // them, become a plain 2.
    form.pagePrice->setText(QStringLiteral("12,5"));
    form.copies->setText(QStringLiteral(" 2 "));
    // An empty price is stored as 0.0, not as NULL or an empty text.
    form.pageCopyPrice->setText(QString());
    form.expenses->setText(QStringLiteral("3,25"));
    form.taxVAT->setText(QStringLiteral("8,5"));
    form.transport->setText(QStringLiteral("7,5"));
    form.finalPrice->setText(QStringLiteral("100"));
    // Payment days are free text and are stored as typed, without any conversion to a number.
    form.paymentDays->setText(QStringLiteral("za tydzień"));
    // The line break in the creator is stored as a blank, while the notes below keep theirs.
    form.documentCreator->setText(QStringLiteral("USC\nKraków"));
    form.notes->setPlainText(QStringLiteral("Stan dobry\ndruga linia"));
    form.comments->setText(QStringLiteral("pilne"));
    form.payedBox->setChecked(true);
    EXPECT_EQ(save(), QStringList{SAVED});

    // The values are compared as texts further down, where an integer 1 and a text "1" look alike.
    // Asking for typeof() is what proves that the customer id is stored as an integer.
    const QVariantMap stored = row(1, "translation_type, translation_comb, customer_id, "
                                      "typeof(customer_id) as customer_type, page_count, "
                                      "page_price, copies, page_copy_price, final_price, expenses, "
                                      "payment_type, author_tax, payment_days, start_date, "
                                      "end_date, invoice_date, document_type, document_date, "
                                      "document_creator, notes, skorvenal_id, invoice_id, payed, "
                                      "delivery_price, delivery_on_bill, VAT, currency, "
                                      "count_type, pkwiu, tag, comments, document_language, "
                                      "empty_document_date, accounting_sent, translation_path");
    // Values that the test never typed, such as przelew, PLN or Stron, come from the window as it
    // opened. The number 7/2024 was not typed either: the same save that inserts the order also
    // gives it its number.
    const QVariantMap expected{
        {"translation_type", "Pisemne poświadczone"},
        {"translation_comb", ENGLISH},
        {"customer_id", 1},
        {"customer_type", "integer"},
        {"page_count", "2.0"},
        {"page_price", "12.5"},
        {"copies", "2"},
        {"page_copy_price", "0.0"},
        {"final_price", "100.0"},
        {"expenses", "3.25"},
        {"payment_type", "przelew"},
        {"author_tax", "0%"},
        {"payment_days", "za tydzień"},
        {"start_date", "2024-05-06"},
        {"end_date", "2024-05-08"},
        {"invoice_date", "2024-05-20"},
        {"document_type", "Akt urodzenia"},
        {"document_date", "2001-02-03"},
        {"document_creator", "USC Kraków"},
        {"notes", "Stan dobry\ndruga linia"},
        {"skorvenal_id", "7/2024"},
        {"invoice_id", ""},
        {"payed", "TAK"},
        {"delivery_price", "7.5"},
        {"delivery_on_bill", "NIE"},
        {"VAT", "8.5"},
        {"currency", "PLN"},
        {"count_type", "Stron"},
        {"pkwiu", "74.30.11.0"},
        {"tag", ""},
        {"comments", "pilne"},
        {"document_language", "angielski"},
        {"empty_document_date", "NIE"},
        {"accounting_sent", "NIE"},
        {"translation_path", QVariant()},
    };
    // Going column by column lets the trace name the one that differs, which a comparison of two
    // whole maps would bury.
    for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        EXPECT_EQ(stored.value(it.key()).toString(), it.value().toString());
        // An empty text and NULL both turn into an empty string, so the line above cannot tell
        // them apart. Here invoice_id has to be an empty text and translation_path NULL.
        EXPECT_EQ(stored.value(it.key()).isNull(), it.value().isNull());
    }
    // The moment of the save cannot be foretold, so only the format of the timestamp is checked.
    const QString modified = row(1, "last_modified").value("last_modified").toString();
    EXPECT_TRUE(QDateTime::fromString(modified, QStringLiteral("yyyy-MM-dd HH:mm:ss")).isValid())
        << modified.toStdString();
}

TEST_F(SavingTranslation, EachTypeStoresItsCodeAndAnEmptyCopiesFieldIsNone)
{
    const struct {
        const char* type;
        const char* pkwiu;
    } cases[] = {
        {"Pisemne poświadczone", "74.30.11.0"}, {"Pisemne zwykłe", "74.30.11.0"},
        {"Ustne poświadczone", "74.30.12.0"},   {"Ustne zwykłe", "74.30.12.0"},
        {"Poświadczenie", "74.30.11.0"},        {"Odmowa", "74.30.11.0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        openFilled(QString::fromUtf8(c.type));
        ui().copies->clear();
        save();
        // Rows pile up over the cases, so the id is taken from the window just saved.
        const qint64 id = windows.back()->item_id;
        EXPECT_EQ(row(id, "pkwiu, copies"), (QVariantMap{{"pkwiu", c.pkwiu}, {"copies", "0"}}));
    }
}

// An ordinary order is used because it gets no number, which keeps the numbering out of the
// comparison of insert and update.
TEST_F(SavingTranslation, TheFirstSaveInsertsAndTheNextUpdatesTheSameRow)
{
    openFilled(QStringLiteral("Pisemne zwykłe"));
    EXPECT_EQ(save(), QStringList{SAVED});
    const qint64 id = windows.back()->item_id;
    EXPECT_GT(id, 0);
    EXPECT_EQ(ui().ID->text(), QString::number(id));
    // Once the order is stored, the user can type a wendolium number, but the invoice field stays
    // locked.
    EXPECT_TRUE(ui().wendoliumID->isEnabled());
    EXPECT_FALSE(ui().invoiceID->isEnabled());
    EXPECT_EQ(ui().wendoliumID->text(), QString());

    // An insert stores NIE in this column. Setting TAK behind the window's back shows that an
    // update leaves the flag alone instead of writing the initial value again.
    sql("update translation set accounting_sent = 'TAK'");
    ui().comments->setText(QStringLiteral("poprawione"));
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(row(id, "comments, accounting_sent"),
              (QVariantMap{{"comments", "poprawione"}, {"accounting_sent", "TAK"}}));
}

// The main window is opened first, so its lists and its chart exist before the save and have to be
// brought up to date by it.
TEST_F(SavingTranslation, TheTabsShowTheNewRowAndTheRewrittenOne)
{
    openWindow();
    QTableWidget* translations = window->ui->myTranslationsTableWidget;
    QTableWidget* wendolium = shownList(window->ui->myWendoliumTableWidget);
    // Adds up the heights of all bars in the chart. The total is enough to see whether income was
    // drawn, whatever bar it falls into.
    const auto drawnIncome = [this] {
        double sum = 0;
        for (const chart::Bars& series : window->ui->statsWidget->canvas->ax.bars)
            for (double height : series.heights)
                sum += height;
        return sum;
    };
    // Without this zero the later check for a positive sum would prove nothing about the save.
    EXPECT_EQ(drawnIncome(), 0.0);
    sql("update customer set customer_type = 'Firma'");
    openFilled();
    save();
    EXPECT_EQ(shownIds(translations), QList<qint64>{1});
    EXPECT_EQ(shownIds(wendolium), QList<qint64>{1});
    EXPECT_GT(drawnIncome(), 0.0) << "the statistics were not drawn again after the save";
    EXPECT_TRUE(rowTexts(wendolium, 1).contains(QStringLiteral("7/2024")));

    // The second save changes a text shown in both lists. The order must still appear once, with
    // its row rewritten and no other row added.
    ui().documentType->setText(QStringLiteral("Dyplom"));
    save();
    EXPECT_EQ(shownIds(translations), QList<qint64>{1});
    EXPECT_TRUE(rowTexts(translations, 1).contains(QStringLiteral("Dyplom")));
    EXPECT_TRUE(rowTexts(wendolium, 1).contains(QStringLiteral("Dyplom")));

    // The backup reminder ran: a first save starts its count.
    EXPECT_EQ(translator("last_backup").toString(),
              QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

// The record ids of a list from its top row down.
QList<qint64> idsByRow(const QTableWidget* table)
{
    // Expects a QTWI item in the first column of every row. The cast is unchecked, so a table
    // filled with other items, or with an empty first cell, must not be passed in.
    QList<qint64> ids;
    for (int row = 0; row < table->rowCount(); ++row)
        ids << static_cast<const QTWI::QTWI*>(table->item(row, 0))->getID().toLongLong();
    return ids;
}

// Rows with equal sort texts may change places whenever a list is sorted again. Comparing the
// whole order of ids before and after a save reveals that, even where the saved row itself stays
// put.
TEST_F(SavingTranslation, ASavedRowKeepsItsPlaceAndTheListsTheirOrder)
{
    // Sorted by columns whose texts most rows share.
    const QStringList types = {"Pisemne poświadczone", "Ustne poświadczone", "Poświadczenie"};
    // The types repeat every three ids and the documents every two. Order 5 gets types[2],
    // Poświadczenie, and as an odd id the document Dyplom, which it shares with five others.
    for (qint64 id = 1; id <= 12; ++id)
        translation(id, {{"translation_type", types[id % 3]},
                         {"skorvenal_id", QStringLiteral("%1/2024").arg(id)},
                         {"document_type", id % 2 ? "Dyplom" : "Akt urodzenia"},
                         {"document_creator", "USC Kraków"},
                         {"final_price", "100"},
                         {"page_count", "2"},
                         {"page_price", "50"}});
    openWindow();
    QTableWidget* translations = window->ui->myTranslationsTableWidget;
    QTableWidget* wendolium = shownList(window->ui->myWendoliumTableWidget);
    // Sorts by a column that follows the document type, as the move further down shows. With six
    // rows for each of the two texts, ties are plentiful.
    wendolium->sortByColumn(4, Qt::AscendingOrder);
    const QList<qint64> translationsOrder = idsByRow(translations);
    const QList<qint64> wendoliumOrder = idsByRow(wendolium);
    // findTableRow() returns an optional, and reading it directly relies on order 5 being listed.
    // The row must not be the top one, or a save that wrongly moved it to the top would go
    // unnoticed.
    const int row = *MyMainWindow::findTableRow(translations, 5);
    ASSERT_GT(row, 0);

    open(5);
    // The notes are no sort key of either list, so this save must not move anything.
    ui().notes->setPlainText(QStringLiteral("Stan dobry, poprawione"));
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(idsByRow(translations), translationsOrder);
    EXPECT_EQ(idsByRow(wendolium), wendoliumOrder);
    EXPECT_EQ(MyMainWindow::findTableRow(translations, 5), row);
    EXPECT_TRUE(rowTexts(wendolium, 5).contains(QStringLiteral("Stan dobry, poprawione")));

    // A changed sort key moves the row where the list's own sort puts it.
    ui().documentType->setText(QStringLiteral("Świadectwo"));
    // Świadectwo comes after both Akt urodzenia and Dyplom, so order 5 has to end up last in this
    // list. The other list keeps its order.
    save();
    const QList<qint64> moved = idsByRow(wendolium);
    EXPECT_NE(moved, wendoliumOrder);
    EXPECT_EQ(moved.last(), 5);
    // Sorting once more must change nothing, which proves that the row already lies where a full
    // sort would put it.
    wendolium->sortByColumn(4, Qt::AscendingOrder);
    EXPECT_EQ(idsByRow(wendolium), moved);
    EXPECT_EQ(idsByRow(translations), translationsOrder);
    // If a save turns sorting off while it rewrites cells, it has to turn it on again, or the
    // lists would no longer sort.
    for (QTableWidget* list : {translations, wendolium})
        EXPECT_TRUE(list->isSortingEnabled());
}

TEST_F(SavingTranslation, ADueBackupIsOfferedAfterTheSave)
{
    // With a daily backup last made in 2020, the reminder is due on whatever day the test runs.
    sql("update translator set last_backup = '2020-01-01', backup_freq = 'Codziennie', "
        "backup_type = 'Zwykły'");
    openFilled(QStringLiteral("Pisemne zwykłe"));
    // The success has to come first and the question second. The question has no title, so its
    // line starts with the colon.
    EXPECT_EQ(save(), (QStringList{SAVED, QStringLiteral(": Ostatnia kopia bezpieczeństwa bazy "
                                                         "danych wykonana była 2020-01-01.\nCzy "
                                                         "chcesz teraz stworzyć nową kopię "
                                                         "bezpieczeństwa?")}));
}

// Triggers make the database refuse a write that has passed all checks of the form. Their text has
// to appear at the end of the message, and both the window and the counter must stay as they were.
TEST_F(SavingTranslation, AWriteTheDatabaseRefusesLeavesTheWindowAsItWas)
{
    openWindow();
    sql("create trigger no_insert before insert on translation begin "
        "select raise(abort, 'zapis zablokowany'); end");
    openFilled();
    EXPECT_EQ(save(), QStringList{QStringLiteral(
                          "Błąd: Tłumaczenie nie zostało zapisane. Są błędy w danych, "
                          "sprawdź je, a w szczególności ich długość i format: "
                          "zapis zablokowany")});
    // All that a successful save would have changed is checked: the ID field, the id kept by the
    // window, the number, the counter, the list and the start of the backup count.
    EXPECT_TRUE(ui().ID->text().isEmpty());
    EXPECT_EQ(windows.back()->item_id, 0);
    EXPECT_TRUE(ui().wendoliumID->text().isEmpty());
    EXPECT_EQ(counter(), 7);
    EXPECT_EQ(window->ui->myTranslationsTableWidget->rowCount(), 0);
    EXPECT_TRUE(translator("last_backup").toString().isEmpty());

    // The next press inserts again.
    sql("drop trigger no_insert");
    // The id in the window is still 0, so the same form is inserted now, and the line is the one
    // for an insert, not for an update.
    EXPECT_EQ(save(), QStringList{SAVED});

    // The order is stored by now, so the next save is an update. Its failure has a wording of its
    // own, and the old comment stays in the row.
    sql("create trigger no_update before update on translation begin "
        "select raise(abort, 'zmiana zablokowana'); end");
    ui().comments->setText(QStringLiteral("nowe"));
    EXPECT_EQ(save(), QStringList{QStringLiteral(
                          "Błąd: Tłumaczenie nie zostało zaktualizowane. Są błędy w danych, "
                          "sprawdź je, a w szczególności ich długość i format: zmiana "
                          "zablokowana")});
    EXPECT_TRUE(row(windows.back()->item_id, "comments").value("comments").toString().isEmpty());
}

TEST_F(SavingTranslation, AFullDiskIsNamedInsteadOfTheData)
{
    openFilled();
    QStringList shown;
    {
        // The limiter lives only in this block. The checks and the cleaning up after the test run
        // when it is gone.
        const testenv::FileSizeLimit full(512);
        shown = save();
    }
    // SQLite reports a failed write to the file as "disk I/O error". The message must then speak
    // of the disk and not ask the user to look for mistakes in the data.
    EXPECT_EQ(shown, QStringList{QStringLiteral(
                         "Błąd: Tłumaczenie nie zostało zapisane. Brak miejsca na dysku (disk I/O "
                         "error)")});
    EXPECT_TRUE(ui().ID->text().isEmpty());
}

// The window was filled while the customer still existed and goes on offering them, so the save
// itself has to notice the deletion. The order is not stored and no number is used up.
TEST_F(SavingTranslation, AnOrderOfACustomerDeletedMeanwhileIsNotWritten)
{
    openFilled();
    sql("delete from customer where id = 1");
    EXPECT_EQ(save(), QStringList{QStringLiteral(
                          "Błąd: Wybrany zleceniodawca został usunięty z bazy danych. Wybierz "
                          "innego zleceniodawcę.")});
    EXPECT_EQ(count(), 0);
    EXPECT_EQ(counter(), 7);
}

TEST_F(SavingTranslation, ANewCertifiedOrderTakesTheNextNumberOnce)
{
    openFilled();
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("7/2024"));
    EXPECT_EQ(row(1, "skorvenal_id").value("skorvenal_id"), QStringLiteral("7/2024"));
    EXPECT_EQ(counter(), 8);

    // The order has its number now, so saving again must not take another: the counter stays at 8.
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("7/2024"));
    EXPECT_EQ(counter(), 8);
}

// Uses open() and not openFilled(), so the document details are left unfilled. Only the final
// price is given, which this type still needs, and the number is assigned all the same.
TEST_F(SavingTranslation, AnOralCertifiedOrderIsNumberedWithoutTheWrittenChecks)
{
    open();
    pick(ui().translationTypeComboBox, QStringLiteral("Ustne poświadczone"));
    ui().pagePrice->clear();
    ui().pagesCount->clear();
    ui().finalPrice->setText(QStringLiteral("300"));
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("7/2024"));
    EXPECT_EQ(row(1, "pkwiu").value("pkwiu"), QStringLiteral("74.30.12.0"));

    // A number in free form would have a written certified order refused; for an oral one it is
    // stored as typed. The counter does not move, since the field is not empty.
    ui().wendoliumID->setText(QStringLiteral("nr 7 z 2024"));
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(row(1, "skorvenal_id").value("skorvenal_id"), QStringLiteral("nr 7 z 2024"));
    EXPECT_EQ(counter(), 8);
}

// Order 1 is stored with all that the checks of a certified written order ask for, its dates in
// order, so the saves below depend on the number alone.
TEST_F(SavingTranslation, ATypedNumberIsKeptAndAClearedOneIsReplacedByTheNext)
{
    translation(1, {{"translation_type", "Pisemne poświadczone"},
                    {"skorvenal_id", "3/2024"},
                    {"final_price", "10"},
                    {"page_price", "10"},
                    {"page_count", "1"},
                    {"document_type", "Akt"},
                    {"document_creator", "USC"},
                    {"notes", "Stan dobry"},
                    {"start_date", "2024-01-10"},
                    {"end_date", "2024-01-12"},
                    {"document_date", "2024-01-01"}});
    // Order 2 already has the number that is about to be typed into order 1. A typed number is
    // accepted even when another order has it, and it leaves the counter alone.
    translation(2, {{"translation_type", "Pisemne poświadczone"}, {"skorvenal_id", "12/2023"}});
    open(1);
    ui().wendoliumID->setText(QStringLiteral("12/2023"));
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(row(1, "skorvenal_id").value("skorvenal_id"), QStringLiteral("12/2023"));
    EXPECT_EQ(counter(), 7);

    // Emptying the field asks for a new number. The order gets 7/2024 from the counter; neither
    // 12/2023 nor the earlier 3/2024 comes back.
    ui().wendoliumID->clear();
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("7/2024"));
    EXPECT_EQ(row(1, "skorvenal_id").value("skorvenal_id"), QStringLiteral("7/2024"));
    EXPECT_EQ(counter(), 8);
}

TEST_F(SavingTranslation, AnOrdinaryOrderKeepsItsNumberWithAWarningAfterTheSuccess)
{
    // The first save has no number and shows only the success. Typing one and saving again adds
    // the warning after the success line, and the number stays in both the form and the row.
    for (const char* type : {"Pisemne zwykłe", "Ustne zwykłe", "Odmowa"}) {
        SCOPED_TRACE(type);
        openFilled(QString::fromUtf8(type));
        EXPECT_EQ(save(), QStringList{SAVED});
        ui().wendoliumID->setText(QStringLiteral("5/2024"));
        EXPECT_EQ(save(), (QStringList{UPDATED, ORDINARY_NUMBERED}));
        EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("5/2024"));
        EXPECT_EQ(row(windows.back()->item_id, "skorvenal_id").value("skorvenal_id"),
                  QStringLiteral("5/2024"));
    }
    // Six saves of types that are not certified have left the counter where it was.
    EXPECT_EQ(counter(), 7);
}

TEST_F(SavingTranslation, AnInvoiceNumberAndPaidFlagWrittenElsewhereSurviveASave)
{
    // The window on order 1 is opened before the columns change below, so it goes on showing
    // outdated values. The second window inserts order 2, an ordinary one without a number.
    translation(1, storedOrder());
    customer(2);
    open(1);
    openFilled(QStringLiteral("Pisemne zwykłe"));
    save();

    // The printout, the paid command or the accounting service write meanwhile.
    sql("update translation set invoice_id = '9/2024', payed = 'NIE', invoice_date = '2024-06-30' "
        "where id = 1");
    sql("update translation set invoice_id = '10/2024', payed = 'TAK', skorvenal_id = '44/2024' "
        "where id = 2");
    // Only the comment changes in each window. The button is clicked directly because save()
    // reaches only the window opened last.
    for (const auto& opened : windows) {
        opened->trans_ui->comments->setText(QStringLiteral("zmiana"));
        testenv::MessageRecorder boxes;
        opened->trans_ui->saveTranslationButton->click();
    }
    EXPECT_EQ(row(1, "invoice_id, payed, invoice_date, skorvenal_id, comments"),
              (QVariantMap{{"invoice_id", "9/2024"},
                           {"payed", "NIE"},
                           {"invoice_date", "2024-06-30"},
                           {"skorvenal_id", "12/2024"},
                           {"comments", "zmiana"}}));
    // The window of order 2 still has an empty number field, yet 44/2024 survives: a field that
    // the user left alone must not overwrite the row.
    EXPECT_EQ(
        row(2, "invoice_id, payed, skorvenal_id"),
        (QVariantMap{{"invoice_id", "10/2024"}, {"payed", "TAK"}, {"skorvenal_id", "44/2024"}}));

    // What the user changes in the window is written, and only that.
    Ui_translationWidget& first = *windows.front()->trans_ui;
    first.invoiceID->setText(QStringLiteral("11/2024"));
    first.invoiceDateEdit->setDate(QDate(2024, 7, 1));
    {
        testenv::MessageRecorder boxes;
        first.saveTranslationButton->click();
    }
    // The invoice number and date typed in the window now replace the stored ones. The paid flag
    // was not touched there and keeps the NIE written from outside.
    EXPECT_EQ(
        row(1, "invoice_id, payed, invoice_date"),
        (QVariantMap{{"invoice_id", "11/2024"}, {"payed", "NIE"}, {"invoice_date", "2024-07-01"}}));
}

// Writing the order, giving it a number and raising the counter have to succeed or fail together.
// Each case blocks one of the steps and expects no trace of the others.
TEST_F(SavingTranslation, AFailedNumberingSavesNothingAndTheNextSaveNumbers)
{
    const QString notSaved = QStringLiteral("Błąd: Tłumaczenie nie zostało zapisane. Są błędy w "
                                            "danych, sprawdź je, a w szczególności ich długość i "
                                            "format: odmowa bazy");
    const QString notUpdated = QStringLiteral("Błąd: Tłumaczenie nie zostało zaktualizowane. Są "
                                              "błędy w danych, sprawdź je, a w szczególności ich "
                                              "długość i format: odmowa bazy");
    // With raise(abort) only the statement is undone and the transaction stays open for the save
    // to roll back. With raise(rollback) SQLite ends the transaction itself, so the save must also
    // cope with finding none open.
    const struct {
        const char* what;
        const char* trigger;
    } cases[] = {
        {"counter update", "create trigger refuse before update of current_repository_number on "
                           "translator begin select raise(abort, 'odmowa bazy'); end"},
        {"number write", "create trigger refuse before update of skorvenal_id on translation "
                         "begin select raise(abort, 'odmowa bazy'); end"},
        {"number write ending the transaction",
         "create trigger refuse before update of skorvenal_id on translation "
         "begin select raise(rollback, 'odmowa bazy'); end"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the order of the previous case, so that the count of 0 below refers to this one
        // alone.
        sql("delete from translation");
        openFilled();
        sql(c.trigger);
        EXPECT_EQ(save(), QStringList{notSaved});
        EXPECT_TRUE(ui().ID->text().isEmpty());
        EXPECT_EQ(windows.back()->item_id, 0);
        EXPECT_TRUE(ui().wendoliumID->text().isEmpty());
        EXPECT_EQ(count(), 0);
        EXPECT_EQ(counter(), 7);
        // A transaction left open here would swallow the next save, which could then be lost with
        // it.
        EXPECT_FALSE(db::in_transaction());

        sql("drop trigger refuse");
        // The same form goes through once the trigger is gone. It gets 7/2024, so the failed
        // attempt has used up no number.
        EXPECT_EQ(save(), QStringList{SAVED});
        const qint64 id = windows.back()->item_id;
        EXPECT_EQ(ui().wendoliumID->text(), QStringLiteral("7/2024"));
        EXPECT_EQ(row(id, "skorvenal_id").value("skorvenal_id"), QStringLiteral("7/2024"));
        EXPECT_EQ(counter(), 8);

        // An update that is to number the order keeps its old values as well.
        ui().wendoliumID->clear();
        ui().comments->setText(QStringLiteral("zmiana"));
        sql(c.trigger);
        EXPECT_EQ(save(), QStringList{notUpdated});
        // The update of the comment had not been refused itself, but it must be undone along with
        // the numbering. The row keeps its old number although the field in the window was
        // emptied.
        EXPECT_EQ(row(id, "skorvenal_id, comments"),
                  (QVariantMap{{"skorvenal_id", "7/2024"}, {"comments", ""}}));
        EXPECT_EQ(counter(), 8);
        EXPECT_FALSE(db::in_transaction());
        sql("drop trigger refuse");
        // The successful save has moved the counter to 8, and the next case again expects to start
        // from 7.
        sql("update translator set current_repository_number = 7");
    }
}

// Both windows show the order without a number. Whichever is saved second must find the number
// that the first save stored, and not draw another.
TEST_F(SavingTranslation, TwoWindowsOnOneOrderNeverGiveItTwoNumbers)
{
    openFilled();
    save();
    // The first save gave the order 7/2024 and moved the counter to 8. Emptying both the field and
    // the column makes the order unnumbered again, so the number due next is 8.
    ui().wendoliumID->clear();
    sql("update translation set skorvenal_id = NULL");
    open(1);
    Ui_translationWidget& first = *windows.front()->trans_ui;
    Ui_translationWidget& second = ui();
    EXPECT_TRUE(second.wendoliumID->text().isEmpty());

    {
        testenv::MessageRecorder boxes;
        first.saveTranslationButton->click();
    }
    EXPECT_EQ(first.wendoliumID->text(), QStringLiteral("8/2024"));
    // The field of this window is still empty. The save has to take over the stored 8/2024 and
    // show it, where drawing a new number would give 9/2024.
    second.comments->setText(QStringLiteral("z drugiego okna"));
    EXPECT_EQ(save(), QStringList{UPDATED});
    EXPECT_EQ(second.wendoliumID->text(), QStringLiteral("8/2024"));
    EXPECT_EQ(row(1, "skorvenal_id, comments"),
              (QVariantMap{{"skorvenal_id", "8/2024"}, {"comments", "z drugiego okna"}}));
    // One step from 8 to 9 for two saves: only the first window has drawn a number.
    EXPECT_EQ(counter(), 9);
}

TEST_F(SavingTranslation, WithoutACounterRowTheOrderStaysUnnumberedAndNothingIsShown)
{
    openFilled();
    // The row is deleted after the window was opened, so that only the save meets its absence. The
    // order is stored without a number, and no transaction may be left behind.
    sql("delete from translator");
    EXPECT_EQ(save(), QStringList{SAVED});
    EXPECT_TRUE(ui().wendoliumID->text().isEmpty());
    EXPECT_FALSE(db::in_transaction());
}

// Saves that a power cut may end at any moment: the parent prepares the
// database, its children only save into it.
class KilledSave : public SavingTranslation {
protected:
    // A child must not repeat the full preparation. It would set the counter back to 7 while the
    // orders of earlier runs are still in the file, and their numbers would be given out twice.
    void SetUp() override
    {
        if (testenv::in_child())
            TranslationWindow::SetUp();
        else
            SavingTranslation::SetUp();
    }

    // What the numbering looks like in the file, a crashed save's journal
    // rolled back as the next start of the program does: empty when every
    // order is numbered in 2024 from 7 on without gap or double and the
    // counter stands after the highest.
    static QString numberingFault()
    {
        db::SqliteConnection file(config::db_path());
        // An order without a number becomes an empty text here, so that it is reported as a fault
        // like any other text that is no number of 2024.
        const QStringList stored =
            file.first_column("select coalesce(skorvenal_id, '') from translation");
        QList<qint64> numbers;
        for (const QString& number : stored) {
            const auto read = db::read_skorvenal_number(number);
            if (!read || read->first != 2024)
                return QStringLiteral("an order numbered \"%1\"").arg(number);
            numbers << read->second;
        }
        // The query asks for no order, and the comparison below needs the numbers ascending.
        std::sort(numbers.begin(), numbers.end());
        for (qsizetype i = 0; i < numbers.size(); ++i) {
            // Sorted numbers must run 7, 8, 9 and so on. With 7, 9, 10 the second position shows 9
            // where 8 was due; with 7, 8, 8 the third shows 8 where 9 was due. One comparison thus
            // finds both gaps and doubles.
            if (numbers[i] != 7 + i)
                return QStringLiteral("number %1 where %2 was due").arg(numbers[i]).arg(7 + i);
        }
        const QString next =
            file.first_column("select current_repository_number from translator").value(0);
        // After three orders, numbered 7 to 9, the counter must be 10; without any orders it must
        // be 7. If the translator row is missing, the text is empty and is reported too.
        if (next != QString::number(7 + numbers.size()))
            return QStringLiteral("counter at %1 after %2 orders").arg(next).arg(numbers.size());
        return {};
    }
};

// Body of the child process that the next test starts by name. GoogleTest skips names with the
// DISABLED_ prefix in an ordinary run, so the loop does not run by itself.
TEST_F(KilledSave, DISABLED_SavesCertifiedOrdersOneAfterAnother)
{
    testenv::MessageRecorder boxes;
    // Far more saves than are expected to be needed, so that the child is still saving when the
    // parent ends it.
    for (int i = 0; i < 5000; ++i) {
        openFilled();
        ui().saveTranslationButton->click();
        // Closes the window after each save, or thousands of them would pile up in the child.
        windows.clear();
        // Marked after the first save is through, so the parent counts its delay from a moment
        // when saving is under way and not from the start of the process.
        if (i == 0)
            testenv::mark_step("saved");
    }
}

TEST_F(KilledSave, EveryCertifiedOrderKeepsANumberWithoutGapWhereverTheSaveIsCut)
{
    // The seed appears with any failure, so the same series of delays can be drawn again. Where in
    // a save a cut falls still depends on the speed of the machine.
    const quint32 seed = QRandomGenerator::global()->generate();
    SCOPED_TRACE("seed " + std::to_string(seed));
    QRandomGenerator random(seed);
    // The cuts fall among the saves that follow the child's first, however
    // long its start and its saves take.
    int cut = 0;
    // The database is kept from run to run. Each child goes on numbering after the orders left by
    // those before it, and each check covers all of them.
    for (int run = 0; run < 24; ++run) {
        testenv::ChildTest child(
            QStringLiteral("KilledSave.DISABLED_SavesCertifiedOrdersOneAfterAnother"));
        // The upper bound is exclusive, so the delays run from 0 to 499 ms.
        const std::chrono::milliseconds delay(random.bounded(0, 500));
        // The kill is tried only if the child has reached its mark; a run where either step fails
        // is not counted as a cut.
        if (child.reaches("saved") && child.killAfter(delay))
            ++cut;
        // Checked after every run, and the first fault ends the test, because later children would
        // only build on numbering that is already broken. The end of the child's output is shown
        // with it.
        const QString fault = numberingFault();
        ASSERT_TRUE(fault.isEmpty())
            << "after a cut at " << delay.count() << " ms: " << fault.toStdString() << "\n"
            << child.output().right(2000).toStdString();
    }
    // Had a child finished or failed to start, its run would have proved nothing about an
    // interrupted save.
    EXPECT_EQ(cut, 24) << "a child ended before it was cut";
    const int saved = static_cast<int>(
        db::SqliteConnection(config::db_path()).first_column("select id from translation").size());
    // Each of the 24 children stores one order before its mark, which accounts for 24. A higher
    // count shows that saving went on after the mark, where the cuts are meant to fall.
    EXPECT_GT(saved, 24) << "too few saves ran for the cuts to fall among them";
}

} // namespace
