/*
 * Clicks through the commands of an order window and compares what the form shows, what its row
 * holds and which dialogs, messages or links the click caused. The helpers that catch these have
 * to exist before the click, with dialog answers queued in advance. stored() reads the row past
 * the form, which tells a value that was written from one that is merely displayed. A copied order
 * is a window of its own, found at the end of the main window's trans_ui_list.
 */
#include "Main/MyTranslation.h"

#include "Main/MyPrintouts.h"
#include "Main/config.h"
#include "Main/db.h"

#include "support/gui/dialogscript.h"
#include "support/gui/lists.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/previewdriver.h"
#include "support/gui/translation_window_fixture.h"
#include "support/gui/urlcatcher.h"
#include "support/qtprint.h"
#include "support/testenv.h"

#include "ui_wzorce.h"

#include <QDir>
#include <QListWidget>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;
using testenv::storedOrder;

// Shown in place of a path while no folder is linked, whether the column is null or empty or the
// order has no row yet.
const QString NO_FOLDER = QStringLiteral("Powiąż z folderem");

// Extends the fixture with a direct look at the translation table, so that a test can check a
// write independently of the form.
class TranslationCommands : public testenv::TranslationWindow {
protected:
    QVariant stored(qint64 id, const char* column)
    {
        // A column name cannot be bound as a parameter, so it is put into the text, while the id
        // is bound. If no row has that id, value() gives an invalid QVariant, which also answers
        // true to isNull().
        QSqlQuery query = db::exec_query(
            QStringLiteral("select %1 from translation where id=?").arg(QLatin1String(column)),
            {id});
        query.next();
        return query.value(0);
    }
};

TEST_F(TranslationCommands, ALinkedFolderOpensAndOnceRemovedIsChosenAgain)
{
    customer(1);
    translation(1, {{"translation_path", "/dokumenty/zlecenie"}});
    open(1);
    testenv::UrlCatcher desktop;
    testenv::DialogScript dialogs;

    // A linked folder is handed to the desktop as a local file URL, and no dialog is asked for.
    ui().folderButton->click();
    EXPECT_EQ(desktop.opened, QList<QUrl>{QUrl::fromLocalFile("/dokumenty/zlecenie")});
    EXPECT_TRUE(dialogs.requests().isEmpty());

    // Removing twice stores the empty text each time, without a word.
    for (int removal = 0; removal < 2; ++removal) {
        ui().folderDeleteButton->click();
        EXPECT_EQ(ui().folder_path->text(), NO_FOLDER);
        EXPECT_EQ(stored(1, "translation_path"), QStringLiteral(""));
        // Equality alone would not settle this, because a null QString equals an empty one.
        // Removing a link stores empty text, not null.
        EXPECT_FALSE(stored(1, "translation_path").isNull());
    }

    // The answer is queued before the click, which asks for the folder and uses it within the same
    // call.
    dialogs.answer(QStringLiteral("/dokumenty/nowy"));
    ui().folderButton->click();
    ASSERT_EQ(dialogs.requests().size(), 1);
    // The local variable has the same name as the namespace. In front of "::" only namespaces,
    // types and templates are looked up, so the type is still found.
    const dialogs::Request asked = dialogs.requests().first();
    EXPECT_EQ(asked.kind, dialogs::Kind::Directory);
    EXPECT_EQ(asked.caption, QStringLiteral("Wybierz folder"));
    EXPECT_EQ(asked.parent, windows.back().get());
    EXPECT_TRUE(asked.directory.isEmpty());
    EXPECT_EQ(ui().folder_path->text(), QStringLiteral("/dokumenty/nowy"));
    EXPECT_EQ(stored(1, "translation_path"), QStringLiteral("/dokumenty/nowy"));

    // The new link works at once: this click opens the folder, and the number of dialog requests
    // stays at one.
    ui().folderButton->click();
    EXPECT_EQ(desktop.opened.last(), QUrl::fromLocalFile("/dokumenty/nowy"));
    EXPECT_EQ(dialogs.requests().size(), 1);
}

TEST_F(TranslationCommands, ACancelledFolderDialogChangesNothing)
{
    customer(1);
    translation(1);
    open(1);
    testenv::DialogScript dialogs;
    // A null string plays the part of a cancelled dialog. The column has to stay null, so
    // cancelling is not the same as removing a link, which would store empty text.
    dialogs.answer(QString());
    ui().folderButton->click();
    EXPECT_EQ(dialogs.requests().size(), 1);
    EXPECT_EQ(ui().folder_path->text(), NO_FOLDER);
    EXPECT_TRUE(stored(1, "translation_path").isNull());
}

TEST_F(TranslationCommands, AFailedFolderUpdateIsShownAndTheLabelFollowsAnyway)
{
    customer(1);
    translation(1);
    open(1);
    // The trigger refuses updates of this one column only and is created after the form has
    // loaded. The label then shows the new path while the row still has none, so the two differ
    // after a failed write.
    sql("create trigger refuse before update of translation_path on translation begin "
        "select raise(abort, 'folder zablokowany'); end");
    testenv::DialogScript dialogs;
    dialogs.answer(QStringLiteral("/dokumenty/nowy"));
    testenv::MessageRecorder boxes;
    ui().folderButton->click();
    EXPECT_EQ(boxes.lines(), QStringList{"Błąd: folder zablokowany"});
    EXPECT_EQ(ui().folder_path->text(), QStringLiteral("/dokumenty/nowy"));
    EXPECT_TRUE(stored(1, "translation_path").isNull());
}

// An order with id 0 has no row to hold the path, so either button gives the same warning and
// stops before a dialog is requested.
TEST_F(TranslationCommands, TheFolderCommandsWaitForTheFirstSave)
{
    customer(1);
    open();
    testenv::MessageRecorder boxes;
    testenv::DialogScript dialogs;
    ui().folderButton->click();
    ui().folderDeleteButton->click();
    EXPECT_EQ(boxes.lines(), (QStringList{"Uwaga!: Najpierw zapisz tłumaczenie!",
                                          "Uwaga!: Najpierw zapisz tłumaczenie!"}));
    EXPECT_TRUE(dialogs.requests().isEmpty());
    EXPECT_EQ(ui().folder_path->text(), NO_FOLDER);
}

// The text is matched anywhere in the name by the rules of SQL LIKE: "_" stands for one character
// and "%" for a run of them. "owa%i" finds Kowalski but not kowalska, which has no "i". Case is
// ignored for ASCII letters only, so "ł" and "Ł" find different names, and a leading blank is part
// of the search. The list is sorted by character code, which puts Nowak before kowalska and both
// Polish initials last.
TEST_F(TranslationCommands, TheCustomerSearchMatchesAsTheDatabaseDoes)
{
    customer(1, {{"name", "Kowalski"}, {"city", "Kraków"}});
    customer(2, {{"name", "kowalska"}});
    customer(3, {{"name", "Łukasz"}});
    customer(4, {{"name", "łania"}});
    customer(5, {{"name", "Nowak"}});
    open();
    const struct {
        const char* search;
        QStringList entries;
    } cases[] = {
        {"", {"Kowalski,Kraków,1", "Nowak,,5", "kowalska,,2", "Łukasz,,3", "łania,,4"}},
        {"KOWALSK_", {"Kowalski,Kraków,1", "kowalska,,2"}},
        {"al_k", {"Kowalski,Kraków,1", "kowalska,,2"}},
        {"ł", {"łania,,4"}},
        {"Ł", {"Łukasz,,3"}},
        {"owa%i", {"Kowalski,Kraków,1"}},
        {" Nowak", {}},
        {"brak", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.search);
        ui().searchCustomer->setText(QString::fromUtf8(c.search));
        Q_EMIT ui().searchCustomer->returnPressed();
        EXPECT_EQ(itemsOf(ui().customerComboBox), c.entries);
        // An empty combo box has the index -1.
        EXPECT_EQ(ui().customerComboBox->currentIndex(), c.entries.isEmpty() ? -1 : 0);
    }
}

TEST_F(TranslationCommands, TheFirstFoundCustomerPricesTheOrder)
{
    customer(1, {{"name", "Anna"}});
    customer(2, {{"name", "Zenon"}});
    prices(1, {{"customer_id", 2}, {"languages_comb", testenv::ENGLISH}, {"gov_written", "60"}});
    open();
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("44.07"));
    // The search selects its first match and prices the order for it, as picking that customer by
    // hand would: "zen" finds Zenon, whose own price is 60.
    ui().searchCustomer->setText(QStringLiteral("zen"));
    Q_EMIT ui().searchCustomer->returnPressed();
    EXPECT_EQ(ui().pagePrice->text(), QStringLiteral("60"));
}

TEST_F(TranslationCommands, TheCustomerNameIsCopiedUpToItsFirstComma)
{
    customer(1, {{"name", "Biuro Alfa"}, {"city", "Kraków"}});
    open();
    // The entry reads "Biuro Alfa,Kraków,1", and the part before the first comma is taken. With an
    // empty list the same click clears the field instead of leaving the earlier name.
    ui().copyButton->click();
    EXPECT_EQ(ui().documentCreator->text(), QStringLiteral("Biuro Alfa"));

    ui().customerComboBox->clear();
    ui().copyButton->click();
    EXPECT_TRUE(ui().documentCreator->text().isEmpty());
}

TEST_F(TranslationCommands, ACopyIsANewOrderOfTheStoredValuesDatedToday)
{
    customer(2, {{"name", "Zenon"}, {"city", "Kraków"}});
    sql("insert into tags (tag) values ('pilne')");
    translation(7, storedOrder());
    // The stored total of 999.0 does not follow from the other fields. Emptying the non-payer's
    // rate changes that field and so starts a computation: 3 * 50 + 3 * 2 * 6 + 15.5 = 201.5. A
    // payer keeps the rate of 23, nothing is edited and 999.0 stays.
    const struct {
        const char* using_vat;
        const char* vat;
        const char* final_price;
        bool vat_enabled;
    } cases[] = {
        // A non-payer's emptied rate reprices the order, as an edit of it does.
        {"nie", "", "201.5", false},
        {"tak", "23", "999.0", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.using_vat);
        sql("update translator set using_VAT = ?", {c.using_vat});
        MyTranslation::MyTranslation& source = open(7);
        // This text is typed but not saved. The copy has to show the stored "zadzwonić" instead,
        // since it is made from the row and not from the form.
        ui().comments->setText(QStringLiteral("nie zapisane"));
        const std::size_t kept = window->trans_ui_list.size();
        ui().copyTransButton->click();

        ASSERT_EQ(window->trans_ui_list.size(), kept + 1);
        // The list holds its windows through a more general type, so the cast is needed to reach
        // the form, and the check below it guards the uses that follow.
        auto* copy =
            dynamic_cast<MyTranslation::MyTranslation*>(window->trans_ui_list.back().get());
        ASSERT_NE(copy, nullptr);
        EXPECT_TRUE(copy->isVisible());
        const Ui_translationWidget& form = *copy->trans_ui;
        EXPECT_EQ(copy->item_id, 0);
        EXPECT_TRUE(form.ID->text().isEmpty());
        // The stored order says "TAK" here. The accounting status, both numbers, the expenses and
        // the folder belong to the original order and are not taken over.
        EXPECT_EQ(form.accountingSent->text(), QStringLiteral("NIE"));
        EXPECT_TRUE(form.invoiceID->text().isEmpty());
        EXPECT_TRUE(form.wendoliumID->text().isEmpty());
        EXPECT_TRUE(form.expenses->text().isEmpty());
        // The number fields are open in a copy although its id is 0, unlike those of an empty new
        // record.
        EXPECT_TRUE(form.wendoliumID->isEnabled());
        EXPECT_TRUE(form.invoiceID->isEnabled());
        EXPECT_EQ(form.folder_path->text(), NO_FOLDER);
        const QDate today = orders::today();
        EXPECT_EQ(form.startDateEdit->date(), today);
        EXPECT_EQ(form.endDateEdit->date(), today);
        // The form dates the invoice with the handover.
        EXPECT_EQ(form.invoiceDateEdit->date(), today);
        EXPECT_EQ(form.documentDate->date(), QDate(1999, 12, 31));
        EXPECT_TRUE(form.payedBox->isChecked());
        EXPECT_EQ(form.comments->text(), QStringLiteral("zadzwonić"));
        EXPECT_EQ(form.documentType->text(), QStringLiteral("Akt urodzenia"));
        EXPECT_EQ(form.customerComboBox->currentText(), QStringLiteral("Zenon,Kraków,2"));
        EXPECT_EQ(form.taxVAT->text(), QString::fromLatin1(c.vat));
        EXPECT_EQ(form.taxVAT->isEnabled(), c.vat_enabled);
        EXPECT_EQ(form.finalPrice->text(), QString::fromLatin1(c.final_price));

        // The source window is left as it was.
        EXPECT_EQ(source.item_id, 7);
        EXPECT_EQ(source.trans_ui->comments->text(), QStringLiteral("nie zapisane"));
        EXPECT_EQ(source.trans_ui->wendoliumID->text(), QStringLiteral("12/2024"));
    }
}

TEST_F(TranslationCommands, ASavedCopyIsANewRowWithTheNextNumber)
{
    customer(2);
    QVariantMap order = storedOrder();
    // The stored type and unit are replaced, so the copy that is saved below is a certified
    // written one counted in pages.
    order.insert("translation_type", "Pisemne poświadczone");
    order.insert("count_type", "Stron");
    translation(7, order);
    sql("update translator set current_repository_number = 30, current_year = 2025");
    open(7);
    ui().copyTransButton->click();
    auto* copy = dynamic_cast<MyTranslation::MyTranslation*>(window->trans_ui_list.back().get());
    ASSERT_NE(copy, nullptr);
    {
        testenv::MessageRecorder boxes;
        copy->trans_ui->saveTranslationButton->click();
        EXPECT_EQ(boxes.lines(),
                  QStringList{"Sukces: Tłumaczenie zostało zapisane w bazie danych."});
    }
    // Saving gives the copy its id, the next after 7, and its repository number, made from the
    // counter and the year: "30/2025". The number appears in the form without reopening it, and
    // the original keeps "12/2024".
    EXPECT_EQ(copy->item_id, 8);
    EXPECT_EQ(copy->trans_ui->wendoliumID->text(), QStringLiteral("30/2025"));
    EXPECT_EQ(stored(8, "skorvenal_id"), QStringLiteral("30/2025"));
    EXPECT_EQ(stored(8, "invoice_id"), QStringLiteral(""));
    EXPECT_EQ(stored(8, "accounting_sent"), QStringLiteral("NIE"));
    EXPECT_EQ(stored(7, "skorvenal_id"), QStringLiteral("12/2024"));
}

// Picks `template_name` in the window's own chooser; the preview that opens is saved.
void printFrom(MyTranslation::MyTranslation& order, const QString& template_name)
{
    order.trans_ui->openInvoiceButton->click();
    ASSERT_NE(order.printouts, nullptr);
    QListWidget* items = order.printouts->printouts_ui->listWidget;
    // Setting the state of every row also clears a selection left over from before, so just the
    // wanted template is printed.
    for (int row = 0; row < items->count(); ++row)
        items->item(row)->setSelected(items->item(row)->data(Qt::UserRole) == template_name);
    // The handler has to be registered before edit(), which is the call that opens the preview.
    testenv::whenPreviewOpens(
        [](PrintoutPreview::PrintoutPreview& preview) { preview.saveButton->click(); });
    order.printouts->edit();
}

TEST_F(TranslationCommands, AnInvoiceNumberTakenByAPrintoutIsShownAtOnceAndKeptBySaves)
{
    const QString invoice = QStringLiteral("faktura.txt");
    // The template uses the invoice id, so printing it makes an order without a number take the
    // next one.
    testenv::writeFile(QDir(config::templates_dir()).filePath(invoice), "{{ invoice.id }}");
    sql("update translator set current_invoice_number = 7, current_year = 2026, "
        "output_format = 'HTML'");
    customer(2);
    QVariantMap order = storedOrder();
    // Both orders start with empty numbers, so a number that appears later must come from a
    // printout.
    order.insert("invoice_id", "");
    order.insert("skorvenal_id", "");
    translation(7, order);
    translation(8, order);
    MyTranslation::MyTranslation& printed = open(7);
    MyTranslation::MyTranslation& other = open(8);
    const QTemporaryDir folder;
    testenv::DialogScript dialogs;
    testenv::MessageRecorder boxes;

    // The path is queued first, because printFrom() saves the preview before it returns.
    dialogs.answer(QDir(folder.path()).filePath(QStringLiteral("7_2026")));
    printFrom(printed, invoice);
    ASSERT_EQ(stored(7, "invoice_id"), QStringLiteral("7/2026"));
    EXPECT_EQ(printed.trans_ui->invoiceID->text(), QStringLiteral("7/2026"));
    EXPECT_TRUE(other.trans_ui->invoiceID->text().isEmpty()) << "another order is not numbered";
    // Written meanwhile by another window: the number shown is not written back over it.
    sql("update translation set invoice_id = '9/2026' where id = 7");
    // The form still shows "7/2026" while the row says "9/2026". The row wins, so saving an order
    // does not write back a number that is merely on display.
    printed.saveTranslation();
    EXPECT_EQ(stored(7, "invoice_id"), QStringLiteral("9/2026"));

    // A printout of the main window's list reaches the order's open window as well.
    testenv::whenPreviewOpens(
        [](PrintoutPreview::PrintoutPreview& preview) { preview.saveButton->click(); });
    dialogs.answer(QDir(folder.path()).filePath(QStringLiteral("8_2026")));
    // Here the order is named by its id as text and not by its window. It takes "8/2026", so the
    // first printout has moved the counter on by one, and the form of the other order keeps its
    // own number.
    window->generatePrintout(invoice, {QStringLiteral("8")});
    ASSERT_EQ(stored(8, "invoice_id"), QStringLiteral("8/2026"));
    EXPECT_EQ(other.trans_ui->invoiceID->text(), QStringLiteral("8/2026"));
    EXPECT_EQ(printed.trans_ui->invoiceID->text(), QStringLiteral("7/2026"));
    other.saveTranslation();
    EXPECT_EQ(stored(8, "invoice_id"), QStringLiteral("8/2026")) << "a save keeps the number";
    // Just the two saves have reported anything; the printouts ran without a message.
    EXPECT_EQ(boxes.lines(), QStringList(2, "Sukces: Dane tłumaczenia zostały uaktualnione"));
}

// A copy is made from the stored row, and an order that was never saved has none. The command
// therefore reports this and adds no window to the list.
TEST_F(TranslationCommands, AnUnsavedOrderCannotBeCopied)
{
    customer(1);
    open();
    const std::size_t kept = window->trans_ui_list.size();
    testenv::MessageRecorder boxes;
    ui().copyTransButton->click();
    EXPECT_EQ(boxes.lines(),
              QStringList{"Błąd: Zapisz tłumaczenie.\nNie można skopiować niezapisanego "
                          "tłumaczenia!"});
    EXPECT_EQ(window->trans_ui_list.size(), kept);
}

} // namespace
