/*
 * Runs setupUi on a main window and compares the finished widget tree with tables of expected
 * values: texts, names, size policies, grid cells, actions and pictures. The fixture builds a
 * fresh window for each TEST_F, so a test may show the window or change a field without affecting
 * the next one. cellOf and policyOf turn layout positions and size policies into values that
 * compare and print easily. Two tests build their own window instead, because an object name or a
 * translator has to be in place before setupUi runs. The last test needs no window and reads the
 * pictures straight from the resources.
 */
#include "ui_wiklor.h"

#include "support/gui/lists.h"

#include <QImageReader>
#include <QLabel>
#include <QMetaEnum>
#include <QPushButton>
#include <QToolButton>
#include <QTranslator>

#include <gtest/gtest.h>

namespace {

using testenv::itemsOf;

class MainWindowForm : public testing::Test {
protected:
    // Both members exist before the constructor body runs, so setupUi can fill ui and hang its
    // widgets under window.
    MainWindowForm() { ui.setupUi(&window); }

    // Searches the whole tree below the window by type and object name together. A name carried by
    // an object of another type gives nullptr, the same as a missing name.
    template <typename T> T* child(const char* name) const
    {
        return window.findChild<T*>(QString::fromLatin1(name));
    }

    QMainWindow window;
    Ui_MainWindow ui;
};

// Where a widget, layout or spacer sits in a grid, as row and column.
std::pair<int, int> cellOf(QGridLayout* grid, QLayoutItem* item)
{
    int row = -1, column = -1, rowSpan = 0, columnSpan = 0;
    grid->getItemPosition(grid->indexOf(item), &row, &column, &rowSpan, &columnSpan);
    // The form's grids are expected to keep each element in a single cell. An element spread over
    // two columns fails here even if its first row and column are right, and the position is still
    // returned for the caller's own comparison.
    EXPECT_EQ(rowSpan, 1);
    EXPECT_EQ(columnSpan, 1);
    return {row, column};
}

// Finds the layout item that wraps the widget and hands it to the overload above. The widget has
// to sit directly in this grid, since indexOf doesn't look into nested layouts.
std::pair<int, int> cellOf(QGridLayout* grid, QWidget* widget)
{
    return cellOf(grid, grid->itemAt(grid->indexOf(widget)));
}

// Puts the horizontal part before the vertical one, as in "Preferred/Fixed stretch 0/0", so that
// one comparison covers four values and a failure prints readable words instead of enum numbers.
QString policyOf(const QWidget* widget)
{
    const QSizePolicy policy = widget->sizePolicy();
    const auto name = [](QSizePolicy::Policy p) {
        return QString::fromLatin1(QMetaEnum::fromType<QSizePolicy::Policy>().valueToKey(p));
    };
    return name(policy.horizontalPolicy()) + u'/' + name(policy.verticalPolicy()) +
           QStringLiteral(" stretch %1/%2")
               .arg(policy.horizontalStretch())
               .arg(policy.verticalStretch());
}

TEST_F(MainWindowForm, WindowHasItsNameSizeTitleAndIcon)
{
    EXPECT_EQ(window.objectName(), QStringLiteral("MainWindow"));
    EXPECT_EQ(window.size(), QSize(1517, 891));
    EXPECT_EQ(policyOf(&window), QStringLiteral("Expanding/Expanding stretch 0/0"));
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix"));
    // An icon lists the sizes it has pictures for, so a single entry of 256 by 256 also proves
    // that the picture was found and loaded.
    EXPECT_EQ(window.windowIcon().availableSizes(), QList<QSize>{QSize(256, 256)});
    EXPECT_EQ(window.centralWidget(), ui.centralwidget);
    EXPECT_EQ(window.statusBar(), ui.statusbar);
    // The count must hold before itemAt(0) is dereferenced, because an empty layout returns
    // nullptr there.
    ASSERT_EQ(ui.verticalLayout_6->count(), 1);
    EXPECT_EQ(ui.verticalLayout_6->itemAt(0)->widget(), ui.tabWidget);
}

// The fixture can't serve here: its constructor runs setupUi before a test body could name the
// window. A name set beforehand has to survive, while an unnamed window becomes "MainWindow", as
// the test above expects.
TEST(MainWindowFormName, ObjectNameIsKeptWhenTheWindowHasOne)
{
    QMainWindow window;
    window.setObjectName(QStringLiteral("Glowne"));
    Ui_MainWindow ui;
    ui.setupUi(&window);
    EXPECT_EQ(window.objectName(), QStringLiteral("Glowne"));
}

TEST_F(MainWindowForm, ToolBarShowsTheNineActionsInOrder)
{
    // One row for each action, in tool bar order. The icon text is kept apart from the text
    // because the two differ in places: "Nowy\nklient" has the icon text "Nowy\n  klient  ", with
    // spaces around the second line.
    const struct {
        QAction* action;
        const char* name;
        const char* picture;
        const char* text;
        const char* iconText;
        const char* toolTip;
    } expected[] = {
        {ui.actionNewCustomer, "actionNewCustomer", "new_cust.png", "Nowy\nklient",
         "Nowy\n  klient  ", "Dodaj nowego klienta"},
        {ui.actionNewTranslation, "actionNewTranslation", "new_trans.png", "Nowe\ntłumaczenie",
         "Nowe\ntłumaczenie", "Dodaj nowe tłumaczenie"},
        {ui.actionSkorvenalExport, "actionSkorvenalExport", "right3green.png",
         "Eksportuj\nwendolium", "Eksportuj\nwendolium", "Eksportuj wendolium do pliku XLS"},
        {ui.actionBackup, "actionBackup", "floppy_disk_green.png", "Kopia\ndanych",
         "Kopia\n  danych  ", "Stwórz aktualny backup danych"},
        {ui.actionRestore, "actionRestore", "floppy_disk_red.png", "Przywróć\nDane",
         "Przywróć\nDane", "Przywraca bazę danych do wskazanego backupu"},
        {ui.actionSettings, "actionSettings", "advancedsettings.png", "Zmień\nustawienia",
         "Zmień\nustawienia", "Ustawienia programu"},
        {ui.actionCounter, "actionCounter", "calculator.png", "Policz\nznaki",
         "Policz\n    znaki    ", "Policz znaki w tekście"},
        {ui.actionHelp, "actionHelp", "questionmark.png", "Pomoc\nonline", "Pomoc\n    online    ",
         "Opis funkcji programu"},
        {ui.actionExit, "actionExit", "exit.png", "Zakończ\nprogram", "Zakończ\n  program  ",
         "Wyjście z programu"},
    };
    const QList<QAction*> actions = ui.toolBar->actions();
    // Fatal on purpose, since the loop indexes expected by the tool bar's own count and one action
    // too many would read past the end of the array.
    ASSERT_EQ(size_t(actions.size()), std::size(expected));
    for (qsizetype i = 0; i < actions.size(); ++i) {
        const auto& e = expected[i];
        SCOPED_TRACE(e.name);
        QAction* action = actions[i];
        // Comparing pointers at the same index checks the order as well as the presence of the
        // action.
        EXPECT_EQ(action, e.action);
        EXPECT_EQ(action->objectName(), QLatin1String(e.name));
        EXPECT_EQ(action->parent(), &window);
        // The Polish texts are UTF-8 in the source and need fromUtf8; the object names are plain
        // ASCII, so QLatin1String is enough for them.
        EXPECT_EQ(action->text(), QString::fromUtf8(e.text));
        EXPECT_EQ(action->iconText(), QString::fromUtf8(e.iconText));
        EXPECT_EQ(action->toolTip(), QString::fromUtf8(e.toolTip));
        EXPECT_TRUE(action->statusTip().isEmpty());
        EXPECT_TRUE(action->shortcut().isEmpty());
        EXPECT_FALSE(action->isCheckable());
        // QIcon has no equality operator, so both icons are drawn at the tool bar's 32 by 32 and
        // compared as pixels. Converting to one format keeps a difference in pixel layout from
        // counting as a difference in the picture.
        const auto image = [](const QIcon& icon) {
            return icon.pixmap(QSize(32, 32)).toImage().convertToFormat(QImage::Format_ARGB32);
        };
        const QImage shown = image(action->icon());
        // Two null images compare equal, so without this check a picture missing from the
        // resources would pass the comparison below.
        ASSERT_FALSE(shown.isNull());
        EXPECT_EQ(shown, image(QIcon(QStringLiteral(":/pictures/") + QLatin1String(e.picture))));
        // The tool bar creates a button for each plain action; that button, not the action, is
        // what the user sees.
        const auto* button = qobject_cast<QToolButton*>(ui.toolBar->widgetForAction(action));
        ASSERT_NE(button, nullptr);
        // A tool button takes its caption from the action's icon text, so the padded form is
        // expected here and not the action's text.
        EXPECT_EQ(button->text(), QString::fromUtf8(e.iconText)) << "the text under the picture";
    }
}

TEST_F(MainWindowForm, ToolBarHasItsSettings)
{
    EXPECT_EQ(ui.toolBar->objectName(), QStringLiteral("toolBar"));
    EXPECT_EQ(ui.toolBar->windowTitle(), QStringLiteral("toolBar"));
    EXPECT_EQ(window.toolBarArea(ui.toolBar), Qt::TopToolBarArea);
    EXPECT_EQ(ui.toolBar->iconSize(), QSize(32, 32));
    EXPECT_EQ(ui.toolBar->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    EXPECT_TRUE(ui.toolBar->autoFillBackground());
    EXPECT_EQ(policyOf(ui.toolBar), QStringLiteral("Preferred/Fixed stretch 0/0"));
    // A separator is an action too and would turn up in this list.
    for (QAction* action : ui.toolBar->actions()) {
        EXPECT_FALSE(action->isSeparator());
    }
}

TEST_F(MainWindowForm, TranslationsTabIsCurrentAmongTheFourPages)
{
    const struct {
        QWidget* page;
        const char* name;
        const char* title;
    } expected[] = {
        {ui.customers, "customers", "Zleceniodawcy"},
        {ui.translations, "translations", "Tłumaczenia"},
        {ui.skorvenal, "skorvenal", "Wendolium"},
        {ui.statistics, "statistics", "Statystyki"},
    };
    // The loop reads expected by tab index, so the counts have to agree before it starts.
    ASSERT_EQ(ui.tabWidget->count(), int(std::size(expected)));
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        SCOPED_TRACE(expected[i].name);
        EXPECT_EQ(ui.tabWidget->widget(i), expected[i].page);
        EXPECT_EQ(ui.tabWidget->widget(i)->objectName(), QLatin1String(expected[i].name));
        EXPECT_EQ(ui.tabWidget->tabText(i), QString::fromUtf8(expected[i].title));
    }
    // Index 1 is the second row of the table above, so the window opens on the translations
    // although the customers page comes first.
    EXPECT_EQ(ui.tabWidget->currentIndex(), 1);
    EXPECT_EQ(ui.tabWidget->currentWidget(), ui.translations);
}

// Checks for each page which layout it has and what that layout holds, in order. For the customers
// page, item 0 is the table and item 1 the nested gridLayout_5; the statistics page has its grid
// of controls first and the chart second, one below the other in a QVBoxLayout.
TEST_F(MainWindowForm, PagesHoldTheirTableLeftAndPanelRight)
{
    const struct {
        QWidget* page;
        QLayout* layout;
        const char* layoutName;
        const char* layoutClass;
        QObject* first;
        QObject* second; // nullptr: the page holds one element only
    } expected[] = {
        {ui.customers, ui.horizontalLayout, "horizontalLayout", "QHBoxLayout",
         ui.myCustomersTableWidget, ui.gridLayout_5},
        {ui.translations, ui.horizontalLayout_2, "horizontalLayout_2", "QHBoxLayout",
         ui.myTranslationsTableWidget, ui.filtersScrollArea},
        {ui.skorvenal, ui.verticalLayout_3, "verticalLayout_3", "QVBoxLayout",
         ui.myWendoliumTableWidget, nullptr},
        {ui.statistics, ui.verticalLayout_5, "verticalLayout_5", "QVBoxLayout", ui.gridLayout_3,
         ui.statsWidget},
    };
    // A layout item stands for a widget or for a nested layout, and both are QObjects, so the
    // table can hold either as one pointer type. The cast is needed because QWidget* and QLayout*
    // have no common type for the conditional expression.
    const auto element = [](QLayoutItem* item) -> QObject* {
        return item->widget() ? static_cast<QObject*>(item->widget()) : item->layout();
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.layoutName);
        ASSERT_EQ(e.page->layout(), e.layout);
        EXPECT_EQ(e.layout->objectName(), QLatin1String(e.layoutName));
        // The pointer is a plain QLayout*, so the class name tells a horizontal box from a
        // vertical one.
        EXPECT_STREQ(e.layout->metaObject()->className(), e.layoutClass);
        // A null second element means a count of 1. The count is fatal because itemAt(1) is
        // dereferenced just below.
        ASSERT_EQ(e.layout->count(), e.second ? 2 : 1);
        EXPECT_EQ(element(e.layout->itemAt(0)), e.first);
        if (e.second) {
            EXPECT_EQ(element(e.layout->itemAt(1)), e.second);
        }
    }
    // The filter grid belongs to the widget inside the scroll area and not to the page, so it is
    // checked apart from the table above.
    EXPECT_EQ(ui.filtersScrollArea->widget(), ui.filtersWidget);
    EXPECT_EQ(ui.filtersWidget->layout(), ui.gridLayout_4);
}

TEST_F(MainWindowForm, TablesAreSortableWithTheirHeaderSizes)
{
    const struct {
        QTableWidget* table;
        QWidget* page;
        const char* name;
        // 0 stands for Qt's own value here too, as it does for verticalDefault.
        int horizontalMinimum;
        bool stretchLast;
        int verticalMinimum;
        int verticalDefault; // 0: Qt's own
        const char* policy;
    } expected[] = {
        {ui.myCustomersTableWidget, ui.customers, "myCustomersTableWidget", 0, false, 20, 0,
         "Expanding/Expanding stretch 0/0"},
        {ui.myTranslationsTableWidget, ui.translations, "myTranslationsTableWidget", 17, true, 20,
         25, "Expanding/Expanding stretch 0/0"},
        {ui.myWendoliumTableWidget, ui.skorvenal, "myWendoliumTableWidget", 17, false, 20, 0,
         "Expanding/Expanding stretch 0/0"},
    };
    // An untouched table supplies Qt's default section sizes. They depend on the style and font in
    // use, so fixed numbers would tie the test to one platform.
    const QTableWidget plain;
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.table->objectName(), QLatin1String(e.name));
        EXPECT_EQ(e.table->parent(), e.page);
        EXPECT_TRUE(e.table->isSortingEnabled());
        // The translations table expects its own 17, while the customers table has 0 in its row
        // and is compared with the untouched table.
        EXPECT_EQ(e.table->horizontalHeader()->minimumSectionSize(),
                  e.horizontalMinimum ? e.horizontalMinimum
                                      : plain.horizontalHeader()->minimumSectionSize());
        EXPECT_EQ(e.table->horizontalHeader()->stretchLastSection(), e.stretchLast);
        EXPECT_EQ(e.table->verticalHeader()->minimumSectionSize(), e.verticalMinimum);
        EXPECT_EQ(e.table->verticalHeader()->defaultSectionSize(),
                  e.verticalDefault ? e.verticalDefault
                                    : plain.verticalHeader()->defaultSectionSize());
        EXPECT_EQ(policyOf(e.table), QLatin1String(e.policy));
        // The form itself defines no columns or rows.
        EXPECT_EQ(e.table->columnCount(), 0);
        EXPECT_EQ(e.table->rowCount(), 0);
    }
}

TEST_F(MainWindowForm, FilterListsStartWithTheirCaptions)
{
    // The first entry of the five filter lists is a caption, such as "Typ tłumaczenia", while the
    // two statistics lists begin with a real choice. Index 0 is current in both cases.
    const struct {
        QComboBox* list;
        const char* name;
        QStringList items;
    } expected[] = {
        {ui.translationTypeComboBox,
         "translationTypeComboBox",
         {"Typ tłumaczenia", "Pisemne poświadczone", "Pisemne zwykłe", "Ustne poświadczone",
          "Ustne zwykłe", "Poświadczenie", "Odmowa"}},
        {ui.translationTagComboBox, "translationTagComboBox", {"Klasyfikacja własna"}},
        {ui.sourceLanguageComboBox, "sourceLanguageComboBox", {"Język źródłowy"}},
        {ui.targetLanguageComboBox, "targetLanguageComboBox", {"Język docelowy"}},
        {ui.paymentStatusComboBox,
         "paymentStatusComboBox",
         {"Status płatności", "Opłacone", "Nieopłacone"}},
        {ui.statsPeriodComboBox, "statsPeriodComboBox", {"dzienne", "miesięczne", "roczne"}},
        {ui.statsTypeComboBox, "statsTypeComboBox", {"ogólne", "szczegółowe", "lista"}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.name);
        EXPECT_EQ(e.list->objectName(), QLatin1String(e.name));
        // Compares the complete list, so an extra, missing or moved entry fails as well. Code that
        // goes by index depends on this order.
        EXPECT_EQ(itemsOf(e.list), e.items);
        EXPECT_EQ(e.list->currentIndex(), 0);
    }
}

TEST_F(MainWindowForm, CustomersPanelKeepsSearchOnTopAndButtonAtTheFoot)
{
    QGridLayout* grid = ui.gridLayout_5;
    EXPECT_EQ(grid->objectName(), QStringLiteral("gridLayout_5"));
    EXPECT_EQ(grid->columnCount(), 1);
    // The four widgets take rows 0, 1, 3 and 12 and the nine spacers take the others, 4 + 9 = 13,
    // so no row is left empty.
    EXPECT_EQ(grid->rowCount(), 13);
    const struct {
        QWidget* widget;
        int row;
        const char* text;
    } widgets[] = {
        {ui.label, 0, "Wyszukaj zleceniodawcę:"},
        {ui.customerFilter, 1, ""},
        {ui.label_6, 3, " Kliknij dwa razy na\n wybranego klienta,\n żeby zobaczyć szczegóły"},
        {ui.clearCustomerFilterButton, 12, "Wyczyść filtr"},
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.row);
        EXPECT_EQ(w.widget->parent(), ui.customers);
        EXPECT_EQ(cellOf(grid, w.widget), std::make_pair(w.row, 0));
        // Labels, line edits and buttons share no base class with a text() method, so the text is
        // read through the Qt property of that name.
        EXPECT_EQ(w.widget->property("text").toString(), QString::fromUtf8(w.text));
    }
    const QSpacerItem* spacers[] = {
        ui.verticalSpacer_8,  ui.verticalSpacer_15, ui.verticalSpacer_14,
        ui.verticalSpacer_13, ui.verticalSpacer_12, ui.verticalSpacer_11,
        ui.verticalSpacer_10, ui.verticalSpacer_9,  ui.verticalSpacer};
    // Runs in step with the array above: verticalSpacer_8 stands in row 2 and verticalSpacer in
    // row 11. The numbers in the names don't follow the rows.
    const int spacerRows[] = {2, 4, 5, 6, 7, 8, 9, 10, 11};
    for (size_t i = 0; i < std::size(spacers); ++i) {
        SCOPED_TRACE(spacerRows[i]);
        EXPECT_EQ(grid->itemAtPosition(spacerRows[i], 0), spacers[i]);
    }
    EXPECT_EQ(policyOf(ui.customerFilter), QStringLiteral("Fixed/Fixed stretch 0/0"));
    EXPECT_EQ(ui.customerFilter->toolTip(),
              QStringLiteral("Zatwierdź wyszukiwanie wciskając klawisz enter"));
}

TEST_F(MainWindowForm, EveryVerticalSpacerIsTwentyByFortyAndExpandsDownwards)
{
    // The first nine belong to the customers panel; verticalSpacer_7 and verticalSpacer_3 stand in
    // the filter panel.
    const QSpacerItem* spacers[] = {
        ui.verticalSpacer_8,  ui.verticalSpacer_15, ui.verticalSpacer_14, ui.verticalSpacer_13,
        ui.verticalSpacer_12, ui.verticalSpacer_11, ui.verticalSpacer_10, ui.verticalSpacer_9,
        ui.verticalSpacer,    ui.verticalSpacer_7,  ui.verticalSpacer_3};
    for (const QSpacerItem* spacer : spacers) {
        EXPECT_EQ(spacer->sizeHint(), QSize(20, 40));
        EXPECT_EQ(spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Minimum);
        EXPECT_EQ(spacer->sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    }
}

TEST_F(MainWindowForm, FilterPanelFillsColumnOneRowByRow)
{
    QScrollArea* area = ui.filtersScrollArea;
    EXPECT_EQ(area->parent(), ui.translations);
    EXPECT_EQ(policyOf(area), QStringLiteral("Preferred/Expanding stretch 0/0"));
    EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
    // The area resizes its contents to the space available, which goes together with the
    // horizontal scroll bar being switched off below.
    EXPECT_TRUE(area->widgetResizable());
    EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);

    QGridLayout* grid = ui.gridLayout_4;
    // Fifteen widgets, two spacers and four empty rows make up rows 0 to 20. A widget added to the
    // panel has to be entered here, and its row taken out of the empty ones if it uses one of
    // them.
    const struct {
        QWidget* widget;
        int row;
        const char* text; // nullptr: a widget without a text
    } widgets[] = {
        {ui.label_2, 0, "Wyszukaj:"},
        {ui.customerTransFilter, 1, ""},
        {ui.translationTypeComboBox, 2, nullptr},
        {ui.translationTagComboBox, 3, nullptr},
        {ui.sourceLanguageComboBox, 4, nullptr},
        {ui.targetLanguageComboBox, 5, nullptr},
        {ui.paymentStatusComboBox, 6, nullptr},
        {ui.label_7, 7, "Przedział czasowy:"},
        {ui.startDate, 8, nullptr},
        {ui.endDate, 10, nullptr},
        {ui.generateMultiplePrintButton, 12, "Generuj wydruk"},
        {ui.sendInvoiceButton, 13, "Wyślij do księgowości"},
        {ui.retrieveInvoiceButton, 14, "Pobierz z księgowości"},
        {ui.label_3, 15,
         "\nPrzytrzymaj wciśnięty\nklawisz CTRL, by wybrać\nkilka tłumaczeń naraz\n\n\nKliknij dwa "
         "razy na\nwybrane tłumaczenie,\nżeby zobaczyć szczegóły"},
        {ui.clearFiltersButton, 20, "Wyczyść filtr"},
    };
    for (const auto& w : widgets) {
        SCOPED_TRACE(w.row);
        // The parent is the widget inside the scroll area, not the page, since these widgets
        // scroll with it.
        EXPECT_EQ(w.widget->parent(), ui.filtersWidget);
        EXPECT_EQ(cellOf(grid, w.widget), std::make_pair(w.row, 1));
        // nullptr leaves the text unchecked, while an empty string still demands an empty text, as
        // for customerTransFilter.
        if (w.text) {
            EXPECT_EQ(w.widget->property("text").toString(), QString::fromUtf8(w.text));
        }
    }
    EXPECT_EQ(grid->itemAtPosition(11, 1), ui.verticalSpacer_7);
    EXPECT_EQ(grid->itemAtPosition(19, 1), ui.verticalSpacer_3);
    // These rows hold nothing at all, not even a spacer, so they add no stretch between the
    // elements around them.
    for (const int row : {9, 16, 17, 18}) {
        SCOPED_TRACE(row);
        EXPECT_EQ(grid->itemAtPosition(row, 1), nullptr);
    }
    // Column 0 stays empty over the full height, which is why the widgets above are expected in
    // column 1.
    for (int row = 0; row < grid->rowCount(); ++row) {
        EXPECT_EQ(grid->itemAtPosition(row, 0), nullptr) << "row " << row;
    }
    EXPECT_EQ(policyOf(ui.customerTransFilter), QStringLiteral("Fixed/Fixed stretch 0/0"));
    EXPECT_EQ(ui.customerTransFilter->toolTip(),
              QStringLiteral("Zatwierdź wyszukiwanie wciskając klawisz enter"));
    EXPECT_EQ(policyOf(ui.clearFiltersButton), QStringLiteral("Fixed/Fixed stretch 0/0"));
}

TEST_F(MainWindowForm, DateFiltersSpanTheWholeRangeWithCalendars)
{
    // The time is compared along with the date: both fields stand at midnight, so the end is the
    // start of 31 December 2099 and not its last moment.
    EXPECT_EQ(ui.startDate->dateTime(), QDateTime(QDate(2014, 1, 1), QTime(0, 0)));
    EXPECT_EQ(ui.endDate->dateTime(), QDateTime(QDate(2099, 12, 31), QTime(0, 0)));
    for (const QDateEdit* edit : {ui.startDate, ui.endDate}) {
        EXPECT_TRUE(edit->calendarPopup());
        // A fresh QDateEdit gives the format of the current default locale, so the test holds
        // whichever locale is set.
        EXPECT_EQ(edit->displayFormat(), QDateEdit().displayFormat());
    }
}

TEST_F(MainWindowForm, StatisticsControlsStandInOneRow)
{
    QGridLayout* grid = ui.gridLayout_3;
    EXPECT_EQ(grid->rowCount(), 1);
    // Seven widgets and three spacers fill columns 0 to 9 without a gap; the spacers in 2, 5 and 8
    // separate the groups.
    EXPECT_EQ(grid->columnCount(), 10);
    const QWidget* widgets[] = {ui.label_4,           ui.statsPeriodComboBox, ui.label_5,
                                ui.statsTypeComboBox, ui.periodsLabel,        ui.statsDays,
                                ui.taxExpenses};
    const int columns[] = {0, 1, 3, 4, 6, 7, 9};
    for (size_t i = 0; i < std::size(widgets); ++i) {
        SCOPED_TRACE(columns[i]);
        EXPECT_EQ(grid->itemAtPosition(0, columns[i])->widget(), widgets[i]);
        EXPECT_EQ(widgets[i]->parent(), ui.statistics);
    }
    const struct {
        QSpacerItem* spacer;
        int column;
        // The preferred width; the third spacer asks for 666 where the others ask for 40, which
        // pushes taxExpenses towards the right edge.
        int width;
    } spacers[] = {{ui.horizontalSpacer, 2, 40},
                   {ui.horizontalSpacer_2, 5, 40},
                   {ui.horizontalSpacer_3, 8, 666}};
    for (const auto& s : spacers) {
        SCOPED_TRACE(s.column);
        EXPECT_EQ(grid->itemAtPosition(0, s.column), s.spacer);
        EXPECT_EQ(s.spacer->sizeHint(), QSize(s.width, 20));
        EXPECT_EQ(s.spacer->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        EXPECT_EQ(s.spacer->sizePolicy().verticalPolicy(), QSizePolicy::Minimum);
    }
    EXPECT_EQ(ui.label_4->text(), QStringLiteral("rodzaj statystyk:"));
    EXPECT_EQ(ui.label_5->text(), QStringLiteral("typ:"));
    EXPECT_EQ(ui.periodsLabel->text(), QStringLiteral(" ilość dni:"));
    EXPECT_EQ(ui.periodsLabel->alignment(), Qt::AlignTrailing | Qt::AlignVCenter);
    // Starts empty, which is why visibleTexts below leaves this label out.
    EXPECT_EQ(ui.taxExpenses->text(), QString());
}

TEST_F(MainWindowForm, DaysFieldShowsSixtyAndStaysNarrow)
{
    EXPECT_EQ(ui.statsDays->text(), QStringLiteral("60"));
    // This limit counts characters and has nothing to do with the initial text "60" above it; the
    // width limit of 40 is in pixels.
    EXPECT_EQ(ui.statsDays->maxLength(), 60);
    EXPECT_EQ(ui.statsDays->maximumWidth(), 40);
    // QWIDGETSIZE_MAX is Qt's value for no limit, so the field is narrowed in width alone.
    EXPECT_EQ(ui.statsDays->maximumHeight(), QWIDGETSIZE_MAX);
    EXPECT_EQ(ui.statsDays->alignment(), Qt::AlignTrailing | Qt::AlignVCenter);
    EXPECT_EQ(policyOf(ui.statsDays), QStringLiteral("Expanding/Fixed stretch 0/0"));

    // A widget that was never laid out has no meaningful width. The window is shown, the
    // statistics page brought forward because another tab is current at the start, and activate()
    // applies the layout at once instead of waiting for the event loop.
    window.show();
    ui.tabWidget->setCurrentWidget(ui.statistics);
    ui.statistics->layout()->activate();
    EXPECT_LE(ui.statsDays->width(), 40);
    // One character over the limit: of the 61 nines, 60 remain.
    ui.statsDays->setText(QString(61, u'9'));
    EXPECT_EQ(ui.statsDays->text().size(), 60);
}

TEST_F(MainWindowForm, ChartWidgetStandsBelowTheControls)
{
    matplotlibWidget* chart = ui.statsWidget;
    EXPECT_EQ(chart->objectName(), QStringLiteral("statsWidget"));
    // Looking the chart up by its own type shows that the form creates a real matplotlibWidget
    // under that name and not a plain placeholder widget.
    EXPECT_EQ(chart, child<matplotlibWidget>("statsWidget"));
    EXPECT_EQ(chart->parent(), ui.statistics);
    EXPECT_EQ(policyOf(chart), QStringLiteral("Expanding/Expanding stretch 0/0"));
    EXPECT_EQ(chart->layoutDirection(), Qt::LeftToRight);
    EXPECT_FALSE(chart->autoFillBackground());
    // The drawing surface has to be the content of the chart's scroll area in order to scroll with
    // it.
    EXPECT_EQ(chart->scrollArea->widget(), chart->canvas);
}

TEST_F(MainWindowForm, EveryNamedElementCarriesItsObjectName)
{
    // The lookup goes by string, so a renamed element fails here even though the code using its
    // pointer still compiles. Tables, lists, the tool bar, its actions and the chart have their
    // names checked in their own tests.
    const char* widgets[] = {"centralwidget",
                             "tabWidget",
                             "customers",
                             "translations",
                             "skorvenal",
                             "statistics",
                             "statusbar",
                             "filtersScrollArea",
                             "filtersWidget",
                             "label",
                             "customerFilter",
                             "label_6",
                             "label_2",
                             "label_7",
                             "label_3",
                             "label_4",
                             "label_5",
                             "periodsLabel",
                             "statsDays",
                             "taxExpenses",
                             "startDate",
                             "endDate",
                             "clearCustomerFilterButton",
                             "clearFiltersButton",
                             "sendInvoiceButton",
                             "retrieveInvoiceButton",
                             "generateMultiplePrintButton"};
    for (const char* name : widgets) {
        // A failed expectation doesn't stop the loop, so one run reports all missing names.
        EXPECT_NE(child<QWidget>(name), nullptr) << name;
    }
    const char* layouts[] = {"verticalLayout_6",   "horizontalLayout", "gridLayout_5",
                             "horizontalLayout_2", "gridLayout_4",     "verticalLayout_3",
                             "verticalLayout_5",   "gridLayout_3"};
    // Layouts are QObjects and can be found like widgets. Spacers are not, so they carry no name
    // and appear in neither list.
    for (const char* name : layouts) {
        EXPECT_NE(child<QLayout>(name), nullptr) << name;
    }
}

// Marks every text asked for in the form's context; Qt's own texts pass.
class MarkingTranslator : public QTranslator {
public:
    QString translate(const char* context, const char* source, const char* disambiguation,
                      int) const override
    {
        if (qstrcmp(context, "MainWindow") != 0) {
            // A null string tells Qt that this translator has no answer, so the search goes on and
            // ends with the source text if nothing else matches.
            return QString();
        }
        // Remembers each disambiguation passed with a text of this context, so the test can demand
        // that there are none. The list is mutable because translate() is const.
        if (disambiguation) {
            disambiguations << QString::fromUtf8(disambiguation);
        }
        // The brackets make a translated text recognisable: "Pomoc" would come back as "[Pomoc]".
        return QStringLiteral("[%1]").arg(QString::fromUtf8(source));
    }
    // No translation file is loaded, so the base class would report this translator as empty
    // although it does have answers.
    bool isEmpty() const override { return false; }

    mutable QStringList disambiguations;
};

// Every visible text the form sets, each with where it stands.
QList<std::pair<QString, QString>> visibleTexts(const QMainWindow& window, const Ui_MainWindow& ui)
{
    // Each pair holds the place first, used in failure messages, and the text second.
    QList<std::pair<QString, QString>> texts{{"window title", window.windowTitle()},
                                             {"tool bar title", ui.toolBar->windowTitle()},
                                             {"days", ui.statsDays->text()}};
    for (const QAction* action : ui.toolBar->actions()) {
        texts.append({action->objectName() + " text", action->text()});
        texts.append({action->objectName() + " icon text", action->iconText()});
        texts.append({action->objectName() + " tooltip", action->toolTip()});
    }
    // Collected by type and not by name, so a label added to the form later is covered without a
    // change here.
    for (const QLabel* label : window.findChildren<QLabel*>()) {
        // This label has no text of its own in the form, so it could never carry the brackets the
        // caller looks for.
        if (label != ui.taxExpenses) {
            texts.append({label->objectName(), label->text()});
        }
    }
    for (const QPushButton* button : window.findChildren<QPushButton*>()) {
        texts.append({button->objectName(), button->text()});
    }
    // The search fields are empty at the start; their tooltips are the texts to check.
    for (const QLineEdit* search : {ui.customerFilter, ui.customerTransFilter}) {
        texts.append({search->objectName() + " tooltip", search->toolTip()});
    }
    for (const QComboBox* list : window.findChildren<QComboBox*>()) {
        for (const QString& item : itemsOf(list)) {
            texts.append({list->objectName(), item});
        }
    }
    for (int i = 0; i < ui.tabWidget->count(); ++i) {
        texts.append({QStringLiteral("tab %1").arg(i), ui.tabWidget->tabText(i)});
    }
    return texts;
}

TEST(MainWindowFormTexts, EveryTextPassesThroughTranslationInTheMainWindowContext)
{
    MarkingTranslator translator;
    // setupUi fetches the texts while it runs, so the translator must be installed before it. It
    // is removed right after, since the widgets keep the strings they were given and nothing else
    // should be marked.
    QCoreApplication::installTranslator(&translator);
    QMainWindow window;
    Ui_MainWindow ui;
    ui.setupUi(&window);
    QCoreApplication::removeTranslator(&translator);

    EXPECT_TRUE(translator.disambiguations.isEmpty())
        << translator.disambiguations.join(u',').toStdString();
    const auto texts = visibleTexts(window, ui);
    // Guards the loop below, which would pass with nothing to check if the helper found no texts.
    // The tool bar alone gives 9 * 3 = 27 and the lists 7 + 1 + 1 + 1 + 3 + 3 + 3 = 19.
    EXPECT_GT(texts.size(), 60);
    for (const auto& [where, text] : texts) {
        EXPECT_TRUE(text.startsWith(u'[') && text.endsWith(u']'))
            << where.toStdString() << ": " << text.toStdString();
    }
    // The brackets stand outside the padding, so the spaces are part of the text handed to the
    // translator and a translation has to bring its own.
    EXPECT_EQ(ui.actionNewCustomer->iconText(), QStringLiteral("[Nowy\n  klient  ]"));
    EXPECT_EQ(ui.actionNewTranslation->iconText(), QStringLiteral("[Nowe\ntłumaczenie]"));
    EXPECT_EQ(ui.taxExpenses->text(), QString());
}

TEST(Pictures, EachHasItsFormatAndSize)
{
    const struct {
        const char* file;
        const char* format;
        QSize size;
    } expected[] = {
        {"icon.png", "png", {256, 256}},
        {"new_cust.png", "png", {128, 128}},
        {"new_trans.png", "png", {48, 48}},
        {"right3green.png", "png", {128, 128}},
        {"floppy_disk_green.png", "png", {128, 128}},
        {"floppy_disk_red.png", "png", {128, 128}},
        {"advancedsettings.png", "png", {128, 128}},
        {"calculator.png", "png", {128, 128}},
        {"questionmark.png", "png", {128, 128}},
        {"exit.png", "png", {128, 128}},
        {"folder.jpg", "jpeg", {204, 204}},
        {"folder2.jpg", "jpeg", {204, 204}},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.file);
        const QString path = QStringLiteral(":/pictures/") + QLatin1String(e.file);
        QImageReader reader(path);
        // Makes the reader judge by the bytes instead of the file suffix, so a JPEG saved under a
        // .png name would fail. It has to be set before format() is asked.
        reader.setDecideFormatFromContent(true);
        EXPECT_EQ(reader.format(), QByteArray(e.format));
        EXPECT_EQ(reader.size(), e.size);
        const QIcon icon(path);
        EXPECT_FALSE(icon.isNull());
        EXPECT_EQ(icon.availableSizes(), QList<QSize>{e.size});
        // Format and size can be known without decoding the picture, so a full read comes last to
        // show that the data is complete. The error text is valid at this point because the
        // message is built after read() has failed.
        EXPECT_FALSE(reader.read().isNull()) << reader.errorString().toStdString();
    }
}

} // namespace
