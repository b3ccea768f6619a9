/*
 * Drives the real main window through start-up, error reporting, messages, help and the windows it
 * opens, and checks its fields, the log file, the database bytes and the recorded message boxes.
 * Start-up tests first put the file at config::db_path() into some state and then build the
 * window, because the constructor is what reads it. Recorders stand in for boxes and the browser,
 * so a test can give answers beforehand and read afterwards what was shown. The OpenWindows tests
 * store one customer and one order, open windows on them and follow their lifetime through
 * QPointer. Several of those need the event loop to run between closing a window and checking that
 * it is gone.
 */
#include "Main/main.h"

#include "Main/MyCounter.h"
#include "Main/MyCustomer.h"
#include "Main/MyErrorReport.h"
#include "Main/MyPrices.h"
#include "Main/MyPrintouts.h"
#include "Main/MySettings.h"
#include "Main/MyStats.h"
#include "Main/MyTranslation.h"
#include "Main/config.h"
#include "Main/db.h"

#include "support/gui/messagerecorder.h"
#include "support/gui/translation_window_fixture.h"
#include "support/gui/urlcatcher.h"
#include "support/gui/windowfixture.h"
#include "support/logcapture.h"
#include "support/ordinaryuser.h"
#include "support/testenv.h"

#include "Main/gui/matplotWidgetFile.h"
#include "Main/jinja/environment.h"
#include "Main/jinja/template.h"

#include "ui_tlumaczenie.h"
#include "ui_wiklor.h"
#include "ui_zgloszenie_bledu.h"
#include "ui_zleceniodawca.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <thread>

#include <gtest/gtest.h>

namespace {

using main_::MyMainWindow;

using MainWindowTest = testenv::WindowFixture;

// The settings columns arrive as stored, so the numbers are compared as text here; compare
// WithoutATranslatorRowTheBuiltInDefaultsApply, where the built-in tax is the integer 18.
TEST_F(MainWindowTest, NewDatabaseGivesTheFormTheConnectionAndTheStoredDefaults)
{
    MyMainWindow window;
    EXPECT_FALSE(window.failed());
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix - wersja 3.3"));
    EXPECT_EQ(window.ui->tabWidget->currentIndex(), 1);
    EXPECT_EQ(window.db_path, config::db_path());
    EXPECT_EQ(window.templates_dir, config::templates_dir());
    // A fatal assertion, because the next line dereferences the optional.
    ASSERT_TRUE(window.db.has_value());
    EXPECT_TRUE(window.db->isOpen());

    EXPECT_EQ(window.limit, QVariant(QStringLiteral("200")));
    EXPECT_EQ(window.output_format, QVariant(QStringLiteral("HTML")));
    EXPECT_EQ(window.default_currency, QVariant(QStringLiteral("PLN")));
    EXPECT_EQ(window.default_tax, QVariant(QStringLiteral("18")));
    // The stored default type is NULL and must stay a null QVariant. Without the translator row
    // the same field holds an empty string instead, so the two states can be told apart.
    EXPECT_TRUE(window.default_translation_type.isNull());
    EXPECT_EQ(window.statsType, QStringLiteral("ogólne"));
    EXPECT_EQ(window.statsPeriod, QStringLiteral("dzienne"));
    EXPECT_EQ(window.statsDays, 60);

    // The statistics are made over this window and drawn at once.
    ASSERT_NE(window.stats, nullptr);
    EXPECT_EQ(window.stats->main, &window);
    EXPECT_TRUE(window.ui->statsWidget->canvas->ax.title.text.startsWith(
        QStringLiteral("Średni dzienny (bez dni ustawowo wolnych od pracy) dochód netto: ")));
    // The trailing blanks belong to the expected label text; the comparison is exact.
    EXPECT_EQ(window.ui->taxExpenses->text(),
              QStringLiteral("Sumaryczne koszty uzyskania przychodu: 0,00     "));
}

TEST_F(MainWindowTest, PrintoutsAreLoadedFromTheUsersTemplatesFolder)
{
    // The template uses the currency filter on purpose: rendering it shows both that the loader
    // looks in the user's folder and that the filter is registered. 1234.5 becomes 1, a
    // non-breaking space, 234, a comma and two decimals.
    testenv::writeFile(config::templates_dir() + QStringLiteral("/moj.txt"),
                       "{{ 1234.5|currency }}");
    MyMainWindow window;
    ASSERT_TRUE(window.jinja_env);
    EXPECT_EQ(window.jinja_env->getTemplate(QStringLiteral("moj.txt"))->render(),
              QStringLiteral("1\u00a0234,50"));
}

TEST_F(MainWindowTest, WithoutATranslatorRowTheBuiltInDefaultsApply)
{
    {
        // The inner scope destroys this connection before the window opens the same file.
        db::SqliteConnection connection(config::db_path());
        connection.execute("delete from translator");
    }
    // Without the row the version is unknown: the upgrade chain refuses.
    testenv::MessageRecorder upgradeFailure;
    MyMainWindow window;
    EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix - wersja 1.3"));
    // Ten times the limit of 200 that a new database stores, so this value can't have come from
    // the file.
    EXPECT_EQ(window.limit, QVariant(QStringLiteral("2000")));
    EXPECT_EQ(window.output_format, QVariant(QStringLiteral("HTML")));
    EXPECT_EQ(window.default_currency, QVariant(QStringLiteral("PLN")));
    EXPECT_EQ(window.default_tax, QVariant(18));
    EXPECT_EQ(window.default_translation_type, QVariant(QString()));
    EXPECT_EQ(window.default_payment_type, QVariant(QString()));
}

TEST_F(MainWindowTest, ConstructorOpensTheLogBeforeTheConnection)
{
    MyMainWindow window;
    // Read back from the file on disk, so the line must already have been written out by the time
    // the constructor returns.
    const QString log = QString::fromUtf8(testenv::readFile(config::log_path()));
    EXPECT_TRUE(log.contains(QStringLiteral("INFO Main.main: Loading database from file ") +
                             config::db_path()));
}

// Closing has two callers, the Exit action and the application's aboutToQuit signal, so every step
// of it has to tolerate being run again.
TEST_F(MainWindowTest, ExitClosesTheConnectionOnceAndQuitFindsItDone)
{
    MyMainWindow window;
    QSignalSpy quit(qApp, &QCoreApplication::aboutToQuit);
    window.ui->actionExit->trigger();
    EXPECT_TRUE(window.closed);
    EXPECT_FALSE(window.db.has_value());
    // Qt keeps a connection registered by name until it is removed. Emptying the window's optional
    // would not be enough; the name has to go from the registry too.
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());

    window.exit(); // as aboutToQuit would call it again
    EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
    window.closeConnection();
}

TEST_F(MainWindowTest, FileThatIsNotTheProgramsDatabaseStopsTheStartAndStaysAsItIs)
{
    // Each entry receives the path of a fresh, valid database and spoils it in its own way. The
    // lambdas capture nothing, which is what lets them convert to plain function pointers.
    const struct {
        const char* name;
        void (*make)(const QString& path);
    } cases[] = {
        {"garbage", [](const QString& path) { testenv::writeFile(path, QByteArray(5000, 'x')); }},
        {"another program's",
         [](const QString& path) {
             QFile::remove(path);
             // The connection is a temporary that dies at the end of this statement, so the window
             // does not meet it still open.
             db::SqliteConnection(path).execute("create table notes (text TEXT)");
         }},
        {"without translator",
         [](const QString& path) { db::SqliteConnection(path).execute("drop table translator"); }},
        {"a folder",
         [](const QString& path) {
             QFile::remove(path);
             QDir().mkpath(path);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = config::db_path();
        // One call clears a folder at the path, the other a file. ensure_data_dir then puts the
        // bundled database back, which the "without translator" entry needs, since it drops a
        // table from it.
        QDir(path).removeRecursively();
        QFile::remove(path);
        config::ensure_data_dir(bundled.path());
        c.make(path);
        const QFileInfo before(path);
        // A folder has no bytes to compare, so it gets an empty array and the check after the
        // start is skipped for it.
        const QByteArray bytes = before.isFile() ? testenv::readFile(path) : QByteArray();

        testenv::MessageRecorder boxes;
        MyMainWindow window;

        EXPECT_TRUE(window.failed());
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Critical);
        EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Błąd"));
        EXPECT_TRUE(boxes.boxes()[0].text.contains(path));
        EXPECT_TRUE(boxes.boxes()[0].text.contains(QStringLiteral("kopii bezpieczeństwa")));
        // A failed start must also leave nothing open: the window counts as closed and no named
        // connection remains.
        EXPECT_TRUE(window.closed);
        EXPECT_TRUE(QSqlDatabase::connectionNames().isEmpty());
        if (before.isFile()) {
            // Content and modification time are both compared, because writing the same bytes back
            // would show up in the time alone.
            EXPECT_EQ(testenv::readFile(path), bytes);
            EXPECT_EQ(QFileInfo(path).lastModified(), before.lastModified());
        }
    }
}

// An empty schema is the line between this test and the previous one: a file with no tables is set
// up as new, while one with foreign tables or a missing translator table is refused.
TEST_F(MainWindowTest, FileWithoutTablesIsSetUpAsANewDatabase)
{
    for (const char* kind : {"zero bytes", "tables dropped"}) {
        SCOPED_TRACE(kind);
        QFile::remove(config::db_path());
        // Turning one side into std::string makes this compare characters; two const char pointers
        // would be compared by address.
        if (kind == std::string("zero bytes")) {
            testenv::writeFile(config::db_path(), QByteArray());
        } else {
            db::SqliteConnection connection(config::db_path());
            connection.execute("create table x (a TEXT)");
            // Creating and dropping a table leaves a real SQLite file with a header but no tables,
            // unlike the zero-byte case.
            connection.execute("drop table x");
        }
        testenv::MessageRecorder boxes;
        auto& window = openWindow();
        EXPECT_FALSE(window.failed());
        EXPECT_TRUE(boxes.boxes().isEmpty());
        EXPECT_EQ(translator("version").toString(), QStringLiteral("3.3"));
        EXPECT_EQ(window.windowTitle(), QStringLiteral("Kwedrix - wersja 3.3"));
    }
}

TEST_F(MainWindowTest, ReadOnlyDatabaseIsToldOnceAtStartAndStillShown)
{
    // The row has to be stored before the write permission is taken away in the next step.
    sql("insert into customer (name) values ('Anna Nowak')");
    QFile::setPermissions(config::db_path(), QFile::ReadOwner | QFile::ReadGroup);
    const QByteArray bytes = testenv::readFile(config::db_path());
    // Kept alive for the whole test, since permission bits alone do not stop a process that runs
    // as root from writing.
    const testenv::OrdinaryUser user;
    testenv::MessageRecorder boxes;

    auto& window = openWindow();

    EXPECT_FALSE(window.failed());
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].title, QStringLiteral("Uwaga!"));
    EXPECT_TRUE(boxes.boxes()[0].text.startsWith(QStringLiteral("Baza danych ") +
                                                 config::db_path() +
                                                 QStringLiteral(" jest tylko do odczytu")));
    EXPECT_EQ(shownList(window.ui->myCustomersTableWidget)->rowCount(), 1);
    // Closed before the bytes are compared, so that a write put off until closing would be noticed
    // as well.
    window.closeConnection();
    EXPECT_EQ(testenv::readFile(config::db_path()), bytes);
}

TEST_F(MainWindowTest, LockedDatabaseAsksOnceWhetherToWaitOrQuit)
{
    // Both answers are played through: quitting makes the start fail, waiting makes it succeed
    // once the other connection commits.
    for (bool wait : {false, true}) {
        SCOPED_TRACE(wait ? "wait" : "quit");
        db::SqliteConnection other(config::db_path());
        // An exclusive transaction holds the lock from this moment, before the window tries to
        // open the file.
        other.execute("BEGIN EXCLUSIVE");
        // Released while the program waits, after the first short try.
        std::thread release([&other, wait] {
            // When quitting, the lock is held for 2500 ms, longer than the 2000 ms limit checked
            // below, so finishing sooner proves that the question came while the file was still
            // locked. When waiting, it goes after 1800 ms.
            std::this_thread::sleep_for(std::chrono::milliseconds(wait ? 1800 : 2500));
            other.execute("COMMIT");
        });
        testenv::MessageRecorder boxes;
        // The answer is set before the window is built, because the question is asked inside
        // openWindow().
        boxes.answer(wait);
        QElapsedTimer timer;
        timer.start();

        auto& window = openWindow();

        // Time is checked for the quit answer alone; with the other one the start lasts until the
        // lock is released.
        if (!wait) {
            EXPECT_LT(timer.elapsed(), 2000) << "the program waited before asking";
        }
        EXPECT_EQ(window.failed(), !wait);
        ASSERT_EQ(boxes.boxes().size(), 1);
        EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Question);
        EXPECT_TRUE(boxes.boxes()[0].text.startsWith(
            QStringLiteral("Baza danych ") + config::db_path() +
            QStringLiteral(" jest zablokowana przez inny program.")));
        // The thread uses `other` by reference, so it has to finish before the end of the loop
        // body destroys that connection.
        release.join();
    }
}

// The report windows that exist, open or closed.
QList<MyErrorReport::MyErrorReport*> reportWindows()
{
    // topLevelWidgets() lists hidden windows as well, so a report that was closed but not yet
    // deleted still counts. A dialog with a parent is a window of its own and is found too.
    QList<MyErrorReport::MyErrorReport*> found;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* report = qobject_cast<MyErrorReport::MyErrorReport*>(widget))
            found << report;
    return found;
}

// Throws from a slot of the window's event loop and waits until the hook ran.
void throwInASlot(QObject* context, const char* message)
{
    // The first timer throws and the second, 10 ms later, sets the flag. Seeing it set means the
    // event loop survived the exception and went on. The wait also keeps `later` alive until the
    // lambda that refers to it has run.
    bool later = false;
    QTimer::singleShot(0, context, [message] { throw std::runtime_error(message); });
    QTimer::singleShot(10, context, [&later] { later = true; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return later; }, 2000));
}

TEST_F(MainWindowTest, ExceptionInASlotOpensOneReportWindowAndMoreWhileItIsOpenAreOnlyLogged)
{
    auto& window = openWindow();
    throwInASlot(&window, "Nie ma takiego klienta");
    // A QPointer turns null when the window is deleted, so a lost report would be noticed instead
    // of being followed.
    const QPointer<MyErrorReport::MyErrorReport> first = window.errorReport;
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->isVisible());
    // The text is the exception's type without its namespace, a colon and the message.
    EXPECT_EQ(first->report.error, QStringLiteral("runtime_error: Nie ma takiego klienta"));
    EXPECT_EQ(first->log_path, config::log_path());

    throwInASlot(&window, "Drugi błąd");
    // The second exception must neither replace the open report nor change which window the field
    // points to; it leaves its trace in the log, checked below.
    EXPECT_EQ(window.errorReport, first);
    EXPECT_EQ(reportWindows().size(), 1);
    const QByteArray log = testenv::readFile(config::log_path());
    EXPECT_TRUE(log.contains("Nie ma takiego klienta"));
    EXPECT_TRUE(log.contains("Drugi błąd"));
}

TEST_F(MainWindowTest, OnceTheReportWindowIsClosedTheNextExceptionOpensAFreshOne)
{
    auto& window = openWindow();
    throwInASlot(&window, "pierwszy");
    const QPointer<MyErrorReport::MyErrorReport> first = window.errorReport;
    ASSERT_TRUE(first);
    // Typed in so that the empty address further down proves a new form, not the old one shown
    // again.
    first->report_ui->emailEdit->setText(QStringLiteral("a@b.pl"));
    first->report_ui->cancelButton->click();

    throwInASlot(&window, "drugi");
    ASSERT_TRUE(window.errorReport);
    EXPECT_NE(window.errorReport, first);
    EXPECT_TRUE(window.errorReport->isVisible());
    EXPECT_TRUE(window.errorReport->report.error.endsWith(QStringLiteral("drugi")));
    EXPECT_TRUE(window.errorReport->email().isEmpty());
    // The old report is deleted through the event loop, not at the moment of the click, so the
    // test waits for its pointer to turn null.
    EXPECT_TRUE(QTest::qWaitFor([&] { return first.isNull(); }, 2000)) << "the old window stayed";
}

TEST_F(MainWindowTest, ReportWindowIsParentedToTheActiveWindowOrToNone)
{
    auto& window = openWindow();
    // A precondition for the first half: with an active window the report would get a parent.
    ASSERT_EQ(QApplication::activeWindow(), nullptr);
    throwInASlot(&window, "bez okna");
    ASSERT_TRUE(window.errorReport);
    EXPECT_EQ(window.errorReport->parentWidget(), nullptr);
    // Without a parent there is no window to be modal to, so the report has to block the whole
    // application.
    EXPECT_EQ(window.errorReport->windowModality(), Qt::ApplicationModal);
    // The first report must be closed before the second throw, as an exception that arrives while
    // one is open is only logged.
    window.errorReport->reject();

    QWidget active;
    active.show();
    active.activateWindow();
    // Activation is decided by the window system and arrives as an event, so it has to be waited
    // for.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&active));
    throwInASlot(&window, "z oknem");
    ASSERT_TRUE(window.errorReport);
    EXPECT_EQ(window.errorReport->parentWidget(), &active);
    // The report is a child of `active`, which lives on the stack, so it is deleted first, while
    // its parent still exists.
    delete window.errorReport;
}

TEST_F(MainWindowTest, ExceptionOnAWorkerThreadOpensTheReportWindowOnTheWindowsThread)
{
    auto& window = openWindow();
    QThread worker;
    // It has no parent, which moveToThread() requires. A queued call on it then runs in the
    // worker's event loop, and the exception starts on that thread.
    QObject onWorker;
    onWorker.moveToThread(&worker);
    worker.start();
    QMetaObject::invokeMethod(
        &onWorker, [] { throw std::runtime_error("w tle"); }, Qt::QueuedConnection);

    // Waiting here runs the main thread's events, which is how the report from the worker gets its
    // window.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !window.errorReport.isNull(); }, 2000));
    // The worker is stopped before the fatal assertion below: leaving the test with the thread
    // running would destroy a QThread in use.
    worker.quit();
    worker.wait();
    ASSERT_TRUE(window.errorReport);
    EXPECT_EQ(window.errorReport->thread(), window.thread());
    EXPECT_EQ(window.errorReport->report.error, QStringLiteral("runtime_error: w tle"));
}

TEST_F(MainWindowTest, MessagesAreLoggedAndShownWithTheirTitlesAndEmptyTextsDoNothing)
{
    // Built before the recorder and the log capture, so lines and boxes from the start-up don't
    // enter the comparisons.
    MyMainWindow window;
    testenv::MessageRecorder boxes;
    testenv::LogCapture capture;

    window.logError(QString());
    window.logWarning(QString());
    window.logSuccess(QString());
    window.logError(QStringLiteral("zły\nwiersz"));
    window.logWarning(QStringLiteral("uwaga"));
    // A single blank is text and must be shown and logged; only the three empty strings above are
    // dropped. That is why three boxes are expected from six calls.
    window.logSuccess(QStringLiteral(" "));

    const auto shown = boxes.boxes();
    ASSERT_EQ(shown.size(), 3);
    EXPECT_EQ(shown[0].kind, messages::Kind::Critical);
    EXPECT_EQ(shown[1].kind, messages::Kind::About);
    EXPECT_EQ(shown[2].kind, messages::Kind::About);
    for (const auto& box : shown)
        EXPECT_EQ(box.parent, nullptr);
    EXPECT_EQ(boxes.lines(), (QStringList{"Błąd: zły\nwiersz", "Uwaga!: uwaga", "Sukces:  "}));
    EXPECT_EQ(capture.lines(), (QStringList{"ERROR Main.main: zły\nwiersz",
                                            "WARNING Main.main: uwaga", "INFO Main.main:  "}));
}

TEST_F(MainWindowTest, QuestionsAreAskedOverTheWindowWithoutATitle)
{
    MyMainWindow window;
    testenv::MessageRecorder boxes;
    // One answer is given for two questions. The first gets yes, and the second finds none left
    // and counts as no.
    boxes.answer(true);
    EXPECT_TRUE(window.askYesNo(QStringLiteral("Na pewno?")));
    EXPECT_FALSE(window.askYesNo(QStringLiteral("A teraz?")));
    ASSERT_EQ(boxes.boxes().size(), 2);
    EXPECT_EQ(boxes.boxes()[0].kind, messages::Kind::Question);
    // Questions belong to the window, unlike the messages of the previous test, which have no
    // parent.
    EXPECT_EQ(boxes.boxes()[0].parent, &window);
    EXPECT_TRUE(boxes.boxes()[0].title.isEmpty());
}

TEST_F(MainWindowTest, HelpOpensTheHelpPageOfTheConfiguredSite)
{
    // Set before the window exists. The configured address ends with a slash, and the expected one
    // shows that joining the help path adds no second slash.
    const testenv::ScopedEnv site("ZEQ_SITE_URL", QByteArray("http://127.0.0.1:8123/"));
    testenv::UrlCatcher browser;
    MyMainWindow window;
    window.ui->actionHelp->trigger();
    EXPECT_EQ(browser.opened,
              QList<QUrl>{QUrl(QStringLiteral("http://127.0.0.1:8123/program/help.html"))});
}

TEST_F(MainWindowTest, ToolBarOpenersOpenBlankWindowsThatExitReleases)
{
    MyMainWindow window;
    window.ui->actionCounter->trigger();
    ASSERT_NE(window.counter, nullptr);
    EXPECT_TRUE(window.counter->isVisible());
    EXPECT_EQ(window.counter->mainWindow, &window);
    EXPECT_TRUE(window.isMinimized());
    // Triggered twice to show that each click opens another window; the settings action, by
    // contrast, replaces its window.
    window.ui->actionNewTranslation->trigger();
    window.ui->actionNewTranslation->trigger();
    window.ui->actionNewCustomer->trigger();
    ASSERT_EQ(window.trans_ui_list.size(), 2u);
    // The list holds base-class pointers. The pointer form of dynamic_cast gives null for another
    // kind of window, which the assertion reports before the members are read.
    const auto* opened =
        dynamic_cast<const MyTranslation::MyTranslation*>(window.trans_ui_list[1].get());
    ASSERT_NE(opened, nullptr);
    // Id 0 marks an order that has no row in the database yet; the new customer below follows the
    // same rule.
    EXPECT_EQ(opened->item_id, 0);
    EXPECT_TRUE(opened->isVisible());
    ASSERT_EQ(window.cust_ui_list.size(), 1u);
    const auto* customer =
        dynamic_cast<const MyCustomer::MyCustomer*>(window.cust_ui_list[0].get());
    ASSERT_NE(customer, nullptr);
    EXPECT_EQ(customer->item_id, 0);
    EXPECT_EQ(customer->translation, nullptr);
    EXPECT_TRUE(customer->isVisible());

    // No events are processed after this, so exit itself must destroy the windows before it
    // returns.
    window.ui->actionExit->trigger();
    EXPECT_TRUE(window.trans_ui_list.empty());
    EXPECT_TRUE(window.cust_ui_list.empty());
    EXPECT_EQ(window.counter, nullptr);
}

TEST_F(MainWindowTest, SettingsActionOpensANewSettingsWindowAndMinimisesThatExitReleases)
{
    MyMainWindow window;
    window.show();
    window.ui->actionSettings->trigger();
    const MySettings::MySettings* first = window.settings.get();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->mainWindow, &window);
    EXPECT_TRUE(first->isVisible());
    EXPECT_TRUE(window.isMinimized());
    window.ui->actionSettings->trigger();
    // `first` is compared as an address and not followed, since its window has been replaced by
    // now.
    EXPECT_NE(window.settings.get(), first);

    window.ui->actionExit->trigger();
    EXPECT_EQ(window.settings, nullptr);
}

TEST_F(MainWindowTest, HelpWithoutABrowserShowsTheAddressToCopy)
{
    const testenv::ScopedEnv site("ZEQ_SITE_URL", QByteArray("http://127.0.0.1:8123/"));
    // The false argument makes opening the address fail, which leads to the box instead of the
    // browser.
    testenv::UrlCatcher noBrowser(false);
    MyMainWindow window;
    testenv::MessageRecorder boxes;
    window.ui->actionHelp->trigger();
    ASSERT_EQ(boxes.boxes().size(), 1);
    EXPECT_EQ(boxes.boxes()[0].parent, &window);
    EXPECT_TRUE(boxes.boxes()[0].text.endsWith(
        QStringLiteral("\n\nhttp://127.0.0.1:8123/program/help.html")));
}

// The lists of open windows: what each opener keeps there, and what a
// closing leaves.
class OpenWindows : public testenv::TabsFixture {
protected:
    void SetUp() override
    {
        // The base class prepares the database first, and the window is opened last, so that its
        // lists are filled with the rows stored in between.
        TabsFixture::SetUp();
        customer(1, {{"NIP", NIP}});
        // One order serves both lists the tests double-click, myTranslationsTableWidget and
        // myWendoliumTableWidget, so it must qualify for each of them.
        QVariantMap order = testenv::storedOrder();
        order.insert("customer_id", 1);
        order.insert("translation_type", "Pisemne poświadczone");
        order.insert("translation_path", QString());
        translation(1, order);
        openWindow();
    }

    // Emits the signal directly instead of playing mouse events. The current cell is set first, as
    // a real double click would have done.
    void doubleClickFirst(QTableWidget* list)
    {
        shownList(list);
        list->setCurrentCell(0, 0);
        Q_EMIT list->itemDoubleClicked(list->item(0, 0));
    }

    static MyTranslation::MyTranslation& lastTranslation(const MyMainWindow& window)
    {
        // The newest window is at the back. Casting to a reference throws std::bad_cast if it is
        // of another kind, so a wrong window can't pass unnoticed.
        return dynamic_cast<MyTranslation::MyTranslation&>(*window.trans_ui_list.back());
    }

    static MyCustomer::MyCustomer& lastCustomer(const MyMainWindow& window)
    {
        return dynamic_cast<MyCustomer::MyCustomer&>(*window.cust_ui_list.back());
    }

    // A valid NIP, which the tests' register address never answers.
    static inline const QString NIP = QStringLiteral("5260250274");
};

// Answers every box at once, after the user has closed `target` while the
// box was open and the box's own loop has run the events of the moment.
class ClosedDuringBox {
public:
    explicit ClosedDuringBox(QWidget* target)
    {
        // The raw pointer is taken before ownership moves into messages::install(), which hands
        // back the service used until then.
        auto owned = std::make_unique<Service>(target);
        service = owned.get();
        previous = messages::install(std::move(owned));
    }
    // Puts the earlier service back, so a recorder outside this scope works again. References from
    // shown() must not be used after this.
    ~ClosedDuringBox() { messages::install(std::move(previous)); }

    const QStringList& shown() const { return service->shown; }
    // Whether the target was still there once the box's loop had run.
    bool outlivedTheBox() const { return service->outlived; }

private:
    class Service : public messages::Service {
    public:
        explicit Service(QWidget* target)
            : target(target)
        {
        }
        QMessageBox::StandardButton show(messages::Kind, QWidget*, const QString& title,
                                         const QString& text) override
        {
            shown << title + QStringLiteral(": ") + text;
            // Just the first box closes the target, so a later box can't close it again; the
            // QPointer guards against a target that is already gone.
            if (shown.size() == 1 && target) {
                target->close();
                // Stands in for the box's own event loop: a deletion queued by close() would run
                // here, while the code that raised the box is still on the stack.
                QCoreApplication::processEvents();
                outlived = !target.isNull();
            }
            return QMessageBox::Ok;
        }
        QPointer<QWidget> target;
        QStringList shown;
        bool outlived = false;
    };

    // Not owned: the installed service belongs to the messages module for as long as this object
    // lives.
    Service* service;
    std::unique_ptr<messages::Service> previous;
};

TEST_F(OpenWindows, EachWayOfOpeningKeepsTheWindowUntilItCloses)
{
    using List = kept_windows::KeptWindows MyMainWindow::*;
    // A pointer to member lets a table entry name its list, which is then read from the window
    // with the .* operator.
    const List translations = &MyMainWindow::trans_ui_list;
    const List customers = &MyMainWindow::cust_ui_list;
    const struct {
        const char* way;
        std::function<void()> open;
        List list;
    } cases[] = {
        {"newTranslation", [&] { window->ui->actionNewTranslation->trigger(); }, translations},
        {"showTranslation", [&] { doubleClickFirst(window->ui->myTranslationsTableWidget); },
         translations},
        {"showWendolium", [&] { doubleClickFirst(window->ui->myWendoliumTableWidget); },
         translations},
        {"the translation window's copy",
         [&] {
             doubleClickFirst(window->ui->myTranslationsTableWidget);
             lastTranslation(*window).trans_ui->copyTransButton->click();
         },
         translations},
        {"newCustomer", [&] { window->ui->actionNewCustomer->trigger(); }, customers},
        {"showCustomer", [&] { doubleClickFirst(window->ui->myCustomersTableWidget); }, customers},
    };
    testenv::MessageRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.way);
        const kept_windows::KeptWindows& list = (*window).*c.list;
        // Sizes are compared with those before the entry ran, not with fixed numbers: the copy
        // entry opens the order's window first, and closing the copy need not empty the list.
        const std::size_t kept = list.size();
        c.open();
        const std::size_t open = list.size();
        ASSERT_GT(open, kept);
        const QPointer<QWidget> opened = list.back().get();
        ASSERT_TRUE(opened->isVisible());

        opened->close();
        // The list drops a closed window through the event loop, not inside close().
        QCoreApplication::processEvents();
        EXPECT_FALSE(opened);
        EXPECT_EQ(list.size(), open - 1);
    }
    EXPECT_EQ(boxes.lines(), QStringList());
}

TEST_F(OpenWindows, ATranslationWindowClosedDuringItsSaveGoesOnceTheSaveIsDone)
{
    doubleClickFirst(window->ui->myTranslationsTableWidget);
    MyTranslation::MyTranslation& opened = lastTranslation(*window);
    const QPointer<QWidget> closing = &opened;
    // An unsaved change, so the stored comment can later prove that the save was completed
    // although the window was closed in the middle.
    opened.trans_ui->comments->setText(QStringLiteral("po zamknięciu"));
    {
        ClosedDuringBox box(&opened);
        // The click runs the save and its box to the end. Inside it the box closes the window,
        // which has to stay alive until the handler has returned.
        opened.trans_ui->saveTranslationButton->click();
        EXPECT_EQ(box.shown(), QStringList{"Sukces: Dane tłumaczenia zostały uaktualnione"});
        EXPECT_TRUE(box.outlivedTheBox());
    }
    // Still there after the click; the next pass of the event loop releases it. From then on
    // `opened` must not be used.
    ASSERT_TRUE(closing);
    QCoreApplication::processEvents();
    EXPECT_FALSE(closing);
    EXPECT_TRUE(window->trans_ui_list.empty());
    QSqlQuery stored = db::exec_query(QStringLiteral("select comments from translation"));
    ASSERT_TRUE(stored.next());
    EXPECT_EQ(stored.value(0).toString(), QStringLiteral("po zamknięciu"));
}

TEST_F(OpenWindows, ACustomerWindowClosedDuringItsSaveOrLookupGoesOnceItIsDone)
{
    const struct {
        const char* work;
        // A pointer to member picks the button from the form, so both kinds of work go through the
        // same steps.
        QPushButton* Ui_zleceniodawcaWidget::*button;
    } cases[] = {
        {"save", &Ui_zleceniodawcaWidget::saveCustomerButton},
        {"lookup", &Ui_zleceniodawcaWidget::registryButton},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.work);
        doubleClickFirst(window->ui->myCustomersTableWidget);
        MyCustomer::MyCustomer& opened = lastCustomer(*window);
        const QPointer<QWidget> closing = &opened;
        {
            ClosedDuringBox box(&opened);
            (opened.cust_ui.get()->*c.button)->click();
            // The lookup answers through the event loop.
            QElapsedTimer waited;
            // Saving shows its box during the click, so the loop below ends at once; a lookup gets
            // up to 10 seconds, in slices of at most 50 ms.
            waited.start();
            while (box.shown().isEmpty() && waited.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            ASSERT_EQ(box.shown().size(), 1);
            EXPECT_TRUE(box.outlivedTheBox()) << box.shown()[0].toStdString();
        }
        // The work's carrier, deleted later, lets the window go.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Two calls are needed: processEvents() outside a running event loop leaves DeferredDelete
        // events waiting, so those are sent by hand first, and this call then runs what the
        // deletion has queued.
        QCoreApplication::processEvents();
        EXPECT_FALSE(closing);
        EXPECT_TRUE(window->cust_ui_list.empty());
    }
}

TEST_F(OpenWindows, AWindowClosedWhileOneItOpenedIsShownGoesWhenThatOneCloses)
{
    const struct {
        const char* opened;
        std::function<QWidget*()> open;
        // Receives the widget that the same entry's `open` returned. The static_cast inside is
        // unchecked and relies on that pairing.
        std::function<QWidget*(QWidget*)> openFrom;
    } cases[] = {
        {"the new customer of a translation",
         [&] {
             doubleClickFirst(window->ui->myTranslationsTableWidget);
             return &lastTranslation(*window);
         },
         [](QWidget* opener) {
             auto* translation = static_cast<MyTranslation::MyTranslation*>(opener);
             translation->trans_ui->newCustomerButton->click();
             return static_cast<QWidget*>(translation->tmp.get());
         }},
        {"the printouts of a translation",
         [&] {
             doubleClickFirst(window->ui->myTranslationsTableWidget);
             return &lastTranslation(*window);
         },
         [](QWidget* opener) {
             auto* translation = static_cast<MyTranslation::MyTranslation*>(opener);
             translation->trans_ui->openInvoiceButton->click();
             return static_cast<QWidget*>(translation->printouts.get());
         }},
        {"the prices of a customer",
         [&] {
             doubleClickFirst(window->ui->myCustomersTableWidget);
             return &lastCustomer(*window);
         },
         [](QWidget* opener) {
             auto* customer = static_cast<MyCustomer::MyCustomer*>(opener);
             customer->cust_ui->pricesButton->click();
             return static_cast<QWidget*>(customer->prices.get());
         }},
    };
    testenv::MessageRecorder boxes;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opened);
        const QPointer<QWidget> opener = c.open();
        const QPointer<QWidget> opened = c.openFrom(opener);
        ASSERT_TRUE(opened && opened->isVisible());

        opener->close();
        QCoreApplication::processEvents();
        // The closed opener must outlive its own close(), because it owns the window still on
        // screen through a member such as tmp, printouts or prices.
        ASSERT_TRUE(opener);
        EXPECT_TRUE(opened->isVisible());
        opened->close();
        QCoreApplication::processEvents();
        // Closing the inner window is what releases the opener, and both are gone after one round
        // of events.
        EXPECT_FALSE(opener);
        EXPECT_FALSE(opened);
    }
    EXPECT_EQ(boxes.lines(), QStringList());
}

} // namespace
