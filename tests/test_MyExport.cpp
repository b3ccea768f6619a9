/*
 * Checks the export window's starting choices, focus order, reaction to the file format, and what
 * it passes on when accepted or closed. The main window is replaced by a subclass that records the
 * export call, so no file is written and the seven texts can be compared directly. Tests open the
 * window through the fixture, change its widgets, and then look at the recorded calls and at the
 * state of the main window. Opening through showExport() is tested separately, since there the
 * main window owns the export window.
 */
#include "Main/MyExport.h"

#include "support/fixedclock.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"

#include "ui_eksport.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using MyExport::MyExport;

// Returns the entries in order, so one comparison covers their texts, their number and their
// sequence.
QStringList items(const QComboBox* box)
{
    QStringList texts;
    for (int i = 0; i < box->count(); ++i)
        texts << box->itemText(i);
    return texts;
}

// Records what the export window hands on instead of exporting it.
class RecordingMainWindow : public main_::MyMainWindow {
public:
    // Stores the arguments in the order of the signature, which is the order the expected list has
    // to follow: dates, type, sheets, order, wrapping, format.
    void saveSkorvenal(const QString& start_date, const QString& end_date,
                       const QString& export_type, const QString& sheets_type, const QString& order,
                       const QString& text_wrap, const QString& file_format) override
    {
        calls << QStringList{start_date, end_date,  export_type, sheets_type,
                             order,      text_wrap, file_format};
    }
    QList<QStringList> calls;
};

class ExportWindow : public testenv::WindowFixture {
protected:
    void SetUp() override
    {
        // The base fixture is set up first; then its window is set to the recording one. The
        // fixture's pointer owns the object, and main is the same object under its real type, for
        // reading calls.
        WindowFixture::SetUp();
        window = std::make_unique<RecordingMainWindow>();
        main = static_cast<RecordingMainWindow*>(window.get());
    }

    std::unique_ptr<MyExport> open() { return std::make_unique<MyExport>(main); }

    testenv::MessageRecorder messages;
    RecordingMainWindow* main = nullptr;
};

TEST_F(ExportWindow, OpensWithTheFormsChoicesAndAPeriodOfFiveYears)
{
    // The clock has to be fixed before open(), because the window takes its dates when it is
    // built. A leap day is used since five years earlier the month has only 28 days.
    testenv::FixedClock day(QDate(2024, 2, 29));
    const auto exporter = open();
    const Ui_exportWidget& ui = *exporter->export_ui;

    EXPECT_EQ(exporter->windowTitle(), QStringLiteral("Form"));
    EXPECT_TRUE(exporter->isVisible());
    EXPECT_EQ(exporter->parent(), nullptr);
    // The day does not exist five years back: the month's last day is taken.
    EXPECT_EQ(ui.startDateEdit->date(), QDate(2019, 2, 28));
    EXPECT_EQ(ui.endDateEdit->date(), QDate(2024, 2, 29));
    EXPECT_TRUE(ui.startDateEdit->calendarPopup());
    EXPECT_TRUE(ui.endDateEdit->calendarPopup());

    const struct {
        const QComboBox* box;
        QStringList texts;
    } lists[] = {
        {ui.exportTypeComboBox,
         {QStringLiteral("poświadczone (wendolium)"), QStringLiteral("zwykłe"),
          QStringLiteral("wszystkie")}},
        {ui.sheetsComboBox,
         {QStringLiteral("Każdy rok w osobnej zakładce"),
          QStringLiteral("Wszystkie rekordy w jednej zakładce")}},
        {ui.orderComboBox,
         {QStringLiteral("Od najmniejszego numeru wendolium"),
          QStringLiteral("Od największego numeru wendolium"),
          QStringLiteral("Od najpóźniej wprowadzonego"),
          QStringLiteral("Od najwcześniej wprowadzonego")}},
        {ui.textWrapComboBox, {QStringLiteral("Nie"), QStringLiteral("Tak")}},
        {ui.fileFormatComboBox, {QStringLiteral("Excel (.xlsx)"), QStringLiteral("PDF (.pdf)")}},
    };
    for (const auto& list : lists) {
        SCOPED_TRACE(list.box->objectName().toStdString());
        EXPECT_EQ(items(list.box), list.texts);
        EXPECT_EQ(list.box->currentIndex(), 0);
        EXPECT_FALSE(list.box->isEditable());
    }
    // Wrapping can be chosen at the start because the first format, Excel, is selected.
    EXPECT_TRUE(ui.textWrapComboBox->isEnabled());
}

TEST_F(ExportWindow, FocusMovesFromTheFormatToTheWrapping)
{
    const auto exporter = open();
    const Ui_exportWidget& ui = *exporter->export_ui;
    QStringList order;
    // Follows the tab order from the first date until seven names are found. Parts inside a
    // compound widget, such as the buttons of the button box, have another parent and are left
    // out. The chain is a ring, so a missing field would make a name repeat and the comparison
    // fail.
    for (QWidget* at = ui.startDateEdit; order.size() < 7; at = at->nextInFocusChain()) {
        if (at->parentWidget() == exporter.get() && (at->focusPolicy() & Qt::TabFocus))
            order << at->objectName();
    }
    EXPECT_EQ(order,
              (QStringList{QStringLiteral("startDateEdit"), QStringLiteral("endDateEdit"),
                           QStringLiteral("exportTypeComboBox"), QStringLiteral("sheetsComboBox"),
                           QStringLiteral("orderComboBox"), QStringLiteral("fileFormatComboBox"),
                           QStringLiteral("textWrapComboBox")}));
}

TEST_F(ExportWindow, TheFormatSwitchRenamesTheSheetChoicesAndKeepsEverySelection)
{
    const auto exporter = open();
    Ui_exportWidget& ui = *exporter->export_ui;
    // Second entries are chosen so that a list refilled without restoring its selection would show
    // up as index 0.
    ui.sheetsComboBox->setCurrentIndex(1);
    ui.textWrapComboBox->setCurrentIndex(1);

    // Goes to PDF, back to Excel and to PDF again, so the renaming is checked in both directions
    // and once more after a return.
    const struct {
        int format;
        QStringList sheets;
        bool wrapping;
    } steps[] = {
        {1,
         {QStringLiteral("Każdy rok od nowej strony"), QStringLiteral("Wszystkie rekordy razem")},
         false},
        {0,
         {QStringLiteral("Każdy rok w osobnej zakładce"),
          QStringLiteral("Wszystkie rekordy w jednej zakładce")},
         true},
        {1,
         {QStringLiteral("Każdy rok od nowej strony"), QStringLiteral("Wszystkie rekordy razem")},
         false},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.format);
        ui.fileFormatComboBox->setCurrentIndex(step.format);
        EXPECT_EQ(items(ui.sheetsComboBox), step.sheets);
        EXPECT_EQ(ui.sheetsComboBox->currentIndex(), 1);
        EXPECT_EQ(ui.textWrapComboBox->isEnabled(), step.wrapping);
        // For PDF the wrapping list is disabled but keeps its choice, so going back to Excel finds
        // "Tak" still selected.
        EXPECT_EQ(ui.textWrapComboBox->currentText(), QStringLiteral("Tak"));
        EXPECT_EQ(exporter->windowTitle(), QStringLiteral("Form"));
    }
}

TEST_F(ExportWindow, OkHandsTheSevenTextsOnAndCloses)
{
    // The end date is not set below; the expected 2024-06-30 comes from this clock.
    testenv::FixedClock day(QDate(2024, 6, 30));
    const auto exporter = open();
    // Shown in another format, the dates still go as "yyyy-MM-dd".
    exporter->export_ui->startDateEdit->setDisplayFormat(QStringLiteral("d.M.yy"));
    Ui_exportWidget& ui = *exporter->export_ui;
    ui.startDateEdit->setDate(QDate(2023, 1, 2));
    ui.exportTypeComboBox->setCurrentIndex(2);
    ui.sheetsComboBox->setCurrentIndex(1);
    ui.orderComboBox->setCurrentIndex(3);
    ui.textWrapComboBox->setCurrentIndex(1);
    ui.fileFormatComboBox->setCurrentIndex(1);
    // Minimised first, so that being maximised at the end can come only from the closing of the
    // export window.
    main->showMinimized();

    QTest::mouseClick(ui.buttonBox->button(QDialogButtonBox::Ok), Qt::LeftButton);

    // The sheets entry was picked while Excel was selected, yet it goes out under its PDF name:
    // the texts are read when OK is clicked, after the switch renamed them. "Tak" is passed
    // although PDF has disabled that list.
    const QStringList passed{QStringLiteral("2023-01-02"),
                             QStringLiteral("2024-06-30"),
                             QStringLiteral("wszystkie"),
                             QStringLiteral("Wszystkie rekordy razem"),
                             QStringLiteral("Od najwcześniej wprowadzonego"),
                             QStringLiteral("Tak"),
                             QStringLiteral("PDF (.pdf)")};
    EXPECT_EQ(main->calls, QList<QStringList>{passed});
    EXPECT_FALSE(exporter->isVisible());
    EXPECT_TRUE(main->isMaximized());
}

TEST_F(ExportWindow, EveryWayOfClosingShowsTheMainWindowMaximised)
{
    const std::function<void(MyExport&)> closings[] = {
        [](MyExport& w) {
            QTest::mouseClick(w.export_ui->buttonBox->button(QDialogButtonBox::Cancel),
                              Qt::LeftButton);
        },
        [](MyExport& w) { w.close(); },
    };
    for (const auto& closing : closings) {
        // Minimised again in each round; otherwise the second way of closing would pass on the
        // state left by the first.
        main->showMinimized();
        const auto exporter = open();
        closing(*exporter);
        EXPECT_FALSE(exporter->isVisible());
        EXPECT_TRUE(main->isMaximized());
    }
    // Neither Cancel nor closing may start an export or show a box.
    EXPECT_TRUE(main->calls.isEmpty());
    EXPECT_TRUE(messages.lines().isEmpty());
}

TEST_F(ExportWindow, ShowExportMinimisesTheMainWindowAndReplacesTheEarlierWindow)
{
    main->showExport();
    // A QPointer turns null when its object is destroyed, which is how the check after the second
    // showExport() knows that the earlier window is gone and not merely hidden.
    const QPointer<MyExport> first = main->exportWindow.get();
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_EQ(first->mainWindow, main);
    EXPECT_TRUE(main->isMinimized());

    main->showExport();
    EXPECT_FALSE(first);
    EXPECT_NE(main->exportWindow, nullptr);
}

} // namespace
