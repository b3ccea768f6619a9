#include "Main/MyCounter.h"

#include "Main/config.h"
#include "Main/ui_theme.h"

#include "support/childprocess.h"
#include "support/countingtest.h"
#include "support/filesizelimit.h"
#include "support/gui/dialogscript.h"
#include "support/gui/messagerecorder.h"
#include "support/gui/windowfixture.h"
#include "support/testenv.h"

#include "ui_licznik.h"
#include "ui_wiklor.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QMimeData>
#include <QSettings>
#include <QTest>
#include <QThread>
#include <QThreadPool>
#include <QUrl>

#include <gtest/gtest.h>

#include <future>
#include <list>

namespace {

using Counter = MyCounter::MyCounter;

// The note a document's row carries from the moment it is added until its reading ends.
const QString PENDING = QStringLiteral("liczę…");

class CounterWindow : public testenv::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp();
        openWindow();
    }

    // The order matters: gates open first, because a task still waiting at one would keep
    // deliver() blocked for good. The base class takes the main window down last, when no task is
    // left to report to it.
    void TearDown() override
    {
        for (std::promise<void>& gate : gates) {
            // set_value() throws std::future_error on a promise that already has its value, so a
            // gate the test released itself is skipped here.
            try {
                gate.set_value();
            } catch (const std::future_error&) {
                // Opened by the test.
            }
        }
        deliver();
        WindowFixture::TearDown();
    }

    // Shows a counter and returns it. A second call puts a new counter in window->counter, so a
    // reference from an earlier call must not be used after it.
    Counter& open()
    {
        window->showCounter();
        return *window->counter;
    }
    Ui_counterWidget& ui() { return *window->counter->counter_ui; }

    // Tasks that wait until the test opens their gate, then give `text`.
    Counter::Extract held(const QString& text)
    {
        // The future is shared because several tasks can wait at one gate: when two files are
        // added with the same reader, one release() lets both go on.
        gates.emplace_back();
        std::shared_future<void> gate = gates.back().get_future().share();
        return [gate, text](const QString&) {
            gate.wait();
            return text;
        };
    }
    // `gate` counts the held() calls of the test from 0, over all counters it opened. Releasing
    // the same gate twice throws std::future_error.
    void release(size_t gate)
    {
        auto at = gates.begin();
        std::advance(at, gate);
        at->set_value();
    }

    // Waits for every task and hands their results to the window.
    static void deliver()
    {
        // waitForDone() returns once the pool is idle, but by then the results are merely queued
        // for the window; sendPostedEvents() makes it take them. With a gate still closed this
        // never returns, which is what settle() is for.
        counting::reader_pool().waitForDone();
        QCoreApplication::sendPostedEvents();
    }

    // Waits until only `held` tasks are left and hands over what the others gave.
    static void settle(int held)
    {
        // qWaitFor() gives up after its default timeout, so a task that hangs fails the
        // expectation instead of blocking the test. If the condition already holds it returns
        // without handling events, hence the explicit delivery below.
        EXPECT_TRUE(QTest::qWaitFor(
            [held] { return counting::reader_pool().activeThreadCount() == held; }));
        QCoreApplication::sendPostedEvents();
    }

    QString file(const QString& name, const QByteArray& bytes)
    {
        const QString path = QDir(testenv::dataDir()).filePath(name);
        testenv::writeFile(path, bytes);
        return path;
    }

    // Reads one column from top to bottom. It needs an item in each cell of that column, because
    // item() returns null for a cell without one.
    QStringList column(int index) const
    {
        QStringList cells;
        const QTableWidget* table = window->counter->counter_ui->filesTable;
        for (int row = 0; row < table->rowCount(); ++row)
            cells << table->item(row, index)->text();
        return cells;
    }

    // Reads the value from the settings, not from the form, so a test can tell a saved option from
    // one that is merely shown.
    static QVariant stored(const char* key) { return config::local_settings()->value(key); }

    std::list<std::promise<void>> gates;
};

TEST(CounterModule, ResultLineHasSixFieldsWithPlainNumbers)
{
    // Whole pages round up while the exact figure rounds to two places: 900 / 1125 = 0.80 gives 1
    // and "0,80". The closing tab leaves the notes field empty.
    EXPECT_EQ(Counter::resultLine(QStringLiteral("a.txt"), 900, 150, 1125),
              QStringLiteral("a.txt\t900\t150\t1\t0,80\t"));
    // 1234567 / 1000 = 1234.567 gives 1235 pages and "1234,57". The numbers carry no thousands
    // separator, so a spreadsheet can take them as they are.
    EXPECT_EQ(Counter::resultLine(QStringLiteral("Razem"), 1234567, 0, 1000),
              QStringLiteral("Razem\t1234567\t0\t1235\t1234,57\t"));
}

TEST_F(CounterWindow, FormShowsItsTextsLimitsAndStates)
{
    open();
    const Ui_counterWidget& form = ui();
    EXPECT_EQ(window->counter->windowTitle(), QStringLiteral("Ziravidi rerivi"));
    EXPECT_TRUE(window->counter->isVisible());
    EXPECT_EQ(window->counter->mainUI, window->ui.get());
    EXPECT_EQ(form.spacesCheckBox->text(), QStringLiteral("Spacje"));
    EXPECT_EQ(form.tabsCheckBox->text(), QStringLiteral("Tabulacje"));
    EXPECT_EQ(form.entersCheckBox->text(), QStringLiteral("Entery"));
    // A minimum of 1 keeps zero out of the page size, by which the character counts are divided.
    EXPECT_EQ(form.pageChars->minimum(), 1);
    EXPECT_EQ(form.pageChars->maximum(), 100000);
    EXPECT_EQ(form.filesTotal->text(), QStringLiteral("Razem: 0 znaków, 0 słów, 0 stron (0,00)"));
    EXPECT_EQ(form.textStats->text(), QStringLiteral("Tekst: 0 znaków, 0 słów, 0 stron (0,00)"));
    EXPECT_TRUE(form.selectionStats->isHidden());
    EXPECT_EQ(form.copyResultButton->toolTip(),
              QStringLiteral("Kopiuje tabelę do schowka – do wklejenia w mailu albo w arkuszu"));
    QStringList headers;
    for (int i = 0; i < form.filesTable->columnCount(); ++i)
        headers << form.filesTable->horizontalHeaderItem(i)->text();
    EXPECT_EQ(headers,
              (QStringList{QStringLiteral("Plik"), QStringLiteral("Znaki"), QStringLiteral("Słowa"),
                           QStringLiteral("Strony"), QStringLiteral("Uwagi")}));
    EXPECT_EQ(form.filesTable->editTriggers(), QAbstractItemView::NoEditTriggers);
    EXPECT_EQ(form.filesTable->selectionBehavior(), QAbstractItemView::SelectRows);
    EXPECT_FALSE(form.filesTable->verticalHeader()->isVisible());
    // The number columns take the width of their contents and the notes get the rest, since error
    // messages are the longest texts in the table.
    EXPECT_EQ(form.filesTable->horizontalHeader()->sectionResizeMode(MyCounter::CHARS),
              QHeaderView::ResizeToContents);
    EXPECT_EQ(form.filesTable->horizontalHeader()->sectionResizeMode(MyCounter::NOTES),
              QHeaderView::Stretch);
    EXPECT_TRUE(window->counter->acceptDrops());

    // The focus order is the order of creation.
    const QList<QWidget*> order = {
        form.spacesCheckBox,   form.tabsCheckBox,   form.entersCheckBox,    form.pageChars,
        form.filesTable,       form.addFilesButton, form.removeFilesButton, form.clearFilesButton,
        form.copyResultButton, form.textField};
    QList<QWidget*> chain;
    QWidget* next = order.first();
    // The focus chain is a ring, so the walk ends when it is back at the first widget. Widgets
    // outside `order`, such as labels and inner viewports, are passed over; just the relative
    // order of the listed ones counts.
    do {
        if (order.contains(next) && !chain.contains(next))
            chain << next;
        next = next->nextInFocusChain();
    } while (next != order.first());
    EXPECT_EQ(chain, order);
}

TEST_F(CounterWindow, OptionsDefaultWithoutASettingsFileAndOpeningWritesNothing)
{
    open();
    EXPECT_TRUE(ui().spacesCheckBox->isChecked());
    EXPECT_TRUE(ui().tabsCheckBox->isChecked());
    EXPECT_FALSE(ui().entersCheckBox->isChecked());
    EXPECT_EQ(ui().pageChars->value(), 1125);
    // Showing the defaults must not create the settings file; it appears with the first change.
    EXPECT_FALSE(QFile::exists(config::local_settings_path()));
}

TEST_F(CounterWindow, StoredPageSizesAreBroughtIntoRange)
{
    // Numbers outside 1 to 100000 move to the nearer limit, so 0 shows as 1 and 250000 as 100000.
    // A text that is no number falls back to the default of 1125.
    const struct {
        QVariant stored;
        int shown;
    } cases[] = {{0, 1}, {250000, 100000}, {1800, 1800}, {QStringLiteral("dużo"), 1125}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored.toString().toStdString());
        config::save_local_setting(MyCounter::PAGE_CHARS_SETTING, c.stored);
        // The file is compared byte for byte around the opening: the corrected number is shown,
        // but the stored one stays until the user changes it.
        const QByteArray before = testenv::readFile(config::local_settings_path());
        open();
        EXPECT_EQ(ui().pageChars->value(), c.shown);
        EXPECT_EQ(testenv::readFile(config::local_settings_path()), before);
    }
}

TEST_F(CounterWindow, AnOptionIsSavedBeforeTheRecountAndTheNextWindowOpensWithIt)
{
    Counter& counter = open();
    // Line breaks are not counted by default, so "a\nb" has 2 characters. 2 / 1125 rounds to 0,00,
    // yet any started page counts as a whole one.
    counter.counter_ui->textField->setPlainText(QStringLiteral("a\nb"));
    EXPECT_EQ(ui().textStats->text(), QStringLiteral("Tekst: 2 znaki, 2 słowa, 1 strona (0,00)"));

    QVariant seen;
    // Qt calls slots in the order they were connected, so this one runs after those the window
    // connected while opening and records what the settings held by then.
    QObject::connect(ui().entersCheckBox, &QCheckBox::toggled, &counter,
                     [&seen] { seen = stored("zliczacz/entery"); });
    ui().entersCheckBox->click();
    EXPECT_EQ(seen.toBool(), true);
    EXPECT_EQ(ui().textStats->text(), QStringLiteral("Tekst: 3 znaki, 2 słowa, 1 strona (0,00)"));
    ui().entersCheckBox->click();
    EXPECT_EQ(stored("zliczacz/entery").toBool(), false);

    ui().pageChars->setValue(1800);
    EXPECT_EQ(stored(MyCounter::PAGE_CHARS_SETTING).toInt(), 1800);
    // The box starts checked, so one click turns it off and must store false.
    ui().spacesCheckBox->click();
    EXPECT_EQ(stored("zliczacz/spacje").toBool(), false);

    // The new window takes its options from the settings, while the typed text belongs to the old
    // window and is not carried over.
    open();
    EXPECT_EQ(ui().pageChars->value(), 1800);
    EXPECT_FALSE(ui().spacesCheckBox->isChecked());
    EXPECT_TRUE(ui().textField->toPlainText().isEmpty());
}

TEST_F(CounterWindow, AFailedWriteIsSwallowedAndTheNextWindowShowsTheOldValue)
{
    // A value stored beforehand gives the failing writes something to leave intact: the next
    // window must show 1500 again.
    config::save_local_setting(MyCounter::PAGE_CHARS_SETTING, 1500);
    testenv::MessageRecorder recorder;
    open();
    ui().textField->setPlainText(QStringLiteral("abc"));
    {
        // The limit lasts for this block, so saving both options fails in it, while the window
        // opened later reads its settings normally.
        const testenv::FileSizeLimit full(8);
        ui().pageChars->setValue(2);
        ui().entersCheckBox->click();
    }
    // The count uses the new page size although it was not saved: 3 / 2 = 1.5, which makes 2
    // pages.
    EXPECT_EQ(ui().textStats->text(), QStringLiteral("Tekst: 3 znaki, 1 słowo, 2 strony (1,50)"));
    EXPECT_TRUE(recorder.boxes().isEmpty());
    open();
    EXPECT_EQ(ui().pageChars->value(), 1500);
    EXPECT_FALSE(ui().entersCheckBox->isChecked());
}

TEST_F(CounterWindow, DocumentsAreListedOnceAndPendingAtOnceWhateverTheOrderOfResults)
{
    Counter& counter = open();
    // A task keeps the reader that was set when its file was added. Gate 0 therefore belongs to
    // a.txt and gate 1 to b.txt, although `extract` is replaced in between.
    counter.extract = held(QStringLiteral("pierwszy dokument"));
    counter.addFiles({QStringLiteral("/x/a.txt")});
    counter.extract = held(QStringLiteral("drugi"));
    // a.txt is already listed and is skipped by its path, as is b.txt in the next call; neither
    // gets a second row or a second task.
    counter.addFiles({QStringLiteral("/x/b.txt"), QStringLiteral("/x/a.txt")});
    counter.addFiles({QStringLiteral("/x/b.txt")});
    EXPECT_EQ(column(MyCounter::FILE),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    EXPECT_EQ(column(MyCounter::NOTES), (QStringList{PENDING, PENDING}));
    EXPECT_EQ(column(MyCounter::CHARS), (QStringList{QStringLiteral("–"), QStringLiteral("–")}));
    EXPECT_EQ(ui().filesTable->item(0, MyCounter::FILE)->toolTip(), QStringLiteral("/x/a.txt"));

    // The later document finishes first. Its 5 characters must land in the second row, and the
    // total counts just the documents already read.
    release(1);
    settle(1);
    EXPECT_EQ(column(MyCounter::CHARS), (QStringList{QStringLiteral("–"), QStringLiteral("5")}));
    EXPECT_EQ(ui().filesTotal->text(), QStringLiteral("Razem: 5 znaków, 1 słowo, 1 strona (0,00)"));
    release(0);
    deliver();
    EXPECT_EQ(column(MyCounter::FILE),
              (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // "pierwszy dokument" has 8 + 1 + 8 = 17 characters.
    EXPECT_EQ(column(MyCounter::CHARS), (QStringList{QStringLiteral("17"), QStringLiteral("5")}));
    EXPECT_EQ(column(MyCounter::WORDS), (QStringList{QStringLiteral("2"), QStringLiteral("1")}));
    EXPECT_EQ(column(MyCounter::NOTES), (QStringList{QString(), QString()}));
    // The total's pages come from the summed characters.
    ui().pageChars->setValue(11);
    // With 11 characters to a page, 17 / 11 = 1.55 and 5 / 11 = 0.45 round up to 2 and 1 pages.
    // The total is 22 / 11 = 2.00, so 2 pages and not the 3 that adding the rows would give.
    EXPECT_EQ(column(MyCounter::PAGES),
              (QStringList{QStringLiteral("2 (1,55)"), QStringLiteral("1 (0,45)")}));
    EXPECT_EQ(ui().filesTotal->text(), QStringLiteral("Razem: 22 znaki, 3 słowa, 2 strony (2,00)"));
}

TEST_F(CounterWindow, RemovalTakesTheSelectedRowsAndDeleteWorksOnlyInTheTable)
{
    Counter& counter = open();
    counter.extract = [](const QString& path) { return path; };
    counter.addFiles({QStringLiteral("/x/a"), QStringLiteral("/x/b"), QStringLiteral("/x/c"),
                      QStringLiteral("/x/d")});
    deliver();

    // With no row selected the call removes nothing.
    counter.removeSelectedFiles();
    EXPECT_EQ(column(MyCounter::FILE).size(), 4);

    QTableWidget* table = ui().filesTable;
    table->selectRow(1);
    table->setFocus();
    // Key presses depend on the focus, which needs an active window. Row 1 stays selected while
    // the text field has the focus, so Delete there would show if it reached the table.
    QApplication::setActiveWindow(&counter);
    ui().textField->setFocus();
    ui().textField->setPlainText(QStringLiteral("abc"));
    QTest::keyClick(ui().textField, Qt::Key_Delete);
    EXPECT_EQ(column(MyCounter::FILE).size(), 4);

    // Multiple selection lets selectRow(3) add to row 1 instead of replacing it, so one key press
    // removes b and d.
    table->setSelectionMode(QAbstractItemView::MultiSelection);
    table->selectRow(3);
    table->setFocus();
    QTest::keyClick(table, Qt::Key_Delete);
    EXPECT_EQ(column(MyCounter::FILE), (QStringList{QStringLiteral("a"), QStringLiteral("c")}));
    // The table and the `files` list have to shrink together.
    EXPECT_EQ(counter.files.size(), 2u);

    ui().clearFilesButton->click();
    EXPECT_EQ(table->rowCount(), 0);
    EXPECT_EQ(ui().filesTotal->text(), QStringLiteral("Razem: 0 znaków, 0 słów, 0 stron (0,00)"));
}

TEST_F(CounterWindow, LateResultsOfRemovedOrClearedDocumentsAreDropped)
{
    Counter& counter = open();
    counter.extract = held(QStringLiteral("tekst"));
    // Both tasks wait at gate 0. One document is removed by its row and the other by clearing, so
    // the single release sends two results that no longer have a row.
    counter.addFiles({QStringLiteral("/x/a"), QStringLiteral("/x/b")});
    ui().filesTable->selectRow(0);
    counter.removeSelectedFiles();
    EXPECT_EQ(column(MyCounter::FILE), QStringList{QStringLiteral("b")});
    counter.clearFiles();
    release(0);
    deliver();
    EXPECT_EQ(ui().filesTable->rowCount(), 0);
    EXPECT_TRUE(counter.files.empty());
}

// A document removed and added again is read anew: only the newer task's
// text may fill its row, whichever task ends first.
TEST_F(CounterWindow, ADocumentAddedAgainTakesOnlyTheNewerReading)
{
    for (const bool staleFirst : {true, false}) {
        SCOPED_TRACE(staleFirst ? "stale result first" : "fresh result first");
        Counter& counter = open();
        // Both rounds share the list of gates, so the second starts at index 2; `first` is the old
        // reading of the round and `first + 1` the new one.
        const size_t first = gates.size();
        counter.extract = held(QStringLiteral("stary"));
        counter.addFiles({QStringLiteral("/x/a.txt")});
        counter.clearFiles();
        counter.extract = held(QStringLiteral("nowy tekst"));
        counter.addFiles({QStringLiteral("/x/a.txt")});
        EXPECT_EQ(column(MyCounter::NOTES), QStringList{PENDING});

        release(staleFirst ? first : first + 1);
        // One of the two tasks has ended. If it was the old one, the row must still be pending; if
        // the new one, it shows the 10 characters of "nowy tekst".
        settle(1);
        EXPECT_EQ(column(MyCounter::CHARS),
                  QStringList{staleFirst ? QStringLiteral("–") : QStringLiteral("10")});
        release(staleFirst ? first + 1 : first);
        // The remaining result arrives now. In the second round it is the outdated one, and it
        // must not overwrite the 10.
        deliver();
        EXPECT_EQ(column(MyCounter::CHARS), QStringList{QStringLiteral("10")});
    }
}

TEST_F(CounterWindow, UnreadableDocumentsShowWhyAndEmptyOnesCountAsZero)
{
    const QString folder = QDir(testenv::dataDir()).filePath(QStringLiteral("katalog.txt"));
    QDir().mkpath(folder);
    // The length is passed because the bytes contain zeros, at which a plain C string would end.
    const QString foreign = file(QStringLiteral("obraz.docx"), QByteArray("\x89PNG\0\0", 6));
    const QString empty = file(QStringLiteral("pusty.txt"), {});
    const QString missing = QDir(testenv::dataDir()).filePath(QStringLiteral("brak.txt"));
    const QString device = QStringLiteral("/dev/null");
    Counter& counter = open();
    counter.addFiles({missing, folder, foreign, empty, device});
    deliver();

    const QStringList notes = column(MyCounter::NOTES);
    ASSERT_EQ(notes.size(), 5);
    EXPECT_TRUE(notes[0].startsWith(QStringLiteral("Nie można odczytać pliku: ")))
        << notes[0].toStdString();
    // The prefix alone is 26 characters long, so anything beyond that is the system's reason,
    // whose wording is left open.
    EXPECT_GT(notes[0].size(), 26);
    EXPECT_EQ(notes[1], QStringLiteral("Nie można odczytać pliku: to jest folder (file to open is "
                                       "a directory)"));
    // extraction() gives the same message behind two more characters, which mid(2) drops.
    EXPECT_EQ(notes[2], testenv::extraction(foreign).mid(2));
    EXPECT_EQ(notes[3], QString());
    EXPECT_EQ(notes[4], QStringLiteral("Nie można odczytać pliku: to nie jest zwykły plik"));
    EXPECT_EQ(ui().filesTable->item(2, MyCounter::NOTES)->toolTip(), notes[2]);
    // An empty file was read and counts 0, while files that could not be read show a dash and add
    // nothing to the total.
    EXPECT_EQ(column(MyCounter::CHARS),
              (QStringList{QStringLiteral("–"), QStringLiteral("–"), QStringLiteral("–"),
                           QStringLiteral("0"), QStringLiteral("–")}));
    EXPECT_EQ(ui().filesTable->item(3, MyCounter::PAGES)->text(), QStringLiteral("0 (0,00)"));
    EXPECT_EQ(ui().filesTotal->text(), QStringLiteral("Razem: 0 znaków, 0 słów, 0 stron (0,00)"));
}

TEST_F(CounterWindow, ChosenFilesAreReadAndTheDialogOffersTheReadersFormats)
{
    // Without the line break this is 17 + 1 + 9 = 27 characters: the first line, the tab and the
    // last word with its full stop. The two-byte UTF-8 letters count once each.
    const QString letter =
        file(QStringLiteral("list.txt"), "Szanowni Pa\xc5\x84stwo,\n\tdzi\xc4\x99kuj\xc4\x99.");
    testenv::DialogScript dialogs;
    dialogs.answer_files({letter});
    // The empty answer stands for a cancelled dialog; the second click must add no row.
    dialogs.answer_files({});
    Counter& counter = open();
    ui().addFilesButton->click();
    ui().addFilesButton->click();
    deliver();
    ASSERT_EQ(dialogs.requests().size(), 2);
    EXPECT_EQ(dialogs.requests()[0].caption,
              QStringLiteral("Wybierz pliki, których znaki chcesz policzyć"));
    EXPECT_EQ(dialogs.requests()[0].filter, MyCounter::FILE_FILTER());
    EXPECT_EQ(dialogs.requests()[0].parent, &counter);
    EXPECT_EQ(column(MyCounter::CHARS), QStringList{QStringLiteral("27")});
    EXPECT_EQ(column(MyCounter::WORDS), QStringList{QStringLiteral("3")});
}

TEST_F(CounterWindow, TypedTextAndItsSelectionAreCounted)
{
    open();
    QPlainTextEdit* field = ui().textField;
    field->setPlainText(QStringLiteral("Jeden dwa\ntrzy"));
    EXPECT_EQ(ui().textStats->text(), QStringLiteral("Tekst: 13 znaków, 3 słowa, 1 strona (0,01)"));
    EXPECT_TRUE(ui().selectionStats->isHidden());

    QTextCursor cursor = field->textCursor();
    // Positions 6 to 12 cover "dwa", the line break and "tr": 5 characters without the break and 6
    // with it. 5 / 1125 still rounds to 0,00, but 6 / 1125 = 0.0053 gives 0,01.
    cursor.setPosition(6);
    cursor.setPosition(12, QTextCursor::KeepAnchor);
    field->setTextCursor(cursor);
    EXPECT_FALSE(ui().selectionStats->isHidden());
    EXPECT_EQ(ui().selectionStats->text(),
              QStringLiteral("Zaznaczenie: 5 znaków, 2 słowa, 1 strona (0,00)"));
    // The paragraph break counts as one line feed.
    ui().entersCheckBox->click();
    EXPECT_EQ(ui().selectionStats->text(),
              QStringLiteral("Zaznaczenie: 6 znaków, 2 słowa, 1 strona (0,01)"));
    EXPECT_EQ(ui().textStats->text(), QStringLiteral("Tekst: 14 znaków, 3 słowa, 1 strona (0,01)"));

    cursor.clearSelection();
    // textCursor() returned a copy, so clearing its selection has no effect on the field until it
    // is set again.
    field->setTextCursor(cursor);
    EXPECT_TRUE(ui().selectionStats->isHidden());
}

TEST_F(CounterWindow, CopiedResultListsEveryDocumentAndTheTotal)
{
    Counter& counter = open();
    counter.copyResult();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Plik\tZnaki\tSłowa\tStrony\tStrony dokładnie\tUwagi\n"
                             "Razem\t0\t0\t0\t0,00\t\n"));

    // The exception's message becomes the document's note, and its number fields are copied empty.
    counter.extract = [](const QString& path) -> QString {
        if (path.endsWith(QStringLiteral("zly.docx")))
            throw counting::UnsupportedFormat(
                QStringLiteral("Niepoprawna zawartość pliku zly.docx"));
        // 900 letters, a space and one more letter make 902 characters in 2 words; 902 / 1125
        // rounds to 0,80.
        return QString(900, QLatin1Char('x')) + QStringLiteral(" y");
    };
    counter.addFiles({QStringLiteral("/x/a.txt"), QStringLiteral("/x/zly.docx")});
    deliver();
    // This reader stays behind its gate, so the copy is made while the document is pending;
    // TearDown lets it go.
    counter.extract = held(QString());
    counter.addFiles({QStringLiteral("/y/czeka.pdf")});
    ui().copyResultButton->click();
    EXPECT_EQ(QGuiApplication::clipboard()->text(),
              QStringLiteral("Plik\tZnaki\tSłowa\tStrony\tStrony dokładnie\tUwagi\n"
                             "a.txt\t902\t2\t1\t0,80\t\n"
                             "zly.docx\t\t\t\t\tNiepoprawna zawartość pliku zly.docx\n"
                             "czeka.pdf\t\t\t\t\tliczę…\n"
                             "Razem\t902\t2\t1\t0,80\t\n"));
}

TEST_F(CounterWindow, DropAddsLocalFilesInOrderAndPlainTextIsRefused)
{
    Counter& counter = open();
    counter.extract = [](const QString&) { return QString(); };
    QMimeData files;
    // The names are out of alphabetical order to show that the order of the drop is kept, and the
    // web address between them must be left out.
    files.setUrls({QUrl::fromLocalFile(QStringLiteral("/x/3.txt")),
                   QUrl(QStringLiteral("https://example.com/a.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/x/1.txt")),
                   QUrl::fromLocalFile(QStringLiteral("/x/2.txt"))});
    QMimeData text;
    text.setText(QStringLiteral("/x/4.txt"));
    QMimeData links;
    links.setUrls({QUrl(QStringLiteral("https://example.com/b.txt"))});

    const struct {
        const char* name;
        QMimeData* data;
        bool accepted;
    } drags[] = {{"plain text", &text, false}, {"files", &files, true}, {"links", &links, true}};
    for (const auto& d : drags) {
        SCOPED_TRACE(d.name);
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, d.data, Qt::LeftButton, {});
        QApplication::sendEvent(&counter, &enter);
        EXPECT_EQ(enter.isAccepted(), d.accepted);
        // A refused drag never leads to a drop, so none is sent.
        if (!d.accepted)
            continue;
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, d.data, Qt::LeftButton, {});
        QApplication::sendEvent(&counter, &drop);
        EXPECT_TRUE(drop.isAccepted());
    }
    deliver();
    EXPECT_EQ(
        column(MyCounter::FILE),
        (QStringList{QStringLiteral("3.txt"), QStringLiteral("1.txt"), QStringLiteral("2.txt")}));
}

TEST_F(CounterWindow, TotalsLineIsRedOnEveryPaletteAndFollowsTheScheme)
{
    const auto colour = [this] { return ui().filesTotal->styleSheet(); };
    const QString light = QStringLiteral("color: #aa0000;");
    const QString dark = QStringLiteral("color: #ff6e6e;");
    // The palette reaches open windows through the event queue.
    const auto scheme = [](const char* name) {
        ui_theme::apply_scheme(QLatin1String(name));
        QCoreApplication::sendPostedEvents();
    };
    scheme("light");
    open();
    EXPECT_EQ(colour(), light);
    // A style sheet's colour enters the palette when the widget is polished, so that is forced
    // before the palette is read.
    ui().filesTotal->ensurePolished();
    EXPECT_EQ(ui().filesTotal->palette().color(QPalette::WindowText), ui_theme::ALERT_RED_LIGHT);
    scheme("dark");
    EXPECT_EQ(colour(), dark);
    scheme("light");
    EXPECT_EQ(colour(), light);

    // A counter opened while the dark scheme is on must start with its colour, without a change to
    // trigger it.
    scheme("dark");
    open();
    EXPECT_EQ(colour(), dark);
    // The scheme belongs to the application and not to this window, so it is set back for the
    // tests that follow.
    scheme("system");
}

TEST_F(CounterWindow, ANewCounterReplacesTheOldAndClosingBringsTheMainWindowBack)
{
    // The main window starts neither minimised nor maximised, so both later states come from the
    // counter opening and closing.
    window->showNormal();
    Counter& first = open();
    first.extract = held(QStringLiteral("tekst"));
    first.addFiles({QStringLiteral("/x/a.txt")});
    EXPECT_TRUE(window->isMinimized());

    Counter& second = open();
    EXPECT_NE(&first, &second);
    EXPECT_EQ(ui().filesTable->rowCount(), 0);
    // The old counter's reading ends after its window was replaced; the result must not show up in
    // the new table.
    release(0);
    deliver();
    EXPECT_EQ(ui().filesTable->rowCount(), 0);

    second.close();
    EXPECT_TRUE(window->isMaximized());
    // Closing just hides the counter; the object stays in window->counter. Exiting the program,
    // below, is what clears it.
    EXPECT_EQ(window->counter.get(), &second);

    window->ui->actionCounter->trigger();
    EXPECT_NE(window->counter, nullptr);
    window->ui->actionExit->trigger();
    EXPECT_EQ(window->counter, nullptr);
}

// The quit of a program whose counter still reads, the reader never ending;
// with no fixture of its own that would wait for the reader.
class CounterQuit : public testenv::WindowFixture {};

// GoogleTest skips names that begin with DISABLED_, so this body runs just in the child process
// that the next test starts.
TEST_F(CounterQuit, DISABLED_QuitsWhileAReaderNeverEnds)
{
    openWindow();
    window->showCounter();
    window->counter->extract = [](const QString&) {
        QThread::sleep(3600);
        return QString();
    };
    window->counter->addFiles({QStringLiteral("/dokumenty/na_dysku_sieciowym.docx")});
    window->ui->actionExit->trigger();
}

TEST_F(CounterQuit, TheProgramEndsWithoutWaitingForAReaderThatNeverEnds)
{
    // The reader sleeps for 3600 seconds, so passing within 20 proves that the process did not
    // wait for it.
    testenv::ChildTest child(QStringLiteral("CounterQuit.DISABLED_QuitsWhileAReaderNeverEnds"));
    EXPECT_TRUE(child.passes(std::chrono::seconds(20))) << child.output().toStdString();
}

} // namespace
