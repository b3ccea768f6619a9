#pragma once

#include "Main/clock.h"

namespace testenv {

// Makes the program's today that day while it lives.
class FixedClock {
public:
    explicit FixedClock(QDate day)
        : previous(clock_::install([day] { return day; }))
    {
    }
    ~FixedClock() { clock_::install(std::move(previous)); }
    FixedClock(const FixedClock&) = delete;
    FixedClock& operator=(const FixedClock&) = delete;

private:
    clock_::Source previous;
};

} // namespace testenv
