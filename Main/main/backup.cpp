// The backup and restore commands of the main window.
#include "Main/main.h"

#include "Main/credentials.h"
#include "Main/db.h"
#include "Main/db/backup.h"
#include "Main/fsutil.h"
#include "Main/google_drive.h"
#include "Main/gui/browser.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/messages.h"
#include "Main/utils.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSqlQuery>
#include <QStatusBar>

#include <optional>
#include <utility>

namespace main_ {

namespace {

// A modal dialog that keeps the window painted while a copy steps through
// the pages; it appears only for copies that take a noticeable time.
class CopyProgress {
public:
    // The empty button text leaves the dialog without a cancel button, so a copy can't be stopped
    // from it. The range 0 to 0 stands only until the first call reports the real number of pages.
    CopyProgress(QWidget* parent, const QString& label)
        : dialog(label, QString(), 0, 0, parent)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(SHOW_AFTER_MS);
        started.start();
    }

    // Called by the copying code with the pages done so far and their total; 50 of 200 shows a
    // quarter of the bar. The maximum is set on each call, before the value, so a total that
    // changes during the copy is followed.
    void operator()(int copied, int total)
    {
        dialog.setMaximum(total);
        dialog.setValue(copied);
        // A source that stays busy moves no page: the dialog must still appear
        // and keep the window painted while the copy waits.
        if (!dialog.isVisible() && started.elapsed() >= SHOW_AFTER_MS)
            dialog.show();
        // The copy runs on the window's own thread, so nothing is repainted until events are
        // handled here.
        if (dialog.isVisible())
            QCoreApplication::processEvents();
    }

private:
    // In milliseconds. It serves both the dialog's own delay and the check in operator(), so the
    // two agree on when a copy counts as long.
    static constexpr int SHOW_AFTER_MS = 400;
    QProgressDialog dialog;
    QElapsedTimer started;
};

// The tool bar always asks where to write; the backup-due check copies into
// the stored folder unless the type asks every time or the folder is gone.
bool asks_for_target(const QString& backup_type, const QString& backup_path, bool ask_path)
{
    // The type is compared in lower case, so the caller has to lower it first. The empty path is
    // tested on its own, before the path is looked up as a folder.
    return ask_path || backup_type.contains(QStringLiteral("zwykły")) || backup_path.isEmpty() ||
           !QFileInfo(backup_path).isDir();
}

// The worker's reports, sent as signals so that the window acts on them on
// its own thread.
class DriveReports : public google_drive::Listener {
public:
    // Only a reference is kept, so the signals object has to outlive the upload that runs with it.
    explicit DriveReports(DriveUploadSignals& reports)
        : reports(reports)
    {
    }

    void open_browser(const QUrl& url) override
    {
        // The login is announced before the browser is asked for, so the two signals leave in that
        // order.
        Q_EMIT reports.login();
        Q_EMIT reports.openBrowser(url);
    }
    void token_issued(const QString& refresh_token) override
    {
        Q_EMIT reports.tokenIssued(refresh_token);
    }
    void token_refused() override { Q_EMIT reports.tokenRefused(); }

private:
    DriveUploadSignals& reports;
};

} // namespace

// Takes over the temporary folder together with the path of the snapshot inside it, because the
// file lives only as long as the folder object does. Nothing is sent until start() is called.
DriveUpload::DriveUpload(std::unique_ptr<QTemporaryDir> snapshot_dir, QString snapshot,
                         QString name, QString refresh_token, DriveUploadSignals& reports)
    : snapshot_dir(std::move(snapshot_dir))
    , snapshot(std::move(snapshot))
    , name(std::move(name))
    , refresh_token(std::move(refresh_token))
    , reports(reports)
{
}

// Raises the flag that was handed to upload_backup, then blocks until run() has returned. The wait
// is needed because run() uses the members that are destroyed next.
DriveUpload::~DriveUpload()
{
    cancelled = true;
    wait();
}

// Ends with at most one done signal: an empty text means success, any other text is the error to
// show. A cancelled upload sends none.
void DriveUpload::run()
{
    DriveReports listener(reports);
    try {
        google_drive::upload_backup(snapshot, name, refresh_token, listener, cancelled);
        Q_EMIT reports.done(QString());
    } catch (const google_drive::Cancelled&) {
        // The program is quitting: nobody waits for the result.
    } catch (const google_drive::GoogleDriveError& error) {
        Q_EMIT reports.done(error.message());
    } catch (const std::exception& error) {
        logs::Logger(QStringLiteral("Main.main"))
            .exception(logs::Level::Error,
                       QStringLiteral("Błąd kopii bezpieczeństwa na Dysku Google"), {},
                       std::current_exception());
        Q_EMIT reports.done(QStringLiteral("Nieoczekiwany błąd: ") +
                            QString::fromUtf8(error.what()));
    }
    // Placed after the handlers so that the snapshot is deleted after success, failure and
    // cancelling alike, and before the thread ends, so whoever waits for the thread finds the
    // folder gone.
    snapshot_dir.reset();
}

void MyMainWindow::createBackup(bool ask_path)
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select backup_type, backup_path from translator"));
    if (!query.next())
        return;
    const QString backup_type = utils::as_text(query.value(0)).toLower();
    const QString backup_path = utils::as_text(query.value(1));
    // Decided before any path is looked at, so ask_path has no effect on a Google Drive backup.
    if (backup_type.contains(QStringLiteral("google")))
        return createGoogleDriveBackup();

    QString target = backup_path;
    if (asks_for_target(backup_type, backup_path, ask_path)) {
        target = dialogs::save_file(
            this, QStringLiteral("Zapisz kopię bazy danych do wybranego pliku"), backup_path);
        // An empty answer means that no file was chosen; the date and folder of the last backup
        // stay as they were.
        if (target.isEmpty())
            return;
    }

    QString written;
    const auto failure = backup::failure_of([&] {
        written = createDatabaseBackup(target);
        messages::about(nullptr, QStringLiteral("Sukces"),
                        QStringLiteral("Nowa kopia bezpieczeństwa została zapisana w ") +
                            QFileInfo(written).canonicalFilePath());
    });
    if (failure) {
        logError(QStringLiteral("Błąd przy zapisie kopii bezpieczeństwa do pliku ") + target +
                 QStringLiteral(". Szczegóły: ") + *failure);
        return;
    }
    // Reached only after a successful copy. The folder is stored, not the file: a copy written to
    // /kopie/a.db stores /kopie, which asks_for_target can then accept as an existing folder.
    db::exec_query(
        QStringLiteral("update translator set last_backup=date('now', 'localtime'), backup_path=?"),
        {QFileInfo(written).absolutePath()});
}

// Shared by both kinds of backup. The target may be a folder, as the Drive backup passes one, so
// callers must use the returned path. Errors are left to the caller's failure_of.
QString MyMainWindow::createDatabaseBackup(const QString& target)
{
    const QString file = backup::backup_file_for(target, backup::now());
    CopyProgress progress(this, QStringLiteral("Zapisywanie kopii bezpieczeństwa…"));
    // Passed by reference because the progress object holds a dialog, which can't be copied.
    backup::write_backup(db_path, file, std::ref(progress));
    return file;
}

void MyMainWindow::createGoogleDriveBackup()
{
    if (!google_drive::is_available()) {
        logError(
            QStringLiteral("Kopia na Dysku Google jest niedostępna w tej wersji "
                           "programu.\nWybierz w ustawieniach inny typ kopii bezpieczeństwa."));
        return;
    }
    // The pointer is set from the start of an upload until googleDriveBackupDone resets it, so it
    // doubles as the mark that one is running.
    if (drive_upload) {
        logWarning(QStringLiteral("Kopia bazy danych jest właśnie wysyłana na Dysk Google."));
        return;
    }
    const google_drive::SavedLogin login = google_drive::saved_login();
    // An unreadable store is kept apart from an empty token: the first stops the backup, the
    // second only means that the user has to log in.
    if (login.failure) {
        logError(
            QStringLiteral("Nie można odczytać logowania Google z systemowego magazynu haseł: ") +
            *login.failure);
        return;
    }
    // Made for the owner alone, as the snapshot is a full copy of the data.
    auto snapshot_dir =
        std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("zeq_kopia_XXXXXX")));
    if (!snapshot_dir->isValid())
        throw fsutil::IoError(QStringLiteral("Nie można utworzyć katalogu tymczasowego"),
                              snapshot_dir->errorString());
    QString snapshot;
    const auto failure =
        backup::failure_of([&] { snapshot = createDatabaseBackup(snapshot_dir->path()); });
    if (failure) {
        // Removes the folder, with whatever the failed copy left in it, before the error is
        // reported.
        snapshot_dir.reset();
        logError(QStringLiteral("Błąd przy tworzeniu kopii bezpieczeństwa. Szczegóły: ") +
                 *failure);
        return;
    }
    QString name = QFileInfo(snapshot).fileName();
    // The 7 is the length of "backup_", which the file name has to contain: backup_1.db is sent as
    // baza_danych_1.db. Only the name given to the upload changes, not the snapshot on disk.
    name.replace(name.indexOf(QStringLiteral("backup_")), 7, QStringLiteral("baza_danych_"));

    if (login.token.isEmpty())
        messages::information(this, QStringLiteral("Logowanie do Google"), GOOGLE_LOGIN_TEXT);
    statusBar()->showMessage(QStringLiteral("Wysyłanie kopii bazy danych na Dysk Google…"));
    // Keeps a failure left from an earlier upload from being reported with this one.
    driveTokenFailure.clear();
    drive_upload = std::make_unique<DriveUpload>(std::move(snapshot_dir), snapshot, name,
                                                 login.token, *drive_upload_signals);
    drive_upload->start();
}

void MyMainWindow::googleDriveLoginStarted()
{
    statusBar()->showMessage(QStringLiteral("Zaloguj się do Google w otwartej przeglądarce i "
                                            "zatwierdź dostęp programu – kopia zostanie wysłana "
                                            "po zalogowaniu."));
}

void MyMainWindow::googleDriveOpenBrowser(const QUrl& url)
{
    browser::open(this, url);
}

// A token that can't be stored doesn't stop the upload; the reason is kept until
// googleDriveBackupDone reports it after the result.
void MyMainWindow::googleDriveTokenIssued(const QString& refresh_token)
{
    const credentials::Outcome saved = credentials::write(google_drive::TOKEN_ENTRY, refresh_token);
    if (!saved.ok())
        driveTokenFailure = saved.reason();
}

void MyMainWindow::googleDriveTokenRefused()
{
    try {
        google_drive::disconnect();
    } catch (const std::exception& error) {
        logger.warning(QStringLiteral("Nie usunięto odrzuconego logowania Google: %s"),
                       {QString::fromUtf8(error.what())});
    }
}

void MyMainWindow::googleDriveBackupDone(const QString& error)
{
    // The worker ends right after its result; its folder is gone then.
    drive_upload.reset();
    statusBar()->clearMessage();
    if (!error.isEmpty()) {
        logError(QStringLiteral("Kopia bazy danych nie została wysłana na Dysk Google.\n") + error);
    } else {
        // Only the date is updated; backup_path keeps the folder of the last copy written to disk.
        db::exec_query(
            QStringLiteral("update translator set last_backup=date('now', 'localtime')"));
        logSuccess(
            QStringLiteral("Kopia bazy danych została zapisana na Dysku Google w folderze ") +
            QString::fromLatin1(google_drive::FOLDER_NAME) + u'.');
    }
    // Checked after success and failure alike, since a token may have been issued before the
    // upload failed. The exchange empties the text, so it is reported once.
    if (!driveTokenFailure.isEmpty())
        logError(
            QStringLiteral("Nie można zapisać logowania Google w systemowym magazynie haseł: ") +
            std::exchange(driveTokenFailure, QString()));
}

void MyMainWindow::restoreBackup()
{
    const QString path =
        dialogs::open_file(this, QStringLiteral("Wybierz plik z bazą danych który chcesz wczytać"));
    logger.debug(QStringLiteral("restoring file ") + path);
    if (path.isEmpty()) {
        logError(QStringLiteral("Nie wybrano żadnego pliku."));
        return;
    }
    const QFileInfo chosen(path);
    if (!chosen.exists() || !chosen.isReadable()) {
        logError(QStringLiteral("Nie można otworzyć pliku ") + path);
        return;
    }

    // The chosen file is copied and checked before the live file is touched,
    // so a refused restore leaves the data and the connection as they were;
    // the live file itself is then a source like any other.
    const auto failure = backup::failure_of([&] {
        CopyProgress progress(this, QStringLiteral("Wczytywanie bazy danych…"));
        // The connection is closed through a callback, so that restore picks the moment.
        backup::restore(
            path, db_path, [this] { closeConnection(); }, std::ref(progress));
    });
    if (failure) {
        logError(QStringLiteral("Nie można wczytać bazy danych z pliku ") + path +
                 QStringLiteral(": ") + *failure);
        // A failure after the callback has run can leave the window without a connection, so it is
        // opened again; one that is still open is kept.
        if (!db)
            newDBConnection();
        return;
    }
    logSuccess(QStringLiteral("Wskazana baza danych została wczytana.\nProgram zostanie zamknięty "
                              "i należy go uruchomić ponownie."));
    app->quit();
}

} // namespace main_
