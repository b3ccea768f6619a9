/*
 * Copies a live SQLite database page by page, into a backup or back over the live file. Both
 * directions build the new file under a temporary name with copy_database and rename it into place
 * only when complete. A restore also checks the finished copy and keeps the old live file under a
 * dated name before the swap. Those names tie the functions together: remove_leftovers and
 * newest_left_copy recognise files purely by the patterns the others write, so a naming change
 * must be made on both sides.
 */
#include "Main/db/backup.h"

#include "Main/db.h"
#include "Main/fsutil.h"
#include "Main/utils.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <sqlite3.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace backup {

namespace {

// About a megabyte a step at the default page size: small enough for the
// progress to move, large enough not to slow the copy.
constexpr int PAGES_PER_STEP = 256;

void step_through(sqlite3* from, sqlite3* to, const Progress& progress, const BusyWait& wait)
{
    // SQLite records a failed init on the destination connection, which is why the error is read
    // from `to`.
    sqlite3_backup* copy = sqlite3_backup_init(to, "main", from, "main");
    if (!copy)
        throw db::DatabaseError::of(to);
    int rc = SQLITE_OK;
    int retries = 0;
    while (true) {
        rc = sqlite3_backup_step(copy, PAGES_PER_STEP);
        // Only a busy result is retried. With the default BusyWait, 20 pauses of 250 ms give a
        // source about 5 seconds to come free, and the next step that succeeds sets the count back
        // to 0, so the limit applies to each wait and not to the whole copy.
        const bool waiting = db::is_busy(rc) && retries < wait.retries;
        if (rc != SQLITE_OK && rc != SQLITE_DONE && !waiting)
            break;
        retries = waiting ? retries + 1 : 0;
        if (waiting)
            QThread::msleep(static_cast<unsigned long>(wait.pause.count()));
        if (progress) {
            // SQLite refreshes both counts during a step, so the total may still be 0 while the
            // very first step is waiting for a lock.
            const int total = sqlite3_backup_pagecount(copy);
            progress(total - sqlite3_backup_remaining(copy), total);
        }
        if (rc == SQLITE_DONE)
            break;
    }
    // A busy source leaves no error on the connection to read; other
    // failures leave SQLite's own, more precise words there.
    const bool failed = sqlite3_backup_finish(copy) != SQLITE_OK;
    // The step's result decides success, because sqlite3_backup_finish also returns SQLITE_OK
    // after a copy given up as busy.
    if (rc != SQLITE_DONE)
        throw failed ? db::DatabaseError::of(to) : db::DatabaseError(sqlite3_errstr(rc));
}

// A sound database answers the check with the single row "ok", a damaged one with a list of
// problems. A check that cannot even run counts as damage, so the caller gives one message for
// both.
bool intact(db::SqliteConnection& database)
{
    try {
        return database.first_column("PRAGMA integrity_check") == QStringList{QStringLiteral("ok")};
    } catch (const db::DatabaseError&) {
        return false;
    }
}

// The row test runs only once the tables are known to be there. Unlike in intact, a query that
// fails here throws to the caller.
bool holds_program_data(db::SqliteConnection& database)
{
    const QStringList tables =
        database.first_column("select name from sqlite_master where type = 'table'");
    return db::has_program_tables(tables) &&
           !database.first_column("select 1 from translator limit 1").isEmpty();
}

// A hard link costs nothing and is never half made; where the file system
// has none, a copy that is complete or absent.
void keep_aside(const QString& live, const QString& aside)
{
    if (::link(QFile::encodeName(live).constData(), QFile::encodeName(aside).constData()) == 0)
        return;
    const int error = errno;
    // A name already taken ends the restore here and does not go on to the copy, so an earlier
    // set-aside file is kept. Any other link error falls through to copy2.
    if (error == EEXIST) {
        const QString fault = fsutil::write_fault(aside, error);
        throw fsutil::IoError(QStringLiteral("Nie można utworzyć pliku ") + aside,
                              fault.isEmpty() ? qt_error_string(error) : fault);
    }
    fsutil::copy2(live, aside);
}

// The optional ending also catches the side files SQLite names after a temporary database. The
// leading "^.+" demands a name before the suffix.
bool is_leftover(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral("^.+") +
                                            fsutil::temporary_suffix_pattern() +
                                            QStringLiteral("(-journal|-wal|-shm)?$"));
    return pattern.match(name).hasMatch();
}

// Escaping keeps the dot of "a.db" from matching any character, and the anchors shut out side
// files: "a.db_20240131_080509" fits the set-aside suffix, the same name with "-journal" does not.
QRegularExpression named_after(const QString& live, const QString& suffix)
{
    return QRegularExpression(u'^' + QRegularExpression::escape(live) + suffix + u'$');
}

// Days between reminders, from the words of the chosen frequency; none for "Nigdy".
std::optional<int> backup_period(const QString& backup_freq)
{
    const QString freq = backup_freq.toLower();
    if (freq.contains(QStringLiteral("codziennie")))
        return 1;
    if (freq.contains(QStringLiteral("tydzień")))
        return 7;
    if (freq.contains(QStringLiteral("miesiąc")))
        return 30;
    return std::nullopt;
}

} // namespace

QDateTime now()
{
    return QDateTime::currentDateTime();
}

// At 08:05 on 31 January 2024 a folder gets "backup_20240131_0805.db", and the target
// "kopia.old.db" becomes "kopia.old_20240131_0805.db". The stamp stops at minutes, so two backups
// within one minute share a name and the later replaces the earlier.
QString backup_file_for(const QString& target, const QDateTime& when)
{
    const QString stamp = when.toString(QStringLiteral("yyyyMMdd_HHmm"));
    const QFileInfo info(target);
    if (info.isDir())
        return QDir(target).filePath(QStringLiteral("backup_") + stamp + QStringLiteral(".db"));
    return QDir(info.path())
        .filePath(info.completeBaseName() + u'_' + stamp + QStringLiteral(".db"));
}

// newest_left_copy looks for exactly this form, eight digits and six, so the two must change
// together.
QString set_aside_name(const QString& live, const QDateTime& when)
{
    return live + when.toString(QStringLiteral("_yyyyMMdd_HHmmss"));
}

void copy_database(const QString& source, const QString& target, const Progress& progress,
                   const BusyWait& wait)
{
    try {
        db::SqliteConnection from(source, db::Access::ReadOnly);
        db::SqliteConnection to(target);
        step_through(from.handle(), to.handle(), progress, wait);
    } catch (...) {
        // Both connections are closed by now, as they live inside the try block. The target goes
        // even when it existed before the call, so callers pass a temporary name and never a file
        // worth keeping.
        db::remove_database_file(target);
        throw;
    }
}

void write_backup(const QString& source, const QString& file, const Progress& progress,
                  const BusyWait& wait)
{
    // This has to come before the copy starts, since the new temporary file would match the
    // leftover pattern too.
    remove_leftovers(QFileInfo(file).path());
    const QString building = fsutil::temporary_name_for(file);
    copy_database(source, building, progress, wait);
    fsutil::replace(building, file);
}

void check_restorable(const QString& path)
{
    db::SqliteConnection database(path, db::Access::ReadOnly);
    if (!intact(database))
        throw db::DatabaseError("Baza danych jest uszkodzona");
    if (!holds_program_data(database))
        throw db::DatabaseError("Baza danych nie zawiera poprawnych danych");
}

void put_in_place(const QString& copy, const QString& live, const QString& aside,
                  const std::function<void()>& release)
{
    // Outside the try on purpose: if this fails because the name is taken, the handler below must
    // not delete that older file.
    keep_aside(live, aside);
    try {
        if (release)
            release();
        fsutil::replace(copy, live);
    } catch (...) {
        QFile::remove(aside);
        throw;
    }
}

void restore(const QString& chosen, const QString& live, const std::function<void()>& release,
             const Progress& progress)
{
    // SQLite would wait for ever to open a FIFO, on the window's thread.
    if (const QFileInfo file(chosen); file.exists() && !file.isFile())
        throw fsutil::IoError(QStringLiteral("To nie jest zwykły plik"));
    remove_leftovers(QFileInfo(live).path());
    const QString copy = fsutil::temporary_name_for(live);
    try {
        // The check reads the copy and not the chosen file, so what was checked is exactly what
        // goes live. The copy sits in the live file's folder, which lets the final step be a
        // rename.
        copy_database(chosen, copy, progress);
        check_restorable(copy);
        put_in_place(copy, live, set_aside_name(live, now()), release);
    } catch (...) {
        db::remove_database_file(copy);
        throw;
    }
}

void remove_leftovers(const QString& folder)
{
    const QDir dir(folder);
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden)) {
        // A file that cannot be deleted is passed over without an error, so cleaning up never
        // stops a backup or restore.
        if (is_leftover(name))
            QFile::remove(dir.filePath(name));
    }
}

std::optional<LeftCopy> newest_left_copy(const QString& live)
{
    const QFileInfo info(live);
    const QRegularExpression set_aside =
        named_after(info.fileName(), QStringLiteral("_\\d{8}_\\d{6}"));
    const QRegularExpression temporary =
        named_after(info.fileName(), fsutil::temporary_suffix_pattern());
    // QDir::Time lists the latest modified first, so the first file that qualifies is the answer.
    // A set-aside hard link carries the old live file's modification time, not the time of the
    // restore.
    const QFileInfoList files =
        QDir(info.path()).entryInfoList(QDir::Files | QDir::Hidden, QDir::Time);
    for (const QFileInfo& file : files) {
        const QString name = file.fileName();
        // A set-aside file qualifies by name alone, while a temporary one may be half written and
        // must pass the full check.
        const bool offered = set_aside.match(name).hasMatch() ||
                             (temporary.match(name).hasMatch() &&
                              !failure_of([&] { check_restorable(file.filePath()); }));
        if (offered)
            return LeftCopy{file.filePath(), file.lastModified()};
    }
    return std::nullopt;
}

void put_back(const QString& copy, const QString& live)
{
    std::error_code error;
    // The rename replaces a file already at `live`, so this is meant for when there is none.
    std::filesystem::rename(copy.toStdU16String(), live.toStdU16String(), error);
    if (error)
        throw fsutil::IoError(QStringLiteral("Nie można przywrócić kopii ") + copy,
                              QString::fromStdString(error.message()));
}

bool backup_due(const QString& last_backup, const QString& backup_freq, const QDate& today)
{
    const auto period = backup_period(backup_freq);
    if (last_backup.isEmpty() || !period)
        return false;
    // An unreadable date counts as the earliest one, so the backup is due.
    const QDate last =
        utils::parse_date(last_backup.left(10), QDate(1, 1, 1)).value_or(QDate(1, 1, 1));
    // With a weekly reminder and a last backup on 1 January, 8 January is the first day due. A
    // last date in the future is not due.
    return last <= today.addDays(-*period);
}

} // namespace backup
