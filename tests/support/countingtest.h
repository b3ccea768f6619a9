#pragma once

#include "Main/counting.h"

#include "support/testenv.h"

#include <QByteArray>
#include <QString>

namespace testenv {

// Replaces the counting caps while it lives.
class LoweredLimits {
public:
    explicit LoweredLimits(const counting::Limits& caps)
        : previous(counting::set_limits(caps))
    {
    }
    ~LoweredLimits() { counting::set_limits(previous); }
    LoweredLimits(const LoweredLimits&) = delete;
    LoweredLimits& operator=(const LoweredLimits&) = delete;

private:
    counting::Limits previous;
};

// The text extract_text gives, or "! " and the message the user would read.
inline QString extraction(const QString& path)
{
    try {
        return counting::extract_text(path);
    } catch (const counting::UnsupportedFormat& error) {
        return QStringLiteral("! ") + error.message();
    }
}

// What extraction gives for a document refused for its content.
inline QString refused(const QString& fileName)
{
    return QStringLiteral("! Niepoprawna zawartość pliku ") + fileName;
}

// A document of these bytes in the test's data folder; its path.
inline QString fileWith(const QString& name, const QByteArray& bytes)
{
    const QString path = testenv::dataDir() + u'/' + name;
    testenv::writeFile(path, bytes);
    return path;
}

} // namespace testenv
