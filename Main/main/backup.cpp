// The backup and restore commands of the main window.
#include "Main/main.h"

#include "Main/db.h"
#include "Main/db/backup.h"
#include "Main/gui/dialogs.h"
#include "Main/gui/messages.h"
#include "Main/utils.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProgressDialog>
#include <QSqlQuery>

#include <optional>

namespace main_ {

namespace {

// A modal dialog that keeps the window painted while a copy steps through
// the pages; it appears only for copies that take a noticeable time.
class CopyProgress {
public:
    CopyProgress(QWidget* parent, const QString& label)
        : dialog(label, QString(), 0, 0, parent)
    {
        dialog.setWindowModality(Qt::WindowModal);
        dialog.setMinimumDuration(SHOW_AFTER_MS);
        started.start();
    }

    void operator()(int copied, int total)
    {
        dialog.setMaximum(total);
        dialog.setValue(copied);
        // A source that stays busy moves no page: the dialog must still appear
        // and keep the window painted while the copy waits.
        if (!dialog.isVisible() && started.elapsed() >= SHOW_AFTER_MS)
            dialog.show();
        if (dialog.isVisible())
            QCoreApplication::processEvents();
    }

private:
    static constexpr int SHOW_AFTER_MS = 400;
    QProgressDialog dialog;
    QElapsedTimer started;
};

// The tool bar always asks where to write; the backup-due check copies into
// the stored folder unless the type asks every time or the folder is gone.
bool asks_for_target(const QString& backup_type, const QString& backup_path, bool ask_path)
{
    return ask_path || backup_type.contains(QStringLiteral("zwykły")) || backup_path.isEmpty() ||
           !QFileInfo(backup_path).isDir();
}

} // namespace

void MyMainWindow::createBackup(bool ask_path)
{
    QSqlQuery query =
        db::exec_query(QStringLiteral("select backup_type, backup_path from translator"));
    if (!query.next())
        return;
    const QString backup_type = utils::as_text(query.value(0)).toLower();
    const QString backup_path = utils::as_text(query.value(1));
    // Drive copies are made by a command of their own, which is not here yet.
    if (backup_type.contains(QStringLiteral("google")))
        return;

    QString target = backup_path;
    if (asks_for_target(backup_type, backup_path, ask_path)) {
        target = dialogs::save_file(
            this, QStringLiteral("Zapisz kopię bazy danych do wybranego pliku"), backup_path);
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
    db::exec_query(
        QStringLiteral("update translator set last_backup=date('now', 'localtime'), backup_path=?"),
        {QFileInfo(written).absolutePath()});
}

QString MyMainWindow::createDatabaseBackup(const QString& target)
{
    const QString file = backup::backup_file_for(target, backup::now());
    CopyProgress progress(this, QStringLiteral("Zapisywanie kopii bezpieczeństwa…"));
    backup::write_backup(db_path, file, std::ref(progress));
    return file;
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
        backup::restore(
            path, db_path, [this] { closeConnection(); }, std::ref(progress));
    });
    if (failure) {
        logError(QStringLiteral("Nie można wczytać bazy danych z pliku ") + path +
                 QStringLiteral(": ") + *failure);
        if (!db)
            newDBConnection();
        return;
    }
    logSuccess(QStringLiteral("Wskazana baza danych została wczytana.\nProgram zostanie zamknięty "
                              "i należy go uruchomić ponownie."));
    app->quit();
}

} // namespace main_
