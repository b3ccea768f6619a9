#pragma once

#include <QString>

#include <stdexcept>

// File operations that never leave a half-written file behind.
namespace fsutil {

// A failed file operation; what() is a message for the user, in UTF-8,
// followed by the reason where one is known.
class IoError : public std::runtime_error {
public:
    explicit IoError(const QString& message, const QString& reason = {})
        : std::runtime_error(
              (reason.isEmpty() ? message : message + QStringLiteral(": ") + reason).toStdString())
        , why(reason)
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
    // What stood in the way, worded by write_fault; empty when not known.
    QString reason() const { return why; }

private:
    QString why;
};

// A file whose bytes are not UTF-8 text.
class NotUtf8Error : public IoError {
public:
    using IoError::IoError;
};

// The user's words for why `path` could not be written, the system's own in
// brackets: found from the folders on its way and from `error_number`, the
// errno of the failed write where the writer leaves one. Empty when neither
// tells; an errno of any other fault is ignored, since libraries leave
// unrelated ones behind.
QString write_fault(const QString& path, int error_number);

// The whole file as UTF-8 text; any byte sequence that is not UTF-8 throws
// NotUtf8Error instead of being replaced.
QString read_utf8_strictly(const QString& path);

// Copies `source` over `target` with its permission bits; the copy's times
// are those of the copying. Written like copy2.
void copy(const QString& source, const QString& target);

// Copies `source` over `target` with its permission bits and its access and
// modification times. The new content is written under a temporary name
// beside the target and renamed into place only when complete.
void copy2(const QString& source, const QString& target);

// Renames a finished file into place; fails when `target` already exists.
void publish(const QString& finished, const QString& target);

// Renames a finished file into place in one step, replacing a file of that
// name, so readers see either the old file or the whole new one.
void replace(const QString& finished, const QString& target);

// Whether a write failed with `error_number` because the disk, a quota or a
// file-size limit would not let the file grow.
bool is_full_disk(int error_number);

// A name in the folder of `target` for building it before publishing.
QString temporary_name_for(const QString& target);
// The suffix temporary_name_for appends, as a regular expression, so that
// what it left behind can be told from other files.
QString temporary_suffix_pattern();

// Renames `source` to `target`, retrying while the file is held by another
// process; the last failure is thrown as IoError.
void rename_when_released(const QString& source, const QString& target, int attempts = 20,
                          double delay = 0.25);

} // namespace fsutil
