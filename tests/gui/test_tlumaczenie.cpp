/*
 * Builds the form through Ui_translationWidget::setupUi() and pins down what comes out: texts,
 * list entries, tooltips, layout, sizes, tab order and two reactions between fields. The window is
 * not shown, so the checks read properties and layout items instead of pixels. Most tests walk a
 * table or a list of widgets and name the current one with SCOPED_TRACE or in the failure message.
 * The last test builds a form of its own, because its translator must be installed before
 * setupUi() runs.
 */
#include "support/gui/focuschain.h"
#include "support/gui/lists.h"
#include "ui_tlumaczenie.h"

#include <QSignalSpy>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;

// googletest constructs the fixture anew for each test, so a field changed in one test starts
// fresh in the next. The widgets are children of the window and go with it; ui only holds pointers
// to them.
class TranslationForm : public testing::Test {
protected:
    TranslationForm() { ui.setupUi(&window); }

    template <typename T = QWidget> T* child(const QString& name) const
    {
        // The search goes through all levels below the window and gives null when no object has
        // both this name and this type.
        return window.findChild<T*>(name);
    }

    QWidget window;
    Ui_translationWidget ui;
};

// Row, column, row span and column span of a widget in a grid.
std::array<int, 4> placeOf(QGridLayout* grid, QWidget* widget)
{
    // A widget that is not in the grid keeps {-1, -1, 0, 0}. No real cell has these values, so a
    // comparison with an expected place fails instead of reading an unset position.
    std::array<int, 4> place{-1, -1, 0, 0};
    const int index = grid->indexOf(widget);
    // indexOf() returns -1 for a widget the grid does not hold, and getItemPosition() must not be
    // asked for such an index.
    if (index >= 0)
        grid->getItemPosition(index, &place[0], &place[1], &place[2], &place[3]);
    return place;
}

TEST_F(TranslationForm, WindowHasItsNameSizeAndTitleAndNoSizeLimits)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("translationWidget"));
    EXPECT_EQ(window.size(), QSize(1050, 900));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Tłumaczenie - szczegóły"));
    // These are Qt's defaults for a widget without limits, so the form must set neither a minimum
    // nor a maximum.
    EXPECT_EQ(window.minimumSize(), QSize(0, 0));
    EXPECT_EQ(window.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));

    // setupUi() gives its own name only to a window that has none. The fixture's window had none
    // and became "translationWidget"; this one is named beforehand and keeps "inne".
    QWidget named;
    named.setObjectName(QStringLiteral("inne"));
    Ui_translationWidget form;
    form.setupUi(&named);
    EXPECT_EQ(named.objectName(), QStringLiteral("inne"));
}

TEST_F(TranslationForm, ListsHoldTheVocabularyOfAnOrderInOrder)
{
    // The order of the items counts as well as their wording, because both sides are compared as
    // lists.
    const struct {
        QComboBox* list;
        QStringList items;
    } cases[] = {
        {ui.translationTypeComboBox,
         {"Pisemne poświadczone", "Pisemne zwykłe", "Ustne poświadczone", "Ustne zwykłe",
          "Poświadczenie", "Odmowa"}},
        {ui.countTypeComboBox, {"Stron", "Dokumenty", "Godzin", "Bloków"}},
        {ui.transportComboBox, {"NIE", "TAK"}},
        {ui.authorComboBox, {"0%", "20%", "50%"}},
        {ui.paymentTypeComboBox,
         {"przelew", "gotówka", "karta", "czek", "kompensata", "barter", "płatność elektroniczna"}},
        {ui.currencyComboBox,
         {"PLN", "EUR", "USD", "GBP", "AUD", "BGN", "HRK", "CZK", "DKK", "CAD", "NOK", "CHF", "RON",
          "SEK", "HUF", "RUB"}},
        {ui.tagComboBox, {""}},
        {ui.languageComboBox, {}},
        {ui.customerComboBox, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list->objectName().toStdString());
        EXPECT_EQ(itemsOf(c.list), c.items);
        // A combo box selects its first entry as soon as it gets one, so a filled list stands at
        // 0. The language and customer lists are built without entries and stay at -1.
        EXPECT_EQ(c.list->currentIndex(), c.items.isEmpty() ? -1 : 0);
    }
}

TEST_F(TranslationForm, StockRemarksKeepTheirDoubledBlanks)
{
    // The two openings and the booklet part end in a blank so that the next part can be joined
    // straight on. The two closing sentences end in a full stop and add no blank.
    const QString a4 = QStringLiteral("Dokument sporządzony na stronach licowych formatu A4 ");
    const QString a5 = QStringLiteral("Dokument sporządzony na stronach licowych formatu A5 ");
    const QString fine = QStringLiteral("Stan dokumentu - bez zarzutu.");
    const QString doubtful = QStringLiteral("Stan dokumentu - z zastrzeżeniami co do czytelności.");
    const QString booklet = QStringLiteral("ułożonych w kształcie książeczki wypełnionych pismem ");
    // Compared to the letter, including places with two blanks in a row: entries 7 and 9, counted
    // from 0, have them after "rubrykami", entry 8 after "stronach". Tidying them on one side only
    // makes the test fail.
    EXPECT_EQ(itemsOf(ui.notesComboBox),
              (QStringList{
                  a4 + "wypełnionych pismem komputerowym. " + fine,
                  a4 + "ze stałymi rubrykami wypełnionych pismem komputerowym. " + fine,
                  a4 + "wypełnionych pismem odręcznym. " + fine,
                  a4 + "wypełnionych pismem odręcznym. " + doubtful,
                  a5 + "wypełnionych pismem odręcznym. " + doubtful,
                  a5 + "wypełnionych pismem odręcznym. " + fine,
                  a5 + "wypełnionych pismem komputerowym. " + fine,
                  "Dokument sporządzony na stronach formatu A6 ze stałymi rubrykami  " + booklet +
                      "odręcznym. " + fine,
                  "Dokument sporządzony na stronach  formatu A6 ze stałymi rubrykami " + booklet +
                      "komputerowym. " + fine,
                  "Dokument sporządzony na stronach formatu A6 ze stałymi rubrykami  " + booklet +
                      "odręcznym. " + doubtful,
              }));
}

TEST_F(TranslationForm, CaptionsButtonsAndFieldsShowTheirTextsToTheLetter)
{
    // Widgets are given by object name and not by member, as the table mixes labels, buttons,
    // check boxes, line edits and group boxes. Line breaks and trailing blanks, as in "Język
    // tłumaczenia ", belong to the expected text.
    const struct {
        const char* name;
        QString text;
    } cases[] = {
        {"orderGroupBox", "Tłumaczenie i zleceniodawca"},
        {"settlementGroupBox", "Rozliczenie"},
        {"documentGroupBox", "Dokument"},
        {"label", "Typ tłumaczenia"},
        {"label_2", "Język tłumaczenia "},
        {"label_10", "Język dokumentu"},
        {"label_35", "Klasyfikacja własna:"},
        {"label_8", "Nr wendolium"},
        {"label_4", "Nr rachunku/faktury"},
        {"label_5", "Wyszukaj zleceniodawcę:"},
        {"newCustomerButton", "Nowy zleceniodawca"},
        {"label_6", "Wybierz zleceniodawcę:"},
        {"pagePriceLabel", "Cena za stronę:"},
        {"label_12", "Cena\nkońcowa:"},
        {"label_20", "Dodatkowe kopie:"},
        {"label_13", "Cena str. kopii:"},
        {"label_11", "Koszty\ndodatkowe:"},
        {"label_24", "Koszt przesyłki:"},
        {"label_26", "Przesyłka dodana\ndo rachunku:"},
        {"label_21", "Prawa autorskie:"},
        {"label_23", "Rodzaj\npłatności:"},
        {"label_3", "Termin\npłatności (dni):"},
        {"label_22", "Podatek VAT(%):"},
        {"label_15", "Data przyjęcia\nlub odmowy:"},
        {"label_16", "Data wydania\n(sprzedaży):"},
        {"label_9", "Data wystawienia\nrachunku/faktury:"},
        {"label_28", "Waluta:"},
        {"payedBox", "Zapłacono"},
        {"label_29", "Nazwa i oznaczenie dokumentu\n(tłum. pisemne) lub zakres \ntłumaczenia "
                     "(tłum. ustne)\nlub powód odmowy:"},
        {"label_19", "Data wystawienia dokumentu (tłum. pisemne)\nlub data wykonania (tłum. "
                     "ustne)"},
        {"isEmptyDocumentDateBox", "Brak daty"},
        {"label_30", "Osoba/instytucja wystawiająca\n(tłum. pisemne) lub miejsce\nwykonania "
                     "(tłum. ustne):"},
        {"copyButton", "← Kopiuj nazwę zleceniodawcy"},
        {"label_14", "Uwagi o dokumencie:"},
        {"label_7", "Uwagi własne\n(nie trafiają do wendolium):"},
        {"openInvoiceButton", "Wydruk"},
        {"sendInvoiceButton", "Wyślij do księgowości"},
        {"retrieveInvoiceButton", "Pobierz z księgowości"},
        {"copyTransButton", "Kopiuj"},
        {"saveTranslationButton", "Zapisz"},
        {"label_25", "ID tłumaczenia w bazie danych:"},
        {"ID", ""},
        {"label_34", "Wysłano do księgowości internetowej:"},
        {"accountingSent", "NIE"},
        {"folder_path", "Powiąż z folderem"},
        {"folderButton", ""},
        {"folderDeleteButton", ""},
        {"pagesCount", ""},
        {"pagePrice", ""},
        {"finalPrice", ""},
        {"copies", "0"},
        {"pageCopyPrice", "5.00"},
        {"expenses", "0"},
        {"transport", "0"},
        {"paymentDays", "30"},
        {"taxVAT", "0"},
        {"documentLanguage", ""},
        {"wendoliumID", ""},
        {"invoiceID", ""},
        {"searchCustomer", ""},
        {"documentType", ""},
        {"documentCreator", ""},
        {"comments", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject* widget = child<QObject>(QString::fromLatin1(c.name));
        // The next lines dereference the widget, so a missing name ends the whole test here, and
        // the trace tells which name it was.
        ASSERT_NE(widget, nullptr);
        // A QGroupBox keeps its caption in "title", while the other widgets of the table have a
        // "text" property. Reading by property name lets one loop serve all these types without a
        // cast for each.
        const char* property = qobject_cast<QGroupBox*>(widget) ? "title" : "text";
        EXPECT_EQ(widget->property(property).toString(), c.text);
    }
    // The notes are a plain text edit, which has no "text" property, so they are checked apart
    // from the table. The check boxes appear there with their captions; here it is their state
    // that counts.
    EXPECT_TRUE(ui.notes->toPlainText().isEmpty());
    EXPECT_FALSE(ui.payedBox->isChecked());
    EXPECT_FALSE(ui.isEmptyDocumentDateBox->isChecked());
}

TEST_F(TranslationForm, OnlyTheEightFieldsThatNeedOneHaveATooltip)
{
    const QHash<QString, QString> tooltips{
        {"wendoliumID", "Nr wendolium zostanie automatycznie wstawiony po zapisaniu tłumaczenia"},
        {"finalPrice", "Kwota jak będzie widniała na rachunku/umowie"},
        {"copies", "Ilość dodatkowych kopii tłumaczenia poświadczonego"},
        {"expenses", "Dodatkowe koszty, takie jak podzlecanie, częściowy zwrot zapłaty, itp."},
        {"paymentDays", "Ilość dni wciągu których ma być dokonana płatność za tłumaczenie "
                        "(licząc od daty wystawienia rachunku)"},
        {"taxVAT", "Stawka VAT w procentach. Gdy w ustawieniach nie jesteś płatnikiem VAT, "
                   "stawki się nie wpisuje."},
        {"folderButton", "Ustaw/Otwórz miejsce gdzie znajdują się tłumaczone dokumenty"},
        {"folderDeleteButton",
         "Usuń zapamiętane miejsce gdzie przechowywane są tłumaczone dokumenty"},
    };
    // Goes over all child widgets, Qt's inner ones included. value() gives an empty string for a
    // name that is not in the hash, so a tooltip on any widget outside the table fails the test.
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        SCOPED_TRACE(widget->objectName().toStdString());
        EXPECT_EQ(widget->toolTip(), tooltips.value(widget->objectName()));
    }
}

TEST_F(TranslationForm, EveryWidgetLayoutAndSpacerIsAnAttribute)
{
    int widgets = 0;
    for (const QWidget* widget : window.findChildren<QWidget*>()) {
        // Qt's own parts of scroll areas, combo boxes and date edits have no name
        // or one of Qt's ("qt_…").
        if (widget->objectName().isEmpty() || widget->objectName().startsWith("qt_"))
            continue;
        ++widgets;
        EXPECT_TRUE(widget->isEnabled()) << widget->objectName().toStdString();
        // isHidden() is asked because isVisible() would be false for every child of a window that
        // is not shown. It tells whether the widget itself would stay away once the window
        // appears.
        EXPECT_FALSE(widget->isHidden()) << widget->objectName().toStdString();
    }
    // The sum can be traced through the layout tests: 17 + 33 + 13 widgets in the three grids make
    // 63, the three group boxes 66, the scroll area and its contents 68, five action buttons 73,
    // four status labels 77, and the folder caption with its two buttons 80. A new named widget
    // changes this number.
    EXPECT_EQ(widgets, 80);
    QStringList layouts;
    for (const QLayout* layout : window.findChildren<QLayout*>()) {
        if (!layout->objectName().isEmpty())
            layouts << layout->objectName();
    }
    // Sorting makes the comparison independent of the order in which the layouts were created. A
    // name that is the start of another comes first, so "gridLayout" precedes "gridLayout_4".
    layouts.sort();
    EXPECT_EQ(layouts, (QStringList{"actionsLayout", "gridLayout", "gridLayout_4", "gridLayout_6",
                                    "horizontalLayout_2", "horizontalLayout_3", "mainLayout",
                                    "scrollLayout", "statusLayout"}));
    // A QSpacerItem is not a QObject, so it has no name and findChildren() cannot find it; the
    // members are the only way to reach the spacers here.
    for (QSpacerItem* spacer :
         {ui.scrollSpacer, ui.actionsSpacer, ui.statusSpacer, ui.statusSpacer_2})
        EXPECT_NE(spacer, nullptr);
    for (const QLineEdit* edit : window.findChildren<QLineEdit*>()) {
        // The line edit inside a date edit belongs to Qt and has settings of its own, so it is
        // passed over.
        if (edit->objectName().startsWith("qt_"))
            continue;
        SCOPED_TRACE(edit->objectName().toStdString());
        EXPECT_FALSE(edit->isReadOnly());
        // The form itself puts no limit on what can be typed: no validator, no mask, and 32767,
        // which is QLineEdit's default maximum length.
        EXPECT_EQ(edit->validator(), nullptr);
        EXPECT_TRUE(edit->inputMask().isEmpty());
        EXPECT_EQ(edit->maxLength(), 32767);
    }
}

TEST_F(TranslationForm, GroupsScrollWhileButtonsAndStatusStayBelow)
{
    // itemAt() returns null past the end and its result is dereferenced below, so a wrong count
    // has to stop the test first.
    ASSERT_EQ(ui.mainLayout->count(), 3);
    // Only the scroll area holds the group boxes. The buttons and the status row are items of the
    // main layout beside it, so they stay in view while the groups scroll.
    EXPECT_EQ(ui.mainLayout->itemAt(0)->widget(), ui.scrollArea);
    EXPECT_EQ(ui.mainLayout->itemAt(1)->layout(), ui.actionsLayout);
    EXPECT_EQ(ui.mainLayout->itemAt(2)->layout(), ui.statusLayout);
    EXPECT_EQ(window.layout(), ui.mainLayout);

    EXPECT_EQ(ui.scrollArea->frameShape(), QFrame::NoFrame);
    // With this on, the scroll area resizes its contents to fit the viewport, so the groups grow
    // along with the window.
    EXPECT_TRUE(ui.scrollArea->widgetResizable());
    EXPECT_EQ(ui.scrollArea->widget(), ui.scrollAreaWidgetContents);
    ASSERT_EQ(ui.scrollLayout->count(), 4);
    EXPECT_EQ(ui.scrollLayout->itemAt(0)->widget(), ui.orderGroupBox);
    EXPECT_EQ(ui.scrollLayout->itemAt(1)->widget(), ui.settlementGroupBox);
    EXPECT_EQ(ui.scrollLayout->itemAt(2)->widget(), ui.documentGroupBox);
    EXPECT_EQ(ui.scrollLayout->itemAt(3)->spacerItem(), ui.scrollSpacer);
    EXPECT_EQ(ui.scrollSpacer->sizeHint(), QSize(20, 40));
    // As the last item and growing only downwards, this spacer can take up spare height below the
    // three groups.
    EXPECT_EQ(ui.scrollSpacer->expandingDirections(), Qt::Vertical);
    EXPECT_EQ(ui.orderGroupBox->layout(), ui.gridLayout_4);
    EXPECT_EQ(ui.settlementGroupBox->layout(), ui.gridLayout);
    EXPECT_EQ(ui.documentGroupBox->layout(), ui.gridLayout_6);

    // The null stands at the spacer's position, so an index into this array is also the index in
    // the layout. The loop below leaves out 4, because buttons[4] must not be dereferenced.
    const QPushButton* buttons[] = {ui.openInvoiceButton,
                                    ui.sendInvoiceButton,
                                    ui.retrieveInvoiceButton,
                                    ui.copyTransButton,
                                    nullptr,
                                    ui.saveTranslationButton};
    ASSERT_EQ(ui.actionsLayout->count(), 6);
    EXPECT_EQ(ui.actionsLayout->itemAt(4)->spacerItem(), ui.actionsSpacer);
    for (int i : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE(i);
        EXPECT_EQ(ui.actionsLayout->itemAt(i)->widget(), buttons[i]);
        EXPECT_TRUE(buttons[i]->font().bold());
        EXPECT_TRUE(buttons[i]->icon().isNull());
    }

    ASSERT_EQ(ui.statusLayout->count(), 7);
    // A layout item answers only the accessor for its own kind and gives null for the others. Each
    // line therefore checks the kind of the item, here a nested layout, together with its
    // identity.
    EXPECT_EQ(ui.statusLayout->itemAt(0)->layout(), ui.horizontalLayout_2);
    EXPECT_EQ(ui.statusLayout->itemAt(1)->spacerItem(), ui.statusSpacer);
    EXPECT_EQ(ui.statusLayout->itemAt(2)->layout(), ui.horizontalLayout_3);
    EXPECT_EQ(ui.statusLayout->itemAt(3)->spacerItem(), ui.statusSpacer_2);
    EXPECT_EQ(ui.statusLayout->itemAt(4)->widget(), ui.folder_path);
    EXPECT_EQ(ui.statusLayout->itemAt(5)->widget(), ui.folderButton);
    EXPECT_EQ(ui.statusLayout->itemAt(6)->widget(), ui.folderDeleteButton);
    EXPECT_EQ(ui.horizontalLayout_2->itemAt(0)->widget(), ui.label_25);
    EXPECT_EQ(ui.horizontalLayout_2->itemAt(1)->widget(), ui.ID);
    EXPECT_EQ(ui.horizontalLayout_3->itemAt(0)->widget(), ui.label_34);
    EXPECT_EQ(ui.horizontalLayout_3->itemAt(1)->widget(), ui.accountingSent);
    for (QSpacerItem* spacer : {ui.actionsSpacer, ui.statusSpacer, ui.statusSpacer_2}) {
        EXPECT_EQ(spacer->sizeHint(), QSize(40, 20));
        // These spacers grow sideways only, so they push the neighbouring items apart without
        // adding height to their row.
        EXPECT_EQ(spacer->expandingDirections(), Qt::Horizontal);
    }
}

TEST_F(TranslationForm, FieldsStandInTheirGridCells)
{
    // Spans count cells, starting with the widget's own. In row 2 of gridLayout_4 the search field
    // {2, 1, 1, 3} covers columns 1 to 3 and the button {2, 4, 1, 2} columns 4 and 5, which with
    // the label in column 0 fills the row. A widget moved to another grid fails too, as its place
    // is looked up in the grid named here.
    const struct {
        QGridLayout* grid;
        QWidget* widget;
        std::array<int, 4> place; // row, column, row span, column span
    } cases[] = {
        {ui.gridLayout_4, ui.label, {0, 0, 1, 1}},
        {ui.gridLayout_4, ui.translationTypeComboBox, {1, 0, 1, 1}},
        {ui.gridLayout_4, ui.label_2, {0, 1, 1, 1}},
        {ui.gridLayout_4, ui.languageComboBox, {1, 1, 1, 1}},
        {ui.gridLayout_4, ui.label_10, {0, 2, 1, 1}},
        {ui.gridLayout_4, ui.documentLanguage, {1, 2, 1, 1}},
        {ui.gridLayout_4, ui.label_35, {0, 3, 1, 1}},
        {ui.gridLayout_4, ui.tagComboBox, {1, 3, 1, 1}},
        {ui.gridLayout_4, ui.label_8, {0, 4, 1, 1}},
        {ui.gridLayout_4, ui.wendoliumID, {1, 4, 1, 1}},
        {ui.gridLayout_4, ui.label_4, {0, 5, 1, 1}},
        {ui.gridLayout_4, ui.invoiceID, {1, 5, 1, 1}},
        {ui.gridLayout_4, ui.label_5, {2, 0, 1, 1}},
        {ui.gridLayout_4, ui.searchCustomer, {2, 1, 1, 3}},
        {ui.gridLayout_4, ui.newCustomerButton, {2, 4, 1, 2}},
        {ui.gridLayout_4, ui.label_6, {3, 0, 1, 1}},
        {ui.gridLayout_4, ui.customerComboBox, {3, 1, 1, 5}},

        {ui.gridLayout, ui.countTypeComboBox, {0, 0, 1, 1}},
        {ui.gridLayout, ui.pagesCount, {0, 1, 1, 1}},
        {ui.gridLayout, ui.pagePriceLabel, {0, 2, 1, 1}},
        {ui.gridLayout, ui.pagePrice, {0, 3, 1, 1}},
        {ui.gridLayout, ui.label_12, {0, 4, 1, 1}},
        {ui.gridLayout, ui.finalPrice, {0, 5, 1, 1}},
        {ui.gridLayout, ui.label_20, {1, 0, 1, 1}},
        {ui.gridLayout, ui.copies, {1, 1, 1, 1}},
        {ui.gridLayout, ui.label_13, {1, 2, 1, 1}},
        {ui.gridLayout, ui.pageCopyPrice, {1, 3, 1, 1}},
        {ui.gridLayout, ui.label_11, {1, 4, 1, 1}},
        {ui.gridLayout, ui.expenses, {1, 5, 1, 1}},
        {ui.gridLayout, ui.label_24, {2, 0, 1, 1}},
        {ui.gridLayout, ui.transport, {2, 1, 1, 1}},
        {ui.gridLayout, ui.label_26, {2, 2, 1, 1}},
        {ui.gridLayout, ui.transportComboBox, {2, 3, 1, 1}},
        {ui.gridLayout, ui.label_21, {2, 4, 1, 1}},
        {ui.gridLayout, ui.authorComboBox, {2, 5, 1, 1}},
        {ui.gridLayout, ui.label_23, {3, 0, 1, 1}},
        {ui.gridLayout, ui.paymentTypeComboBox, {3, 1, 1, 1}},
        {ui.gridLayout, ui.label_3, {3, 2, 1, 1}},
        {ui.gridLayout, ui.paymentDays, {3, 3, 1, 1}},
        {ui.gridLayout, ui.label_22, {3, 4, 1, 1}},
        {ui.gridLayout, ui.taxVAT, {3, 5, 1, 1}},
        {ui.gridLayout, ui.label_15, {4, 0, 1, 1}},
        {ui.gridLayout, ui.startDateEdit, {4, 1, 1, 1}},
        {ui.gridLayout, ui.label_16, {4, 2, 1, 1}},
        {ui.gridLayout, ui.endDateEdit, {4, 3, 1, 1}},
        {ui.gridLayout, ui.label_9, {4, 4, 1, 1}},
        {ui.gridLayout, ui.invoiceDateEdit, {4, 5, 1, 1}},
        {ui.gridLayout, ui.label_28, {5, 0, 1, 1}},
        {ui.gridLayout, ui.currencyComboBox, {5, 1, 1, 1}},
        {ui.gridLayout, ui.payedBox, {5, 3, 1, 1}},

        {ui.gridLayout_6, ui.label_29, {0, 0, 2, 1}},
        {ui.gridLayout_6, ui.documentType, {0, 1, 2, 1}},
        {ui.gridLayout_6, ui.label_19, {0, 2, 1, 2}},
        {ui.gridLayout_6, ui.documentDate, {1, 2, 1, 1}},
        {ui.gridLayout_6, ui.isEmptyDocumentDateBox, {1, 3, 1, 1}},
        {ui.gridLayout_6, ui.label_30, {2, 0, 1, 1}},
        {ui.gridLayout_6, ui.documentCreator, {2, 1, 1, 1}},
        {ui.gridLayout_6, ui.copyButton, {2, 2, 1, 2}},
        {ui.gridLayout_6, ui.label_14, {3, 0, 1, 1}},
        {ui.gridLayout_6, ui.notesComboBox, {3, 1, 1, 3}},
        {ui.gridLayout_6, ui.notes, {4, 0, 1, 4}},
        {ui.gridLayout_6, ui.label_7, {5, 0, 1, 1}},
        {ui.gridLayout_6, ui.comments, {5, 1, 1, 3}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.widget->objectName().toStdString());
        EXPECT_EQ(placeOf(c.grid, c.widget), c.place);
    }
    // The counts equal the number of rows the table has for each grid, so a widget added to a grid
    // without a row above is noticed here.
    EXPECT_EQ(ui.gridLayout_4->count(), 17);
    EXPECT_EQ(ui.gridLayout->count(), 33);
    EXPECT_EQ(ui.gridLayout_6->count(), 13);
    EXPECT_EQ(ui.gridLayout->horizontalSpacing(), 12);
    // Equal stretch lets the six columns share spare width evenly.
    for (int column = 0; column < 6; ++column)
        EXPECT_EQ(ui.gridLayout->columnStretch(column), 1) << column;
}

TEST_F(TranslationForm, WidgetsHaveTheirSizesAlignmentsFontsAndHints)
{
    // Minimum lets these lists grow past their size hint but not shrink below it, while Fixed
    // keeps their height at the hint.
    for (QComboBox* list : {ui.translationTypeComboBox, ui.languageComboBox}) {
        EXPECT_EQ(list->minimumWidth(), 155);
        EXPECT_EQ(list->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        EXPECT_EQ(list->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    }
    EXPECT_EQ(ui.countTypeComboBox->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
    EXPECT_EQ(ui.countTypeComboBox->sizePolicy().verticalPolicy(), QSizePolicy::Fixed);
    // Only the width is capped at 100; QWIDGETSIZE_MAX leaves the height without a limit.
    for (QLineEdit* number : {ui.wendoliumID, ui.invoiceID})
        EXPECT_EQ(number->maximumSize(), QSize(100, QWIDGETSIZE_MAX));
    // The hint only tells an input method, such as an on-screen keyboard, which keys to offer. It
    // rejects no typed letters, which agrees with these fields having no validator.
    for (QLineEdit* digits : {ui.paymentDays, ui.taxVAT})
        EXPECT_EQ(digits->inputMethodHints(), Qt::ImhDigitsOnly);
    EXPECT_TRUE(ui.searchCustomer->font().italic());
    // Right to left places the box on the right of its caption.
    EXPECT_EQ(ui.payedBox->layoutDirection(), Qt::RightToLeft);
    EXPECT_FALSE(ui.documentDate->calendarPopup());

    for (QLabel* centred :
         {ui.label, ui.label_2, ui.label_10, ui.label_8, ui.label_4, ui.folder_path})
        EXPECT_EQ(centred->alignment(), Qt::AlignCenter) << centred->objectName().toStdString();
    // Takes all labels below the settlement group, so a caption added there later has to keep this
    // alignment as well.
    for (QLabel* caption : ui.settlementGroupBox->findChildren<QLabel*>())
        EXPECT_EQ(caption->alignment(), Qt::AlignLeft | Qt::AlignVCenter)
            << caption->objectName().toStdString();
    EXPECT_EQ(ui.label_35->alignment(), Qt::AlignLeft | Qt::AlignVCenter);
    // Word wrap is off in a QLabel unless it is set, so these five need it set in the form.
    // label_9, checked below, breaks only at the line break inside its text.
    for (QLabel* wrapping : {ui.label_22, ui.label_15, ui.label_16, ui.label_19, ui.folder_path})
        EXPECT_TRUE(wrapping->wordWrap()) << wrapping->objectName().toStdString();
    EXPECT_FALSE(ui.label_9->wordWrap());
}

TEST_F(TranslationForm, TabMovesThroughTheOrderFieldsInTheirChain)
{
    // The order of filling in differs from the order in the grid. The final price stands in row 0
    // but comes after both fields for copies in row 1, and the wendolium number from the first
    // group comes last.
    const QList<QWidget*> chain{ui.translationTypeComboBox,
                                ui.searchCustomer,
                                ui.customerComboBox,
                                ui.pagesCount,
                                ui.pagePrice,
                                ui.copies,
                                ui.pageCopyPrice,
                                ui.finalPrice,
                                ui.paymentTypeComboBox,
                                ui.authorComboBox,
                                ui.paymentDays,
                                ui.wendoliumID};
    testenv::expectFocusChain(chain);
}

TEST_F(TranslationForm, ARemarkReplacesTheNotesAndTheHandoverDateSetsTheInvoiceDate)
{
    // Text of the user's own goes in first, so that the next check can tell an untouched field
    // from an overwritten one.
    ui.notes->setPlainText(QStringLiteral("własny tekst"));
    ui.notesComboBox->setCurrentIndex(2);
    EXPECT_EQ(ui.notes->toPlainText(), QStringLiteral("własny tekst")); // not chosen by the user
    // QComboBox emits textActivated() only when a user picks an entry, so the test emits it by
    // hand with the entry's text. The setCurrentIndex() call above changed the selection without
    // this signal.
    Q_EMIT ui.notesComboBox->textActivated(ui.notesComboBox->itemText(2));
    EXPECT_EQ(ui.notes->toPlainText(), ui.notesComboBox->itemText(2));
    // Picking the same remark again must drop the added line, which shows that the notes are
    // replaced as a whole and that an unchanged selection still counts.
    ui.notes->appendPlainText(QStringLiteral("dopisek"));
    Q_EMIT ui.notesComboBox->textActivated(ui.notesComboBox->itemText(2));
    EXPECT_EQ(ui.notes->toPlainText(), ui.notesComboBox->itemText(2));

    // The invoice date starts at a different day, so it can equal 7 March below only because the
    // handover date was carried over.
    ui.invoiceDateEdit->setDate(QDate(2024, 5, 1));
    ui.endDateEdit->setDate(QDate(2024, 3, 7));
    EXPECT_EQ(ui.invoiceDateEdit->date(), QDate(2024, 3, 7));
    // The link works in one direction: a later change of the invoice date to 2 April leaves the
    // handover date at 7 March.
    ui.invoiceDateEdit->setDate(QDate(2024, 4, 2));
    EXPECT_EQ(ui.endDateEdit->date(), QDate(2024, 3, 7));
}

// Marks each text asked for in the form's context.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int) const override
    {
        // For a null string Qt falls back to the source text. Texts of other contexts, and those
        // looked up with a disambiguation, therefore show up without brackets.
        if (qstrcmp(context, "translationWidget") != 0 || disambiguation)
            return QString();
        // "Odmowa" becomes "[Odmowa]", so the brackets prove that a text was looked up and did not
        // just reach the widget as a literal.
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
    // A QTranslator that has loaded no file counts as empty. This one makes its texts in
    // translate(), so it has to say otherwise.
    bool isEmpty() const override { return false; }
};

TEST(TranslationFormTexts, GoThroughTranslationInTheFormsContextAndEmptyOnesDoNot)
{
    MarkingTranslator marking;
    // The texts are looked up while setupUi() runs, so the translator must be in place before it.
    // It is removed straight afterwards to keep the marks out of later tests; the widgets keep the
    // texts they were given.
    QCoreApplication::installTranslator(&marking);
    QWidget window;
    Ui_translationWidget ui;
    ui.setupUi(&window);
    QCoreApplication::removeTranslator(&marking);

    EXPECT_EQ(window.windowTitle(), QStringLiteral("[Tłumaczenie - szczegóły]"));
    // The blank before the closing bracket shows that the source text is looked up untrimmed.
    EXPECT_EQ(ui.label_2->text(), QStringLiteral("[Język tłumaczenia ]"));
    EXPECT_EQ(ui.translationTypeComboBox->itemText(5), QStringLiteral("[Odmowa]"));
    // Seven characters are the bracket and the six letters of "Stawka", enough to show that
    // tooltips are looked up too without repeating the whole sentence.
    EXPECT_EQ(ui.taxVAT->toolTip().left(7), QStringLiteral("[Stawka"));
    EXPECT_EQ(ui.pageCopyPrice->text(), QStringLiteral("[5.00]"));
    // An empty text passed to the translator would come back as "[]". A result without brackets
    // shows that these three were not looked up in the form's context.
    EXPECT_EQ(ui.tagComboBox->itemText(0), QString());
    EXPECT_EQ(ui.pagePrice->text(), QString());
    EXPECT_EQ(ui.ID->text(), QString());
}

} // namespace
