#pragma once

#include "Main/db.h"
#include "Main/fsutil.h"

#include <QDate>
#include <QDateTime>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

// Copies of the database file and the restore of one, by paths alone: the
// main window's backup and restore commands run on these; and when the
// reminder asks for a copy.
namespace backup {

// The local time that names backups and set-aside files.
QDateTime now();

// Where a backup made at `when` goes: into `target` when it is a folder,
// else beside it under its name without the last extension.
QString backup_file_for(const QString& target, const QDateTime& when);
// The name the live file is kept under once a restore replaces it.
QString set_aside_name(const QString& live, const QDateTime& when);

// Told the pages copied so far and the pages in all after every step.
using Progress = std::function<void(int copied, int total)>;

// How long a copy waits for a source that another connection keeps busy.
struct BusyWait {
    int retries = 20;
    std::chrono::milliseconds pause{250};
};

// A consistent copy of the database `source` (opened read-only, so it may be
// in use) written straight into `target`, which is removed when the copy
// fails. Failures throw db::DatabaseError.
void copy_database(const QString& source, const QString& target, const Progress& progress = {},
                   const BusyWait& wait = {});

// The same copy built under a temporary name beside `file` and renamed over
// it only when complete, so a failure leaves any earlier file untouched; the
// leftovers of earlier killed copies in that folder are removed first.
// Failures throw db::DatabaseError or fsutil::IoError.
void write_backup(const QString& source, const QString& file, const Progress& progress = {},
                  const BusyWait& wait = {});

// Throws db::DatabaseError with the reason for the user when the database at
// `path` is damaged or lacks the program's data.
void check_restorable(const QString& path);

// Keeps the live file also under `aside` (a hard link, else a copy), calls
// `release` so that nothing holds the live file, then renames `copy` over it
// in one step: a live file exists at every moment. When the rename fails the
// set-aside file is removed again. Throws fsutil::IoError.
void put_in_place(const QString& copy, const QString& live, const QString& aside,
                  const std::function<void()>& release = {});

// Restores the database file `chosen` as `live`: copied beside it and checked
// before `live` is touched, then put in place with `release` called between
// the set-aside and the replacing; the old file stays under set_aside_name.
// A failure leaves `live` as it was. Failures throw db::DatabaseError or
// fsutil::IoError, this one also, before anything is opened, for a `chosen`
// that is a folder, a FIFO, a socket or a device.
void restore(const QString& chosen, const QString& live, const std::function<void()>& release,
             const Progress& progress = {});

// Removes from `folder` what a backup, a restore or another file operation
// killed part-way left behind: files named as fsutil::temporary_name_for names
// them, and the journals SQLite keeps beside them. Nothing else is touched.
void remove_leftovers(const QString& folder);

// A copy of the live database that a restore left beside it: set aside, or
// its temporary copy of the chosen file.
struct LeftCopy {
    QString path;
    QDateTime modified;
};

// The newest copy of `live` left in its folder, of those set aside and those
// temporary copies that pass check_restorable; only reads. For a start that
// finds no live database, before it sets up a new one.
std::optional<LeftCopy> newest_left_copy(const QString& live);

// Makes the left `copy` the live database in one rename. Throws fsutil::IoError.
void put_back(const QString& copy, const QString& live);

// Runs `work`, one of the steps above: the user's words for its database or
// file failure, none when it succeeds. Failures of other kinds pass on.
template <class Work> std::optional<QString> failure_of(Work&& work)
{
    try {
        work();
    } catch (const db::DatabaseError& failure) {
        return failure.user_message();
    } catch (const fsutil::IoError& failure) {
        return failure.message();
    }
    return std::nullopt;
}

// Whether the reminder asks for a backup today: the last one is at least the
// chosen period old. An empty `last_backup` is never due (it is first set).
bool backup_due(const QString& last_backup, const QString& backup_freq, const QDate& today);

} // namespace backup
