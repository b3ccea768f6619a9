#pragma once

#include <QString>

#include <stdexcept>

// File operations that never leave a half-written file behind.
namespace fsutil {

// A failed file operation; what() is a message for the user, in UTF-8.
class IoError : public std::runtime_error {
public:
    explicit IoError(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

// Copies `source` over `target` with its permission bits and its access and
// modification times. The new content is written under a temporary name
// beside the target and renamed into place only when complete.
void copy2(const QString& source, const QString& target);

// Renames a finished file into place; fails when `target` already exists.
void publish(const QString& finished, const QString& target);

// A name in the folder of `target` for building it before publishing.
QString temporary_name_for(const QString& target);

} // namespace fsutil
