#include "Main/main.h"

#include "Main/MyRemarks.h"
#include "Main/MyTags.h"
#include "Main/config.h"
#include "Main/db.h"
#include "Main/documents.h"
#include "Main/messages.h"
#include "Main/site.h"
#include "Main/upgrade/UpdateManager.h"
#include "Main/version.h"

#include "ui_wiklor.h"

#include <QApplication>
#include <QDesktopServices>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

namespace main_ {

MyMainWindow::MyMainWindow()
    : QMainWindow(nullptr)
    , app(qApp)
    , db_path(config::db_path())
    , templates_dir(config::templates_dir())
    , jinja_env(documents::template_environment(templates_dir))
    , ui(new Ui_MainWindow)
{
    connect(app, &QCoreApplication::aboutToQuit, this, &MyMainWindow::exit);
    ui->setupUi(this);

    connect(ui->actionExit, &QAction::triggered, this, &MyMainWindow::exit);
    connect(ui->actionHelp, &QAction::triggered, this, &MyMainWindow::openHelp);
    // triggered(bool) would pass its checked flag as ask_path.
    connect(ui->actionBackup, &QAction::triggered, this, [this] { createBackup(true); });
    connect(ui->actionRestore, &QAction::triggered, this, &MyMainWindow::restoreBackup);

    closed = false;
    initLogger();
    newDBConnection();
    if (connectionFailed)
        return;
    initUpdateManager();
    initDefaults();

    initSkorvenalTab();
    ui->customerTransFilter->clear();
    initTranslationsTab();
    initLanguageFilters();
    initTagFilters();
    initTimeFilters();
    ui->customerFilter->clear();
    initCustomersTab();
    connectListTabs();
}

MyMainWindow::~MyMainWindow()
{
    delete ui;
}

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
    setWindowTitle(QStringLiteral("Kwedrix - wersja ") + version.toString());
}

void MyMainWindow::initLogger()
{
    logs::setup_logging(config::log_path());
    logs::install_excepthook();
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

void MyMainWindow::exit()
{
    if (closed)
        return;
    closed = true;
    cust_ui_list.clear();
    trans_ui_list.clear();
    closeConnection();
    app->quit();
}

void MyMainWindow::openHelp()
{
    const QString url = site::help_url();
    logger.debug(QStringLiteral("Opening page ") + url);
    QDesktopServices::openUrl(QUrl(url));
}

void MyMainWindow::sigint_handler()
{
    if (askYesNo(QStringLiteral("Czy na pewno chcesz zamknąć program?")))
        app->quit();
}

void MyMainWindow::newConnectionSQLite()
{
    connectionFailed = false;
    logger.info(QStringLiteral("Loading database from file ") + db_path);
    db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"));
    db->setDatabaseName(db_path);
    if (db->open()) {
        logger.debug(QStringLiteral("Połączono z bazą danych"));
        return;
    }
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
    const QString name = db->connectionName();
    db->close();
    db.reset();
    QSqlDatabase::removeDatabase(name);
}

} // namespace main_
