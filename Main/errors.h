#pragma once

#include <QString>

#include <stdexcept>

namespace errors {

// A value the program cannot work with; what() is a message for the user, in UTF-8.
class InvalidValue : public std::runtime_error {
public:
    explicit InvalidValue(const QString& message)
        : std::runtime_error(message.toStdString())
    {
    }
    QString message() const { return QString::fromUtf8(what()); }
};

} // namespace errors
