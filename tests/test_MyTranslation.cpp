/*
 * Sets up database rows, opens order forms through the fixture and compares the widgets with
 * expected texts. Calling open() without an id gives a new record, filled from the defaults and
 * priced from the tables, while open(id) shows a stored order and leaves its figures alone until
 * something is edited or picked. Rows and settings have to be in place before open(), because the
 * form takes them up while it opens. ui() refers to the form opened last, so a test that needs an
 * earlier one must keep its own reference to it.
 */
#include "Main/MyTranslation.h"

#include "support/fixedclock.h"
#include "support/gui/lists.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/translation_window_fixture.h"
#include "support/qtprint.h"

#include "ui_tlumaczenie.h"

#include <QIcon>
#include <QPushButton>

#include <gtest/gtest.h>

#include <array>

namespace {

using testenv::ENGLISH;
using testenv::itemsOf;
using testenv::storedOrder;
using testenv::TO_ENGLISH;
using testenv::TranslationWindow;

// The customers are inserted against the alphabet, so the expected order proves sorting by name:
// Anna with id 2 comes before Zenon with id 1. An entry reads "name,city,id", which keeps two
// customers of the same name apart.
TEST_F(TranslationWindow, ANewRecordShowsTodayTheFirstCustomerAndPairAndTheStoredLists)
{
    customer(1, {{"name", "Zenon"}, {"city", "Kraków"}});
    customer(2, {{"name", "Anna"}, {"city", "Warszawa"}});
    // The table is emptied first so that the whole list can be compared with the two rows added
    // here.
    sql("delete from remarks");
    sql("insert into remarks (value) values ('Stan dobry'), ('Stan zły')");
    sql("insert into tags (tag) values ('pilne'), ('stały klient')");
    // The clock has to be fixed before open(), since the form takes today's date while it is being
    // filled.
    const testenv::FixedClock clock(QDate(2024, 12, 31));
    open();

    for (QDateEdit* date :
         {ui().documentDate, ui().startDateEdit, ui().endDateEdit, ui().invoiceDateEdit}) {
        SCOPED_TRACE(date->objectName().toStdString());
        EXPECT_EQ(date->date(), QDate(2024, 12, 31));
        EXPECT_TRUE(date->calendarPopup());
    }
    EXPECT_TRUE(ui().ID->text().isEmpty());
    // Id 0 stands for an order that has no row yet. A form opened with a nonzero id enables the
    // two number fields that are locked here.
    EXPECT_EQ(windows.back()->item_id, 0);
    EXPECT_FALSE(ui().wendoliumID->isEnabled());
    EXPECT_FALSE(ui().invoiceID->isEnabled());
    EXPECT_EQ(itemsOf(ui().customerComboBox), (QStringList{"Anna,Warszawa,2", "Zenon,Kraków,1"}));
    EXPECT_EQ(ui().customerComboBox->currentIndex(), 0);
    EXPECT_EQ(itemsOf(ui().languageComboBox), (QStringList{ENGLISH, TO_ENGLISH}));
    EXPECT_EQ(ui().languageComboBox->currentIndex(), 0);
    EXPECT_EQ(itemsOf(ui().notesComboBox), (QStringList{"Stan dobry", "Stan zły"}));
    // The tag list starts with an empty entry, so an order can stay untagged; the remarks list has
    // no such entry.
    EXPECT_EQ(itemsOf(ui().tagComboBox), (QStringList{"", "pilne", "stały klient"}));

    // The first type, certified, for the first customer and pair.
    EXPECT_EQ(ui().translationTypeComboBox->currentText(), QStringLiteral("Pisemne poświadczone"));
    EXPECT_EQ(ui().documentLanguage->text(), QStringLiteral("angielski"));
    // Neither customer has a row of prices, so these are the standard ones for the pair. The copy
    // price reads "5" because the lookup has written it; where no lookup takes place the field
    // keeps "5.00".
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("44.07"));
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("5"));
    // Blank text, not 0, means that no final price has been worked out yet.
    EXPECT_TRUE(ui().finalPrice->text().isEmpty());
    EXPECT_TRUE(windows.back()->isVisible());

    // A remark then replaces the notes, the handover date the invoice date.
    Q_EMIT ui().notesComboBox->textActivated(QStringLiteral("Stan zły"));
    EXPECT_EQ(ui().notes->toPlainText(), QStringLiteral("Stan zły"));
}

// Without a customer and a pair there is nothing to look prices up for, so the page price stays
// blank and the copy price keeps its "5.00". The tag list still holds its empty entry, which is
// why one empty string is expected there and not an empty list.
TEST_F(TranslationWindow, EmptyListsLeaveANewRecordWithoutCustomerPairOrRemarks)
{
    sql("delete from remarks");
    sql("delete from languages");
    open();
    EXPECT_EQ(ui().customerComboBox->count(), 0);
    EXPECT_EQ(ui().languageComboBox->count(), 0);
    EXPECT_EQ(ui().notesComboBox->count(), 0);
    EXPECT_EQ(itemsOf(ui().tagComboBox), QStringList{""});
    EXPECT_TRUE(ui().pagePrice->text().isEmpty());
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("5.00"));
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());
}

// Only the exact text "tak" makes the translator a payer: "TAK", " tak" with a leading blank and
// null all lock the field and ignore the default rate. A payer without a default gets an empty
// rate that can still be typed in.
TEST_F(TranslationWindow, TheVatRateOfANewRecordIsLockedForANonPayer)
{
    const struct {
        QVariant using_vat;
        QVariant default_vat;
        const char* shown;
        bool enabled;
    } cases[] = {
        {"tak", "23", "23", true}, {"tak", QVariant(), "", true}, {"nie", "23", "", false},
        {"TAK", "23", "", false},  {" tak", "23", "", false},     {QVariant(), "8", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.using_vat.toString().toStdString());
        sql("update translator set using_VAT = ?, default_VAT = ?", {c.using_vat, c.default_vat});
        // The row is changed before this call, so every pass checks a fresh form that has read the
        // new settings.
        open();
        EXPECT_EQ(ui().taxVAT->text(), QString::fromLatin1(c.shown));
        EXPECT_EQ(ui().taxVAT->isEnabled(), c.enabled);
    }
}

TEST_F(TranslationWindow, WithoutATranslatorRowTheFormsDeadlineStaysAndTheRateIsLocked)
{
    sql("delete from translator");
    {
        // Without the row the version is unknown: the upgrade chain refuses.
        testenv::MessageRecorder upgradeFailure;
        // The recorder covers this call alone, so it takes up only what opening reports.
        open();
    }
    // With no row there is no invoice_deadline to replace the 30 days that the form starts with.
    EXPECT_EQ(ui().paymentDays->text(), QStringLiteral("30"));
    EXPECT_TRUE(ui().taxVAT->text().isEmpty());
    EXPECT_FALSE(ui().taxVAT->isEnabled());
}

TEST_F(TranslationWindow, ANewRecordTakesTheDefaultsAndFollowsItsDefaultTypeAtOnce)
{
    customer(1);
    prices(1, {{"customer_id", 1}, {"languages_comb", ENGLISH}, {"com_oral", "120"}});
    sql("update translator set invoice_deadline = '14', using_VAT = 'tak', default_VAT = '23'");
    // The main window has to exist before its defaults can be set, and they have to be set before
    // open(), which is when a new form picks them up.
    openWindow();
    window->default_translation_type = QStringLiteral("Ustne zwykłe");
    window->default_payment_type = QStringLiteral("gotówka");
    window->default_currency = QStringLiteral("EUR");
    open();

    // A default type has the same effects as a picked one: hours as the unit, the matching price
    // label and no document language. The price is the customer's own 120 for this pair, not the
    // standard 90.
    EXPECT_EQ(ui().translationTypeComboBox->currentText(), QStringLiteral("Ustne zwykłe"));
    EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Godzin"));
    EXPECT_EQ(ui().pagePriceLabel->text(), QStringLiteral("Cena za godzinę:"));
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("120"));
    EXPECT_EQ(ui().paymentTypeComboBox->currentText(), QStringLiteral("gotówka"));
    EXPECT_EQ(ui().currencyComboBox->currentText(), QStringLiteral("EUR"));
    EXPECT_EQ(ui().paymentDays->text(), QStringLiteral("14"));
    EXPECT_EQ(ui().taxVAT->text(), QStringLiteral("23"));

    // The next form takes the changed default. A refusal shows a final price of 0 at once, where
    // other types leave it blank until there is something to compute.
    window->default_translation_type = QStringLiteral("Odmowa");
    open();
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().finalPrice->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Stron"));
}

// Defaults are matched with the list entries exactly. "ustne zwykłe" fails on its case, "Ustne" is
// only the beginning of an entry and "przelew " has a trailing blank, so each falls back to index
// 0, as empty and null do. The first type is still priced, at 44.07.
TEST_F(TranslationWindow, DefaultsThatMatchNoItemLeaveTheFirstOnes)
{
    customer(1);
    openWindow();
    const struct {
        QVariant type;
        QVariant payment;
        QVariant currency;
    } cases[] = {
        {QString(), QString(), QString()},
        {QVariant(), QVariant(), QVariant()},
        {"ustne zwykłe", "Gotówka", "eur"},
        {"Ustne", "przelew ", "złoty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type.toString().toStdString());
        window->default_translation_type = c.type;
        window->default_payment_type = c.payment;
        window->default_currency = c.currency;
        open();
        EXPECT_EQ(ui().translationTypeComboBox->currentIndex(), 0);
        EXPECT_EQ(ui().paymentTypeComboBox->currentIndex(), 0);
        EXPECT_EQ(ui().currencyComboBox->currentIndex(), 0);
        EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Stron"));
        EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("44.07"));
    }
}

// The stored final price of 999.0 disagrees with the other stored fields, which would give 3 * 50
// + 3 * 2 * 6 + 15.5 = 201.5. A recomputation during loading would therefore show up here.
TEST_F(TranslationWindow, AStoredOrderShowsEveryStoredValueAndComputesNothing)
{
    customer(1, {{"name", "Anna"}});
    customer(2, {{"name", "Zenon"}, {"city", "Kraków"}});
    sql("insert into tags (tag) values ('pilne')");
    sql("update translator set using_VAT = 'tak'");
    translation(7, storedOrder());
    open(7);

    const struct {
        QWidget* widget;
        QString shown;
    } cases[] = {
        {ui().translationTypeComboBox, "Pisemne zwykłe"},
        {ui().languageComboBox, TO_ENGLISH},
        {ui().customerComboBox, "Zenon,Kraków,2"},
        {ui().pagesCount, "3.0"},
        {ui().pagePrice, "50.0"},
        {ui().copies, "2"},
        {ui().pageCopyPrice, "6.0"},
        {ui().finalPrice, "999.0"},
        {ui().expenses, "10.0"},
        {ui().paymentTypeComboBox, "karta"},
        {ui().authorComboBox, "20%"},
        {ui().paymentDays, "21"},
        {ui().documentType, "Akt urodzenia"},
        {ui().documentCreator, "USC Kraków"},
        {ui().wendoliumID, "12/2024"},
        {ui().invoiceID, "3/2024"},
        {ui().ID, "7"},
        {ui().transport, "15.5"},
        {ui().transportComboBox, "TAK"},
        {ui().taxVAT, "23"},
        {ui().currencyComboBox, "EUR"},
        {ui().countTypeComboBox, "Dokumenty"},
        {ui().pagePriceLabel, "Cena za dok.:"},
        {ui().accountingSent, "TAK"},
        {ui().folder_path, "/dokumenty/zlecenie"},
        {ui().tagComboBox, "pilne"},
        {ui().comments, "zadzwonić"},
        {ui().documentLanguage, "niemiecki"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        // A combo box has no "text" property, so its chosen entry is read from "currentText"; the
        // line edits and labels answer to "text".
        const QVariant shown = qobject_cast<QComboBox*>(c.widget)
                                   ? c.widget->property("currentText")
                                   : c.widget->property("text");
        EXPECT_EQ(shown.toString(), c.shown);
    }
    EXPECT_EQ(ui().notes->toPlainText(), QStringLiteral("Stan dobry\ndruga linia"));
    EXPECT_EQ(ui().startDateEdit->date(), QDate(2024, 3, 1));
    EXPECT_EQ(ui().endDateEdit->date(), QDate(2024, 3, 5));
    // Changing the handover date moves the invoice date along with it, so loading has to end with
    // the stored 20 March and not with the handover's 5 March.
    EXPECT_EQ(ui().invoiceDateEdit->date(), QDate(2024, 3, 20));
    EXPECT_EQ(ui().documentDate->date(), QDate(1999, 12, 31));
    for (QDateEdit* date :
         {ui().documentDate, ui().startDateEdit, ui().endDateEdit, ui().invoiceDateEdit})
        EXPECT_TRUE(date->calendarPopup()) << date->objectName().toStdString();
    EXPECT_TRUE(ui().payedBox->isChecked());
    EXPECT_FALSE(ui().isEmptyDocumentDateBox->isChecked());
    EXPECT_TRUE(ui().documentDate->isEnabled());
    EXPECT_TRUE(ui().wendoliumID->isEnabled());
    EXPECT_TRUE(ui().invoiceID->isEnabled());
    EXPECT_TRUE(ui().taxVAT->isEnabled());

    // Only an edit of a price field reprices.
    ui().pagesCount->setText(QStringLiteral("4"));
    // Four pages at 50.0, two copies of those four pages at 6.0 and 15.5 for transport: 200 + 48 +
    // 15.5 = 263.5. Neither the expenses of 10.0 nor the rate of 23 enters the sum.
    EXPECT_EQ(ui().finalPrice->text(), QStringLiteral("263.5"));
}

// One page at a price of 1 matches none of the stored final prices, so a recomputed total would be
// noticed. The unit and language are kept too: "Ustne zwykłe" opens with "Bloków" and "włoski",
// although picking that type by hand sets hours and clears the language.
TEST_F(TranslationWindow, EachKindOfOrderOpensAsStored)
{
    customer(1);
    const struct {
        const char* type;
        const char* unit;
        const char* language;
        const char* price;
    } cases[] = {
        {"Pisemne poświadczone", "Stron", "angielski", "130.5"},
        {"Ustne poświadczone", "Godzin", "", "300.0"},
        {"Ustne zwykłe", "Bloków", "włoski", "75"},
        {"Poświadczenie", "Dokumenty", "", "22.03"},
        {"Odmowa", "Stron", "", "0"},
    };
    qint64 id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        // The id is raised before use, so the rows count from 1 and no case meets the row of
        // another.
        translation(++id, {{"translation_type", c.type},
                           {"count_type", c.unit},
                           {"document_language", c.language},
                           {"page_price", "1"},
                           {"page_count", "1"},
                           {"final_price", c.price}});
        open(id);
        EXPECT_EQ(ui().translationTypeComboBox->currentText(), QString::fromUtf8(c.type));
        EXPECT_EQ(ui().countTypeComboBox->currentText(), QString::fromUtf8(c.unit));
        EXPECT_EQ(ui().documentLanguage->text(), QString::fromUtf8(c.language));
        EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("1"));
        EXPECT_EQ(ui().finalPrice->text(), QString::fromLatin1(c.price));
    }
}

// A stored value that is missing from a list with fixed entries leaves that list on index 0. The
// language pair is treated differently: an unknown pair is added in front of the known ones and
// selected, so the order keeps the pair it was stored with.
TEST_F(TranslationWindow, UnknownStoredValuesLeaveTheirListsOnTheFirstEntry)
{
    customer(1, {{"name", "Anna"}});
    customer(2, {{"name", "Zenon"}});
    translation(1, {{"translation_type", "Tłumaczenie ustne"},
                    {"translation_comb", "z czeskiego na polski"},
                    {"customer_id", 1},
                    {"count_type", "Stron A4"},
                    {"payment_type", "weksel"},
                    {"author_tax", "10%"},
                    {"currency", "XXX"},
                    {"delivery_on_bill", "tak"},
                    {"tag", "nieznany"}});
    translation(2, {{"translation_comb", ""}, {"customer_id", 2}});
    open(1);
    EXPECT_EQ(ui().translationTypeComboBox->currentIndex(), 0);
    EXPECT_EQ(itemsOf(ui().languageComboBox),
              (QStringList{"z czeskiego na polski", ENGLISH, TO_ENGLISH}));
    EXPECT_EQ(ui().languageComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().countTypeComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().paymentTypeComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().authorComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().currencyComboBox->currentIndex(), 0);
    // The flag is compared exactly, so the stored "tak" does not count as "TAK".
    EXPECT_EQ(ui().transportComboBox->currentText(), QStringLiteral("NIE"));
    EXPECT_EQ(ui().tagComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().customerComboBox->currentText(), QStringLiteral("Anna,,1"));

    // An empty pair gets an entry of its own as well. Falling back to the first known pair would
    // show the order with a pair it does not have. The customer is found by id, here the second in
    // the list.
    open(2);
    EXPECT_EQ(itemsOf(ui().languageComboBox), (QStringList{"", ENGLISH, TO_ENGLISH}));
    EXPECT_EQ(ui().languageComboBox->currentIndex(), 0);
    EXPECT_EQ(ui().customerComboBox->currentText(), QStringLiteral("Zenon,,2"));
}

// The box is ticked for either of two reasons: the flag is exactly "TAK", or there is no usable
// document date, whatever the flag says. With "TAK" the stored date of 2001-02-03 is still shown
// and merely locked, while "tak" leaves the field open.
TEST_F(TranslationWindow, MissingDatesShowTodayAndAnUndatedDocumentIsMarked)
{
    customer(1);
    const QDate today = orders::today();
    const struct {
        QVariant document_date;
        QVariant empty_document_date;
        QVariant invoice_date;
        QDate document_shown;
        QDate invoice_shown;
        bool undated;
    } cases[] = {
        {"2001-02-03", "NIE", "2024-03-20", {2001, 2, 3}, {2024, 3, 20}, false},
        {"", "NIE", "", today, today, true},
        {" ", QVariant(), QVariant(), today, today, true},
        {QVariant(), QVariant(), "zła data", today, today, true},
        {"2001-02-03", "TAK", "2024-03-20", {2001, 2, 3}, {2024, 3, 20}, true},
        {"2001-02-03", "tak", "2024-03-20", {2001, 2, 3}, {2024, 3, 20}, false},
    };
    qint64 id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.document_date.toString().toStdString() + " / " +
                     c.empty_document_date.toString().toStdString());
        translation(++id, {{"document_date", c.document_date},
                           {"empty_document_date", c.empty_document_date},
                           {"end_date", QVariant()},
                           {"invoice_date", c.invoice_date}});
        open(id);
        EXPECT_EQ(ui().documentDate->date(), c.document_shown);
        // An empty, a null and an unreadable invoice date such as "zła data" are treated alike and
        // show today.
        EXPECT_EQ(ui().invoiceDateEdit->date(), c.invoice_shown);
        EXPECT_EQ(ui().endDateEdit->date(), today);
        EXPECT_EQ(ui().isEmptyDocumentDateBox->isChecked(), c.undated);
        EXPECT_EQ(ui().documentDate->isEnabled(), !c.undated);
    }

    // A click on "Brak daty" switches the document date off and on, keeping it.
    ui().isEmptyDocumentDateBox->click();
    // The last case left an order whose box is not ticked, because its flag is "tak". The first
    // click therefore locks the date and the second one releases it.
    EXPECT_FALSE(ui().documentDate->isEnabled());
    ui().isEmptyDocumentDateBox->click();
    EXPECT_TRUE(ui().documentDate->isEnabled());
    EXPECT_EQ(ui().documentDate->date(), QDate(2001, 2, 3));
}

TEST_F(TranslationWindow, OnlyTakTicksThePaidBoxAndEmptyStatusTextsShowAsSuch)
{
    customer(1);
    const struct {
        QVariant payed;
        bool ticked;
    } cases[] = {{"TAK", true}, {"tak", false}, {"NIE", false}, {"", false}, {QVariant(), false}};
    qint64 id = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payed.toString().toStdString());
        translation(++id, {{"payed", c.payed}, {"translation_path", ""}});
        open(id);
        EXPECT_EQ(ui().payedBox->isChecked(), c.ticked);
        // An empty path shows the invitation to link a folder, whereas an accounting status
        // without a value leaves its label blank.
        EXPECT_EQ(ui().folder_path->text(), QStringLiteral("Powiąż z folderem"));
        EXPECT_TRUE(ui().accountingSent->text().isEmpty());
    }
}

// A new record of a non-payer has a blank rate, but a stored one stays visible: the lock prevents
// a change without hiding what the order was recorded with.
TEST_F(TranslationWindow, ANonPayerSeesTheStoredRateLocked)
{
    customer(1);
    translation(1, {{"VAT", "23"}});
    open(1);
    EXPECT_EQ(ui().taxVAT->text(), QStringLiteral("23"));
    EXPECT_FALSE(ui().taxVAT->isEnabled());
}

// Order 1 names customer 5, who does not exist, and is treated like id 99, which has no row at
// all: not even its page price of 70 appears. The form keeps its initial texts, such as "0" for
// the rate, and stays on the first customer. item_id holds the requested id all the same, and the
// number fields are enabled.
TEST_F(TranslationWindow, AnOrderWithoutItsRowOrCustomerLoadsNothing)
{
    customer(1);
    translation(1, {{"customer_id", 5}, {"page_price", "70"}});
    sql("update translator set using_VAT = 'tak'");
    for (qint64 id : {1, 99}) {
        SCOPED_TRACE(id);
        open(id);
        EXPECT_TRUE(ui().ID->text().isEmpty());
        EXPECT_EQ(windows.back()->item_id, id);
        EXPECT_TRUE(ui().pagePrice->text().isEmpty());
        EXPECT_EQ(ui().taxVAT->text(), QStringLiteral("0"));
        EXPECT_EQ(ui().paymentDays->text(), QStringLiteral("30"));
        EXPECT_TRUE(ui().wendoliumID->isEnabled());
        EXPECT_TRUE(ui().invoiceID->isEnabled());
        EXPECT_EQ(ui().customerComboBox->currentText(), QStringLiteral("Klient 1,,1"));
    }
}

// The main window opens while the table is still whole, and the recorder starts after the column
// is dropped, so the one message comes from loading the order. Its text has to name the missing
// column.
TEST_F(TranslationWindow, AFailedLoadIsShown)
{
    customer(1);
    translation(1);
    openWindow();
    sql("alter table translation drop column tag");
    testenv::MessageRecorder boxes;
    open(1);
    // This check has to be fatal, because the next lines read the first box.
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Błąd"));
    EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("tag")))
        << boxes.boxes()[0].text.toStdString();
    EXPECT_TRUE(ui().ID->text().isEmpty());
}

TEST_F(TranslationWindow, TypingThePriceFieldsRecomputesTheFinalPrice)
{
    customer(1);
    open();
    // A decimal comma is accepted: 3 * 45.50 + 3 * 1 * 5.00 = 151.5. Rounding to two places works
    // on the binary value: 0.125 is an exact tie and goes to the even 0.12, while 2.675 is held
    // slightly below its written value and becomes 2.67.
    const struct {
        const char* page_price;
        const char* count;
        const char* copies;
        const char* copy_price;
        const char* transport;
        const char* final_price;
    } cases[] = {
        {"45,50", "3", "1", "5.00", "", "151.5"}, {"100", "2", "0", "5.00", "12", "212.0"},
        {"0.125", "1", "0", "0", "0", "0.12"},    {"2.675", "1", "0", "0", "0", "2.67"},
        {"", "1", "0", "0", "0", "2.67"}, // without a page price or count the last price stays
        {"10", "0", "0", "0", "0", "2.67"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.final_price);
        // Every setText() recomputes with whatever the other fields hold at that moment, so the
        // totals in between mix two cases. The page price is set last, and the total checked is
        // the one left after it. The rate of 23 adds nothing: 2 * 100 + 12 stays 212.0.
        ui().pagesCount->setText(QString::fromUtf8(c.count));
        ui().copies->setText(QString::fromUtf8(c.copies));
        ui().pageCopyPrice->setText(QString::fromUtf8(c.copy_price));
        ui().transport->setText(QString::fromUtf8(c.transport));
        ui().taxVAT->setText(QStringLiteral("23"));
        ui().pagePrice->setText(QString::fromUtf8(c.page_price));
        EXPECT_EQ(ui().finalPrice->text(), QString::fromLatin1(c.final_price));
    }
}

// The second message comes from the transport field: its change starts another computation, which
// meets the same "2x". The final price is left as it was both times.
TEST_F(TranslationWindow, CopiesThatAreNoNumberAreReportedAtEachRecomputation)
{
    customer(1);
    open();
    ui().pagesCount->setText(QStringLiteral("2"));
    const QString before = ui().finalPrice->text();
    testenv::MessageRecorder boxes;
    ui().copies->setText(QStringLiteral("2x"));
    ui().transport->setText(QStringLiteral("5"));
    EXPECT_EQ(ui().finalPrice->text(), before);
    EXPECT_EQ(boxes.lines(), (QStringList{"Błąd: Nieprawidłowa wartość ilości kopii: 2x",
                                          "Błąd: Nieprawidłowa wartość ilości kopii: 2x"}));
    ui().copies->setText(QStringLiteral("1"));
    // Correcting the copies is enough, and the transport typed in the meantime is counted: 2 *
    // 44.07 + 2 * 1 * 5 + 5 = 103.14.
    EXPECT_EQ(ui().finalPrice->text(), QStringLiteral("103.14"));
}

TEST_F(TranslationWindow, ARefusalZeroesThePricesAndAWrittenTypeBringsThemBack)
{
    customer(1);
    open();
    ui().pagesCount->setText(QStringLiteral("2"));
    pick(ui().countTypeComboBox, QStringLiteral("Bloków"));
    EXPECT_EQ(ui().pagePriceLabel->text(), QStringLiteral("Cena za blok:"));

    // A refusal writes "0" into both prices but leaves the copy price and the chosen unit alone.
    pick(ui().translationTypeComboBox, QStringLiteral("Odmowa"));
    EXPECT_EQ(ui().finalPrice->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("0"));
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("5"));
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());
    EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Bloków"));
    // Picking a pair normally fills in the document language; while the refusal stands, it has to
    // stay blank.
    pick(ui().languageComboBox, TO_ENGLISH);
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());

    // Leaving the refusal sets the unit back from "Bloków" to "Stron" and uses the pair picked in
    // the meantime: Polish as the document language, 40 a page and 2 * 40 = 80.0 in total.
    pick(ui().translationTypeComboBox, QStringLiteral("Pisemne zwykłe"));
    EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Stron"));
    EXPECT_EQ(ui().pagePriceLabel->text(), QStringLiteral("Cena za stronę:"));
    EXPECT_EQ(ui().documentLanguage->text(), QStringLiteral("polski"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("40"));
    EXPECT_EQ(ui().finalPrice->text(), QStringLiteral("80.0"));
}

TEST_F(TranslationWindow, AnOralTypeCountsHoursAndHasNoDocumentLanguage)
{
    customer(1);
    open();
    pick(ui().translationTypeComboBox, QStringLiteral("Ustne zwykłe"));
    EXPECT_EQ(ui().countTypeComboBox->currentText(), QStringLiteral("Godzin"));
    EXPECT_EQ(ui().pagePriceLabel->text(), QStringLiteral("Cena za godzinę:"));
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("90"));
    // The standard oral price is 90 in both directions, so the new pair changes nothing visible
    // yet. It does count once a written type is picked: 57.65 belongs to this pair, 44.07 to the
    // other.
    pick(ui().languageComboBox, TO_ENGLISH);
    EXPECT_TRUE(ui().documentLanguage->text().isEmpty());
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("90"));

    pick(ui().translationTypeComboBox, QStringLiteral("Pisemne poświadczone"));
    EXPECT_EQ(ui().documentLanguage->text(), QStringLiteral("polski"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("57.65"));
}

TEST_F(TranslationWindow, PickingACustomerRepricesButAProgrammaticSelectionDoesNot)
{
    customer(1, {{"name", "Anna"}});
    customer(2, {{"name", "Zenon"}});
    prices(1,
           {{"customer_id", 2}, {"languages_comb", ENGLISH}, {"gov_written", "60"}, {"copy", "7"}});
    open();
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("44.07"));

    // setCurrentIndex() does not emit the activated signals of QComboBox, which are kept for a
    // choice by the user. Zenon is already current when the next line picks him, so repricing
    // depends on the act of choosing and not on a change of index.
    ui().customerComboBox->setCurrentIndex(1);
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("44.07"));
    pick(ui().customerComboBox, QStringLiteral("Zenon,,2"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("60"));
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("7"));

    // The customer's prices are for one pair only.
    pick(ui().languageComboBox, TO_ENGLISH);
    // The customer's row does not apply to this pair, so both prices return to the standard ones,
    // 5 for a copy instead of 7.
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("57.65"));
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("5"));
}

// The customer has a price of 80 for this very pair, yet it is not used: a pair missing from the
// languages table stops the lookup, and the stored 33 and 4 stand. The document language is still
// worked out, as "czeski".
TEST_F(TranslationWindow, APairMissingFromTheLanguagesOrNoCustomerLeavesThePrices)
{
    customer(1);
    prices(
        1,
        {{"customer_id", 1}, {"languages_comb", "z czeskiego na polski"}, {"gov_written", "80"}});
    translation(1, {{"translation_comb", "z czeskiego na polski"},
                    {"translation_type", "Pisemne poświadczone"},
                    {"page_price", "33"},
                    {"page_copy_price", "4"}});
    open(1);
    pick(ui().translationTypeComboBox, QStringLiteral("Pisemne zwykłe"));
    pick(ui().customerComboBox, QStringLiteral("Klient 1,,1"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("33"));
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("4"));
    EXPECT_EQ(ui().documentLanguage->text(), QStringLiteral("czeski"));

    // This is the opposite gap: the new form has a known pair but no customer, and picking a type
    // or pair then leaves the prices as the form started with them.
    sql("delete from customer");
    open();
    pick(ui().translationTypeComboBox, QStringLiteral("Ustne zwykłe"));
    pick(ui().languageComboBox, TO_ENGLISH);
    EXPECT_TRUE(ui().pagePrice->text().isEmpty());
    EXPECT_EQ(ui().pageCopyPrice->text(), QStringLiteral("5.00"));
}

// The window sets them: every window shares one icon per picture.
TEST_F(TranslationWindow, TheButtonsShowTheirPicturesSharedByEveryWindow)
{
    // The array holds pointers into a form, so the first set is usable after the second open()
    // only because the earlier window is kept alive.
    const auto buttons = [](const Ui_translationWidget& form) {
        return std::array{form.newCustomerButton, form.folderButton, form.folderDeleteButton};
    };
    open();
    const auto first = buttons(ui());
    open();
    const auto second = buttons(ui());
    const char* pictures[] = {":/pictures/new_cust.png", ":/pictures/folder.jpg",
                              ":/pictures/folder2.jpg"};
    for (std::size_t i = 0; i < first.size(); ++i) {
        SCOPED_TRACE(pictures[i]);
        const QIcon shown = first[i]->icon();
        ASSERT_FALSE(shown.isNull());
        // An icon built here has a cache key of its own, so the pictures are compared by their
        // pixels. Equal cache keys between the two windows, on the other hand, show that they
        // share one icon.
        EXPECT_EQ(shown.pixmap(16, 16).toImage(),
                  QIcon(QString::fromLatin1(pictures[i])).pixmap(16, 16).toImage());
        EXPECT_EQ(second[i]->icon().cacheKey(), shown.cacheKey());
        EXPECT_EQ(shown.availableSizes(), QList<QSize>{first[i]->iconSize()})
            << "kept at the size shown";
    }
}

TEST_F(TranslationWindow, WindowsOnTheSameOrderAreIndependentAndOutliveNothing)
{
    customer(1);
    translation(1, {{"page_price", "10"}});
    open(1);
    // The reference stays valid across the next open(), since the windows are held by pointer and
    // the form does not move.
    Ui_translationWidget& first = ui();
    open(1);
    first.pagePrice->setText(QStringLiteral("99"));
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("10"));

    // The main window's exit closes the connection first; the windows go after.
    window->closeConnection();
    // Clearing here fixes the order under test: the forms are destroyed when the connection is
    // already closed, so their destruction must not depend on the database.
    windows.clear();
}

} // namespace
