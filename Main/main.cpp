/*
 * Starts the main window, opens its SQLite database and takes both down again. The constructor
 * wires the actions, sets up the log, then checks and opens the database; the tabs and defaults
 * are loaded only if that worked. A failed opening sets connectionFailed and runs exit(), as does
 * the end of the application, so exit() is the one place where windows, worker and connection are
 * released. The log methods record a text and then show it, while uncaught exceptions arrive
 * through the hook and open a report window.
 */
#include "Main/main.h"

#include "Main/MyAccounting.h"
#include "Main/MyCounter.h"
#include "Main/MyCustomer.h"
#include "Main/MyErrorReport.h"
#include "Main/MyExport.h"
#include "Main/MyLanguages.h"
#include "Main/MyPrintouts.h"
#include "Main/MyRemarks.h"
#include "Main/MySettings.h"
#include "Main/MyStats.h"
#include "Main/MyTags.h"
#include "Main/MyTranslation.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/db/backup.h"
#include "Main/documents.h"
#include "Main/error_report.h"
#include "Main/gui/browser.h"
#include "Main/gui/messages.h"
#include "Main/site.h"
#include "Main/version.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUrl>

namespace main_ {

namespace {

// Used for a file that is no database and for one with a foreign schema. Its promise to leave the
// file alone holds because checkDatabaseFile then returns false before a connection is opened.
QString restoreAdvice(const QString& path)
{
    return QStringLiteral("Plik bazy danych %1 nie jest bazą danych programu Kwedrix albo jest "
                          "uszkodzony. Program zakończy działanie i nie zmieni tego pliku.\n\n"
                          "Przywróć bazę danych z kopii bezpieczeństwa.")
        .arg(path);
}

} // namespace

// Members initialise in the order the class declares them, so templates_dir must stay declared
// before jinja_env, which is built from it.
MyMainWindow::MyMainWindow()
    : QMainWindow(nullptr)
    , app(qApp)
    , db_path(config::db_path())
    , templates_dir(config::templates_dir())
    , jinja_env(documents::template_environment(templates_dir))
    , ui(std::make_unique<Ui_MainWindow>())
{
    // A quit that did not start in exit(), such as the one in sigint_handler, still gets the full
    // shutdown through this connection.
    connect(app, &QCoreApplication::aboutToQuit, this, &MyMainWindow::exit);
    drive_upload_signals = std::make_unique<DriveUploadSignals>();
    DriveUploadSignals* drive = drive_upload_signals.get();
    connect(drive, &DriveUploadSignals::login, this, &MyMainWindow::googleDriveLoginStarted);
    connect(drive, &DriveUploadSignals::openBrowser, this, &MyMainWindow::googleDriveOpenBrowser);
    connect(drive, &DriveUploadSignals::tokenIssued, this, &MyMainWindow::googleDriveTokenIssued);
    connect(drive, &DriveUploadSignals::tokenRefused, this, &MyMainWindow::googleDriveTokenRefused);
    connect(drive, &DriveUploadSignals::done, this, &MyMainWindow::googleDriveBackupDone);
    // Creates the actions and widgets, so every use of ui's members has to come after it.
    ui->setupUi(this);

    connect(ui->actionExit, &QAction::triggered, this, &MyMainWindow::exit);
    connect(ui->actionHelp, &QAction::triggered, this, &MyMainWindow::openHelp);
    connect(ui->actionNewCustomer, &QAction::triggered, this, &MyMainWindow::newCustomer);
    connect(ui->actionNewTranslation, &QAction::triggered, this, &MyMainWindow::newTranslation);
    connect(ui->actionSkorvenalExport, &QAction::triggered, this, &MyMainWindow::showExport);
    connect(ui->actionSettings, &QAction::triggered, this, &MyMainWindow::showSettings);
    // triggered(bool) would pass its checked flag as ask_path.
    connect(ui->actionBackup, &QAction::triggered, this, [this] { createBackup(true); });
    connect(ui->actionRestore, &QAction::triggered, this, &MyMainWindow::restoreBackup);
    connect(ui->actionCounter, &QAction::triggered, this, &MyMainWindow::showCounter);

    closed = false;
    // The log comes before the database because the opening steps below already report through it.
    initLogger();
    newDBConnection();
    // exit() has run by now, but quit() has no effect before the event loop starts, so the creator
    // must ask failed(). stats and update_manager are still null here.
    if (connectionFailed)
        return;
    initUpdateManager();
    initDefaults();

    fillWhenShown(ui->myWendoliumTableWidget, &MyMainWindow::initSkorvenalTab);
    ui->customerTransFilter->clear();
    initTranslationsTab();
    initLanguageFilters();
    initTagFilters();
    initTimeFilters();
    ui->customerFilter->clear();
    fillWhenShown(ui->myCustomersTableWidget, &MyMainWindow::initCustomersTab);
    // The two lists are connected only after initStatsTab, so whatever it selects in them does not
    // trigger updateStats. The day count is applied on Enter, not on each keystroke.
    stats = std::make_unique<MyStats::MyStats>(this);
    stats->initStatsTab();
    for (QComboBox* choice : {ui->statsPeriodComboBox, ui->statsTypeComboBox})
        connect(choice, &QComboBox::currentIndexChanged, this, [this] { stats->updateStats(); });
    connect(ui->statsDays, &QLineEdit::returnPressed, this, [this] { stats->updateStats(); });
    connectListTabs();
}

MyMainWindow::~MyMainWindow()
{
    // The QPointer is null if the report has already been deleted, and deleting null does nothing.
    delete errorReport;
}

// Needs the open connection. The statistics settings are fixed starting values; the rest comes
// from the first translator row, or from the fallbacks when the table has none.
void MyMainWindow::initDefaults()
{
    statsType = QStringLiteral("ogólne");
    statsPeriod = QStringLiteral("dzienne");
    statsDays = 60;
    tax_expenses = 0;
    old_canvas = nullptr;

    QSqlQuery query = db::exec_query(QStringLiteral(
        "select limit_records, output_format, default_translation_type, currency, default_tax, "
        "version, default_payment_type from translator"));
    if (query.next()) {
        limit = query.value(0);
        output_format = query.value(1);
        default_translation_type = query.value(2);
        default_currency = query.value(3);
        default_tax = query.value(4);
        version = query.value(5);
        default_payment_type = query.value(6);
    } else {
        limit = QStringLiteral("2000");
        output_format = QStringLiteral("HTML");
        default_translation_type = QString();
        default_currency = QStringLiteral("PLN");
        default_tax = 18;
        version = 1.3;
        default_payment_type = QString();
    }
    // With the fallback 1.3 the title becomes "Kwedrix - wersja 1.3".
    showVersion(version.toString());
}

void MyMainWindow::showVersion(const QString& version)
{
    setWindowTitle(QStringLiteral("Kwedrix - wersja ") + version);
}

void MyMainWindow::initLogger()
{
    errorReport = nullptr;
    logs::setup_logging(config::log_path());
    // The hook outlives the window.
    logs::install_excepthook([window = QPointer(this)](const logs::ExceptionInfo& error) {
        if (window)
            window->showUnexpectedError(error);
    });
}

void MyMainWindow::showUnexpectedError(const logs::ExceptionInfo& error)
{
    // A widget made on another thread would bring the program down.
    if (QThread::currentThread() != thread()) {
        // The lambda copies the error, since the reference would be dead by the time the queued
        // call runs. With this window as context, the call is dropped if the window is destroyed
        // first.
        QMetaObject::invokeMethod(
            this, [this, error] { showUnexpectedError(error); }, Qt::QueuedConnection);
        return;
    }
    if (errorReport && errorReport->isVisible())
        return;
    // A report that was closed but still exists is deleted from the event loop, not at once, so
    // its own pending events can finish.
    if (errorReport)
        errorReport->deleteLater();
    errorReport = new MyErrorReport::MyErrorReport(
        error_report::build_report(error), config::log_path(), QApplication::activeWindow());
}

void MyMainWindow::closeLogger()
{
    logs::shutdown_logging();
}

void MyMainWindow::logError(const QString& message)
{
    if (message.isEmpty())
        return;
    logger.error(message);
    messages::critical(nullptr, QStringLiteral("Błąd"), message);
}

void MyMainWindow::logSuccess(const QString& message)
{
    if (message.isEmpty())
        return;
    // An info record is below the default threshold of warnings, so it reaches the log only once
    // set_level has lowered it.
    logger.info(message);
    messages::about(nullptr, QStringLiteral("Sukces"), message);
}

void MyMainWindow::logWarning(const QString& message)
{
    if (message.isEmpty())
        return;
    logger.warning(message);
    messages::about(nullptr, QStringLiteral("Uwaga!"), message);
}

// Safe to call twice: quit() below can emit aboutToQuit, which leads back here, and the closed
// flag ends that second call. It also runs from the constructor after a failed opening, when the
// pointers are still null and the resets do nothing.
void MyMainWindow::exit()
{
    if (closed)
        return;
    closed = true;
    // Its snapshot is a full copy of the data: the worker is stopped and
    // waited for, and the folder goes with it.
    drive_upload.reset();
    // The windows are destroyed before closeConnection, so any of them that uses the database
    // while closing still finds it open.
    cust_ui_list.clear();
    trans_ui_list.clear();
    settings.reset();
    tagsSettings.reset();
    remarksSettings.reset();
    languagesSettings.reset();
    printoutsSettings.reset();
    accountingSettings.reset();
    printouts.reset();
    counter.reset();
    exportWindow.reset();
    closeConnection();
    app->quit();
}

void MyMainWindow::openHelp()
{
    const QString url = site::help_url();
    logger.debug(QStringLiteral("Opening page ") + url);
    browser::open(this, QUrl(url));
}

void MyMainWindow::showCounter()
{
    // The new counter is built before the assignment destroys the old one, so both exist for a
    // moment.
    counter = std::make_unique<MyCounter::MyCounter>(this);
    showMinimized();
}

void MyMainWindow::newCustomer()
{
    cust_ui_list.keep(std::make_unique<MyCustomer::MyCustomer>(this));
}

void MyMainWindow::newTranslation()
{
    trans_ui_list.keep(std::make_unique<MyTranslation::MyTranslation>(this));
}

void MyMainWindow::showSettings()
{
    settings = std::make_unique<MySettings::MySettings>(this);
    showMinimized();
}

void MyMainWindow::sigint_handler()
{
    // Only asks the application to quit; the cleanup follows through aboutToQuit.
    if (askYesNo(QStringLiteral("Czy na pewno chcesz zamknąć program?")))
        app->quit();
}

// Returns true when the start may go on. A read-only file only warns, since its data can still be
// read.
bool MyMainWindow::checkDatabaseFile()
{
    auto wait = std::chrono::milliseconds(1000);
    for (;;) {
        switch (db::inspect_database(db_path, wait)) {
        case db::FileState::Usable:
            return true;
        case db::FileState::Empty:
            return setUpEmptyDatabase();
        case db::FileState::NotADatabase:
        case db::FileState::ForeignSchema:
            logError(restoreAdvice(db_path));
            return false;
        case db::FileState::ReadOnly:
            logWarning(QStringLiteral("Baza danych %1 jest tylko do odczytu: żadnej zmiany nie "
                                      "będzie można zapisać. Sprawdź uprawnienia do tego pliku "
                                      "i uruchom program ponownie.")
                           .arg(db_path));
            return true;
        case db::FileState::Locked:
            if (!messages::question(
                    nullptr, QStringLiteral("Baza danych zablokowana"),
                    QStringLiteral("Baza danych %1 jest zablokowana przez inny program.\n\n"
                                   "Czy poczekać, aż zostanie zwolniona?\n„Tak”: program "
                                   "spróbuje ponownie. „Nie”: program zakończy działanie.")
                        .arg(db_path)))
                return false;
            // The first inspection is given 1000 ms and each one after a "Tak" 5000 ms. The break
            // leaves only the switch, so the loop inspects the file again; "Nie" is the way out
            // while the lock lasts.
            wait = std::chrono::milliseconds(5000);
            break;
        }
    }
}

bool MyMainWindow::setUpEmptyDatabase()
{
    // A copy put back is inspected like any other file, so it may itself turn out locked or
    // foreign. If putting it back fails, the start ends here and no empty database is created in
    // its place; declining the offer goes on to a new one.
    if (const auto left = backup::newest_left_copy(db_path); left && askToPutBack(*left))
        return putBack(*left) && checkDatabaseFile();
    logger.info(QStringLiteral("Baza danych bez tabel, zakładanie nowej: ") + db_path);
    try {
        // The second argument tells whether a file without tables already stands at the path or
        // none exists.
        db::create_initial_database(db_path, QFileInfo::exists(db_path));
        return true;
    } catch (const std::runtime_error& error) {
        // The technical reason goes to the log alone; the user sees the shorter text below.
        logger.error(QString::fromUtf8(error.what()));
    }
    logError(QStringLiteral("Nie można utworzyć bazy danych %1.").arg(db_path));
    return false;
}

void MyMainWindow::newConnectionSQLite()
{
    // Set before exit() so that the constructor, on return, knows to stop.
    connectionFailed = !checkDatabaseFile();
    if (connectionFailed) {
        exit();
        return;
    }
    logger.info(QStringLiteral("Loading database from file ") + db_path);
    // Without a connection name this becomes Qt's default connection, the one a QSqlQuery uses
    // when given no database.
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db->setDatabaseName(db_path);
    if (db->open()) {
        logger.debug(QStringLiteral("Połączono z bazą danych"));
        db::add_indexes();
        return;
    }
    // Taken before exit(), which closes and removes the connection the error belongs to.
    const QSqlError error = db->lastError();
    connectionFailed = true;
    logError(QStringLiteral("Błąd połączenia z bazą danych: ") + error.databaseText() +
             QStringLiteral(", ") + error.driverText());
    exit();
}

void MyMainWindow::newDBConnection()
{
    newConnectionSQLite();
}

void MyMainWindow::closeConnection()
{
    if (!db)
        return;
    // The name is copied first because the handle is gone when removeDatabase needs it. Qt
    // requires every QSqlDatabase handle to be destroyed before the connection is removed, hence
    // the reset between closing and removing. A second call finds db empty and returns.
    const QString name = db->connectionName();
    db->close();
    db.reset();
    QSqlDatabase::removeDatabase(name);
}

} // namespace main_
