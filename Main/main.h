#pragma once

#include "Main/db/customers_list.h"
#include "Main/db/register.h"
#include "Main/documents.h"
#include "Main/gui/kept_windows.h"
#include "Main/logs.h"
#include "Main/upgrade/UpdateManager.h"

#include <QApplication>
#include <QDate>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QVariant>

#include <atomic>
#include <memory>
#include <optional>

class QMenu;
class QTableWidget;
class QTextDocument;
class Ui_MainWindow;

namespace accounting::service {
struct SentInvoice;
}

namespace backup {
struct LeftCopy;
}

namespace jinja {
class Environment;
}

namespace MyAccounting {
class MyAccounting;
}
namespace MyCounter {
class MyCounter;
}
namespace MyErrorReport {
class MyErrorReport;
}
namespace MyExport {
class MyExport;
}

namespace MyLanguages {
class MyLanguages;
}
namespace MyPrintouts {
class MyPrintouts;
class MyPrintoutsPrint;
} // namespace MyPrintouts

namespace MyRemarks {
class MyRemarks;
}

namespace MySettings {
class MySettings;
}

namespace MyStats {
class MyStats;
}

namespace MyTags {
class MyTags;
}

// The program's main window; its entry is Main/main_entry.h. (The namespace
// cannot be called "main": that name belongs to the program's entry function.)
namespace main_ {

QString WELCOME_TEXT();
QString DOWNLOAD_URL();

using customers_list::CUSTOMER_SEARCH_COLUMNS;
using customers_list::CUSTOMER_TAB_COLUMNS;
using customers_list::CUSTOMER_TAB_HEADERS;

using register_::SKORVENAL_TAB_HEADERS;
using register_::TRANSLATIONS_TAB_HEADERS;

// Shown before a Drive backup that needs the browser login.
inline const QString GOOGLE_LOGIN_TEXT = QStringLiteral(
    "Kopia bazy danych zostanie zapisana na Twoim Dysku Google.\n\nPo zamknięciu tego okna w "
    "przeglądarce otworzy się strona logowania Google. Zaloguj się, a następnie zatwierdź dostęp "
    "programu „Kwedrix” do Dysku Google. Program będzie miał dostęp wyłącznie do utworzonych "
    "przez siebie plików (folder ZEQ_BACKUPS).\n\nLogowanie jest potrzebne tylko przy pierwszej "
    "kopii. Na zalogowanie program czeka do 5 minut.");

// What the Drive worker tells the window. Emitted on the worker's thread,
// the signals reach their slots queued on the window's, in the order sent.
class DriveUploadSignals : public QObject {
    Q_OBJECT
Q_SIGNALS:
    // The browser login is about to start.
    void login();
    void openBrowser(const QUrl& url);
    void tokenIssued(const QString& refresh_token);
    void tokenRefused();
    // The upload has ended: empty on success, else the text for the user.
    void done(const QString& error);
};

// One Drive upload on a thread of its own. It touches no widget, database or
// password store, and removes its snapshot folder when it ends.
class DriveUpload : public QThread {
public:
    DriveUpload(std::unique_ptr<QTemporaryDir> snapshot_dir, QString snapshot, QString name,
                QString refresh_token, DriveUploadSignals& reports);
    // Cancels a running upload and waits for its end: a running thread is
    // never destroyed.
    ~DriveUpload() override;

protected:
    void run() override;

private:
    std::unique_ptr<QTemporaryDir> snapshot_dir;
    QString snapshot;
    QString name;
    QString refresh_token;
    DriveUploadSignals& reports;
    std::atomic<bool> cancelled = false;
};

class MyMainWindow : public QMainWindow,
                     public upgrade::UpdateHost,
                     public documents::TemplateDataHost {
    Q_OBJECT

public:
    MyMainWindow();
    ~MyMainWindow() override;

    void start();
    void checkBackup();
    bool askYesNo(const QString& text);
    // Asks the maker's site in the background; offers the download page when
    // a newer version is published and the window is still open.
    void check_for_update();
    void initUpdateManager();
    // Without a translator's name: welcomes the user and opens the settings
    // and the language pairs; returns whether it did.
    bool welcomeFirstRun();
    void check_year_change();

    void initDefaults();
    void initLogger();
    void closeLogger();

    // Each writes the text to the log and shows it in a box without a parent;
    // an empty text does nothing.
    void logError(const QString& message) override;
    void logSuccess(const QString& message) override;
    void logWarning(const QString& message);
    // The exception hook's callback: opens the report window unless one is
    // visible. From another thread it posts itself to this window's thread.
    void showUnexpectedError(const logs::ExceptionInfo& error);
    // The title: the program's name and the database's schema version.
    void showVersion(const QString& version) override;

    void exit();
    void openHelp();
    void newCustomer();
    void newTranslation();
    void showSettings();
    // Opens a new character counter in place of the one before.
    void showCounter();
    void sigint_handler();

    // The tool bar's backup asks where to write; the backup-due check passes
    // false to copy into the stored folder without asking.
    void createBackup(bool ask_path = true);
    // Writes a timestamped copy of the live database into the folder
    // `target`, or beside the file `target`; returns the written file.
    QString createDatabaseBackup(const QString& target);
    // Replaces the live database by a chosen one and ends the program.
    void restoreBackup();
    // The Drive backup: a snapshot made here, uploaded by a worker.
    void createGoogleDriveBackup();
    void googleDriveLoginStarted();
    void googleDriveBackupDone(const QString& error);

    void newConnectionSQLite();
    void newDBConnection();
    void closeConnection();

    // The translations tab.
    void initLanguageFilters();
    void initTagFilters();
    void initTimeFilters();
    void filterTranslationsTab();
    QMenu* translationsMenu();
    void showTranslationsMenu(const QPoint& position);
    void setTranslationsPaid(const QStringList& ids, bool paid);
    void refreshTranslationRows(const QStringList& ids);
    QStringList getSelectedTranslations() const override;
    void showTranslation();
    QList<QVariantList> queryTranslations(const QStringList& conditions, QVariantList params,
                                          std::optional<qint64> limit = std::nullopt);
    QList<QVariantList> getTranslations(const register_::TranslationFilters& filters);
    qint64 limitRecords() const;
    void initTranslationsTab();
    void resetTranslationsFilters();
    void insertToTranslationTab(const QVariant& translation_id);
    void updateTranslationTab(const QVariant& translation_id);

    // The Wendolium tab and the register query.
    QList<QVariantList> querySkorvenal(const QString& condition, const QVariantList& params);
    QList<QVariantList> getSkorvenal(const QString& start_date, const QString& end_date,
                                     const QVariant& limit,
                                     const QString& export_type = register_::REGISTER_EXPORT,
                                     const QString& order = register_::LARGEST_NUMBER_FIRST);
    void initSkorvenalTab();
    void insertToSkorvenalTab(const QVariant& translation_id);
    void updateSkorvenalTab(const QVariant& translation_id);
    void showWendolium();
    // Opens a new register export window in place of the one before.
    void showExport();
    // Writes the entries the export window chose to a file the user names,
    // the writer running off this thread under a progress dialog; returns
    // once it has ended. Virtual so that the export window is tested alone.
    virtual void saveSkorvenal(const QString& start_date, const QString& end_date,
                               const QString& export_type, const QString& sheets_type,
                               const QString& order, const QString& text_wrap,
                               const QString& file_format = QStringLiteral("Excel (.xlsx)"));

    // Printouts. A template named for a bill or an invoice is numbered;
    // the number is taken only once the file has been written. The result
    // is the printout's invoice number (possibly empty) when it was saved.
    // The template renders on a thread of its own; meanwhile the windows
    // paint and their timers run, the user's input waits, and a busy dialog
    // shows once it takes a while. A fault of the template is shown as the user's
    // error. Nothing is shown and nothing returned when the window is gone
    // or the program ends before the render has.
    std::optional<QString> generatePrintout(const QString& template_name,
                                            const QVariantList& id_list = {});
    // The counter's next number and the year; none without a translator row.
    std::optional<QString> peekInvoiceNumber(bool is_bill = false);
    // Raises the counter and numbers the orders, both or neither; false
    // (the database's text shown) when they could not be written.
    bool assignInvoiceNumber(const QString& invoice_number, const QVariantList& id_list,
                             bool is_bill = false);
    static QString _invoice_counter(bool is_bill);
    void showPrintouts();

    // The online accounting service; without ids each takes the selected
    // orders. Each call to the service runs off this thread under a progress
    // dialog; both return once it has ended, and show every outcome.
    // The invoice, when one was issued.
    std::optional<accounting::service::SentInvoice> sendInvoice(const QStringList& ids = {});
    // Saves the PDF of the orders' one invoice in a folder the user picks.
    void retrieveInvoice(const QStringList& ids = {});

    // The customers tab.
    void initCustomersTab();
    void filterCustomersTab();
    void resetCustomerFilters();
    void showCustomer();

    // Row operations of the three lists. Every cell carries `row_id`; ids are
    // compared by their text, so 17 and "17" name the same record.
    // fillTableRow returns where the row stands once the table has re-sorted.
    static int fillTableRow(QTableWidget* table, int row, const QStringList& values,
                            const QVariant& row_id);
    static void refreshTableRow(QTableWidget* table, int row, const QStringList& values,
                                const QVariant& row_id);
    // As a row inserted at the top and refreshed: the row lands where the
    // table's sort puts it, its height fitted; returns where.
    static int insertTableRow(QTableWidget* table, const QStringList& values,
                              const QVariant& row_id);
    static std::optional<int> findTableRow(const QTableWidget* table, const QVariant& row_id);
    // Columns to their contents within the list's width, column `stretched`
    // taking the room left, rows to their contents: at once for a list that
    // is shown, else when it is first shown, and again whenever its width
    // changes.
    static void fitToWindow(QTableWidget* table, int stretched);
    // Runs `fill` when the list is first shown, unless a load of the list
    // comes first: a list behind the first screen costs the start nothing.
    void fillWhenShown(QTableWidget* table, void (MyMainWindow::*fill)());
    static bool waitsForFill(const QTableWidget* table);

    // True when the database could not be opened: the window is unusable and
    // the program must end.
    bool failed() const { return connectionFailed; }

    QApplication* app = nullptr;
    QString db_path;
    QString templates_dir;
    // Shared with the render of a printout, which may outlast the window.
    std::shared_ptr<jinja::Environment> jinja_env;
    std::unique_ptr<Ui_MainWindow> ui;
    // The open customer and translation windows; each leaves its list when
    // it closes.
    kept_windows::KeptWindows cust_ui_list;
    kept_windows::KeptWindows trans_ui_list;
    // The settings window opened last.
    std::unique_ptr<MySettings::MySettings> settings;
    // The editors the settings window opens; a new one replaces, and so
    // closes, the one before.
    std::unique_ptr<MyTags::MyTags> tagsSettings;
    std::unique_ptr<MyRemarks::MyRemarks> remarksSettings;
    std::unique_ptr<MyLanguages::MyLanguages> languagesSettings;
    std::unique_ptr<MyPrintouts::MyPrintouts> printoutsSettings;
    std::unique_ptr<MyAccounting::MyAccounting> accountingSettings;
    // The printout chooser showPrintouts opened last.
    std::unique_ptr<MyPrintouts::MyPrintoutsPrint> printouts;
    std::unique_ptr<MyCounter::MyCounter> counter;
    // The register export window showExport opened last.
    std::unique_ptr<MyExport::MyExport> exportWindow;
    bool closed = false;
    // Declared before the worker, which reports through it until it ends.
    std::unique_ptr<DriveUploadSignals> drive_upload_signals;
    // The running Drive upload; one at a time.
    std::unique_ptr<DriveUpload> drive_upload;
    // The report window opened last; the next one replaces and deletes it.
    QPointer<MyErrorReport::MyErrorReport> errorReport;

    // The statistics tab's controller; the translation window refreshes it
    // after every save.
    std::unique_ptr<MyStats::MyStats> stats;
    QString statsType;
    QString statsPeriod;
    qint64 statsDays = 0;
    double tax_expenses = 0;
    QWidget* old_canvas = nullptr;

    // Mirrors of the translator row, kept exactly as the database gives them.
    QVariant limit;
    QVariant output_format;
    QVariant default_translation_type;
    QVariant default_currency;
    QVariant default_tax;
    QVariant version;
    QVariant default_payment_type;

    std::unique_ptr<upgrade::UpdateManager> update_manager;

    logs::Logger logger{QStringLiteral("Main.main")};
    std::optional<QSqlDatabase> db;

Q_SIGNALS:
    // A saved printout has given the orders `ids` the invoice number `number`.
    void invoiceNumbered(const QString& number, const QStringList& ids);

private:
    struct PrintoutRun;
    // The printout's text, rendered as generatePrintout tells; nothing when
    // the template's fault has been shown or the window is gone.
    std::optional<QString> renderPrintout(const QString& template_name, jinja::Dict variables);
    // The preview's save step: false keeps the preview open.
    bool savePrintout(PrintoutRun& run, const QTextDocument* document);
    // Called inside the handler of the writer's error.
    void reportExportFailure(const QString& file_name, const QString& reason);
    // `logged` takes the message for the log; the message alone is shown.
    void reportAccountingFailure(const QString& logged, const QString& message);

    // The filter signals are wired only after the first fill, so that
    // filling the filter lists reloads nothing.
    void connectListTabs();
    // The register entry of one order, if it is in the register.
    QList<QVariantList> registerEntriesOf(const QVariant& translation_id);
    register_::TranslationFilters translationFilters() const;
    // One row per record under a single sorting suspension, so that the
    // table sorts once; `id_at` is the position of the record id.
    static void loadTable(QTableWidget* table, const QStringList& headers,
                          const QList<QVariantList>& records, qsizetype id_at,
                          QStringList (*cells)(const QVariantList&));

    // A file that is not the program's database stops the start and is left
    // as it is; one without tables is set up as a new database.
    bool checkDatabaseFile();
    // Before a new database is set up, offers the copy a restore left beside
    // the missing one.
    bool setUpEmptyDatabase();
    bool askToPutBack(const backup::LeftCopy& copy);
    bool putBack(const backup::LeftCopy& copy);

    // The Drive worker's requests of the window's thread.
    void googleDriveOpenBrowser(const QUrl& url);
    void googleDriveTokenIssued(const QString& refresh_token);
    void googleDriveTokenRefused();
    // Why the login just made could not be kept, shown after the result.
    QString driveTokenFailure;

    bool connectionFailed = false;
};

using register_::skorvenal_tab_row;
using register_::translation_tab_row;

// The record id a double-click opens: that of the first selected cell.
std::optional<QVariant> first_selected_id(const QTableWidget* table);

// The width of each column's contents, its header's included, as Qt
// measures them.
QList<int> content_widths(QTableWidget* table);

// Sets the columns to the widths their contents want, those too wide cut so
// that all of them fit within `available` pixels (their texts wrap), and
// lets column `stretched` take what room is left. The header's labels wrap
// too, never cut inside a word, and the header grows as high as they need.
void fit_columns_to_width(QTableWidget* table, const QList<int>& wanted, int stretched,
                          int available);

// Fits every row's height as QTableView::resizeRowsToContents() does, with
// far fewer layouts: a row is as high as the most lines one of its cells
// takes at its column's width, so the table measures one row per line count
// (and the rows whose height may depend on more, such as a character from
// another font).
void fit_rows_to_contents(QTableWidget* table);

// Renames `source` to `target`, retrying while the file is held by another
// process; the last failure is thrown as fsutil::IoError.
void rename_when_released(const QString& source, const QString& target, int attempts = 20,
                          double delay = 0.25);

} // namespace main_
