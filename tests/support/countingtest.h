#pragma once

#include "Main/counting.h"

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

} // namespace testenv
